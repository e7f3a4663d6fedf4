# Run by ctest (see test_suites.cmake): lists a test program's suites, once
# per build of the program (or of this file, or of its slow suites), and
# adds a test for each.
if(NOT EXISTS "${QL_SUITES_PROGRAM}")
  # A program that did not build must not pass as a suite with no tests.
  add_test("${QL_SUITES_PREFIX}.NOT_BUILT" "${QL_SUITES_PROGRAM}")
  return()
endif()
if(NOT EXISTS "${QL_SUITES_LIST}" OR "${QL_SUITES_PROGRAM}" IS_NEWER_THAN "${QL_SUITES_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${QL_SUITES_LIST}"
   OR "${QL_SUITES_INCLUDE}" IS_NEWER_THAN "${QL_SUITES_LIST}")
  # ctest's own environment is the tests' environment: the platform is set
  # for the listing alone.
  set(_platform "$ENV{QT_QPA_PLATFORM}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  # A net for a program that hangs while it starts, far above what starting
  # one takes on a loaded machine (a sanitized build, the disk kept busy).
  execute_process(COMMAND "${QL_SUITES_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${QL_SUITES_DIR}"
                  TIMEOUT 600
                  RESULT_VARIABLE _rc
                  OUTPUT_VARIABLE _out
                  ERROR_VARIABLE _err)
  set(ENV{QT_QPA_PLATFORM} "${_platform}")
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${QL_SUITES_PROGRAM} failed (${_rc}):\n${_err}")
  endif()
  # ctest includes every program's list in one scope.
  set(_script "")
  set(_suites "")
  unset(_suite)
  string(REPLACE "\n" ";" _lines "${_out}")
  foreach(_line IN LISTS _lines)
    # "Suite." or "Instance/Suite.  # TypeParam = …" starts a suite; its tests
    # are the indented lines under it.
    if(_line MATCHES "^([A-Za-z0-9_/]+)\\.")
      set(_suite "${CMAKE_MATCH_1}")
      set(_tests_${_suite} "")
      list(APPEND _suites "${_suite}")
    elseif(_line MATCHES "^  ([A-Za-z0-9_/]+)" AND DEFINED _suite)
      list(APPEND _tests_${_suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # ctest starts the costliest first. A suite run whole costs about its
  # number of tests; a slow suite's tests each run on their own and first, so
  # that none of them is left running alone at the end.
  # A suite's net per test (see test_suites.cmake).
  macro(_ql_net _suite _out)
    set(${_out} ${QL_SUITES_NET})
    foreach(_pair IN LISTS QL_SUITES_NETS)
      if(_pair MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL "${_suite}")
        set(${_out} ${CMAKE_MATCH_2})
      endif()
    endforeach()
  endmacro()
  macro(_ql_add _name _filter _cost _tests _net)
    math(EXPR _timeout "${QL_SUITES_START} + ${_net} + ${_tests} * ${QL_SUITES_LOADED}")
    string(APPEND _script
      "add_test([==[${_name}]==] [==[${QL_SUITES_PROGRAM}]==] [==[--gtest_filter=${_filter}]==])\n"
      "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${QL_SUITES_DIR}]==]"
      " SKIP_RETURN_CODE 77 COST ${_cost} PROCESSORS ${QL_SUITES_PROCESSORS} TIMEOUT ${_timeout}"
      " ENVIRONMENT [==[")
    if(NOT QL_SUITES_ENVIRONMENT STREQUAL "")
      string(APPEND _script "${QL_SUITES_ENVIRONMENT};")
    endif()
    string(APPEND _script "QL_TEST_NET_SECONDS=${_net}]==])\n")
  endmacro()
  foreach(_suite IN LISTS _suites)
    _ql_net("${_suite}" _net)
    list(FIND QL_SUITES_SLOW "${_suite}" _slow)  # ctest knows no IN_LIST
    if(_slow GREATER -1 OR QL_SUITES_SLOW STREQUAL "*")
      foreach(_test IN LISTS _tests_${_suite})
        _ql_add("${QL_SUITES_PREFIX}.${_suite}.${_test}" "${_suite}.${_test}" 1000 1 ${_net})
      endforeach()
    else()
      list(LENGTH _tests_${_suite} _count)
      _ql_add("${QL_SUITES_PREFIX}.${_suite}" "${_suite}.*" ${_count} ${_count} ${_net})
    endif()
  endforeach()
  file(WRITE "${QL_SUITES_LIST}" "${_script}")
endif()
# Two programs with a suite of one name would share one entry: the second
# would quietly replace the first.
file(STRINGS "${QL_SUITES_LIST}" _added REGEX "^add_test")
foreach(_line IN LISTS _added)
  string(REGEX MATCH "^add_test\\(\\[==\\[([^]]+)\\]==\\]" _m "${_line}")
  set(_name "${CMAKE_MATCH_1}")
  if(DEFINED "QL_SUITE_OF_${_name}")
    message(FATAL_ERROR "test suite ${_name} is in ${QL_SUITE_OF_${_name}} and in ${QL_SUITES_PROGRAM}: rename one")
  endif()
  set("QL_SUITE_OF_${_name}" "${QL_SUITES_PROGRAM}")
endforeach()
include("${QL_SUITES_LIST}")

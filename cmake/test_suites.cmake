# Registers a GoogleTest program with ctest as one test per test suite, named
# <prefix>.<suite>: each entry runs the suite's tests in one process, each
# test still on its own fixture (and database). Starting a process per test
# (loading Qt, making the application object) cost the suite more than most
# of its tests. The suites are listed when ctest starts, from the program as
# built then, as gtest_discover_tests does in its PRE_TEST mode.
#
# The tests of a suite named in `slow` run each in a process of its own;
# `slow` "*" names every suite of the program, those it gains later too.
# Each entry takes `processors` of ctest's -j slots.
#
# Every entry has a time-out, and each test in it a net (QL_TEST_NET_SECONDS,
# which the test programs' main watches; see tests/support/run_tests.h): a
# test that hangs ends its entry within its net, named, and an entry that
# hangs outside its tests is ended by ctest, so that the test command always
# ends. A test's net is QL_TEST_NET, or the one QL_TEST_NETS gives its suite
# ("Suite=seconds"); an entry's time-out allows each of its tests
# QL_TEST_LOADED on top of the longest net and QL_ENTRY_START (see
# list_test_suites.cmake).
function(ql_add_test_suites target prefix environment slow processors)
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}.${prefix}")
  file(GENERATE OUTPUT "${_base}.include.cmake" CONTENT
"set(QL_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(QL_SUITES_PREFIX [==[${prefix}]==])
set(QL_SUITES_ENVIRONMENT [==[${environment}]==])
set(QL_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(QL_SUITES_SLOW [==[${slow}]==])
set(QL_SUITES_PROCESSORS [==[${processors}]==])
set(QL_SUITES_NET [==[${QL_TEST_NET}]==])
set(QL_SUITES_NETS [==[${QL_TEST_NETS}]==])
set(QL_SUITES_LOADED [==[${QL_TEST_LOADED}]==])
set(QL_SUITES_START [==[${QL_ENTRY_START}]==])
set(QL_SUITES_LIST [==[${_base}.suites.cmake]==])
set(QL_SUITES_INCLUDE [==[${_base}.include.cmake]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/list_test_suites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}.include.cmake")
endfunction()

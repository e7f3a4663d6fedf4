# The layers of src/ and the rule that sorts each folder's files into its
# rules library and its windows library. Both the build (src/CMakeLists.txt)
# and the layer check (cmake/check_layers.cmake, run by ctest) read this file,
# so the check judges exactly what the build does.

# Each folder and the folders directly below it. A file may include headers
# of its own folder and of every folder reachable from it here; anything else
# runs the wrong way.
set(QL_LAYER_FOLDERS values db platform common plans contract contractlist receipts bills billquery
                     payments statistics app)
set(QL_LAYER_BELOW_values "")
set(QL_LAYER_BELOW_db values)
set(QL_LAYER_BELOW_platform db)
set(QL_LAYER_BELOW_common platform)
set(QL_LAYER_BELOW_plans common)
set(QL_LAYER_BELOW_contract plans)
set(QL_LAYER_BELOW_contractlist contract)
set(QL_LAYER_BELOW_receipts plans)
set(QL_LAYER_BELOW_bills receipts)
set(QL_LAYER_BELOW_billquery bills plans)
# The payment window is opened from the contract list with the list's
# hand-off record.
set(QL_LAYER_BELOW_payments plans contractlist)
set(QL_LAYER_BELOW_statistics contractlist)
set(QL_LAYER_BELOW_app contractlist plans receipts bills billquery payments statistics)

# The workbook files of common/ form a library of their own that needs no
# session and no widgets; they may include only these folders (and each other).
set(QL_WORKBOOK_REGEX "^common/xlsx_[^/]*$")
set(QL_WORKBOOK_BELOW values platform)

# Folders a file in `folder` may include, its own among them.
function(ql_layer_reach folder out)
  set(_reach ${folder})
  set(_todo ${QL_LAYER_BELOW_${folder}})
  while(_todo)
    list(POP_FRONT _todo _f)
    if(NOT _f IN_LIST _reach)
      list(APPEND _reach ${_f})
      list(APPEND _todo ${QL_LAYER_BELOW_${_f}})
    endif()
  endwhile()
  set(${out} ${_reach} PARENT_SCOPE)
endfunction()

# Reads the #include lines of every .cpp and .h of `root`/<folder>/ (or of the
# folders given) and sorts the files into rules and windows. A file belongs to
# the windows when it includes a header of Qt Widgets or Qt PrintSupport
# (found in `widget_dirs`), includes a windows header of the project, or is
# the header of a windows .cpp of the same name (its callers need the widgets
# to link). Everything else is rules. So a file added later sorts itself, and
# a rules file that starts to need a widget moves to the windows with it.
#
# Sets in the caller's scope:
#   QL_FILES            every file, as folder/name relative to root
#   QL_WINDOWS_FILES    those sorted to the windows
#   QL_INCLUDES_<i>     the quoted includes of the i-th file of QL_FILES
#   QL_WIDGET_INCLUDE_<i> the first widget header the i-th file includes itself
function(ql_sort_sources root widget_dirs)
  get_filename_component(root "${root}" ABSOLUTE)
  set(_files)
  set(_folders ${ARGN})
  if(NOT _folders)
    set(_folders ${QL_LAYER_FOLDERS})
  endif()
  foreach(_folder ${_folders})
    if(CMAKE_SCRIPT_MODE_FILE)
      file(GLOB _in RELATIVE ${root} ${root}/${_folder}/*.cpp ${root}/${_folder}/*.h)
    else()
      file(GLOB _in CONFIGURE_DEPENDS RELATIVE ${root} ${root}/${_folder}/*.cpp ${root}/${_folder}/*.h)
    endif()
    list(SORT _in)
    list(APPEND _files ${_in})
  endforeach()

  set(_windows)
  set(_i 0)
  foreach(_f ${_files})
    file(STRINGS ${root}/${_f} _lines REGEX "^[ \t]*#[ \t]*include")
    set(_quoted)
    set(_widget "")
    foreach(_l ${_lines})
      if(_l MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        list(APPEND _quoted ${CMAKE_MATCH_1})
      elseif(_widget STREQUAL "" AND _l MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(_h ${CMAKE_MATCH_1})
        if(_h MATCHES "^Qt(Widgets|PrintSupport)/")
          set(_widget ${_h})
        elseif(_h MATCHES "^Q[A-Za-z]+$")
          foreach(_d ${widget_dirs})
            if(EXISTS ${_d}/${_h})
              set(_widget ${_h})
              break()
            endif()
          endforeach()
        endif()
      endif()
    endforeach()
    set(QL_INCLUDES_${_i} ${_quoted} PARENT_SCOPE)
    set(QL_WIDGET_INCLUDE_${_i} "${_widget}" PARENT_SCOPE)
    set(_inc_${_i} ${_quoted})
    if(NOT _widget STREQUAL "")
      list(APPEND _windows ${_f})
    endif()
    math(EXPR _i "${_i} + 1")
  endforeach()

  # Until nothing moves: a file joins the windows through what it includes or
  # through its own .cpp.
  set(_moved TRUE)
  while(_moved)
    set(_moved FALSE)
    set(_i 0)
    foreach(_f ${_files})
      if(NOT _f IN_LIST _windows)
        set(_join FALSE)
        foreach(_inc ${_inc_${_i}})
          if(_inc IN_LIST _windows)
            set(_join TRUE)
            break()
          endif()
        endforeach()
        if(NOT _join AND _f MATCHES "^(.*)\\.h$")
          if("${CMAKE_MATCH_1}.cpp" IN_LIST _windows)
            set(_join TRUE)
          endif()
        endif()
        if(_join)
          list(APPEND _windows ${_f})
          set(_moved TRUE)
        endif()
      endif()
      math(EXPR _i "${_i} + 1")
    endforeach()
  endwhile()

  set(QL_FILES ${_files} PARENT_SCOPE)
  set(QL_WINDOWS_FILES ${_windows} PARENT_SCOPE)
endfunction()

# The layers of src/ and the rule that sorts each folder's files into its
# rules library and its windows library. Both the build (src/CMakeLists.txt)
# and the layer check (cmake/check_layers.cmake, run by ctest) read this file,
# so the check judges exactly what the build does.

# Each folder and the folders directly below it. A file may include headers
# of its own folder and of every folder reachable from it here; anything else
# runs the wrong way.
set(QL_LAYER_FOLDERS values files db platform common plans contract contractlist receipts bills billquery
                     payments statistics app)
set(QL_LAYER_BELOW_values "")
# The rules for writing, naming and sweeping files need neither values nor a
# session, and every layer from the platform up may use them.
set(QL_LAYER_BELOW_files "")
set(QL_LAYER_BELOW_db values)
set(QL_LAYER_BELOW_platform db files)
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
set(QL_WORKBOOK_BELOW values platform files)

# The files built on Qt's private headers, into a library of their own
# (src/CMakeLists.txt).
set(QL_WINDOW_SYSTEM_REGEX "^platform/window_system_hold\\.(h|cpp)$")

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

# Which side of its folder a file is on. A file is a window when its name says
# so (frm…, Frm…, MDIForm…, …window…, …dialog…, the program's main) or when its
# name without extension is listed for its folder below; everything else is
# rules. A file added later sorts itself by its name; one that needs widgets
# under another name is listed here, and the layer check names it until it is.
set(QL_WINDOWS_NAME_REGEX "^[^/]+/(([Ff]rm|MDIForm)[^/]*|[^/]*(window|dialog)[^/]*|main\\.cpp)$")
set(QL_WINDOWS_app banner connect_database setup_database)
set(QL_WINDOWS_billquery bill_query bill_query_einvoice)
set(QL_WINDOWS_bills bill_fill bill_render bill_template)
set(QL_WINDOWS_common cell_editor closing_date connection_procs db_utility error_box grid_sort_column http_post key_filter
                      print_grid)
set(QL_WINDOWS_contract attachments record_boxes supplier_picker)
set(QL_WINDOWS_payments attachments preview_drawer voucher)
set(QL_WINDOWS_plans open_plans)
set(QL_WINDOWS_platform application control_build controls fit_text form grid grid_editor msgbox printer)
set(QL_WINDOWS_receipts einvoice)
set(QL_WINDOWS_statistics department_scope summary_rules)

# Lists the .cpp and .h files of `root`/<folder>/ for every layer folder (or
# for the folders given) and reads their #include lines.
# Sets in the caller's scope:
#   QL_FILES              every file, as folder/name relative to root
#   QL_WINDOWS_FILES      those on the windows side
#   QL_INCLUDES_<i>       the quoted includes of the i-th file of QL_FILES
#   QL_WIDGET_INCLUDE_<i> the first Qt Widgets or PrintSupport header the i-th
#                         file includes itself ("" when none); `widget_dirs`
#                         are the folders those headers are found in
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
    get_filename_component(_folder ${_f} DIRECTORY)
    get_filename_component(_stem ${_f} NAME_WLE)
    if(_f MATCHES "${QL_WINDOWS_NAME_REGEX}" OR _stem IN_LIST QL_WINDOWS_${_folder})
      list(APPEND _windows ${_f})
    endif()

    file(STRINGS ${root}/${_f} _lines ENCODING UTF-8 REGEX "^[ \t]*#[ \t]*include")
    set(_quoted)
    set(_widget "")
    foreach(_l ${_lines})
      if(_l MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(_inc ${CMAKE_MATCH_1})
        if(NOT _inc MATCHES "/")
          set(_inc ${_folder}/${_inc})
        endif()
        list(APPEND _quoted ${_inc})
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
    math(EXPR _i "${_i} + 1")
  endforeach()

  set(QL_FILES ${_files} PARENT_SCOPE)
  set(QL_WINDOWS_FILES ${_windows} PARENT_SCOPE)
endfunction()

# Every include of the sorted files that runs against the layers, one message
# each, into `out`: a folder reaching a folder above it, a rules file reaching
# a window or a Qt Widgets / PrintSupport header, the workbook reaching beyond
# its folders, a table definition reaching beyond the database layer.
function(ql_layer_faults out)
  foreach(_folder ${QL_LAYER_FOLDERS})
    ql_layer_reach(${_folder} _reach_${_folder})
  endforeach()
  set(_workbook_reach)
  foreach(_b ${QL_WORKBOOK_BELOW})
    ql_layer_reach(${_b} _r)
    list(APPEND _workbook_reach ${_r})
  endforeach()

  set(_faults)
  set(_i 0)
  foreach(_f ${QL_FILES})
    string(REGEX REPLACE "/.*" "" _folder ${_f})
    set(_rules_side TRUE)
    if(_f IN_LIST QL_WINDOWS_FILES)
      set(_rules_side FALSE)
    endif()
    if(_rules_side AND NOT QL_WIDGET_INCLUDE_${_i} STREQUAL "")
      list(APPEND _faults "${_f} includes <${QL_WIDGET_INCLUDE_${_i}}> but is a rules file (list it among the windows in cmake/layers.cmake, or move the widget part into a window file)")
    endif()
    foreach(_inc ${QL_INCLUDES_${_i}})
      if(NOT _inc MATCHES "^([^/]+)/")
        continue()
      endif()
      set(_to ${CMAKE_MATCH_1})
      if(NOT _to IN_LIST QL_LAYER_FOLDERS)
        continue()
      endif()
      set(_why "")
      if(_f MATCHES "${QL_WORKBOOK_REGEX}")
        if(NOT _inc MATCHES "${QL_WORKBOOK_REGEX}" AND NOT _to IN_LIST _workbook_reach)
          string(REPLACE ";" " " _why "the workbook may include only ${_workbook_reach}")
        endif()
      elseif(_f MATCHES "^[^/]+/schema_[^/]*$")
        if(NOT _inc MATCHES "^[^/]+/schema_[^/]*$" AND NOT _to IN_LIST _reach_db)
          string(REPLACE ";" " " _why "table definitions may include only ${_reach_db} and each other")
        endif()
      elseif(NOT _to IN_LIST _reach_${_folder})
        string(REPLACE ";" " " _why "${_folder} may include only ${_reach_${_folder}}")
      endif()
      if(_why STREQUAL "" AND _rules_side AND _inc IN_LIST QL_WINDOWS_FILES)
        set(_why "a rules file may not include a window")
      endif()
      if(NOT _why STREQUAL "")
        list(APPEND _faults "${_f} includes \"${_inc}\": ${_why}")
      endif()
    endforeach()
    math(EXPR _i "${_i} + 1")
  endforeach()
  set(${out} ${_faults} PARENT_SCOPE)
endfunction()

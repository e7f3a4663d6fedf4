# Fails when an include of src/ runs against the layers of cmake/layers.cmake.
# Run: cmake -DQL_SOURCE_DIR=<src> "-DQL_WIDGET_HEADER_DIRS=<dir|dir>" -P check_layers.cmake
# (ctest runs it as layers.includes; configuring the build runs the same check).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

string(REPLACE "|" ";" _widget_dirs "${QL_WIDGET_HEADER_DIRS}")
ql_sort_sources(${QL_SOURCE_DIR} "${_widget_dirs}")
ql_layer_faults(_faults)
if(_faults)
  foreach(_m ${_faults})
    message("wrong-way include: ${_m}")
  endforeach()
  list(LENGTH _faults _n)
  message(FATAL_ERROR "${_n} include(s) run against the layers")
endif()

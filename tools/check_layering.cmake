# cmake -P script: checks every #include of the sources under SOURCE_DIR
# (the project's src/) against the layering of its folders, and fails with a
# list of the includes that break it.
#
#   cmake -DSOURCE_DIR=src -P tools/check_layering.cmake
#
# Dependencies point down only: each folder may include its own headers and
# those of the folders named below, and nothing else of the project. A
# folder's internal/ headers are its own alone. SQLite and libpq are the
# services' business, Qt the front end's. A new folder under src/ needs a
# line here before the check passes.
cmake_minimum_required(VERSION 3.25)

set(may_use_platform "")
set(may_use_suite platform)
set(may_use_labels suite platform)
set(may_use_ui_support suite platform)
set(may_use_search_dialog ui_support suite platform)
set(may_use_barcode_window search_dialog labels ui_support suite platform)
set(may_use_component barcode_window ui_support suite platform)
set(may_use_services suite platform)
set(may_use_lib component barcode_window search_dialog ui_support labels suite platform)
set(may_use_qt platform)
set(may_use_app
    platform suite labels ui_support search_dialog barcode_window component services qt)

# Outside libraries that only one folder may include: the regular
# expression of the header's name, and that folder.
set(only_services_re "^(sqlite3\\.h|sqlite3ext\\.h|libpq-fe\\.h|postgresql/.*)$")
set(only_qt_re "^(Q[A-Za-z0-9_]*|Qt[A-Za-z]+/.*)$")

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "check_layering: SOURCE_DIR must name the src/ folder")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(known_folders "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    list(APPEND known_folders "${folder}")
  endif()
endforeach()

set(faults "")
set(checked 0)
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.cc")
foreach(file IN LISTS files)
  string(REGEX REPLACE "/.*" "" folder "${file}")
  if(folder STREQUAL file)
    string(APPEND faults "  src/${file}: a source outside any folder\n")
    continue()
  endif()
  if(NOT DEFINED may_use_${folder})
    string(APPEND faults "  src/${folder}/: no layering rule; add one to tools/check_layering.cmake\n")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    math(EXPR checked "${checked} + 1")
    if(NOT line MATCHES "include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quote "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "/.*" "" target_folder "${target}")
    if(target MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND faults "  src/${file}: #include \"${target}\": name headers from src/, not relative to the file\n")
      continue()
    endif()
    if(target_folder IN_LIST known_folders AND NOT target_folder STREQUAL target)
      # A header of the project.
      if(target MATCHES "^[^/]+/internal/" AND NOT target_folder STREQUAL folder)
        string(APPEND faults "  src/${file}: #include \"${target}\": the internals of ${target_folder}/ are its own\n")
      elseif(NOT target_folder STREQUAL folder AND NOT target_folder IN_LIST may_use_${folder})
        list(JOIN may_use_${folder} ", " allowed)
        if(allowed STREQUAL "")
          set(allowed "nothing but the standard library")
        endif()
        string(APPEND faults "  src/${file}: #include \"${target}\": ${folder}/ may use ${allowed}\n")
      endif()
    elseif(quote STREQUAL "\"")
      string(APPEND faults "  src/${file}: #include \"${target}\": name project headers by their folder under src/\n")
    elseif(target MATCHES "${only_services_re}" AND NOT folder STREQUAL "services")
      string(APPEND faults "  src/${file}: #include <${target}>: only services/ speaks to the database\n")
    elseif(target MATCHES "${only_qt_re}" AND NOT folder STREQUAL "qt")
      string(APPEND faults "  src/${file}: #include <${target}>: only qt/ includes Qt\n")
    endif()
  endforeach()
endforeach()

list(LENGTH files file_count)
if(file_count EQUAL 0)
  message(FATAL_ERROR "check_layering: no sources under ${SOURCE_DIR}")
endif()
if(faults)
  message(FATAL_ERROR "includes that break the layering:\n${faults}")
endif()
message(STATUS "layering holds: ${checked} includes in ${file_count} files")

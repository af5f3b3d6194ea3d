# One helper per kind of target, so every folder is built the same way.

# Warnings for our own code; third-party headers come in as SYSTEM includes.
# They are errors with TOLVANE_WERROR (the project's own builds and CI turn
# it on; a packager's build, on another compiler release, is not stopped by
# a warning that release adds).
set(TOLVANE_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wnull-dereference -Wimplicit-fallthrough
    # g++ 12 reports std::make_shared of a local class at -O2 as freeing a
    # non-heap object (a known false positive of that release).
    -Wno-free-nonheap-object)
if(TOLVANE_WERROR)
  list(APPEND TOLVANE_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # At -O3 g++ 12 sees overlapping copies inside std::string where a literal
  # is put in front of a temporary string ("?" + std::to_string(n)) or a
  # one-character literal is assigned; neither overlaps (a false positive of
  # that release, gone in g++ 13).
  list(APPEND TOLVANE_WARNINGS -Wno-restrict)
endif()
if(TOLVANE_SANITIZE)
  # The sanitizers' instrumentation makes g++ 12 see uninitialised reads
  # inside the standard library (std::regex, std::variant) that are not there.
  list(APPEND TOLVANE_WARNINGS -Wno-maybe-uninitialized)
endif()

# tolvane_library(NAME FOLDER [DEPS ...] [PRIVATE_DEPS ...])
# A static, position-independent library from every .cpp of src/FOLDER (the
# folder's internal/ subfolder included). Targets are named tolvane_FOLDER.
# Compiled with hidden visibility: the same objects make up the shared
# libtolvane, which shows only what platform/export.h's TOLVANE_EXPORT marks.
function(tolvane_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)  # a folder whose code has not arrived yet still links
    set(sources "${CMAKE_CURRENT_BINARY_DIR}/empty.cpp")
    file(WRITE "${sources}" "")
  endif()
  add_library(tolvane_${folder} STATIC ${sources})
  target_include_directories(tolvane_${folder} PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tolvane>)
  target_compile_options(tolvane_${folder} PRIVATE ${TOLVANE_WARNINGS})
  set_target_properties(tolvane_${folder} PROPERTIES
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(tolvane_${folder} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# tolvane_test(FOLDER [DEPS ...])
# One test program per folder of tests/: every *_test.cpp in it, linked with
# GoogleTest, GoogleMock and the test support library.
function(tolvane_test folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}_tests ${sources})
  target_compile_options(${folder}_tests PRIVATE ${TOLVANE_WARNINGS})
  target_link_libraries(${folder}_tests PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${folder}_tests
      PROPERTIES ENVIRONMENT "TOLVANE_RESOURCE_DIR=${TOLVANE_BUILD_RESOURCE_DIR}"
      DISCOVERY_TIMEOUT 60)
endfunction()

# tolvane_benchmark(NAME SOURCE [DEPS ...])
function(tolvane_benchmark name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE ${TOLVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Precompiled headers: with TOLVANE_PCH, but not with ccache as the compiler
# launcher (it does not cache sources that use a precompiled header unless
# told to, and a cached build is faster still).
if(TOLVANE_PCH AND NOT CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(TOLVANE_USE_PCH ON)
else()
  set(TOLVANE_USE_PCH OFF)
endif()

# tolvane_precompile_headers(TARGET HEADER ...): TARGET's sources read the
# HEADERs (<...> forms) from one precompiled header.
function(tolvane_precompile_headers target)
  if(TOLVANE_USE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# tolvane_precompile_test_headers(DIR ...)
# With TOLVANE_PCH, the test programs defined in the folders DIR (relative
# to the calling folder) read GoogleTest's headers from one precompiled
# header instead of parsing them in every source: a third of the compile
# time of a typical test source. The programs without Qt share one header,
# built by a small program of the same flags (g++ takes a header only when
# the flags it was built with match, -fPIE among them); the Qt test
# programs, which compile with Qt's -fPIC, each precompile their own, with
# QtTest's and QtWidgets' main headers too.
function(tolvane_precompile_test_headers)
  if(NOT TOLVANE_USE_PCH)
    return()
  endif()
  set(gtest_headers <gmock/gmock.h> <gtest/gtest.h>)
  set(owner tolvane_test_headers)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      continue()
    endif()
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(NOT type STREQUAL "EXECUTABLE" OR NOT libs MATCHES "GTest::")
        continue()
      endif()
      if(libs MATCHES "Qt6::")
        target_precompile_headers(${target} PRIVATE ${gtest_headers}
                                  <QtTest/QTest> <QtWidgets/QApplication> <QtWidgets/QWidget>)
        continue()
      endif()
      if(NOT TARGET ${owner})
        set(source "${CMAKE_CURRENT_BINARY_DIR}/test_headers.cpp")
        file(WRITE "${source}" "")
        add_executable(${owner} "${source}")
        target_compile_options(${owner} PRIVATE ${TOLVANE_WARNINGS})
        target_link_libraries(${owner} PRIVATE GTest::gmock GTest::gtest_main)
        target_precompile_headers(${owner} PRIVATE ${gtest_headers})
      endif()
      set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${owner})
    endforeach()
  endforeach()
endfunction()

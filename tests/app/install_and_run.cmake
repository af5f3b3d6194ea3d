# cmake -P script: installs BUILD_DIR into WORK_DIR/prefix and runs the
# end-to-end tests of the host program against the installed `tolvane`, with
# the installed resources.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
if(NOT EXISTS "${prefix}/bin/tolvane")
  message(FATAL_ERROR "the install has no bin/tolvane")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env
                        "TOLVANE_BIN=${prefix}/bin/tolvane"
                        "TOLVANE_RESOURCE_DIR=${prefix}/share/tolvane"
                        "${APP_TESTS}" --gtest_filter=TolvaneProgram.*
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed tolvane failed its tests:\n${out}${err}")
endif()

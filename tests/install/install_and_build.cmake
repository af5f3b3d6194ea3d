# cmake -P script: install BUILD_DIR into WORK_DIR/prefix, configure and
# build the host project in HOST_SOURCE against it, and run the host.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
# A library built with the sanitizers needs their runtime in the host too.
set(host_flags "")
if(SANITIZE)
  set(host_flags "-fsanitize=address,undefined")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${HOST_SOURCE}" -B "${WORK_DIR}/host" -G "${GENERATOR}"
                        "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${host_flags}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the outside host failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}/host" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the outside host failed: ${rc}")
endif()
execute_process(COMMAND "${WORK_DIR}/host/outside_host" RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "outside host said: ${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the outside host failed: ${rc}")
endif()

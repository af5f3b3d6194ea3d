# cmake -P script: install BUILD_DIR into WORK_DIR/prefix, check the public
# face of the installed package (headers and exported symbols), configure
# and build the host project in HOST_SOURCE against it, and run the host.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

# --- the installed headers -------------------------------------------------
# Each includes only installed headers and nothing of the library's
# internals (the store's SQLite, Qt); the host compiles all of them.
set(include_dir "${prefix}/include/tolvane")
file(GLOB_RECURSE headers RELATIVE "${include_dir}" "${include_dir}/*")
if(NOT headers)
  message(FATAL_ERROR "no headers installed under ${include_dir}")
endif()
set(all_headers "${WORK_DIR}/all_headers.cpp")
file(WRITE "${all_headers}" "// Every installed header, compiled by the outside host.\n")
foreach(header IN LISTS headers)
  if(NOT header MATCHES "\\.h$")
    message(FATAL_ERROR "installed under include/tolvane but not a header: ${header}")
  endif()
  file(APPEND "${all_headers}" "#include \"${header}\"\n")
  file(STRINGS "${include_dir}/${header}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "\"([^\"]+)\"")
      if(NOT EXISTS "${include_dir}/${CMAKE_MATCH_1}")
        message(FATAL_ERROR "${header} includes ${CMAKE_MATCH_1}, which is not installed")
      endif()
    elseif(line MATCHES "<(sqlite3|libpq-fe|Q[A-Za-z]*)[.>]")
      message(FATAL_ERROR "${header} hands an internal dependency to its includers: ${line}")
    endif()
  endforeach()
endforeach()

# --- the exported symbols --------------------------------------------------
# The library's dynamic symbol table holds the public face and nothing else:
# the four entry points, and in namespace tolvane the public class, the
# platform types, the registry and the UI hosts (with their type information
# and virtual tables).
file(GLOB libraries "${prefix}/lib*/libtolvane.so")
if(NOT libraries)
  message(FATAL_ERROR "the install has no libtolvane.so")
endif()
list(GET libraries 0 library)
execute_process(COMMAND "${NM}" -D -C --defined-only "${library}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${library}: ${err}")
endif()
set(public_classes
    clsClientBarCode Object Variant Error RecordVector RecordDict Recordset MemoryRecordset
    ObjectRegistry ScopedRegistration UiHost ScopedUiHost MessageBoxButtons HeadlessHost
    ScriptError)
set(public_functions
    RegisterComponent Raise RaiseInternal RaiseObjectVariableNotSet ParseNumber FormatNumber
    CurrentUiHost MsgBox GetScreenPointer SetScreenPointer DecodeMessageBoxButtons
    DecodeMessageBoxIcon AnswerName RaiseRecordsetClosed RaiseNoCurrentRecord FieldIndex)
set(entry_points DllRegisterServer DllUnregisterServer DllGetClassObject DllCanUnloadNow)
list(JOIN public_classes "|" classes_re)
list(JOIN public_functions "|" functions_re)
list(JOIN entry_points "|" entries_re)
set(public_re "^((${entries_re})|(typeinfo for |typeinfo name for |vtable for )?tolvane::(${classes_re})(::.*)?|tolvane::(${functions_re})(\\[abi:cxx11\\])?\\(.*)$")
string(REPLACE "\n" ";" lines "${symbols}")
set(unexpected "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  if(NOT name MATCHES "${public_re}")
    string(APPEND unexpected "  ${name}\n")
  endif()
endforeach()
if(unexpected)
  message(FATAL_ERROR "libtolvane exports more than its public face:\n${unexpected}")
endif()
# And the face is there: the entry points and the class's methods.
foreach(name IN LISTS entry_points ITEMS "tolvane::clsClientBarCode::DisplayAllID"
        "tolvane::HeadlessHost::HeadlessHost()" "typeinfo for tolvane::Error")
  string(FIND "${symbols}" " ${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "libtolvane does not export ${name}")
  endif()
endforeach()
message(STATUS "libtolvane exports ${count} symbols, all of the public face")

# --- the outside host ------------------------------------------------------
# A library built with the sanitizers needs their runtime in the host too.
set(host_flags "")
if(SANITIZE)
  set(host_flags "-fsanitize=address,undefined")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${HOST_SOURCE}" -B "${WORK_DIR}/host" -G "${GENERATOR}"
                        "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${host_flags}"
                        "-DALL_HEADERS=${all_headers}"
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

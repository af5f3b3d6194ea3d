# Extracts the texts of each speaker from its sources with xgettext, gives
# them the speaker's message context, and asks msgcmp whether each Chinese
# catalogue translates all of them. Then checks that every entry of a
# catalogue whose msgid has {fields} is flagged python-brace-format, so
# that msgfmt --check (run by the build) compares the fields of msgid and
# msgstr.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DXGETTEXT=... -DMSGCMP=... -P catalogue_check.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# speaker context | source folder | keywords (function:msgid[,plural])
set(speakers
    "services|src/services|ServiceText:1,ServiceTextN:1,2,ServiceTextLater:1"
    "tolvane|src/app|Tr:1,TrN:1,2")

set(pot "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n")
foreach(speaker IN LISTS speakers)
  string(REPLACE "|" ";" parts "${speaker}")
  list(GET parts 0 context)
  list(GET parts 1 folder)
  list(GET parts 2 keywords)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  list(SORT sources)
  set(keyword_args "")
  string(REPLACE "," ";" keyword_list "${keywords}")
  # "TrN:1,2" was split at its comma too: join the plural index back.
  foreach(keyword IN LISTS keyword_list)
    if(keyword MATCHES "^[0-9]+$")
      list(POP_BACK keyword_args last)
      list(APPEND keyword_args "${last},${keyword}")
    else()
      list(APPEND keyword_args "--keyword=${keyword}")
    endif()
  endforeach()
  set(out "${WORK_DIR}/${context}.pot")
  execute_process(
      COMMAND "${XGETTEXT}" --language=C++ --from-code=UTF-8 -k ${keyword_args} --omit-header
              --sort-output -o "${out}" ${sources}
      RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "xgettext failed on ${folder}: ${err}")
  endif()
  if(NOT EXISTS "${out}")  # xgettext writes nothing when it finds no text
    continue()
  endif()
  file(READ "${out}" texts)
  string(REGEX REPLACE "(^|\n)msgid " "\\1msgctxt \"${context}\"\nmsgid " texts "${texts}")
  string(APPEND pot "\n${texts}")
endforeach()
file(WRITE "${WORK_DIR}/code.pot" "${pot}")

set(failed "")
foreach(language IN ITEMS chs cht)
  set(po "${SOURCE_DIR}/resources/PlimsyBase.${language}.po")
  execute_process(COMMAND "${MSGCMP}" "${po}" "${WORK_DIR}/code.pot"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    # The windows' entries are not in the code's list: not a finding.
    set(findings "${out}${err}")
    string(REGEX REPLACE "[^\n]*warning: this message is not[ \n]+used\n?" "" findings "${findings}")
    string(APPEND failed "PlimsyBase.${language}.po lacks texts of the code:\n${findings}\n")
  endif()

  file(READ "${po}" catalogue)
  string(REPLACE ";" "\\;" catalogue "${catalogue}")
  string(REGEX REPLACE "\n[ \t]*\n" ";" entries "${catalogue}")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "msgid \"[^\n]*\\{[a-z_]+\\}" AND NOT entry MATCHES "python-brace-format")
      string(APPEND failed "PlimsyBase.${language}.po: an entry with fields lacks "
             "'#, python-brace-format':\n${entry}\n")
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
message(STATUS "The chs and cht catalogues translate every text of the services and the program")

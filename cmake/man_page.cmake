# Writes the manual page of `tolvane` from the program's own help texts:
# help2man turns `tolvane --help` into the page, and a COMMANDS section is
# made here from `tolvane COMMAND --help` of every command the main help
# lists, followed by the hand-written sections of INCLUDE. The page is in
# English; it is written to OUTPUT and, compressed as Debian installs manual
# pages, to OUTPUT.gz.
#
#   cmake -DPROGRAM=... -DHELP2MAN=... -DINCLUDE=tolvane.h2m -DOUTPUT=tolvane.1
#         -DVERSION=... -P man_page.cmake
cmake_policy(VERSION 3.25)

foreach(required IN ITEMS PROGRAM HELP2MAN INCLUDE OUTPUT VERSION)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "man_page.cmake needs -D${required}=...")
  endif()
endforeach()

# A program built with the sanitizers must not fail the build over what its
# runtime keeps at exit.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")

function(run_help out_var)
  execute_process(COMMAND "${PROGRAM}" --lang en ${ARGN} --help
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --lang en ${ARGN} --help failed (${rc}): ${err}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Text as roff: backslashes doubled, hyphens as the minus sign, and a line
# that would start with a control character guarded.
function(roff out_var text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

run_help(main_help)
string(REGEX MATCH "\nCommands:\n(  [^\n]*\n)+" listing "${main_help}")
string(REGEX MATCHALL "\n  [a-z]+ " names "${listing}")
set(commands "")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  list(APPEND commands "${name}")
endforeach()
if(NOT commands)
  message(FATAL_ERROR "the help of ${PROGRAM} lists no commands:\n${main_help}")
endif()

set(section "[COMMANDS]\nEvery command answers \\fB\\-\\-help\\fR.\n")
foreach(command IN LISTS commands)
  run_help(help "${command}")
  # The command's own part: up to the footer that every help repeats.
  string(FIND "${help}" "\nExit status:" footer)
  if(footer GREATER -1)
    string(SUBSTRING "${help}" 0 ${footer} help)
  endif()
  string(REPLACE ";" "\\;" help "${help}")
  string(REPLACE "\n" ";" lines "${help}")
  list(GET lines 0 description)
  set(usage "")
  set(entries "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Usage: (.*)$")
      set(usage "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+( [^ ]+)*)(  +(.*))?$")
      # "  TERM   description"; a term too long for its column has its
      # description on the next line, indented.
      set(term "${CMAKE_MATCH_1}")
      set(text "${CMAKE_MATCH_4}")
      if(term STREQUAL "-h,--help")
        continue()
      endif()
      roff(term "${term}")
      roff(text "${text}")
      string(APPEND entries ".TP\n.B ${term}\n${text}\n")
    elseif(line MATCHES "^    +([^ ].*)$" AND entries)
      roff(text "${CMAKE_MATCH_1}")
      string(APPEND entries "${text}\n")
    endif()
  endforeach()
  roff(usage "${usage}")
  roff(description "${description}")
  string(APPEND section ".SS \"${usage}\"\n${description}\n${entries}")
endforeach()

file(READ "${INCLUDE}" hand_written)
set(include_file "${OUTPUT}.h2m")
file(WRITE "${include_file}" "${section}\n${hand_written}")

execute_process(
    COMMAND "${HELP2MAN}" --no-info --section=1 --source "Tolvane ${VERSION}"
            --manual "User Commands"
            --name "maintain the barcodes of master-data items"
            "--help-option=--lang en --help" "--version-option=--lang en --version"
            --include "${include_file}" --output "${OUTPUT}" "${PROGRAM}"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${rc}): ${err}")
endif()
file(READ "${OUTPUT}" page)
string(FIND "${page}" ".SH COMMANDS" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${OUTPUT} has no COMMANDS section")
endif()
execute_process(COMMAND gzip -9 -n -c "${OUTPUT}" OUTPUT_FILE "${OUTPUT}.gz" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()

# cmake -P script: builds the Debian package of BUILD_DIR with
# `cpack -G DEB`, checks its dependencies (found by dpkg-shlibdeps) and its
# contents, unpacks it into a temporary root outside the build tree and runs
# the program from there, with nothing pointing it at its resources: the
# unpacked tree must find its own.
#
#   cmake -DBUILD_DIR=... -DCPACK=... -DDPKG_DEB=... -DWITH_QT=ON|OFF -P package_and_run.cmake
execute_process(COMMAND mktemp -d /tmp/tolvane-package.XXXXXX
                OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mktemp failed")
endif()
set(failed "")
macro(fail text)
  string(APPEND failed "${text}\n")
endmacro()

function(run out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE "${work}")
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${rc}):\n${out}${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

run(ignored "${CPACK}" -G DEB -B "${work}/out" --config "${BUILD_DIR}/CPackConfig.cmake")
file(GLOB debs "${work}/out/tolvane_*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "cpack made ${count} packages, not one: ${debs}")
endif()
list(GET debs 0 deb)

# --- its dependencies and contents ------------------------------------------
run(depends "${DPKG_DEB}" --field "${deb}" Depends)
set(libraries libc6 libstdc++6 libsqlite3-0 libpq5 libzint)
if(WITH_QT)
  list(APPEND libraries libqt6widgets6)
endif()
list(APPEND libraries fonts-noto-cjk)  # the windows' and labels' Chinese texts
foreach(library IN LISTS libraries)
  string(FIND "${depends}" "${library}" at)
  if(at EQUAL -1)
    fail("the package does not depend on ${library}: ${depends}")
  endif()
endforeach()
run(provides "${DPKG_DEB}" --info "${deb}" shlibs)
if(NOT (provides MATCHES "^libtolvane 0 tolvane"))
  fail("the package declares no shlibs for libtolvane: ${provides}")
endif()

run(listing "${DPKG_DEB}" --contents "${deb}")
foreach(path IN ITEMS
        ./usr/bin/tolvane
        ./usr/${LIBDIR}/libtolvane.so.0
        ./usr/include/tolvane/component/cls_client_bar_code.h
        ./usr/include/tolvane/platform/ui_host.h
        ./usr/${LIBDIR}/cmake/Tolvane/TolvaneConfig.cmake
        ./usr/${LIBDIR}/cmake/Tolvane/TolvaneTargets.cmake
        ./usr/share/tolvane/PlimsyBase.chs.mo
        ./usr/share/tolvane/PlimsyBase.cht.mo
        ./usr/share/tolvane/PlimsyBase.en.mo
        ./usr/share/tolvane/form_fonts.ini
        ./usr/share/man/man1/tolvane.1.gz
        ./usr/share/doc/tolvane/README.md
        ./usr/share/bash-completion/completions/tolvane)
  string(FIND "${listing}" " ${path}\n" at)
  string(FIND "${listing}" " ${path} -> " link)  # a symbolic link
  if(at EQUAL -1 AND link EQUAL -1)
    fail("the package lacks ${path}")
  endif()
endforeach()
foreach(stray IN ITEMS "/usr/local/" "gtest" "_tests" "/build/")
  string(FIND "${listing}" "${stray}" at)
  if(NOT at EQUAL -1)
    fail("the package holds a path with '${stray}' in it")
  endif()
endforeach()

# --- unpacked, the program runs from its own tree ---------------------------
set(root "${work}/root")
run(ignored "${DPKG_DEB}" --extract "${deb}" "${root}")
set(program "${root}/usr/bin/tolvane")
set(store "${work}/store.db")
set(env ${CMAKE_COMMAND} -E env --unset=TOLVANE_RESOURCE_DIR --unset=DISPLAY
        --unset=WAYLAND_DISPLAY "HOME=${work}" "XDG_DATA_HOME=${work}/data" "LC_ALL=C.UTF-8"
        "ASAN_OPTIONS=detect_leaks=0")
run(version ${env} "${program}" --version)
if(NOT (version MATCHES "^tolvane [0-9]"))
  fail("tolvane --version answered: ${version}")
endif()
run(created ${env} "${program}" --store "${store}" --lang en init --demo)
if(NOT (created MATCHES "Seeded the demo"))
  fail("init --demo answered: ${created}")
endif()
# The duplicate's box comes in English only when the program found the
# catalogues of the unpacked tree.
file(WRITE "${work}/script" "click 2 3\ntype 6901234567892\nkey Enter\nanswer OK\npress cmdCancel\n")
execute_process(COMMAND ${env} "${program}" --store "${store}" --lang en edit 4 1007
                        --script "${work}/script"
                RESULT_VARIABLE rc OUTPUT_VARIABLE shown ERROR_VARIABLE err)
if(NOT (shown MATCHES "already exists and cannot be used again"))
  fail("the unpacked program showed no English box (status ${rc}):\n${shown}${err}")
endif()
if(NOT (shown MATCHES "Arvenza Message"))
  fail("the unpacked program's box has no English title:\n${shown}")
endif()
# And the catalogues are those of the unpacked tree, not the build tree's:
# with the English file replaced by the traditional-Chinese one there, the
# English run speaks traditional Chinese.
file(COPY_FILE "${root}/usr/share/tolvane/PlimsyBase.cht.mo"
     "${root}/usr/share/tolvane/PlimsyBase.en.mo")
execute_process(COMMAND ${env} "${program}" --store "${store}" --lang en edit 4 1007
                        --script "${work}/script"
                OUTPUT_VARIABLE shown ERROR_VARIABLE err)
if(NOT (shown MATCHES "不可重複"))
  fail("the unpacked program did not read the catalogues of its own tree:\n${shown}${err}")
endif()

# The manual page lists every command; the completion loads into bash.
execute_process(COMMAND gzip -dc "${root}/usr/share/man/man1/tolvane.1.gz" OUTPUT_VARIABLE page)
foreach(command IN ITEMS init edit browse delete lookup save import export label)
  string(FIND "${page}" ".SS \"tolvane ${command}" at)
  if(at EQUAL -1)
    fail("the manual page has no section for ${command}")
  endif()
endforeach()
execute_process(
    COMMAND bash -c "source '${root}/usr/share/bash-completion/completions/tolvane' && complete -p tolvane"
    OUTPUT_VARIABLE completion RESULT_VARIABLE rc)
if(NOT (rc EQUAL 0 AND completion MATCHES "_tolvane"))
  fail("the completion does not load: ${completion}")
endif()

file(REMOVE_RECURSE "${work}")
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
message(STATUS "${deb}: its dependencies, contents and the unpacked program are right")

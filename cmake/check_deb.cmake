# cmake -DBUILD_DIR=... -DWORK=... -DCPACK=cpack -DVERSION=1.0 -DNEWS=NEWS
#       [-DLINTIAN=lintian] [-DFAKEROOT=fakeroot] -P check_deb.cmake
# Packs BUILD_DIR as a Debian package in WORK (emptied first) and fails unless it holds
# exactly the programs, their compressed manual pages and bash completion, the systemd
# units starting the programs from /usr/bin, the copyright file and the changelog made of
# VERSION's NEWS entry; its dependencies name the C and C++ runtime and libtelnet exactly
# when the programs speak telnet; the packed programs run and carry VERSION; lintian (when
# given) finds no error or warning; and, installed into a throwaway root with its
# maintainer scripts run, it enables nothing, and after a socket is enabled there, removing
# and purging it leaves no link and no record of the units.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CPACK}" --config "${BUILD_DIR}/vrxpack-deb.cmake" -B "${WORK}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs "${WORK}/vrxpack_${VERSION}_*.deb")
list(LENGTH debs count)
if(failed OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack (${failed}) made ${count} packages:\n${out}")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out
                  ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "${ARGN} (${failed}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(problems)
execute_process(COMMAND dpkg-deb --fsys-tarfile "${debs}" COMMAND tar -t
                RESULT_VARIABLE failed OUTPUT_VARIABLE listing)
if(failed)
  message(FATAL_ERROR "the package's files cannot be listed (${failed})")
endif()
string(REGEX MATCHALL "[^\n]*[^/\n]\n" files "${listing}")
string(REPLACE "\n" "" files "${files}")
list(SORT files)
set(expected)
foreach(program vrxapp brivolox vrx-loader)
  list(APPEND expected ./usr/bin/${program} ./usr/share/man/man1/${program}.1.gz
       ./usr/share/bash-completion/completions/${program})
endforeach()
foreach(program vrxapp brivolox)
  list(APPEND expected ./usr/lib/systemd/system/vrxpack-${program}.socket
       ./usr/lib/systemd/system/vrxpack-${program}@.service)
endforeach()
list(APPEND expected ./usr/share/doc/vrxpack/changelog.gz ./usr/share/doc/vrxpack/copyright)
list(SORT expected)
if(NOT files STREQUAL expected)
  string(REPLACE ";" "\n  " files "${files}")
  list(APPEND problems "the package holds:\n  ${files}")
endif()

set(root "${WORK}/root")
run(dpkg-deb -x "${debs}" "${root}")
foreach(program vrxapp brivolox vrx-loader)
  run("${root}/usr/bin/${program}" --version)
  if(NOT out STREQUAL "${program} (vrxpack) ${VERSION}")
    list(APPEND problems "${program} --version says \"${out}\"")
  endif()
endforeach()
foreach(unit vrxapp@ brivolox@)
  file(STRINGS "${root}/usr/lib/systemd/system/vrxpack-${unit}.service" exec REGEX "^ExecStart=")
  if(NOT exec MATCHES "^ExecStart=/usr/bin/(vrxapp|brivolox) ")
    list(APPEND problems "vrxpack-${unit}.service: ${exec}")
  endif()
endforeach()
file(READ "${root}/usr/share/doc/vrxpack/copyright" copyright)
if(NOT copyright MATCHES "\nCopyright: [0-9]+ the vrxpack authors\nLicense: Expat\n")
  list(APPEND problems "copyright file:\n${copyright}")
endif()

run(dpkg-deb -f "${debs}" Depends)
set(depends "${out}")
run("${root}/usr/bin/brivolox" --help)
string(FIND "${out}" "built without libtelnet" no_telnet)
foreach(library libc6 libstdc\\+\\+6 libtelnet2)
  set(needed TRUE)
  if(library STREQUAL "libtelnet2" AND NOT no_telnet EQUAL -1)
    set(needed FALSE)
  endif()
  if(depends MATCHES "(^|, )${library}( |,|$)")
    set(found TRUE)
  else()
    set(found FALSE)
  endif()
  if(NOT found STREQUAL needed)
    list(APPEND problems "Depends: ${depends} (${library} expected: ${needed})")
  endif()
endforeach()

# The changelog: the NEWS entry of this version.
execute_process(COMMAND gzip -dc "${root}/usr/share/doc/vrxpack/changelog.gz"
                OUTPUT_VARIABLE changelog RESULT_VARIABLE failed)
file(STRINGS "${NEWS}" news_items REGEX "^  \\* ")
list(GET news_items 0 first_item)
string(FIND "${changelog}" "${first_item}\n" at)
if(failed OR NOT changelog MATCHES "^vrxpack \\(${VERSION}\\) " OR at EQUAL -1)
  list(APPEND problems "changelog (from NEWS, \"${first_item}\"):\n${changelog}")
endif()

# The maintainer scripts: the sockets stopped on removal and systemd reloaded after an
# install (with systemd running, which no throwaway root has: read, not run), the rest run
# below.
run(dpkg-deb -e "${debs}" "${WORK}/control")
foreach(script postinst prerm postrm)
  if(NOT EXISTS "${WORK}/control/${script}")
    list(APPEND problems "no ${script} script")
  endif()
endforeach()
if(EXISTS "${WORK}/control/prerm")
  file(READ "${WORK}/control/prerm" prerm)
  if(NOT prerm MATCHES "deb-systemd-invoke stop vrxpack-brivolox.socket vrxpack-vrxapp.socket")
    list(APPEND problems "prerm stops no socket:\n${prerm}")
  endif()
endif()
if(EXISTS "${WORK}/control/postinst")
  # systemd reads the units anew after an install or upgrade, and a socket running before
  # an upgrade is restarted on the changed unit.
  file(READ "${WORK}/control/postinst" postinst)
  if(NOT postinst MATCHES "systemctl --system daemon-reload" OR
     NOT postinst MATCHES "deb-systemd-invoke try-restart vrxpack-brivolox.socket vrxpack-vrxapp.socket")
    list(APPEND problems "postinst reloads or restarts no unit on an upgrade:\n${postinst}")
  endif()
endif()

# Installed into a throwaway root: its own dpkg database, the scripts run on this system
# (deb-systemd-helper and systemctl work on the root that DPKG_ROOT and --root name), the
# dependencies not there.
set(sysroot "${WORK}/sysroot")
foreach(dir var/lib/dpkg/info var/lib/dpkg/updates var/lib/dpkg/triggers etc/systemd/system)
  file(MAKE_DIRECTORY "${sysroot}/${dir}")
endforeach()
file(TOUCH "${sysroot}/var/lib/dpkg/status")
set(as_root)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
  if(NOT FAKEROOT)
    message(FATAL_ERROR "installing the package into a throwaway root needs root or fakeroot")
  endif()
  set(as_root "${FAKEROOT}")
endif()
set(dpkg ${as_root} dpkg "--root=${sysroot}" --force-script-chrootless --force-depends
    --force-not-root)
# The links under the root's /etc/systemd, and deb-systemd-helper's records of the units.
function(links_in links_var records_var)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${sysroot}/etc/systemd/*")
  set(links)
  foreach(entry ${entries})
    if(IS_SYMLINK "${entry}")
      list(APPEND links "${entry}")
    endif()
  endforeach()
  file(GLOB_RECURSE records "${sysroot}/var/lib/systemd/deb-systemd-helper-enabled/*vrxpack*")
  set(${links_var} "${links}" PARENT_SCOPE)
  set(${records_var} "${records}" PARENT_SCOPE)
endfunction()
run(${dpkg} --install "${debs}")
links_in(links records)
if(links)
  list(APPEND problems "enabled on installation: ${links}")
endif()
if(NOT records)
  list(APPEND problems "deb-systemd-helper has no record of the units after installation")
endif()
run(systemctl "--root=${sysroot}" enable vrxpack-brivolox.socket)
links_in(links records)
if(NOT links)
  list(APPEND problems "systemctl enable made no link in the throwaway root")
endif()
run(${dpkg} --remove vrxpack)
run(${dpkg} --purge vrxpack)
links_in(links records)
if(links OR records)
  list(APPEND problems "left after purge: ${links} ${records}")
endif()
if(EXISTS "${sysroot}/usr/bin/vrxapp")
  list(APPEND problems "the programs are still there after purge")
endif()

if(LINTIAN)
  execute_process(COMMAND "${LINTIAN}" --fail-on error,warning "${debs}"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(failed)
    list(APPEND problems "lintian (${failed}):\n${out}${err}")
  endif()
endif()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${debs}:\n${text}")
endif()
file(REMOVE_RECURSE "${WORK}")

# cmake -DTREE=<build tree without telnet> -DPREFIX=<scratch> -P check_no_units.cmake
# Runs the install rules of TREE's dist/ into PREFIX (emptied first) and fails if any
# systemd unit arrives: the units start --telnet, which such a build refuses.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DCMAKE_INSTALL_PREFIX=${PREFIX}"
                        -P "${TREE}/dist/cmake_install.cmake"
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed)
  message(FATAL_ERROR "the install rules of ${TREE}/dist failed (${failed}):\n${out}")
endif()
file(GLOB_RECURSE units "${PREFIX}/*.socket" "${PREFIX}/*.service")
if(units)
  message(FATAL_ERROR "a build without telnet installs units:\n${units}")
endif()
file(REMOVE_RECURSE "${PREFIX}")

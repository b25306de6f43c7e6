# cmake -DSOURCE_DIR=... -DWORK=... -P check_plain_configure.cmake
# Configures SOURCE_DIR as a newcomer would, `cmake -S SOURCE_DIR -B DIR` with nothing but
# CMake and a compiler (pkg-config, GoogleTest and every library out of reach): that must
# succeed, say that the tests are not built and why, and generate the programs' targets.
# With VRX_TESTS=ON the same configure must stop and name what is missing.
file(REMOVE_RECURSE "${WORK}")
set(ENV{PKG_CONFIG_LIBDIR} /nonexistent)
set(ENV{PKG_CONFIG_PATH} "")
set(unreachable -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK}/plain" ${unreachable}
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed OR NOT out MATCHES "Tests: not built, for want of pkg-config, GoogleTest")
  message(FATAL_ERROR "a plain configure (${failed}):\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/plain" --target help
                RESULT_VARIABLE failed OUTPUT_VARIABLE targets ERROR_VARIABLE targets)
foreach(target vrxapp brivolox loader)
  if(failed OR NOT targets MATCHES "\\.\\.\\. ${target}\n")
    message(FATAL_ERROR "no target ${target} in the plain configure:\n${targets}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK}/insist" ${unreachable}
                        -DVRX_TESTS=ON
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT failed OR NOT out MATCHES "VRX_TESTS=ON: the tests need pkg-config, GoogleTest")
  message(FATAL_ERROR "VRX_TESTS=ON without the test libraries (${failed}):\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")

# The Debian package (`make deb`, and the test that builds one from a build tree): CPack's
# DEB generator over the install rules, stripped, the dependencies computed from the
# binaries by dpkg-shlibdeps, and a stage script that adds what Debian wants of every
# package (the copyright file, a changelog, compressed manual pages). The configuration is
# written here rather than by include(CPack), whose `package` target would take the name
# of brivolox's library: `cpack --config <build>/vrxpack-deb.cmake` packs a build.
include(GNUInstallDirs)
set(VRX_DEB_MAINTAINER "the vrxpack authors <vrxpack@example.org>" CACHE STRING
    "The Debian package's maintainer, \"Name <address>\"")

set(description
    "Three programs from a DOS art pack, running as they did on a PC colour text
screen (80x25, code page 437, the VGA palette) in any modern terminal, as doors
of bulletin board software, or over telnet: vrxapp, the art group's application
generator; brivolox, a network's application package; vrx-loader, the pack's
animated intro. Systemd socket units serve vrxapp and brivolox over telnet;
they are not enabled on installation.")
set(config "# Written by cmake/Package.cmake: the Debian package of this build.\n")
function(vrx_deb_set name value)
  string(APPEND config "set(${name} [==[${value}]==])\n")
  set(config "${config}" PARENT_SCOPE)
endfunction()
vrx_deb_set(CPACK_GENERATOR DEB)
vrx_deb_set(CPACK_CMAKE_GENERATOR "${CMAKE_GENERATOR}")
vrx_deb_set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
vrx_deb_set(CPACK_PACKAGE_NAME vrxpack)
vrx_deb_set(CPACK_PACKAGE_VENDOR "the vrxpack authors")
vrx_deb_set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
vrx_deb_set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
            "text-mode application programs of a 1993 DOS art pack")
vrx_deb_set(CPACK_PACKAGE_DESCRIPTION "${description}")
vrx_deb_set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
vrx_deb_set(CPACK_STRIP_FILES ON)
# Directories 0755 whatever the umask of the one who packs.
vrx_deb_set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
            "OWNER_READ;OWNER_WRITE;OWNER_EXECUTE;GROUP_READ;GROUP_EXECUTE;WORLD_READ;WORLD_EXECUTE")
vrx_deb_set(CPACK_PACKAGE_FILE_NAME "vrxpack-${PROJECT_VERSION}")  # the staging directory
vrx_deb_set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vrxpack_VERSION_ARCH.deb
vrx_deb_set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VRX_DEB_MAINTAINER}")
vrx_deb_set(CPACK_DEBIAN_PACKAGE_SECTION misc)
vrx_deb_set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
vrx_deb_set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
vrx_deb_set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
vrx_deb_set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
vrx_deb_set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebStage.cmake")
# The maintainer scripts Debian's packages carry for their units (deb-systemd-helper and
# deb-systemd-invoke): nothing enabled on installation, the sockets stopped on removal,
# their links removed on purge. Only a package with the units has them.
if(VRX_HAS_TELNET)
  set(scripts)
  foreach(script postinst prerm postrm)
    list(APPEND scripts "${PROJECT_SOURCE_DIR}/dist/debian/${script}")
  endforeach()
  vrx_deb_set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${scripts}")
endif()
# For the stage script.
vrx_deb_set(VRX_LICENSE_FILE "${PROJECT_SOURCE_DIR}/LICENSE")
vrx_deb_set(VRX_NEWS_FILE "${PROJECT_SOURCE_DIR}/NEWS")
vrx_deb_set(VRX_MANDIR "${CMAKE_INSTALL_MANDIR}")
file(WRITE "${PROJECT_BINARY_DIR}/vrxpack-deb.cmake" "${config}")

# Packs this build and checks the package. Not for a sanitized build, whose programs are
# no package's.
if(VRX_TESTS AND NOT VRX_SANITIZE)
  find_program(VRX_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(VRX_LINTIAN lintian)
  find_program(VRX_FAKEROOT fakeroot)
  if(VRX_DPKG_SHLIBDEPS)
    add_test(NAME deb_package
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                     -DWORK=${PROJECT_BINARY_DIR}/deb_check -DCPACK=${CMAKE_CPACK_COMMAND}
                     -DVERSION=${PROJECT_VERSION} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS
                     -DLINTIAN=${VRX_LINTIAN} -DFAKEROOT=${VRX_FAKEROOT}
                     -P ${CMAKE_CURRENT_LIST_DIR}/check_deb.cmake)
    # It installs this build tree, as install_layout does.
    set_tests_properties(deb_package PROPERTIES RESOURCE_LOCK install_tree)
  else()
    message(STATUS "No Debian package test: dpkg-shlibdeps (dpkg-dev) is not installed")
  endif()
endif()

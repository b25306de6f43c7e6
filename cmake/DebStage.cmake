# Run by CPack between the install into the staging directory and the packing: adds what
# Debian asks of every package, /usr/share/doc/vrxpack/copyright (machine-readable, from
# LICENSE) and changelog.gz, and compresses the manual pages (gzip -9n, no name or time in
# them, so that the package is reproducible).
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")

file(READ "${VRX_LICENSE_FILE}" license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "${VRX_LICENSE_FILE}: no copyright line")
endif()
set(holders "${CMAKE_MATCH_1}")
# The licence's body, after its title and copyright lines, as a paragraph of the file.
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" terms "${license}")
string(REGEX REPLACE "\n+$" "" terms "${terms}")
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n\n"
     "Files: *\n"
     "Copyright: ${holders}\n"
     "License: Expat\n ${terms}\n")

# The changelog of a package made by its own authors: the NEWS entry of this version (its
# lines from the heading "NAME VERSION" to the next heading). Its date is
# SOURCE_DATE_EPOCH's when that is set.
file(READ "${VRX_NEWS_FILE}" news)
set(heading "${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION}")
string(FIND "${news}" "\n${heading}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${VRX_NEWS_FILE}: no entry \"${heading}\"")
endif()
string(LENGTH "\n${heading}\n" skip)
math(EXPR at "${at} + ${skip}")
string(SUBSTRING "${news}" ${at} -1 entry)
string(REGEX REPLACE "\n${CPACK_PACKAGE_NAME} [^\n]*\n.*$" "" entry "${entry}")
string(STRIP "${entry}" entry)
if(NOT entry MATCHES "^\\* ")
  message(FATAL_ERROR "${VRX_NEWS_FILE}: the entry \"${heading}\" has no \"  * \" item")
endif()
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
     "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  ${entry}\n\n"
     " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")

file(GLOB pages "${root}/${VRX_MANDIR}/man*/*.[1-9]")
foreach(file "${doc}/changelog" ${pages})
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
endforeach()

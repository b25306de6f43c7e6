# cmake -DPAGE=page.1 -DVERSION=1.0 -DGROFF=groff -DMANDOC=mandoc -P check_page.cmake
# Fails when groff (all warnings on) or mandoc's lint (when MANDOC is set) says anything
# about PAGE, when a section that every page of the pack has is missing, or when its title
# line carries another version than the build's.
file(READ "${PAGE}" text)
if(NOT text MATCHES "^\\.TH [^\n]* \"vrxpack ${VERSION}\" ")
  string(REGEX MATCH "^[^\n]*" title "${text}")
  message(FATAL_ERROR "${PAGE}: the title line should say \"vrxpack ${VERSION}\": ${title}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT "EXIT STATUS")
  string(FIND "${text}" "\n.SH ${section}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE}: no section ${section}")
  endif()
endforeach()
execute_process(COMMAND "${GROFF}" -man -ww -z -Tutf8 "${PAGE}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (${result}):\n${out}")
endif()
if(MANDOC)
  execute_process(COMMAND "${MANDOC}" -Tlint "${PAGE}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "mandoc -Tlint on ${PAGE} (${result}):\n${out}")
  endif()
endif()

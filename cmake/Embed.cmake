# vrx_embed(<target> NAMESPACE <ns> FILES <file>...)
# Turns each data file into a `constexpr std::array<unsigned char, N>` named after the file
# (dots and dashes become underscores) in header <target>_data.h, regenerated when a file changes.
function(vrx_embed target)
  cmake_parse_arguments(EMB "" "NAMESPACE" "FILES" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(header ${out_dir}/${target}_data.h)
  set(inputs)
  foreach(f ${EMB_FILES})
    list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  # A list would split into separate shell words: pass it joined by "|".
  string(REPLACE ";" "|" joined "${inputs}")
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DOUT=${header} -DNS=${EMB_NAMESPACE} "-DFILES=${joined}"
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedScript.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/EmbedScript.cmake
    COMMENT "Embedding data files for ${target}"
    VERBATIM)
  add_custom_target(${target}_embed DEPENDS ${header})
  add_dependencies(${target} ${target}_embed)
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()

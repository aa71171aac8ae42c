# qiv_embed_text(TARGET NAME FILES)
# Compiles text files into TARGET as constants. NAME is the generated header's path below the
# generated folder without ".h", named after the layer that owns the texts (framework/ShaderTexts
# is included as "framework/ShaderTexts.h", so the layer check sees which layer it belongs to). The
# header declares, in namespace embedded, one `extern const std::string_view` per file named after
# the file's stem: framework/shaders/common_library.glsl becomes embedded::kCommonLibrary. The
# bytes are emitted as a char array, so any text (any length, any characters) arrives unchanged on
# every compiler.
function(qiv_embed_text target name files)
  set(out_dir ${CMAKE_BINARY_DIR}/generated)
  set(header ${out_dir}/${name}.h)
  set(source ${out_dir}/${name}.cpp)
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DOUT_DIR=${out_dir} "-DFILES=${files}"
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_text_script.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/embed_text_script.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source} ${header})
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()

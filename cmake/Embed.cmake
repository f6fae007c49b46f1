# vaelmoor_embed(<target> <symbol> <file>): compiles <file> into <target> as
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
# declared in the generated header "embedded/<symbol>.hpp".
function(vaelmoor_embed target symbol file)
  set(out_cpp "${VAELMOOR_GENERATED_DIR}/embedded/${symbol}.cpp")
  set(out_hpp "${VAELMOOR_GENERATED_DIR}/embedded/${symbol}.hpp")
  add_custom_command(
    OUTPUT "${out_cpp}" "${out_hpp}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${file} -DSYMBOL=${symbol}
            -DOUT_CPP=${out_cpp} -DOUT_HPP=${out_hpp}
            -P "${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake"
    DEPENDS "${file}" "${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake"
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out_cpp}" "${out_hpp}")
  target_include_directories(${target} PUBLIC "${VAELMOOR_GENERATED_DIR}")
endfunction()

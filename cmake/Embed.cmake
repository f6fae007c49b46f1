# vaelmoor_embed(<target> <symbol> <file>): compiles <file> into <target> as
#   extern "C" const unsigned char <symbol>[]; extern "C" const std::size_t <symbol>_size;
# declared in the generated header "embedded/<symbol>.hpp". The bytes are
# followed by one 0 byte that <symbol>_size does not count.
#
# The assembler includes the file as it stands (.incbin), so embedding takes
# no time of its own however large the file; the object is rebuilt when the
# file changes.
enable_language(ASM)

function(vaelmoor_embed target symbol file)
  set(out_asm "${VAELMOOR_GENERATED_DIR}/embedded/${symbol}.S")
  set(out_hpp "${VAELMOOR_GENERATED_DIR}/embedded/${symbol}.hpp")
  if(WIN32)
    set(section ".section .rdata,\"dr\"")
    set(elf_only "")
  else()
    set(section ".section .rodata")
    set(elf_only ".type ${symbol}, @object\n.type ${symbol}_size, @object\n")
  endif()
  file(CONFIGURE OUTPUT "${out_asm}" CONTENT
"${section}
.global ${symbol}
.global ${symbol}_size
${elf_only}.balign 16
${symbol}:
.incbin \"${file}\"
${symbol}_end:
.byte 0
.balign 8
${symbol}_size:
.quad ${symbol}_end - ${symbol}
" @ONLY)
  if(NOT WIN32)
    file(APPEND "${out_asm}" ".section .note.GNU-stack,\"\",@progbits\n")
  endif()
  file(CONFIGURE OUTPUT "${out_hpp}" CONTENT
"#pragma once
#include <cstddef>
extern \"C\" const unsigned char ${symbol}[];
extern \"C\" const std::size_t ${symbol}_size;
" @ONLY)
  set_source_files_properties("${out_asm}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${out_asm}")
  target_include_directories(${target} PUBLIC "${VAELMOOR_GENERATED_DIR}")
endfunction()

# quorlin_embed(target SYMBOL name FILE path)
# Builds the bytes of a file into the target, reachable as
#   extern "C" const unsigned char name[]; extern "C" const unsigned char name_end[];
# The file is read by the assembler (.incbin), so large files cost nothing at
# configure time.
function(quorlin_embed target)
  cmake_parse_arguments(ARG "" "SYMBOL;FILE" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${ARG_SYMBOL}.S)
  file(WRITE ${out}.in
"    .section .rodata
    .global ${ARG_SYMBOL}
    .global ${ARG_SYMBOL}_end
    .balign 16
${ARG_SYMBOL}:
    .incbin \"${ARG_FILE}\"
${ARG_SYMBOL}_end:
    .byte 0
    .section .note.GNU-stack,\"\",%progbits
")
  configure_file(${out}.in ${out} COPYONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${ARG_FILE})
  target_sources(${target} PRIVATE ${out})
endfunction()

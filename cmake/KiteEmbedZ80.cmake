# Z80 programs that ship inside the emulator: kite_embed_z80(TARGET target SOURCE file.asm
# SYMBOL name) assembles the source with pasmo at build time and compiles the bytes into
# `target` as
#   namespace kite { extern const uint8_t name[]; extern const size_t nameSize; }
# so that the program needs no file beside it at run time.

find_program(KITE_PASMO pasmo)

function(kite_embed_z80)
  cmake_parse_arguments(A "" "TARGET;SOURCE;SYMBOL" "" ${ARGN})
  if(NOT KITE_PASMO)
    message(FATAL_ERROR "pasmo is needed for the built-in Z80 programs: run scripts/install-deps.sh")
  endif()
  get_filename_component(name ${A_SOURCE} NAME_WE)
  set(dir ${CMAKE_BINARY_DIR}/generated)
  set(bin ${dir}/${name}.bin)
  set(cpp ${dir}/${name}_image.cpp)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${KITE_PASMO} --bin ${A_SOURCE} ${bin}
    COMMAND ${CMAKE_COMMAND} -DIN=${bin} -DOUT=${cpp} -DSYMBOL=${A_SYMBOL} -DSOURCE=${A_SOURCE}
            -P ${CMAKE_SOURCE_DIR}/cmake/KiteBinaryToCpp.cmake
    DEPENDS ${A_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/KiteBinaryToCpp.cmake
    COMMENT "Assembling ${name}.asm into the program"
    VERBATIM)
  target_sources(${A_TARGET} PRIVATE ${cpp})
endfunction()

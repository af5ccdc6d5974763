# Z80 test programs: tests/asm/NAME.asm is assembled with pasmo at build time into
# NAME.bin (raw bytes from the lowest ORG) and NAME.mzt (a tape image: the 128-byte header
# with attribute 01h, the name, the size, the load and the execution address, then the bytes).
#
# The load address is the operand of the first ORG; a comment line
#   ;@mzt load=1200h exec=1234h name=PROGRAM
# overrides any of the three.

find_program(KITE_PASMO pasmo)

function(_kite_parse_number text out)
  string(STRIP "${text}" t)
  if(t MATCHES "^([0-9][0-9A-Fa-f]*)[hH]$")
    set(hex "${CMAKE_MATCH_1}")
  elseif(t MATCHES "^0[xX]([0-9A-Fa-f]+)$" OR t MATCHES "^[$#&]([0-9A-Fa-f]+)$")
    set(hex "${CMAKE_MATCH_1}")
  elseif(t MATCHES "^[0-9]+$")
    set(${out} "${t}" PARENT_SCOPE)
    return()
  else()
    message(FATAL_ERROR "cannot read the number '${text}'")
  endif()
  math(EXPR v "0x${hex}")
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

# kite_add_z80_fixtures(TARGET target DIR source_dir OUTPUT_DIR out_dir)
# Adds a target that builds every DIR/*.asm; OUTPUT_DIR receives NAME.bin and NAME.mzt.
function(kite_add_z80_fixtures)
  cmake_parse_arguments(A "" "TARGET;DIR;OUTPUT_DIR" "" ${ARGN})
  if(NOT KITE_PASMO)
    message(FATAL_ERROR "pasmo is needed for the test programs: run scripts/install-deps.sh")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${A_DIR}/*.asm)
  set(outputs)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    file(STRINGS ${src} lines)
    set(load "")
    set(exec "")
    string(TOUPPER "${name}" mztname)
    foreach(line ${lines})
      if(line MATCHES "^;@mzt(.*)$")
        set(opts "${CMAKE_MATCH_1}")
        if(opts MATCHES "load=([^ \t]+)")
          _kite_parse_number("${CMAKE_MATCH_1}" load)
        endif()
        if(opts MATCHES "exec=([^ \t]+)")
          _kite_parse_number("${CMAKE_MATCH_1}" exec)
        endif()
        if(opts MATCHES "name=([^ \t]+)")
          set(mztname "${CMAKE_MATCH_1}")
        endif()
      elseif(load STREQUAL "" AND line MATCHES "^[ \t]*[oO][rR][gG][ \t]+([^ \t;]+)")
        _kite_parse_number("${CMAKE_MATCH_1}" load)
      endif()
    endforeach()
    if(load STREQUAL "")
      set(load 0)
    endif()
    if(exec STREQUAL "")
      set(exec ${load})
    endif()
    set(bin ${A_OUTPUT_DIR}/${name}.bin)
    set(mzt ${A_OUTPUT_DIR}/${name}.mzt)
    add_custom_command(
      OUTPUT ${bin} ${mzt}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${A_OUTPUT_DIR}
      COMMAND ${KITE_PASMO} --bin ${src} ${bin}
      COMMAND $<TARGET_FILE:kite_mztwrap> ${bin} ${mzt} ${load} ${exec} ${mztname}
      DEPENDS ${src} kite_mztwrap
      WORKING_DIRECTORY ${A_DIR}
      COMMENT "Assembling ${name}.asm"
      VERBATIM)
    list(APPEND outputs ${bin} ${mzt})
  endforeach()
  add_custom_target(${A_TARGET} ALL DEPENDS ${outputs})
endfunction()

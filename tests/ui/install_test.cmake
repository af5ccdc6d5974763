# `cmake --install` into a fresh folder whose name holds a space, a dollar and a percent sign:
# the program directory gets the program, the headless runner, the default fonts, the character
# code table, the icon and the board libraries, and the desktop entry points at them with every
# special character escaped. A second install keeps a font sheet the user put there.
# In: BUILD_DIR, WORK_DIR.
set(prefix "${WORK_DIR}/kite 2000 $HOME 100%")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

foreach(name Kite2000QR kite2000-headless mzfont.bmp mzfont24.bmp mzfonte.bmp mzfonte24.bmp
             kite2000_charcode.txt kite2000.svg
             kite2000.desktop)
  if(NOT EXISTS "${prefix}/${name}")
    message(FATAL_ERROR "${name} is missing from the program directory")
  endif()
endforeach()

# Every board library the build made goes beside the program.
file(GLOB boards RELATIVE "${BUILD_DIR}/bin" "${BUILD_DIR}/bin/*.so")
foreach(name ${boards})
  if(NOT EXISTS "${prefix}/${name}")
    message(FATAL_ERROR "the board library ${name} is missing from the program directory")
  endif()
endforeach()

file(STRINGS "${prefix}/kite2000.desktop" lines)
set(want_exec "Exec=\"${WORK_DIR}/kite 2000 \\\\$HOME 100%%/Kite2000QR\" %f")
set(want_path "Path=${prefix}")
set(want_icon "Icon=${prefix}/kite2000.svg")
foreach(want want_exec want_path want_icon)
  list(FIND lines "${${want}}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks the line\n  ${${want}}\nit reads:\n${lines}")
  endif()
endforeach()

# A second install keeps the user's own sheet and brings no English sheet to go with it.
file(WRITE "${prefix}/mzfont.bmp" "the user's font")
file(REMOVE "${prefix}/mzfonte.bmp")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the second cmake --install failed:\n${out}")
endif()
file(READ "${prefix}/mzfont.bmp" kept)
if(NOT kept STREQUAL "the user's font" OR EXISTS "${prefix}/mzfonte.bmp")
  message(FATAL_ERROR "the user's mzfont.bmp was replaced or got a default English sheet:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")

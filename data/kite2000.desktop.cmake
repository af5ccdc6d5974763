# Writes the desktop entry of an installed program directory (part of `cmake --install`).
# In: KITE_DESKTOP_TEMPLATE (the entry's template), KITE_DESKTOP_ENTRY_DIR (a folder where the
# desktop's menus look, or empty).
set(dir "${CMAKE_INSTALL_PREFIX}")

# Values of a desktop entry escape the backslash. The program's path is also the quoted
# argument of Exec, where the backslash, double quote, backquote and dollar are escaped first
# and a percent sign is doubled, so that no folder name can change what the line runs.
string(REPLACE "\\" "\\\\" KITE_DESKTOP_DIR "${dir}")
set(KITE_DESKTOP_ICON "${KITE_DESKTOP_DIR}/kite2000.svg")
set(exec "${dir}/Kite2000QR")
foreach(ch "\\" "\"" "`" "$")
  string(REPLACE "${ch}" "\\${ch}" exec "${exec}")
endforeach()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" KITE_DESKTOP_EXEC "${exec}")

set(entry "$ENV{DESTDIR}${dir}/kite2000.desktop")
configure_file("${KITE_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
message(STATUS "Installing: ${entry}")
if(NOT "${KITE_DESKTOP_ENTRY_DIR}" STREQUAL "")
  file(INSTALL "${entry}" DESTINATION "$ENV{DESTDIR}${KITE_DESKTOP_ENTRY_DIR}")
endif()

# Writes the desktop entry of an installed program into PREFIX/share/applications (part of
# `cmake --install`). In: KITE_DESKTOP_TEMPLATE (the entry's template), KITE_DESKTOP_ENTRY_DIR
# (another folder where the desktop's menus look, or empty).
set(prefix "${CMAKE_INSTALL_PREFIX}")

if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  # Where the desktop finds programs and icons itself: the program by its name, the icon by its
  # name in the theme.
  set(KITE_DESKTOP_EXEC "Kite2000QR")
  set(KITE_DESKTOP_ICON "kite2000")
else()
  # Elsewhere, full paths. Values of a desktop entry escape the backslash. The program's path is
  # also the quoted argument of Exec, where the backslash, double quote, backquote and dollar
  # are escaped first and a percent sign is doubled, so that no folder name can change what the
  # line runs.
  set(exec "${prefix}/bin/Kite2000QR")
  foreach(ch "\\" "\"" "`" "$")
    string(REPLACE "${ch}" "\\${ch}" exec "${exec}")
  endforeach()
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
  set(KITE_DESKTOP_EXEC "\"${exec}\"")
  string(REPLACE "\\" "\\\\" KITE_DESKTOP_ICON
                 "${prefix}/share/icons/hicolor/scalable/apps/kite2000.svg")
endif()

set(entry "$ENV{DESTDIR}${prefix}/share/applications/kite2000.desktop")
configure_file("${KITE_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
message(STATUS "Installing: ${entry}")
if(NOT "${KITE_DESKTOP_ENTRY_DIR}" STREQUAL "")
  file(INSTALL "${entry}" DESTINATION "$ENV{DESTDIR}${KITE_DESKTOP_ENTRY_DIR}")
endif()

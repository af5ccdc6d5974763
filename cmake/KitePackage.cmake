# The Debian package: `cpack --preset release` (or `cpack -G DEB` in build/release) packs what
# `cmake --install` lays out, under /usr, from the binaries already built. Its dependencies are
# those dpkg-shlibdeps finds in the binaries and board libraries, and the packages the program
# loads at run time without linking them.
set(CPACK_PACKAGE_NAME kite2000)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kite-2000 developers")
set(KITE_PACKAGE_MAINTAINER
    "Kite-2000 developers <maintainers@users.noreply.c-seed-7c99cb07.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${KITE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "emulator of the Sharp MZ-2000, MZ-2200, MZ-80B and MZ-80B2")
# The long description, in lines short enough for Debian (at most 80 characters).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kite-2000 runs the software of the Sharp MZ-2000/2200 and MZ-80B/80B2"
  "personal computers unchanged: the Z80 paced to real time, the IPL ROM and"
  "the memory map, text and graphics video memory, the cassette deck (MZT,"
  "MZF, MTW, MTI, WAV, DAT), up to four floppy drives (2D, D88, DSK), the"
  "beeper with mechanical effect sounds, machine state files, clipboard copy"
  "and paste, and extension boards as plug-in libraries. Without an IPL ROM"
  "image it plays the IPL's part itself."
  "."
  "This package holds the desktop program Kite2000QR, the headless runner"
  "kite2000-headless, the tape tool kite2000-tape and the board libraries.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # kite2000_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Loaded at run time: Qt's platform plugins (the window), and the General MIDI sound font of
# the music boards' synthesizer.
set(run_time_packages "")
if(TARGET Kite2000QR)
  list(APPEND run_time_packages qt6-qpa-plugins)
endif()
if(TARGET musicbox OR TARGET midiboard)
  list(APPEND run_time_packages timgm6mb-soundfont)
endif()
list(JOIN run_time_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)

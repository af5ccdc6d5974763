# The files an installed Kite-2000 consists of, relative to its prefix, in KITE_INSTALLED_FILES
# (the board libraries the build made are added by the tests). Shared by the install test and
# the Debian package test.
set(KITE_INSTALLED_FILES
    bin/Kite2000QR bin/kite2000-headless bin/kite2000-tape
    share/kite2000/mzfont.bmp share/kite2000/mzfont24.bmp share/kite2000/mzfonte.bmp
    share/kite2000/mzfonte24.bmp share/kite2000/kite2000_charcode.txt
    share/applications/kite2000.desktop
    share/mime/packages/kite2000.xml
    share/metainfo/kite2000.metainfo.xml
    share/icons/hicolor/scalable/apps/kite2000.svg
    share/man/man1/Kite2000QR.1.gz share/man/man1/kite2000-headless.1.gz
    share/man/man1/kite2000-tape.1.gz
    share/doc/kite2000/copyright)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND KITE_INSTALLED_FILES share/icons/hicolor/${size}x${size}/apps/kite2000.png)
endforeach()

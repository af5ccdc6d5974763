# The Debian package of this build: cpack packs the binaries already built (nothing is
# rebuilt) into WORK_DIR; the package holds every installed file under /usr, with the board
# libraries the build made; its dependencies come from the binaries (Qt, SDL) and name the Qt
# platform plugins; lintian, when installed, reports no error.
# In: BUILD_DIR, SOURCE_DIR, WORK_DIR, GUI (whether the desktop program was built).
find_program(dpkg_deb dpkg-deb)
find_program(dpkg_shlibdeps dpkg-shlibdeps)
if(NOT dpkg_deb OR NOT dpkg_shlibdeps)
  message("SKIPPED: dpkg-deb or dpkg-shlibdeps (dpkg-dev) is not installed")
  return()
endif()
include("${SOURCE_DIR}/tests/package/installed_files.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB deb "${WORK_DIR}/kite2000_*.deb")
if(NOT result EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack made no package:\n${out}")
endif()

execute_process(COMMAND ${dpkg_deb} --contents "${deb}" OUTPUT_VARIABLE contents
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb cannot read ${deb}")
endif()
set(packages libsdl2 libc6)
if(GUI)
  list(APPEND packages libqt6widgets6 qt6-qpa-plugins)
else()
  list(FILTER KITE_INSTALLED_FILES EXCLUDE REGEX "Kite2000QR|applications/")
endif()
file(GLOB boards RELATIVE "${BUILD_DIR}/bin" "${BUILD_DIR}/bin/*.so")
list(TRANSFORM boards PREPEND "lib/kite2000/" OUTPUT_VARIABLE board_files)
foreach(name ${KITE_INSTALLED_FILES} ${board_files})
  string(FIND "${contents}" " ./usr/${name}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "/usr/${name} is missing from the package:\n${contents}")
  endif()
endforeach()

execute_process(COMMAND ${dpkg_deb} --field "${deb}" Depends OUTPUT_VARIABLE depends)
foreach(package ${packages})
  if(NOT depends MATCHES "(^|, )${package}")
    message(FATAL_ERROR "the package does not depend on ${package}: ${depends}")
  endif()
endforeach()

find_program(lintian lintian)
if(lintian)
  execute_process(COMMAND ${lintian} --no-tag-display-limit "${deb}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(out MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian finds errors in the package:\n${out}")
  endif()
  message("lintian:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")

# `cmake --install` into a fresh prefix whose name holds a space, a dollar and a percent sign:
# the programs, the data they read, the board libraries and what the desktop needs (entry,
# icons, MIME types, metainfo, manual pages) in their places, and a desktop entry that names
# the program with every special character escaped. Then the installed programs' first start
# with an empty user folder: it is made (private), the desktop program's settings and a board's
# memory file are written into it, and nothing into the installed folders. The MIME types
# compile.
# In: BUILD_DIR, WORK_DIR, SOURCE_DIR.
include("${SOURCE_DIR}/tests/package/installed_files.cmake")
set(prefix "${WORK_DIR}/kite 2000 $HOME 100%")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

file(GLOB boards RELATIVE "${BUILD_DIR}/bin" "${BUILD_DIR}/bin/*.so")
list(TRANSFORM boards PREPEND "lib/kite2000/" OUTPUT_VARIABLE board_files)
foreach(name ${KITE_INSTALLED_FILES} ${board_files})
  if(NOT EXISTS "${prefix}/${name}")
    message(FATAL_ERROR "${name} is missing from the installed program")
  endif()
endforeach()

# Outside /usr the entry names the program and the icon by their full paths.
file(STRINGS "${prefix}/share/applications/kite2000.desktop" lines)
set(want_exec "Exec=\"${WORK_DIR}/kite 2000 \\\\$HOME 100%%/bin/Kite2000QR\" %f")
set(want_icon "Icon=${prefix}/share/icons/hicolor/scalable/apps/kite2000.svg")
set(want_mime
    "MimeType=application/x-sharp-mz-tape;application/x-sharp-mz-disk;application/x-kite2000-state;")
foreach(want want_exec want_icon want_mime)
  list(FIND lines "${${want}}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks the line\n  ${${want}}\nit reads:\n${lines}")
  endif()
endforeach()
find_program(validate desktop-file-validate)
if(validate)
  execute_process(COMMAND ${validate} "${prefix}/share/applications/kite2000.desktop"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR out MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate finds fault with the entry:\n${out}")
  endif()
endif()
# AppStream's warnings (the id is not a reverse domain name) are not faults of the file.
find_program(appstreamcli appstreamcli)
if(appstreamcli)
  execute_process(COMMAND ${appstreamcli} validate --no-net --no-color
                          "${prefix}/share/metainfo/kite2000.metainfo.xml"
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(out MATCHES "(^|\n)E:")
    message(FATAL_ERROR "appstreamcli finds errors in the metainfo:\n${out}")
  endif()
endif()

# The first start. The installed folders are listed before and after.
file(GLOB_RECURSE before LIST_DIRECTORIES true "${prefix}/*")
set(config "${WORK_DIR}/config")
set(user "${config}/kite2000")
set(run_env ${CMAKE_COMMAND} -E env "XDG_CONFIG_HOME=${config}" QT_QPA_PLATFORM=offscreen
            SDL_AUDIODRIVER=dummy)
# The desktop program is asked to close as a session ending would once the user's folder is
# there (it catches the signal from before it makes the folder); one still running a minute
# later is killed (timeout passes the first signal on).
set(close_when_started [=[
timeout --preserve-status -s KILL 60 "$1" & pid=$!
i=0
while [ ! -d "$2" ] && [ $i -lt 600 ] && kill -0 $pid 2> /dev/null; do sleep 0.1; i=$((i+1)); done
kill -TERM $pid 2> /dev/null
wait $pid
]=])
execute_process(COMMAND ${run_env} sh -c "${close_when_started}" sh "${prefix}/bin/Kite2000QR"
                        "${user}"
                WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT EXISTS "${user}/Kite2000QR.ini")
  message(FATAL_ERROR "the desktop program's first start (exit ${result}) wrote no settings "
                      "into ${user}:\n${out}")
endif()
execute_process(COMMAND stat -c %a "${user}" OUTPUT_VARIABLE mode
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode STREQUAL "700")
  message(FATAL_ERROR "the user's folder was made with mode ${mode}, not 700")
endif()
if(EXISTS "${prefix}/lib/kite2000/sramboard.so")
  # A board named in the settings by its bare name comes from the installed board folder.
  file(APPEND "${user}/Kite2000QR.ini" "[Plugin]\r\n0=sramboard.so\r\n")
  execute_process(COMMAND ${run_env} "${prefix}/bin/kite2000-headless" --seconds 0.1
                  WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR NOT EXISTS "${user}/sramboard.mem")
    message(FATAL_ERROR "the headless runner (exit ${result}) wrote no board memory into "
                        "${user}:\n${out}")
  endif()
endif()
file(GLOB_RECURSE after LIST_DIRECTORIES true "${prefix}/*")
if(NOT before STREQUAL after)
  message(FATAL_ERROR "the programs wrote into the installed folders:\n${after}")
endif()

# The MIME types compile into the desktop's database.
find_program(update_mime update-mime-database)
if(update_mime)
  execute_process(COMMAND ${update_mime} "${prefix}/share/mime"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  foreach(type x-sharp-mz-tape x-sharp-mz-disk x-kite2000-state)
    if(NOT result EQUAL 0 OR NOT EXISTS "${prefix}/share/mime/application/${type}.xml")
      message(FATAL_ERROR "update-mime-database made no type ${type}:\n${out}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")

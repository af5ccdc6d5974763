# Each manual page lists the options its program's --help lists, no more and no fewer, as `man`
# shows them: the options are the "--" words of the lines that start with an option, up to the
# first gap of two spaces (a term such as "--fd1 .. --fd4 FILE" gives --fd1 and --fd4).
# In: PROGRAM_DIR, MAN_DIR, PROGRAMS.
find_program(man man)
if(NOT man)
  message("SKIPPED: man is not installed")
  return()
endif()

# The option words of `text`: in every line that starts with blanks and "--" (within section
# OPTIONS of a manual page), the words before the first double blank.
function(option_words text out)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(words "")
  set(in_options ON)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[A-Z][A-Z ]*$") # a manual page's section heading
      set(in_options OFF)
      if(line STREQUAL "OPTIONS")
        set(in_options ON)
      endif()
    elseif(in_options AND line MATCHES "^ +(--[^ ]([^ ]| [^ ])*)")
      string(REGEX MATCHALL "--[a-z0-9-]+" found "${CMAKE_MATCH_1}")
      list(APPEND words ${found})
    endif()
  endforeach()
  list(SORT words)
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

foreach(program ${PROGRAMS})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                          "${PROGRAM_DIR}/${program}" --help
                  RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} --help failed (${result}):\n${err}")
  endif()
  # Wide enough that no option line wraps; ASCII, so that a minus is a minus.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C MANWIDTH=250 MAN_KEEP_FORMATTING=
                          ${man} --no-hyphenation --no-justification -l
                          "${MAN_DIR}/${program}.1"
                  RESULT_VARIABLE result OUTPUT_VARIABLE page ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "man cannot show ${program}.1 (${result}):\n${err}")
  endif()
  option_words("${help}" from_help)
  option_words("${page}" from_page)
  if(from_help STREQUAL "")
    message(FATAL_ERROR "no option found in ${program} --help:\n${help}")
  endif()
  if(NOT from_help STREQUAL from_page)
    message(FATAL_ERROR "${program}: --help lists\n  ${from_help}\nits manual page lists\n"
                        "  ${from_page}")
  endif()
endforeach()

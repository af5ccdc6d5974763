# cmake -DTAPE=kite2000-tape -DHEADLESS=kite2000-headless -DMZT=in.mzt -DWORK=dir -P ...
# Prints the text screen after the runner has booted the wave tape made from the MZT.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
execute_process(COMMAND ${TAPE} mzt2wav ${MZT} ${WORK}/tape.wav RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "mzt2wav failed: ${made}")
endif()
execute_process(COMMAND ${HEADLESS} --home ${WORK}/home --tape ${WORK}/tape.wav --seconds 3 --text
                RESULT_VARIABLE ran OUTPUT_VARIABLE screen)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the runner failed: ${ran}")
endif()
message("${screen}")

# Writes OUTPUT, a text file for Windows with CR LF line ends, from INPUT: a manual page that
# GROFF formats as plain text where GROFF is given, else text as it is.
# Usage: cmake -DINPUT=FILE -DOUTPUT=FILE [-DGROFF=PROGRAM] -P windows-text.cmake
if(GROFF)
  # -ww makes every warning heard; grotty's -c -b -u leave plain characters, without overstrikes.
  execute_process(COMMAND ${GROFF} -man -Tascii -ww -P-c -P-b -P-u ${INPUT}
                  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff cannot format ${INPUT} cleanly:\n${warnings}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")

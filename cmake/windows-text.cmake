# Writes OUTPUT, a text file for Windows with CR LF line ends, from INPUT: a manual page that
# GROFF formats as plain text where GROFF is given, else text as it is. OTHER_INPUT, where given,
# is the roff that takes the place of the page's tips for running on another file or a pipe,
# which Linux alone offers: from the comment that begins them to the next section.
# Usage: cmake -DINPUT=FILE -DOUTPUT=FILE [-DGROFF=PROGRAM [-DOTHER_INPUT=FILE]] -P windows-text.cmake
if(GROFF)
  set(page ${INPUT})
  if(OTHER_INPUT)
    file(READ ${INPUT} roff)
    string(FIND "${roff}" "\n.\\\" Running on another file or a pipe" begin)
    if(begin EQUAL -1)
      message(FATAL_ERROR "${INPUT} has no comment that begins its tips for another file or a pipe")
    endif()
    string(SUBSTRING "${roff}" 0 ${begin} before)
    math(EXPR begin "${begin} + 1")
    string(SUBSTRING "${roff}" ${begin} -1 rest)
    string(FIND "${rest}" "\n.SH " end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${INPUT} has no section after its tips for another file or a pipe")
    endif()
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${rest}" ${end} -1 after)
    file(READ ${OTHER_INPUT} windows)
    set(page ${OUTPUT}.man)
    file(WRITE ${page} "${before}\n${windows}${after}")
  endif()
  # -ww makes every warning heard; grotty's -c -b -u leave plain characters, without overstrikes.
  execute_process(COMMAND ${GROFF} -man -Tascii -ww -P-c -P-b -P-u ${page}
                  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff cannot format ${page} cleanly:\n${warnings}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")

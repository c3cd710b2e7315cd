# Runs r42ddf and checks that its output holds each expected line, in this order. Runs of
# blanks count as one space and lines are compared without their leading blanks. Reports the
# expected line and the output actually printed when one is missing.
#   TOOL       the r42ddf program
#   ARGS       its arguments, a ;-list
#   EXPECTED   the lines, a |-separated list
#   UNEXPECTED optional |-separated texts that must appear nowhere in the output
execute_process(COMMAND ${TOOL} ${ARGS} OUTPUT_VARIABLE output ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "r42ddf ${ARGS} exited with ${status}\n${errors}\n${output}")
endif()

function(normalise text result)
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  string(REPLACE "\n " "\n" text "\n${text}\n")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

normalise("${output}" rest)
string(REPLACE "|" ";" expected "${EXPECTED}")
foreach(want IN LISTS expected)
  normalise("${want}" want)
  string(STRIP "${want}" want)
  string(FIND "${rest}" "\n${want}\n" at)
  if(at EQUAL -1)
    # What stands where the line was expected: the lines after the last one found.
    string(REGEX MATCH "^\n[^\n]*\n[^\n]*\n[^\n]*" actual "${rest}")
    message(FATAL_ERROR "expected: ${want}\nactual (next lines):${actual}\n"
                        "whole output of r42ddf ${ARGS}:\n${output}")
  endif()
  string(LENGTH "\n${want}" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
endforeach()
if(DEFINED UNEXPECTED)
  string(REPLACE "|" ";" unexpected "${UNEXPECTED}")
  foreach(text IN LISTS unexpected)
    string(FIND "${output}" "${text}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "expected no \"${text}\"\nactual output of r42ddf ${ARGS}:\n${output}")
    endif()
  endforeach()
endif()

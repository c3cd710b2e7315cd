# Runs r42ddf and checks that its output holds each expected line, in this order. Runs of
# blanks count as one space and lines are compared without their leading blanks. Reports the
# expected line and the output actually printed when one is missing.
#
# As a script (cmake -P):
#   TOOL       the r42ddf program
#   ARGS       its arguments, a ;-list
#   EXPECTED   the lines, a |-separated list
#   UNEXPECTED optional |-separated texts that must appear nowhere in the output
# Included, it provides r42ddf_expect(TOOL ARGS EXPECTED UNEXPECTED) with the same meanings.

function(r42ddf_normalise text result)
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  string(REPLACE "\n " "\n" text "\n${text}\n")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

function(r42ddf_expect tool args expected_lines unexpected_texts)
  execute_process(COMMAND ${tool} ${args} OUTPUT_VARIABLE output ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "r42ddf ${args} exited with ${status}\n${errors}\n${output}")
  endif()
  r42ddf_normalise("${output}" rest)
  # Split at "|" by hand: the lines may hold semicolons, which a CMake list would split at.
  set(pending "${expected_lines}|")
  while(NOT pending STREQUAL "")
    string(FIND "${pending}" "|" bar)
    string(SUBSTRING "${pending}" 0 ${bar} want)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${pending}" ${bar} -1 pending)
    r42ddf_normalise("${want}" want)
    string(STRIP "${want}" want)
    string(FIND "${rest}" "\n${want}\n" at)
    if(at EQUAL -1)
      # What stands where the line was expected: the lines after the last one found.
      string(REGEX MATCH "^\n[^\n]*\n[^\n]*\n[^\n]*" actual "${rest}")
      message(FATAL_ERROR "expected: ${want}\nactual (next lines):${actual}\n"
                          "whole output of r42ddf ${args}:\n${output}")
    endif()
    string(LENGTH "\n${want}" skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endwhile()
  if(NOT unexpected_texts STREQUAL "")
    string(REPLACE "|" ";" unexpected "${unexpected_texts}")
    foreach(text IN LISTS unexpected)
      string(FIND "${output}" "${text}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "expected no \"${text}\"\n"
                            "actual output of r42ddf ${args}:\n${output}")
      endif()
    endforeach()
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  r42ddf_expect("${TOOL}" "${ARGS}" "${EXPECTED}" "${UNEXPECTED}")
endif()

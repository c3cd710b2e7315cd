# r42printer on a database whose printer name holds control characters (an escape sequence that
# would clear the terminal, a bell): "list" and "show" print them as escapes, never raw.
#   TOOL  the r42printer program
#   WORK  a scratch platform root (emptied first)
file(REMOVE_RECURSE ${WORK})
string(ASCII 27 escape)
string(CONCAT driver "[Driver]\nName=KESTRON R-42\nEnvironment=Windows NT x86\nDriverPath=C:\\d.so\n"
           "DataFile=C:\\d.DDF\nConfigFile=C:\\c.so\nEnd=1\n")
set(printer "[Printer]\nName=Evil%1B[2J\\x41%07 name\nDriver=KESTRON R-42\nPort=C:\\x.prn\nEnd=1\n")
file(WRITE ${WORK}/WINDOWS/system32/spool/PRINTERS.DB "${driver}\n${printer}")
set(shown "Evil\\x1B[2J\\\\x41\\x07 name")
string(ASCII 7 bell)
foreach(command list show)
  set(arguments --root ${WORK} ${command})
  if(command STREQUAL "show")
    list(APPEND arguments "Evil${escape}[2J\\x41${bell} name")
  endif()
  execute_process(COMMAND ${TOOL} ${arguments} OUTPUT_VARIABLE output RESULT_VARIABLE status)
  string(FIND "${output}" "${shown}" at)
  string(FIND "${output}" "${escape}" raw)
  if(NOT status EQUAL 0 OR at EQUAL -1 OR NOT raw EQUAL -1)
    message(FATAL_ERROR "r42printer ${command} (exit ${status}) should show ${shown}:\n${output}")
  endif()
endforeach()

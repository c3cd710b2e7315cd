# The installed package on its own: `cmake --install` stages the build into a scratch DESTDIR
# under a prefix other than the configured one, and then only the staged programs run, with an
# empty LD_LIBRARY_PATH. They must find the platform library and the package's files relative to
# themselves, install the printer into a fresh root and list it, and install the same files as
# the build's own installer does, so that nothing of the package is left out of the install.
#
# As a script (cmake -P):
#   BUILD          the build tree
#   WORK           a scratch folder, emptied first
#   BUILT_INSTALL  the build tree's r42install
#   BINDIR         the install layout's program folder (CMAKE_INSTALL_BINDIR)
#   DATADIR        the install layout's folder of shipped files
#   CUPS_SERVERBIN CUPS's program folder in the install layout (the filter goes to filter/)
#   CUPS_MODELDIR  CUPS's PPD folder in the install layout

function(fail what)
  message(FATAL_ERROR "${what}")
endfunction()

# Runs a program with no library path and no default root; its standard output goes to ${out}.
function(run out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=R42_PLATFORM_ROOT LD_LIBRARY_PATH= ${ARGN}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${ARGN} exited with ${status}\n${errors}\n${output}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# The sorted file names an installer run reports as copied.
function(copied_files output result)
  string(REGEX MATCHALL "\n  copied [^\n]+" lines "\n${output}")
  list(TRANSFORM lines REPLACE "\n  copied " "")
  list(SORT lines)
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix /opt/kestron-r42-moved)
set(staged ${WORK}/stage${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK}/stage
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("cmake --install failed (${status}):\n${output}")
endif()
set(bin ${staged}/${BINDIR})

# The loader takes the platform library from the staged tree, through the program's own RUNPATH.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH= ldd ${bin}/r42install
                OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
string(FIND "${libraries}" "libr42platform.so.1 => ${staged}/" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  fail("the staged r42install does not load the staged platform library:\n${libraries}")
endif()

run(installed ${bin}/r42install --root ${WORK}/root)
string(FIND "${installed}" "\nPackage: ${staged}/" at)
if(at EQUAL -1)
  fail("the staged r42install took its package from outside the staged tree:\n${installed}")
endif()
run(built ${BUILT_INSTALL} --root ${WORK}/built-root)
copied_files("${installed}" staged_files)
copied_files("${built}" built_files)
if(NOT staged_files STREQUAL built_files OR staged_files STREQUAL "")
  fail("the staged package copies [${staged_files}], the build copies [${built_files}]")
endif()

run(listed ${bin}/r42printer --root ${WORK}/root list)
if(NOT listed MATCHES "^KESTRON R-42\tKESTRON R-42\t")
  fail("the staged r42printer does not list the installed printer:\n${listed}")
endif()

# The staged r42print prints the staged samples through the driver the staged installer put in
# the root, and the staged emulator finds a valid printer stream at the port.
if(IS_ABSOLUTE "${DATADIR}")
  set(data ${WORK}/stage${DATADIR})
else()
  set(data ${staged}/${DATADIR})
endif()
run(printed ${bin}/r42print --root ${WORK}/root ${data}/samples/sample-photo.jpg
    ${data}/samples/sample-document.r42)
run(checked ${bin}/r42emu --root ${WORK}/root "C:\\OUTPUT\\R42.PRN")
if(NOT checked MATCHES "a valid R-42 printer stream")
  fail("the staged printer did not receive a valid stream:\n${checked}")
endif()

# The staged CUPS filter, run as cupsd runs it on CUPS's own raster of the staged sample photo
# with the staged PPD, installs the staged package into its printer's root under the cache
# folder and writes a valid stream.
function(staged_folder relative out)
  if(IS_ABSOLUTE "${relative}")
    set(${out} ${WORK}/stage${relative} PARENT_SCOPE)
  else()
    set(${out} ${staged}/${relative} PARENT_SCOPE)
  endif()
endfunction()
staged_folder(${CUPS_SERVERBIN} serverbin)
staged_folder(${CUPS_MODELDIR} models)
set(ppd ${models}/kestron-r42/R42.ppd)
if(NOT EXISTS ${ppd} OR NOT EXISTS ${serverbin}/filter/rastertor42)
  fail("the staged tree lacks the PPD ${ppd} or the filter in ${serverbin}/filter")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PPD=${ppd} /usr/lib/cups/filter/imagetoraster 1
                        person photo 1 "" ${data}/samples/sample-photo.jpg
                OUTPUT_FILE ${WORK}/photo.ras ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("imagetoraster failed (${status}):\n${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=R42_PLATFORM_ROOT LD_LIBRARY_PATH=
                        PPD=${ppd} CUPS_CACHEDIR=${WORK}/cache PRINTER=R-42
                        ${serverbin}/filter/rastertor42 1 person photo 1 "" ${WORK}/photo.ras
                OUTPUT_FILE ${WORK}/cups.prn ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("the staged rastertor42 failed (${status}):\n${errors}")
endif()
file(READ ${WORK}/cache/kestron-r42/R-42.installed from)
string(FIND "${from}" "${staged}/" at)
if(at EQUAL -1)
  fail("the staged rastertor42 installed a package from outside the staged tree:\n${from}")
endif()
run(checked ${bin}/r42emu ${WORK}/cups.prn)
if(NOT checked MATCHES "a valid R-42 printer stream")
  fail("the staged filter did not write a valid stream:\n${checked}")
endif()
file(REMOVE_RECURSE ${WORK})

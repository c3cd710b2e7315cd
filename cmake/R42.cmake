# Build rules shared by every folder: warnings, the module and test shapes, sanitizers, and
# where each kind of file goes when the package is installed.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
include(GNUInstallDirs)

set(R42_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(R42_WERROR)
  list(APPEND R42_WARNINGS -Werror)
endif()

if(R42_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Code of the system and of the platform: no exceptions, results are return values.
function(r42_system_code target)
  target_compile_options(${target} PRIVATE ${R42_WARNINGS} -fno-exceptions)
endfunction()

# A driver module: a shared library with no "lib" prefix whose exports are the C-linkage entry
# points marked DRIVER_EXPORT; everything else stays hidden. It reaches the platform by soname.
function(r42_driver_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_link_libraries(${name} PRIVATE r42platform ${ARG_LIBRARIES})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  r42_system_code(${name})
endfunction()

# A GoogleTest suite of one area; the label lets `ctest -L area` run just that area.
include(GoogleTest)
find_package(GTest REQUIRED)
function(r42_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBRARIES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${R42_WARNINGS})
  target_link_libraries(${name} PRIVATE r42platform r42testsupport GTest::gtest GTest::gmock GTest::gtest_main
                        ${ARG_LIBRARIES})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${ARG_LABEL}
                       ENVIRONMENT "R42_OUTPUT_DIR=${R42_OUTPUT_DIR}")
endfunction()

# The short run of a libFuzzer target over its seeds that the suite includes (label "fuzz"), so
# the suite shows each target still starts and holds. New inputs the run finds go to a scratch
# corpus in the build tree, never into the seeds of the source tree.
function(r42_fuzz_smoke_test target seeds runs)
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${target}-corpus)
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME ${target} COMMAND ${target} -runs=${runs} -seed=1 ${scratch} ${seeds})
  set_tests_properties(${target} PROPERTIES LABELS fuzz)
endfunction()

# The installed layout: programs in bin/, the platform library in lib/, the driver modules in
# lib/kestron-r42/ and the files shipped with the driver in share/kestron-r42/, from where the
# installer copies both into a printer driver directory. Programs find the library and the
# package relative to their own folder, so a staged or moved installation works as well.
set(R42_PACKAGE_NAME kestron-r42)
set(R42_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/${R42_PACKAGE_NAME})
set(R42_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/${R42_PACKAGE_NAME})
cmake_path(ABSOLUTE_PATH R42_INSTALL_MODULEDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
           OUTPUT_VARIABLE R42_FULL_MODULEDIR)
cmake_path(ABSOLUTE_PATH R42_INSTALL_DATADIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
           OUTPUT_VARIABLE R42_FULL_DATADIR)
file(RELATIVE_PATH R42_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH R42_BIN_TO_MODULES ${CMAKE_INSTALL_FULL_BINDIR} ${R42_FULL_MODULEDIR})
file(RELATIVE_PATH R42_BIN_TO_DATA ${CMAKE_INSTALL_FULL_BINDIR} ${R42_FULL_DATADIR})

# A program people run, installed to bin/; it finds the platform library beside bin/ without
# LD_LIBRARY_PATH.
function(r42_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${R42_BIN_TO_LIB}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# A driver module of the package. It needs no search path: it is loaded into a program that
# already holds the platform library.
function(r42_install_module target)
  install(TARGETS ${target} LIBRARY DESTINATION ${R42_INSTALL_MODULEDIR})
endfunction()

# Files shipped with the driver (configuration file, device descriptions, pictures); a SUBFOLDER
# such as "samples" keeps files that are not copied into the driver directory apart.
function(r42_install_data)
  cmake_parse_arguments(ARG "" "SUBFOLDER" "" ${ARGN})
  install(FILES ${ARG_UNPARSED_ARGUMENTS} DESTINATION ${R42_INSTALL_DATADIR}/${ARG_SUBFOLDER})
endfunction()

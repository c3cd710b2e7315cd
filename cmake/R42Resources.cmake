# Resources of a module or program: r42_resources(<target> <script.rc> [INCLUDE_DIRS dir...])
# compiles the resource script with r42rc at build time into the source of a resource table and
# links it into the target, where the platform finds it through the module handle. A program
# exports the table's symbol, as a module does, so GetModuleHandleW(NULL) finds its own.
function(r42_resources target script)
  cmake_parse_arguments(ARG "" "" "INCLUDE_DIRS" ${ARGN})
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  cmake_path(GET script STEM stem)
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_resources.cpp)
  set(includes)
  foreach(dir ${ARG_INCLUDE_DIRS})
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND includes -I ${dir})
  endforeach()
  add_custom_command(OUTPUT ${table}
    COMMAND r42rc ${includes} -o ${table} --depfile ${table}.d ${script}
    DEPENDS r42rc ${script}
    DEPFILE ${table}.d
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${table})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=r42_resource_table)
  endif()
endfunction()

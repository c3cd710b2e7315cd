# r42ddf on a description with a refused line, loaded by the driver's own cache rules: the
# refused line is reported whether the table is compiled or comes from the cache, a refused cache
# is said to be replaced only when a new one was written, and the reason names what the cache
# was: damaged, made from another version of the text, or only old (an earlier release's cache
# without a seal).
#   TOOL  the r42ddf program
#   WORK  a scratch folder (emptied first)
include(${CMAKE_CURRENT_LIST_DIR}/expect_lines.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/T.DDF "*FileVersion: \"1.01\";\n*Good: DDF_STRUCT_ITEM, \"kept\", 1;\n"
                         "*Bad: DDF_STRUCT_LIST, \"x\", 2;\n")
set(refused "line 3: unknown kind token, or not the option's kind: *Bad: DDF_STRUCT_LIST, \"x\", 2;")

# Compiled, cache written; then the same description from that cache.
r42ddf_expect(${TOOL} ${WORK}/T.DDF "${refused}|C:\\T.DDF: compiled, cache written|1 line refused"
              "(the cache")
r42ddf_expect(${TOOL} ${WORK}/T.DDF "${refused}|C:\\T.DDF: loaded from its cache|1 line refused"
              "(the cache")

# A damaged cache newer than the text that cannot be deleted, so no new one can be written.
file(WRITE ${WORK}/T.BDF "not a table")
file(CHMOD ${WORK}/T.BDF PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
r42ddf_expect(${TOOL} ${WORK}/T.DDF
              "${refused}|C:\\T.DDF: compiled, no cache written (the cache was damaged and could not be replaced)|1 line refused"
              "has been replaced")

# The same damaged cache, writable: it is replaced.
file(REMOVE ${WORK}/T.BDF)
file(WRITE ${WORK}/T.BDF "not a table")
r42ddf_expect(${TOOL} ${WORK}/T.DDF
              "${refused}|C:\\T.DDF: compiled, cache written (the cache was damaged and has been replaced)|1 line refused"
              "")
r42ddf_expect(${TOOL} ${WORK}/T.DDF "${refused}|C:\\T.DDF: loaded from its cache|1 line refused"
              "(the cache")

# The sound cache without its seal, as an earlier release wrote it: only old, and replaced.
file(SIZE ${WORK}/T.BDF sealed_size)
math(EXPR image_size "${sealed_size} - 24")
execute_process(COMMAND head -c ${image_size} ${WORK}/T.BDF OUTPUT_FILE ${WORK}/OLD.BDF)
file(RENAME ${WORK}/OLD.BDF ${WORK}/T.BDF)
r42ddf_expect(${TOOL} ${WORK}/T.DDF
              "${refused}|C:\\T.DDF: compiled, cache written (the cache was from an earlier release without a seal and has been replaced)|1 line refused"
              "damaged")

# A sound cache of the text before it changed, newer than the changed text: out of date.
file(APPEND ${WORK}/T.DDF "*Later: DDF_STRUCT_ITEM, \"added later\", 2;\n")
file(TOUCH ${WORK}/T.BDF)
r42ddf_expect(${TOOL} ${WORK}/T.DDF
              "${refused}|C:\\T.DDF: compiled, cache written (the cache was made from another version of the text and has been replaced)|1 line refused"
              "damaged")

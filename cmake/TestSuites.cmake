# One ctest entry per GoogleTest suite: `zk_add_test_suites(target GROUP g)`
# lists the target's tests once it is linked and writes one entry per suite,
# named "g.Suite" and running `target --gtest_filter=Suite.*`, so the cases of
# a suite share one process (and one display, where the suite needs one).
#
# `SHARDS Suite=N ...` splits a long suite into N entries "g.Suite/k" that run
# one slice each through GoogleTest's sharding variables. `PROCESSORS n` sets
# ctest's PROCESSORS of every entry (suites that keep processors busy, such
# as those running the game, so that parallel runs do not crowd them);
# `RUN_SERIAL` runs every entry alone (suites that play sound in real time
# through the system library, whose output has gaps when the machine is
# crowded).
#
# Other entries are added by hand with add_test as usual.
set(ZK_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake)

function(zk_add_test_suites target)
  cmake_parse_arguments(ARG "RUN_SERIAL" "GROUP;WORKING_DIRECTORY;PROCESSORS" "SHARDS;LABELS" ${ARGN})
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D EXECUTABLE=$<TARGET_FILE:${target}>
      -D GROUP=${ARG_GROUP}
      -D WORKING_DIRECTORY=${ARG_WORKING_DIRECTORY}
      -D "SHARDS=${ARG_SHARDS}"
      -D "LABELS=${ARG_LABELS}"
      -D PROCESSORS=${ARG_PROCESSORS}
      -D RUN_SERIAL=${ARG_RUN_SERIAL}
      -D OUTPUT=${list_file}
      -P ${ZK_TEST_SUITES_SCRIPT}
    VERBATIM)
  # ctest reads the list when it exists; before the first build there is
  # one entry that says so.
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${ARG_GROUP}_NOT_BUILT \"${ARG_GROUP}_NOT_BUILT\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

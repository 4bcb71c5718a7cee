# Run by zk_add_test_suites after a test program is linked (cmake -P): lists
# its tests and writes the ctest entries of its suites into OUTPUT.
# Inputs: EXECUTABLE, GROUP, WORKING_DIRECTORY, SHARDS ("Suite=N;..."),
# LABELS (added to GROUP), PROCESSORS, RUN_SERIAL.
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 300
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${status}):\n${listing}${listing_errors}")
endif()

# Suite lines start in the first column and end with "." (a typed or
# parameterised suite adds "  # ..."); case lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[^ ]" AND line MATCHES "\\.( +#.*)?$")
    string(REGEX REPLACE "\\.( +#.*)?$" "" suite "${line}")
    list(APPEND suites "${suite}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(labels ${GROUP} ${LABELS})
# The suites that keep processors busy are also the longest: on a first run,
# before ctest has timed anything, they start first instead of last.
set(cost 0)
if(PROCESSORS GREATER 1)
  set(cost 100)
endif()
set(serial FALSE)
if(RUN_SERIAL)
  set(serial TRUE)
endif()
string(REPLACE ";" "\\;" labels_text "${labels}")
set(script "")
foreach(suite IN LISTS suites)
  set(shards 1)
  foreach(entry IN LISTS SHARDS)
    if(entry MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
      set(shards ${CMAKE_MATCH_2})
    endif()
  endforeach()
  if(shards GREATER 1)
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      set(name "${GROUP}.${suite}/${index}")
      string(APPEND script
        "add_test([==[${name}]==] \"${EXECUTABLE}\" [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY \"${WORKING_DIRECTORY}\" "
        "LABELS \"${labels_text}\" PROCESSORS ${PROCESSORS} COST ${cost} RUN_SERIAL ${serial} ENVIRONMENT \"GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}\")\n")
    endforeach()
  else()
    set(name "${GROUP}.${suite}")
    string(APPEND script
      "add_test([==[${name}]==] \"${EXECUTABLE}\" [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY \"${WORKING_DIRECTORY}\" "
      "LABELS \"${labels_text}\" PROCESSORS ${PROCESSORS} COST ${cost} RUN_SERIAL ${serial})\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")

# The sanitizer build compiles a library's own sources in batches: one
# generated source per batch includes several sources, which then share one
# parse of their headers (most of an unoptimised compile). cmake/UnityBatches.py
# chooses the batches so that no file-local name of one file meets another
# file of its batch; files that define macros or reach the X11 headers stay
# alone. Sources are configure dependencies, so a changed file regroups.
#
# Release builds compile each source alone (ZK_SOURCE_UNITY), so that the
# benchmarks measure the code as its files are written.
option(ZK_SOURCE_UNITY "Compile the libraries' sources in batches (default: in the sanitizer build)" ${ZK_SANITIZE})
set(ZK_SOURCE_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per compiled batch")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(zk_source_unity target)
  if(NOT ZK_SOURCE_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(batched "")
  set(kept "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$" AND source MATCHES "^${PROJECT_SOURCE_DIR}/"
       AND NOT source MATCHES "^${PROJECT_BINARY_DIR}/")
      list(APPEND batched ${source})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_sources.txt)
  string(REPLACE ";" "\n" listing "${batched}")
  file(WRITE ${list_file} "${listing}\n")
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/UnityBatches.py ${CMAKE_CURRENT_BINARY_DIR}/unity
      ${target} ${ZK_SOURCE_UNITY_BATCH_SIZE} ${list_file}
    OUTPUT_VARIABLE compiled
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Grouping the sources of ${target} failed")
  endif()
  string(STRIP "${compiled}" compiled)
  string(REPLACE "\n" ";" compiled "${compiled}")
  set_property(TARGET ${target} PROPERTY SOURCES ${compiled} ${kept})
endfunction()

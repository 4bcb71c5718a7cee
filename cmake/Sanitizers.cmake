# AddressSanitizer + UndefinedBehaviorSanitizer for the whole build (the test
# command turns this on so that memory faults fail the run). The same build
# compiles the engine's assertions and validators in (Platform/Assert.h).
# GCC's "undefined" group leaves out float-cast-overflow (a float or double
# outside the range of the integer it is converted to, NaN and infinities
# included), which the engine's many script-number conversions need most; it
# is named here, for compiling and linking alike.
if(ZK_SANITIZE)
  set(ZK_SAN_CHECKS undefined,float-cast-overflow)
  set(ZK_SAN_FLAGS -fsanitize=address,${ZK_SAN_CHECKS} -fno-sanitize-recover=${ZK_SAN_CHECKS} -fno-omit-frame-pointer)
  add_compile_options(${ZK_SAN_FLAGS})
  add_link_options(${ZK_SAN_FLAGS})
  add_compile_definitions(ZK_ASSERTIONS=1)
endif()

# Test code keeps AddressSanitizer and most undefined-behaviour checks but
# drops three (alignment, null member access, dynamic type): in gtest code they
# nearly double the compile time, and the engine, the game and the tools, where
# those faults would live, keep every check. The float conversion check, too, is
# theirs alone. For the targets built from tests/.
function(zk_apply_test_sanitizers target)
  if(ZK_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=alignment,null,vptr,float-cast-overflow)
  endif()
endfunction()

# Line tables are all a sanitizer report needs (function names, files and
# lines); full debug info nearly doubles the compile time of the test
# programs. ZK_FULL_DEBUG_INFO=ON keeps it, for a session in a debugger.
option(ZK_FULL_DEBUG_INFO "Full debug info in the sanitizer build" OFF)
if(ZK_SANITIZE AND NOT ZK_FULL_DEBUG_INFO)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_DEBUG "${CMAKE_${lang}_FLAGS_DEBUG}")
  endforeach()
endif()

# The sanitizer build's programs are linked position-dependent: a test
# program starts once per test suite, and without the relocation of every
# pointer in its data (over a million in a test program) it starts in about
# half the processor time.
if(ZK_SANITIZE)
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
endif()

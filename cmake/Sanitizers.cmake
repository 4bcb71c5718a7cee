# AddressSanitizer + UndefinedBehaviorSanitizer for the whole build (the test
# command turns this on so that memory faults fail the run). The same build
# compiles the engine's assertions and validators in (Platform/Assert.h).
if(ZK_SANITIZE)
  set(ZK_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${ZK_SAN_FLAGS})
  add_link_options(${ZK_SAN_FLAGS})
  add_compile_definitions(ZK_ASSERTIONS=1)
endif()

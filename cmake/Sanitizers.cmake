# AddressSanitizer + UndefinedBehaviorSanitizer for the whole build (the test
# command turns this on so that memory faults fail the run).
if(ZK_SANITIZE)
  set(ZK_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${ZK_SAN_FLAGS})
  add_link_options(${ZK_SAN_FLAGS})
endif()

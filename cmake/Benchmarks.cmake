# Benchmarks: separate programs that print their measurements (never tests;
# tools/bench/RESULTS.md holds what they printed). No test runs them, so the
# test build leaves them out (ZK_BUILD_BENCHMARKS=OFF in scripts/test).
option(ZK_BUILD_BENCHMARKS "Build the benchmark programs" ON)
if(NOT ZK_BUILD_BENCHMARKS)
  return()
endif()

# What the windowed benchmarks share: a window under a private Xvfb, and the
# tests' sandboxed file area.
add_library(zk_bench_support STATIC tools/bench/BenchWindow.cpp tests/support/Xvfb.cpp
                                    tests/support/ChildProcess.cpp tests/support/FileAreaSandbox.cpp)
target_include_directories(zk_bench_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zk_bench_support PUBLIC runner_core)
zk_apply_warnings(zk_bench_support)

# zk_add_benchmark(name sources... [LIBRARIES libs...])
function(zk_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE runner_core ${ARG_LIBRARIES})
  zk_apply_warnings(${name})
endfunction()

zk_add_benchmark(graphics_batch_bench tools/bench/GraphicsBatchBench.cpp LIBRARIES zk_bench_support)
zk_add_benchmark(font_glyph_bench tools/bench/FontGlyphBench.cpp LIBRARIES zk_bench_support)
zk_add_benchmark(particle_bench tools/bench/ParticleBench.cpp LIBRARIES zk_bench_support)
zk_add_benchmark(gif_writer_bench tools/bench/GifWriterBench.cpp LIBRARIES zk_bench_support)
zk_add_benchmark(video_bench tools/bench/VideoBench.cpp LIBRARIES zk_bench_support)
zk_add_benchmark(vertex_buffer_bench tools/bench/VertexBufferBench.cpp LIBRARIES zk_bench_support)
zk_add_benchmark(sequence_bench tools/bench/SequenceBench.cpp LIBRARIES zk_bench_support)
zk_add_benchmark(skeleton_bench tools/bench/SkeletonBench.cpp LIBRARIES zk_bench_support zk_gamedata_writer)
zk_add_benchmark(audio_mix_bench tools/bench/audio_mix_bench.cpp)
zk_add_benchmark(audio_sync_bench tools/bench/AudioSyncBench.cpp)
zk_add_benchmark(keyframe_search_bench tools/bench/KeyframeSearchBench.cpp LIBRARIES zk_gamedata_writer)
zk_add_benchmark(fib_bench tools/bench/FibBench.cpp)
zk_add_benchmark(loop_bench tools/bench/LoopBench.cpp LIBRARIES zk_bytecode)
zk_add_benchmark(net_bench tools/bench/NetBench.cpp)
zk_add_benchmark(net_hold_bench tools/bench/NetHoldBench.cpp)
zk_add_benchmark(gamepad_poll_bench tools/bench/GamepadPollBench.cpp)
zk_add_benchmark(particle_group_bench tools/bench/ParticleGroupBench.cpp)
zk_add_benchmark(physics_fuzz_input_bench tools/bench/PhysicsFuzzInputBench.cpp tools/fuzz/PhysicsFuzzTarget.cpp)
zk_add_benchmark(near_map_bench tools/bench/NearMapBench.cpp)
zk_add_benchmark(physics_bench tools/bench/PhysicsBench.cpp tools/bench/PhysicsBenchLayer.cpp
                 tools/bench/PhysicsBenchWater.cpp tools/bench/PhysicsBenchGroups.cpp LIBRARIES zk_gamedata_writer)

# The external-call benchmark and the one-function library it calls.
add_library(external_call_bench_lib SHARED tools/bench/ExternalCallBenchLib.cpp)
zk_apply_warnings(external_call_bench_lib)
zk_add_benchmark(external_call_bench tools/bench/ExternalCallBench.cpp LIBRARIES zk_bench_support)
target_compile_definitions(external_call_bench PRIVATE
  ZK_EXTERNAL_BENCH_LIBRARY="$<TARGET_FILE:external_call_bench_lib>")
add_dependencies(external_call_bench external_call_bench_lib)

# The old-TV filter benchmark runs the filter's test game program, with the
# tests' helpers and the filter's test game data.
if(ZK_BUILD_TESTS)
  add_executable(oldtv_filter_bench tools/bench/OldTvFilterBench.cpp)
  target_link_libraries(oldtv_filter_bench PRIVATE zk_oldtv_game_data Threads::Threads)
  target_compile_definitions(oldtv_filter_bench PRIVATE ZK_TEST_GAMES_DIR="${CMAKE_BINARY_DIR}/tests/games"
    ZK_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")
  add_dependencies(oldtv_filter_bench oldtv_filter)
  zk_apply_warnings(oldtv_filter_bench)
  # Its pictures, kept for a byte-for-byte comparison of two trees' filters.
  add_executable(oldtv_filter_shots tools/bench/OldTvFilterShots.cpp)
  target_link_libraries(oldtv_filter_shots PRIVATE zk_oldtv_game_data Threads::Threads)
  target_compile_definitions(oldtv_filter_shots PRIVATE ZK_TEST_GAMES_DIR="${CMAKE_BINARY_DIR}/tests/games")
  add_dependencies(oldtv_filter_shots oldtv_filter)
  zk_apply_warnings(oldtv_filter_shots)
endif()

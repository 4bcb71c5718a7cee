# The fuzz targets, one a line: the name (scripts/fuzz's TARGET, the corpus
# folder tools/fuzz/corpus/<name>) and the stem of its source
# tools/fuzz/<Stem>FuzzTarget.cpp, which also names its tests.
#   gamedata           the game-data loader
#   image_jpeg/gif/png the image readers
#   vector_body        the vector-sprite body loader
#   websocket_frame    the WebSocket frame decoder
#   websocket_upgrade  the WebSocket upgrade reader
#   websocket_client   the WebSocket client's frame parser
#   reliable_udp       the reliable-UDP receiver
#   packet_cutting     the cutting of received bytes into framed messages
#   skeleton_kit       the skeleton kit's atlas and JSON readers
#   saved_game         saved-game loading
#   physics            the physics built-ins: worlds, particles, groups, fixtures,
#                      bodies and steps
set(ZK_FUZZ_TARGETS
  gamedata:GameData
  image_jpeg:ImageJpeg
  image_gif:ImageGif
  image_png:ImagePng
  vector_body:VectorBody
  websocket_frame:WebSocketFrame
  websocket_upgrade:WebSocketUpgrade
  websocket_client:WebSocketClient
  reliable_udp:ReliableUdp
  packet_cutting:PacketCutting
  skeleton_kit:SkeletonKit
  saved_game:SavedGame
  physics:Physics)

# With ZK_FUZZ (clang only; see scripts/fuzz) every target is built with
# libFuzzer as <name>_fuzz.
option(ZK_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(ZK_FUZZ)
  foreach(entry ${ZK_FUZZ_TARGETS})
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 name)
    list(GET entry 1 stem)
    add_executable(${name}_fuzz tools/fuzz/${stem}FuzzTarget.cpp)
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzz PRIVATE runner_core)
  endforeach()
endif()

# The programs that write the seed corpora. No test runs them, so the test
# build leaves them out.
option(ZK_BUILD_CORPUS_WRITERS "Build the programs that write the fuzz seed corpora" ON)
if(ZK_BUILD_CORPUS_WRITERS)
  file(GLOB ZK_FUZZ_SEED_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/fuzz/GameDataSeeds*.cpp)
  add_executable(gamedata_make_corpus tools/fuzz/GameDataMakeCorpus.cpp ${ZK_FUZZ_SEED_SOURCES})
  target_link_libraries(gamedata_make_corpus PRIVATE zk_gamedata_writer)
  zk_apply_warnings(gamedata_make_corpus)
  add_executable(image_make_corpus tools/fuzz/ImageMakeCorpus.cpp)
  target_link_libraries(image_make_corpus PRIVATE zk_asset_tools zk_gamedata_writer PNG::PNG)
  zk_apply_warnings(image_make_corpus)
  add_executable(vector_body_make_corpus tools/fuzz/VectorBodyMakeCorpus.cpp)
  target_link_libraries(vector_body_make_corpus PRIVATE zk_gamedata_writer)
  zk_apply_warnings(vector_body_make_corpus)
  add_executable(skeleton_kit_make_corpus tools/fuzz/SkeletonKitMakeCorpus.cpp)
  target_include_directories(skeleton_kit_make_corpus PRIVATE ${PROJECT_SOURCE_DIR})
  zk_apply_warnings(skeleton_kit_make_corpus)
  add_executable(reliable_udp_make_corpus tools/fuzz/ReliableUdpMakeCorpus.cpp)
  target_link_libraries(reliable_udp_make_corpus PRIVATE runner_core)
  zk_apply_warnings(reliable_udp_make_corpus)
  add_executable(saved_game_make_corpus tools/fuzz/SavedGameMakeCorpus.cpp)
  target_link_libraries(saved_game_make_corpus PRIVATE runner_core)
  zk_apply_warnings(saved_game_make_corpus)
  add_executable(physics_make_corpus tools/fuzz/PhysicsMakeCorpus.cpp)
  target_include_directories(physics_make_corpus PRIVATE ${PROJECT_SOURCE_DIR})
  zk_apply_warnings(physics_make_corpus)
endif()

# The tests of the targets (called once testing is enabled):
# - Fuzz.<Stem>CorpusReplay: the target as a plain program of this build
#   (<name>_fuzz_replay, with tools/fuzz/GameDataFuzzReplay.cpp) replays its
#   seed corpus, each input twice, counting heap bytes.
# - Fuzz.<Stem>LibFuzzer (ZK_FUZZ_CHECK, on in the sanitizer build): the
#   target's source compiled by clang with libFuzzer's coverage and linked
#   with libFuzzer's runtime and this build's own engine library
#   (<name>_fuzz_check), run over its seed corpus once. It keeps every target
#   compiling with clang and linking with libFuzzer without a second build of
#   the engine; the engine itself is compiled by clang only in scripts/fuzz's
#   own build.
option(ZK_FUZZ_CHECK "Build and run the fuzz targets with libFuzzer against this build's engine (clang)" ${ZK_SANITIZE})
function(zk_add_fuzz_tests)
  add_library(zk_fuzz_replay_main STATIC tools/fuzz/GameDataFuzzReplay.cpp)
  target_link_libraries(zk_fuzz_replay_main PUBLIC runner_core)
  zk_apply_warnings(zk_fuzz_replay_main)
  if(ZK_FUZZ_CHECK)
    find_program(ZK_CLANGXX clang++ REQUIRED)
    execute_process(COMMAND ${ZK_CLANGXX} --print-runtime-dir OUTPUT_VARIABLE runtime_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(libfuzzer ${runtime_dir}/libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a)
    if(NOT EXISTS ${libfuzzer})
      message(FATAL_ERROR "libFuzzer's runtime ${libfuzzer} is missing (scripts/install-deps installs it)")
    endif()
  endif()
  foreach(entry ${ZK_FUZZ_TARGETS})
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 name)
    list(GET entry 1 stem)
    set(corpus ${PROJECT_SOURCE_DIR}/tools/fuzz/corpus/${name})
    add_executable(${name}_fuzz_replay tools/fuzz/${stem}FuzzTarget.cpp)
    target_link_libraries(${name}_fuzz_replay PRIVATE zk_fuzz_replay_main)
    zk_apply_warnings(${name}_fuzz_replay)
    set(replay_options "")
    if(name STREQUAL "gamedata")
      # The game-data seeds promise every chunk tag of the loader's table.
      set(replay_options --every-chunk)
    endif()
    add_test(NAME Fuzz.${stem}CorpusReplay COMMAND ${name}_fuzz_replay ${replay_options} ${corpus})
    set_tests_properties(Fuzz.${stem}CorpusReplay PROPERTIES LABELS Fuzz)
    if(ZK_FUZZ_CHECK)
      add_executable(${name}_fuzz_check tools/fuzz/${stem}FuzzTarget.cpp)
      set_target_properties(${name}_fuzz_check PROPERTIES
        CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/ClangFuzzCompile;${ZK_CLANGXX}")
      target_link_libraries(${name}_fuzz_check PRIVATE runner_core ${libfuzzer})
      zk_apply_warnings(${name}_fuzz_check)
      add_test(NAME Fuzz.${stem}LibFuzzer COMMAND ${name}_fuzz_check -runs=0 -close_fd_mask=1 ${corpus})
      set_tests_properties(Fuzz.${stem}LibFuzzer PROPERTIES LABELS Fuzz)
    endif()
  endforeach()
endfunction()

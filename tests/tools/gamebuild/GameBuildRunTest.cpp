// The built game data run by the runner itself: found beside the program,
// read, prepared, and the game's loop entered without a load error.
#include "support/GameFixture.h"
#include "tests/tools/gamebuild/GameBuildFile.h"

#include <gtest/gtest.h>

namespace
{

constexpr auto kLimit = std::chrono::seconds(120);
constexpr const char* kLoopEntered = "Entering main loop.";

TEST(GameBuildRun, TheRunnerLoadsTheBuiltDataAndEntersItsLoop)
{
    const GameBuildFile* file = GameBuildFile_Built();
    ASSERT_NE(file, nullptr);
    TestGameDirectory game;
    ASSERT_TRUE(game.Create(ZK_RUNNER_EXE)) << game.Error();
    ASSERT_TRUE(game.WriteGameData(file->Bytes()));
    const GameRunResult run = game.Run({}, kLimit, true, kLoopEntered);
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.stoppedAtText) << run.debugLog << run.output << run.errors;
    for (const char* text : {"Error on load", "Unable to find", "bad game data", "FAILED"})
        EXPECT_EQ(run.debugLog.find(text), std::string::npos) << text << "\n" << run.debugLog;
    EXPECT_NE(run.debugLog.find("Finished PrepareGame()"), std::string::npos);
}

} // namespace

// A game-data file made by the writer, run by the runner program itself: it
// is found, read, walked and prepared.
#include "support/GameFixture.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

namespace
{

constexpr auto kLimit = std::chrono::seconds(60);

// The lines must appear in this order, each after the previous one.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing after offset " << at << " in:\n" << log;
        at = found + line.size();
    }
}

} // namespace

TEST(WriterRunner, AWrittenGameLoadsAndIsPrepared)
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.roomOrder = {0};
    header.windowWidth = 320;
    header.windowHeight = 240;
    writer.SetHeader(header);
    writer.SetOptions({});
    writer.SetVariables(GameDataVariables::Compiled(0, 0));
    writer.SetFunctions({});

    TestGameDirectory game;
    ASSERT_TRUE(game.Create(ZK_RUNNER_EXE)) << game.Error();
    ASSERT_TRUE(game.WriteGameData(writer.Build()));
    const GameRunResult run = game.Run({}, kLimit, true, "Finished PrepareGame()");
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_FALSE(run.timedOut) << run.debugLog;
    ExpectInOrder(run.debugLog, {"RunnerLoadGame", "IFF wad found", "LoadGameData()",
                                 "Process Chunk: GEN8   " + std::to_string(GameDataHeader_Length(17, 1)) + "  (0.00MB)",
                                 "Process Chunk: OPTN", "Process Chunk: VARI", "Process Chunk: FUNC",
                                 "Process Chunk: STRG", "Finished PrepareGame()"});
}

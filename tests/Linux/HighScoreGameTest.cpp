// The high-score table across two runs of the high_scores test program on
// one save area: the first run finds the table fresh, adds entries and the
// runner writes "hiscore.dat" as the game ends; the second run starts with
// that file and reads every entry back, the empty name too.
#include <gtest/gtest.h>

#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int32_t kWindowSize = 64;
constexpr const char* kFile = "hiscore.dat";

// The table the program's additions make, best first; equal scores keep the
// older entry first and -1 does not rank.
const std::vector<std::pair<std::string, int32_t>> kRanked = {
    {"ann", 300}, {"", 200}, {"carol smith", 150}, {"bob", 100}, {"dave", 100},
    {"<nobody>", 0}, {"<nobody>", 0}, {"<nobody>", 0}, {"<nobody>", 0}, {"<nobody>", 0},
};

std::string Word(uint32_t word)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += char(word >> (8 * i));
    return bytes;
}

std::string FileOfRanked()
{
    std::string body;
    for (const auto& [name, score] : kRanked)
    {
        body += Word(uint32_t(name.size())) + name;
        while (body.size() % 4 != 0)
            body += '\xF0';
        body += Word(uint32_t(score));
    }
    return "HISC" + Word(uint32_t(8 + body.size())) + body;
}

std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(kWindowSize, kWindowSize, {0});
    header.majorVersion = 1;
    CGameDataWriter writer = TestGame_Writer(header, {"vls_Object_Scores_Create", "vls_Object_Scores_Step"});

    GameDataObject scores = TestGame_Object("obj_scores");
    scores.events[kTestGameCreate] = {TestGame_On(0, "Scores_Create")};
    scores.events[kTestGameStep] = {TestGame_On(0, "Scores_Step")};
    writer.SetObjects({scores});

    GameDataRoom room;
    room.name = std::string("rm_scores");
    room.width = kWindowSize;
    room.height = kWindowSize;
    room.recordVersion = 1;
    room.instances = {TestGame_Placement(0, 100001)};
    writer.SetRooms({room});
    return writer.Build();
}

class HighScoreGame : public ::testing::Test
{
  protected:
    // The two runs every case reads: the second starts with the file the
    // first one left.
    static void SetUpTestSuite()
    {
        TestGameRunSetup first;
        first.arguments = {"-virtualclock"};
        first.savedFiles = {kFile};
        s_first = std::make_unique<TestGameRun>(TestGame_Run("high_scores", GameImage(), first));

        TestGameRunSetup second = first;
        second.files = {{std::string(kTestGameSaveArea) + kFile, s_first->savedFiles[kFile]}};
        s_second = std::make_unique<TestGameRun>(TestGame_Run("high_scores", GameImage(), second));
    }

    static void TearDownTestSuite()
    {
        s_first.reset();
        s_second.reset();
    }

    static std::string Line(int place, const std::string& name, int32_t score)
    {
        return "scores: " + std::to_string(place) + " [" + name + "] " + std::to_string(score);
    }

    static inline std::unique_ptr<TestGameRun> s_first;
    static inline std::unique_ptr<TestGameRun> s_second;
};

TEST_F(HighScoreGame, BothRunsEndCleanly)
{
    TestGame_ExpectEndedCleanly(s_first->result);
    TestGame_ExpectEndedCleanly(s_second->result);
}

TEST_F(HighScoreGame, TheFirstRunStartsFreshAndWritesTheRankedTable)
{
    for (int place = 1; place <= 10; ++place)
        EXPECT_TRUE(s_first->Logged(Line(place, "<nobody>", 0))) << place << "\n" << s_first->result.output;
    EXPECT_TRUE(s_first->Logged("scores: added")) << s_first->result.output;
    EXPECT_EQ(s_first->savedFiles[kFile], FileOfRanked());
}

TEST_F(HighScoreGame, TheSecondRunReadsEveryEntryBackAndChangesNothing)
{
    for (int place = 1; place <= 10; ++place)
    {
        const auto& [name, score] = kRanked[size_t(place - 1)];
        EXPECT_TRUE(s_second->Logged(Line(place, name, score))) << place << "\n" << s_second->result.output;
    }
    EXPECT_FALSE(s_second->Logged("scores: added")) << s_second->result.output;
    EXPECT_EQ(s_second->savedFiles[kFile], FileOfRanked());
}

} // namespace

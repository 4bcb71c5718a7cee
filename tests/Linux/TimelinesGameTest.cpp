// Timelines in a running game: the timelines test program, run by the real
// runner under a private X server on the virtual frame clock, on game data
// whose TMLN chunk holds one timeline. An instance given the timeline runs
// each moment once, at its step, in step order; a moment without code runs
// nothing; the timeline is found by name.
#include <gtest/gtest.h>

#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace
{

const std::vector<std::string> kUnits = {"vls_Object_Clock_Create", "vls_Object_Clock_Step", "vls_Object_Moment_Two",
                                         "vls_Object_Moment_Five", "vls_Object_Moment_Nine"};

GameDataTimelines Timelines()
{
    GameDataTimeline clock;
    clock.name = "tl_clock";
    clock.moments = {{2, GameDataCodeRef::Unit("vls_Object_Moment_Two")},
                     {5, GameDataCodeRef::Unit("vls_Object_Moment_Five")},
                     {7, GameDataCodeRef::None()},
                     {9, GameDataCodeRef::Unit("vls_Object_Moment_Nine")}};
    return {clock};
}

std::vector<uint8_t> GameImage()
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.majorVersion = 1;
    header.lastInstanceId = 100100;
    header.roomOrder = {0};
    writer.SetHeader(header);
    writer.SetOptions(GameDataOptions{});
    writer.SetCodeUnits(kUnits);
    writer.SetVariables(GameDataVariables::Compiled(0, 0));
    writer.SetCodeFromUnits();
    GameDataObject clock = TestGame_Object("obj_clock");
    clock.events[kTestGameCreate] = {TestGame_On(0, "Clock_Create")};
    clock.events[kTestGameStep] = {TestGame_On(0, "Clock_Step")};
    writer.SetObjects({clock});
    writer.SetTimelines(Timelines());
    GameDataRoom room;
    room.name = std::string("rm_clock");
    room.recordVersion = 1;
    room.instances = {TestGame_Placement(0, 100001)};
    writer.SetRooms({room});
    return writer.Build();
}

class TimelinesGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        TestGameRunSetup setup;
        setup.arguments = {"-virtualclock"};
        s_run = std::make_unique<TestGameRun>(TestGame_Run("timelines", GameImage(), setup));
    }
    static void TearDownTestSuite() { s_run.reset(); }
    static const GameRunResult& Result() { return s_run->result; }

    static std::unique_ptr<TestGameRun> s_run;
};

std::unique_ptr<TestGameRun> TimelinesGame::s_run;

TEST_F(TimelinesGame, TheTimelineLoadsAndIsFoundByName)
{
    TestGame_ExpectEndedCleanly(Result());
    for (const char* line :
         {"timelines: index of tl_clock 0", "timelines: name of 0 tl_clock", "timelines: size of 0 4"})
        EXPECT_TRUE(s_run->Logged(line)) << line << "\n" << Result().output;
    EXPECT_EQ(Result().output.find("not supported"), std::string::npos) << Result().output;
    EXPECT_EQ(Result().output.find("timelines: no built-in"), std::string::npos) << Result().output;
}

TEST_F(TimelinesGame, EachMomentRunsOnceAtItsStepInStepOrder)
{
    const std::string& output = Result().output;
    size_t from = 0;
    for (const char* line : {"timelines: moment 2 at position 2 after ", "timelines: moment 5 at position 5 after ",
                             "timelines: moment 9 at position 9 after "})
    {
        const size_t at = output.find(line, from);
        ASSERT_NE(at, std::string::npos) << line << "\n" << output;
        EXPECT_EQ(output.find(line, at + 1), std::string::npos) << "once: " << line;
        from = at;
    }
    // Moment k runs in the frame whose timeline position is k: the (k + 1)-th
    // frame, whose timeline phase comes before its Step event, so k Step
    // events have run by then.
    for (const char* line :
         {"timelines: moment 2 at position 2 after 2 steps", "timelines: moment 5 at position 5 after 5 steps",
          "timelines: moment 9 at position 9 after 9 steps"})
        EXPECT_TRUE(s_run->Logged(line)) << line << "\n" << output;
}

} // namespace

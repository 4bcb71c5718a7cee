// Timelines, sequences and animation curves in a running game: the
// timelines test program, run by the real runner under a private X server on
// the virtual frame clock, on game data whose TMLN chunk holds one timeline,
// whose SEQN and ACRV chunks hold sequences and curves, and whose one sprite
// carries a sequence of its own. An instance given the timeline runs each
// moment once, at its step, in step order; a moment without code runs
// nothing; the timeline, the sequences and the curves are found by name as
// assets of their types; the sprite's playback comes from its sequence.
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

// Two curves; the sequences' tracks own curves of their own, which the
// table holds after the chunk's.
GameDataCurves Curves()
{
    GameDataCurve flat;
    flat.name = std::string("curve_flat");
    flat.channels = {{.name = "value", .points = {{0, 1}, {1, 1}}}};
    GameDataCurve ease;
    ease.name = std::string("curve_ease");
    ease.channels = {{.name = "value", .type = kGameDataCurveSmooth, .points = {{0, 0}, {0.5f, 0.8f}, {1, 1}}}};
    return {.curves = {flat, ease}};
}

GameDataSequence Intro()
{
    GameDataTrack position;
    position.type = GameDataTrackType::Real;
    position.name = std::string("position");
    position.resources = {GameDataTrackResource::Curve({.channels = {{.points = {{0, 0}, {1, 5}}}}})};
    position.keyframes = {{.frame = 0, .length = 30, .channels = {GameDataRealKey{.channel = 0, .curveIndex = 1}}}};
    GameDataTrack group;
    group.type = GameDataTrackType::Group;
    group.name = std::string("group");
    group.subTracks = {position};
    GameDataSequence intro;
    intro.name = std::string("seq_intro");
    intro.length = 30.0f;
    intro.tracks = {group};
    intro.messages = {{.frame = 10, .channels = {{.channel = 0, .messages = {"halfway"}}}}};
    intro.moments = {{.frame = 20, .channels = {{.channel = 0, .function = "scr_none"}}}};
    return intro;
}

GameDataSprite SpriteWithSequence()
{
    GameDataSequence own;
    own.name = std::string("spr_clock_sequence");
    own.playbackSpeed = 12.0f;
    own.playbackSpeedType = 1;
    own.length = 2.0f;
    GameDataTrack frames;
    frames.type = GameDataTrackType::SpriteFrames;
    frames.name = std::string("frames");
    frames.keyframes = {{.frame = 0, .length = 2, .channels = {GameDataSpriteFramesKey{0, 0}}}};
    frames.resources = {GameDataTrackResource::Curve({.channels = {{.points = {{0, 2}}}}})};
    own.tracks = {frames};
    GameDataSprite sprite;
    sprite.name = std::string("spr_clock");
    sprite.extended = true;
    sprite.recordVersion = 2;
    sprite.sequence = own;
    return sprite;
}

std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(800, 480, {0}); // newer data: the sprite's sequence needs it
    CGameDataWriter writer = TestGame_Writer(header, kUnits);
    GameDataObject clock = TestGame_Object("obj_clock");
    clock.events[kTestGameCreate] = {TestGame_On(0, "Clock_Create")};
    clock.events[kTestGameStep] = {TestGame_On(0, "Clock_Step")};
    writer.SetObjects({clock});
    writer.SetTimelines(Timelines());
    writer.SetCurves(Curves());
    GameDataSequence quiet;
    quiet.name = std::string("seq_quiet");
    writer.SetSequences({.sequences = {Intro(), quiet}});
    writer.SetSprites({SpriteWithSequence()});
    writer.SetRooms({TestGame_OneInstanceRoom("rm_clock", 640, 480)});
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

TEST_F(TimelinesGame, SequencesAndCurvesLoadAndAreFoundAsAssetsOfTheirTypes)
{
    TestGame_ExpectEndedCleanly(Result());
    EXPECT_EQ(Result().output.find("bad game data"), std::string::npos) << Result().output;
    for (const char* line : {"timelines: seq_intro type 11 index 0", "timelines: seq_quiet type 11 index 1",
                             "timelines: curve_flat type 12 index 0", "timelines: curve_ease type 12 index 1",
                             "timelines: seq_none type -1 index -1",
                             // The sprite's own sequence gives its playback and is no asset.
                             "timelines: spr_clock_sequence type -1 index -1", "timelines: sprite speed 12 type 1"})
        EXPECT_TRUE(s_run->Logged(line)) << line << "\n" << Result().output;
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

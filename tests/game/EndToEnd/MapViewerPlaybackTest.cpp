// Scripted input through "-playback":
// - the step-script reader: step counts of valid scripts, the line and the
//   reason of invalid ones;
// - the script drives the real game step-exactly (leaving the title, moves,
//   a click on an arrow);
// - the short soak: cycles of moves, a dungeon, art and view-mode switches,
//   mute and a restart on the virtual frame clock, with the allocator's
//   bytes in use after each cycle; it fails when any cycle from the second
//   on grows them beyond what the game keeps per restart.
//   (scripts/soak-game runs the long version.)
#include <gtest/gtest.h>

#include "Files/IO/IO_Input.h"
#include "Files/IO/InputRecord.h"
#include "game/EndToEnd/MapViewerExpect.h"
#include "support/GameFixture.h"
#include "support/SanitizerReports.h"
#include "tools/e2e/MapViewerPlayback.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// ---- Script reader ---------------------------------------------------------------------

struct ScriptCase
{
    const char* label;
    const char* script;
    int64_t steps; // -1: invalid
    const char* error;
};

// Test names in listings show the row's label.
void PrintTo(const ScriptCase& row, std::ostream* out)
{
    *out << row.label;
}

// A small step limit for the cases, so that the limit case stays cheap.
constexpr int64_t kCaseMaxSteps = 100;

const ScriptCase kScriptCases[] = {
    {"Empty", "", 0, ""},
    {"CommentsAndBlanks", "# start\n\n  \nidle 3\n", 3, ""},
    {"KeysAndClicksTakeTwoSteps", "key Right\nkey a\nkey Enter\nclick 10 20\nroomclick 5 10\n", 10, ""},
    {"NestedRepeat", "repeat 3\nrepeat 2\nidle 1\nend\nkey W\nend\n", 12, ""},
    {"RepeatZeroSkipsItsBody", "repeat 0\nidle 5\nend\nidle 1\n", 1, ""},
    {"UnknownKey", "idle 1\nkey F13\n", -1, "line 2: unknown key \"F13\""},
    {"MissingArgument", "click 10\n", -1, "line 1: cannot read \"click\" with 1 argument(s)"},
    {"RoomClickMissingArgument", "idle 1\nroomclick 10\n", -1, "line 2: cannot read \"roomclick\" with 1 argument(s)"},
    {"NegativeNumber", "idle -1\n", -1, "line 1: cannot read \"idle\" with 1 argument(s)"},
    {"EndWithoutRepeat", "end\n", -1, "line 1: \"end\" without \"repeat\""},
    {"RepeatWithoutEnd", "repeat 2\nidle 1\n", -1, "\"repeat\" without \"end\""},
    {"TooManySteps", "repeat 11\nidle 10\nend\n", -1, "line 2: too many steps"},
    {"ExactlyTheLimit", "repeat 10\nidle 10\nend\n", 100, ""},
};

class MapViewerPlaybackScript : public testing::TestWithParam<ScriptCase>
{
};

TEST_P(MapViewerPlaybackScript, StepsOrError)
{
    const ScriptCase& c = GetParam();
    const PlaybackResult result = MapViewerPlayback_Build(c.script, kCaseMaxSteps);
    if (c.steps < 0)
    {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(result.bytes.empty());
        return;
    }
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.steps, c.steps);
    EXPECT_EQ(result.bytes.size(), static_cast<size_t>(c.steps) * kInputFileFrameSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, MapViewerPlaybackScript, testing::ValuesIn(kScriptCases),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.label; });

// The pointer of each click step: window points as written, room points
// times the window's scale.
struct ClickCase
{
    const char* label;
    const char* script;
    int windowScale;
    int x;
    int y;
};

// Test names in listings show the row's label.
void PrintTo(const ClickCase& row, std::ostream* out)
{
    *out << row.label;
}

const ClickCase kClickCases[] = {
    {"WindowPointAtScale1", "click 680 30\n", 1, 680, 30},     {"WindowPointAtScale2", "click 680 30\n", 2, 680, 30},
    {"RoomPointAtScale1", "roomclick 340 15\n", 1, 340, 15},   {"RoomPointAtScale2", "roomclick 340 15\n", 2, 680, 30},
    {"RoomPointAtScale7", "roomclick 340 15\n", 7, 2380, 105},
};

class MapViewerPlaybackClicks : public testing::TestWithParam<ClickCase>
{
};

TEST_P(MapViewerPlaybackClicks, ThePointerStandsAtTheWindowPoint)
{
    const ClickCase& c = GetParam();
    const PlaybackResult result = MapViewerPlayback_Build(c.script, kCaseMaxSteps, c.windowScale);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.steps, 2);
    for (int i = 0; i < 2; ++i)
    {
        FrameInput frame;
        InputFile_DecodeFrame(result.bytes.data() + i * kInputFileFrameSize, &frame);
        EXPECT_EQ(frame.mouseX, c.x) << "step " << i;
        EXPECT_EQ(frame.mouseY, c.y) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, MapViewerPlaybackClicks, testing::ValuesIn(kClickCases),
                         [](const testing::TestParamInfo<ClickCase>& info) { return info.param.label; });

TEST(MapViewerPlaybackFrames, AWindowScaleOutOfRangeIsRefused)
{
    for (const int scale : {kPlaybackMinScale - 1, kPlaybackMaxScale + 1})
    {
        const PlaybackResult result = MapViewerPlayback_Build("roomclick 1 1\n", kCaseMaxSteps, scale);
        EXPECT_FALSE(result.ok) << "scale " << scale;
        EXPECT_EQ(result.error, "window scale " + std::to_string(scale) + " out of range");
    }
}

// A key's first step holds it pressed and down, the next one released.
TEST(MapViewerPlaybackFrames, AKeyIsPressedForOneStepAndReleasedInTheNext)
{
    const PlaybackResult result = MapViewerPlayback_Build("key Right\nclick 942 258\n");
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.steps, 4);
    FrameInput frames[4];
    for (int i = 0; i < 4; ++i)
        InputFile_DecodeFrame(result.bytes.data() + i * kInputFileFrameSize, &frames[i]);
    constexpr int kRight = 39;
    EXPECT_EQ(frames[0].keyPressed[kRight], 1);
    EXPECT_EQ(frames[0].keyDown[kRight], 1);
    EXPECT_EQ(frames[1].keyPressed[kRight], 0);
    EXPECT_EQ(frames[1].keyReleased[kRight], 1);
    EXPECT_EQ(frames[2].mouse[0].pressed[0], 1);
    EXPECT_EQ(frames[2].mouseX, 942);
    EXPECT_EQ(frames[2].mouseY, 258);
    EXPECT_EQ(frames[3].mouse[0].released[0], 1);
    EXPECT_EQ(frames[3].mouse[0].pressed[0], 0);
}

// ---- Driving the game ------------------------------------------------------------------

std::string SourceFile(const std::string& relative)
{
    return GameFixture_ReadFile(std::filesystem::path(ZK_ASSETS_DIR).parent_path() / relative);
}

TEST(MapViewerPlaybackGame, AScriptLeavesTheTitleAndMovesStepExactly)
{
    const PlaybackResult input = MapViewerPlayback_Build(SourceFile("tools/e2e/soak-start.play") +
                                                         "key Right\nidle 45\nkey D\nidle 45\nclick 942 258\n");
    ASSERT_TRUE(input.ok) << input.error;
    MapViewerOptions options;
    options.playback = input.bytes;
    // Played input is step-exact, so the frames may run back to back.
    options.extraArguments = {"-virtualclock"};
    MapViewerSession session;
    ASSERT_TRUE(session.Start(options)) << session.Error();
    std::vector<std::string> expected = MapViewer_TitleLeaveLines();
    for (int column = 7; column < 10; ++column)
        for (const std::string& line : MapViewer_MoveLines(column, 7, column + 1, 7))
            expected.push_back(line);
    EXPECT_GE(session.WaitForLines(0, expected), 0) << session.Log();
    std::string why;
    EXPECT_TRUE(MapViewer_WaitForScreen(session, {10, 7, false}, &why)) << why;
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

// ---- Short soak ------------------------------------------------------------------------

// At least ten cycles: the steps from the second cycle on are judged.
constexpr int kSoakCycles = 10;
// A screen on which the game picks scale 1: the smallest window, the
// cheapest frames. The cycle's click is in room points, built for it.
constexpr int kSoakScreenWidth = 800;
constexpr int kSoakScreenHeight = 600;
constexpr int kSoakScale = 1;
constexpr int kRoomWidth = 480;
constexpr int kRoomHeight = 270;
// What the game itself keeps per restart: its controller makes a 16 x 8
// data-structure grid (2 KiB of cells) at each restart that nothing
// destroys; with its bookkeeping each cycle's figure grows by 2064 to 2096
// bytes in the recorded runs.
constexpr long long kSoakRestartGrowth = 2096;
// Room for the bookkeeping's small differences from cycle to cycle; a leak
// of more than this, in any one cycle, fails the run.
constexpr long long kSoakStepSlack = 1024;
constexpr long long kSoakMaxStep = kSoakRestartGrowth + kSoakStepSlack;
constexpr auto kCycleWait = std::chrono::seconds(120);

// The figure of an "Allocator bytes in use = N" line, -1 for other lines.
long long AllocatorFigure(const std::string& line)
{
    const std::string prefix = "Allocator bytes in use = ";
    return line.rfind(prefix, 0) == 0 ? std::atoll(line.c_str() + prefix.size()) : -1;
}

// The allocator's figure after each cycle: the one of the room start that
// follows the cycle's end (its restart shows the title again).
std::vector<long long> CycleFigures(const std::vector<std::string>& lines, const std::string& cycleEnd)
{
    std::vector<long long> figures;
    bool ended = false;
    for (const std::string& line : lines)
    {
        if (line == cycleEnd)
            ended = true;
        else if (const long long figure = AllocatorFigure(line); ended && figure >= 0)
        {
            figures.push_back(figure);
            ended = false;
        }
    }
    return figures;
}

// The cycles from the third on whose figure grew by more than `bound` over
// the cycle before (the first cycle loads the art, the dungeon and the
// music it meets, and starts the streaming threads; the steps are judged
// from the second cycle's figure on), as "cycle N: +B bytes" lines. A leak
// in any one cycle shows as such a step, whatever the others do.
std::string StepsBeyond(const std::vector<long long>& figures, long long bound)
{
    std::string beyond;
    for (size_t i = 2; i < figures.size(); ++i)
    {
        const long long step = figures[i] - figures[i - 1];
        if (step > bound)
            beyond += "cycle " + std::to_string(i + 1) + ": +" + std::to_string(step) + " bytes\n";
    }
    return beyond;
}

// The decision on the figures: steps from the second cycle's figure on,
// each within the bound.
struct StepCase
{
    const char* label;
    std::vector<long long> steps; // from the first cycle's figure on
    const char* beyond;           // "" when the run passes
};

// Test names in listings show the row's label.
void PrintTo(const StepCase& row, std::ostream* out)
{
    *out << row.label;
}

constexpr long long kLeak = 64 * 1024;
// A streaming thread's buffers, were one to start after the first cycle.
constexpr long long kThreadBlock = 1089808;
constexpr long long kRestart = 2080;

const StepCase kStepCases[] = {
    {"SteadyRestarts", {kRestart, kRestart, kRestart, kRestart, kRestart}, ""},
    {"TheFirstStepIsNotJudged", {kLeak, kRestart, kRestart, kRestart}, ""},
    {"OneLeakInOneCycle", {kRestart, kRestart, kRestart + kLeak, kRestart}, "cycle 4: +67616 bytes\n"},
    {"OneLeakInTheLastCycle", {kRestart, kRestart, kRestart, kRestart + kLeak}, "cycle 5: +67616 bytes\n"},
    {"ALateBlockOnce", {kRestart, kRestart, kRestart + kThreadBlock, kRestart}, "cycle 4: +1091888 bytes\n"},
    {"TwoLeaks",
     {kRestart, kRestart + kLeak, kRestart, kRestart + kLeak},
     "cycle 3: +67616 bytes\ncycle 5: +67616 bytes\n"},
    {"JustWithinTheBound", {kRestart, kSoakMaxStep, kSoakMaxStep}, ""},
    {"JustBeyondTheBound", {kRestart, kSoakMaxStep + 1, kRestart}, "cycle 3: +3121 bytes\n"},
};

class MapViewerSoakSteps : public testing::TestWithParam<StepCase>
{
};

TEST_P(MapViewerSoakSteps, EveryStepFromTheSecondCycleIsJudged)
{
    const StepCase& c = GetParam();
    std::vector<long long> figures = {7914085};
    for (const long long step : c.steps)
        figures.push_back(figures.back() + step);
    EXPECT_EQ(StepsBeyond(figures, kSoakMaxStep), c.beyond);
}

INSTANTIATE_TEST_SUITE_P(Figures, MapViewerSoakSteps, testing::ValuesIn(kStepCases),
                         [](const testing::TestParamInfo<StepCase>& info) { return info.param.label; });

// The runner runs its frames back to back on the virtual frame clock and
// writes the engine allocator's bytes in use, after a full collection, at
// every room start (resident memory under the sanitizer, whose quarantine
// keeps freed memory, is no measure of leaks and is only recorded).
TEST(MapViewerSoak, CyclesOfEverythingDoNotGrowMemory)
{
    const std::string script = SourceFile("tools/e2e/soak-start.play") + "repeat " + std::to_string(kSoakCycles) +
                               "\n" + SourceFile("tools/e2e/soak-cycle.play") + "\nend\n";
    const PlaybackResult input = MapViewerPlayback_Build(script, kPlaybackMaxSteps, kSoakScale);
    ASSERT_TRUE(input.ok) << input.error;
    MapViewerOptions options;
    options.screenWidth = kSoakScreenWidth;
    options.screenHeight = kSoakScreenHeight;
    options.playback = input.bytes;
    options.extraArguments = {"-virtualclock", "-memoryreport"};
    options.environment = {"ASAN_OPTIONS=quarantine_size_mb=1:detect_leaks=1"};
    MapViewerSession session;
    ASSERT_TRUE(session.Start(options)) << session.Error();
    ASSERT_TRUE(session.WaitForWindowSize(kRoomWidth * kSoakScale, kRoomHeight * kSoakScale))
        << "window " << session.Window().width << " x " << session.Window().height << " on the soak's screen";
    const std::string cycleEnd = "change= artist";
    size_t from = 0;
    for (int cycle = 0; cycle < kSoakCycles; ++cycle)
    {
        const long after = session.WaitForLines(from, {cycleEnd}, kCycleWait);
        ASSERT_GE(after, 0) << "cycle " << cycle << " did not finish\n" << session.Problem() << session.Log();
        from = static_cast<size_t>(after);
    }
    // The last cycle's restart and return to the map.
    ASSERT_GE(session.WaitForLines(from, MapViewer_TitleLeaveLines(), kCycleWait), 0) << session.Log();
    RecordProperty("resident_kib_last", std::to_string(session.ResidentKiB()));

    const std::vector<long long> figures = CycleFigures(session.LogLines(), cycleEnd);
    ASSERT_EQ(figures.size(), static_cast<size_t>(kSoakCycles)) << session.Log();
    std::string all;
    for (const long long figure : figures)
        all += " " + std::to_string(figure);
    RecordProperty("allocator_bytes_after_each_cycle", all);
    RecordProperty("allocator_bytes_growth", std::to_string(figures.back() - figures[1]));
    EXPECT_EQ(StepsBeyond(figures, kSoakMaxStep), "") << "allocator bytes in use after each cycle:" << all;
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

} // namespace

// Scripted input through "-playback":
// - the step-script reader: step counts of valid scripts, the line and the
//   reason of invalid ones;
// - the script drives the real game step-exactly (leaving the title, moves,
//   a click on an arrow);
// - the short soak: cycles of moves, a dungeon, art and view-mode switches,
//   mute and a restart, with the runner's resident memory after the first
//   cycle and after the last one; it fails on growth beyond a small bound.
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
    {"KeysAndClicksTakeTwoSteps", "key Right\nkey a\nkey Enter\nclick 10 20\n", 8, ""},
    {"NestedRepeat", "repeat 3\nrepeat 2\nidle 1\nend\nkey W\nend\n", 12, ""},
    {"RepeatZeroSkipsItsBody", "repeat 0\nidle 5\nend\nidle 1\n", 1, ""},
    {"UnknownKey", "idle 1\nkey F13\n", -1, "line 2: unknown key \"F13\""},
    {"MissingArgument", "click 10\n", -1, "line 1: cannot read \"click\" with 1 argument(s)"},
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

constexpr int kSoakCycles = 4;
// Resident growth allowed between the end of the first cycle and the end of
// the last one. The allocator's quarantine is kept small in the runner so
// that freed blocks are reused as they would be without the sanitizer.
constexpr long kSoakGrowthKiB = 16 * 1024;
constexpr auto kCycleWait = std::chrono::seconds(60);

// The figures of the allocator's reports ("Total memory used = N(...)"),
// written once the first room has started.
std::vector<long long> AllocatorReports(const std::vector<std::string>& lines)
{
    const std::string prefix = "Total memory used = ";
    std::vector<long long> figures;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            figures.push_back(std::atoll(line.c_str() + prefix.size()));
    return figures;
}

TEST(MapViewerSoak, CyclesOfEverythingDoNotGrowMemory)
{
    const std::string script = SourceFile("tools/e2e/soak-start.play") + "repeat " + std::to_string(kSoakCycles) +
                               "\n" + SourceFile("tools/e2e/soak-cycle.play") + "\nend\n";
    const PlaybackResult input = MapViewerPlayback_Build(script);
    ASSERT_TRUE(input.ok) << input.error;
    MapViewerOptions options;
    options.playback = input.bytes;
    options.environment = {"ASAN_OPTIONS=quarantine_size_mb=1:detect_leaks=1"};
    MapViewerSession session;
    ASSERT_TRUE(session.Start(options)) << session.Error();
    const std::string cycleEnd = "change= artist";
    long first = -1;
    size_t from = 0;
    for (int cycle = 0; cycle < kSoakCycles; ++cycle)
    {
        const long after = session.WaitForLines(from, {cycleEnd}, kCycleWait);
        ASSERT_GE(after, 0) << "cycle " << cycle << " did not finish\n" << session.Problem() << session.Log();
        from = static_cast<size_t>(after);
        if (cycle == 0)
            first = session.ResidentKiB();
    }
    // The last cycle's restart and return to the map.
    ASSERT_GE(session.WaitForLines(from, MapViewer_TitleLeaveLines(), kCycleWait), 0) << session.Log();
    const long last = session.ResidentKiB();
    ASSERT_GT(first, 0);
    ASSERT_GT(last, 0);
    RecordProperty("resident_kib_first", std::to_string(first));
    RecordProperty("resident_kib_last", std::to_string(last));
    EXPECT_LE(last - first, kSoakGrowthKiB)
        << "resident memory " << first << " KiB after the first cycle, " << last << " KiB after cycle " << kSoakCycles;

    // The allocator's report once the first room has started (a room
    // restart does not write another).
    const std::vector<long long> reports = AllocatorReports(session.LogLines());
    ASSERT_EQ(reports.size(), 1u) << session.Log();
    RecordProperty("allocator_bytes_start", std::to_string(reports.front()));
    EXPECT_EQ(SanitizerReports_Own(session.Stop()), "");
}

} // namespace

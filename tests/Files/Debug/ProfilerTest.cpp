// The profiler's tree, frame bracket, stream, status section and report,
// driven on a clock the tests set.
#include "Files/Debug/Profiler.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Debug/ProfilerInternal.h"
#include "Files/Debug/ProfilerPhases.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Drives the profiler through its public calls and reads the outcome from its state, its status
// bytes or its text report. Time is the plain variable s_now, returned by TestClock and moved by
// the tests, so each expected duration is an exact count of microseconds. The usual order is
// start, begin frame, pushes and pops, end frame, then inspection. The profiler's state outlives a
// single test, so the fixture shuts it down on both sides of each one.
int64_t s_now = 0;

int64_t TestClock()
{
    return s_now;
}

std::vector<uint8_t> Bytes(IBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
}

// Reads the word with its lowest byte first, whatever the host's byte order: the bytes 01 02 00 00
// give 0x201. The loop starts at the highest byte and shifts it up; at throws if the word runs
// past the end.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i)
        word = word << 8 | bytes.at(offset + size_t(i));
    return word;
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    const uint32_t word = WordAt(bytes, offset);
    float value = 0;
    // The bits are copied, not converted, since the stream holds the float's own representation.
    memcpy(&value, &word, sizeof(value));
    return value;
}

// A file that does not exist gives an empty list, which the tests use as the sign that no dump was
// written.
std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

class ProfilerTest : public ::testing::Test
{
  protected:
    // The shutdown comes first so that nothing left by an earlier test leaks in. The process id in
    // the path keeps test processes running side by side from sharing a file, and a leftover file
    // is removed because a file's absence is itself checked.
    void SetUp() override
    {
        Profiler_Shutdown();
        s_now = 1000;
        Profiler_SetClock(TestClock);
        m_dumpPath = ::testing::TempDir() + "profiler_test_" + std::to_string(getpid()) + ".txt";
        std::remove(m_dumpPath.c_str());
    }
    void TearDown() override
    {
        Profiler_Shutdown();
        Profiler_SetClock(nullptr);
        std::remove(m_dumpPath.c_str());
    }

    // Started without a dump file, switched on, recording the stream.
    static void StartStreaming()
    {
        Profiler_Init(nullptr, 0);
        // The stream flag is set straight on the state, and before any frame begins, so that the
        // first frame is already recorded.
        Profiler_State().streamMode = true;
        Profiler_SetEnabled(true);
    }

    // A timed call of (kind, id) lasting `us`.
    static void Call(int32_t kind, int32_t id, int64_t us)
    {
        Profiler_Push(kind, id);
        // The clock moves while the node is open, so the time counts for this node and for every
        // node still open around it.
        s_now += us;
        Profiler_Pop();
    }

    std::string m_dumpPath;
};

TEST_F(ProfilerTest, AFrameWithoutPushesLeavesTheRootAloneAndStreamsItsHead)
{
    StartStreaming();
    Profiler_BeginFrame();
    EXPECT_TRUE(g_profilingActive.load());
    s_now += 700;
    Profiler_EndFrame();
    EXPECT_FALSE(g_profilingActive.load());

    const ProfilerState& p = Profiler_State();
    ASSERT_EQ(p.nodes.size(), 1u);
    EXPECT_EQ(p.nodes[0].firstChild, kProfilerNoNode);
    // Frame time, step time and node count. The root adds no words of its own while it has no
    // child; the next test shows them once it has one.
    EXPECT_EQ(p.stream, (std::vector<uint32_t>{700, 0, 1}));
    EXPECT_EQ(p.frameCount, 1);
}

TEST_F(ProfilerTest, AFrameWithAStepStreamsEveryNodeAndClearsItsFrameTime)
{
    StartStreaming();
    Profiler_BeginFrame();
    s_now += 50;
    // BeginStep opens the DoAStep node itself, so the phase pushed next hangs under it. The step
    // lasts 200 + 100 = 300, and the frame 50 + 300 + 10 = 360.
    Profiler_BeginStep();
    Call(kProfilerKindPhase, kPhaseHandleStep, 200);
    s_now += 100;
    Profiler_EndStep();
    s_now += 10;
    Profiler_EndFrame();

    const ProfilerState& p = Profiler_State();
    // Root, DoAStep (1) under it, HandleStep (2) under DoAStep.
    const std::vector<uint32_t> expected = {
        360,
        300,
        3, // frame time, step time, node count
        0,
        0,
        0xFFFF0001u, // root: first child 1, no sibling
        600000 + kPhaseDoAStep,
        300,
        0xFFFF0002u, // DoAStep: first child 2
        600000 + kPhaseHandleStep,
        200,
        0xFFFFFFFFu, // HandleStep: leaf
    };
    // A node takes three words: wire id, time in this frame, and links. The link word has the next
    // sibling in its upper half and the first child in its lower half, with 0xFFFF for none. Phase
    // ids are sent with 600000 added, while the root's id is 0.
    EXPECT_EQ(p.stream, expected);
    // The per-frame times are cleared once streamed, so the next record starts from zero; the step
    // total is kept.
    for (const ProfilerNode& node : p.nodes)
        EXPECT_EQ(node.frameTime, 0u);
    EXPECT_EQ(p.stepTotal, 300u);
}

TEST_F(ProfilerTest, FindOrAddChildLinksSiblingsAndDoublesTheTable)
{
    StartStreaming();
    constexpr int32_t kChildren = 200;
    // No push happens here, so the root stays current and all the nodes become its children. The
    // root holds index 0, so id 0 gets index 1 and id 199 gets index 200.
    for (int32_t id = 0; id < kChildren; ++id)
        EXPECT_EQ(Profiler_FindOrAddChild(kProfilerKindBuiltin, id), id + 1);
    // Found again, not added.
    EXPECT_EQ(Profiler_FindOrAddChild(kProfilerKindBuiltin, 57), 58);
    // Same id, other kind: a new node.
    EXPECT_EQ(Profiler_FindOrAddChild(kProfilerKindCode, 57), kChildren + 1);

    const ProfilerState& p = Profiler_State();
    ASSERT_EQ(p.nodes.size(), size_t(kChildren + 2));
    // The 202 nodes outgrow the starting table, and one doubling is enough.
    EXPECT_EQ(p.nodeCapacity, 2 * kProfilerNodesStart);
    EXPECT_EQ(p.nodes[0].firstChild, 1);
    // New children go to the end of the sibling list: node 200 links to 201, the node of the other
    // kind, which closes the chain.
    for (int32_t i = 1; i <= kChildren; ++i)
        ASSERT_EQ(p.nodes[size_t(i)].nextSibling, i + 1) << i;
    EXPECT_EQ(p.nodes[size_t(kChildren + 1)].nextSibling, kProfilerNoNode);
}

TEST_F(ProfilerTest, DeepNestingGrowsTheStackAndUnwindsToTheRoot)
{
    StartStreaming();
    Profiler_BeginFrame();
    constexpr int kDepth = 25;
    for (int i = 0; i < kDepth; ++i)
        Profiler_Push(kProfilerKindCode, i);
    const ProfilerState& p = Profiler_State();
    EXPECT_EQ(p.stackCapacity, 30);
    // Each push adds a child under the one before, so the nodes form a single chain and the 25th
    // push lands on index 25.
    EXPECT_EQ(p.currentNode, kDepth);
    for (int i = 0; i < kDepth; ++i)
        Profiler_Pop();
    EXPECT_EQ(p.currentNode, kProfilerRootNode);
    // A pop without its push changes nothing.
    Profiler_Pop();
    EXPECT_EQ(p.currentNode, kProfilerRootNode);
    // The surplus pop at the root must not touch the node closed last, so its call count stays 1.
    EXPECT_EQ(p.nodes[1].calls, 1u);
}

TEST_F(ProfilerTest, FramesAreProfiledOnlyWhileEnabledAndNotPaused)
{
    StartStreaming();
    Profiler_SetEnabled(false);
    Profiler_BeginFrame();
    EXPECT_FALSE(g_profilingActive.load());
    Profiler_EndFrame();
    EXPECT_EQ(Profiler_State().frameCount, 0);

    Profiler_SetEnabled(true);
    Profiler_BeginFrame();
    EXPECT_TRUE(g_profilingActive.load());
    // A pause in the middle stops the frame at once.
    Profiler_SetPaused(true);
    EXPECT_FALSE(g_profilingActive.load());
    // The frame was stopped by the pause, so closing it adds nothing to the count.
    Profiler_EndFrame();
    EXPECT_EQ(Profiler_State().frameCount, 0);
    // The pause outlasts the frame it stopped: new frames stay unprofiled until it is lifted,
    // although the profiler is still enabled.
    Profiler_BeginFrame();
    EXPECT_FALSE(g_profilingActive.load());

    Profiler_SetPaused(false);
    Profiler_BeginFrame();
    Profiler_EndFrame();
    EXPECT_EQ(Profiler_State().frameCount, 1);
}

TEST_F(ProfilerTest, PushAndPopSubtractTheirOwnCost)
{
    StartStreaming();
    Profiler_BeginFrame();
    // Every reading of the clock advances it by 5 µs, so each push costs 5.
    Profiler_SetClock(
        []
        {
            s_now += 5;
            return s_now;
        });
    // The frame was begun on the old clock, so the readings start here. The first push reads 1005
    // and 1010, the second 1015 and 1020, and the pops read once each, 1025 and 1030.
    Profiler_Push(kProfilerKindCode, 1);
    Profiler_Push(kProfilerKindCode, 2);
    Profiler_Pop();
    Profiler_Pop();
    const ProfilerState& p = Profiler_State();
    EXPECT_EQ(p.overhead, 10u);
    // Outer: starts 1005, pops at 1030 less 10 of overhead. Inner: starts
    // 1015 less the outer push's 5, pops at 1025 less 10.
    EXPECT_EQ(p.nodes[1].total, 15u);
    // Worked out, the inner node is (1025 - 10) - (1015 - 5) = 5 and the outer one is (1030 - 10)
    // - 1005 = 15. Each start is reduced by the overhead known at that moment, so only cost added
    // since then is taken off.
    EXPECT_EQ(p.nodes[2].total, 5u);
}

TEST_F(ProfilerTest, TheStatusSectionIsZeroUntilAProfiledFrameCompletes)
{
    StartStreaming();
    Buffer_Standard before(16, kBufferGrow, 1);
    Profiler_WriteData(&before);
    // The four bytes are a frame count of zero, and nothing follows it; a reader must stop there.
    EXPECT_EQ(Bytes(before), (std::vector<uint8_t>{0, 0, 0, 0}));

    Profiler_BeginFrame();
    Buffer_Standard during(16, kBufferGrow, 1);
    Profiler_WriteData(&during);
    // An open frame does not count yet, so the reply is the same as before any frame.
    EXPECT_EQ(Bytes(during), (std::vector<uint8_t>{0, 0, 0, 0}));
    Profiler_EndFrame();
}

TEST_F(ProfilerTest, TheStatusSectionCarriesTotalsTreeAndStreamThenResets)
{
    StartStreaming();
    Profiler_BeginFrame();
    Call(kProfilerKindBuiltin, 7, 1500);
    Profiler_EndFrame();
    // The first frame runs from 1000 to 2500. Moving the clock to 5000 puts the second start 4000
    // after the first, and the second frame itself lasts no time.
    s_now = 5000;
    Profiler_BeginFrame();
    Profiler_EndFrame();

    Buffer_Standard reply(16, kBufferGrow, 1);
    Profiler_WriteData(&reply);
    const std::vector<uint8_t> bytes = Bytes(reply);
    // frame count, 3 f32, node count, 2 nodes x 5 words, stream flag, 2
    // records of 3 + 2 x 3 words.
    ASSERT_EQ(bytes.size(), size_t(4 * (1 + 3 + 1 + 10 + 1 + 18)));
    EXPECT_EQ(WordAt(bytes, 0), 2u);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 4), 1.5f);  // frame time total, ms
    EXPECT_FLOAT_EQ(FloatAt(bytes, 8), 0.0f);  // step total
    EXPECT_FLOAT_EQ(FloatAt(bytes, 12), 4.0f); // 4000 µs between the frame starts
    EXPECT_EQ(WordAt(bytes, 16), 2u);
    // Five words a node: id, calls, total time, first child, next sibling. Here each link has a
    // whole word, with all ones for none, unlike the packed links of the stream.
    const std::vector<uint32_t> nodes = {0, 0, 0, 1, 0xFFFFFFFFu, 7, 1, 1500, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(WordAt(bytes, 20 + 4 * i), nodes[i]) << "node word " << i;
    // The tree starts at byte 20 and takes 40 bytes, which puts the stream flag at 60 and the
    // first record at 64. That record is 9 words long, so the second starts at 100.
    EXPECT_EQ(WordAt(bytes, 60), 1u);
    EXPECT_EQ(WordAt(bytes, 64), 1500u); // first record's frame time
    EXPECT_EQ(WordAt(bytes, 72), 2u);    // its node count
    EXPECT_EQ(WordAt(bytes, 88), 7u);    // its second node's wire id
    EXPECT_EQ(WordAt(bytes, 100), 0u);   // second record's frame time

    const ProfilerState& p = Profiler_State();
    EXPECT_TRUE(p.stream.empty());
    // Writing the reply empties the tree down to the root and sets the count to zero, so a second
    // request straight after gets only the zero.
    EXPECT_EQ(p.nodes.size(), 1u);
    EXPECT_EQ(p.frameCount, 0);
    Buffer_Standard again(16, kBufferGrow, 1);
    Profiler_WriteData(&again);
    EXPECT_EQ(Bytes(again), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ProfilerTest, OneBuiltinUnderTwoParentsIsTwoNodesAndOneReportLine)
{
    int32_t builtin = kFunctionIdNone;
    // The built-in is registered only if the name is not there yet, so running the test again in
    // one process does not add it twice.
    if (!Function_FindByName("profiler_test_builtin", &builtin))
        builtin = Builtin_Register("profiler_test_builtin", nullptr, 0, 0);
    ASSERT_NE(builtin, kFunctionIdNone);

    Profiler_Init(m_dumpPath.c_str(), 0);
    ASSERT_TRUE(Profiler_IsEnabled());
    Profiler_BeginFrame();
    Profiler_Push(kProfilerKindPhase, kPhaseHandleStep);
    Call(kProfilerKindBuiltin, builtin, 100);
    Profiler_Pop();
    Profiler_Push(kProfilerKindPhase, kPhaseDrawRoom);
    Call(kProfilerKindBuiltin, builtin, 300);
    // This time belongs to DrawRoom alone, outside the built-in, so its total is 300 + 1000 = 1300
    // against 100 for HandleStep.
    s_now += 1000;
    Profiler_Pop();
    Profiler_EndFrame();
    // The root, two phases, and one built-in node under each phase.
    EXPECT_EQ(Profiler_State().nodes.size(), 5u);

    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    Profiler_DumpAtEnd();
    // Put back before the checks that can leave the test early, because the console is a local
    // object.
    g_pConsole = saved;
    EXPECT_EQ(console.text, "Dumping profile data to " + m_dumpPath + "\n");

    const std::vector<std::string> lines = Lines(m_dumpPath);
    // Eight head lines and three entries; the root gets no line of its own.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 8), " (Linux)");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Frame Count:" + std::string(18, ' ') + " 1");
    // The total is printed in whole milliseconds, so 1400 µs shows as 1, while the average keeps
    // two decimals. The step average is zero because no BeginStep was called.
    EXPECT_EQ(lines[3], "Frame total ms:" + std::string(15, ' ') + " 1");
    EXPECT_EQ(lines[4], "Average frame time(ms):" + std::string(7, ' ') + " 1.40");
    EXPECT_EQ(lines[5], "Average step time(ms):" + std::string(8, ' ') + " 0.00");
    EXPECT_EQ(lines[6], "");
    char head[256];
    snprintf(head, sizeof(head), "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    EXPECT_EQ(lines[7], head);
    // Largest total first; the built-in's two nodes summed into one line.
    const char* const names[] = {"[DrawRoom]", "profiler_test_builtin", "[HandleStep]"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lines[8 + i].substr(0, strlen(names[i])), names[i]) << lines[8 + i];
    char line[256];
    // The two nodes together took 100 + 300 µs in 2 calls over 1 frame: 0.4 ms a frame, 0.2 ms a
    // call and 2 calls a frame.
    snprintf(line, sizeof(line), "%-50s %-12.3f %-12.3f %.3f", "profiler_test_builtin", 0.4, 0.2, 2.0);
    EXPECT_EQ(lines[9], line);
}

TEST_F(ProfilerTest, IdsWithoutANameAreReportedAsUnknown)
{
    Profiler_Init(m_dumpPath.c_str(), 0);
    Profiler_BeginFrame();
    Call(kProfilerKindCode, 123456, 20);
    // The phase count is one past the last valid phase, the nearest id without a name.
    Call(kProfilerKindPhase, kProfilerPhaseCount, 10);
    Call(3, 1, 5);
    Profiler_EndFrame();
    Profiler_Dump();
    const std::vector<std::string> lines = Lines(m_dumpPath);
    ASSERT_GE(lines.size(), 11u);
    for (size_t i = 8; i < 11; ++i)
        EXPECT_EQ(lines[i].substr(0, 4), "<?> ") << lines[i];
}

TEST_F(ProfilerTest, TheDumpIsWrittenAtTheIntervalAndAFailedOpenIsLogged)
{
    Profiler_Init(m_dumpPath.c_str(), 1);
    Profiler_BeginFrame();
    // The first completed frame only sets the starting point. With an interval of 1 second, 999999
    // µs later is still too early, and one more microsecond brings the dump.
    Profiler_EndFrame(); // the interval starts
    EXPECT_TRUE(Lines(m_dumpPath).empty());
    s_now += 999999;
    Profiler_BeginFrame();
    Profiler_EndFrame();
    EXPECT_TRUE(Lines(m_dumpPath).empty());
    s_now += 1;
    Profiler_BeginFrame();
    Profiler_EndFrame();
    const std::vector<std::string> lines = Lines(m_dumpPath);
    ASSERT_GE(lines.size(), 3u);
    // The frame that triggers the dump is already counted in it.
    EXPECT_EQ(lines[2], "Frame Count:" + std::string(18, ' ') + " 3");

    // The directory does not exist, so opening the file fails; the failure must show up on the
    // console.
    Profiler_Init((::testing::TempDir() + "no-such-directory/prof.txt").c_str(), 0);
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    Profiler_Dump();
    g_pConsole = saved;
    EXPECT_NE(console.text.find("...FAILED to open file\n"), std::string::npos) << console.text;
}

// SetUp has just shut the profiler down and no Init follows, so each call here must cope with a
// profiler that was not started. The status reply still has its zero frame count.
TEST_F(ProfilerTest, WithoutStartNothingIsProfiled)
{
    Profiler_BeginFrame();
    EXPECT_FALSE(g_profilingActive.load());
    Profiler_Push(kProfilerKindCode, 1);
    Profiler_Pop();
    Profiler_EndFrame();
    Buffer_Standard reply(16, kBufferGrow, 1);
    Profiler_WriteData(&reply);
    EXPECT_EQ(Bytes(reply), (std::vector<uint8_t>{0, 0, 0, 0}));
    Profiler_DumpAtEnd();
    EXPECT_TRUE(Lines(m_dumpPath).empty());
}

struct PhaseName
{
    int32_t id;
    const char* name;
};

TEST(ProfilerPhases, NamesComeFromOneTable)
{
    const PhaseName phases[] = {
        {kPhaseHandleCollision, "HandleCollision"},
        {kPhasePreciseCollision, "PreciseCollision"},
        {kPhaseHandleMouse, "HandleMouse"},
        {kPhaseParticleSystemUpdateAll, "ParticleSystem_UpdateAll"},
        {kPhaseRoomSpeedSync, "RoomSpeedSync"},
        {kPhaseDoAStep, "DoAStep"},
        {kPhaseEndFrame, "End_Frame"},
    };
    for (const PhaseName& phase : phases)
        EXPECT_STREQ(Profiler_PhaseName(phase.id), phase.name) << phase.id;
    // An unknown phase gives null and the caller has to supply a text, whereas an unknown platform
    // gives the printable "?".
    EXPECT_EQ(Profiler_PhaseName(-1), nullptr);
    EXPECT_EQ(Profiler_PhaseName(kProfilerPhaseCount), nullptr);
    EXPECT_STREQ(Profiler_PlatformName(0), "Win32");
    EXPECT_STREQ(Profiler_PlatformName(kProfilerOsCode), "Linux");
    EXPECT_STREQ(Profiler_PlatformName(kProfilerPlatformCount - 1), "Windows UWP");
    EXPECT_STREQ(Profiler_PlatformName(kProfilerPlatformCount), "?");
    EXPECT_STREQ(Profiler_PlatformName(-1), "?");
}

} // namespace

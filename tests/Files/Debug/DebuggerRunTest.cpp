// Run control under the real runner: the byte-code test program started with
// "-debuggerwait" and the shared token, driven by the loopback client. A
// breakpoint on the Step event pauses there and the state reply shows where;
// command 4 resumes; step over stays out of the callee that step into enters;
// watches read a global and the counter; a condition breaks first when the
// counter reads 4, and one that calls the script it is set in runs that
// script without breaking in it; a disconnect clears the breakpoints and
// lets the game run to its end.
#include "support/SanitizerReports.h"
#include "support/TestGameRun.h"
#include "tests/Files/Debug/DebugClient.h"
#include "tests/Files/Debug/DebugReplies.h"
#include "tests/Files/Debug/DebuggerGame.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using namespace std::chrono_literals;

constexpr uint32_t kCmdGameData = 2;
constexpr uint32_t kCmdResume = 4;
constexpr uint32_t kCmdStep = 6;
constexpr uint32_t kCmdBreakpoints = 9;
constexpr uint32_t kCmdWatches = 10;
constexpr uint32_t kCmdState = 11;
constexpr uint32_t kStepInto = 0;
constexpr uint32_t kStepOver = 1;
constexpr auto kPauseWait = 30s;
constexpr auto kPollInterval = 10ms;
constexpr uint64_t kNoByteCode = ~0ull; // the paused state's code without a current state

const char* const kWatchX = "push.v self.x\nret.v\n";
const char* const kWatchGlobal = "push.v global.watched\nret.v\n";
// x > 3, as a value the break handler reads as a real.
const char* const kConditionXAbove3 = "push.v self.x\n"
                                      "push.i 3\n"
                                      "conv.i.v\n"
                                      "set.v.v gt\n"
                                      "conv.b.v\n"
                                      "ret.v\n";
// scr_add(x, 0) > 3: a condition that calls the script it is set in.
const char* const kConditionAddAbove3 = "push.i 0\n"
                                        "conv.i.v\n"
                                        "push.v self.x\n"
                                        "call.i scr_add 2\n"
                                        "push.i 3\n"
                                        "conv.i.v\n"
                                        "set.v.v gt\n"
                                        "conv.b.v\n"
                                        "ret.v\n";

class DebuggerRun : public ::testing::Test
{
  protected:
    // Starts the game waiting for its debugger, connects, presents the token
    // and reads the code handles from the game data.
    void StartGame()
    {
        m_data = DebuggerGame_Data(DebuggerGame_FreePort());
        ASSERT_TRUE(m_game.Start(m_data.image, m_data.companion, {"-virtualclock", "-headless", "-debuggerwait"},
                                 kDebuggerGameToken))
            << m_game.Error();
        const int port = m_game.WaitForPort();
        ASSERT_GT(port, 0) << m_game.Error() << "\n" << m_game.Output();
        ASSERT_TRUE(m_client.Open(port, kDebuggerGameToken)) << m_client.Error();
        ASSERT_TRUE(m_client.Send(kCmdGameData)) << m_client.Error();
        const std::optional<DebugReply> reply = m_client.ReceiveCommand(kCmdGameData);
        ASSERT_TRUE(reply) << m_client.Error() << "\n" << m_game.Output();
        std::string error;
        const std::optional<DebugGameData> data = DebugReplies_GameData(*reply, &error);
        ASSERT_TRUE(data) << error;
        m_step = data->EventHandle("obj_main", kTestGameStep, 0);
        ASSERT_NE(m_step, 0u) << "no Step event in 'OBJ_'";
        const auto script = data->scriptHandles.find("scr_add");
        ASSERT_NE(script, data->scriptHandles.end()) << "no scr_add in 'SCRT'";
        m_callee = script->second;
        ASSERT_NE(m_callee, 0u);
    }

    // The game waiting for its debugger goes on once a breakpoint list came.
    uint64_t StepLine(int line) const { return m_step + static_cast<uint64_t>(m_data.stepLines[line]); }

    void SetBreakpoints(const std::vector<DebugBreakpoint>& breakpoints)
    {
        ASSERT_TRUE(m_client.Send(kCmdBreakpoints, DebugReplies_BreakpointsBody(breakpoints))) << m_client.Error();
    }
    void Resume() { ASSERT_TRUE(m_client.Send(kCmdResume)) << m_client.Error(); }

    std::optional<DebugPausedHead> State()
    {
        if (!m_client.Send(kCmdState, DebugWriter().S32(0).Data()))
            return std::nullopt;
        const std::optional<DebugReply> reply = m_client.ReceiveCommand(kCmdState);
        return reply ? DebugReplies_StateHead(*reply) : std::nullopt;
    }

    // Asks for the state until it says paused in byte code; nothing when the
    // game did not pause within the bound. A pause outside byte code is the
    // start's wait for the debugger: it is resumed.
    std::optional<DebugPausedHead> WaitPaused()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPauseWait;
        while (std::chrono::steady_clock::now() < deadline)
        {
            const std::optional<DebugPausedHead> head = State();
            if (!head)
                return std::nullopt;
            if (head->paused && head->code == kNoByteCode)
                Resume();
            else if (head->paused)
                return head;
            std::this_thread::sleep_for(kPollInterval);
        }
        return std::nullopt;
    }

    std::map<uint32_t, DebugWireValue> Watch(const std::vector<std::pair<uint32_t, std::string>>& listings)
    {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks;
        for (const auto& [tag, listing] : listings)
            blocks.emplace_back(tag, DebugReplies_Expression(listing, false));
        if (!m_client.Send(kCmdWatches, DebugReplies_WatchesBody(blocks)))
            return {};
        const std::optional<DebugReply> reply = m_client.ReceiveCommand(kCmdWatches);
        if (!reply)
            return {};
        return DebugReplies_Watches(*reply).value_or(std::map<uint32_t, DebugWireValue>{});
    }

    // The counter x, read through a watch; -1 when the watch gave no real.
    double Counter()
    {
        const std::map<uint32_t, DebugWireValue> values = Watch({{1, kWatchX}});
        const auto found = values.find(1);
        return found != values.end() && DebugReplies_Kind(found->second.kind) == 0 ? found->second.number : -1;
    }

    // The game's output since its main loop began.
    std::string RunOutput() const
    {
        const std::string output = m_game.Output();
        const size_t loop = output.find("Entering main loop");
        return loop == std::string::npos ? output : output.substr(loop, output.find("Create Error Form", loop) - loop);
    }

    // Pauses, expecting the code `code` at `position` and the counter.
    void ExpectPausedAt(uint64_t code, int32_t position, double counter)
    {
        const std::optional<DebugPausedHead> head = WaitPaused();
        ASSERT_TRUE(head) << m_client.Error() << "\n" << m_game.Output();
        EXPECT_EQ(head->code, code);
        EXPECT_EQ(head->position, static_cast<uint32_t>(position));
        EXPECT_EQ(Counter(), counter) << RunOutput();
    }
    // Pauses, expecting the Step event at `position`.
    void ExpectPausedInStep(int32_t position, double counter) { ExpectPausedAt(m_step, position, counter); }

    // Disconnects and expects the game to run to its end by itself.
    void ExpectRunsToTheEndOnceDisconnected()
    {
        m_client.Close();
        const GameRunResult result = m_game.Finish(60s);
        EXPECT_TRUE(result.exited) << "still paused after the disconnect\n" << result.output;
        EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
        EXPECT_EQ(SanitizerReports_Own(result.errors), "") << result.errors;
    }

    DebuggerGameData m_data;
    DebuggerGame m_game;
    DebugClient m_client;
    uint64_t m_step = 0;
    uint64_t m_callee = 0;
};

TEST_F(DebuggerRun, ABreakpointOnTheStepEventPausesThereAndCommand4Resumes)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    SetBreakpoints({{StepLine(2), true, {}}});
    // Paused in the first step, on line 2, after line 1 counted it.
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(m_data.stepLines[2], 1));
    // Still paused: the game does not move on by itself.
    const std::optional<DebugPausedHead> again = State();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->paused);
    EXPECT_EQ(Counter(), 1);
    Resume();
    // The breakpoint stays set: the next step stops there again.
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(m_data.stepLines[2], 2));
    ExpectRunsToTheEndOnceDisconnected();
}

TEST_F(DebuggerRun, StepOverDoesNotStopInsideTheCalleeThatStepIntoEnters)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    SetBreakpoints({{StepLine(2), true, {}}});
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(m_data.stepLines[2], 1));

    ASSERT_TRUE(m_client.Send(kCmdStep, DebugWriter().U32(kStepOver).Data()));
    const std::optional<DebugPausedHead> over = WaitPaused();
    ASSERT_TRUE(over) << m_client.Error() << "\n" << m_game.Output();
    EXPECT_EQ(over->code, m_step) << "step over stopped outside the Step event";
    EXPECT_GE(over->position, static_cast<uint32_t>(m_data.stepLines[3]));
    EXPECT_LT(over->position, static_cast<uint32_t>(m_data.stepLines[4]));
    EXPECT_EQ(Counter(), 1);

    // From the same line of the next step, step into enters the callee.
    Resume();
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(m_data.stepLines[2], 2));
    ASSERT_TRUE(m_client.Send(kCmdStep, DebugWriter().U32(kStepInto).Data()));
    const std::optional<DebugPausedHead> into = WaitPaused();
    ASSERT_TRUE(into) << m_client.Error() << "\n" << m_game.Output();
    EXPECT_EQ(into->code, m_callee) << "step into did not stop in scr_add";
    ExpectRunsToTheEndOnceDisconnected();
}

TEST_F(DebuggerRun, WatchesReadAGlobalAndTheCounterByTag)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    SetBreakpoints({{StepLine(2), true, {}}});
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(m_data.stepLines[2], 1));
    const std::map<uint32_t, DebugWireValue> values = Watch({{7, kWatchGlobal}, {9, kWatchX}, {11, kConditionXAbove3}});
    ASSERT_EQ(values.size(), 3u);
    // The condition's expression as a watch: x > 3 is false at 1.
    EXPECT_EQ(DebugReplies_Kind(values.at(11).kind), 13u) << values.at(11).text;
    EXPECT_EQ(values.at(11).number, 0) << values.at(11).text;
    EXPECT_EQ(DebugReplies_Kind(values.at(7).kind), 0u);
    EXPECT_EQ(values.at(7).number, kDebuggerGameWatched);
    EXPECT_EQ(DebugReplies_Kind(values.at(9).kind), 0u);
    EXPECT_EQ(values.at(9).number, 1);
    ExpectRunsToTheEndOnceDisconnected();
}

TEST_F(DebuggerRun, AConditionBreaksFirstWhenTheCounterReads4)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    const std::vector<uint8_t> condition = DebugReplies_Expression(kConditionXAbove3, true);
    ASSERT_FALSE(condition.empty());
    // On the Step event's first instruction, before line 1 counts the step.
    SetBreakpoints({{m_step, true, condition}});
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(0, 4));
    Resume();
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(0, 5));
    ExpectRunsToTheEndOnceDisconnected();
}

// The condition of a breakpoint at scr_add's first instruction calls
// scr_add: while it runs the break words are out, so the call runs plainly,
// and each step pauses once, from the Step event's own call.
TEST_F(DebuggerRun, AConditionThatCallsItsOwnScriptDoesNotBreakInsideItself)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    const std::vector<uint8_t> condition = DebugReplies_Expression(kConditionAddAbove3, true);
    ASSERT_FALSE(condition.empty());
    SetBreakpoints({{m_callee, true, condition}});
    ASSERT_NO_FATAL_FAILURE(ExpectPausedAt(m_callee, 0, 4));
    Resume();
    ASSERT_NO_FATAL_FAILURE(ExpectPausedAt(m_callee, 0, 5));
    ExpectRunsToTheEndOnceDisconnected();
}

TEST_F(DebuggerRun, ADisconnectClearsTheBreakpointsAndResumes)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    SetBreakpoints({{StepLine(2), true, {}}, {StepLine(3), true, {}}, {m_callee, true, {}}});
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(m_data.stepLines[2], 1));
    // Paused at a breakpoint that every step meets: only the disconnect's
    // clearing and resuming let the game reach its end.
    ExpectRunsToTheEndOnceDisconnected();
}

TEST_F(DebuggerRun, ClearedBreakpointsNoLongerPause)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    SetBreakpoints({{StepLine(2), true, {}}, {StepLine(3), true, {}}});
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(m_data.stepLines[2], 1));
    // Line 2's breakpoint off: the next pause is line 3's, still in step 1,
    // then line 3 of step 2.
    SetBreakpoints({{StepLine(2), false, {}}});
    Resume();
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(m_data.stepLines[3], 1));
    Resume();
    ASSERT_NO_FATAL_FAILURE(ExpectPausedInStep(m_data.stepLines[3], 2));
    ExpectRunsToTheEndOnceDisconnected();
}

} // namespace

// The link's run control and records: the wait loop, the debugger thread,
// the quit and restart requests, stepping, the message queue, the console
// forwarding and the frame-rate record.
#include "DebuggerLinkSupport.h"

#include "Files/Code/ObjectMembers.h"
#include "Files/Code/VM.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// The tests drive the debugger server inside the test process, and a request sent by a loopback
// client sits in the socket until a tick, a wait loop or the debugger thread serves it. The
// connection tests therefore log a client in, send a command packet, let one of those three run
// and then read the debugger's state. The other tests call the run control and record functions
// directly, some with no server at all. Much of what they touch is process-wide, so the fixture's
// teardown or the test itself puts it back.
constexpr uint32_t kCmdResume = 4;
constexpr uint32_t kCmdStep = 6;
constexpr uint32_t kCmdBreakpoints = 9;
constexpr uint32_t kCmdPing = 15;

class DebuggerLink : public DebuggerLinkTest
{
  protected:
    // Runs even when an ASSERT ended the test early, so neither a pending step nor a current state
    // pointing at a test's dead locals reaches the next test.
    void TearDown() override
    {
        Debugger_SetStepKind(kDebuggerStepNone);
        VM_SetCurrentState(nullptr);
        DebuggerLinkTest::TearDown();
    }
};

TEST_F(DebuggerLink, TheWaitLoopServesUntilAStepOrAResumeAndNotWithoutADebugger)
{
    EXPECT_EQ(Debugger_WaitWhilePaused(), 0) << "no interface";
    const int port = StartServer();
    ASSERT_GT(port, 0) << m_console.text;
    EXPECT_EQ(Debugger_WaitWhilePaused(), 0) << "nobody connected";
    EXPECT_FALSE(Debugger_IsPaused());

    LoopbackClient client(port);
    Authenticate(client);
    // Sent before the wait begins: this thread is the one that blocks in the loop, so nothing
    // could send the command later.
    ASSERT_TRUE(client.Send(LinkTest_Request(kCmdStep, ServerTest_Words({kDebuggerStepOver}))));
    // 1 reports a step. 0 stands both for a resume and for having no debugger to wait for.
    EXPECT_EQ(Debugger_WaitWhilePaused(), 1);
    EXPECT_EQ(Debugger_StepKind(), kDebuggerStepOver);
    EXPECT_FALSE(Debugger_IsPaused()) << "a step runs the game";

    // The step just taken is still set and would end the next wait at once, hiding whether the
    // resume did it.
    Debugger_SetStepKind(kDebuggerStepNone);
    ASSERT_TRUE(client.Send(LinkTest_Request(kCmdResume)));
    EXPECT_EQ(Debugger_WaitWhilePaused(), 0);
    EXPECT_FALSE(Debugger_IsPaused());
}

// "-debuggerwait": paused from the start; the wait lasts until the debugger
// has sent its breakpoint list and resumed the game.
TEST_F(DebuggerLink, AWaitingGameStaysPausedUntilTheDebuggerResumesIt)
{
    const int port = StartServer(true);
    ASSERT_GT(port, 0) << m_console.text;
    EXPECT_TRUE(Debugger_IsPaused());
    LoopbackClient client(port);
    Authenticate(client);
    ASSERT_TRUE(client.Send(LinkTest_Request(kCmdBreakpoints, ServerTest_Words({0}))));
    ASSERT_TRUE(ServeUntil([] { return Debugger_BreakpointsReceived(); }));
    // One more tick after the list has arrived gives the server the chance to end the wait too
    // early; without it the next check could pass too soon.
    Debugger_Tick();
    EXPECT_TRUE(Debugger_WaitingForDebugger()) << "a breakpoint list alone does not start the game";

    ASSERT_TRUE(client.Send(LinkTest_Request(kCmdResume)));
    ASSERT_TRUE(ServeUntil([] { return !Debugger_WaitingForDebugger(); }));
    EXPECT_FALSE(Debugger_IsPaused());
    // With the wait over this has to return at once; if it did not, the test would hang here
    // rather than fail.
    Debugger_WaitForConnection();
}

TEST_F(DebuggerLink, AnErrorWaitsForTheDebuggerOnlyWhileOneIsConnected)
{
    EXPECT_FALSE(Debugger_TakeError("report"));
    const int port = StartServer();
    ASSERT_GT(port, 0) << m_console.text;
    LoopbackClient client(port);
    Authenticate(client);
    // Plants a leftover step, which taking the error has to clear before it waits. The resume sent
    // next is already in the socket when that wait starts serving.
    Debugger_SetStepKind(kDebuggerStepInto);
    ASSERT_TRUE(client.Send(LinkTest_Request(kCmdResume)));
    EXPECT_TRUE(Debugger_TakeError("report"));
    EXPECT_EQ(Debugger_StepKind(), kDebuggerStepNone) << "a step left over would end the wait at once";
    EXPECT_EQ(Debugger_PendingError(), nullptr);
}

// The dialogs' hooks, called as the dialogs call them: the thread serves the
// connection while the main thread does nothing; a second start keeps the
// running thread.
TEST_F(DebuggerLink, TheDialogHooksRunOneThreadThatServesTheConnection)
{
    const int port = StartServer();
    ASSERT_GT(port, 0) << m_console.text;
    LoopbackClient client(port);
    Authenticate(client);
    // The table was filled by Wire_InputQueryServices in SetUp, so the test goes through the same
    // pointers as the dialogs.
    const InputQueryServices& dialogs = InputQuery_Services();
    ASSERT_NE(dialogs.debuggerStartThread, nullptr);
    ASSERT_NE(dialogs.debuggerStopThread, nullptr);
    EXPECT_TRUE(InputQuery_DebuggerConnected());

    dialogs.debuggerStartThread();
    const Thread* first = Debugger_ThreadRecord();
    ASSERT_NE(first, nullptr);
    dialogs.debuggerStartThread();
    EXPECT_EQ(Debugger_ThreadRecord(), first);

    ASSERT_TRUE(client.Send(LinkTest_Request(kCmdPing)));
    // The empty callback means this thread never ticks while it waits for the 16 bytes.
    EXPECT_EQ(client.Receive(16, [] {}), LinkTest_PingReply()) << "served by the thread alone";

    dialogs.debuggerStopThread();
    EXPECT_EQ(Debugger_ThreadRecord(), nullptr);
    // Stopping with no thread running has to be harmless.
    dialogs.debuggerStopThread();
    EXPECT_EQ(Debugger_ThreadRecord(), nullptr);
}

TEST_F(DebuggerLink, AQuitKeepsTheServerUntilTheDebuggerHasGone)
{
    const int port = StartServer();
    ASSERT_GT(port, 0) << m_console.text;
    LoopbackClient client(port);
    Authenticate(client);
    Debugger_Quit();
    Debugger_Tick();
    EXPECT_TRUE(Debugger_InterfaceExists());
    client.Close();
    // The server learns of the closed connection only while it is served, so this needs ticks and
    // not just time.
    ASSERT_TRUE(ServeUntil([] { return !Debugger_InterfaceExists(); }));
    EXPECT_NE(m_console.text.find("Killing debug server\n"), std::string::npos) << m_console.text;
}

TEST_F(DebuggerLink, ARestartAsksForTheRoomChangeResumesAndWaitsForTheFrameLoop)
{
    ASSERT_GT(StartServer(), 0) << m_console.text;
    const int savedCode = g_run.RoomChangeCode;
    Debugger_SetPaused(true);
    Debugger_RestartGame();
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeRestart);
    EXPECT_TRUE(Debugger_RestartPending());
    EXPECT_FALSE(Debugger_IsPaused());
    // Called here in place of the frame loop; it is what ends the pending restart.
    Debugger_ReinsertAfterRestart();
    EXPECT_FALSE(Debugger_RestartPending());
    g_run.RoomChangeCode = savedCode;
}

// Older game data keeps a sum of the rates of unpaused ticks; taking the
// average starts the sum again.
TEST_F(DebuggerLink, TicksOfARunningGameAddTheLastFramesRate)
{
    GameHeader_Reset();
    ASSERT_FALSE(GameData_IsMajorVersion2());
    ASSERT_GT(StartServer(), 0) << m_console.text;
    const int64_t savedFrameTime = g_GameTimer.lastFrameTime;
    // Frame times are in microseconds: 1000000 / 20000 gives a rate of 50, and 40000 below gives
    // 25.
    g_GameTimer.lastFrameTime = 20000;
    Debugger_Tick();
    g_GameTimer.lastFrameTime = 40000;
    Debugger_Tick();
    Debugger_SetPausedState(true);
    // A paused tick must add nothing; counted at 25 it would make the average 100 / 3, so 33
    // instead of 37.
    Debugger_Tick();
    Debugger_SetPausedState(false);
    EXPECT_EQ(Debugger_TakeAverageRate(), 37) << "(50 + 25) / 2, truncated";
    // With no ticks since the last take the result is 0, not a division by zero.
    EXPECT_EQ(Debugger_TakeAverageRate(), 0);
    g_GameTimer.lastFrameTime = savedFrameTime;
}

// A step begins at code A (the only state, depth 0: call depth 1) with no
// line table, so every instruction of A is "the same line".
TEST_F(DebuggerLink, AStepEndsWhereItsKindAllows)
{
    const char* codeA = "a = 1;";
    const char* codeB = "b = 2;";
    VMExecState start{};
    start.sourceText = codeA;
    VMExecState callee{};
    callee.sourceText = codeB;
    // The link to the caller puts this state at call depth 2, while the sibling, which has no
    // caller, stays at depth 1 like the start.
    callee.previous = &start;
    VMExecState sibling{};
    sibling.sourceText = codeB;
    VMExecState noSource{};

    const struct
    {
        const char* name;
        int32_t kind;
        VMExecState* at;
        bool breaks;
    } cases[] = {
        {"into, same line", kDebuggerStepInto, &start, false},
        {"into, a callee", kDebuggerStepInto, &callee, true},
        {"into, code without source", kDebuggerStepInto, &noSource, false},
        {"over, a callee", kDebuggerStepOver, &callee, false},
        {"over, other code at the same depth", kDebuggerStepOver, &sibling, true},
        {"out, a callee", kDebuggerStepOut, &callee, false},
        {"out, other code at the same depth", kDebuggerStepOut, &sibling, true},
        {"none", kDebuggerStepNone, &callee, false},
    };
    for (const auto& c : cases)
    {
        // The step takes its starting place from the current state, so that is set first, and each
        // case arms a fresh step because a break uses up the previous one.
        VM_SetCurrentState(&start);
        Debugger_Step(c.kind);
        VM_SetCurrentState(nullptr);
        EXPECT_EQ(Debugger_StepBreaks(c.at), c.breaks) << c.name;
        // Has to come after Debugger_StepBreaks, whose call clears the kind when it breaks and
        // leaves it alone otherwise.
        EXPECT_EQ(Debugger_StepKind(), c.breaks ? kDebuggerStepNone : c.kind) << c.name << ": a break ends the step";
    }
}

TEST_F(DebuggerLink, TheMessageQueueStopsAt4096AndCutsTextsTo511Bytes)
{
    Debug_QueueMessageText(kDebuggerMessageGameFlow, "no interface");
    EXPECT_EQ(Debug_MessageCount(), 0) << "nothing would ever take it";

    const std::string longText(600, 'x');
    // Unlike Debug_QueueMessageText above, this call queues even though no interface exists yet.
    Debug_QueueMessage(kDebuggerMessageGraphics, "%s", longText.c_str());
    // Together with the long text this makes 5000 messages. Message i lands at index i, so the
    // last one kept is 4095 and the 904 after it are dropped; the oldest are not overwritten.
    for (int i = 1; i < 5000; ++i)
        Debug_QueueMessage(kDebuggerMessageDialog, "message %d", i);
    ASSERT_EQ(Debug_MessageCount(), 4096);
    const DebuggerMessage* messages = Debug_Messages();
    EXPECT_EQ(messages[0].type, kDebuggerMessageGraphics);
    EXPECT_EQ(strlen(messages[0].text), 511u);
    EXPECT_STREQ(messages[4095].text, "message 4095");

    Debug_FreeMessages();
    EXPECT_EQ(Debug_MessageCount(), 0);
    ASSERT_GT(StartServer(), 0) << m_console.text;
    Debug_QueueMessageText(kDebuggerMessageGameFlow, "Game restarted");
    ASSERT_EQ(Debug_MessageCount(), 1);
    EXPECT_STREQ(Debug_Messages()[0].text, "Game restarted");
}

// Held text plus new text may reach 32766 bytes; a text that would pass it
// is dropped whole, and a shorter one still fits afterwards.
TEST_F(DebuggerLink, TheForwardBufferDropsTextThatWouldPassItsLimit)
{
    // The rows build on each other, so their order matters: 32000 + 767 is 32767, one too many,
    // 32000 + 766 fits exactly, and then not even one byte more does.
    const struct
    {
        size_t length;
        int heldAfter;
    } steps[] = {
        {32000, 32000},
        {767, 32000},
        {766, 32766},
        {1, 32766},
    };
    for (const auto& step : steps)
    {
        Debug_ForwardConsoleText(std::string(step.length, 'c').c_str());
        int held = -1;
        const char* text = Debug_ForwardedText(&held);
        EXPECT_EQ(held, step.heldAfter) << step.length;
        ASSERT_NE(text, nullptr);
        // At the fullest the terminator sits at index 32766, still inside the capacity of 32768.
        EXPECT_EQ(text[held], '\0');
    }
    EXPECT_EQ(Debug_ForwardCapacity(), 32768);
    // The held text outlives the test, so it is emptied here, which also checks the clearing.
    Debug_ClearForwardedText();
    int held = -1;
    Debug_ForwardedText(&held);
    EXPECT_EQ(held, 0);
}

// The free figure counts the allocator's free bucket bytes and the
// collector's free cells on top of the C library's; used never goes below 0.
TEST_F(DebuggerLink, TheMemoryFiguresCountTheEnginesSpareBytesAsFree)
{
    // Starting at -1 shows that the call really wrote the used figure, since the check below wants
    // at least 0.
    int32_t used = -1;
    int64_t freeBytes = -1;
    Debug_GetMemoryFigures(&used, &freeBytes);
    const uint64_t spare = MemoryManager_GetBucketBytesFree() + GC_FreeCellBytes();
    EXPECT_GE(used, 0);
    EXPECT_GE(static_cast<uint64_t>(freeBytes), spare);
    // Both results are optional, so null pointers have to be accepted.
    Debug_GetMemoryFigures(nullptr, nullptr);
}

} // namespace

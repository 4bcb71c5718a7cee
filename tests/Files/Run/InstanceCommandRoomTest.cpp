// Room changes, game end and game restart: what they store as the pending
// room change and what they refuse.
#include "tests/Files/Run/InstanceCommandTestFixture.h"

#include "Files/Run/Frame.h"

#include <gtest/gtest.h>

namespace
{
using namespace commandtest;

// Rooms 0..2 exist; the play order is 2, 0, 1.
class RoomCommands : public CommandTest
{
  protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Room_Add(), i);
        // The order differs from the room numbers, so a command that just added or subtracted one
        // would fail: after 2 comes 0, and before 0 comes 2.
        const int32_t order[] = {2, 0, 1};
        Room_SetOrder(order, 3);
    }

    // Changes only the current index and keeps the one room record, which is enough for commands
    // that go by the room's place in the order.
    void Enter(int32_t room) { Room_SetCurrent(m_room, room); }
};

TEST_F(RoomCommands, GotoStoresTheRoomAndResetsTheTransition)
{
    g_GameState.transitionKind = 5;
    Command_RoomGoto(1);
    // The command only stores the target; no room is entered here.
    EXPECT_EQ(g_run.RoomChangeCode, 1);
    EXPECT_EQ(g_GameState.transitionKind, 0);
}

TEST_F(RoomCommands, NeighboursFollowThePlayOrder)
{
    const struct
    {
        int32_t current;
        // A plain function pointer, so the Command_ and Direct_ forms share one table.
        void (*command)();
        int32_t expected;
    } cases[] = {
        {0, Command_RoomGotoNext, 1},     {0, Command_RoomGotoPrevious, 2}, {2, Command_RoomGotoNext, 0},
        {1, Command_RoomGotoPrevious, 0}, {1, Command_RoomRestart, 1},      {0, Direct_RoomGotoNext, 1},
        {0, Direct_RoomGotoPrevious, 2},  {2, Direct_RoomRestart, 2},
    };
    for (const auto& c : cases)
    {
        Enter(c.current);
        // Cleared before each call, so a code left by the previous row cannot pass for this row's
        // result.
        g_run.RoomChangeCode = kRoomChangeNone;
        c.command();
        EXPECT_EQ(g_run.RoomChangeCode, c.expected) << c.current;
    }
}

TEST_F(RoomCommands, MovingPastEitherEndRaisesAndEndsTheGameWhenSuppressed)
{
    Enter(1);
    EXPECT_EQ(ThrownMessage([] { Command_RoomGotoNext(); }), "Moving to next room after the last room.");
    // Room 2 is first in the play order although it has the highest number.
    Enter(2);
    EXPECT_EQ(ThrownMessage([] { Command_RoomGotoPrevious(); }), "Moving to previous room before the first room.");

    // With errors suppressed the same two moves do not throw and store the abort code instead.
    Error_SetSuppressed(true);
    g_run.RoomChangeCode = kRoomChangeNone;
    Command_RoomGotoPrevious();
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeAbort);
    Enter(1);
    // The previous call left the abort code, so without this reset the last expectation would hold
    // even if the command did nothing.
    g_run.RoomChangeCode = kRoomChangeNone;
    Command_RoomGotoNext();
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeAbort);
}

TEST_F(RoomCommands, AMissingRoomRaisesWithTheStoredCode)
{
    EXPECT_EQ(ThrownMessage([] { Command_RoomGoto(7); }), "Unexisting room number: 7");
    // The number is stored before the error is raised, so a caller that catches the error finds 7
    // as the pending change.
    EXPECT_EQ(g_run.RoomChangeCode, 7);
    Error_SetSuppressed(true);
    Command_RoomGoto(-3);
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeAbort);
}

TEST_F(RoomCommands, WhileTheGameEndsRoomChangesAreRefused)
{
    for (int code : {kRoomChangeEndGame, kRoomChangeAbort})
    {
        g_run.RoomChangeCode = code;
        m_console.text.clear();
        Command_RoomGoto(1);
        Command_RoomRestart();
        EXPECT_EQ(g_run.RoomChangeCode, code);
        // One line for each of the two refused commands.
        EXPECT_EQ(m_console.text, "Unable to change room when exiting the game\n"
                                  "Unable to change room when exiting the game\n");
    }
    // The end-of-order test comes first.
    Enter(1);
    // The abort code from the loop's last pass is still pending, yet the end-of-order error is
    // raised instead of the refusal line.
    EXPECT_EQ(ThrownMessage([] { Command_RoomGotoNext(); }), "Moving to next room after the last room.");
}

TEST_F(RoomCommands, PreviousAndNextOfARoom)
{
    // -1 stands for no neighbour, both at the ends of the order and for 7 and -1, which are not in
    // it.
    const struct
    {
        int32_t room;
        int32_t previous;
        int32_t next;
    } cases[] = {{2, -1, 0}, {0, 2, 1}, {1, 0, -1}, {7, -1, -1}, {-1, -1, -1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Command_RoomPrevious(c.room), c.previous) << c.room;
        EXPECT_EQ(Command_RoomNext(c.room), c.next) << c.room;
    }
}

// ---- Game end and restart -------------------------------------------------------------------

class GameEnd : public CommandTest
{
};

TEST_F(GameEnd, PrintsTheLineRunsTheGameEndCodeOnceAndEndsTheGame)
{
    LoadStandard({GameDataCodeRef::Unit(UnitName(kUnitGameEnd))});
    int nested = 0;
    SetBody(kUnitGameEnd,
            [&](CInstance*, CInstance*)
            {
                ++nested;
                // A game_end from the game-end code itself does nothing.
                RValue code = RValue_MakeReal(9);
                // The nested call does not run the code again or print a second line, but its
                // argument replaces the exit code.
                Direct_GameEnd(1, &code);
            });

    RValue code = RValue_MakeReal(3);
    Command_GameEndRequest(1, &code);

    // Printed with 3, the argument of the outer call, before the game-end code changes the exit
    // code to 9.
    EXPECT_EQ(m_console.text, "###game_end###3\n");
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeEndGame);
    EXPECT_EQ(GameEnd_GetExitCode(), 9);

    // The list has run: a second game_end prints and ends, the code stays.
    m_console.text.clear();
    g_run.RoomChangeCode = kRoomChangeNone;
    // With no argument the stored exit code, 9, is printed and kept.
    Command_GameEndRequest(0, nullptr);
    EXPECT_EQ(m_console.text, "###game_end###9\n");
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeEndGame);
}

TEST_F(GameEnd, RoomGotoAfterGameEndIsRefused)
{
    LoadStandard();
    Command_GameEndRequest(0, nullptr);
    // No exit code was given, so 0 is printed.
    EXPECT_EQ(m_console.text, "###game_end###0\n");
    m_console.text.clear();
    Command_RoomGoto(0);
    EXPECT_EQ(m_console.text, "Unable to change room when exiting the game\n");
    // The refused room change leaves the end code in place, so the game still ends.
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeEndGame);
}

bool RestartInProgress()
{
    return true;
}

TEST_F(GameEnd, ARestartTheDebuggerAskedForKeepsTheGameRunning)
{
    LoadStandard();
    // All other services are left empty, so the restart question is the only one answered.
    InstanceCommandServices services = {};
    services.debuggerRestartInProgress = RestartInProgress;
    InstanceCommands_SetServices(&services);
    Command_GameEnd();
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeNone);
}

// The recorder is a plain function and cannot capture, so it reaches the list through this
// function's static, which outlives a single test.
std::vector<std::pair<int32_t, std::string>>& DebuggerMessages()
{
    static std::vector<std::pair<int32_t, std::string>> messages;
    return messages;
}

void RecordDebuggerMessage(int32_t kind, const char* text)
{
    DebuggerMessages().emplace_back(kind, text);
}

TEST_F(GameEnd, RestartStoresItsCodeAndTellsTheDebugger)
{
    Command_GameRestart();
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeRestart);

    // The list is static, so messages from an earlier run would otherwise be counted here.
    DebuggerMessages().clear();
    FrameServices frame = Frame_Services();
    frame.debuggerMessage = RecordDebuggerMessage;
    Frame_SetServices(&frame);
    g_run.RoomChangeCode = kRoomChangeNone;
    Direct_GameRestart();
    // Taken off before the assertions, so a failing one cannot return with the recorder still
    // installed.
    Frame_SetServices(nullptr);
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeRestart);
    // Stops here if nothing was recorded, because the next lines read the first entry.
    ASSERT_EQ(DebuggerMessages().size(), 1u);
    EXPECT_EQ(DebuggerMessages()[0].first, 2);
    EXPECT_EQ(DebuggerMessages()[0].second, "Game restarted");
}

} // namespace

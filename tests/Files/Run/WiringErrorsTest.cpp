// The runtime-error path as the running game has it wired: the report of an
// error in a room's creation code names the current room, and an aborting
// error clears the input and ends the game.
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room.h"
#include "Files/Run/Event.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "tests/support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Errors are raised through the wired services and checked by their effects: the text of the
// thrown report, the console output, the input state and the pending room change. SetUp wires the
// services, then clears the error flags, event context, rooms and input, which are global;
// TearDown clears them again so that nothing reaches the next test. A capturing console replaces
// the global one meanwhile and must be swapped back before the fixture ends.
class WiredErrors : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Wire_RuntimeErrorServices();
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        Error_SetHeadless(true);
        ErrorAbortInProgress = false;
        Event_ResetState();
        Room_InitGlobals();
        IO_Init();
        g_run.RoomChangeCode = kRoomChangeNone;
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        g_pConsole = m_savedConsole;
        Room_SetCurrent(nullptr, -1);
        Room_FreeAll();
        IO_End();
        Event_ResetState();
        RuntimeError_Services() = {};
        ErrorAbortInProgress = false;
        Error_SetRaised(false);
        Error_SetHeadless(false);
        g_run.RoomChangeCode = kRoomChangeNone;
    }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

TEST_F(WiredErrors, AnErrorInARoomsCreationCodeNamesTheCurrentRoom)
{
    // Room 0 is only a filler: with room 1 current, a report that fell back to index 0 would carry
    // the wrong name.
    ASSERT_EQ(Room_Add(), 0);
    const int32_t room = Room_Add();
    ASSERT_EQ(room, 1);
    Room_SetCurrent(Room_Get(room), room);
    Event_SetContext(EventContext{kEventTypeRoomCreationCode, 0, kEventContextNoObject});

    std::string report;
    try
    {
        RaiseRuntimeError("msg");
    }
    catch (const ZkVLSException& e)
    {
        report = RValue_StringText(&e.longMessage);
    }
    EXPECT_EQ(report, std::string("FATAL ERROR in Room Creation Code for room ") + Room_GetName(room) + "\n\n\nmsg\n");
    // Rules out that the comparison above passed because both sides held the placeholder name.
    EXPECT_STRNE(Room_GetName(room), "<undefined>");
}

TEST_F(WiredErrors, AnAbortingErrorClearsTheInputAndEndsTheGame)
{
    // Both inputs are filled first, so finding them empty afterwards shows that the error cleared
    // them.
    IO_SetKeyboardString("typed");
    IO_SetLastKey('A');

    ShowError("boom", true);

    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeAbort);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(m_console.text, "ERROR!!! :: boom\n");
}

} // namespace

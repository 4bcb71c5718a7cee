// The game group of the built-in variables: the header's flag and names, the
// room's instances and the room order, fps and the calendar, keyboard and
// mouse, and the application surface.
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInGame.h"
#include "Files/Code/Variables.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room.h"
#include "Files/Run/Frame.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameHeader.h"
#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace
{
// Looks the id up by name on each use, so the tests do not depend on the order in which the rows
// are added.
int32_t Id(const char* name)
{
    return BuiltinVariable_Find(name);
}

// Passes no instance, because these variables belong to the game. A string result carries a
// reference that the caller has to drop.
RValue Read(const char* name, int32_t index = kArrayWholeValueIndex)
{
    RValue out = RValue_MakeKind(kRValueUnset);
    Variable_GetBuiltin(nullptr, Id(name), index, &out);
    return out;
}

// Uses EXPECT because the fatal ASSERT macros cannot return from a function with a result. On a
// wrong kind the failure is recorded with the variable's name and the test goes on.
double ReadReal(const char* name, int32_t index = kArrayWholeValueIndex)
{
    RValue out = Read(name, index);
    EXPECT_EQ(RValue_Kind(&out), kRValueReal) << name;
    return out.val;
}

std::string ReadText(const char* name)
{
    RValue out = Read(name);
    EXPECT_EQ(RValue_Kind(&out), kRValueString) << name;
    // The text is copied into a std::string before the reference is dropped, as the characters
    // belong to the value. The kind check keeps RValue_StringText from being called on something
    // that is not a string.
    std::string text = RValue_Kind(&out) == kRValueString ? RValue_StringText(&out) : "";
    RValue_DropRef(&out);
    return text;
}

void WriteReal(const char* name, double x)
{
    RValue value = RValue_MakeReal(x);
    Variable_SetBuiltin(nullptr, Id(name), kArrayWholeValueIndex, &value);
}

void WriteText(const char* name, const char* text)
{
    RValue value;
    RValue_InitString(&value, text);
    Variable_SetBuiltin(nullptr, Id(name), kArrayWholeValueIndex, &value);
    // The test drops its own reference right after the write, so a later read works only if the
    // variable keeps the text by itself.
    RValue_DropRef(&value);
}

// Takes a plain function pointer, so the lambdas given to it cannot capture anything.
std::string ErrorOf(void (*work)())
{
    return RuntimeErrorOf(work);
}

class GameVariablesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        BuiltinVariableAccessors_Reset();
        // The accessors are installed before BuiltinVariables_Init sets up the rows, whose canSet
        // the first test checks.
        ASSERT_TRUE(GameVariables_Install());
        BuiltinVariables_Init();
        GameVariables_SetServices(nullptr);
        GameHeader_Reset();
        IO_Init();
        IO_Clear();
        // The first snapshot takes the live layer back from the frame layer.
        IO_SnapshotFrame();
        g_run.RoomChangeCode = kRoomChangeNone;
        Room_SetCurrent(nullptr, -1);
    }
    void TearDown() override
    {
        // Tests make rooms as local variables, so the current room is cleared here as well; a test
        // that stops early would otherwise leave a pointer to a dead room.
        Room_SetCurrent(nullptr, -1);
        Room_SetOrder(nullptr, 0);
        g_run.RoomChangeCode = kRoomChangeNone;
        // One test suppresses errors. Left on, that setting would hide the errors later tests
        // expect.
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        IO_End();
        GameVariables_SetServices(nullptr);
        FpsReal_Set(0.0f);
        g_FrameState.fps = 0;
        GameHeader_Reset();
        BuiltinVariableAccessors_Reset();
        BuiltinVariable_FreeAll();
    }
};

// ---- Installation and the header ------------------------------------------------------------

TEST_F(GameVariablesTest, InstalledRowsAreReadableAndReadOnlyRowsRefuseWrites)
{
    // There is no value to compare: the test passes when no read raises. The references are
    // dropped because some of these rows give strings.
    for (const char* name :
         {"debug_mode", "game_display_name", "game_project_name", "instance_count", "fps", "fps_real", "current_year",
          "application_surface", "room", "room_first", "room_last", "mouse_x", "keyboard_string"})
    {
        RValue out = Read(name);
        RValue_DropRef(&out);
    }
    for (const char* name : {"debug_mode", "instance_count", "instance_id", "fps", "current_second", "mouse_x",
                             "application_surface", "room_first"})
        EXPECT_FALSE(BuiltinVariable_Row(Id(name))->canSet) << name;
    for (const char* name : {"room", "mouse_button", "keyboard_key", "keyboard_lastkey", "keyboard_lastchar",
                             "keyboard_string", "mouse_lastbutton"})
        EXPECT_TRUE(BuiltinVariable_Row(Id(name))->canSet) << name;
}

TEST_F(GameVariablesTest, HeaderValuesBeforeAnyHeader)
{
    EXPECT_EQ(ReadReal("debug_mode"), 1.0);
    EXPECT_EQ(ReadText("game_display_name"), "Made with Vorlune: Kestio");
    EXPECT_EQ(ReadText("game_project_name"), "");
}

// ---- The room's instances and the room order ----------------------------------------------------

TEST_F(GameVariablesTest, InstancesWithoutARoom)
{
    // Without a room the count is -1 and not 0, which tells "no room" from "an empty room". An id
    // read gives -4, the same answer as for an index out of range.
    EXPECT_EQ(ReadReal("instance_count"), -1.0);
    EXPECT_EQ(ReadReal("instance_id", 0), -4.0);
}

TEST_F(GameVariablesTest, InstanceIdWalksTheActiveListAndEndsAtTheCount)
{
    CRoomRecord room;
    CInstance first(kTargetInstanceIdBase + 1, -1, false, 0.0f, 0.0f);
    CInstance second(kTargetInstanceIdBase + 2, -1, false, 0.0f, 0.0f);
    // The list is linked by hand, so the first and last pointers and the count must agree with the
    // roomNext links.
    first.roomNext = &second;
    room.activeFirst = &first;
    room.activeLast = &second;
    room.activeCount = 2;
    Room_SetCurrent(&room, 4);

    EXPECT_EQ(ReadReal("instance_count"), 2.0);
    EXPECT_EQ(ReadReal("instance_id", 0), double(kTargetInstanceIdBase + 1));
    EXPECT_EQ(ReadReal("instance_id", 1), double(kTargetInstanceIdBase + 2));
    // Valid indexes run from 0 to the count less one. With two instances, 2 is the first index
    // past the end and gives -4, as does a negative one.
    EXPECT_EQ(ReadReal("instance_id", 2), -4.0);
    EXPECT_EQ(ReadReal("instance_id", -1), -4.0);
    EXPECT_EQ(ReadReal("room"), 4.0);

    // Taken apart before the locals are destroyed. They go in reverse order, second before first,
    // so first.roomNext would otherwise point at a dead instance for a moment.
    Room_SetCurrent(nullptr, -1);
    first.roomNext = nullptr;
    room.activeFirst = room.activeLast = nullptr;
    room.activeCount = 0;
}

TEST_F(GameVariablesTest, RoomOrderEnds)
{
    // The numbers are out of order on purpose: first and last mean positions in the room order (3
    // and 2), not the lowest and highest room number.
    const int32_t order[] = {3, 1, 2};
    Room_SetOrder(order, 3);
    EXPECT_EQ(ReadReal("room_first"), 3.0);
    EXPECT_EQ(ReadReal("room_last"), 2.0);
}

TEST_F(GameVariablesTest, WritingRoomAsksForTheRoomAndChecksIt)
{
    // 9.4 becomes room 9. The request is stored before the check raises, so the code is still 9
    // after the error.
    EXPECT_EQ(ErrorOf([] { WriteReal("room", 9.4); }), "Unexisting room number: 9");
    EXPECT_EQ(g_run.RoomChangeCode, 9);

    g_run.RoomChangeCode = kRoomChangeNone;
    // With errors suppressed nothing is raised, and the request for the missing room turns into
    // the abort code.
    Error_SetSuppressed(true);
    WriteReal("room", 9.0);
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeAbort);
}

// ---- Time ------------------------------------------------------------------------------------------

TEST_F(GameVariablesTest, FpsReadsTheFramesCountedAndFpsRealTheMeasuredRate)
{
    g_FrameState.fps = 42;
    // 29.5 has an exact float form, so the comparison as a double needs no tolerance.
    FpsReal_Set(29.5f);
    EXPECT_EQ(ReadReal("fps"), 42.0);
    EXPECT_EQ(ReadReal("fps_real"), 29.5);
}

bool FixedDate(struct tm* out)
{
    *out = {};
    // tm counts years from 1900 and months from 0, so 126 and 11 must come out as 2026 and 12.
    out->tm_year = 126; // 2026
    out->tm_mon = 11;   // December
    out->tm_mday = 14;
    // This date is really a Monday, which would be 1. Reading back 0 shows that the weekday is
    // taken from this field and not worked out from the date.
    out->tm_wday = 0;
    out->tm_hour = 13;
    out->tm_min = 5;
    out->tm_sec = 59;
    return true;
}

TEST_F(GameVariablesTest, CalendarFieldsAreTheScriptsNumbers)
{
    GameVariableServices services = {};
    services.nowAsTm = FixedDate;
    GameVariables_SetServices(&services);
    const struct
    {
        const char* name;
        double value;
    } cases[] = {
        {"current_year", 2026}, {"current_month", 12}, {"current_day", 14},    {"current_weekday", 0},
        {"current_hour", 13},   {"current_minute", 5}, {"current_second", 59},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadReal(c.name), c.value) << c.name;
}

TEST_F(GameVariablesTest, CalendarWithoutTheDateServiceIsLocalTime)
{
    // The year is read before the test asks the clock itself, so it can be one lower than the
    // clock's year but not higher.
    const double year = ReadReal("current_year");
    const time_t seconds = time(nullptr);
    struct tm now = {};
    localtime_r(&seconds, &now);
    // A run across New Year's midnight may see either year.
    EXPECT_GE(year, now.tm_year + 1900 - 1);
    EXPECT_LE(year, now.tm_year + 1900);
    const double month = ReadReal("current_month");
    EXPECT_GE(month, 1.0);
    EXPECT_LE(month, 12.0);
}

// ---- Mouse and keyboard ------------------------------------------------------------------------------

TEST_F(GameVariablesTest, MouseButtonsStoreOnlyButtonsOneToFive)
{
    WriteReal("mouse_button", 3);
    EXPECT_EQ(ReadReal("mouse_button"), 3.0);
    // 0 and 6 are the values just outside the range on either side. Both are ignored, and the
    // earlier 3 stays.
    WriteReal("mouse_button", 0);
    EXPECT_EQ(ReadReal("mouse_button"), 3.0);
    WriteReal("mouse_button", 6);
    EXPECT_EQ(ReadReal("mouse_button"), 3.0);

    WriteReal("mouse_lastbutton", 5);
    WriteReal("mouse_lastbutton", -1);
    EXPECT_EQ(ReadReal("mouse_lastbutton"), 5.0);
}

TEST_F(GameVariablesTest, KeyboardKeyStoresOnlyKeyCodes)
{
    WriteReal("keyboard_key", 65);
    EXPECT_EQ(ReadReal("keyboard_key"), 65.0);
    // Values outside the key codes are dropped without an error and are not clamped, so 65 is
    // still there.
    WriteReal("keyboard_key", 300);
    WriteReal("keyboard_key", -1);
    EXPECT_EQ(ReadReal("keyboard_key"), 65.0);
}

TEST_F(GameVariablesTest, LastKeyIsStoredAndTheHeldKeyReadsZeroAfterTheNextUpdate)
{
    IO_KeyPress(70);
    // A key press goes to the live layer first, and reads see it only once the snapshot has copied
    // it to the frame.
    IO_SnapshotFrame();
    EXPECT_EQ(ReadReal("keyboard_key"), 70.0);

    WriteReal("keyboard_lastkey", 66);
    EXPECT_EQ(ReadReal("keyboard_lastkey"), 66.0);
    // No key was pressed since, so the held key falls to 0, while the last key keeps the 66
    // written by the test.
    IO_SnapshotFrame();
    EXPECT_EQ(ReadReal("keyboard_key"), 0.0);
    EXPECT_EQ(ReadReal("keyboard_lastkey"), 66.0);
}

TEST_F(GameVariablesTest, LastCharIsOneCharacterText)
{
    EXPECT_EQ(ReadText("keyboard_lastchar"), "");
    WriteText("keyboard_lastchar", "AB");
    EXPECT_EQ(ReadText("keyboard_lastchar"), "A");
    // A number is ignored here and the "A" stays, unlike keyboard_string, which a number empties.
    WriteReal("keyboard_lastchar", 66);
    EXPECT_EQ(ReadText("keyboard_lastchar"), "A");
    // The first byte of "é" (0xC3) becomes the character, written back as UTF-8.
    WriteText("keyboard_lastchar", "\xC3\xA9");
    // Byte 0xC3 is taken as character U+00C3. In UTF-8 its bits split into 00011 and 000011, which
    // gives the bytes C3 83.
    EXPECT_EQ(ReadText("keyboard_lastchar"), "\xC3\x83");
}

TEST_F(GameVariablesTest, KeyboardStringTakesTextAndOtherValuesEmptyIt)
{
    WriteText("keyboard_string", "h\xC3\xA9llo");
    EXPECT_EQ(ReadText("keyboard_string"), "h\xC3\xA9llo");
    WriteReal("keyboard_string", 12);
    EXPECT_EQ(ReadText("keyboard_string"), "");

    // Ten characters over the limit. The text is cut to kIOTextMaxChars and not refused, and each
    // 'x' is one byte, so characters and bytes count the same.
    const std::string longText(kIOTextMaxChars + 10, 'x');
    WriteText("keyboard_string", longText.c_str());
    EXPECT_EQ(ReadText("keyboard_string"), std::string(kIOTextMaxChars, 'x'));
}

// The device number is added to x, so the expected 100.5 also proves that device 0 was asked for.
// The fractions show that the position is not rounded.
bool RoomMouse(int32_t device, float* x, float* y)
{
    *x = 100.5f + float(device);
    *y = 7.25f;
    return true;
}

TEST_F(GameVariablesTest, MousePositionIsTheRoomPositionOrTheWindowsWithoutViews)
{
    IO_SetMousePosition(12, 34);
    // The position set above reaches the variables with the snapshot, as key presses do.
    IO_SnapshotFrame();
    EXPECT_EQ(ReadReal("mouse_x"), 12.0);
    EXPECT_EQ(ReadReal("mouse_y"), 34.0);

    GameVariableServices services = {};
    services.mouseRoomPosition = RoomMouse;
    GameVariables_SetServices(&services);
    EXPECT_EQ(ReadReal("mouse_x"), 100.5);
    EXPECT_EQ(ReadReal("mouse_y"), 7.25);
}

// ---- Surfaces ------------------------------------------------------------------------------------------

bool SurfaceMade(int32_t* id)
{
    *id = 7;
    return true;
}

// Writes an id and still reports failure, so the test can show that the 99 is ignored when the
// result is false.
bool SurfaceNotMade(int32_t* id)
{
    *id = 99;
    return false;
}

TEST_F(GameVariablesTest, ApplicationSurfaceBeforeAndAfterItExists)
{
    EXPECT_EQ(ReadReal("application_surface"), double(kApplicationSurfaceNotMade));
    // Fixes the exact bit pattern. As a signed 32-bit number it is negative, and that is the value
    // scripts read.
    EXPECT_EQ(kApplicationSurfaceNotMade, int32_t(0xFEEEDEADu));

    GameVariableServices services = {};
    services.applicationSurface = SurfaceNotMade;
    GameVariables_SetServices(&services);
    EXPECT_EQ(ReadReal("application_surface"), double(kApplicationSurfaceNotMade));
    services.applicationSurface = SurfaceMade;
    GameVariables_SetServices(&services);
    EXPECT_EQ(ReadReal("application_surface"), 7.0);
}

} // namespace

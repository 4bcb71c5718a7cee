/*
 * Checks the input layer, which keeps two copies of its state: device events and typed characters
 * change a live layer, and IO_Update copies that into the frame layer that the getters read. A
 * test therefore sends events, calls IO_Update as one step, and then compares the down, pressed
 * and released flags. Setters and clearing calls work on the frame layer at once, and several
 * tests take a further step to show that the live layer changed too. The later tests drive
 * on-screen keys from touches, save, load and draw them through stub graphics services, and count
 * gamepad hook calls. The state is global to the process, so the fixture starts and ends input
 * around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/InputRecord.h"

namespace
{

constexpr unsigned long kXShiftL = 0xFFE1;
constexpr unsigned long kXShiftR = 0xFFE2;
constexpr unsigned long kXControlR = 0xFFE4;
constexpr unsigned long kXLeft = 0xFF51;
constexpr unsigned long kXRight = 0xFF53;

// Input started as the runner starts it, with one step taken so that the
// process's first snapshot (which drops earlier input) is behind us.
class InputTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        InputRecord_ClearOptions();
        IO_Init();
        // Set before the step, so that the frame layer starts at 0, 0 as well.
        // MousePositionReachesDeviceZeroAtTheStep reads 0 before its own step and depends on this.
        IO_SetMousePosition(0, 0);
        IO_Update();
        IO_Clear();
    }
    void TearDown() override
    {
        IO_End();
        // Some tests install services whose functions use this file's statics. They are removed
        // here so that a later test is not transformed or drawn through them.
        IO_SetGraphicsServices(nullptr);
        // TouchPressesHoldsAndReleasesWithoutRemap leaves 65 mapped to 66 and relies on this line
        // to undo it.
        IO_KeyMapReset();
        IO_Clear();
    }

    // Sends both events with no step between them, so the next IO_Update sees the press and the
    // release together.
    static void Tap(unsigned long keysym, int character)
    {
        IO_KeyDown(keysym, character);
        IO_KeyUp(keysym, character);
    }
    // Sends one character per byte, so the text should be ASCII. A multi-byte UTF-8 character
    // would arrive as several separate characters.
    static void Type(const std::string& text)
    {
        for (char c : text)
            IO_CharInput(0, c);
    }
    // The three flags of a key or button as read after a step. Comparing them as one value also
    // catches a flag that should have stayed 0: {0, 1, 1} means tapped within the step, {1, 0, 0}
    // means held since an earlier one.
    struct KeyState
    {
        int down;
        int pressed;
        int released;
        bool operator==(const KeyState&) const = default;
    };
    static KeyState Key(int key) { return {IO_KeyCheck(key), IO_KeyCheckPressed(key), IO_KeyCheckReleased(key)}; }
    // Reads device 0, the device that IO_MouseDown and IO_MouseUp feed. Buttons count from 1.
    static KeyState Button(int button)
    {
        return {IO_MouseButtonDown(button, 0), IO_MouseButtonPressed(button, 0), IO_MouseButtonReleased(button, 0)};
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Key codes

TEST(InputKeysym, TableAndCharacterFallback)
{
    // An X11 keysym, the character that came with it (0 for none), and the key code expected from
    // the two.
    struct Case
    {
        unsigned long keysym;
        int character;
        int key;
    };
    // The table is searched by keysym before the character is considered. '#' is character 35 but
    // gives 222, and '-' gives 189 from 0x002D but 109 from the keypad's 0xFFAD. Two keysyms may
    // share a code: the keypad's 0xFF9E and 0xFFB0 both give 96, whether or not a digit came
    // along.
    const Case cases[] = {
        {0x0012, 0, 93},
        {0x0020, ' ', 32},
        {0x0023, '#', 222},
        {0x0027, '\'', 192},
        {0x002C, ',', 188},
        {0x002D, '-', 189},
        {0x002E, '.', 190},
        {0x002F, '/', 191},
        {0x003B, ';', 186},
        {0x003D, '=', 187},
        {0x005B, '[', 219},
        {0x005C, '\\', 220},
        {0x005D, ']', 221},
        {0x0060, '`', 223},
        {0xFE03, 0, 165},
        {0xFFEA, 0, 165},
        {0xFF08, 8, 8},
        {0xFF09, 9, 9},
        {0xFF0D, 13, 13},
        {0xFF13, 0, 19},
        {0xFF1B, 27, 27},
        {0xFF50, 0, 36},
        {0xFF51, 0, 37},
        {0xFF52, 0, 38},
        {0xFF53, 0, 39},
        {0xFF54, 0, 40},
        {0xFF55, 0, 33},
        {0xFF56, 0, 34},
        {0xFF57, 0, 35},
        {0xFF63, 0, 45},
        {0xFF67, 0, 93},
        {0xFF9E, 0, 96},
        {0xFFB0, '0', 96},
        {0xFF9C, 0, 97},
        {0xFF99, 0, 98},
        {0xFF9B, 0, 99},
        {0xFF96, 0, 100},
        {0xFF9D, 0, 101},
        {0xFF98, 0, 102},
        {0xFF95, 0, 103},
        {0xFF97, 0, 104},
        {0xFF9A, 0, 105},
        {0xFFB9, '9', 105},
        {0xFFAA, '*', 106},
        {0xFFAB, '+', 107},
        {0xFFAD, '-', 109},
        {0xFF9F, 0, 110},
        {0xFFAE, '.', 110},
        {0xFFAF, '/', 111},
        {0xFFBE, 0, 112},
        {0xFFC7, 0, 121},
        {0xFFC8, 0, 128},
        {0xFFC9, 0, 129},
        {0xFFE1, 0, 160},
        {0xFFE2, 0, 161},
        {0xFFE3, 0, 162},
        {0xFFE4, 0, 163},
        {0xFFE5, 0, 20},
        {0xFFE9, 0, 164},
        {0xFFEB, 0, 91},
        {0xFFEC, 0, 92},
        {0xFFFF, 127, 46},
        // Not in the table: the character in upper case, or 0.
        {0x0061, 'a', 65},
        {0x005A, 'Z', 90},
        {0x0031, '1', 49},
        {0x0021, '!', 33},
        {0x1008FF11, 0, 0},
        {0x00E9, 0xE9, 0xE9}, // toupper in the C locale leaves it
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IO_KeysymToKey(c.keysym, c.character), c.key) << std::hex << c.keysym;
    }
}

// With shift held, the 1 key arrives as keysym 0x21 with '!'. That is not in the table, so the
// character fallback gives 33 and not the 49 of an unshifted 1. The shift key went down first, so
// IO_GetKey reports the later key.
TEST_F(InputTest, ShiftOneGivesThirtyThree)
{
    IO_KeyDown(kXShiftL, 0);
    IO_KeyDown(0x0021, '!');
    IO_Update();
    EXPECT_EQ(IO_GetKey(), 33);
    EXPECT_EQ(Key(33), (KeyState{1, 1, 0}));
}

// Code 0 is an ordinary slot, so the press is recorded there. IO_GetKey also returns 0 when
// nothing is held, which means that just the flags of key 0 tell the two cases apart.
TEST_F(InputTest, UnknownKeyWithoutCharacterIsKeyZero)
{
    IO_KeyDown(0x1008FF11, 0);
    IO_Update();
    EXPECT_EQ(Key(0), (KeyState{1, 1, 0}));
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 0);
}

// ---------------------------------------------------------------------------
// Key life cycle

TEST_F(InputTest, PressHoldReleaseAcrossSteps)
{
    IO_KeyDown(kXLeft, 0);
    EXPECT_EQ(Key(37), (KeyState{0, 0, 0})) << "live input reaches scripts only at the next step";
    IO_Update();
    EXPECT_EQ(Key(37), (KeyState{1, 1, 0}));
    EXPECT_EQ(IO_GetKey(), 37);
    EXPECT_EQ(IO_GetLastKey(), 37);
    IO_Update();
    EXPECT_EQ(Key(37), (KeyState{1, 0, 0}));
    IO_KeyUp(kXLeft, 0);
    IO_Update();
    EXPECT_EQ(Key(37), (KeyState{0, 0, 1}));
    // The current key falls back to 0 once nothing is held, while the last key keeps the most
    // recent press.
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 37);
    IO_Update();
    EXPECT_EQ(Key(37), (KeyState{0, 0, 0}));
}

// Down is the state at the end of a step, while pressed and released are events gathered during
// it. That is why a tap between two steps reads {0, 1, 1} and is not lost, for keys and mouse
// buttons alike.
TEST_F(InputTest, TapShorterThanOneStepIsPressedAndReleasedInOneStep)
{
    Tap(kXRight, 0);
    IO_MouseDown(1);
    IO_MouseUp(1);
    IO_Update();
    EXPECT_EQ(Key(39), (KeyState{0, 1, 1}));
    EXPECT_EQ(Button(1), (KeyState{0, 1, 1}));
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetMouseLastButton(0), 1);
    IO_Update();
    EXPECT_EQ(Key(39), (KeyState{0, 0, 0}));
    EXPECT_EQ(Button(1), (KeyState{0, 0, 0}));
}

// The key is down at the end of both steps, so comparing the down states would show no change.
// Both events must still be reported, which gives {1, 1, 1}.
TEST_F(InputTest, ReleaseThenPressInOneStepStaysDown)
{
    IO_KeyDown(kXLeft, 0);
    IO_Update();
    IO_KeyUp(kXLeft, 0);
    IO_KeyDown(kXLeft, 0);
    IO_Update();
    EXPECT_EQ(Key(37), (KeyState{1, 1, 1}));
}

// Releasing the current key, 39, hands the role back to 37, which is still held. That is not a new
// press, so the last key stays 39.
TEST_F(InputTest, LaterKeyReleasedReturnsToEarlierHeldKey)
{
    IO_KeyDown(kXLeft, 0);
    IO_KeyDown(kXRight, 0);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), 39);
    IO_KeyUp(kXRight, 0);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), 37);
    EXPECT_EQ(IO_GetLastKey(), 39);
    IO_KeyUp(kXLeft, 0);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), 0);
}

// 37 goes up while 39 is the current key. When 39 then goes up, the fallback must not bring back
// 37, which is no longer held.
TEST_F(InputTest, EarlierKeyReleasedFirstLeavesNoKeyAfterwards)
{
    IO_KeyDown(kXLeft, 0);
    IO_KeyDown(kXRight, 0);
    IO_KeyUp(kXLeft, 0);
    IO_KeyUp(kXRight, 0);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), 0);
}

// No row of the keysym table gives 16 or 17. They are worked out from the left and right halves,
// here 160 for 16 and 163 for 17, and they follow the half through pressed, held and released.
TEST_F(InputTest, ModifierHalvesFoldIntoCombinedKey)
{
    IO_KeyDown(kXShiftL, 0);
    IO_KeyDown(kXControlR, 0);
    IO_Update();
    EXPECT_EQ(Key(160), (KeyState{1, 1, 0}));
    EXPECT_EQ(Key(16), (KeyState{1, 1, 0}));
    EXPECT_EQ(Key(163), (KeyState{1, 1, 0}));
    EXPECT_EQ(Key(17), (KeyState{1, 1, 0})) << "the right half counts when the left one is up";
    EXPECT_EQ(Key(18), (KeyState{0, 0, 0}));
    IO_Update();
    EXPECT_EQ(Key(16), (KeyState{1, 0, 0}));
    IO_KeyUp(kXShiftL, 0);
    IO_Update();
    EXPECT_EQ(Key(160), (KeyState{0, 0, 1}));
    EXPECT_EQ(Key(16), (KeyState{0, 0, 1}));
    EXPECT_EQ(Key(17), (KeyState{1, 0, 0}));
}

TEST_F(InputTest, BothShiftHalvesHeldKeepShiftDownUntilTheLastGoes)
{
    IO_KeyDown(kXShiftL, 0);
    IO_KeyDown(kXShiftR, 0);
    IO_Update();
    IO_KeyUp(kXShiftL, 0);
    IO_Update();
    // Just the down flag is checked in this step, where one half has gone up and the other is
    // still held. The test leaves open what the other two flags of 16 report here.
    EXPECT_EQ(IO_KeyCheck(16), 1);
    IO_KeyUp(kXShiftR, 0);
    IO_Update();
    EXPECT_EQ(Key(16), (KeyState{0, 0, 1}));
}

TEST_F(InputTest, RemapAppliesToDevicesNotToOutOfTableCodes)
{
    IO_KeyMapSet(65, 66);
    EXPECT_EQ(IO_KeyMapGet(65), 66);
    EXPECT_EQ(IO_KeyMapGet(300), 300);
    IO_KeyMapSet(300, 1); // ignored
    EXPECT_EQ(IO_KeyMapGet(300), 300);
    // The device event for 'a' and the direct IO_KeyPress(65) must both pass through the map. If
    // either skipped it, 65 would be down as well.
    IO_KeyDown(0x0061, 'a');
    IO_KeyPress(65);
    IO_Update();
    EXPECT_EQ(IO_KeyCheck(66), 1);
    EXPECT_EQ(IO_KeyCheck(65), 0);
    EXPECT_EQ(IO_GetKey(), 66);
    // The source code 67 is in range, so the mapping is stored. The press then yields 400, which
    // has no slot, so neither 67 nor the current key changes.
    IO_KeyMapSet(67, 400); // remapped out of range: dropped
    IO_KeyPress(67);
    IO_Update();
    EXPECT_EQ(IO_KeyCheck(67), 0);
    EXPECT_EQ(IO_GetKey(), 66);
    IO_KeyMapReset();
    EXPECT_EQ(IO_KeyMapGet(65), 65);
}

// Clearing keys resets the flags, the current and last key and the last character, but not the
// keyboard string. IO_Clear goes further and empties the string too, as
// ClearLeavesOtherDevicesUntouched shows.
TEST_F(InputTest, KeyClearAndClearAllKeepTheTypedText)
{
    IO_KeyDown(kXLeft, 0);
    IO_KeyDown(kXRight, 0);
    Type("ok");
    IO_Update();
    IO_KeyClear(37);
    EXPECT_EQ(Key(37), (KeyState{0, 0, 0}));
    EXPECT_EQ(IO_KeyCheck(39), 1);
    IO_KeyClearAll();
    EXPECT_EQ(IO_KeyCheck(39), 0);
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(IO_GetLastChar(), 0);
    EXPECT_STREQ(IO_GetKeyboardString(), "ok");
    IO_Update();
    EXPECT_EQ(IO_KeyCheck(39), 0) << "the live layer was cleared too";
}

// Keys run from 0 to 255, buttons from 1 to 5 and devices from 0 to 9. The loops use the values
// just outside each range, plus some further out.
TEST_F(InputTest, OutOfRangeReadsAreZeroAndWritesIgnored)
{
    for (int key : {-1, 256, 100000})
    {
        EXPECT_EQ(IO_KeyCheck(key), 0);
        EXPECT_EQ(IO_KeyCheckPressed(key), 0);
        EXPECT_EQ(IO_KeyCheckReleased(key), 0);
        IO_KeyClear(key);
        IO_KeyPress(key);
        IO_KeyRelease(key);
    }
    for (int button : {0, 6, -3})
    {
        EXPECT_EQ(IO_MouseButtonDown(button, 0), 0);
        IO_MouseClear(button, 0);
    }
    for (int device : {-1, 10})
    {
        EXPECT_EQ(IO_GetMouseButton(device), 0);
        EXPECT_EQ(IO_MouseWheelUp(device), 0);
        EXPECT_EQ(IO_GetMouseX(device), 0);
        IO_SetMouseButton(1, device);
        IO_MouseClearDevice(device);
    }
    // 256 is refused and 65 accepted. The second half shows that the 0 came from the range check
    // and not from a setter that does nothing.
    IO_SetKey(256);
    EXPECT_EQ(IO_GetKey(), 0);
    IO_SetKey(65);
    EXPECT_EQ(IO_GetKey(), 65);
}

// These setters write both layers. Had they written just the frame layer, the next IO_Update would
// copy the old live values over 90 and 'q'.
TEST_F(InputTest, SetLastKeyAndLastCharReachBothLayers)
{
    // Pressed but not yet stepped, so 37 is the current key in the live layer alone. IO_SetLastKey
    // has to clear it there, or it would show up after the step.
    IO_KeyDown(kXLeft, 0);
    IO_SetLastKey(90);
    IO_SetLastChar('q');
    EXPECT_EQ(IO_GetLastKey(), 90);
    EXPECT_EQ(IO_GetLastChar(), 'q');
    IO_Update();
    EXPECT_EQ(IO_GetLastKey(), 90);
    EXPECT_EQ(IO_GetKey(), 0) << "setting the last key clears the live current key";
    EXPECT_EQ(IO_GetLastChar(), 'q');
}

// ---------------------------------------------------------------------------
// Mouse

TEST_F(InputTest, EngineButtonsMapToButtonsOneToFive)
{
    // The engine reports the wheel as buttons 4 and 5, so its numbering jumps from 3 to 8. Engine
    // buttons 8 and 9 therefore become buttons 4 and 5.
    const int engine[] = {1, 2, 3, 8, 9};
    for (int i = 0; i < 5; ++i)
    {
        IO_MouseDown(engine[i]);
        IO_Update();
        EXPECT_EQ(Button(i + 1), (KeyState{1, 1, 0})) << engine[i];
        EXPECT_EQ(IO_GetMouseButton(0), i + 1);
        IO_MouseUp(engine[i]);
        IO_Update();
        EXPECT_EQ(Button(i + 1), (KeyState{0, 0, 1})) << engine[i];
        EXPECT_EQ(IO_GetMouseButton(0), 0);
        EXPECT_EQ(IO_GetMouseLastButton(0), i + 1);
    }
    // Numbers without a mapping must be dropped. The loop above released its last button, so a
    // current button other than 0 could come from nowhere but this press.
    for (int unknown : {0, 6, 7, 10})
    {
        IO_MouseDown(unknown);
        IO_Update();
        EXPECT_EQ(IO_GetMouseButton(0), 0) << unknown;
    }
}

// Engine buttons 4 and 5 are wheel notches. Up and down are separate flags, so both can be set in
// one step, and a release adds nothing: after IO_MouseUp(5) the next step reads 0 for both.
TEST_F(InputTest, WheelFlagsLastOneStepAndSetNoButtons)
{
    IO_MouseDown(4);
    IO_MouseUp(4);
    IO_MouseDown(5);
    IO_Update();
    EXPECT_EQ(IO_MouseWheelUp(0), 1);
    EXPECT_EQ(IO_MouseWheelDown(0), 1);
    for (int b = 1; b <= 5; ++b)
        EXPECT_EQ(Button(b), (KeyState{0, 0, 0})) << b;
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    IO_MouseUp(5);
    IO_Update();
    EXPECT_EQ(IO_MouseWheelUp(0), 0);
    EXPECT_EQ(IO_MouseWheelDown(0), 0);
}

// The step copies the position to device 0 and to the frame's own mouseX and mouseY. A negative
// coordinate passes through without being clamped to 0.
TEST_F(InputTest, MousePositionReachesDeviceZeroAtTheStep)
{
    IO_SetMousePosition(123, -4);
    EXPECT_EQ(IO_GetMouseX(0), 0);
    IO_Update();
    EXPECT_EQ(IO_GetMouseX(0), 123);
    EXPECT_EQ(IO_GetMouseY(0), -4);
    EXPECT_EQ(g_FrameInput.mouseX, 123);
    EXPECT_EQ(g_FrameInput.mouseY, -4);
}

TEST_F(InputTest, MouseClearAndSetters)
{
    IO_MouseDown(1);
    IO_MouseDown(3);
    IO_Update();
    IO_MouseClear(1, 0);
    EXPECT_EQ(Button(1), (KeyState{0, 0, 0}));
    IO_Update();
    EXPECT_EQ(Button(1), (KeyState{0, 0, 0})) << "device 0's live bytes are cleared too";
    // Button 3 was not cleared, so it is still down, and its press belongs to the earlier step.
    EXPECT_EQ(Button(3), (KeyState{1, 0, 0}));
    IO_SetMouseButton(2, 0);
    IO_SetMouseLastButton(5, 0);
    IO_SetMouseButton(7, 0); // ignored
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_EQ(IO_GetMouseLastButton(0), 5);
    IO_MouseClearDevice(0);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    IO_Update();
    EXPECT_EQ(Button(3), (KeyState{0, 0, 0}));
}

TEST_F(InputTest, ClearLeavesOtherDevicesUntouched)
{
    // The engine's mouse events go to device 0, so the state of devices 3 and 9 is written
    // straight into the frame layer. It has to survive both the step and IO_Clear.
    g_FrameInput.mouse[3].button = 2;
    // The array counts from 0 while buttons count from 1, so down[1] is button 2.
    g_FrameInput.mouse[3].down[1] = 1;
    g_FrameInput.mouse[9].lastButton = 4;
    IO_MouseDown(1);
    IO_KeyDown(kXLeft, 0);
    Type("abc");
    IO_Update();
    IO_Clear();
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_MouseButtonDown(1, 0), 0);
    EXPECT_EQ(IO_KeyCheck(37), 0);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetMouseButton(3), 2);
    EXPECT_EQ(IO_MouseButtonDown(2, 3), 1);
    EXPECT_EQ(IO_GetMouseLastButton(9), 4);
    IO_Update();
    EXPECT_EQ(IO_MouseButtonDown(1, 0), 0) << "the live layer was cleared too";
    EXPECT_EQ(IO_GetKey(), 0);
    // IO_Clear leaves these devices alone, so the fixture's clean-up would not reset them and
    // later tests would inherit the values.
    g_FrameInput.mouse[3] = FrameMouse{};
    g_FrameInput.mouse[9] = FrameMouse{};
}

// ---------------------------------------------------------------------------
// Typed text

TEST_F(InputTest, TypedTextTakesPrintablesAndBackspace)
{
    Type("Hi");
    IO_CharInput(0, 9);   // tab: not text
    IO_CharInput(0, 127); // stored
    IO_CharInput(0, 8);   // removes 127
    IO_CharInput(0, '!');
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "Hi!");
    EXPECT_EQ(IO_GetLastChar(), '!');
    IO_CharInput(0, 0); // no character: the last character stays
    IO_Update();
    EXPECT_EQ(IO_GetLastChar(), '!');
    // The text holds three characters, so the last two backspaces meet an empty text and must do
    // nothing. A backspace still counts as the last character, hence the 8 below.
    for (int i = 0; i < 5; ++i)
        IO_CharInput(0, 8);
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetLastChar(), 8);
    // Where char is signed this argument is negative. It is taken as the byte 0xE9, stored as that
    // code point, and read back as the two UTF-8 bytes C3 A9.
    IO_CharInput(0, char(0xE9)); // Latin-1 byte as a code point
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "\xC3\xA9");
}

TEST_F(InputTest, FullTextRestartsAndKeepsShowingNewTyping)
{
    std::string typed;
    for (int i = 0; i < 1023; ++i)
        typed += char('a' + i % 26);
    Type(typed);
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), typed) << "1,023 characters fit";
    IO_CharInput(0, 'X');
    IO_Update();
    // The character that finds the text full starts it afresh after the last one kept. The 1,023rd
    // letter has index 1022, and 1022 % 26 is 8, so the kept letter is 'i' and the new text is
    // "iX".
    const std::string restarted = std::string(1, typed.back()) + "X";
    EXPECT_EQ(std::string(IO_GetKeyboardString()), restarted);
    Type("yz");
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), restarted + "yz");
    // Long typing never leaves the text empty or stale.
    for (int i = 0; i < 5000; ++i)
    {
        IO_CharInput(0, 'a' + i % 26);
        // Up to 997 characters build up between two steps, so the restart also happens inside the
        // live layer. The gap is shorter than a full text, so the samples fall at different fill
        // levels.
        if (i % 997 == 0)
        {
            IO_Update();
            const std::string now = IO_GetKeyboardString();
            ASSERT_FALSE(now.empty()) << i;
            EXPECT_EQ(now.back(), char('a' + i % 26)) << i;
        }
    }
}

// Text is held as code points, so the setter decodes UTF-8 and the getter encodes it again. The
// string has characters of one, two, three and four bytes. The '!' typed afterwards shows that the
// setter reached the live layer, to which typing is added.
TEST_F(InputTest, KeyboardStringSetterRoundTripsUtf8)
{
    IO_SetKeyboardString("h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80");
    IO_CharInput(0, '!');
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80!");
    // Null acts as an empty text. The 'a' that follows comes out alone, so the live layer was
    // emptied as well.
    IO_SetKeyboardString(nullptr);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    IO_CharInput(0, 'a');
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "a");
    IO_ClearKeyboardString();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(InputTest, LongestTextOfFourByteCharactersFitsTheBuffer)
{
    std::string emoji;
    for (int i = 0; i < 1100; ++i)
        emoji += "\xF0\x9F\x98\x80";
    // The limit counts characters, not bytes: 1,024 characters of four bytes make 4,096 bytes, and
    // no character is split by the cut.
    IO_SetKeyboardString(emoji.c_str());
    const std::string out = IO_GetKeyboardString();
    EXPECT_EQ(out, emoji.substr(0, 4 * kIOTextMaxChars)) << "cut at 1,024 characters, never short of room";
    IO_CharInput(0, 'z'); // a full text restarts
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "\xF0\x9F\x98\x80z");
}

TEST_F(InputTest, DamagedCodePointsComeOutAsReplacementCharacters)
{
    // Fills the frame text with values that are not code points: negative in even slots, above
    // 0x10FFFF in odd ones. Each one read must come out as U+FFFD, three bytes long. No slot holds
    // a 0 to end the text, so the getter has to stop at kIOTextMaxChars by itself.
    for (int i = 0; i < kIOTextSlots; ++i)
        g_FrameInput.text[i] = i % 2 == 0 ? -5 : 0x7FFFFFFF;
    const std::string out = IO_GetKeyboardString();
    EXPECT_EQ(out.size(), size_t(3 * kIOTextMaxChars));
    EXPECT_EQ(out.substr(0, 3), "\xEF\xBF\xBD");
    IO_ClearKeyboardString();
}

// ---------------------------------------------------------------------------
// Virtual keys

namespace
{

float s_guiMatrix[16];
IODrawArea s_area;
std::vector<float> s_vertices; // x, y of every vertex drawn
std::vector<uint32_t> s_colours;
// Begin2D adds one and End2D takes one away. A value of 1 inside Claim shows that the request came
// between them, and 0 after drawing shows that they were paired.
int s_overlayDepth;
uint8_t s_batch[64 * 24];

void GuiMatrix(float m[16])
{
    memcpy(m, s_guiMatrix, sizeof s_guiMatrix);
}
void DrawArea(IODrawArea* out)
{
    *out = s_area;
}
void Begin2D()
{
    ++s_overlayDepth;
}
void End2D()
{
    --s_overlayDepth;
}
// Acts as the vertex allocator and checks the request: no texture, and six vertices of 24 bytes
// for one rectangle. It hands out the start of s_batch on every call, so a second visible key
// would overwrite the first.
void* Claim(int primitive, void* texture, int stride, int count)
{
    EXPECT_EQ(primitive, 4);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(stride, 24);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(s_overlayDepth, 1);
    return s_batch;
}

} // namespace

class VirtualKeyTest : public InputTest
{
  protected:
    // Puts touch 0 at a window position. A step leaves the touch's state at 0, so a test calls
    // this again before each step in which the finger is meant to be down.
    static void Touch(int x, int y) { g_TouchPoints[0] = TouchPoint{-1, x, y, {0, 0}}; }
};

TEST_F(VirtualKeyTest, TouchPressesHoldsAndReleasesWithoutRemap)
{
    IO_KeyMapSet(65, 66);
    const int handle = VirtualKey_Add(10, 20, 30, 40, 65);
    // Handles are the slot number plus one, so the first key gets handle 1 and sits in slot 0.
    ASSERT_EQ(handle, 1);
    EXPECT_EQ(g_pVirtualKeys[0].right, 40);
    EXPECT_EQ(g_pVirtualKeys[0].bottom, 60);
    Touch(10, 20); // left and top are inside
    IO_Update();
    // A virtual key reports its press in one step and goes down in the next. A device key, by
    // contrast, reads {1, 1, 0} in the step of its press.
    EXPECT_EQ(Key(65), (KeyState{0, 1, 0})) << "not down in the step of its press";
    EXPECT_EQ(g_TouchPoints[0].state, 0);
    Touch(39, 59);
    IO_Update();
    EXPECT_EQ(Key(65), (KeyState{1, 0, 0}));
    Touch(40, 59); // right is outside
    IO_Update();
    EXPECT_EQ(Key(65), (KeyState{0, 0, 1}));
    EXPECT_EQ(IO_KeyCheck(66), 0);
}

TEST_F(VirtualKeyTest, ClearingTheStatesMakesAHeldKeyPressAgain)
{
    ASSERT_EQ(VirtualKey_Add(10, 20, 30, 40, 65), 1);
    Touch(15, 25);
    IO_Update();
    Touch(15, 25);
    IO_Update();
    EXPECT_EQ(Key(65), (KeyState{1, 0, 0})) << "held";
    // The finger has not moved, but the key's record of being held is gone, so the next touch
    // counts as a new press.
    VirtualKeys_ClearStates();
    Touch(15, 25);
    IO_Update();
    EXPECT_EQ(Key(65), (KeyState{0, 1, 0})) << "pressed again after the room change";
}

TEST_F(VirtualKeyTest, ButtonKeyAndGuiTransform)
{
    // A key code of 0 with a button number makes this key act as mouse button 2.
    const int slot = VirtualKey_Add(100, 100, 10, 10, 0) - 1;
    g_pVirtualKeys[slot].button = 2;
    // Window coordinates are halved into GUI coordinates.
    const float half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(s_guiMatrix, half, sizeof half);
    const IOGraphicsServices services{GuiMatrix, nullptr, nullptr, nullptr, nullptr};
    IO_SetGraphicsServices(&services);
    // 210 halves to 105, which lies between 100 and 110. Without the transform the touch would
    // miss the key.
    Touch(210, 210);
    IO_Update();
    EXPECT_EQ(Button(2), (KeyState{0, 1, 0}));
}

TEST_F(VirtualKeyTest, TableFullAndSlotsPastTheMaskNeverTouch)
{
    for (int i = 0; i < kVirtualKeyCount; ++i)
        ASSERT_EQ(VirtualKey_Add(0, 0, 10, 10, 65), i + 1);
    EXPECT_EQ(VirtualKey_Add(0, 0, 10, 10, 65), -1);
    // VirtualKey_Delete and VirtualKey_FindFree take and return slots, not handles, so freeing 5
    // makes 5 the next free slot.
    VirtualKey_Delete(5);
    EXPECT_EQ(VirtualKey_FindFree(), 5);
    VirtualKey_Delete(kVirtualKeyCount); // ignored
    VirtualKey_DeleteAll();
    EXPECT_EQ(VirtualKey_FindFree(), 0);
    // Slots 0 to kVirtualKeyMaskBits - 1 get key 0, and the next slot, the first one past the
    // mask, gets key 70. The rectangles are the same, so the touch at 5, 5 lies inside all of
    // them, yet 70 must stay unpressed.
    for (int i = 0; i <= kVirtualKeyMaskBits; ++i)
        VirtualKey_Add(0, 0, 10, 10, i < kVirtualKeyMaskBits ? 0 : 70);
    Touch(5, 5);
    IO_Update();
    EXPECT_EQ(IO_KeyCheckPressed(70), 0);
}

TEST_F(VirtualKeyTest, SaveAndLoadRoundTripAndRefuseBadBlocks)
{
    VirtualKey_Add(1, 2, 3, 4, 65);
    VirtualKey_Show(0);
    VirtualKey_Add(5, 6, 7, 8, 66);
    Buffer_Standard buffer(0, kBufferGrow, 1);
    VirtualKeys_Save(&buffer);
    // The marker and the count take 8 bytes, followed by 44 for each slot. The whole table is
    // saved, empty slots included.
    EXPECT_EQ(buffer.m_UsedSize, 8 + kVirtualKeyCount * 44);
    const VirtualKey first = g_pVirtualKeys[0];
    VirtualKey_DeleteAll();
    buffer.Seek(kBufferSeekStart, 0);
    ASSERT_TRUE(VirtualKeys_Load(&buffer));
    EXPECT_EQ(memcmp(&g_pVirtualKeys[0], &first, sizeof first), 0);
    EXPECT_EQ(g_pVirtualKeys[0].flags, kVirtualKeyInUse | kVirtualKeyVisible);
    EXPECT_EQ(g_pVirtualKeys[1].key, 66);
    EXPECT_EQ(g_pVirtualKeys[2].flags, 0);

    // A wrong marker, or a count the data does not hold, changes nothing.
    struct Bad
    {
        int32_t marker;
        int32_t count;
    };
    // The data below holds one slot. 851 is not the marker, a count of 2 asks for more than is
    // there, and -1 is negative. A refused load must leave both the table and the buffer position
    // as they were.
    for (const Bad& bad : {Bad{851, 1}, Bad{852, 2}, Bad{852, -1}})
    {
        Buffer_Standard block(0, kBufferGrow, 1);
        block.WriteBlock(&bad, sizeof bad, 1);
        const uint8_t slot[44] = {1};
        block.WriteBlock(slot, sizeof slot, 1);
        block.Seek(kBufferSeekStart, 0);
        EXPECT_FALSE(VirtualKeys_Load(&block)) << bad.marker << " " << bad.count;
        EXPECT_EQ(block.m_Position, 0);
        EXPECT_EQ(g_pVirtualKeys[1].key, 66);
    }
    // A shorter block empties the slots it does not reach; a longer one is
    // read to its end.
    for (int32_t count : {1, kVirtualKeyCount + 3})
    {
        Buffer_Standard block(0, kBufferGrow, 1);
        const int32_t head[2] = {kVirtualKeySaveMarker, count};
        block.WriteBlock(head, sizeof head[0], 2);
        for (int i = 0; i < count; ++i)
        {
            // A saved slot is two 16-bit words, flags and id, then ten 32-bit fields, of which the
            // ninth is the key: 2 * 2 + 10 * 4 = 44 bytes.
            const uint16_t words[2] = {1, uint16_t(i)};
            const int32_t fields[10] = {0, 0, 1, 1, 1, 1, 0, 0, 80, 0};
            block.WriteBlock(words, sizeof words[0], 2);
            block.WriteBlock(fields, sizeof fields[0], 10);
        }
        block.Seek(kBufferSeekStart, 0);
        ASSERT_TRUE(VirtualKeys_Load(&block));
        // The slots that do not fit the table still have to be read past, so that whatever follows
        // in the buffer starts at the right place.
        EXPECT_EQ(block.m_Position, block.m_UsedSize);
        EXPECT_EQ(g_pVirtualKeys[0].key, 80);
        EXPECT_EQ(g_pVirtualKeys[1].flags, count > 1 ? 1 : 0);
        // Slot 1 has id 1 in both rounds: read from the data in the long block, and given to the
        // emptied slot in the short one.
        EXPECT_EQ(g_pVirtualKeys[1].id, 1);
    }
}

TEST_F(VirtualKeyTest, DrawPlacesVisibleKeysThroughTheGuiScale)
{
    s_area = IODrawArea{200, 100, 10, 5, 100, -1};
    const IOGraphicsServices services{nullptr, DrawArea, Begin2D, End2D, Claim};
    IO_SetGraphicsServices(&services);
    const int slot = VirtualKey_Add(50, 20, 50, 10, 65) - 1;
    VirtualKey_Add(0, 0, 5, 5, 66); // in use but hidden
    memset(s_batch, 0, sizeof s_batch);
    VirtualKeys_Draw();
    // Byte 8 is the start of the first vertex's colour, which a drawn key would set to 0xFF.
    EXPECT_EQ(s_batch[8], 0) << "nothing is drawn while no key is visible";
    VirtualKey_Show(slot);
    VirtualKeys_Draw();
    EXPECT_EQ(s_overlayDepth, 0);
    float v[6][6];
    memcpy(v, s_batch, sizeof v);
    // x: 10 + k / 100 * 180; y (GUI height unset: the drawing height): 5 + k / 100 * 90.
    const float left = 10 + 50 / 100.0f * 180, right = 10 + 100 / 100.0f * 180;
    const float top = 5 + 20 / 100.0f * 90, bottom = 5 + 30 / 100.0f * 90;
    const float expected[6][2] = {{left, top},     {right, top},   {right, bottom},
                                  {right, bottom}, {left, bottom}, {left, top}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(v[i][3], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i][4], expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i][5], 0.5f);
        uint32_t colour = 0;
        // The colour shares the vertex with floats. Copying its bytes keeps the bit pattern, where
        // a conversion from float would not.
        memcpy(&colour, &v[i][2], sizeof colour);
        EXPECT_EQ(colour, 0xFFFFFFFFu);
    }
    VirtualKey_Hide(slot);
    EXPECT_EQ(g_pVirtualKeys[slot].flags, kVirtualKeyInUse);
}

// ---------------------------------------------------------------------------
// Gamepad hooks

namespace
{
// Counters at file scope, so that the hooks below need no captures.
int s_polls;
int s_shutdowns;
} // namespace

TEST_F(InputTest, GamepadsArePolledEveryStepAndShutDownAtTheEnd)
{
    s_polls = s_shutdowns = 0;
    IO_SetGamepadHooks([] { ++s_polls; }, [] { ++s_shutdowns; });
    IO_Update();
    IO_Update();
    EXPECT_EQ(s_polls, 2);
    IO_End();
    EXPECT_EQ(s_shutdowns, 1);
    // The hooks go before input is started again, so the IO_End in TearDown finds running input
    // and no longer calls them.
    IO_SetGamepadHooks(nullptr, nullptr);
    IO_Init();
}

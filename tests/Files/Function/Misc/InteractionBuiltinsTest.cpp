// The interaction family and this platform's input built-ins, called by name
// through the registry, over the input layer fed as the event loop feeds it.
#include "tests/Files/Function/Misc/MiscTestSupport.h"

#include "Files/IO/LoadSave.h"
#include "Files/Room/RoomViews.h"

namespace
{

using namespace misctest;

// The codes double as character codes for the typed text: a simulated press of 65 makes the
// keyboard string "A".
constexpr int kKeyA = 65;
constexpr int kKeyB = 66;
constexpr int kBackspace = 8;
constexpr int kLeftButton = 1;

// Each test feeds raw events through the IO_ calls, takes a step with NextStep and then asks the
// built-ins by name. An event fed after the last NextStep has not yet reached the snapshot those
// checks read.
class InteractionTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        UseFormat(kNewerFormat);
        IO_Init();
        // Takes a first snapshot with no input in it, so a test may query before its first
        // NextStep and find nothing held.
        IO_Update();
    }
    // The input layer, key map, registry and header are process-wide, so each is put back here. A
    // mapping left by a failed test would otherwise change the keys of the next one.
    void TearDown() override
    {
        IO_End();
        IO_KeyMapReset();
        Builtin_FreeAll();
        GameHeader_Reset();
    }
    // The next step's snapshot of what the live layer received.
    static void NextStep() { IO_Update(); }
};

// Codes 0 and 1 are questions rather than keys: 0 asks whether no key is held, 1 whether any is.
// Their answers are opposite and swap once A goes down.
TEST_F(InteractionTest, KeyZeroAndOneTestNoKeyAndAnyKey)
{
    EXPECT_EQ(Call("keyboard_check", Args{R(0)}), 1.0);
    EXPECT_EQ(Call("keyboard_check", Args{R(1)}), 0.0);
    IO_KeyPress(kKeyA);
    NextStep();
    EXPECT_EQ(Call("keyboard_check", Args{R(0)}), 0.0);
    EXPECT_EQ(Call("keyboard_check", Args{R(1)}), 1.0);
    EXPECT_EQ(Call("keyboard_check", Args{R(kKeyA)}), 1.0);
    EXPECT_EQ(Call("keyboard_check_direct", Args{R(kKeyA)}), 1.0);
    EXPECT_TRUE(Interaction_KeyDownDirect(kKeyA));
    EXPECT_FALSE(Interaction_KeyDownDirect(kKeyB));
    // Codes outside the key range read as not held instead of raising an error. The streamed value
    // tells which one failed.
    for (double outside : {256.0, -1.0, 1000.0})
        EXPECT_EQ(Call("keyboard_check", Args{R(outside)}), 0.0) << outside;
}

// A press lasts for one snapshot while the held state lasts until release. The second NextStep has
// no new event, so pressed falls to 0.0 and keyboard_check stays at 1.0.
TEST_F(InteractionTest, AnyKeyPressedOnlyInTheStepItWentDown)
{
    IO_KeyPress(kKeyA);
    NextStep();
    EXPECT_EQ(Call("keyboard_check_pressed", Args{R(1)}), 1.0);
    EXPECT_EQ(Call("keyboard_check_pressed", Args{R(0)}), 0.0);
    NextStep();
    EXPECT_EQ(Call("keyboard_check_pressed", Args{R(1)}), 0.0);
    EXPECT_EQ(Call("keyboard_check", Args{R(kKeyA)}), 1.0);
}

// Both events arrive before a single update, so one snapshot carries the two edges. The held state
// shows only how the step ended, with the key up.
TEST_F(InteractionTest, TapBetweenStepsIsPressedAndReleasedNeverHeld)
{
    IO_KeyPress(kKeyA);
    IO_KeyRelease(kKeyA);
    NextStep();
    EXPECT_EQ(Call("keyboard_check_pressed", Args{R(kKeyA)}), 1.0);
    EXPECT_EQ(Call("keyboard_check_released", Args{R(kKeyA)}), 1.0);
    EXPECT_EQ(Call("keyboard_check", Args{R(kKeyA)}), 0.0);
}

// With A mapped to B, pressing A counts as B alone, and A itself reads as up. The mapping is set
// before the press so that the event meets it.
TEST_F(InteractionTest, KeyMapRemapsUntilUnset)
{
    Call("keyboard_set_map", Args{R(kKeyA), R(kKeyB)});
    EXPECT_EQ(Call("keyboard_get_map", Args{R(kKeyA)}), kKeyB);
    IO_KeyPress(kKeyA);
    NextStep();
    EXPECT_EQ(Call("keyboard_check", Args{R(kKeyB)}), 1.0);
    EXPECT_EQ(Call("keyboard_check", Args{R(kKeyA)}), 0.0);
    Call("keyboard_unset_map", Args{});
    EXPECT_EQ(Call("keyboard_get_map", Args{R(kKeyA)}), kKeyA);
    // A code without a mapping comes back as itself, even one as large as 300.
    EXPECT_EQ(Call("keyboard_get_map", Args{R(300)}), 300.0);
}

TEST_F(InteractionTest, KeyboardClearClearsSnapshotAndLiveState)
{
    IO_KeyPress(kKeyA);
    NextStep();
    Call("keyboard_clear", Args{R(kKeyA)});
    EXPECT_EQ(Call("keyboard_check", Args{R(kKeyA)}), 0.0);
    EXPECT_EQ(Call("keyboard_check_pressed", Args{R(kKeyA)}), 0.0);
    // The step after the clear builds a new snapshot from the live state. If the clear had emptied
    // only the snapshot, A would be held again here.
    NextStep();
    EXPECT_EQ(Call("keyboard_check", Args{R(kKeyA)}), 0.0);
}

TEST_F(InteractionTest, SimulatedKeyPressTypesAndBackspaceDeletes)
{
    Call("keyboard_key_press", Args{R(kKeyA)});
    NextStep();
    EXPECT_EQ(Call("keyboard_check", Args{R(kKeyA)}), 1.0);
    EXPECT_STREQ(IO_GetKeyboardString(), "A");
    Call("keyboard_key_release", Args{R(kKeyA)});
    // Release and backspace fall in the same step. The backspace removes the "A" typed in the step
    // before, which leaves the string empty.
    Call("keyboard_key_press", Args{R(kBackspace)});
    NextStep();
    EXPECT_EQ(Call("keyboard_check", Args{R(kKeyA)}), 0.0);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

// Button 0 asks for no button and -1 for any button, so the two answers swap when the left button
// goes down. A number beyond the buttons, such as 6, reads as 0.0.
TEST_F(InteractionTest, MouseButtonRules)
{
    EXPECT_EQ(Call("mouse_check_button", Args{R(0)}), 1.0);
    EXPECT_EQ(Call("mouse_check_button", Args{R(-1)}), 0.0);
    IO_MouseDown(kLeftButton);
    NextStep();
    EXPECT_EQ(Call("mouse_check_button", Args{R(0)}), 0.0);
    EXPECT_EQ(Call("mouse_check_button", Args{R(-1)}), 1.0);
    EXPECT_EQ(Call("mouse_check_button", Args{R(kLeftButton)}), 1.0);
    EXPECT_EQ(Call("mouse_check_button", Args{R(6)}), 0.0);
    EXPECT_EQ(Call("mouse_check_button_pressed", Args{R(kLeftButton)}), 1.0);
    // Device 0 reflects the mouse events fed above, while device 1 has received none and reads the
    // button as up.
    EXPECT_EQ(Call("device_mouse_check_button", Args{R(0), R(kLeftButton)}), 1.0);
    EXPECT_EQ(Call("device_mouse_check_button", Args{R(1), R(kLeftButton)}), 0.0);
    // An unknown device reads as nothing held.
    EXPECT_EQ(Call("device_mouse_check_button", Args{R(42), R(0)}), 1.0);
}

TEST_F(InteractionTest, MouseClearOfAnyButtonEndsThePressForTheStep)
{
    IO_MouseDown(kLeftButton);
    NextStep();
    ASSERT_EQ(Call("mouse_check_button_pressed", Args{R(kLeftButton)}), 1.0);
    // Clearing -1 covers every button and acts on the current snapshot: no NextStep comes between
    // it and the checks. The assertion before it proves there was a press to clear.
    Call("mouse_clear", Args{R(-1)});
    EXPECT_EQ(Call("mouse_check_button_pressed", Args{R(kLeftButton)}), 0.0);
    EXPECT_EQ(Call("mouse_check_button", Args{R(kLeftButton)}), 0.0);
}

TEST_F(InteractionTest, IoClearDropsEveryKeyAndButton)
{
    IO_KeyPress(kKeyA);
    IO_MouseDown(kLeftButton);
    NextStep();
    Call("io_clear", Args{});
    EXPECT_EQ(Call("keyboard_check", Args{R(1)}), 0.0);
    EXPECT_EQ(Call("mouse_check_button", Args{R(-1)}), 0.0);
}

// The wheel comes in as a button of its own through IO_MouseDown and shows up as a flag in the
// next snapshot.
TEST_F(InteractionTest, WheelFlagsOfTheStep)
{
    EXPECT_EQ(Call("mouse_wheel_up", Args{}), 0.0);
    IO_MouseDown(kIOButtonWheelUp);
    NextStep();
    EXPECT_EQ(Call("mouse_wheel_up", Args{}), 1.0);
    EXPECT_EQ(Call("mouse_wheel_down", Args{}), 0.0);
}

TEST_F(InteractionTest, FileNameDialogsGiveEmptyTextAndLeaveWhitelistsAlone)
{
    // Only the two pointers are compared, so an entry added at the front of either list would be
    // noticed.
    FileWhitelistEntry* const first = g_pFileWhitelist;
    FileWhitelistEntry* const second = g_pFileWhitelist2;
    Result open(GameCall("get_open_filename", Args{S("*.txt"), S("a.txt")}));
    Result save(GameCall("get_save_filename_ext", Args{S("*.txt"), S("a.txt"), S("/tmp"), S("Save")}));
    EXPECT_EQ(open.Text(), "");
    EXPECT_EQ(save.Text(), "");
    EXPECT_EQ(g_pFileWhitelist, first);
    EXPECT_EQ(g_pFileWhitelist2, second);
}

// The expected kind is undefined, not 0.0 or empty text, so a stub that began to write a result
// would fail here.
TEST_F(InteractionTest, DesktopStubsLeaveTheResultUntouched)
{
    for (const char* name : {"clipboard_get_text", "clipboard_has_text", "keyboard_get_numlock",
                             "keyboard_virtual_status", "window_device"})
    {
        Result result(GameCall(name, Args{}));
        EXPECT_EQ(RValue_Kind(&result.value), kRValueUndefined) << name;
    }
}

TEST_F(InteractionTest, VirtualKeyHandlesAreSlotPlusOneAndReused)
{
    EXPECT_EQ(Call("virtual_key_add", Args{R(0), R(0), R(10), R(10), R(kKeyA)}), 1.0);
    EXPECT_EQ(Call("virtual_key_add", Args{R(20), R(0), R(10), R(10), R(kKeyB)}), 2.0);
    g_pVirtualKeys[0].reserved[0] = 7; // state the frame left behind
    g_pVirtualKeys[0].reserved[1] = 8;
    // Handle 1 is slot 0. Deleting it frees that slot, and the next add takes it again and returns
    // 1, although slot 1 is still in use.
    Call("virtual_key_delete", Args{R(1)});
    EXPECT_EQ(Call("virtual_key_add", Args{R(0), R(0), R(5), R(5), R(kKeyA)}), 1.0);
    // A reference, not a copy, so the flag checks below see what show and hide do to the table.
    const VirtualKey& key = g_pVirtualKeys[0];
    EXPECT_EQ(key.reserved[0], 0);
    EXPECT_EQ(key.reserved[1], 0);
    EXPECT_EQ(key.key, kKeyA);
    // The add takes a position and a size but stores edges: from 0 with a size of 5, right and
    // bottom are both 5.
    EXPECT_EQ(key.right, 5);
    EXPECT_EQ(key.bottom, 5);
    // A new key is in use but hidden. Show adds the visible bit and hide takes it away, leaving
    // the in-use bit alone.
    EXPECT_EQ(key.flags, kVirtualKeyInUse);
    Call("virtual_key_show", Args{R(1)});
    EXPECT_EQ(key.flags, kVirtualKeyInUse | kVirtualKeyVisible);
    Call("virtual_key_hide", Args{R(1)});
    EXPECT_EQ(key.flags, kVirtualKeyInUse);
}

// Relies on an empty table at the start: add number i must return i + 1, and once all slots are
// taken the next add returns -1 without raising an error.
TEST_F(InteractionTest, VirtualKeyTableFullGivesMinusOne)
{
    for (int i = 0; i < kVirtualKeyCount; ++i)
        ASSERT_EQ(Call("virtual_key_add", Args{R(0), R(0), R(1), R(1), R(kKeyA)}), i + 1.0);
    EXPECT_EQ(Call("virtual_key_add", Args{R(0), R(0), R(1), R(1), R(kKeyA)}), -1.0);
}

TEST_F(InteractionTest, VirtualKeyHandleOutsideTheTableRaises)
{
    for (double bad : {0.0, 129.0, -3.0})
        EXPECT_EQ(ErrorOf("virtual_key_show", Args{R(bad)}), kInteractionBadVirtualKey) << bad;
    // 128 is the last valid handle. It passes though this test added no key, so show checks the
    // range and not whether the slot is in use.
    EXPECT_EQ(ErrorOf("virtual_key_show", Args{R(128)}), "<no error>");
    EXPECT_EQ(ErrorOf("virtual_key_delete", Args{R(129)}), kInteractionBadVirtualKey);
}

TEST_F(InteractionTest, DevicePositionsByRange)
{
    IO_SetMousePosition(12, 34);
    NextStep();
    EXPECT_EQ(Call("device_mouse_raw_x", Args{R(0)}), 12.0);
    EXPECT_EQ(Call("device_mouse_raw_y", Args{R(0)}), 34.0);
    EXPECT_EQ(GetDeviceMouseRawX(0), 12);
    // Device 10 has a raw position that nothing feeds here; 11 is outside.
    EXPECT_EQ(Call("device_mouse_raw_x", Args{R(10)}), 0.0);
    EXPECT_EQ(Call("device_mouse_raw_x", Args{R(11)}), 0.0);
    // Device 10 answers the raw query with 0.0, yet the GUI query writes no result at all. Device
    // -1 behaves the same way.
    Result gui(GameCall("device_mouse_x_to_gui", Args{R(10)}));
    EXPECT_EQ(RValue_Kind(&gui.value), kRValueUndefined);
    Result guiNegative(GameCall("device_mouse_y_to_gui", Args{R(-1)}));
    EXPECT_EQ(RValue_Kind(&guiNegative.value), kRValueUndefined);
}

TEST_F(InteractionTest, GuiPositionIsTheFloorOfTheMappedRawPosition)
{
    // The transform is global and TearDown does not restore it, so the test saves it here and puts
    // it back at the end.
    const GUITransform saved = g_GUITransform;
    Matrix& m = g_GUITransform.windowToGUI;
    for (float& element : m.m)
        element = 0.0f;
    m.m[0] = 0.5f;   // x scale
    m.m[5] = 0.25f;  // y scale
    m.m[12] = 3.0f;  // x offset
    m.m[13] = -1.0f; // y offset
    // Ones on the z and w diagonal keep those coordinates unchanged, so only the scales and
    // offsets set above affect the result.
    m.m[10] = m.m[15] = 1.0f;
    IO_SetMousePosition(11, 14);
    NextStep();
    EXPECT_EQ(Call("device_mouse_x_to_gui", Args{R(0)}), 8.0); // 5.5 + 3 = 8.5
    EXPECT_EQ(Call("device_mouse_y_to_gui", Args{R(0)}), 2.0); // 3.5 - 1 = 2.5
    g_GUITransform = saved;
}

TEST_F(InteractionTest, MissingArgumentIsAnErrorNotAReadPastTheCall)
{
    EXPECT_NE(ErrorOf("keyboard_check", Args{}), "<no error>");
    // The built-in takes five arguments and gets two. The test asks only that some error is
    // raised, not for a certain message.
    EXPECT_NE(ErrorOf("virtual_key_add", Args{R(0), R(0)}), "<no error>");
}

// ---- Registration -----------------------------------------------------------------------------

TEST(InteractionRegistration, OnScreenKeyboardRowsOnlyForNewerData)
{
    UseFormat(kNewerFormat);
    const int32_t virtualShow = IdOf("keyboard_virtual_show");
    ASSERT_NE(virtualShow, kFunctionIdNone);
    // The four on-screen keyboard rows take consecutive ids, so height is at +3 and keyboard_clear
    // follows at +4. Older data lacks all four, and keyboard_clear moves up to the id that
    // keyboard_virtual_show had.
    EXPECT_EQ(IdOf("keyboard_virtual_height"), virtualShow + 3);
    EXPECT_EQ(IdOf("keyboard_clear"), virtualShow + 4);

    UseFormat(kOlderFormat);
    EXPECT_EQ(IdOf("keyboard_virtual_show"), kFunctionIdNone);
    EXPECT_EQ(IdOf("keyboard_clear"), virtualShow);
    // There is no fixture here, so the test must clear the registry and header itself.
    Builtin_FreeAll();
    GameHeader_Reset();
}

TEST(InteractionRegistration, RowsInFamilyOrder)
{
    UseFormat(kNewerFormat);
    const char* const order[] = {"get_open_filename",
                                 "get_save_filename",
                                 "get_open_filename_ext",
                                 "get_save_filename_ext",
                                 "keyboard_get_numlock",
                                 "keyboard_set_numlock",
                                 "keyboard_key_press",
                                 "keyboard_key_release",
                                 "keyboard_set_map",
                                 "keyboard_get_map",
                                 "keyboard_unset_map",
                                 "keyboard_check",
                                 "keyboard_check_pressed",
                                 "keyboard_check_released",
                                 "keyboard_check_direct",
                                 "mouse_check_button",
                                 "mouse_check_button_pressed",
                                 "mouse_check_button_released",
                                 "mouse_wheel_up",
                                 "mouse_wheel_down",
                                 "keyboard_virtual_show",
                                 "keyboard_virtual_hide",
                                 "keyboard_virtual_status",
                                 "keyboard_virtual_height",
                                 "keyboard_clear",
                                 "mouse_clear",
                                 "io_clear",
                                 "device_mouse_dbclick_enable",
                                 "browser_input_capture"};
    // Ids are compared relative to the first row, so the family may start anywhere, but a row
    // added, dropped or moved inside the list shifts the ones after it and fails.
    const int32_t first = IdOf(order[0]);
    ASSERT_NE(first, kFunctionIdNone);
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i)
        EXPECT_EQ(IdOf(order[i]), first + int32_t(i)) << order[i];
    EXPECT_EQ(Builtin_GetArgCount(IdOf("get_save_filename_ext")), 4);
    EXPECT_EQ(Builtin_GetArgCount(IdOf("device_mouse_dbclick_enable")), 0);
    Builtin_FreeAll();
    GameHeader_Reset();
}

} // namespace

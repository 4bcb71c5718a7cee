// Keyboard, mouse-button and file-name built-ins, and the interaction
// family's registration.
#include "Files/Function/Function_Interaction.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Dialog.h"
#include "Files/Function/Function_HighScore.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSave.h"
#include "Files/Input/Gestures.h"
#include "Files/Runner/GameData.h"
#include "Linux/VorluneM.h"

namespace
{

// Argument positions.
constexpr int kArgKey = 0;
constexpr int kArgMappedKey = 1;
constexpr int kArgButton = 0;
constexpr int kArgFlag = 0;
constexpr int kFileNameArgs = 2;
// Also the size of the argument reader in FileNameBuiltin, so it must stay the largest count
// passed there.
constexpr int kFileNameExtArgs = 4;

// Device 0 is the mouse the single-device built-ins read.
constexpr int32_t kMouseDevice = 0;
// Buttons count from 1 because 0 is the "no button" request.
constexpr int32_t kFirstButton = 1;
// Keys 2..255 name themselves in the key tests.
constexpr int32_t kFirstNamedKey = 2;

// What Platform_ProcessMessages is given before input is cleared.
constexpr int kProcessMessagesValue = 0;

// Stored by device_mouse_dbclick_enable; nothing reads it.
bool g_DoubleClickEnabled = true;

using KeyTest = int (*)(int key);
using ButtonTest = int (*)(int button, int device);

// The key tests' shared rule: 0 is "no key held", 1 "any key", 2..255 the
// key itself, anything else 0.
int32_t KeyRule(KeyTest test, int32_t key)
{
    // "None" and "any" need the same scan over all key codes, and differ only in how its outcome
    // is compared.
    if (key == kInteractionNoKey || key == kInteractionAnyKey)
    {
        bool any = false;
        for (int k = 0; k < kIOKeyCount && !any; ++k)
            any = test(k) != 0;
        // With a key down, `any` is true: key 1 gives true == true, so 1, and key 0 gives false ==
        // true, so 0. With nothing down the two answers swap.
        return (key == kInteractionAnyKey) == any ? 1 : 0;
    }
    // Negative codes and codes above the maximum end here, so `test` is never called with a code
    // outside the key range.
    if (key < kFirstNamedKey || key > kIOMaxKeyCode)
        return 0;
    // Whatever non-zero value the test gives is reduced to exactly 1.
    return test(key) != 0 ? 1 : 0;
}

// Follows the pattern of KeyRule, but "any" is -1 here because 1 is a real button. The device
// number is passed to the test unchanged.
void ButtonRule(RValue& result, ButtonTest test, int32_t button, int32_t device)
{
    // Stays 0 for numbers that match neither branch below, such as -2 or one past the last button.
    double state = 0.0;
    if (button == kInteractionNoButton || button == kInteractionAnyButton)
    {
        bool any = false;
        for (int b = kFirstButton; b <= kIOMouseButtons && !any; ++b)
            any = test(b, device) != 0;
        // For button 0 with nothing in the state this is false == false, giving 1; for -1 it is
        // true == false, giving 0.
        state = (button == kInteractionAnyButton) == any ? 1.0 : 0.0;
    }
    else if (button >= kFirstButton && button <= kIOMouseButtons)
    {
        state = test(button, device) != 0 ? 1.0 : 0.0;
    }
    result = RValue_MakeReal(state);
}

// Common body of the three snapshot key built-ins, which differ only in the input-state function
// they pass as `test`.
void KeyBuiltin(RValue& result, int argc, RValue* args, KeyTest test)
{
    const BuiltinArgs<1> given(argc, args);
    const int32_t key = ZkGI32(given, kArgKey);
    result = RValue_MakeReal(KeyRule(test, key));
}

// Takes one of the Interaction_MouseButton functions, not a raw ButtonTest, so scripts get the
// same button rule as other built-ins that call those functions directly.
void ButtonBuiltin(RValue& result, int argc, RValue* args, void (*test)(RValue& result, int32_t button, int32_t device))
{
    const BuiltinArgs<1> given(argc, args);
    const int32_t button = ZkGI32(given, kArgButton);
    test(result, button, kMouseDevice);
}

// The four file-name built-ins: the arguments are read (as text) and not
// used; a name the platform gives goes on a whitelist and is the result.
void FileNameBuiltin(RValue& result, int argc, RValue* args, int argCount, bool save)
{
    // The reader is sized for the four-argument forms and serves the two-argument forms too;
    // `argCount` limits which entries are read.
    const BuiltinArgs<kFileNameExtArgs> given(argc, args);
    for (int i = 0; i < argCount; ++i)
        (void)ZkGS(given, i);
    // On this platform both calls give null, so the path below ends with an empty string and
    // nothing whitelisted.
    const char* name = save ? Platform_GetSaveFileName() : Platform_GetOpenFileName();
    if (name != nullptr)
    {
        // The save-area path builder consults the first list: a chosen save
        // name keeps its path.
        LoadSave_WhitelistAdd(save ? &g_pFileWhitelist : &g_pFileWhitelist2, name, false);
    }
    // Scripts get an empty string, not undefined, when no name was chosen.
    RValue_SetString(&result, name != nullptr ? name : "");
    // Runs whether or not a name was chosen, so input from before the call does not carry over
    // into the script's next tests.
    IO_Clear();
}

// Rows before the on-screen keyboard group, after the dialog rows
// (Function_Dialog.cpp) and the high-score rows (Function_HighScore.cpp).
constexpr BuiltinRow kLeadingRows[] = {
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
    {"keyboard_get_numlock", F_InteractionNothing, 0},
    {"keyboard_set_numlock", F_InteractionNothing, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
};

// Newer data files only.
constexpr BuiltinRow kVirtualKeyboardRows[] = {
    {"keyboard_virtual_show", F_InteractionNothing, 4},
    {"keyboard_virtual_hide", F_InteractionNothing, 0},
    {"keyboard_virtual_status", F_InteractionNothing, 0},
    {"keyboard_virtual_height", F_InteractionNothing, 0},
};

// Kept apart from the leading rows so that the version-dependent keyboard rows can be registered
// between them.
constexpr BuiltinRow kTrailingRows[] = {
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IOClear, 0},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
    {"browser_input_capture", F_BrowserInputCapture, 1},
};

} // namespace

// ---- Key and button tests ------------------------------------------------------------------

int32_t Interaction_KeyDown(int32_t key)
{
    // Gives KeyRule's full behaviour, so callers may pass 0 for "no key" and 1 for "any key" as
    // well as a single code.
    return KeyRule(IO_KeyCheck, key);
}

// Goes through the script handler with a hand-built argument, so a change to keyboard_check_direct
// reaches this caller too. The handler ignores self and other, which is why null will do for both.
bool Interaction_KeyDownDirect(int32_t key)
{
    RValue result = RValue_MakeUndefined();
    RValue arg = RValue_MakeReal(key);
    F_KeyboardCheckDirect(result, nullptr, nullptr, 1, &arg);
    // Any non-zero real counts as down; KeyRule itself produces just 0 or 1.
    return RValue_ToReal(&result) != 0.0;
}

// Stores a real in `result` whatever the button number is, so callers need not initialise it.
void Interaction_MouseButtonDown(RValue& result, int32_t button, int32_t device)
{
    ButtonRule(result, IO_MouseButtonDown, button, device);
}

// The "none" and "any" rules apply to presses here: button 0 gives 1 when no button of the device
// counts as pressed, even if one is being held under the separate down test.
void Interaction_MouseButtonPressed(RValue& result, int32_t button, int32_t device)
{
    ButtonRule(result, IO_MouseButtonPressed, button, device);
}

void Interaction_MouseButtonReleased(RValue& result, int32_t button, int32_t device)
{
    ButtonRule(result, IO_MouseButtonReleased, button, device);
}

// Null is the "no choice" answer that FileNameBuiltin turns into an empty string; a caller must
// test for it before using the name.
const char* Platform_GetOpenFileName()
{
    return nullptr;
}

const char* Platform_GetSaveFileName()
{
    return nullptr;
}

// ---- Keyboard ----------------------------------------------------------------------------------

void F_KeyboardCheck(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    KeyBuiltin(result, argc, args, IO_KeyCheck);
}

void F_KeyboardCheckPressed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Key 0 asks whether no key at all counts as pressed, and key 1 whether at least one does.
    KeyBuiltin(result, argc, args, IO_KeyCheckPressed);
}

void F_KeyboardCheckReleased(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    KeyBuiltin(result, argc, args, IO_KeyCheckReleased);
}

void F_KeyboardCheckDirect(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const int32_t key = ZkGI32(given, kArgKey);
    // Uses the same test as keyboard_check, so for the same input state the two give the same
    // answer.
    result = RValue_MakeReal(Interaction_KeyDown(key));
}

void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> given(argc, args);
    const int32_t key = ZkGI32(given, kArgKey);
    const int32_t mapped = ZkGI32(given, kArgMappedKey);
    // Both codes are passed on as given; the special meanings of 0 and 1 in the key tests are not
    // applied to the map.
    IO_KeyMapSet(key, mapped);
}

void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const int32_t key = ZkGI32(given, kArgKey);
    result = RValue_MakeReal(IO_KeyMapGet(key));
}

void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*)
{
    IO_KeyMapReset();
}

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const int32_t key = ZkGI32(given, kArgKey);
    // Pending window messages are handled first, so input already waiting is in the state when the
    // clear runs. In the opposite order it could show up again right after the clear.
    Platform_ProcessMessages(kProcessMessagesValue);
    // The key goes through unchanged: KeyRule's "any key" code is not expanded here, unlike the
    // "any button" case in F_MouseClear.
    IO_KeyClear(key);
}

void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const int32_t key = ZkGI32(given, kArgKey);
    IO_KeyPress(key);
    // A simulated press also feeds character input, so it acts on typed text as well as on the key
    // state. The release handler has no such second step.
    IO_CharInputFromKey(key);
}

void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const int32_t key = ZkGI32(given, kArgKey);
    IO_KeyRelease(key);
}

// Bound to names with zero, one and four arguments, so it must not read `args`.
void F_InteractionNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

// ---- Mouse -------------------------------------------------------------------------------------

void F_MouseCheckButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Reads device 0 only; the header's device_mouse handlers cover the other devices.
    ButtonBuiltin(result, argc, args, Interaction_MouseButtonDown);
}

void F_MouseCheckButtonPressed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ButtonBuiltin(result, argc, args, Interaction_MouseButtonPressed);
}

void F_MouseCheckButtonReleased(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ButtonBuiltin(result, argc, args, Interaction_MouseButtonReleased);
}

void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The wheel has no button number, so ButtonRule is not involved; the value is just reduced to
    // 1 or 0.
    result = RValue_MakeReal(IO_MouseWheelUp(kMouseDevice) != 0 ? 1.0 : 0.0);
}

void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(IO_MouseWheelDown(kMouseDevice) != 0 ? 1.0 : 0.0);
}

void F_MouseClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const int32_t button = ZkGI32(given, kArgButton);
    // Same order as in F_KeyboardClear: messages first, then the clear.
    Platform_ProcessMessages(kProcessMessagesValue);
    // Only -1 means every button. Any other number, 0 included, goes to IO_MouseClear as it is.
    if (button != kInteractionAnyButton)
    {
        IO_MouseClear(button, kMouseDevice);
        return;
    }
    // Clears each button in turn, from 1 up to and including kIOMouseButtons.
    for (int b = kFirstButton; b <= kIOMouseButtons; ++b)
        IO_MouseClear(b, kMouseDevice);
}

void F_IOClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Waiting messages are taken in before the whole input state is wiped, so they are wiped with
    // it.
    Platform_ProcessMessages(kProcessMessagesValue);
    IO_Clear();
}

void F_DeviceMouseDbclickEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    g_DoubleClickEnabled = ZkGB(given, kArgFlag);
}

// Registered with one argument, which is left unread; the result is untouched.
void F_BrowserInputCapture(RValue&, CInstance*, CInstance*, int, RValue*) {}

// ---- File names --------------------------------------------------------------------------------

void F_GetOpenFilename(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The last argument picks the open or save path, and with it the whitelist a chosen name would
    // join.
    FileNameBuiltin(result, argc, args, kFileNameArgs, false);
}

void F_GetSaveFilename(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FileNameBuiltin(result, argc, args, kFileNameArgs, true);
}

void F_GetOpenFilenameExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The two extra arguments are converted to text like the first two and have no effect on the
    // result.
    FileNameBuiltin(result, argc, args, kFileNameExtArgs, false);
}

void F_GetSaveFilenameExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FileNameBuiltin(result, argc, args, kFileNameExtArgs, true);
}

// ---- Registration ------------------------------------------------------------------------------

void Interaction_RegisterBuiltins()
{
    // The dialogs' title is the display name as it is before any row exists.
    Dialog_CopyTitle();
    // The calls from here on run in the order the rows must be registered, so a new row belongs in
    // its table or group, not simply at the end.
    Dialog_RegisterMessageBuiltins(); // show_message .. load_info
    HighScore_RegisterBuiltins();     // highscore_clear .. draw_highscore
    Dialog_RegisterInputBuiltins();   // get_integer .. get_login_async
    Builtin_RegisterRows(kLeadingRows);
    // The version decides which rows exist, so the game data's header must already be loaded when
    // this function runs.
    if (GameData_IsMajorVersion2())
        Builtin_RegisterRows(kVirtualKeyboardRows);
    Builtin_RegisterRows(kTrailingRows);
    // Tested a second time because the gesture rows come after the trailing rows, which are
    // registered for every version.
    if (GameData_IsMajorVersion2())
        Gesture_RegisterBuiltins(); // gesture_drag_time .. gesture_get_tap_count
}

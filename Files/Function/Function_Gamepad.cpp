// The gamepad built-ins that read a pad's state and settings, the control-code
// translation, and the family's registration (which also loads the mappings
// and starts the devices).
//
// A script names a pad by its slot (0 to 31); a slot outside the pad table
// gives the built-in's default result and changes nothing.
#include "Files/Function/Function_GamepadInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/IO/Gamepad.h"
#include "Files/IO/GamepadMapping.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Answers script questions about gamepads, stores their thresholds and dead zones, and sets up the
// family. A handler finds its pad through GamepadBuiltin_Pad and falls back to a default when that
// gives null. Control reads also pass through Control, which turns script constants into what the
// pad object expects, depending on whether the pad has a mapping. Gamepad_RegisterBuiltins
// registers the rows, fills the mapping list if it is empty, and then starts the devices.
constexpr const char* kThresholdRangeText = "Button threshold is outside the accepted range";
constexpr const char* kDeadZoneRangeText = "Axis dead zone is outside the accepted range";
// A relative name, handed to the mapping loader as it stands.
constexpr const char* kMappingFileName = "gamecontrollerdb.txt";
constexpr const char* kMappingEnvironmentVariable = "SDL_GAMECONTROLLERCONFIG";

constexpr int kArgPad = 0;
constexpr int kArgControl = 1;
// Shares position 1 with kArgControl: the setters take a value where the readers take a control.
constexpr int kArgValue = 1;
constexpr int kArgVibrationLeft = 1;
constexpr int kArgVibrationRight = 2;

// The script constants: 16 buttons, then 4 axes.
constexpr int32_t kFirstButtonConstant = 32769;
// 32785 - 32769 = 16, so the axis constants follow the buttons without a gap, which lets one table
// cover both.
constexpr int32_t kFirstAxisConstant = 32785;
constexpr int32_t kLastAxisConstant = 32788;

// Controls of a pad without a mapping, by constant - kFirstButtonConstant.
// The bits 0x1000 (half of an axis), 0x2000 (its negative half) and 0x4000
// (a trigger) are read by CGamepad.
constexpr int kUnmappedControls[] = {
    0,      1,      2,      3,      4, 5, // face buttons, shoulders
    0x5002, 0x5005,                       // triggers: axes 2 and 5, positive half
    6,      7,      9,      10,           // select, start, sticks
    0x3007, 0x1007, 0x3006, 0x1006,       // d-pad: axes 7 and 6, each half
    0,      1,      3,      4,            // sticks: axes 0, 1, 3, 4
};
// 32788 - 32769 + 1 = 20 entries. Control indexes the table after checking only the constant
// range, so a shorter table would be read past its end.
static_assert(sizeof(kUnmappedControls) / sizeof(kUnmappedControls[0]) == kLastAxisConstant - kFirstButtonConstant + 1,
              "one control for every constant");

// A script constant as the pad reads it; any other value is a raw index.
int Control(const CGamepad* pad, int32_t code)
{
    // Codes outside 32769 to 32788 are returned unchanged, negative ones included, so the pad's
    // own readers receive them.
    if (code < kFirstButtonConstant || code > kLastAxisConstant)
        return code;
    // A pad without a mapping needs the fixed table: 32775 has offset 6 and gives 0x5002, which is
    // axis 2 with the trigger and half-axis bits.
    if (pad->Mapping() == nullptr)
        return kUnmappedControls[code - kFirstButtonConstant];
    // With a mapping, axes are numbered from 0 again: 32787 becomes 2. Without one, the same
    // constant has table offset 18 and becomes 3.
    if (code >= kFirstAxisConstant)
        return code - kFirstAxisConstant;
    return code - kFirstButtonConstant;
}

// Both ends are accepted. NaN fails both comparisons and is refused.
bool InUnitRange(double x)
{
    return x >= 0.0 && x <= 1.0;
}

void F_GamepadIsSupported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // A constant answer that does not depend on whether a pad is present.
    GamepadBuiltin_SetReal(result, 1.0);
}

void F_GamepadGetDeviceCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GamepadBuiltin_SetReal(result, Gamepad_Count());
}

void F_GamepadIsConnected(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    // A slot can exist in the table with no device behind it, so both tests are needed for a yes.
    GamepadBuiltin_SetReal(result, pad != nullptr && pad->connected ? 1.0 : 0.0);
}

void F_GamepadGetDescription(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    GamepadBuiltin_SetText(result, pad != nullptr ? pad->description : "");
}

void F_GamepadGetButtonThreshold(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    // Connection is not tested: the threshold belongs to the slot's entry and can be read or set
    // while the device is absent.
    GamepadBuiltin_SetReal(result, pad != nullptr ? pad->buttonThreshold : 0.0);
}

void F_GamepadSetButtonThreshold(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The setter answers 0 whether or not the value was stored; only the getter shows the
    // difference.
    GamepadBuiltin_SetReal(result, 0.0);
    CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    if (pad == nullptr)
        return;
    const double threshold = ZkGR(args, kArgValue);
    // Checked as a double before narrowing. A refused value raises the error and leaves the old
    // threshold in place.
    if (!InUnitRange(threshold))
    {
        RaiseRuntimeError("%s", kThresholdRangeText);
        return;
    }
    // Stored as a float, so 0.1 reads back as about 0.1000000015.
    pad->buttonThreshold = static_cast<float>(threshold);
}

void F_GamepadGetAxisDeadzone(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    GamepadBuiltin_SetReal(result, pad != nullptr ? pad->axisDeadZone : 0.0);
}

void F_GamepadSetAxisDeadzone(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, 0.0);
    CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    if (pad == nullptr)
        return;
    const double deadZone = ZkGR(args, kArgValue);
    // The same accepted range as the button threshold, 0 to 1 with both ends, but with its own
    // message.
    if (!InUnitRange(deadZone))
    {
        RaiseRuntimeError("%s", kDeadZoneRangeText);
        return;
    }
    pad->axisDeadZone = static_cast<float>(deadZone);
}

// A count of a connected pad; 0 otherwise.
double ConnectedCount(const RValue* args, int CGamepad::*count)
{
    const CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    // The pointer to member selects which count is read, so the three count handlers share the
    // connection rule. A disconnected pad gives 0 even if its field still holds a number.
    return pad != nullptr && pad->connected ? pad->*count : 0;
}

void F_GamepadButtonCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, ConnectedCount(args, &CGamepad::buttonCount));
}

void F_GamepadAxisCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, ConnectedCount(args, &CGamepad::axisCount));
}

void F_GamepadHatCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, ConnectedCount(args, &CGamepad::hatCount));
}

// Reads the control of argument 1 of the pad of argument 0 through `read`;
// 0 for a pad outside the table.
template <typename Read> double ReadControl(const RValue* args, Read read)
{
    // The null test must come before Control, which asks the pad for its mapping. The reader then
    // gets the translated code, and whatever it returns becomes a double.
    const CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    if (pad == nullptr)
        return 0.0;
    return read(pad, Control(pad, ZkGI32(args, kArgControl)));
}

void F_GamepadButtonCheck(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The lambda captures nothing and only names the pad method to call; lookup, default and
    // translation stay in ReadControl for the button and axis readers alike.
    GamepadBuiltin_SetReal(result, ReadControl(args, [](const CGamepad* pad, int c) { return pad->ButtonDown(c); }));
}

void F_GamepadButtonCheckPressed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, ReadControl(args, [](const CGamepad* pad, int c) { return pad->ButtonPressed(c); }));
}

void F_GamepadButtonCheckReleased(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result,
                           ReadControl(args, [](const CGamepad* pad, int c) { return pad->ButtonReleased(c); }));
}

void F_GamepadButtonValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, ReadControl(args, [](const CGamepad* pad, int c) { return pad->ButtonValue(c); }));
}

void F_GamepadAxisValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Uses the same translation as the button readers, so a button constant is not turned away
    // here, nor an axis constant there.
    GamepadBuiltin_SetReal(result, ReadControl(args, [](const CGamepad* pad, int c) { return pad->AxisValue(c); }));
}

void F_GamepadHatValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    // Skips Control: the hat number goes to the pad as given, and the script constants have no
    // meaning for it.
    GamepadBuiltin_SetReal(result, pad != nullptr ? pad->HatValue(ZkGI32(args, kArgControl)) : 0);
}

void F_GamepadSetVibration(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, 0.0);
    CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    // Both strengths are passed on as floats without a range test at this level.
    if (pad != nullptr)
        pad->SetVibration(ZkGF(args, kArgVibrationLeft), ZkGF(args, kArgVibrationRight));
}

// No light bar on this platform.
void F_GamepadSetColour(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Reads no arguments. The two spellings of the name in the table share this handler.
    GamepadBuiltin_SetReal(result, 0.0);
}

// The family in its fixed order: the ids follow it.
constexpr BuiltinRow kGamepadBuiltins[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_hat_count", F_GamepadHatCount, 1},
    {"gamepad_hat_value", F_GamepadHatValue, 2},
    {"gamepad_remove_mapping", F_GamepadRemoveMapping, 1},
    {"gamepad_test_mapping", F_GamepadTestMapping, 2},
    {"gamepad_get_mapping", F_GamepadGetMapping, 1},
    {"gamepad_get_guid", F_GamepadGetGuid, 1},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_GamepadAddHardwareMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_GamepadAddHardwareMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GamepadGetHardwareMappings, 0},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
    {"gamepad_set_option", F_GamepadSetOption, 3},
    {"gamepad_get_option", F_GamepadGetOption, 2},
};

} // namespace

// Outside the anonymous namespace so that other files of the family can call it. The result can be
// null and has to be tested before use.
CGamepad* GamepadBuiltin_Pad(const RValue* args, int index)
{
    return Gamepad_Get(ZkGI32(args, index));
}

void GamepadBuiltin_SetReal(RValue& result, double x)
{
    result = RValue_MakeReal(x);
}

void GamepadBuiltin_SetText(RValue& result, const char* text)
{
    // Initialises the result in place from the text, while GamepadBuiltin_SetReal assigns a
    // finished value.
    RValue_InitString(&result, text);
}

void Gamepad_RegisterBuiltins()
{
    Builtin_RegisterRows(kGamepadBuiltins);
    // The mappings are read once per process: registering again (a new
    // game, a restart) keeps the list as it is.
    if (GamepadMappings_Head() == nullptr)
    {
        // Loads in a fixed order: the built-in database, then the file, then the environment. The
        // list itself records that loading was done, so if it is empty at a later registration it
        // is filled again.
        const char* database = GamepadMappings_BuiltinDatabase();
        GamepadMappings_AddFromText(database, static_cast<int>(std::strlen(database)));
        GamepadMappings_AddFromFile(kMappingFileName);
        // getenv gives null when the variable is not set, which is the normal case and skips this
        // source.
        const char* environment = std::getenv(kMappingEnvironmentVariable);
        if (environment != nullptr)
            GamepadMappings_AddLine(environment);
    }
    // Runs after the mappings are in the list, and outside the guard, so it is called on every
    // registration and has to tolerate being repeated.
    Gamepad_Init();
}

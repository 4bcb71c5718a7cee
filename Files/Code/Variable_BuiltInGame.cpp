// The global rows of the game, time and input group: the header's debug flag
// and names, the room's instances, fps and the calendar, keyboard and mouse,
// and the application surface.
#include "Files/Code/Variable_BuiltInGame.h"

#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInConvert.h"
#include "Files/Code/Variable_BuiltInGameRows.h"
#include "Files/Code/Variable_BuiltInRows.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Frame.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Utf8.h"

namespace
{
// Starts with all members null, so each getter that uses a service tests it and has its own
// fallback.
GameVariableServices g_Services;
float g_FpsReal = 0.0f;

// The low bit of the header's first word marks a game built without debugging.
constexpr uint8_t kHeaderNoDebugBit = 0x1u;
// One UTF-8 character and its terminator.
constexpr int kOneCharBufferSize = 5;

// ---- Header ----------------------------------------------------------------------------

bool GetDebugMode(CInstance*, int32_t, RValue* out)
{
    // The bit is inverted on the way out: a clear bit reads as 1, a set bit as 0.
    BuiltinOut_Real(out, (GameHeader_DebugByte() & kHeaderNoDebugBit) == 0 ? 1.0 : 0.0);
    return true;
}

bool GetGameDisplayName(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_String(out, GameHeader_DisplayName());
    return true;
}

bool GetGameProjectName(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_String(out, GameHeader_ProjectName());
    return true;
}

// ---- The room's instances ---------------------------------------------------------------

bool GetInstanceCount(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, Command_ActiveInstanceCount());
    return true;
}

bool GetInstanceId(CInstance*, int32_t index, RValue* out)
{
    // The script's array index is passed on unchanged; no bounds are applied at this level.
    BuiltinOut_Real(out, Command_InstanceIdGet(index));
    return true;
}

// ---- Time ---------------------------------------------------------------------------------

bool GetFps(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, Frame_GetFPS());
    return true;
}

bool GetFpsReal(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, g_FpsReal);
    return true;
}

// Asks the installed clock first and falls back to the system's local time when there is none or
// it returns false. The clock is sampled on every call, so two calendar variables read one after
// the other come from separate samples.
struct tm NowAsTm()
{
    struct tm now = {};
    if (g_Services.nowAsTm != nullptr && g_Services.nowAsTm(&now))
        return now;
    const time_t seconds = time(nullptr);
    // Refills the structure, so whatever a failing service left in it is not used.
    localtime_r(&seconds, &now);
    return now;
}

// The calendar field of now, with the offset that makes it the script's number.
template <int std::tm::*Field, int32_t Offset> bool GetDateField(CInstance*, int32_t, RValue* out)
{
    const struct tm now = NowAsTm();
    // Field selects the member at compile time and Offset shifts it: tm_year 124 with 1900 gives
    // 2024, and tm_mon 0 with 1 gives 1 for January. The weekday has offset 0, so Sunday reads as
    // 0.
    BuiltinOut_Real(out, double(now.*Field + Offset));
    return true;
}

// ---- Mouse and keyboard ----------------------------------------------------------------------

template <bool IsX> bool GetMousePosition(CInstance*, int32_t, RValue* out)
{
    float x = 0.0f;
    float y = 0.0f;
    // Both coordinates are replaced when the service is absent or returns false, so x and y come
    // from the same source even if a failing call wrote one of them.
    if (g_Services.mouseRoomPosition == nullptr || !g_Services.mouseRoomPosition(kBuiltinMouseDevice, &x, &y))
    {
        x = float(IO_GetMouseX(kBuiltinMouseDevice));
        y = float(IO_GetMouseY(kBuiltinMouseDevice));
    }
    BuiltinOut_Real(out, IsX ? x : y);
    return true;
}

// The setter's value rounded; false when it does not convert.
bool RoundedInput(const RValue* value, int32_t* out)
{
    // Shared first step of the numeric input setters. On failure `out` is left unwritten, so
    // callers must return before using it.
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    *out = BuiltinReal_Rounded(x);
    return true;
}

bool InRange(int32_t value, int32_t first, int32_t last)
{
    return value >= first && value <= last;
}

bool GetMouseButton(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, IO_GetMouseButton(kBuiltinMouseDevice));
    return true;
}

bool SetMouseButton(CInstance*, int32_t, RValue* value)
{
    int32_t button;
    if (!RoundedInput(value, &button))
        return false;
    // A number outside the range is ignored without failing the assignment: 5.4 rounds to 5 and is
    // stored, while 5.5 rounds to 6 and leaves the button as it was. The false return is kept for
    // values that do not convert.
    if (InRange(button, kBuiltinMouseButtonFirst, kBuiltinMouseButtonLast))
        IO_SetMouseButton(button, kBuiltinMouseDevice);
    return true;
}

bool GetMouseLastButton(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, IO_GetMouseLastButton(kBuiltinMouseDevice));
    return true;
}

bool SetMouseLastButton(CInstance*, int32_t, RValue* value)
{
    int32_t button;
    if (!RoundedInput(value, &button))
        return false;
    // Same rule as SetMouseButton: an out-of-range button is dropped and the assignment still
    // succeeds.
    if (InRange(button, kBuiltinMouseButtonFirst, kBuiltinMouseButtonLast))
        IO_SetMouseLastButton(button, kBuiltinMouseDevice);
    return true;
}

bool GetKeyboardKey(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, IO_GetKey());
    return true;
}

bool SetKeyboardKey(CInstance*, int32_t, RValue* value)
{
    int32_t key;
    if (!RoundedInput(value, &key))
        return false;
    // The test is made after rounding, so 255.4 is stored as 255, while 256 or -1 changes nothing
    // and still returns true.
    if (InRange(key, kBuiltinKeyFirst, kBuiltinKeyLast))
        IO_SetKey(key);
    return true;
}

bool GetKeyboardLastKey(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, IO_GetLastKey());
    return true;
}

bool SetKeyboardLastKey(CInstance*, int32_t, RValue* value)
{
    int32_t key;
    if (!RoundedInput(value, &key))
        return false;
    IO_SetLastKey(key);
    return true;
}

bool GetKeyboardLastChar(CInstance*, int32_t, RValue* out)
{
    // Zero-filled, so a character of 0 or below reads as the empty string. The size covers the
    // four bytes of the longest UTF-8 sequence plus the terminator.
    char text[kOneCharBufferSize] = {};
    const int32_t character = IO_GetLastChar();
    if (character > 0)
    {
        char* cursor = text;
        // The encoder is given the cursor's address so that it can move it past the bytes written;
        // the terminator then goes where the cursor stands.
        Utf8_EncodeChar(&cursor, character);
        *cursor = '\0';
    }
    BuiltinOut_String(out, text);
    return true;
}

bool SetKeyboardLastChar(CInstance*, int32_t, RValue* value)
{
    // Numbers are not converted to text here: a value of another kind is accepted and changes
    // nothing.
    if (RValue_Kind(value) != kRValueString)
        return true;
    const char* text = RValue_StringText(value);
    // Takes the first byte alone. The unsigned cast keeps bytes above 127 from turning negative,
    // and an empty string passes its terminator, 0.
    if (text != nullptr)
        IO_SetLastChar(static_cast<unsigned char>(text[0]));
    return true;
}

bool GetKeyboardString(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_String(out, IO_GetKeyboardString());
    return true;
}

bool SetKeyboardString(CInstance*, int32_t, RValue* value)
{
    // Unlike keyboard_lastchar, a value that is not a string has an effect here: it clears the
    // typed text, as does a string value without text.
    const char* text = RValue_Kind(value) == kRValueString ? RValue_StringText(value) : nullptr;
    if (text != nullptr)
        IO_SetKeyboardString(text);
    else
        IO_ClearKeyboardString();
    return true;
}

// ---- Surfaces -----------------------------------------------------------------------------------

bool GetApplicationSurface(CInstance*, int32_t, RValue* out)
{
    int32_t id = kApplicationSurfaceNotMade;
    // The id is set again on failure because the service receives its address and may have written
    // to it before returning false.
    if (g_Services.applicationSurface == nullptr || !g_Services.applicationSurface(&id))
        id = kApplicationSurfaceNotMade;
    BuiltinOut_Real(out, id);
    return true;
}
} // namespace

// Entries are matched to registry rows by name, and one name outside the group makes the registry
// refuse the whole table. That is why room, room_first and room_last have their own table. A null
// setter makes the variable read-only.
const BuiltinAccessorEntry kGameGroupVariableRows[] = {
    {"debug_mode", GetDebugMode, nullptr},
    {"game_display_name", GetGameDisplayName, nullptr},
    {"game_project_name", GetGameProjectName, nullptr},
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    {"mouse_x", GetMousePosition<true>, nullptr},
    {"mouse_y", GetMousePosition<false>, nullptr},
    {"mouse_button", GetMouseButton, SetMouseButton},
    {"mouse_lastbutton", GetMouseLastButton, SetMouseLastButton},
    {"keyboard_key", GetKeyboardKey, SetKeyboardKey},
    {"keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey},
    {"keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"fps", GetFps, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"current_year", GetDateField<&std::tm::tm_year, kTmYearBase>, nullptr},
    {"current_month", GetDateField<&std::tm::tm_mon, kTmMonthBase>, nullptr},
    {"current_day", GetDateField<&std::tm::tm_mday, 0>, nullptr},
    {"current_weekday", GetDateField<&std::tm::tm_wday, 0>, nullptr},
    {"current_hour", GetDateField<&std::tm::tm_hour, 0>, nullptr},
    {"current_minute", GetDateField<&std::tm::tm_min, 0>, nullptr},
    {"current_second", GetDateField<&std::tm::tm_sec, 0>, nullptr},
    {"application_surface", GetApplicationSurface, nullptr},
};
// The header declares the array without a size, so other files need this count to walk it.
const int32_t kGameGroupVariableRowCount = int32_t(sizeof(kGameGroupVariableRows) / sizeof(kGameGroupVariableRows[0]));

const GameVariableServices& GameVariables_Services()
{
    return g_Services;
}

void GameVariables_SetServices(const GameVariableServices* services)
{
    // The function pointers are copied, so the caller's structure need not outlive the call.
    g_Services = services != nullptr ? *services : GameVariableServices{};
}

float FpsReal_Get()
{
    return g_FpsReal;
}

void FpsReal_Set(float rate)
{
    g_FpsReal = rate;
}

bool GameVariables_Install()
{
    // Both installs run before the results are combined. Joining the calls directly with && would
    // skip the room rows whenever the game rows were refused.
    const bool game = GameVariableAccessors_Install(kGameGroupVariableRows, kGameGroupVariableRowCount);
    const bool room = RoomVariableAccessors_Install(kRoomOrderVariableRows, kRoomOrderVariableRowCount);
    return game && room;
}

// The global built-in variables of the game, time and input whose owners now
// exist: the debug flag and the game's names from the header, the room's
// instances, fps and the calendar, the keyboard and mouse state, the
// application surface, and room, room_first and room_last. They fill rows
// that the registry left to their owners (GameVariableAccessors_Install and
// RoomVariableAccessors_Install).
#pragma once

#include <cstdint>
#include <ctime>

// What the application surface id reads before that surface exists: the
// 32-bit pattern 0xFEEEDEAD read as signed.
constexpr int32_t kApplicationSurfaceNotMade = -17899859;
// The mouse device the variables read.
constexpr int32_t kBuiltinMouseDevice = 0;
// Stored ranges of the input setters.
constexpr int32_t kBuiltinMouseButtonFirst = 1;
constexpr int32_t kBuiltinMouseButtonLast = 5;
constexpr int32_t kBuiltinKeyFirst = 0;
constexpr int32_t kBuiltinKeyLast = 255;
constexpr int32_t kBuiltinCharLast = 255;
// struct tm counts years from 1900 and months from 0.
constexpr int32_t kTmYearBase = 1900;
constexpr int32_t kTmMonthBase = 1;

// What these variables read of the subsystems above, filled by
// Wire_GameVariableServices (Files/Run/Wiring.h). Null members use the
// stated default.
struct GameVariableServices
{
    // The date built-ins' clock (local time or UTC by their time-zone
    // setting). Null: local time, the setting's initial value.
    bool (*nowAsTm)(struct tm* out);
    // The mouse of a device in room coordinates (the views' window-to-room
    // mapping). Null: the window position, unmapped.
    bool (*mouseRoomPosition)(int32_t device, float* x, float* y);
    // The application surface id; false while it does not exist. Null: it
    // does not exist.
    bool (*applicationSurface)(int32_t* id);
};

// Copies the table; null restores the defaults.
void GameVariables_SetServices(const GameVariableServices* services);
const GameVariableServices& GameVariables_Services();

// The measured frame rate behind fps_real (single precision; nothing in the
// frame writes it yet, so it reads 0).
float FpsReal_Get();
void FpsReal_Set(float rate);

// Installs the rows above into the registry (before or after the table is
// registered); false when the registry refused a group. The runner calls it
// once at start-up.
bool GameVariables_Install();

// interface settled

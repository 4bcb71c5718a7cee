// Controller mappings: for a device GUID, which raw button, axis or hat plays
// which role of the standard layout.
//
// Mappings use the common game-controller mapping text: GUID, name, then
// key:value fields. The list is newest first; it is filled at start-up from
// the built-in database, "gamecontrollerdb.txt" and the environment variable
// "SDL_GAMECONTROLLERCONFIG", and by the mapping built-ins.
#pragma once

#include <cstdint>

#include "Files/IO/Gamepad.h"

constexpr int kGamepadTargetCount = 21;

// Targets in order; 0..15 and 20 are the layout's buttons 0..16, 16..19 its axes.
enum GamepadTarget : int
{
    kTargetA,
    kTargetB,
    kTargetX,
    kTargetY,
    kTargetLeftShoulder,
    kTargetRightShoulder,
    kTargetLeftTrigger,
    kTargetRightTrigger,
    kTargetGuide,
    kTargetStart,
    kTargetLeftStick,
    kTargetRightStick,
    kTargetDpUp,
    kTargetDpDown,
    kTargetDpLeft,
    kTargetDpRight,
    kTargetLeftX,
    kTargetLeftY,
    kTargetRightX,
    kTargetRightY,
    kTargetBack,
};

// Platform codes.
constexpr int kGamepadPlatformWindows = 0;
constexpr int kGamepadPlatformMac = 1;
constexpr int kGamepadPlatformAndroid = 4;
constexpr int kGamepadPlatformLinux = 6; // this system's

enum GamepadBindingKind : int
{
    kBindingNone = 0,
    kBindingAxis = 1,
    kBindingButton = 2,
    kBindingHat = 3,
};

// Modifier bits, stored only.
constexpr int kBindingModifierPlus = 1;
constexpr int kBindingModifierMinus = 2;
constexpr int kBindingModifierInverted = 4;

struct GamepadBinding
{
    int kind = kBindingNone;
    int index = -1;
    int hatMask = -1;
    int modifiers = 0;
};

struct GamepadMapping
{
    GamepadMapping* next = nullptr;
    char* guid = nullptr; // owned
    char* name = nullptr; // owned
    int platform = kGamepadPlatformLinux;
    bool database = false; // in the list: never deleted by a pad
    GamepadBinding bindings[kGamepadTargetCount];
};

// The name of a target ("a", "leftx", ...).
const char* GamepadMapping_TargetName(int target);

// A new record (database flag clear), or null for text that is not a mapping.
GamepadMapping* GamepadMapping_Parse(const char* text);
// Frees a record and its texts.
void GamepadMapping_Delete(GamepadMapping* mapping);
// The written form, a new ZK_ALLOC'd text.
char* GamepadMapping_ToText(const GamepadMapping* mapping);

// Adds one line as a mapping (flagged as a database member, at the head);
// a "#" line is skipped, text that is not a mapping is logged. 1 when added.
int GamepadMappings_AddLine(const char* line);
// Adds every line that parses (flagged as database members, at the head);
// lines end at runs of CR and LF. Returns the number added.
int GamepadMappings_AddFromText(const char* text, int length);
// The save area's copy when present, else the bundle's; 0 when neither.
int GamepadMappings_AddFromFile(const char* fileName);
// The newest mapping of this system for the GUID, or null.
GamepadMapping* GamepadMappings_Find(const uint8_t guid[kGamepadGuidBytes]);
// The list's head (newest first).
GamepadMapping* GamepadMappings_Head();
// Frees every record of the list (tests: no pad may hold one).
void GamepadMappings_FreeAll();
// The built-in database text (140 lines).
const char* GamepadMappings_BuiltinDatabase();

// Registers the 29 gamepad built-ins, loads the database, the file and the
// environment variable, then starts the devices (Gamepad_Init).
void Gamepad_RegisterBuiltins();

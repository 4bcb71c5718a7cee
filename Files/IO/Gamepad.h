// Gamepads read straight from Linux event devices.
//
// The pad table holds one CGamepad per slot (a script's device index, 0 to
// 31). Beside it, each slot has a device record (descriptor, raw controls,
// axis corrections) kept by the device layer, which opens and probes
// "/dev/input/event%d", reads the events once per step (Gamepad_Poll, called
// from IO_Update), maps raw controls to the standard layout through the
// device's controller mapping and raises the asynchronous system events
// "gamepad discovered" and "gamepad lost". The gamepad built-ins read the
// CGamepad records. The devices are reached through one GamepadSource
// (Files/IO/Linux/GamepadSource.h): the real event devices, or recordings
// replayed for tests and test games. Main thread only.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

struct GamepadMapping;

constexpr int kGamepadSlotCount = 32;
constexpr int kGamepadDefaultButtons = 16;
constexpr int kGamepadDefaultAxes = 4;
constexpr float kGamepadDefaultThreshold = 0.5f;
constexpr float kGamepadDefaultDeadZone = 0.0f;
constexpr int kGamepadGuidBytes = 16;
constexpr int kGamepadDescriptionSize = 512;

// Hat bits.
constexpr int kGamepadHatUp = 1;
constexpr int kGamepadHatRight = 2;
constexpr int kGamepadHatDown = 4;
constexpr int kGamepadHatLeft = 8;

// Control-code bits: 0x1000 names half of an axis, 0x2000 its negative half,
// 0x4000 marks a trigger (no further effect).
constexpr int kGamepadControlAxisHalf = 0x1000;
constexpr int kGamepadControlNegativeHalf = 0x2000;
constexpr int kGamepadControlTrigger = 0x4000;

// The standard layout used with a mapping: 17 buttons, 4 axes.
constexpr int kGamepadStandardButtons = 17;
constexpr int kGamepadStandardAxes = 4;

// Asynchronous system event texts.
constexpr const char* kGamepadDiscovered = "gamepad discovered";
constexpr const char* kGamepadLost = "gamepad lost";

struct GamepadOption
{
    char* name;
    RValue value;
    bool set;
};

class CGamepad
{
  public:
    CGamepad();
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    // On a change posts "gamepad discovered" / "gamepad lost" (event 75 with
    // "event_type" and "pad_index", the pad's slot or -1); switching off
    // clears the state, also when it was already off.
    void SetConnected(bool on);
    // Stores the GUID (16 bytes; its text is 32 lower-case hex digits) and
    // picks the newest mapping of this system for it (or none).
    void SetGuid(const uint8_t guid[kGamepadGuidBytes]);
    // Unchanged text is not copied; cut at kGamepadDescriptionSize - 1 bytes.
    void SetDescription(const char* text);
    // Reallocates the value arrays when a count changes (new values 0).
    void Resize(int buttons, int axes, int hats);
    // Current values become the previous ones, then the new values are copied.
    void Update(const float* buttons, const float* axes, const int* hats);
    void ClearState();

    bool ButtonDown(int control) const;
    bool ButtonPressed(int control) const;
    bool ButtonReleased(int control) const;
    float ButtonValue(int control) const;
    float AxisValue(int control) const;
    int HatValue(int index) const;
    void SetVibration(float left, float right);
    // Index of the named option, or -1. Pads here carry no options.
    int FindOption(const char* name) const;
    bool SetOption(const char* name, const RValue& value);

    // The mapping in use (none: raw values). A mapping without the database
    // flag belongs to the pad and is deleted when replaced or removed.
    void SetMapping(GamepadMapping* mapping);
    GamepadMapping* Mapping() const { return m_mapping; }

    bool connected = false;
    int buttonCount = 0;
    int axisCount = 0;
    int hatCount = 0;
    float* buttonsPrevious = nullptr;
    float* buttons = nullptr;
    float* axes = nullptr;
    float* axesPrevious = nullptr;
    int* hats = nullptr;
    int* hatsPrevious = nullptr;
    char* guidText = nullptr; // null until SetGuid
    float buttonThreshold = kGamepadDefaultThreshold;
    float axisDeadZone = kGamepadDefaultDeadZone;
    float vibrationLeft = 0.0f;
    float vibrationRight = 0.0f;
    char description[kGamepadDescriptionSize] = {};
    GamepadOption* options = nullptr;
    int optionCount = 0;

  private:
    float ControlValue(const float* buttonValues, const float* axisValues, int control) const;
    GamepadMapping* m_mapping = nullptr;
};

// The pad table.
int Gamepad_Count();
// Grows the table with new pads or deletes the pads beyond the count; logs
// "Attempting to set gamepadcount to %d" on every change.
void Gamepad_SetCount(int count);
// The pad of a slot, or null outside the table.
CGamepad* Gamepad_Get(int index);
// Slot of a pad in the table, or -1.
int Gamepad_IndexOf(const CGamepad* pad);

// Logs "GAMEPAD: Initialising Ubuntu support", makes the 32 pads and opens
// and probes the devices present.
void Gamepad_Init();
// Once per step: hot-plug, events, mapping.
void Gamepad_Poll();
// Posts "gamepad discovered" for every connected pad (after a restart).
void Gamepad_ReportConnected();
// Deletes every pad, closes every device, sets the count to 0.
void Gamepad_Shutdown();
// Posts "gamepad discovered" (on) or "gamepad lost" as event 75 with the
// pad's slot as "pad_index" (-1 outside the table).
void Gamepad_PostConnectionEvent(const CGamepad* pad, bool on);

// The device layer behind the pad table: one device slot per pad, each
// reading "/dev/input/event<slot>" through the installed GamepadSource.
//
// A slot is closed (handle -1), open (probed; its pad is announced by the
// next poll) or rejected: a device that failed the probe is closed at once
// and not probed again while its path exists, so keyboards and mice are never
// announced. Every code read from a device is checked against the slot's
// tables before it indexes them. Main thread only.
#pragma once

#include <linux/input.h>

#include <cstdint>

#include "Files/IO/Gamepad.h"

class GamepadSource;

constexpr int kGamepadKeyCodes = KEY_CNT; // one raw-button entry per key code
constexpr int kGamepadAbsCodes = ABS_CNT; // one raw-axis entry per axis code
constexpr int kGamepadKeyBitBytes = 96;   // EVIOCGBIT(EV_KEY) buffer
constexpr int kGamepadAbsBitBytes = 8;    // EVIOCGBIT(EV_ABS) buffer
constexpr int kGamepadTypeBitBytes = 4;   // EVIOCGBIT(0) buffer
constexpr int kGamepadNameSize = 128;     // EVIOCGNAME buffer
constexpr int kGamepadPathSize = 32;      // "/dev/input/event%d"
constexpr int kGamepadHatsPerDevice = 4;  // codes 16/17, 18/19, 20/21, 22/23
constexpr int kGamepadFirstHatCode = ABS_HAT0X;
constexpr int kGamepadLastHatCode = ABS_HAT3Y;
constexpr int kGamepadFirstJoystickKey = BTN_JOYSTICK; // 288: listed first
constexpr int kGamepadLastProbedKey = 766;
constexpr int kGamepadLastProbedAxis = 62;
constexpr int kGamepadEventsPerRead = 32;
// A device that keeps delivering events is read at most this many chunks a
// step, so a poll always ends.
constexpr int kGamepadMaxReadsPerPoll = 64;
constexpr int kGamepadNoIndex = -1;

// Hat axis states.
constexpr int kHatNegative = 0;
constexpr int kHatCentred = 1;
constexpr int kHatPositive = 2;

// Maps a raw axis value onto -32768..32767 around the flat range.
struct GamepadAxisCorrection
{
    bool used = false;
    int64_t c0 = 0;
    int64_t c1 = 0;
    int64_t c2 = 0;
};

struct GamepadDeviceSlot
{
    int handle = -1;
    bool rejected = false;
    char path[kGamepadPathSize] = {};
    char name[kGamepadNameSize] = {};
    uint8_t guid[kGamepadGuidBytes] = {};
    GamepadMapping* mapping = nullptr;
    int buttonCount = 0;
    int axisCount = 0;
    int hatCount = 0;
    int16_t buttonByCode[kGamepadKeyCodes] = {};
    int8_t axisByCode[kGamepadAbsCodes] = {};
    int8_t hatByNumber[kGamepadHatsPerDevice] = {};
    uint16_t axisCode[kGamepadAbsCodes] = {};
    GamepadAxisCorrection correction[kGamepadAbsCodes];
    uint8_t buttons[kGamepadKeyCodes] = {};
    int16_t axes[kGamepadAbsCodes] = {};
    int hats[kGamepadHatsPerDevice] = {};
    int hatAxes[kGamepadHatsPerDevice][2] = {};
    bool axesRead = false;
};

// The slot of a pad index, or null.
GamepadDeviceSlot* Gamepad_Slot(int index);
// Forgets everything read from a device (the handle is left as it is).
void GamepadSlot_Clear(GamepadDeviceSlot* slot);

// Probes the open device of a slot and sets the pad up for it. False when the
// device is not a gamepad (the caller closes it); every check logs its line.
bool Gamepad_ProbeDevice(GamepadSource* source, GamepadDeviceSlot* slot, CGamepad* pad);
// Whether vendor:product is one of the known non-gamepad devices.
bool Gamepad_IsNonGamepadId(uint16_t vendor, uint16_t product);
// The GUID of a device: bus, vendor, product, version (16-bit little-endian
// each, a zero 16-bit word after each); without vendor or product, bytes 4
// to 15 are the start of the name.
void Gamepad_MakeGuid(const input_id& id, const char* name, uint8_t guid[kGamepadGuidBytes]);

void GamepadAxis_SetUp(GamepadAxisCorrection* correction, const input_absinfo& info);
int16_t GamepadAxis_Correct(const GamepadAxisCorrection& correction, int32_t value);

// Reads every waiting event of an open slot into its raw state.
void Gamepad_ReadEvents(GamepadSource* source, GamepadDeviceSlot* slot);
// Re-reads every raw axis (after SYN_DROPPED and once after opening).
void Gamepad_ReReadAxes(GamepadSource* source, GamepadDeviceSlot* slot);

// Turns the raw state into the pad's standard layout through its mapping.
void Gamepad_MapEvents(CGamepad* pad, const GamepadDeviceSlot* slot);
// Without a mapping: raw buttons as 1 or 0, raw axes as v / 32768.
void Gamepad_UpdateRaw(CGamepad* pad, const GamepadDeviceSlot* slot);

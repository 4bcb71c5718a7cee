// Reading a device's events into its slot: buttons, corrected axes, hats.
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/Linux/GamepadDevices.h"
#include "Files/IO/Linux/GamepadSource.h"

namespace
{

constexpr int kAxisMin = -32768;
constexpr int kAxisMax = 32767;
// 2^28 / range, applied as (w * c2) >> 13 with w = 2 * v: a full range maps
// onto 16 bits.
constexpr int64_t kCorrectionScale = int64_t(1) << 28;
constexpr int kCorrectionShift = 13;

// Hat value by (x state + 3 * y state), states 0 negative, 1 centred, 2
// positive: up-left 9, up 1, up-right 3, left 8, centre 0, right 2, ...
constexpr int kHatValues[9] = {
    kGamepadHatUp | kGamepadHatLeft,
    kGamepadHatUp,
    kGamepadHatUp | kGamepadHatRight,
    kGamepadHatLeft,
    0,
    kGamepadHatRight,
    kGamepadHatDown | kGamepadHatLeft,
    kGamepadHatDown,
    kGamepadHatDown | kGamepadHatRight,
};

// Saturates instead of letting the cast wrap: 37809 becomes 32767, where a plain conversion to 16
// bits would turn it negative.
int16_t ClampAxis(int64_t value)
{
    if (value < kAxisMin)
        return int16_t(kAxisMin);
    if (value > kAxisMax)
        return int16_t(kAxisMax);
    return int16_t(value);
}

int HatState(int32_t value)
{
    if (value < 0)
        return kHatNegative;
    return value == 0 ? kHatCentred : kHatPositive;
}

// Splits the code into hat number and axis. Code 19 is 3 past the first hat code, so 3 / 2 gives
// hat 1 and 3 % 2 gives axis 1, the vertical one. The hat number then goes through hatByNumber, as
// a device may lack some hats.
void HatEvent(GamepadDeviceSlot* slot, int code, int32_t value)
{
    const int number = (code - kGamepadFirstHatCode) / 2;
    const int index = slot->hatByNumber[number];
    if (index < 0 || index >= slot->hatCount)
        return;
    const int axis = (code - kGamepadFirstHatCode) % 2;
    const int state = HatState(value);
    if (slot->hatAxes[index][axis] == state)
        return;
    slot->hatAxes[index][axis] = state;
    // Both axis states are kept because an event carries only one of them; the direction is
    // rebuilt from the new state and the remembered other one.
    slot->hats[index] = kHatValues[slot->hatAxes[index][0] + 3 * slot->hatAxes[index][1]];
}

void AbsEvent(GamepadDeviceSlot* slot, int code, int32_t value)
{
    if (code < 0 || code >= kGamepadAbsCodes)
        return;
    if (code >= kGamepadFirstHatCode && code <= kGamepadLastHatCode)
    {
        HatEvent(slot, code, value);
        return;
    }
    const int index = slot->axisByCode[code];
    if (index < 0 || index >= slot->axisCount)
        return;
    slot->axes[index] = GamepadAxis_Correct(slot->correction[index], value);
}

void KeyEvent(GamepadDeviceSlot* slot, int code, int32_t value)
{
    if (code < 0 || code >= kGamepadKeyCodes)
        return;
    const int index = slot->buttonByCode[code];
    if (index < 0 || index >= slot->buttonCount)
        return;
    // Key events also use 2 for auto-repeat, which counts as held.
    slot->buttons[index] = value != 0 ? 1 : 0;
}

void HandleEvent(GamepadSource* source, GamepadDeviceSlot* slot, const input_event& event)
{
    switch (event.type)
    {
    case EV_KEY:
        KeyEvent(slot, event.code, event.value);
        break;
    case EV_ABS:
        AbsEvent(slot, event.code, event.value);
        break;
    case EV_SYN:
        // The kernel sends this when its event queue overflowed and events were lost. Axis values
        // can be asked for again, so they are refreshed from the device.
        if (event.code == SYN_DROPPED)
        {
            g_pConsole->Output("Event SYN_DROPPED detected\n");
            Gamepad_ReReadAxes(source, slot);
        }
        break;
    default:
        break;
    }
}

} // namespace

// The constants work on doubled values, so the centre (minimum + maximum) / 2 needs no fraction.
// For 0..255 with flat 15, c0 is 225, c1 is 285 and c2 is 2^28 / 195 = 1376592. Values 113 to 142
// then read 0.
void GamepadAxis_SetUp(GamepadAxisCorrection* correction, const input_absinfo& info)
{
    *correction = GamepadAxisCorrection{};
    // An axis without a range stays unused, and GamepadAxis_Correct then only clamps its values.
    if (info.minimum == info.maximum)
        return;
    const int64_t minimum = info.minimum;
    const int64_t maximum = info.maximum;
    const int64_t flat = info.flat;
    correction->used = true;
    correction->c0 = minimum + maximum - 2 * flat;
    correction->c1 = minimum + maximum + 2 * flat;
    const int64_t range = maximum - minimum - 4 * flat;
    // With 0..60 and flat 15 the range is 0; a c2 of 0 avoids the division and makes the axis read
    // 0 throughout.
    correction->c2 = range != 0 ? kCorrectionScale / range : 0;
}

// For 0..255 with flat 0, c0 and c1 are 255 and c2 is 1052688. Value 255 gives w = 510 - 255 = 255
// and the result 32767; value 0 gives w = -255 and -32768; value 128 gives w = 1 and 128. With a
// flat zone the ends can go past 16 bits, which is why the result is clamped.
int16_t GamepadAxis_Correct(const GamepadAxisCorrection& correction, int32_t value)
{
    if (!correction.used)
        return ClampAxis(value);
    int64_t w = 2 * int64_t(value);
    if (w > correction.c0)
        w = w < correction.c1 ? 0 : w - correction.c1;
    else
        w -= correction.c0;
    // |w| < 2^35 and |c2| <= 2^28: the product fits in 64 bits.
    return ClampAxis((w * correction.c2) >> kCorrectionShift);
}

void Gamepad_ReReadAxes(GamepadSource* source, GamepadDeviceSlot* slot)
{
    for (int index = 0; index < slot->axisCount; ++index)
    {
        input_absinfo info = {};
        // An axis that can't be read keeps its last value.
        if (source->Abs(slot->handle, slot->axisCode[index], &info) < 0)
            continue;
        slot->axes[index] = GamepadAxis_Correct(slot->correction[index], info.value);
        g_pConsole->Output("Joystick : Re-read Axis %d (%d) val= %d\n", index, slot->axisCode[index],
                           slot->axes[index]);
    }
}

void Gamepad_ReadEvents(GamepadSource* source, GamepadDeviceSlot* slot)
{
    if (slot->handle < 0)
        return;
    // The kernel reports an axis only when it changes, so a stick or trigger at rest would show 0
    // instead of its real position until it moved.
    if (!slot->axesRead)
    {
        Gamepad_ReReadAxes(source, slot);
        slot->axesRead = true;
    }
    // The kernel's own record: 16 bytes for 32-bit programs, 24 on x86_64,
    // whose time stamp is two 64-bit words.
    input_event events[kGamepadEventsPerRead];
    for (int chunk = 0; chunk < kGamepadMaxReadsPerPoll; ++chunk)
    {
        // Nothing waiting and a failed read both end the poll. At 64 chunks of 32 events, one poll
        // handles at most 2048; the rest waits for the next one.
        const ssize_t bytes = source->Read(slot->handle, events, sizeof(events));
        if (bytes <= 0)
            return;
        // Counts whole records only, so a partial one at the end is ignored.
        const size_t count = size_t(bytes) / sizeof(input_event);
        for (size_t i = 0; i < count && i < size_t(kGamepadEventsPerRead); ++i)
            HandleEvent(source, slot, events[i]);
    }
}

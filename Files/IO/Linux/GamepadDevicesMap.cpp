// Turning a slot's raw state into its pad's values: through the pad's mapping
// onto the standard layout, or raw.
#include "Files/IO/GamepadMapping.h"
#include "Files/IO/Linux/GamepadDevices.h"

namespace
{

// Maps -32768 to -1 exactly, while 32767 ends just below 1.
constexpr float kAxisScale = 32768.0f;
// Target 20 (back) is the layout's button 16.
constexpr int kBackButton = 16;

// Sized for the worst case: the standard controls plus every raw control a slot can hold, as those
// that no binding claims are appended. The used flags go by raw index.
struct MappedValues
{
    float buttons[kGamepadStandardButtons + kGamepadKeyCodes] = {};
    float axes[kGamepadStandardAxes + kGamepadAbsCodes] = {};
    bool buttonUsed[kGamepadKeyCodes] = {};
    bool axisUsed[kGamepadAbsCodes] = {};
};

// Relies on the stick targets being numbered consecutively; their distance from kTargetLeftX is
// also the index into the axes.
bool IsAxisTarget(int target)
{
    return target >= kTargetLeftX && target <= kTargetRightY;
}

// A binding naming a raw control the device does not have reads 0.
float BindingValue(const GamepadBinding& binding, bool axisTarget, const GamepadDeviceSlot* slot, MappedValues* out)
{
    const int index = binding.index;
    switch (binding.kind)
    {
    case kBindingButton:
        if (index < 0 || index >= slot->buttonCount)
            return 0.0f;
        // Marked even while the button is up; otherwise it would move in and out of the appended
        // buttons as it is pressed.
        out->buttonUsed[index] = true;
        return slot->buttons[index] != 0 ? 1.0f : 0.0f;
    case kBindingHat:
        if (index < 0 || index >= slot->hatCount)
            return 0.0f;
        return (slot->hats[index] & binding.hatMask) != 0 ? 1.0f : 0.0f;
    case kBindingAxis:
    {
        if (index < 0 || index >= slot->axisCount)
            return 0.0f;
        out->axisUsed[index] = true;
        const float v = float(slot->axes[index]) / kAxisScale;
        // An axis bound to a button target, such as a trigger, is moved from -1..1 to 0..1: raw
        // -32768 gives 0, raw 0 gives 0.5 and raw 16384 gives 0.75.
        return axisTarget ? v : (v + 1.0f) / 2.0f;
    }
    default:
        return 0.0f;
    }
}

} // namespace

void Gamepad_MapEvents(CGamepad* pad, const GamepadDeviceSlot* slot)
{
    const GamepadMapping* mapping = pad->Mapping();
    if (mapping == nullptr)
    {
        Gamepad_UpdateRaw(pad, slot);
        return;
    }
    MappedValues values;
    for (int target = 0; target < kGamepadTargetCount; ++target)
    {
        const bool axisTarget = IsAxisTarget(target);
        const float value = BindingValue(mapping->bindings[target], axisTarget, slot, &values);
        if (axisTarget)
            values.axes[target - kTargetLeftX] = value;
        else
            values.buttons[target == kTargetBack ? kBackButton : target] = value;
    }
    // Raw buttons that no binding claimed follow the standard ones in raw order. If only 3 and 5
    // are left over, they land at kGamepadStandardButtons and the index after it.
    int buttonCount = kGamepadStandardButtons;
    for (int i = 0; i < slot->buttonCount; ++i)
        if (!values.buttonUsed[i])
            values.buttons[buttonCount++] = slot->buttons[i] != 0 ? 1.0f : 0.0f;
    int axisCount = kGamepadStandardAxes;
    for (int i = 0; i < slot->axisCount; ++i)
        if (!values.axisUsed[i])
            values.axes[axisCount++] = float(slot->axes[i]) / kAxisScale;
    // Update receives no counts, so the pad has to be given its sizes first. This also replaces
    // the raw counts set by the probe.
    pad->Resize(buttonCount, axisCount, slot->hatCount);
    pad->Update(values.buttons, values.axes, slot->hats);
}

void Gamepad_UpdateRaw(CGamepad* pad, const GamepadDeviceSlot* slot)
{
    MappedValues values;
    for (int i = 0; i < slot->buttonCount; ++i)
        values.buttons[i] = slot->buttons[i] != 0 ? 1.0f : 0.0f;
    for (int i = 0; i < slot->axisCount; ++i)
        values.axes[i] = float(slot->axes[i]) / kAxisScale;
    pad->Resize(slot->buttonCount, slot->axisCount, slot->hatCount);
    pad->Update(values.buttons, values.axes, slot->hats);
}

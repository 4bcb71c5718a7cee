// Reading a pad's controls by control code: buttons, axis halves (bit 0x1000,
// negative half with 0x2000, 0x4000 only marks a trigger), axes with the dead
// zone, and hats.
#include <cmath>

#include "Files/IO/Gamepad.h"

namespace
{

// A control that names nothing (a negative code, an index beyond the
// counts). NaN makes every threshold comparison false, so such a control is
// never down, pressed or released.
const float kNoControl = std::nanf("");

constexpr int kControlBits = kGamepadControlAxisHalf | kGamepadControlNegativeHalf | kGamepadControlTrigger;

float AxisHalf(float value, float deadZone, bool negative)
{
    if (negative)
        return value < -deadZone ? std::fabs(value) : 0.0f;
    return value > deadZone ? value : 0.0f;
}

float ApplyDeadZone(float value, float deadZone)
{
    if (deadZone <= 0.0f)
        return value;
    const float magnitude = std::fabs(value);
    if (magnitude < deadZone)
        return 0.0f;
    const float sign = value < 0.0f ? -1.0f : 1.0f;
    if (deadZone >= 1.0f)
        return sign;
    return sign * (magnitude - deadZone) / (1.0f - deadZone);
}

} // namespace

float CGamepad::ControlValue(const float* buttonValues, const float* axisValues, int control) const
{
    if (control < 0)
        return kNoControl;
    if ((control & kGamepadControlAxisHalf) != 0)
    {
        const int axis = control & ~kControlBits;
        if (axis >= axisCount || axisValues == nullptr)
            return kNoControl;
        return AxisHalf(axisValues[axis], axisDeadZone, (control & kGamepadControlNegativeHalf) != 0);
    }
    if (control >= buttonCount || buttonValues == nullptr)
        return kNoControl;
    return buttonValues[control];
}

bool CGamepad::ButtonDown(int control) const
{
    return ControlValue(buttons, axes, control) >= buttonThreshold;
}

bool CGamepad::ButtonPressed(int control) const
{
    const float now = ControlValue(buttons, axes, control);
    const float before = ControlValue(buttonsPrevious, axesPrevious, control);
    return now >= buttonThreshold && before < buttonThreshold;
}

bool CGamepad::ButtonReleased(int control) const
{
    const float now = ControlValue(buttons, axes, control);
    const float before = ControlValue(buttonsPrevious, axesPrevious, control);
    return now < buttonThreshold && before >= buttonThreshold;
}

float CGamepad::ButtonValue(int control) const
{
    const float value = ControlValue(buttons, axes, control);
    return std::isnan(value) ? 0.0f : value;
}

float CGamepad::AxisValue(int control) const
{
    if (control < 0)
        return 0.0f;
    if ((control & kGamepadControlAxisHalf) != 0)
        return ButtonValue(control & ~kGamepadControlAxisHalf);
    if (control >= axisCount || axes == nullptr)
        return 0.0f;
    return ApplyDeadZone(axes[control], axisDeadZone);
}

int CGamepad::HatValue(int index) const
{
    if (index < 0 || index >= hatCount || hats == nullptr)
        return 0;
    return hats[index];
}

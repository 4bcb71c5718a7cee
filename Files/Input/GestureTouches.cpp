// Touches: one per pressed device, with a ring of its latest samples; and the
// device reads and coordinate conversions the recognisers share.
#include "Files/Function/Function_OS.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/IO/IO_Input.h"
#include "Files/Input/GestureInternal.h"

namespace
{

// Turns the held state of each device into touches with a start sample and a ring of recent ones.
// Each update drops touches that ended in the update before, samples or ends the remaining ones,
// then opens touches for newly held devices. Positions are kept both raw and in inches, so
// thresholds in inches do not depend on display density.
std::vector<std::unique_ptr<GestureTouch>> s_touches;
int32_t s_nextTouchId = 0;

GestureSample SampleOf(int32_t device, int64_t now)
{
    const int32_t rawX = Gesture_RawX(device);
    const int32_t rawY = Gesture_RawY(device);
    return GestureSample{now, rawX, rawY, Gesture_InchesX(float(rawX)), Gesture_InchesY(float(rawY))};
}

bool HasTouch(int32_t device)
{
    for (const auto& touch : s_touches)
        if (touch->device == device)
            return true;
    return false;
}

} // namespace

// When the ring is full, the oldest sample gives up its slot: first moves on by one and count
// drops before the write.
void GestureTouch::Add(const GestureSample& sample)
{
    if (count == kGestureSampleRing)
    {
        first = (first + 1) % kGestureSampleRing;
        --count;
    }
    ring[(first + count) % kGestureSampleRing] = sample;
    ++count;
}

const GestureSample* GestureTouch::Back(int32_t back) const
{
    if (back < 0 || back >= count)
        return nullptr;
    // The newest sample sits at first + count - 1. With first 2 and count 3, back 0 reads slot 4
    // and back 2 reads slot 2, before wrapping. The range check above keeps the sum from going
    // negative.
    return &ring[(first + count - 1 - back) % kGestureSampleRing];
}

const GestureTouch* GestureTouch_Find(int32_t id)
{
    for (const auto& touch : s_touches)
        if (touch->id == id)
            return touch.get();
    return nullptr;
}

const std::vector<std::unique_ptr<GestureTouch>>& GestureTouches()
{
    return s_touches;
}

void GestureTouches_Update(int64_t now)
{
    // An ended touch lives for the rest of the pass that ended it, so recognisers can still find
    // it and read its last position. It is removed only at the next update.
    std::erase_if(s_touches, [](const std::unique_ptr<GestureTouch>& touch) { return touch->ended; });
    for (auto& touch : s_touches)
    {
        if (!Gesture_DeviceHeld(touch->device))
        {
            touch->ended = true;
            touch->endTime = now;
        }
        else
            touch->Add(SampleOf(touch->device, now));
    }
    // Runs after the sampling loop, so a new touch does not get two samples in its first update.
    for (int32_t device = 0; device < kGestureDevices; ++device)
    {
        if (!Gesture_DeviceHeld(device) || HasTouch(device))
            continue;
        auto touch = std::make_unique<GestureTouch>();
        touch->device = device;
        touch->id = s_nextTouchId++;
        touch->start = SampleOf(device, now);
        // The start sample also enters the ring, so a new touch has a newest sample at once.
        touch->Add(touch->start);
        s_touches.push_back(std::move(touch));
    }
}

void GestureTouches_Clear()
{
    s_touches.clear();
}

// ---- Device state and conversions ------------------------------------------------------------

bool Gesture_DeviceHeld(int32_t device)
{
    // Either flag is enough, so a device reported only as pressed still opens a touch.
    return IO_MouseButtonDown(kGestureButton, device) != 0 || IO_MouseButtonPressed(kGestureButton, device) != 0;
}

int32_t Gesture_RawX(int32_t device)
{
    return IO_GetMouseX(device);
}

int32_t Gesture_RawY(int32_t device)
{
    return IO_GetMouseY(device);
}

float Gesture_InchesX(float rawX)
{
    // Raw 48 at 96 dots per inch gives 0.5.
    return rawX / GetDisplayDpiX();
}

float Gesture_InchesY(float rawY)
{
    return rawY / GetDisplayDpiY();
}

// Without a view the general window conversion is used; otherwise the result is relative to the
// given view, even if the point lies outside it.
void Gesture_ToRoom(int32_t view, float rawX, float rawY, float* roomX, float* roomY)
{
    int32_t x = 0;
    int32_t y = 0;
    if (view == kGestureNoView)
        ViewPort_WindowToRoom(int32_t(rawX), int32_t(rawY), &x, &y);
    else
        ViewPort_WindowToRoomForView(view, int32_t(rawX), int32_t(rawY), &x, &y);
    *roomX = float(x);
    *roomY = float(y);
}

void Gesture_ToGui(float rawX, float rawY, float* guiX, float* guiY)
{
    TransformToGui(guiX, guiY, rawX, rawY);
}

// Touch gestures: the gesture phase at the start of the mouse phase turns
// the pressed devices 0..9 into touches with a short history of samples,
// runs one recogniser per gesture in progress (tap, double tap, drag, pinch,
// rotate, or still undecided), and raises what the recognisers queue as
// Gesture events (type 13): sub-event n on the instances under the gesture
// that have it, n + 64 on every instance that has the global one. Each event
// carries a ds_map of event data that event_data reads while it runs.
//
// Recognition runs only for newer game data (header major version above 1)
// and only while some object has a gesture event; otherwise the phase tracks
// no touch and makes no map.
//
// Main thread only, inside the frame's hold of the buffer mutex.
#pragma once

#include <cstdint>

// ---- Sub-events of type 13 ---------------------------------------------------------------

enum GestureSubEvent : int32_t
{
    kGestureTap = 0,
    kGestureDoubleTap = 1,
    kGestureDragStart = 2,
    kGestureDragging = 3,
    kGestureDragEnd = 4,
    kGestureFlick = 5,
    kGesturePinchStart = 6,
    kGesturePinchIn = 7,
    kGesturePinchOut = 8,
    kGesturePinchEnd = 9,
    kGestureRotateStart = 10,
    kGestureRotating = 11,
    kGestureRotateEnd = 12,
    kGestureSubEventCount = 13,
};
// The global twin of sub-event n is n + this.
constexpr int32_t kGestureGlobalOffset = 64;

// ---- Settings ---------------------------------------------------------------------------

constexpr int64_t kGestureMicrosecondsPerSecond = 1000000;

struct GestureSettings
{
    int64_t dragTime = 160000; // microseconds
    float dragDistance = 0.1f; // inches
    float flickSpeed = 2.0f;   // inches per second
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f; // degrees
    float pinchAngleAway = 45.0f;
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f; // degrees
    bool tapCount = true;
};

// The settings the gesture built-ins change and read.
GestureSettings& Gesture_Settings();

// ---- The phase ----------------------------------------------------------------------------

// The gesture phase at time `now` (microseconds of Timing_Time).
void HandleGestures(int64_t now);
// The mouse phase's hook: the phase at Timing_Time.
void Gestures_HandleNow();
// Deletes every touch, recogniser and queued event with its map, and forgets
// the listener count; the settings return to their defaults.
void Gestures_Shutdown();

// What the phase holds now (for tests and the debugger).
int32_t Gestures_TouchCount();
int32_t Gestures_RecogniserCount();
int32_t Gestures_QueuedEventCount();

// ---- Built-ins (Files/Function/Function_Gesture.cpp) ---------------------------------------

// The 22 gesture built-ins, in their fixed order.
void Gesture_RegisterBuiltins();

// interface settled

// Keyboard and mouse events: the two phases of the step that turn the frame's
// input state (Files/IO/IO_Input.h) into script events. Neither reads a
// device; both read the frame layer IO_Update has built for this step.
//
// The keyboard phase raises Keyboard (5), Key press (9) and Key release (10)
// for every key code from 8 up, then the any-key (1) or no-key (0) sub-event
// of each type. The mouse phase raises the Mouse events (6): per-instance
// button events under a precise point test at the mouse's room position,
// global button events, Mouse Enter and Mouse Leave from each instance's
// pointer-over state, and the wheel.
//
// Every dispatch walks only the objects of the event's object list, in list
// order (increasing object index), and each object's instances in creation
// order; instances created during a dispatch do not receive it.
//
// Main thread only, inside the frame's hold of the buffer mutex.
#pragma once

#include <cstdint>

// ---- Sub-events ---------------------------------------------------------------------------

// Keyboard, Key press and Key release.
constexpr int32_t kKeyEventNoKey = 0;
constexpr int32_t kKeyEventAnyKey = 1;
// Codes below this one never raise an event of their own.
constexpr int32_t kKeyEventFirstKey = 8;

// Mouse buttons 1 (left), 2 (right), 3 (middle) of device 0.
constexpr int32_t kMouseEventButtons = 3;
constexpr int32_t kMouseEventDevice = 0;
// Mouse sub-events of button b (1..3) are these bases plus b.
constexpr int32_t kMouseButtonBase = -1;       // 0..2 Left / Right / Middle Button
constexpr int32_t kMousePressedBase = 3;       // 4..6
constexpr int32_t kMouseReleasedBase = 6;      // 7..9
constexpr int32_t kMouseGlobButtonBase = 49;   // 50..52
constexpr int32_t kMouseGlobPressedBase = 52;  // 53..55
constexpr int32_t kMouseGlobReleasedBase = 55; // 56..58
constexpr int32_t kMouseNoButton = 3;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kMouseAnyPressed = 12;  // once per button pressed this step
constexpr int32_t kMouseAnyReleased = 13; // once per button released this step
constexpr int32_t kMouseWheelUp = 60;
constexpr int32_t kMouseWheelDown = 61;

// ---- Pointer-over state (CInstance::eventFlags) ---------------------------------------------
// Bits 0-1: the last point-test result; bits 2-3: that result exclusive-or
// the one before. A new instance holds kPointerOutside (no change).

constexpr int32_t kPointerInside = 1;
constexpr int32_t kPointerOutside = 2;
constexpr int32_t kPointerResultMask = 0x3;
constexpr int32_t kPointerChangeShift = 2;
// The bits that must all be set for Mouse Enter (inside now, changed) and
// for Mouse Leave (outside now, changed).
constexpr int32_t kPointerEnterBits = kPointerInside | (kPointerInside << kPointerChangeShift);
constexpr int32_t kPointerLeaveBits = kPointerOutside | (kPointerOutside << kPointerChangeShift);

// ---- State --------------------------------------------------------------------------------

// The room position of mouse device 0, taken at the start of each mouse phase;
// the point tests of the step use it.
extern int32_t MouseRoomX;
extern int32_t MouseRoomY;

// ---- The phases ---------------------------------------------------------------------------

void HandleKeyboardEvents();
void HandleMouse();

// Raise (5 | 9 | 10, sub) on every live instance of the listed objects.
void FireKeyboardEvent(int32_t sub);
void FireKeyPressEvent(int32_t sub);
void FireKeyReleaseEvent(int32_t sub);
// Raises (6, sub) on every live instance of the listed objects.
void FireGlobalMouseEvent(int32_t sub);
// Raises (6, sub) on every live instance of the listed objects whose precise
// point test holds at (MouseRoomX, MouseRoomY).
void FireInstanceMouseEvent(int32_t sub);
// Refreshes the pointer-over states of the instances whose objects have Mouse
// Enter or Mouse Leave, then raises those two events.
void UpdateMouseEnterLeave();

// ---- What the mouse phase uses of other subsystems ---------------------------------------

// Filled by Wire_InputEventServices (Files/Run/Wiring.h).
struct InputEventServices
{
    // Gesture recognition and the gesture events. Null: no gestures.
    void (*gestures)();
    // The window-visible flag that window_get_visible reports (set from
    // start-up and never cleared by the runner). Null: always visible.
    bool (*windowVisible)();
};

// Copies the table; null restores "nothing available".
void InputEvents_SetServices(const InputEventServices* services);
const InputEventServices& InputEvents_Services();

// interface settled

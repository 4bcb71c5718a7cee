// The interaction family: keyboard, mouse and file-name built-ins over the
// input state of Files/IO/IO_Input.h, and this desktop platform's side of the
// input built-ins (per-device mouse queries, on-screen virtual keys, simulated
// key presses, the clipboard and window rows, and the platform file dialog).
//
// Main thread only, as the input state it reads.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

// Key codes and button numbers the tests treat specially.
constexpr int32_t kInteractionNoKey = 0;
constexpr int32_t kInteractionAnyKey = 1;
constexpr int32_t kInteractionNoButton = 0;
constexpr int32_t kInteractionAnyButton = -1;
// Devices the room-position and GUI queries accept (0..9), and the raw
// position's (0..10).
constexpr int32_t kInteractionDeviceCount = 10;
constexpr int32_t kInteractionRawDeviceCount = 11;

// ---- Key and button tests other built-ins use ----------------------------------------------

// 1 or 0 with the rules of keyboard_check (the step's snapshot).
int32_t Interaction_KeyDown(int32_t key);
// Calls the keyboard_check_direct handler with `key`; whether it gave non-zero.
bool Interaction_KeyDownDirect(int32_t key);
// `result` becomes a real: button 0 is 1 when none of buttons 1..5 of the
// device is in the state, -1 when any is, 1..5 that button's state, other
// buttons 0.
void Interaction_MouseButtonDown(RValue& result, int32_t button, int32_t device);
void Interaction_MouseButtonPressed(RValue& result, int32_t button, int32_t device);
void Interaction_MouseButtonReleased(RValue& result, int32_t button, int32_t device);

// ---- Platform services -------------------------------------------------------------------------

// The platform's file dialog: the chosen name, or null when none was chosen.
// This platform has no file dialog, so both give null.
const char* Platform_GetOpenFileName();
const char* Platform_GetSaveFileName();
// The raw window position of mouse devices 0..10; 0 for other numbers.
int32_t GetDeviceMouseRawX(int32_t device);
int32_t GetDeviceMouseRawY(int32_t device);

// ---- Built-in handlers -------------------------------------------------------------------------

#define ZK_INTERACTION_HANDLER(name)                                                                                   \
    void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Keyboard.
ZK_INTERACTION_HANDLER(F_KeyboardCheck);
ZK_INTERACTION_HANDLER(F_KeyboardCheckPressed);
ZK_INTERACTION_HANDLER(F_KeyboardCheckReleased);
ZK_INTERACTION_HANDLER(F_KeyboardCheckDirect);
ZK_INTERACTION_HANDLER(F_KeyboardSetMap);
ZK_INTERACTION_HANDLER(F_KeyboardGetMap);
ZK_INTERACTION_HANDLER(F_KeyboardUnsetMap);
ZK_INTERACTION_HANDLER(F_KeyboardClear);
ZK_INTERACTION_HANDLER(F_KeyboardKeyPress);
ZK_INTERACTION_HANDLER(F_KeyboardKeyRelease);
// keyboard_get_numlock, keyboard_set_numlock, keyboard_virtual_show / _hide
// / _status / _height, clipboard_has_text / _get_text / _set_text and
// window_device: nothing on this platform, result untouched.
ZK_INTERACTION_HANDLER(F_InteractionNothing);
// Mouse.
ZK_INTERACTION_HANDLER(F_MouseCheckButton);
ZK_INTERACTION_HANDLER(F_MouseCheckButtonPressed);
ZK_INTERACTION_HANDLER(F_MouseCheckButtonReleased);
ZK_INTERACTION_HANDLER(F_MouseWheelUp);
ZK_INTERACTION_HANDLER(F_MouseWheelDown);
ZK_INTERACTION_HANDLER(F_MouseClear);
ZK_INTERACTION_HANDLER(F_IOClear);
ZK_INTERACTION_HANDLER(F_DeviceMouseDbclickEnable);
ZK_INTERACTION_HANDLER(F_BrowserInputCapture);
// File-name dialogs.
ZK_INTERACTION_HANDLER(F_GetOpenFilename);
ZK_INTERACTION_HANDLER(F_GetSaveFilename);
ZK_INTERACTION_HANDLER(F_GetOpenFilenameExt);
ZK_INTERACTION_HANDLER(F_GetSaveFilenameExt);
// Per-device mouse queries: device_mouse_check_button (also
// Zekko_MouseCheckButton), _pressed and _released; device_mouse_x / _y (also
// Zekko_MouseX / _Y); device_mouse_raw_x / _y (also Zekko_MouseXRaw / _YRaw);
// device_mouse_x_to_gui / _y_to_gui.
ZK_INTERACTION_HANDLER(F_DeviceMouseCheckButton);
ZK_INTERACTION_HANDLER(F_DeviceMouseCheckButtonPressed);
ZK_INTERACTION_HANDLER(F_DeviceMouseCheckButtonReleased);
ZK_INTERACTION_HANDLER(F_DeviceMouseX);
ZK_INTERACTION_HANDLER(F_DeviceMouseY);
ZK_INTERACTION_HANDLER(F_DeviceMouseRawX);
ZK_INTERACTION_HANDLER(F_DeviceMouseRawY);
ZK_INTERACTION_HANDLER(F_DeviceMouseXToGui);
ZK_INTERACTION_HANDLER(F_DeviceMouseYToGui);
// Virtual keys: virtual_key_add / _show / _hide / _delete (also
// Zekko_AddVirtualKey, Zekko_ShowVirtualKey, Zekko_HideVirtualKey,
// Zekko_DeleteVirtualKey).
ZK_INTERACTION_HANDLER(F_VirtualKeyAdd);
ZK_INTERACTION_HANDLER(F_VirtualKeyShow);
ZK_INTERACTION_HANDLER(F_VirtualKeyHide);
ZK_INTERACTION_HANDLER(F_VirtualKeyDelete);
// Window: window_handle (the game window's X11 id as a pointer value).
ZK_INTERACTION_HANDLER(F_WindowHandle);

#undef ZK_INTERACTION_HANDLER

// Raised by the virtual-key handle check.
constexpr const char* kInteractionBadVirtualKey = "Illegal virtual key handle";

// Registers the interaction family in its order. The on-screen keyboard rows
// are registered only for data files whose header version is above 1.
void Interaction_RegisterBuiltins();

// interface settled

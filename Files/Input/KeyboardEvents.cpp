// The keyboard phase: Keyboard, Key press and Key release for each key code,
// then the any-key or no-key sub-event of each of the three types.
#include "Files/IO/IO_Input.h"
#include "Files/Input/InputDispatch.h"
#include "Files/Input/InputEvents.h"
#include "Files/Object/Object.h"

void FireKeyboardEvent(int32_t sub)
{
    InputEvents_DispatchAll(kEventKeyboard, sub);
}

void FireKeyPressEvent(int32_t sub)
{
    InputEvents_DispatchAll(kEventKeyPress, sub);
}

void FireKeyReleaseEvent(int32_t sub)
{
    InputEvents_DispatchAll(kEventKeyRelease, sub);
}

void HandleKeyboardEvents()
{
    // The three frame flags come only from a replay; they stand for keys the
    // recording saw without naming them.
    bool anyHeld = g_FrameInput.anyKeyHeld != 0 || g_FrameInput.anyKeyPressed != 0;
    bool anyPressed = g_FrameInput.anyKeyPressed != 0;
    bool anyReleased = g_FrameInput.anyKeyReleased != 0;

    // Every flag is read when it is tested: an event may clear keys
    // (keyboard_clear) before the tests that follow it.
    for (int32_t key = kKeyEventFirstKey; key <= kIOMaxKeyCode; ++key)
    {
        if (g_FrameInput.keyDown[key] != 0 || g_FrameInput.keyPressed[key] != 0)
        {
            FireKeyboardEvent(key);
            anyHeld = true;
            if (g_FrameInput.keyPressed[key] != 0)
            {
                FireKeyPressEvent(key);
                anyPressed = true;
            }
        }
        if (g_FrameInput.keyReleased[key] != 0)
        {
            FireKeyReleaseEvent(key);
            anyReleased = true;
        }
    }

    FireKeyboardEvent(anyHeld ? kKeyEventAnyKey : kKeyEventNoKey);
    FireKeyPressEvent(anyPressed ? kKeyEventAnyKey : kKeyEventNoKey);
    FireKeyReleaseEvent(anyReleased ? kKeyEventAnyKey : kKeyEventNoKey);
}

// This platform's side of the input built-ins: per-device mouse queries, the
// on-screen virtual keys and the window handle.
#include "Files/Function/Function_Interaction.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_OS.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/IO/IO_Input.h"
#include "Linux/X11Window.h"

#include <cmath>

namespace
{

// Argument positions.
constexpr int kArgDevice = 0;
constexpr int kArgDeviceButton = 1;
constexpr int kArgHandle = 0;
constexpr int kArgKeyX = 0;
constexpr int kArgKeyY = 1;
constexpr int kArgKeyWidth = 2;
constexpr int kArgKeyHeight = 3;
constexpr int kArgKeyCode = 4;
// Counts positions 0 to 4 above. A position added after kArgKeyCode has to raise this too, because
// F_VirtualKeyAdd sizes its argument reader with it.
constexpr int kVirtualKeyAddArgs = 5;

// Positions of the frame layer exist for devices 0..9 only; device 10 has a
// raw position that nothing feeds on this platform.
bool HasFramePosition(int32_t device)
{
    return device >= 0 && device < kIOMouseDevices;
}

// Bounds for the room and GUI queries. This is separate from HasFramePosition, so a device may
// pass here and still have no frame position, in which case its raw coordinates read as 0.
bool IsQueryDevice(int32_t device)
{
    return device >= 0 && device < kInteractionDeviceCount;
}

int32_t ReadDevice(int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    return ZkGI32(given, kArgDevice);
}

// Shared body of the three button queries, which differ in the test they pass. Scripts give the
// device first and the button second, while the tests take the button first, so the order is
// swapped in the call.
void DeviceButton(RValue& result, int argc, RValue* args, void (*test)(RValue& result, int32_t button, int32_t device))
{
    const BuiltinArgs<2> given(argc, args);
    const int32_t device = ZkGI32(given, kArgDevice);
    const int32_t button = ZkGI32(given, kArgDeviceButton);
    test(result, button, device);
}

// The GUI-layer position of a device's raw window position.
void RawToGui(int32_t device, float* guiX, float* guiY)
{
    // A device without a frame position gives (0, 0) here, so its GUI position is wherever the
    // window origin maps to.
    const float x = static_cast<float>(GetDeviceMouseRawX(device));
    const float y = static_cast<float>(GetDeviceMouseRawY(device));
    TransformToGui(guiX, guiY, x, y);
}

// Reads a handle and gives its slot, or raises for one outside 1..128.
bool ReadVirtualKeySlot(int argc, RValue* args, int* slot)
{
    const BuiltinArgs<1> given(argc, args);
    const int32_t handle = ZkGI32(given, kArgHandle);
    // Handles are one above slots: handle 1 is slot 0. Zero and negative handles, including the -1
    // that F_VirtualKeyAdd gives without a key table, are refused and *slot stays unwritten.
    if (handle < 1 || handle > kVirtualKeyCount)
    {
        // The text goes through "%s" so that a percent sign in it is not taken as a format. The
        // return below keeps callers away from the slot if the raise comes back.
        RaiseRuntimeError("%s", kInteractionBadVirtualKey);
        return false;
    }
    *slot = handle - 1;
    return true;
}

} // namespace

int32_t GetDeviceMouseRawX(int32_t device)
{
    // The range test comes first, so IO_GetMouseX is not asked about a device outside the frame
    // layer; such a device reads as 0.
    return HasFramePosition(device) ? IO_GetMouseX(device) : 0;
}

int32_t GetDeviceMouseRawY(int32_t device)
{
    return HasFramePosition(device) ? IO_GetMouseY(device) : 0;
}

// ---- Mouse devices -----------------------------------------------------------------------------

void F_DeviceMouseCheckButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DeviceButton(result, argc, args, Interaction_MouseButtonDown);
}

void F_DeviceMouseCheckButtonPressed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DeviceButton(result, argc, args, Interaction_MouseButtonPressed);
}

void F_DeviceMouseCheckButtonReleased(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DeviceButton(result, argc, args, Interaction_MouseButtonReleased);
}

void F_DeviceMouseX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = ReadDevice(argc, args);
    // The room lookup runs only for a device in range. Other numbers give 0, which a script cannot
    // tell from a real position of 0.
    result = RValue_MakeReal(IsQueryDevice(device) ? Mouse_GetRoomX(device) : 0);
}

void F_DeviceMouseY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = ReadDevice(argc, args);
    result = RValue_MakeReal(IsQueryDevice(device) ? Mouse_GetRoomY(device) : 0);
}

void F_DeviceMouseRawX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = ReadDevice(argc, args);
    // No range check is needed here, because GetDeviceMouseRawX tests the number itself.
    result = RValue_MakeReal(GetDeviceMouseRawX(device));
}

void F_DeviceMouseRawY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = ReadDevice(argc, args);
    result = RValue_MakeReal(GetDeviceMouseRawY(device));
}

void F_DeviceMouseXToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = ReadDevice(argc, args);
    // Unlike the room queries, a device out of range writes nothing, so result keeps what the
    // caller put there.
    if (!IsQueryDevice(device))
        return;
    float x = 0.0f;
    float y = 0.0f;
    RawToGui(device, &x, &y);
    // Rounds toward minus infinity: -0.5 becomes -1, where a cast to an integer would give 0.
    result = RValue_MakeReal(std::floor(x));
}

void F_DeviceMouseYToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = ReadDevice(argc, args);
    if (!IsQueryDevice(device))
        return;
    float x = 0.0f;
    float y = 0.0f;
    RawToGui(device, &x, &y);
    result = RValue_MakeReal(std::floor(y));
}

// ---- Virtual keys ------------------------------------------------------------------------------

void F_VirtualKeyAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kVirtualKeyAddArgs> given(argc, args);
    const int32_t x = ZkGI32(given, kArgKeyX);
    const int32_t y = ZkGI32(given, kArgKeyY);
    const int32_t width = ZkGI32(given, kArgKeyWidth);
    const int32_t height = ZkGI32(given, kArgKeyHeight);
    const int32_t key = ZkGI32(given, kArgKeyCode);
    // Set before the table check, so a script gets -1 when there is no key table.
    result = RValue_MakeReal(-1.0);
    if (g_pVirtualKeys == nullptr)
        return;
    const int handle = VirtualKey_Add(x, y, width, height, key);
    // Handle 1 clears entry 0. With a result of 0 or below the table is left alone, and the number
    // is passed on to the script as it is.
    if (handle > 0)
    {
        // A reused entry starts with all its state words cleared.
        VirtualKey& entry = g_pVirtualKeys[handle - 1];
        for (int32_t& word : entry.reserved)
            word = 0;
        entry.button = 0;
    }
    result = RValue_MakeReal(handle);
}

void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int slot = 0;
    // The slot may be used only after true; for a bad handle the error has already been raised and
    // nothing is left to do.
    if (ReadVirtualKeySlot(argc, args, &slot))
        VirtualKey_Show(slot);
}

void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int slot = 0;
    if (ReadVirtualKeySlot(argc, args, &slot))
        VirtualKey_Hide(slot);
}

void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int slot = 0;
    if (ReadVirtualKeySlot(argc, args, &slot))
        VirtualKey_Delete(slot);
}

// ---- Window ------------------------------------------------------------------------------------

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const unsigned long id = g_X11Window.window;
    g_pConsole->Output("Window is %lu\n", id);
    // The X11 id travels as the pointer value's bits; it is an id, never
    // dereferenced.
    result = RValue_MakePtr(reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
}

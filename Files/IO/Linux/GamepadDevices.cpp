// The device slots' lifecycle: start-up, the per-step poll with hot-plug,
// the restart report and shutdown.
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/GamepadMapping.h"
#include "Files/IO/Linux/GamepadDevices.h"
#include "Files/IO/Linux/GamepadSource.h"

namespace
{

constexpr const char* kDevicePathFormat = "/dev/input/event%d";

GamepadDeviceSlot s_slots[kGamepadSlotCount];
// Null stands for the real source; Source() resolves it, so code here calls Source() instead of
// reading this pointer.
GamepadSource* s_source = nullptr;
uint32_t s_pollCount = 0;

GamepadSource* Source()
{
    return s_source != nullptr ? s_source : GamepadSource_Real();
}

// Bounds the loops that open and poll slots by the pad table as well as by s_slots. After
// Gamepad_Shutdown has set the pad count to 0, a poll therefore touches no slot.
int SlotCount()
{
    const int count = Gamepad_Count();
    return count < kGamepadSlotCount ? count : kGamepadSlotCount;
}

// The handle test lets this run on a slot that is already closed. The path and the rejected flag
// are kept, as reopening the slot needs them.
void CloseSlot(GamepadDeviceSlot* slot)
{
    if (slot->handle >= 0)
        Source()->Close(slot->handle);
    slot->handle = -1;
    slot->mapping = nullptr;
}

// Opens and probes the slot's device. One that is not a gamepad is closed
// and remembered, so it is neither announced nor probed again while its path
// exists.
void OpenSlot(int index)
{
    GamepadDeviceSlot* slot = &s_slots[index];
    GamepadSlot_Clear(slot);
    slot->handle = Source()->Open(slot->path);
    if (slot->handle < 0)
        return;
    // A device that passes stays open but its pad is left disconnected; PollOpenSlot announces it
    // on the next poll.
    if (Gamepad_ProbeDevice(Source(), slot, Gamepad_Get(index)))
        return;
    CloseSlot(slot);
    GamepadSlot_Clear(slot);
    slot->rejected = true;
}

// A closed slot's turn (once every kGamepadSlotCount polls).
void RetryClosedSlot(int index)
{
    GamepadDeviceSlot* slot = &s_slots[index];
    if (slot->rejected)
    {
        // While the path exists it is taken to be the same refused device. Once it has gone, the
        // flag is dropped and whatever appears there later gets a fresh probe.
        if (Source()->Exists(slot->path))
            return;
        slot->rejected = false;
    }
    OpenSlot(index);
}

void Announce(CGamepad* pad, GamepadDeviceSlot* slot)
{
    pad->SetGuid(slot->guid);
    slot->mapping = pad->Mapping();
    if (slot->mapping != nullptr && slot->mapping->name != nullptr)
        pad->SetDescription(slot->mapping->name);
    pad->SetConnected(true);
}

void PollOpenSlot(CGamepad* pad, GamepadDeviceSlot* slot)
{
    // Gamepad_ReadEvents doesn't report a failed read, so the vanished path is what tells that a
    // device was unplugged.
    if (!Source()->Exists(slot->path))
    {
        CloseSlot(slot);
        pad->SetConnected(false);
        return;
    }
    // The probe leaves the pad disconnected, so this runs once for each successful open.
    if (!pad->connected)
        Announce(pad, slot);
    Gamepad_ReadEvents(Source(), slot);
    if (pad->Mapping() != nullptr)
        Gamepad_MapEvents(pad, slot);
    else
        Gamepad_UpdateRaw(pad, slot);
}

// Walks the whole slot table instead of SlotCount(), so handles are closed even when the pad table
// is smaller.
void CloseEverySlot(bool reportLost)
{
    for (int i = 0; i < kGamepadSlotCount; ++i)
    {
        GamepadDeviceSlot* slot = &s_slots[i];
        CloseSlot(slot);
        GamepadSlot_Clear(slot);
        slot->rejected = false;
        CGamepad* pad = Gamepad_Get(i);
        if (reportLost && pad != nullptr)
            pad->SetConnected(false);
    }
}

void OpenEverySlot()
{
    for (int i = 0; i < SlotCount(); ++i)
        OpenSlot(i);
}

} // namespace

GamepadDeviceSlot* Gamepad_Slot(int index)
{
    if (index < 0 || index >= kGamepadSlotCount)
        return nullptr;
    return &s_slots[index];
}

void GamepadSlot_Clear(GamepadDeviceSlot* slot)
{
    // The handle, the rejected flag and the path outlive the reset: the first two describe the
    // slot's state, and the path is written only by Gamepad_Init.
    const int handle = slot->handle;
    const bool rejected = slot->rejected;
    char path[kGamepadPathSize];
    memcpy(path, slot->path, sizeof(path));
    *slot = GamepadDeviceSlot{};
    slot->handle = handle;
    slot->rejected = rejected;
    memcpy(slot->path, path, sizeof(path));
    // The reset leaves these tables zeroed, and 0 is a valid index. Without the fill, every
    // unknown code would drive the first button, axis or hat.
    for (int16_t& index : slot->buttonByCode)
        index = kGamepadNoIndex;
    for (int8_t& index : slot->axisByCode)
        index = kGamepadNoIndex;
    for (int8_t& index : slot->hatByNumber)
        index = kGamepadNoIndex;
}

GamepadSource* Gamepad_SetDeviceSource(GamepadSource* source)
{
    GamepadSource* previous = Source();
    if (source == nullptr)
        source = GamepadSource_Real();
    if (source == previous)
        return previous;
    // Must come before the switch: CloseSlot goes through Source(), and a handle has to be closed
    // by the source that opened it.
    CloseEverySlot(true);
    s_source = source;
    OpenEverySlot();
    return previous;
}

GamepadSource* Gamepad_DeviceSource()
{
    return Source();
}

void Gamepad_Init()
{
    g_pConsole->Output("GAMEPAD: Initialising Ubuntu support\n");
    CloseEverySlot(false);
    Gamepad_SetCount(kGamepadSlotCount);
    s_pollCount = 0;
    // The paths have to be in place before OpenEverySlot uses them; slot 3 gets
    // "/dev/input/event3".
    for (int i = 0; i < kGamepadSlotCount; ++i)
        snprintf(s_slots[i].path, sizeof(s_slots[i].path), kDevicePathFormat, i);
    OpenEverySlot();
}

void Gamepad_Poll()
{
    ++s_pollCount;
    for (int i = 0; i < SlotCount(); ++i)
    {
        CGamepad* pad = Gamepad_Get(i);
        // At most one closed slot is retried per poll, which spreads the cost of opening devices
        // over the steps. The counter is raised before the loop, so a slot's turn comes when the
        // count modulo kGamepadSlotCount equals its index.
        if (s_slots[i].handle >= 0)
            PollOpenSlot(pad, &s_slots[i]);
        else if (uint32_t(i) == s_pollCount % kGamepadSlotCount)
            RetryClosedSlot(i);
    }
}

void Gamepad_ReportConnected()
{
    for (int i = 0; i < Gamepad_Count(); ++i)
    {
        const CGamepad* pad = Gamepad_Get(i);
        if (pad != nullptr && pad->connected)
            Gamepad_PostConnectionEvent(pad, true);
    }
}

void Gamepad_Shutdown()
{
    CloseEverySlot(false);
    Gamepad_SetCount(0);
}

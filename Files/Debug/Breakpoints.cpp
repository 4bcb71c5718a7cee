// The breakpoint table: slots that remember a code word and plant the break
// word over it. Adding, finding and removing look at the usable slots only;
// clearing, planting and putting back walk all of them.
#include "Files/Debug/Breakpoints.h"

#include "Files/Code/VM.h"
#include "Files/Debug/BreakpointsInternal.h"
#include "Files/Debug/Debugger.h"
#include "Platform/MemoryManager.h"

namespace
{

BreakpointSlot s_Slots[kBreakpointSlots] = {};

// Normally the code holds its own word already when a slot is freed; a
// break word left behind would outlive its slot, so it is put back.
void FreeSlot(BreakpointSlot* slot)
{
    if (slot->address != nullptr && Debug_CodeWordIsLive(slot->address) &&
        Breakpoint_LoadWord(slot->address) == kVMBreakWord)
        Breakpoint_StoreWord(slot->address, slot->savedWord);
    ZK_FREE(slot->condition);
    *slot = BreakpointSlot{};
}

} // namespace

void Breakpoints_Reset()
{
    for (BreakpointSlot& slot : s_Slots)
        FreeSlot(&slot);
}

void Breakpoints_Clear()
{
    Breakpoints_Reset();
}

BreakpointSlot* Breakpoint_Find(const uint32_t* address)
{
    if (address == nullptr)
        return nullptr;
    for (int i = 0; i < kBreakpointUsableSlots; ++i)
    {
        if (s_Slots[i].address == address)
            return &s_Slots[i];
    }
    return nullptr;
}

void Breakpoint_Add(uint32_t* address, uint32_t conditionLength, uint8_t* condition)
{
    // A break word already there belongs to no slot (the table is edited
    // only while the code holds its own words): it cannot be saved.
    if (address == nullptr || !Debug_CodeWordIsLive(address) || Breakpoint_Find(address) != nullptr ||
        Breakpoint_LoadWord(address) == kVMBreakWord)
    {
        ZK_FREE(condition);
        return;
    }
    for (int i = 0; i < kBreakpointUsableSlots; ++i)
    {
        BreakpointSlot& slot = s_Slots[i];
        if (slot.address != nullptr)
            continue;
        slot.savedWord = Breakpoint_LoadWord(address);
        slot.address = address;
        slot.conditionLength = condition != nullptr ? conditionLength : 0;
        slot.condition = condition;
        return;
    }
    ZK_FREE(condition);
}

void Breakpoint_Remove(const uint32_t* address)
{
    if (BreakpointSlot* slot = Breakpoint_Find(address))
        FreeSlot(slot);
}

// Only the debug loop decodes each word as it runs it: the plain loop's
// prepared handlers would take a break word for the instruction it covers.
void Breakpoints_Insert()
{
    if (Debugger_RestartPending() || !VM_DebugLoopActive())
        return;
    for (BreakpointSlot& slot : s_Slots)
    {
        if (slot.address != nullptr && Debug_CodeWordIsLive(slot.address))
            Breakpoint_StoreWord(slot.address, kVMBreakWord);
    }
}

void Breakpoints_Restore()
{
    for (int i = kBreakpointSlots - 1; i >= 0; --i)
    {
        const BreakpointSlot& slot = s_Slots[i];
        if (slot.address != nullptr && Debug_CodeWordIsLive(slot.address))
            Breakpoint_StoreWord(slot.address, slot.savedWord);
    }
}

const BreakpointSlot* Breakpoints_Table()
{
    return s_Slots;
}

uint32_t Breakpoints_OriginalWord(const uint32_t* address)
{
    const uint32_t word = Breakpoint_LoadWord(address);
    if (word != kVMBreakWord)
        return word;
    const BreakpointSlot* slot = Breakpoint_Find(address);
    return slot != nullptr ? slot->savedWord : word;
}

uint32_t Debug_OriginalCodeWord(const uint8_t* at)
{
    return Breakpoints_OriginalWord(reinterpret_cast<const uint32_t*>(at));
}

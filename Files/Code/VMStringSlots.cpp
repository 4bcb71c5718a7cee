// The handle table behind the interpreter's 4-byte string slots.
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VM.h"

#include <vector>

namespace
{

// Low 24 bits: entry index + 1; high 8 bits: the entry's generation, so a
// handle kept past its release rarely names the entry's next record.
constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1u;
// Keeps index + 1 within 24 bits: the last entry index is 16777213, stored as 16777214.
constexpr uint32_t kMaxEntries = kIndexMask - 1u;

// A live entry owns one reference to its record. The generation changes on release and wraps after
// 256 uses.
struct StringSlotEntry
{
    SharedString* record;
    uint8_t generation;
    bool live;
};

std::vector<StringSlotEntry> s_entries;
std::vector<uint32_t> s_free;
int32_t s_live = 0;

// Handle 0x02000005 means generation 2 and entry 4. Index part 0 names no entry, and a released or
// reused entry fails the live or generation test.
StringSlotEntry* Find(uint32_t handle)
{
    uint32_t index = handle & kIndexMask;
    if (index == 0 || index > s_entries.size())
        return nullptr;
    StringSlotEntry* entry = &s_entries[index - 1];
    if (!entry->live || entry->generation != uint8_t(handle >> kIndexBits))
        return nullptr;
    return entry;
}

} // namespace

// Takes over the caller's reference in every case: a full table releases the record before raising
// the error.
uint32_t VM_StringSlot_Put(SharedString* record)
{
    if (record == nullptr)
        return kVMNullStringSlot;
    uint32_t index;
    if (!s_free.empty())
    {
        index = s_free.back();
        s_free.pop_back();
    }
    else if (s_entries.size() < kMaxEntries)
    {
        s_entries.push_back(StringSlotEntry{nullptr, 0, false});
        index = uint32_t(s_entries.size() - 1);
    }
    else
    {
        SharedString_Release(record);
        RaiseRuntimeError("%s", kVMStackOverflowText);
        return kVMNullStringSlot;
    }
    StringSlotEntry& entry = s_entries[index];
    entry.record = record;
    entry.live = true;
    ++s_live;
    return uint32_t(entry.generation) << kIndexBits | (index + 1);
}

// The reference passes to the caller and the handle is dead afterwards; a stale handle gives null.
SharedString* VM_StringSlot_Take(uint32_t handle)
{
    StringSlotEntry* entry = Find(handle);
    if (entry == nullptr)
        return nullptr;
    SharedString* record = entry->record;
    entry->record = nullptr;
    entry->live = false;
    ++entry->generation;
    --s_live;
    s_free.push_back(uint32_t(entry - s_entries.data()));
    return record;
}

// The record is only borrowed: the entry keeps its reference.
SharedString* VM_StringSlot_Peek(uint32_t handle)
{
    StringSlotEntry* entry = Find(handle);
    return entry != nullptr ? entry->record : nullptr;
}

uint32_t VM_StringSlot_Copy(uint32_t handle)
{
    SharedString* record = VM_StringSlot_Peek(handle);
    if (record == nullptr)
        return kVMNullStringSlot;
    // Put consumes one reference, so the copy's own must be added first; the source entry keeps
    // the record alive meanwhile.
    record->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return VM_StringSlot_Put(record);
}

void VM_StringSlot_Release(uint32_t handle)
{
    SharedString* record = VM_StringSlot_Take(handle);
    if (record != nullptr)
        SharedString_Release(record);
}

int32_t VM_StringSlot_LiveCount()
{
    return s_live;
}

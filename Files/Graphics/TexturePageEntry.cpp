// The handle table of texture-page entries and the rules that tell texture
// ids from entry references.
#include "Files/Graphics/TexturePageEntry.h"

#include <cstddef>

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int32_t kTableFirstCapacity = 256;
constexpr int32_t kByEntryFirstCapacity = 256;

// Registrations in order; a forgotten one is null. Handle numbers only grow,
// also across resets (a reset table starts where the last one ended), so a
// handle is never given to a second entry and a stale one stays dead.
struct HandleTable
{
    TexturePageEntry** entries;
    int64_t first;    // registration number of entries[0]
    int64_t used;     // registrations in this table (live or forgotten)
    int64_t capacity; // slots allocated
    int32_t live;
};
HandleTable s_Table = {};
// Entry -> the handle TPE_HandleOf answers (its first live registration).
HashMap<const void*, int64_t, HashPointerKey> s_ByEntry = {};

void RememberHandle(const TexturePageEntry* entry, int64_t handle)
{
    if (s_ByEntry.entries == nullptr && !s_ByEntry.Init(kByEntryFirstCapacity))
        return;
    if (s_ByEntry.Find(entry) == nullptr)
        s_ByEntry.Insert(entry, handle);
}

// After a registration of `entry` is forgotten: the map names its next live
// registration, if any.
void ForgetHandle(const TexturePageEntry* entry, int64_t handle)
{
    auto* found = s_ByEntry.Find(entry);
    if (found == nullptr || found->value != handle)
        return;
    s_ByEntry.Remove(entry);
    for (int64_t i = handle - kTPEHandleBase - s_Table.first + 1; i < s_Table.used; ++i)
    {
        if (s_Table.entries[i] == entry)
        {
            s_ByEntry.Insert(entry, kTPEHandleBase + s_Table.first + i);
            return;
        }
    }
}

bool Grow()
{
    const int64_t room = kTPEMaxRegistrations - s_Table.first;
    int64_t capacity = s_Table.capacity == 0 ? kTableFirstCapacity : s_Table.capacity * 2;
    if (capacity > room)
        capacity = room;
    if (capacity <= s_Table.capacity)
        return false;
    void* grown = ZK_REALLOC(s_Table.entries, sizeof(TexturePageEntry*) * static_cast<size_t>(capacity));
    if (grown == nullptr)
        return false;
    s_Table.entries = static_cast<TexturePageEntry**>(grown);
    s_Table.capacity = capacity;
    return true;
}

// The table index a value names, or -1 when it is outside the registrations made.
int64_t IndexOf(int64_t value)
{
    if (value < kTPEHandleBase || value > kTPEHandleLimit)
        return -1;
    const int64_t index = value - kTPEHandleBase - s_Table.first;
    return index >= 0 && index < s_Table.used ? index : -1;
}

} // namespace

int64_t TPE_Register(TexturePageEntry* entry)
{
    if (entry == nullptr)
        return kTextureValueNone;
    if (s_Table.used == s_Table.capacity && !Grow())
        return kTextureValueNone;
    const int64_t handle = kTPEHandleBase + s_Table.first + s_Table.used;
    s_Table.entries[s_Table.used++] = entry;
    ++s_Table.live;
    RememberHandle(entry, handle);
    return handle;
}

void TPE_Unregister(int64_t handle)
{
    const int64_t index = IndexOf(handle);
    if (index < 0 || s_Table.entries[index] == nullptr)
        return;
    const TexturePageEntry* entry = s_Table.entries[index];
    s_Table.entries[index] = nullptr;
    --s_Table.live;
    ForgetHandle(entry, handle);
}

TexturePageEntry* TPE_FromHandle(int64_t value)
{
    const int64_t index = IndexOf(value);
    return index < 0 ? nullptr : s_Table.entries[index];
}

bool TPE_IsHandleValue(int64_t value)
{
    return value >= kTPEHandleBase && value <= kTPEHandleLimit;
}

int64_t TPE_HandleOf(const TexturePageEntry* entry)
{
    const auto* found = entry == nullptr ? nullptr : s_ByEntry.Find(entry);
    return found == nullptr ? kTextureValueNone : found->value;
}

int32_t TPE_RegisteredCount()
{
    return s_Table.live;
}

void TPE_ResetTable()
{
    ZK_FREE(s_Table.entries);
    const int64_t next = s_Table.first + s_Table.used;
    s_Table = {};
    s_Table.first = next;
    s_ByEntry.Term();
}

TextureValueKind TextureValue_ClassifyForPrimitives(int64_t value, bool namesSlotInUse)
{
    if (namesSlotInUse)
        return TextureValueKind::TextureId;
    if (value == kTextureValueNone)
        return TextureValueKind::None;
    return value > kTextureValueEntryAbove ? TextureValueKind::Entry : TextureValueKind::TextureId;
}

TextureValueKind TextureValue_ClassifyForTextureBuiltins(int64_t value, int32_t slotCount)
{
    if (value == kTextureValueNone || value <= slotCount)
        return TextureValueKind::TextureId;
    return TextureValueKind::Entry;
}

TextureValueKind TextureValue_ClassifyForShaders(int64_t value, int32_t slotCount, bool namesSlotInUse)
{
    if (namesSlotInUse)
        return TextureValueKind::TextureId;
    if (value == kTextureValueNone)
        return TextureValueKind::None;
    if (slotCount > 0 && static_cast<uint64_t>(value) < static_cast<uint64_t>(slotCount))
        return TextureValueKind::None;
    return TextureValueKind::Entry;
}

/*
 * Keeps the current walk as one growing array of object addresses, which pushes and pops change at
 * its end. TrackPathStack_Current lends that array out without copying, so a path that must
 * outlast the next change has to be copied.
 */
#include "Files/TimeLine/TrackPathStack.h"

#include "Platform/MemoryManager.h"

#include <cstdint>

namespace
{

uint64_t* g_Entries = nullptr;
int32_t g_Count = 0;
int32_t g_Capacity = 0;

uint64_t EntryOf(const void* object)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
}

} // namespace

bool TrackPathStack_Push(const void* object)
{
    if (g_Count == g_Capacity)
    {
        // Capacity runs 1, 2, 4, 8; the globals change only after the allocation succeeds.
        const int32_t grown = g_Capacity == 0 ? 1 : g_Capacity * 2;
        auto* entries = static_cast<uint64_t*>(ZK_REALLOC(g_Entries, sizeof(uint64_t) * size_t(grown)));
        if (entries == nullptr)
            return false;
        g_Entries = entries;
        g_Capacity = grown;
    }
    g_Entries[g_Count++] = EntryOf(object);
    return true;
}

void TrackPathStack_Pop()
{
    // The storage stays allocated for later pushes.
    if (g_Count > 0)
        --g_Count;
}

int32_t TrackPathStack_Depth()
{
    return g_Count;
}

bool TrackPathStack_Contains(const void* object)
{
    // Objects are compared by address, not by content.
    const uint64_t wanted = EntryOf(object);
    for (int32_t i = 0; i < g_Count; ++i)
    {
        if (g_Entries[i] == wanted)
            return true;
    }
    return false;
}

TrackPath TrackPathStack_Current()
{
    return TrackPath{g_Count, g_Entries};
}

void TrackPathStack_Reset()
{
    ZK_FREE(g_Entries);
    g_Entries = nullptr;
    g_Count = 0;
    g_Capacity = 0;
}

/*
 * Lends out surfaces by exact size and takes them back, so a repeated request can reuse one
 * instead of making another. Acquire marks an entry in use, Release marks it free and stamps the
 * frame, and Collect reads that stamp to decide what to let go. Entries are packed in the slots
 * below count, in no lasting order, because Collect moves the last one into each gap.
 */
#include "Files/Shader/TempSurfaces.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/Surface.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int32_t kPoolGrowthFactor = 2;

// Capacity runs 0, 1, 2, 4, 8. When the allocation fails, the pool's fields are left untouched.
bool Grow(TempSurfacePool* pool)
{
    const int32_t capacity = pool->capacity == 0 ? kTempSurfacePoolFirstCapacity : pool->capacity * kPoolGrowthFactor;
    auto* entries = static_cast<TempSurfaceEntry**>(
        ZK_REALLOC(pool->entries, sizeof(TempSurfaceEntry*) * static_cast<size_t>(capacity)));
    if (entries == nullptr)
        return false;
    pool->entries = entries;
    pool->capacity = capacity;
    return true;
}

// Whether the collection keeps an entry: still backed by a surface, and
// either held or given back too recently to be let go.
bool Keeps(const TempSurfaceEntry* entry, int32_t frame)
{
    if (!Surface_Exists(entry->surfaceId))
        return false;
    // With a keep of 2, a surface released at frame 10 stays at frame 11 and goes at frame 12.
    return entry->inUse != 0 || frame - entry->lastReleaseFrame < kTempSurfaceKeepFrames;
}

} // namespace

int32_t TempSurfacePool_Acquire(TempSurfacePool* pool, int32_t width, int32_t height)
{
    for (int32_t i = 0; i < pool->count; i++)
    {
        TempSurfaceEntry* entry = pool->entries[i];
        // An entry whose surface is gone is passed over here and waits for Collect to remove it.
        if (entry->inUse == 0 && entry->width == width && entry->height == height && Surface_Exists(entry->surfaceId))
        {
            entry->inUse = 1;
            return entry->surfaceId;
        }
    }
    const int32_t surfaceId = Surface_Create(width, height, -1);
    // A surface that could not be made is not pooled: the entry would only
    // hold a dead id until the next collection.
    if (surfaceId < 0)
        return surfaceId;
    auto* entry = static_cast<TempSurfaceEntry*>(ZK_ALLOC_ZEROED(sizeof(TempSurfaceEntry)));
    // The array grows before the entry is stored or counted, so a failure has only the new surface
    // and entry to undo.
    if (entry == nullptr || (pool->count == pool->capacity && !Grow(pool)))
    {
        ZK_FREE(entry);
        Surface_Free(surfaceId, false);
        return -1;
    }
    entry->width = width;
    entry->height = height;
    entry->surfaceId = surfaceId;
    entry->lastReleaseFrame = kTempSurfaceNeverReleased;
    entry->inUse = 1;
    pool->entries[pool->count++] = entry;
    return surfaceId;
}

void TempSurfacePool_Release(TempSurfacePool* pool, int32_t surfaceId, int32_t frame)
{
    for (int32_t i = 0; i < pool->count; i++)
    {
        TempSurfaceEntry* entry = pool->entries[i];
        // The search does not stop at a match, so duplicates of an id are handled too. An id that
        // is not pooled passes without a message.
        if (entry->surfaceId != surfaceId)
            continue;
        if (entry->inUse == 0)
        {
            g_pConsole->Output("Trying to release temp surface %d which isn't in use\n", surfaceId);
            continue;
        }
        entry->inUse = 0;
        entry->lastReleaseFrame = frame;
    }
}

void TempSurfacePool_Collect(TempSurfacePool* pool, int32_t frame)
{
    int32_t i = 0;
    while (i < pool->count)
    {
        TempSurfaceEntry* entry = pool->entries[i];
        if (Keeps(entry, frame))
        {
            i++;
            continue;
        }
        Surface_Free(entry->surfaceId, false);
        ZK_FREE(entry);
        // The last entry fills the slot and is visited next.
        pool->count--;
        pool->entries[i] = pool->entries[pool->count];
        pool->entries[pool->count] = nullptr;
    }
}

void TempSurfacePool_FreeAll(TempSurfacePool* pool)
{
    for (int32_t i = 0; i < pool->count; i++)
    {
        Surface_Free(pool->entries[i]->surfaceId, false);
        ZK_FREE(pool->entries[i]);
    }
    ZK_FREE(pool->entries);
    pool->entries = nullptr;
    pool->count = 0;
    pool->capacity = 0;
}

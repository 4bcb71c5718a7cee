// The effects manager's pool of temporary surfaces: render targets borrowed
// by filters for one pass and given back at once. Surfaces are pooled by
// exact size; a released surface stays two effect steps so the next frame's
// pass finds it again, and is freed after that when nobody took it.
//
// Main thread only. Each entry is its own allocation (engine allocator); the
// pool's array of entry pointers starts empty, takes 1 slot at the first
// entry and then doubles.
#pragma once

#include <cstdint>

// Effect steps a released surface survives before the collection frees it.
constexpr int32_t kTempSurfaceKeepFrames = 2;
// A new entry's last release frame.
constexpr int32_t kTempSurfaceNeverReleased = -1;
// The pool's first capacity; it doubles after that.
constexpr int32_t kTempSurfacePoolFirstCapacity = 1;

struct TempSurfaceEntry
{
    int32_t width;
    int32_t height;
    int32_t surfaceId;
    int32_t lastReleaseFrame; // frame counter at the last release, -1 for a new entry
    uint8_t inUse;
};

struct TempSurfacePool
{
    TempSurfaceEntry** entries; // count used of capacity
    int32_t count;
    int32_t capacity;
};

// The first free entry of exactly that size whose surface still exists is
// taken; otherwise a new surface of that size is made and pooled. Returns its
// surface id (negative when the surface could not be made: nothing is then
// pooled).
int32_t TempSurfacePool_Acquire(TempSurfacePool* pool, int32_t width, int32_t height);
// Every in-use entry of that surface becomes free with last release frame :=
// `frame`. An entry of that id that is free already logs "Trying to release
// temp surface <id> which isn't in use" and stays as it was.
void TempSurfacePool_Release(TempSurfacePool* pool, int32_t surfaceId, int32_t frame);
// Frees (not forced) and deletes every entry whose surface is gone, or that
// is free and was released kTempSurfaceKeepFrames or more frames before
// `frame`; the pool's last entry takes each freed slot.
void TempSurfacePool_Collect(TempSurfacePool* pool, int32_t frame);
// Frees every pooled surface (not forced), deletes every entry and the array;
// the pool becomes empty (all fields zero).
void TempSurfacePool_FreeAll(TempSurfacePool* pool);

// interface settled

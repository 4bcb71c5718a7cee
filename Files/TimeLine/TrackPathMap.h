// Track paths and the path-keyed map of a sequence instance.
//
// A track path is the chain of object references walked from a sequence down
// to one key (the sequence, the tracks entered, keyframes and key data). Its
// elements are 64-bit references; the hash folds each to 32 bits (low XOR
// high) before mixing, so paths of small values hash as 32-bit ones would.
//
// TrackPathMap is the engine's HashMap (Robin Hood probing, growth by
// doubling once the count passes int(capacity * 0.6)) keyed by paths. The
// map owns a copy of every key path it holds.
#pragma once

#include "Platform/Hash.h"

#include <cstdint>

struct TrackPath
{
    int32_t count;
    const uint64_t* elements;
};

// The path hash without the final mask: h = XOR over i of the folded element
// rotated right by (i + 7) & 31, where the left half of the rotation shifts
// by 31 - r (so the bit at position r - 1 is dropped); 0 for an empty path.
uint32_t TrackPathHash(const TrackPath* path);
// Same count, same elements in the same order; two empty paths are equal.
bool TrackPath_Equals(const TrackPath* a, const TrackPath* b);
// An owned copy in one block (elements after the record); null when memory
// runs out. Freed with TrackPath_Free (null is ignored).
TrackPath* TrackPath_Copy(const TrackPath* path);
void TrackPath_Free(const TrackPath* path);

struct HashTrackPathKey
{
    static uint32_t Hash(const TrackPath* key) { return TrackPathHash(key); }
    static bool Equals(const TrackPath* a, const TrackPath* b) { return TrackPath_Equals(a, b); }
};

// Plain data: a zero-filled record is an empty map that refuses inserts until
// Init. Values are copied bitwise.
template <typename V> struct TrackPathMap
{
    using Map = HashMap<const TrackPath*, V, HashTrackPathKey>;
    using Entry = typename Map::Entry;
    // Called with the entry (its key still the map's copy) before an entry is
    // replaced by an insert of an equal path, removed or cleared.
    using DeleteCallback = void (*)(Entry* entry);

    Map map;
    DeleteCallback deleteCallback;

    bool Init(int32_t initialCapacity)
    {
        deleteCallback = nullptr;
        return map.Init(initialCapacity);
    }

    // Frees every key path and the entries, without callbacks.
    void Term()
    {
        for (Entry& entry : map)
            TrackPath_Free(entry.key);
        map.Term();
    }

    // Inserts, or replaces the value of an equal path (the callback sees the
    // old entry first). The map stores its own copy of `path`. False when
    // memory ran out; the map is then unchanged.
    bool Insert(const TrackPath& path, V value)
    {
        if (map.entries == nullptr)
            return false;
        // Growth comes first, replacement or not, as for every HashMap.
        if (map.count > map.growThreshold && map.capacity < kHashMapMaxCapacity)
            map.Rebuild(map.capacity * 2);
        TrackPath* copy = TrackPath_Copy(&path);
        if (copy == nullptr)
            return false;
        if (Entry* resident = map.Find(&path))
        {
            if (deleteCallback != nullptr)
                deleteCallback(resident);
            TrackPath_Free(resident->key);
            resident->key = copy;
            resident->value = value;
            return true;
        }
        if (map.Insert(copy, value))
            return true;
        TrackPath_Free(copy);
        return false;
    }

    Entry* Find(const TrackPath& path) const { return map.Find(&path); }

    // Removes the path's entry (callback, then its key path is freed); false
    // when the path is absent.
    bool Remove(const TrackPath& path)
    {
        Entry* resident = map.Find(&path);
        if (resident == nullptr)
            return false;
        if (deleteCallback != nullptr)
            deleteCallback(resident);
        const TrackPath* key = resident->key;
        map.Remove(&path);
        TrackPath_Free(key);
        return true;
    }

    // Callback and key-path free on every entry, then empty at the same
    // capacity.
    void Clear()
    {
        for (Entry& entry : map)
        {
            if (deleteCallback != nullptr)
                deleteCallback(&entry);
            TrackPath_Free(entry.key);
        }
        map.Clear();
    }
};

// interface settled

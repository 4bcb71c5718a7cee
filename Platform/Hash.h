// Hash functions and HashMap, the engine's open-addressing hash table with
// Robin Hood probing. It keys script-object members (variable id -> member
// cell), the collector's root sets (object pointer -> object pointer), name
// maps and the integer-keyed tables of the other subsystems.
//
// Layout: a power-of-two array of entries {value, key, hash}. A hash of 0 marks
// an empty entry; a stored hash always has bit 31 clear and is never 0. An
// occupied entry at index i sits (i + capacity - (hash & mask)) & mask places
// past its ideal index (its probe distance). Robin Hood placement keeps the
// distances along every run such that a lookup may stop at the first empty
// entry or the first resident closer to home than the probe.
#pragma once

#include "Files/Support/Checksum.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// ---- Limits ----------------------------------------------------------------

// Stored hashes keep 31 bits.
constexpr uint32_t kHashStoredMask = 0x7FFFFFFFu;
// Stored in place of a hash whose low 31 bits are all zero, which would read
// as an empty entry. Keys are always compared as well, so sharing this value
// with the keys that hash to it naturally costs a probe, never a wrong match.
constexpr int32_t kHashZeroSubstitute = 1;
// A map grows (doubles) once its count exceeds int(capacity * load limit).
constexpr float kHashMapLoadLimit = 0.6f;
// Largest capacity a map is built with or grows to.
constexpr int32_t kHashMapMaxCapacity = 1 << 30;

// Initial capacities of the object model's maps.
constexpr int32_t kHashMapMemberCapacity = 8;
constexpr int32_t kHashMapPermanentRootCapacity = 8;
constexpr int32_t kHashMapGenerationRootCapacity = 16;

// Shrinking of sparse root sets: the rebuilt capacity is the smallest power of
// two not below int(count * factor), and at least the set's minimum.
constexpr float kHashMapShrinkFactor = 1.6666666f;
// The permanent root set is sparse when count * ratio < capacity.
constexpr int32_t kHashMapPermanentSparseRatio = 4;
// A generation root set is sparse when capacity > its minimum and
// capacity > count * ratio.
constexpr int32_t kHashMapGenerationSparseRatio = 16;

// ---- Hash functions and key comparers --------------------------------------

// 1 - key * 0x61C8864F with 32-bit wrap (equal to key * 0x9E3779B1 + 1).
uint32_t Hash_Int(int32_t key);
// (p >> 6) * 7 + 1 with p's low 32 bits taken as a signed value.
uint32_t Hash_Pointer(const void* p);
bool Hash_IntKeyEquals(int32_t a, int32_t b);
bool Hash_PointerKeyEquals(const void* a, const void* b);

// The hash a map stores for a raw hash: bit 31 cleared, 0 replaced by
// kHashZeroSubstitute.
int32_t Hash_Stored(uint32_t hash);

// int(capacity * 0.6) in single precision.
int32_t Hash_GrowThreshold(int32_t capacity);
// Smallest power of two not below `requested`, between 1 and the maximum.
int32_t Hash_CapacityFor(int32_t requested);
// New capacity for a sparse permanent root set, or 0 when it is left alone.
int32_t Hash_PermanentRootShrinkCapacity(int32_t count, int32_t capacity);
// New capacity for a sparse generation root set, or 0 when it is left alone.
int32_t Hash_GenerationRootShrinkCapacity(int32_t count, int32_t capacity);

// Key policies: the hash and the comparer of one kind of key.
struct HashIntKey
{
    static uint32_t Hash(int32_t key) { return Hash_Int(key); }
    static bool Equals(int32_t a, int32_t b) { return Hash_IntKeyEquals(a, b); }
};

struct HashPointerKey
{
    static uint32_t Hash(const void* key) { return Hash_Pointer(key); }
    static bool Equals(const void* a, const void* b) { return Hash_PointerKeyEquals(a, b); }
};

// Texts: MurmurHash3 with seed 0, byte equality. The map stores the key
// pointer it is given; a map that owns its keys frees them in its callback.
struct HashStringKey
{
    static uint32_t Hash(const char* key) { return StringKeyHash(key); }
    static bool Equals(const char* a, const char* b) { return StringKeyEquals(a, b); }
};

// ---- HashMap ---------------------------------------------------------------

// Plain data: a zero-filled record is an empty map that finds nothing and
// refuses inserts until Init. Keys and values are copied bitwise.
template <typename K, typename V, typename KeyPolicy = HashIntKey> struct HashMap
{
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "HashMap moves keys and values bitwise");

    struct Entry
    {
        V value;
        K key;
        int32_t hash;
    };

    // Called as (pointer to the entry's key, entry) when an entry is replaced
    // or removed, and on every occupied entry when the map is cleared.
    using DeleteCallback = void (*)(K* key, Entry* entry);

    int32_t capacity;
    int32_t count;
    int32_t mask;
    int32_t growThreshold;
    Entry* entries;
    DeleteCallback deleteCallback;

    // A new map record with its entries; null when memory runs out.
    static HashMap* Create(int32_t initialCapacity);
    // Frees the entries and the record (no callbacks). Null is ignored.
    static void Destroy(HashMap* map);

    // Sets up a map record in place; false (and an empty record) when memory
    // runs out.
    bool Init(int32_t initialCapacity);
    // Frees the entries (no callbacks) and leaves an empty record.
    void Term();

    // Inserts or replaces. False only when memory ran out on a full map.
    bool Insert(K key, V value);
    Entry* Find(K key) const;
    // Removes the key's entry; false when the key is absent.
    bool Remove(K key);
    // Calls the callback on every occupied entry, then empties the map at
    // the same capacity.
    void Clear();

    // Rebuilds the entries at `newCapacity`, reinserting in index order. False,
    // with the map unchanged, when memory runs out or the capacity is not a
    // power of two that holds every entry.
    bool Rebuild(int32_t newCapacity);
    // The shrink rules of the permanent root set (run after each removal) and
    // of a generation root set (run before its generation is collected); true
    // when the set was rebuilt.
    bool ShrinkPermanentRootSet();
    bool ShrinkGenerationRootSet();

    // Probe distance of the occupied entry at `index`.
    int32_t DistanceAt(int32_t index) const { return (index + capacity - (entries[index].hash & mask)) & mask; }

    // Iteration over the occupied entries in index order.
    class Iterator
    {
      public:
        Iterator(Entry* at, Entry* end) : m_at(at), m_end(end) { Skip(); }
        Entry& operator*() const { return *m_at; }
        Entry* operator->() const { return m_at; }
        Iterator& operator++()
        {
            ++m_at;
            Skip();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

      private:
        void Skip()
        {
            while (m_at != m_end && m_at->hash == 0)
                ++m_at;
        }
        Entry* m_at;
        Entry* m_end;
    };
    Iterator begin() const { return Iterator(entries, entries + (entries ? capacity : 0)); }
    Iterator end() const
    {
        Entry* last = entries + (entries ? capacity : 0);
        return Iterator(last, last);
    }

  private:
    int32_t FindIndex(K key, int32_t hash) const;
    bool Place(K key, V value, int32_t hash);
    void SetCapacity(int32_t newCapacity, Entry* newEntries);
    static Entry* AllocEntries(int32_t entryCount);
};

// ---- HashMap implementation ------------------------------------------------

template <typename K, typename V, typename P>
typename HashMap<K, V, P>::Entry* HashMap<K, V, P>::AllocEntries(int32_t entryCount)
{
    return static_cast<Entry*>(ZK_ALLOC_ZEROED(static_cast<size_t>(entryCount) * sizeof(Entry)));
}

template <typename K, typename V, typename P> void HashMap<K, V, P>::SetCapacity(int32_t newCapacity, Entry* newEntries)
{
    capacity = newCapacity;
    mask = newCapacity - 1;
    growThreshold = Hash_GrowThreshold(newCapacity);
    entries = newEntries;
    count = 0;
}

template <typename K, typename V, typename P> HashMap<K, V, P>* HashMap<K, V, P>::Create(int32_t initialCapacity)
{
    auto* map = static_cast<HashMap*>(ZK_ALLOC_ZEROED(sizeof(HashMap)));
    if (map == nullptr)
        return nullptr;
    if (!map->Init(initialCapacity))
    {
        ZK_FREE(map);
        return nullptr;
    }
    return map;
}

template <typename K, typename V, typename P> void HashMap<K, V, P>::Destroy(HashMap* map)
{
    if (map == nullptr)
        return;
    map->Term();
    ZK_FREE(map);
}

template <typename K, typename V, typename P> bool HashMap<K, V, P>::Init(int32_t initialCapacity)
{
    const int32_t size = Hash_CapacityFor(initialCapacity);
    deleteCallback = nullptr;
    Entry* block = AllocEntries(size);
    if (block == nullptr)
    {
        capacity = count = mask = growThreshold = 0;
        entries = nullptr;
        return false;
    }
    SetCapacity(size, block);
    return true;
}

template <typename K, typename V, typename P> void HashMap<K, V, P>::Term()
{
    if (entries != nullptr)
        ZK_FREE(entries);
    entries = nullptr;
    capacity = count = mask = growThreshold = 0;
}

// Robin Hood placement of one entry into a map that has a free entry or
// holds the key. Returns false when the key was present: that entry was
// handed to the callback and overwritten.
template <typename K, typename V, typename P> bool HashMap<K, V, P>::Place(K key, V value, int32_t hash)
{
    int32_t i = hash & mask;
    int32_t distance = 0;
    for (;;)
    {
        Entry& resident = entries[i];
        if (resident.hash == 0)
        {
            resident.value = value;
            resident.key = key;
            resident.hash = hash;
            return true;
        }
        const int32_t residentDistance = DistanceAt(i);
        if (residentDistance < distance)
        {
            // The resident is closer to home: it gives up its place and is
            // carried on instead.
            Entry carried = resident;
            resident.value = value;
            resident.key = key;
            resident.hash = hash;
            value = carried.value;
            key = carried.key;
            hash = carried.hash;
            distance = residentDistance;
        }
        else if (residentDistance == distance && resident.hash == hash && P::Equals(resident.key, key))
        {
            if (deleteCallback != nullptr)
                deleteCallback(&resident.key, &resident);
            resident.value = value;
            resident.key = key;
            resident.hash = hash;
            return false;
        }
        i = (i + 1) & mask;
        ++distance;
    }
}

template <typename K, typename V, typename P> bool HashMap<K, V, P>::Rebuild(int32_t newCapacity)
{
    if (Hash_CapacityFor(newCapacity) != newCapacity || newCapacity < count)
        return false;
    Entry* block = AllocEntries(newCapacity);
    if (block == nullptr)
        return false;
    Entry* old = entries;
    const int32_t oldCapacity = capacity;
    SetCapacity(newCapacity, block);
    for (int32_t i = 0; i < oldCapacity; ++i)
    {
        if (old[i].hash == 0)
            continue;
        ++count;
        Place(old[i].key, old[i].value, old[i].hash);
    }
    if (old != nullptr)
        ZK_FREE(old);
    return true;
}

template <typename K, typename V, typename P> bool HashMap<K, V, P>::Insert(K key, V value)
{
    if (entries == nullptr)
        return false;
    // The growth test runs before the count is raised: a map holds
    // growThreshold + 1 entries before it doubles.
    if (count > growThreshold && capacity < kHashMapMaxCapacity)
        Rebuild(capacity * 2);
    const int32_t hash = Hash_Stored(P::Hash(key));
    // Only reachable when growth failed: a full map can still replace.
    if (count >= capacity && FindIndex(key, hash) < 0)
        return false;
    ++count;
    if (!Place(key, value, hash))
        --count;
    return true;
}

template <typename K, typename V, typename P> int32_t HashMap<K, V, P>::FindIndex(K key, int32_t hash) const
{
    if (entries == nullptr)
        return -1;
    int32_t i = hash & mask;
    for (int32_t distance = 0; distance <= mask; ++distance)
    {
        const Entry& resident = entries[i];
        if (resident.hash == 0 || DistanceAt(i) < distance)
            return -1;
        if (resident.hash == hash && P::Equals(resident.key, key))
            return i;
        i = (i + 1) & mask;
    }
    return -1;
}

template <typename K, typename V, typename P> typename HashMap<K, V, P>::Entry* HashMap<K, V, P>::Find(K key) const
{
    const int32_t i = FindIndex(key, Hash_Stored(P::Hash(key)));
    return i < 0 ? nullptr : &entries[i];
}

template <typename K, typename V, typename P> bool HashMap<K, V, P>::Remove(K key)
{
    int32_t i = FindIndex(key, Hash_Stored(P::Hash(key)));
    if (i < 0)
        return false;
    if (deleteCallback != nullptr)
        deleteCallback(&entries[i].key, &entries[i]);
    // Backward shift: pull each displaced follower one place towards home
    // until an empty entry or an entry already at home ends the run.
    for (;;)
    {
        const int32_t next = (i + 1) & mask;
        if (entries[next].hash == 0 || DistanceAt(next) == 0)
            break;
        entries[i] = entries[next];
        i = next;
    }
    entries[i].hash = 0;
    --count;
    return true;
}

template <typename K, typename V, typename P> void HashMap<K, V, P>::Clear()
{
    if (entries == nullptr)
        return;
    if (deleteCallback != nullptr)
    {
        for (int32_t i = 0; i < capacity; ++i)
        {
            if (entries[i].hash != 0)
                deleteCallback(&entries[i].key, &entries[i]);
        }
    }
    Entry* block = AllocEntries(capacity);
    if (block == nullptr)
    {
        // Same outcome without a new block: every entry zeroed.
        std::memset(static_cast<void*>(entries), 0, static_cast<size_t>(capacity) * sizeof(Entry));
        block = entries;
    }
    else
    {
        ZK_FREE(entries);
    }
    SetCapacity(capacity, block);
}

template <typename K, typename V, typename P> bool HashMap<K, V, P>::ShrinkPermanentRootSet()
{
    const int32_t newCapacity = Hash_PermanentRootShrinkCapacity(count, capacity);
    return newCapacity != 0 && entries != nullptr && Rebuild(newCapacity);
}

template <typename K, typename V, typename P> bool HashMap<K, V, P>::ShrinkGenerationRootSet()
{
    const int32_t newCapacity = Hash_GenerationRootShrinkCapacity(count, capacity);
    return newCapacity != 0 && entries != nullptr && Rebuild(newCapacity);
}

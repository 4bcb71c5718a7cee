// The process-wide table of fixture definitions: chained buckets keyed by
// id (bucket = id & 1023), new entries at the tail of their bucket. Ids
// count from 1 and are never reused, also across PhysicsFixture_DeleteAll.
#include "Files/Physics/Physics.h"

#include <cstdint>
#include <new>

namespace
{
constexpr int32_t kFixtureBuckets = 1024;
constexpr int32_t kFixtureBucketMask = kFixtureBuckets - 1;

struct FixtureEntry
{
    CPhysicsFixture* fixture;
    FixtureEntry* next;
};

struct FixtureBucket
{
    FixtureEntry* first;
    FixtureEntry* last;
};

FixtureBucket g_buckets[kFixtureBuckets];
int32_t g_count = 0;
int32_t g_lastId = 0;

FixtureBucket& BucketOf(int32_t id)
{
    return g_buckets[static_cast<uint32_t>(id) & kFixtureBucketMask];
}

void Append(CPhysicsFixture* fixture, FixtureEntry* entry)
{
    FixtureBucket& bucket = BucketOf(fixture->id);
    entry->fixture = fixture;
    entry->next = nullptr;
    if (bucket.last != nullptr)
        bucket.last->next = entry;
    else
        bucket.first = entry;
    bucket.last = entry;
    ++g_count;
}
} // namespace

CPhysicsFixture* PhysicsFixture_Create()
{
    // Ids are never reused: once the last id is taken no definition is made.
    if (g_lastId == INT32_MAX)
        return nullptr;
    FixtureEntry* entry = new (std::nothrow) FixtureEntry;
    CPhysicsFixture* fixture = new (std::nothrow) CPhysicsFixture();
    if (entry == nullptr || fixture == nullptr)
    {
        delete entry;
        delete fixture;
        return nullptr;
    }
    fixture->id = ++g_lastId;
    Append(fixture, entry);
    return fixture;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id)
{
    for (FixtureEntry* entry = BucketOf(id).first; entry != nullptr; entry = entry->next)
        if (entry->fixture->id == id)
            return entry->fixture;
    return nullptr;
}

int32_t PhysicsFixture_Delete(int32_t id)
{
    FixtureBucket& bucket = BucketOf(id);
    FixtureEntry* previous = nullptr;
    for (FixtureEntry* entry = bucket.first; entry != nullptr; previous = entry, entry = entry->next)
    {
        if (entry->fixture->id != id)
            continue;
        if (previous != nullptr)
            previous->next = entry->next;
        else
            bucket.first = entry->next;
        if (bucket.last == entry)
            bucket.last = previous;
        --g_count;
        delete entry->fixture;
        delete entry;
        return 1;
    }
    return 0;
}

void PhysicsFixture_DeleteAll()
{
    for (FixtureBucket& bucket : g_buckets)
    {
        FixtureEntry* entry = bucket.first;
        while (entry != nullptr)
        {
            FixtureEntry* next = entry->next;
            delete entry->fixture;
            delete entry;
            entry = next;
        }
        bucket.first = nullptr;
        bucket.last = nullptr;
    }
    g_count = 0;
}

// The process-wide table of fixture definitions: chained buckets keyed by
// id (bucket = id & 1023), new entries at the tail of their bucket. Ids
// count from 1 and are never reused, also across PhysicsFixture_DeleteAll.
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsFixtureCheck.h"
#include "Platform/Assert.h"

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

constexpr const char* kBucketEnds = "a fixture bucket's chain does not end at its last entry";
constexpr const char* kEntryMisplaced = "a fixture entry's definition has an id outside its bucket or the ids given";
constexpr const char* kCountWrong = "the fixture table's count is not the number of chained entries";

// The table check after a change walks every bucket and entry. Up to
// kCheckAlwaysEntries definitions it runs after every change; above that
// after every kCheckInterval-th, so that games with many fixtures keep the
// sanitizer build's tests quick.
constexpr int32_t kCheckAlwaysEntries = 256;
constexpr uint32_t kCheckInterval = 256;
uint32_t g_changes = 0;

const char* CheckBucket(const FixtureBucket& bucket, int32_t index, int32_t* entries)
{
    if ((bucket.first == nullptr) != (bucket.last == nullptr))
        return kBucketEnds;
    const FixtureEntry* previous = nullptr;
    for (const FixtureEntry* entry = bucket.first; entry != nullptr; previous = entry, entry = entry->next)
    {
        const CPhysicsFixture* fixture = entry->fixture;
        if (fixture == nullptr || fixture->id < 1 || fixture->id > g_lastId ||
            (static_cast<uint32_t>(fixture->id) & kFixtureBucketMask) != static_cast<uint32_t>(index))
            return kEntryMisplaced;
        // More entries than the table counts: a loop, or a count gone wrong.
        if (++*entries > g_count)
            return kCountWrong;
    }
    return previous == bucket.last ? nullptr : kBucketEnds;
}

// Null when the table is intact or not due for a check, else the rule broken.
[[maybe_unused]] const char* CheckAfterChange()
{
    ++g_changes;
    if (g_count > kCheckAlwaysEntries && g_changes % kCheckInterval != 0)
        return nullptr;
    return PhysicsFixture_CheckTable();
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
    ZK_VALIDATE(CheckAfterChange());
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
        ZK_VALIDATE(CheckAfterChange());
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

const char* PhysicsFixture_CheckTable()
{
    int32_t entries = 0;
    for (int32_t index = 0; index < kFixtureBuckets; ++index)
    {
        if (const char* broken = CheckBucket(g_buckets[index], index, &entries))
            return broken;
    }
    return entries == g_count ? nullptr : kCountWrong;
}

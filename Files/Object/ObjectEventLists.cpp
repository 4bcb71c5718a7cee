// The per-event object lists the step phases walk, and the collision pair set
// the physics layer reads (CreateColPairs).
#include "Files/Base/Console.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectInternal.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

// Builds an array of object indices for each listed event type and number, and a set of the object
// pairs that have a collision event between them. A rebuild resets the counts and scans the object
// table by index, which makes each array ascending and reuses its storage. Collision events take a
// separate path that flags the objects on both sides and, when physics is in use, records their
// pairs. All of this is global and shows the event tables as they were at the last rebuild, so a
// later change to them needs another one.
ObjectEventList g_ObjectEventLists[kEventTypeCount][kObjectEventListNumbers] = {};

namespace
{

// The event numbers listed for each type (0 .. last); types without a row
// get no lists, and collisions are only cleared (the spatial index finds
// them).
struct ListedRange
{
    int32_t type;
    // Inclusive: the 12 for alarms gives thirteen lists, 0 to 12. It must stay below
    // kObjectEventListNumbers, because FillList indexes the table without a check.
    int32_t lastNumber;
};
constexpr ListedRange kListedRanges[] = {
    {kEventCreate, 0},     {kEventDestroy, 0},      {kEventPreCreate, 0}, {kEventAlarm, 12},
    {kEventStep, 16},      {kEventKeyboard, 128},   {kEventMouse, 128},   {kEventOther, 128},
    {kEventKeyPress, 128}, {kEventKeyRelease, 128}, {kEventGesture, 128}, {kEventDraw, 77},
};

constexpr int32_t kMicrosecondsPerMillisecond = 1000;
constexpr double kMillisecondsPerSecond = 1000.0;

// The pair set: key (lower << 32) | higher, hashed by the lower index.
struct PairKeyPolicy
{
    // Pairs with the same lower index share a hash, and Equals then tells them apart by the full
    // key.
    static uint32_t Hash(int64_t key) { return Hash_Int(static_cast<int32_t>(key >> 32)); }
    static bool Equals(int64_t a, int64_t b) { return a == b; }
};
using PairSet = HashMap<int64_t, uint8_t, PairKeyPolicy>;
PairSet g_pairs = {};
constexpr int32_t kPairSetCapacity = 16;

// Sorting the two indices makes the pair unordered: (5, 3) and (3, 5) both give 3 in the high half
// and 5 in the low half. The cast of the higher index to uint32_t stops sign extension from
// overwriting the high half.
int64_t PairKey(int32_t a, int32_t b)
{
    const int32_t lower = a < b ? a : b;
    const int32_t higher = a < b ? b : a;
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(lower)) << 32) |
                                static_cast<uint32_t>(higher));
}

void Append(ObjectEventList* list, int32_t objectIndex)
{
    if (list->count == list->capacity)
    {
        // Capacity grows by a fixed step: 0, 5, 10, 15. If the block cannot grow, the index is
        // left out and the old array stays in use.
        const int32_t capacity = list->capacity + kObjectEventListGrowth;
        void* grown = ZK_REALLOC(list->objects, static_cast<size_t>(capacity) * sizeof(int32_t));
        if (grown == nullptr)
            return;
        list->objects = static_cast<int32_t*>(grown);
        list->capacity = capacity;
    }
    list->objects[list->count++] = objectIndex;
}

void FillList(int32_t type, int32_t number)
{
    ObjectEventList* list = &g_ObjectEventLists[type][number];
    // Only the count is reset, so a rebuild writes over the old entries and allocates only when a
    // list outgrows its capacity.
    list->count = 0;
    for (int32_t i = 0; i < g_ObjectCount; ++i)
    {
        const CObjectDefinition* definition = Object_Get(i);
        if (definition != nullptr && definition->HasEvent(type, number))
            Append(list, i);
    }
}

bool AnyPhysicsObject()
{
    bool any = false;
    Object_ForEach([&](const CObjectDefinition* definition) { any = any || definition->physicsEnabled != 0; });
    return any;
}

// Marks both sides of every collision entry; with `pairs`, records the pairs.
// Answers the number of objects with at least one collision entry.
int32_t MarkCollisionObjects(bool pairs)
{
    int32_t withCollisions = 0;
    for (int32_t j = 0; j < g_ObjectCount; ++j)
    {
        CObjectDefinition* definition = Object_Get(j);
        if (definition == nullptr)
            continue;
        bool any = false;
        for (const EventTable::Entry& entry : definition->events)
        {
            if (Event_KeyType(entry.key) != kEventCollision)
                continue;
            // Set before the other object is looked up, so an entry naming a missing object still
            // flags and counts its owner.
            any = true;
            definition->flags |= kObjectDefFlagHasCollisionEvents;
            const int32_t m = Event_KeyNumber(entry.key);
            CObjectDefinition* other = Object_Get(m);
            if (other == nullptr)
                continue;
            // The other object may have no collision entry of its own, so it is flagged from this
            // side. It adds to the returned count only if its own table has an entry.
            other->flags |= kObjectDefFlagHasCollisionEvents;
            // When objects 3 and 5 each have an event for the other, the pair comes up twice with
            // the same key, and the lookup keeps it to one insertion.
            if (pairs && g_pairs.Find(PairKey(j, m)) == nullptr)
                g_pairs.Insert(PairKey(j, m), 1);
        }
        withCollisions += any ? 1 : 0;
    }
    return withCollisions;
}

void CreateColPairs()
{
    const int64_t start = Timing_Time();
    // The first build has no storage yet and must create it; later builds empty the existing set.
    if (g_pairs.entries == nullptr)
        g_pairs.Init(kPairSetCapacity);
    else
        g_pairs.Clear();
    // One physics object is enough, even if the game header does not ask for physics. With
    // neither, objects are still flagged but the pair set stays empty.
    const bool physics = AnyPhysicsObject() || GameHeader_UsesPhysics();
    const int32_t counted = MarkCollisionObjects(physics);
    const int64_t elapsed = Timing_Time() - start;
    // The seconds value is cut to whole milliseconds by the integer division: 2500 microseconds
    // print as 0.002 seconds, next to the exact 2500. The object count prints as 0 when physics is
    // not in use.
    g_pConsole->Output("CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d "
                       "resizes %d final size %d\n",
                       static_cast<double>(elapsed / kMicrosecondsPerMillisecond) / kMillisecondsPerSecond,
                       static_cast<long long>(elapsed), static_cast<int>(g_ObjectCount), 0,
                       static_cast<int>(physics ? counted : 0), 0, static_cast<int>(g_pairs.count));
}

} // namespace

const ObjectEventList* ObjectEventLists_Get(int32_t type, int32_t number)
{
    // A type without listed ranges, such as kEventCleanUp, passes this check and gives a list with
    // count 0, not null.
    if (type < 0 || type >= kEventTypeCount || number < 0 || number >= kObjectEventListNumbers)
        return nullptr;
    return &g_ObjectEventLists[type][number];
}

void Object_BuildEventLists()
{
    for (const ListedRange& range : kListedRanges)
    {
        for (int32_t number = 0; number <= range.lastNumber; ++number)
            FillList(range.type, number);
    }
    for (ObjectEventList& list : g_ObjectEventLists[kEventCollision])
        list.count = 0;
    CreateColPairs();
}

void ObjectEventLists_Free()
{
    for (auto& row : g_ObjectEventLists)
    {
        for (ObjectEventList& list : row)
        {
            // Pointer, count and capacity are reset together, so a later rebuild starts again from
            // an empty array.
            ZK_FREE(list.objects);
            list = ObjectEventList{};
        }
    }
    g_pairs.Term();
}

bool ObjectCollisionPairs_Contains(int32_t objectA, int32_t objectB)
{
    // The order of the arguments does not matter, since PairKey sorts them.
    return g_pairs.Find(PairKey(objectA, objectB)) != nullptr;
}

int32_t ObjectCollisionPairs_Count()
{
    return g_pairs.count;
}

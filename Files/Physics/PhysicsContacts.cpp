// Contacts: the listener that records them during the kit's steps, the
// world's stack of records (one per pair of bound fixtures), the replay as
// collision events and the queries of the collision being replayed.
//
// The listener runs inside the kit's step: it raises no runtime error and
// nothing it calls throws. A record keys on the bound fixtures' records, so
// the two windings of a chain give one record.
#include "Files/Physics/Physics.h"

#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsWorldInternal.h"
#include "Files/Run/Event.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace
{

constexpr const char* kTooManyManifoldsText = "WARNING: Too many manifolds in collision\n";

// Room for `capacity` records, the contents kept; false when memory runs out.
bool Reserve(PhysicsContactStack* stack, int32_t capacity)
{
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(PhysicsContactRecord);
    void* grown = stack->records == nullptr ? ZK_ALLOC(bytes) : ZK_REALLOC(stack->records, bytes);
    if (grown == nullptr)
        return false;
    stack->records = static_cast<PhysicsContactRecord*>(grown);
    stack->capacity = capacity;
    return true;
}

void Store(PhysicsContactRecord* record, const b2Manifold& manifold, const b2WorldManifold& worldManifold)
{
    const int32_t at = record->manifoldCount;
    record->manifolds[at] = manifold;
    PhysicsWorldManifold& out = record->worldManifolds[at];
    out.normalX = worldManifold.normal.x;
    out.normalY = worldManifold.normal.y;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        out.points[i][0] = worldManifold.points[i].x;
        out.points[i][1] = worldManifold.points[i].y;
    }
    record->manifoldCount = at + 1;
}

bool Holds(const PhysicsContactRecord& record, const PhysicsFixtureRecord* a, const PhysicsFixtureRecord* b)
{
    return (record.fixtureA == a && record.fixtureB == b) || (record.fixtureA == b && record.fixtureB == a);
}

// The same for either order of the pair.
uint32_t Hash(const PhysicsFixtureRecord* a, const PhysicsFixtureRecord* b)
{
    uint64_t low = reinterpret_cast<uintptr_t>(a);
    uint64_t high = reinterpret_cast<uintptr_t>(b);
    if (low > high)
        std::swap(low, high);
    uint64_t h = low * 0x9E3779B97F4A7C15ull ^ (high + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    return static_cast<uint32_t>(h);
}

void ClearIndex(PhysicsContactStack* stack)
{
    for (int32_t i = 0; i < stack->slotCount; ++i)
        stack->slots[i] = kPhysicsContactSlotEmpty;
    stack->slotsUsed = 0;
}

void InsertIndex(PhysicsContactStack* stack, int32_t recordNumber)
{
    const PhysicsContactRecord& record = stack->records[recordNumber];
    const uint32_t mask = static_cast<uint32_t>(stack->slotCount - 1);
    uint32_t at = Hash(record.fixtureA, record.fixtureB) & mask;
    while (stack->slots[at] != kPhysicsContactSlotEmpty)
        at = (at + 1) & mask;
    stack->slots[at] = recordNumber;
    ++stack->slotsUsed;
}

// Keeps the index at most half full, so that a probe ends soon at a free
// slot. A larger index is rebuilt from the live records, which also drops
// entries left by records already replayed. False when memory runs out.
bool MakeRoomInIndex(PhysicsContactStack* stack)
{
    if ((stack->slotsUsed + 1) * 2 <= stack->slotCount)
        return true;
    const int32_t slotCount = stack->slotCount == 0 ? kPhysicsContactFirstSlots : stack->slotCount * 2;
    auto* slots = static_cast<int32_t*>(ZK_ALLOC(static_cast<size_t>(slotCount) * sizeof(int32_t)));
    if (slots == nullptr)
        return false;
    if (stack->slots != nullptr)
        ZK_FREE(stack->slots);
    stack->slots = slots;
    stack->slotCount = slotCount;
    ClearIndex(stack);
    for (int32_t i = 0; i < stack->count; ++i)
        if (stack->records[i].fixtureA != nullptr && stack->records[i].fixtureB != nullptr)
            InsertIndex(stack, i);
    return true;
}

// An entry is trusted only when its record is live and still holds the
// pair: records replayed or cleared since it was made are passed over.
PhysicsContactRecord* Find(PhysicsContactStack* stack, const PhysicsFixtureRecord* a, const PhysicsFixtureRecord* b)
{
    if (stack->slotCount == 0)
        return nullptr;
    const uint32_t mask = static_cast<uint32_t>(stack->slotCount - 1);
    for (uint32_t at = Hash(a, b) & mask; stack->slots[at] != kPhysicsContactSlotEmpty; at = (at + 1) & mask)
    {
        const int32_t n = stack->slots[at];
        if (n < stack->count && Holds(stack->records[n], a, b))
            return &stack->records[n];
    }
    return nullptr;
}

// The body of a bound fixture, or null.
const b2Body* BodyOf(const PhysicsFixtureRecord* fixture)
{
    if (fixture == nullptr || fixture->partCount <= 0 || fixture->parts[0] == nullptr)
        return nullptr;
    return fixture->parts[0]->GetBody();
}

CInstance* InstanceOf(const PhysicsFixtureRecord* fixture)
{
    const b2Body* body = BodyOf(fixture);
    return body != nullptr ? PhysicsKit_BodyInstance(body) : nullptr;
}

// Neither destroyed nor deactivated (an event replayed earlier may have
// done either).
bool IsLive(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated)) == 0;
}

// The manifold and the point within it of collision point `index`; false
// past the last point.
bool Locate(const PhysicsContactRecord& record, int32_t index, int32_t* manifold, int32_t* point)
{
    if (index < 0)
        return false;
    int32_t before = 0;
    for (int32_t k = 0; k < record.manifoldCount; ++k)
    {
        const int32_t count = record.manifolds[k].pointCount;
        if (index < before + count)
        {
            *manifold = k;
            *point = index - before;
            return true;
        }
        before += count;
    }
    return false;
}

} // namespace

void PhysicsContacts_Init(PhysicsContactStack* stack)
{
    *stack = PhysicsContactStack{nullptr, 0, 0, nullptr, 0, 0};
    Reserve(stack, kPhysicsContactStackGrowth);
}

void PhysicsContacts_Free(PhysicsContactStack* stack)
{
    if (stack->records != nullptr)
        ZK_FREE(stack->records);
    if (stack->slots != nullptr)
        ZK_FREE(stack->slots);
    *stack = PhysicsContactStack{nullptr, 0, 0, nullptr, 0, 0};
}

// ---- The listener ---------------------------------------------------------------------------

CRunnerContactListener::CRunnerContactListener(CPhysicsWorld* world) : world(world) {}

CRunnerContactListener::~CRunnerContactListener() = default;

// The kit never solves a sensor's contact: it is recorded when it begins.
void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        world->PushContact(contact);
}

void CRunnerContactListener::EndContact(b2Contact*) {}

void CRunnerContactListener::PreSolve(b2Contact*, const b2Manifold*) {}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*)
{
    world->PushContact(contact);
}

// ---- The stack ------------------------------------------------------------------------------

void CPhysicsWorld::PushContact(b2Contact* contact)
{
    PhysicsFixtureRecord* a = PhysicsKit_FixtureRecord(contact->GetFixtureA());
    PhysicsFixtureRecord* b = PhysicsKit_FixtureRecord(contact->GetFixtureB());
    if (a == nullptr || b == nullptr)
        return;
    b2WorldManifold worldManifold = {};
    contact->GetWorldManifold(&worldManifold);

    PhysicsContactRecord* record = Find(&contacts, a, b);
    if (record != nullptr)
    {
        if (record->manifoldCount >= kPhysicsContactMaxManifolds)
        {
            g_pConsole->Output("%s", kTooManyManifoldsText);
            return;
        }
        Store(record, *contact->GetManifold(), worldManifold);
        return;
    }
    // A stack or index that cannot grow drops the contact.
    if (contacts.count == contacts.capacity && !Reserve(&contacts, contacts.capacity + kPhysicsContactStackGrowth))
        return;
    if (!MakeRoomInIndex(&contacts))
        return;
    record = &contacts.records[contacts.count];
    record->manifoldCount = 0;
    record->fixtureA = a;
    record->fixtureB = b;
    Store(record, *contact->GetManifold(), worldManifold);
    InsertIndex(&contacts, contacts.count++);
}

// Last pushed, first replayed. The record being replayed is a copy, so that
// what its events do to the stack cannot move it; removing a fixture clears
// it there too.
void CPhysicsWorld::ProcessContacts()
{
    while (contacts.count > 0)
    {
        PhysicsContactRecord record = contacts.records[--contacts.count];
        if (BodyOf(record.fixtureA) == nullptr || BodyOf(record.fixtureB) == nullptr)
            continue;
        CInstance* a = InstanceOf(record.fixtureA);
        CInstance* b = InstanceOf(record.fixtureB);
        if (!IsLive(a) || !IsLive(b))
            continue;
        const int32_t objectA = a->objectIndex;
        const int32_t objectB = b->objectIndex;
        currentContact = &record;
        PerformEventSafe(a, b, kEventCollision, objectB);
        PerformEventSafe(b, a, kEventCollision, objectA);
        currentContact = nullptr;
    }
    ClearIndex(&contacts);
}

void CPhysicsWorld::ClearFixtureContacts(const PhysicsFixtureRecord* fixture)
{
    if (fixture == nullptr)
        return;
    for (int32_t i = 0; i < contacts.count; ++i)
    {
        PhysicsContactRecord& record = contacts.records[i];
        if (record.fixtureA == fixture)
            record.fixtureA = nullptr;
        if (record.fixtureB == fixture)
            record.fixtureB = nullptr;
    }
    if (currentContact != nullptr)
    {
        if (currentContact->fixtureA == fixture)
            currentContact->fixtureA = nullptr;
        if (currentContact->fixtureB == fixture)
            currentContact->fixtureB = nullptr;
    }
}

// ---- Queries of the collision being replayed ------------------------------------------------

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const
{
    const PhysicsContactRecord* record = currentContact;
    if (record == nullptr || instance == nullptr ||
        (InstanceOf(record->fixtureA) != instance && InstanceOf(record->fixtureB) != instance))
        return 0;
    int32_t total = 0;
    for (int32_t k = 0; k < record->manifoldCount; ++k)
        total += record->manifolds[k].pointCount;
    return total;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const
{
    int32_t manifold = 0;
    int32_t point = 0;
    if (GetCollisionPointCount(instance) == 0 || !Locate(*currentContact, index, &manifold, &point))
        return false;
    const float k = 1.0f / scale;
    *x = currentContact->worldManifolds[manifold].points[point][0] * k;
    *y = currentContact->worldManifolds[manifold].points[point][1] * k;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const
{
    int32_t manifold = 0;
    int32_t point = 0;
    if (GetCollisionPointCount(instance) == 0 || !Locate(*currentContact, index, &manifold, &point))
        return false;
    *x = currentContact->worldManifolds[manifold].normalX;
    *y = currentContact->worldManifolds[manifold].normalY;
    return true;
}

int32_t Physics_CollisionPointCount(CPhysicsWorld* world, CInstance* instance)
{
    return world != nullptr ? world->GetCollisionPointCount(instance) : 0;
}

bool Physics_CollisionPoint(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y)
{
    return world != nullptr && world->GetCollisionPoint(instance, index, x, y);
}

bool Physics_CollisionNormal(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y)
{
    return world != nullptr && world->GetCollisionNormal(instance, index, x, y);
}

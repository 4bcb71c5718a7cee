// The physics object of an instance: its body, the table of its fixtures by
// number, fixture removal and material values, and the teardown.
//
// The teardown happens in the body's own world, whatever room is current: a
// body lives in exactly one world, and its joint records and contact records
// point into that world.
#include "Files/Physics/Physics.h"

#include "Files/Code/Instance.h"

CPhysicsObject::CPhysicsObject(CPhysicsWorld* ownerWorld, b2Body* ownBody, float originX, float originY, int32_t slot)
    : world(ownerWorld), body(ownBody), offsetX(originX), offsetY(originY), previousX(0.0f), previousY(0.0f),
      categorySlot(slot), nextFixtureNumber(0), fixtureBuckets{}, fixtureCount(0), filterSerial(0), filterMember(-1),
      filterFlagged(false), dormant(false)
{
    if (body != nullptr)
    {
        previousX = body->GetPosition().x;
        previousY = body->GetPosition().y;
    }
}

CPhysicsObject::~CPhysicsObject()
{
    // The world clears the fixtures from its waiting contacts, deletes the
    // records of the body's joints, then destroys the body.
    if (world != nullptr && body != nullptr)
        world->DestroyBody(this);
    body = nullptr;
    // The records go after the body, because its fixtures lead to them while it lives. This loop
    // also runs when there was no body to destroy.
    for (FixtureEntry*& bucket : fixtureBuckets)
    {
        while (bucket != nullptr)
        {
            FixtureEntry* next = bucket->next;
            PhysicsKit_FreeFixtureRecord(bucket->fixture);
            delete bucket;
            bucket = next;
        }
    }
    fixtureCount = 0;
}

namespace
{

// Compares only the record's first part, which stands for the others.
bool BodyHolds(const b2Body* body, const PhysicsFixtureRecord* record)
{
    if (body == nullptr || record == nullptr || record->partCount < 1)
        return false;
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        if (fixture == record->parts[0])
            return true;
    }
    return false;
}

} // namespace

// Takes over the record and returns its number. A record that is not on this body is not taken,
// yet still uses up a number: if 4 is refused, the next fixture gets 5 and Fixture(4) gives null.
int32_t CPhysicsObject::AddFixture(PhysicsFixtureRecord* fixture)
{
    const int32_t number = nextFixtureNumber++;
    if (!BodyHolds(body, fixture))
        return number;
    fixture->object = this;
    fixture->number = number;
    FixtureEntry* entry = new FixtureEntry{number, fixture, nullptr};
    // The mask works as a remainder only while kFixtureBuckets is a power of two; with 8 buckets,
    // number 10 would go to bucket 2. New entries join the end of the bucket's list.
    FixtureEntry** link = &fixtureBuckets[number & (kFixtureBuckets - 1)];
    while (*link != nullptr)
        link = &(*link)->next;
    *link = entry;
    ++fixtureCount;
    return number;
}

// Numbers are not reused after a removal, so an old number finds null and not a newer fixture.
PhysicsFixtureRecord* CPhysicsObject::Fixture(int32_t number) const
{
    for (const FixtureEntry* entry = fixtureBuckets[number & (kFixtureBuckets - 1)]; entry != nullptr;
         entry = entry->next)
    {
        if (entry->number == number)
            return entry->fixture;
    }
    return nullptr;
}

bool CPhysicsObject::RemoveFixture(int32_t number)
{
    // `link` is the pointer that leads to the entry, be it the bucket or a `next` field, so
    // unlinking needs no special case for the first one.
    FixtureEntry** link = &fixtureBuckets[number & (kFixtureBuckets - 1)];
    while (*link != nullptr && (*link)->number != number)
        link = &(*link)->next;
    FixtureEntry* entry = *link;
    if (entry == nullptr || entry->fixture == nullptr)
        return false;
    // The contacts are cleared while the fixture still exists, since they point to it.
    if (world != nullptr)
        world->ClearFixtureContacts(entry->fixture);
    PhysicsKit_DestroyFixture(body, entry->fixture);
    *link = entry->next;
    delete entry;
    --fixtureCount;
    return true;
}

// Reads the first part for the whole record. An unknown number gives 0, which looks the same as a
// true value of 0; the density and restitution getters do likewise.
float CPhysicsObject::GetFixtureFriction(int32_t number) const
{
    const PhysicsFixtureRecord* record = Fixture(number);
    return record != nullptr && record->partCount > 0 ? record->parts[0]->GetFriction() : 0.0f;
}

float CPhysicsObject::GetFixtureDensity(int32_t number) const
{
    const PhysicsFixtureRecord* record = Fixture(number);
    return record != nullptr && record->partCount > 0 ? record->parts[0]->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFixtureRestitution(int32_t number) const
{
    const PhysicsFixtureRecord* record = Fixture(number);
    return record != nullptr && record->partCount > 0 ? record->parts[0]->GetRestitution() : 0.0f;
}

// An unknown number is ignored without a word, as in the two setters below.
void CPhysicsObject::SetFixtureFriction(int32_t number, float value)
{
    if (PhysicsFixtureRecord* record = Fixture(number))
        PhysicsKit_SetFriction(record, value);
}

void CPhysicsObject::SetFixtureDensity(int32_t number, float value)
{
    if (PhysicsFixtureRecord* record = Fixture(number))
        PhysicsKit_SetDensity(record, value);
}

void CPhysicsObject::SetFixtureRestitution(int32_t number, float value)
{
    if (PhysicsFixtureRecord* record = Fixture(number))
        PhysicsKit_SetRestitution(record, value);
}

void PhysicsObject_Destroy(CInstance* instance)
{
    if (instance == nullptr || instance->physicsObject == nullptr)
        return;
    CPhysicsObject* object = instance->physicsObject;
    // Cleared before the delete, so code that reaches the instance during the teardown finds no
    // half-destroyed object.
    instance->physicsObject = nullptr;
    delete object;
}

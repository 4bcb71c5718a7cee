// Collision categories: every object with collision events gets one of the
// world's 32 slots (shared with an ancestor whose collision events are the
// same), and a slot's mask holds the category bits of the slots its object
// has collision events with.
//
// Slots are never released while the world lives and a mask only grows.
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsBodyInternal.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Object/Object.h"

namespace
{

// Partners of an object: the objects it forms a collision pair with.
int32_t PairCount(int32_t objectIndex)
{
    int32_t count = 0;
    const int32_t objects = Object_Count();
    for (int32_t b = 0; b < objects; ++b)
        count += ObjectCollisionPairs_Contains(objectIndex, b) ? 1 : 0;
    return count;
}

// The ancestor that owns the object's slot: climbs while the parent takes part
// in as many pairs as the object has partners. The climb is bounded by the
// object count, so a parent loop cannot hold it.
int32_t SlotOwner(int32_t objectIndex, int32_t partners)
{
    int32_t owner = objectIndex;
    for (int32_t steps = Object_Count(); steps > 0; --steps)
    {
        const CObjectDefinition* definition = Object_Get(owner);
        if (definition == nullptr || definition->parentIndex < 0 || Object_Get(definition->parentIndex) == nullptr)
            break;
        if (PairCount(definition->parentIndex) != partners)
            break;
        owner = definition->parentIndex;
    }
    return owner;
}

int32_t FindSlot(const CPhysicsWorld* world, int32_t owner)
{
    for (int32_t slot = 0; slot < kPhysicsCategorySlots; ++slot)
    {
        if (world->categories[slot].objectIndex == owner)
            return slot;
    }
    return -1;
}

int32_t TakeFreeSlot(CPhysicsWorld* world, int32_t owner)
{
    const int32_t slot = FindSlot(world, -1);
    if (slot < 0)
        return -1;
    CollisionCategorySlot& row = world->categories[slot];
    row.objectIndex = owner;
    row.categoryBits = 1u << slot;
    row.maskBits = 0;
    return slot;
}

// Each partner's slots and this slot take each other's category bits.
void LinkPartners(CPhysicsWorld* world, int32_t objectIndex, int32_t slot)
{
    CollisionCategorySlot& row = world->categories[slot];
    const int32_t objects = Object_Count();
    for (int32_t partner = 0; partner < objects; ++partner)
    {
        if (!ObjectCollisionPairs_Contains(objectIndex, partner))
            continue;
        for (CollisionCategorySlot& other : world->categories)
        {
            if (other.objectIndex != partner)
                continue;
            row.maskBits |= other.categoryBits;
            other.maskBits |= row.categoryBits;
        }
    }
}

} // namespace

int32_t PhysicsCategory_Take(CPhysicsWorld* world, int32_t objectIndex, int32_t* fullOwner)
{
    *fullOwner = -1;
    if (world == nullptr || ObjectCollisionPairs_Count() == 0)
        return -1;
    const int32_t partners = PairCount(objectIndex);
    if (partners == 0)
        return -1;
    const int32_t owner = SlotOwner(objectIndex, partners);
    int32_t slot = FindSlot(world, owner);
    if (slot < 0)
        slot = TakeFreeSlot(world, owner);
    if (slot < 0)
    {
        *fullOwner = owner;
        return -1;
    }
    LinkPartners(world, objectIndex, slot);
    return slot;
}

void PhysicsCategory_ReportFull(int32_t ownerIndex)
{
    const char* name = Object_FindName(ownerIndex);
    RaiseRuntimeError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                      "collision overheads where possible.",
                      name != nullptr ? name : "<undefined>");
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex)
{
    int32_t fullOwner = -1;
    const int32_t slot = PhysicsCategory_Take(this, objectIndex, &fullOwner);
    if (fullOwner >= 0)
        PhysicsCategory_ReportFull(fullOwner);
    return slot;
}

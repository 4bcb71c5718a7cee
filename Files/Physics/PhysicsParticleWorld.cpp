// The world's particle system, its group definition and its group table.
#include "Files/Physics/PhysicsParticleWorld.h"

#include "Files/Physics/Physics.h"

#include <algorithm>
#include <limits>

namespace
{

constexpr float kDefaultGroupStrength = 1.0f;

PhysicsParticleGroupDef DefaultGroupDef()
{
    PhysicsParticleGroupDef definition = {};
    definition.flags = 0u;
    definition.groupFlags = 0u;
    definition.position = b2Vec2(0.0f, 0.0f);
    definition.angle = 0.0f;
    definition.linearVelocity = b2Vec2(0.0f, 0.0f);
    definition.angularVelocity = 0.0f;
    definition.colour = PhysicsParticleColour{0, 0, 0, 0};
    definition.strength = kDefaultGroupStrength;
    definition.shape = nullptr;
    // A group left with no particles is then deleted at the next compaction that removes
    // particles, and ForgetGroup clears its slot.
    definition.destroyAutomatically = true;
    definition.userData = 0;
    return definition;
}

// The next capacity: (capacity x 3 + 3) / 2, or -1 past the int32 range.
int32_t GrownCapacity(int32_t capacity)
{
    // Widened to 64 bits so that tripling a large capacity cannot overflow. The added 3 lets an
    // empty table grow: 0 gives 1, then 3, 6 and 10.
    const int64_t grown = (static_cast<int64_t>(capacity) * 3 + 3) / 2;
    return grown > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(grown);
}

// A group that went by itself leaves the table: its handle is no longer
// valid and its slot takes the next group.
void ForgetGroup(void* context, PhysicsParticleGroup* group)
{
    CPhysicsWorld* world = static_cast<CPhysicsWorld*>(context);
    // The system calls this just before it deletes the record, so the pointer still matches its
    // slot. A group that is not in the table changes nothing.
    for (int32_t i = 0; i < world->particleGroupCapacity; ++i)
        if (world->particleGroups[i] == group)
            world->particleGroups[i] = nullptr;
}

} // namespace

void PhysicsParticleWorld_Init(CPhysicsWorld* world)
{
    world->particles = new CPhysicsParticleSystem(world->world);
    // The world is handed over as the context that ForgetGroup casts back, so it must outlive the
    // system.
    world->particles->SetGroupGoodbye(ForgetGroup, world);
    world->particleGroupDef = DefaultGroupDef();
    world->particleGroupShape = nullptr;
    world->particleGroups = nullptr;
    world->particleGroupCapacity = 0;
}

void PhysicsParticleWorld_DestroyGroups(CPhysicsWorld* world)
{
    if (world->particles == nullptr)
        return;
    for (int32_t i = 0; i < world->particleGroupCapacity; ++i)
    {
        if (world->particleGroups[i] == nullptr)
            continue;
        world->particles->DestroyParticlesInGroup(world->particleGroups[i]);
        world->particleGroups[i] = nullptr;
    }
}

void PhysicsParticleWorld_Free(CPhysicsWorld* world)
{
    // The system's destructor deletes the group records without the goodbye, so the table's
    // pointers dangle from here until the table goes below.
    delete world->particles;
    world->particles = nullptr;
    world->particleGroupDef.shape = nullptr;
    delete world->particleGroupShape;
    world->particleGroupShape = nullptr;
    delete[] world->particleGroups;
    world->particleGroups = nullptr;
    world->particleGroupCapacity = 0;
}

int32_t PhysicsParticleWorld_StoreGroup(CPhysicsWorld* world, PhysicsParticleGroup* group)
{
    for (int32_t i = 0; i < world->particleGroupCapacity; ++i)
    {
        if (world->particleGroups[i] == nullptr)
        {
            world->particleGroups[i] = group;
            return i;
        }
    }
    const int32_t oldCapacity = world->particleGroupCapacity;
    const int32_t newCapacity = GrownCapacity(oldCapacity);
    // Also catches the -1 of a capacity past the int32 range, before the old table is touched.
    if (newCapacity <= oldCapacity)
        return -1;
    // The trailing parentheses set every slot to null, which is how the search above knows a free
    // slot.
    PhysicsParticleGroup** table = new PhysicsParticleGroup*[newCapacity]();
    if (oldCapacity > 0)
        std::copy(world->particleGroups, world->particleGroups + oldCapacity, table);
    delete[] world->particleGroups;
    world->particleGroups = table;
    world->particleGroupCapacity = newCapacity;
    // The search found every old slot taken, so the first new one is free: a full table of 3 grows
    // to 6 and the group gets handle 3.
    table[oldCapacity] = group;
    return oldCapacity;
}

void PhysicsParticleWorld_ReleaseSlot(CPhysicsWorld* world, int32_t handle)
{
    PhysicsParticleGroup* group = world->ParticleGroup(handle);
    if (group == nullptr)
        return;
    // Emptied before the release, so the handle no longer leads to the record while it is being
    // released.
    world->particleGroups[handle] = nullptr;
    world->particles->ReleaseGroup(group);
}

PhysicsParticleGroup* CPhysicsWorld::ParticleGroup(int32_t handle) const
{
    if (particleGroups == nullptr || handle < 0 || handle >= particleGroupCapacity)
        return nullptr;
    // Null for an empty slot. Slots are reused, so an old handle may give a newer group.
    return particleGroups[handle];
}

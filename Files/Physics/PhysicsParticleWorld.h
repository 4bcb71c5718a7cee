// The world's side of the particle system: the system and the group
// definition a world starts with, the group table behind the script
// handles, and their teardown.
#pragma once

#include <cstdint>

class CPhysicsWorld;
struct PhysicsParticleGroup;

// A new system and the default group definition (no shape), empty table. A
// group the system lets go by itself (emptied, going automatically) leaves
// the table then.
void PhysicsParticleWorld_Init(CPhysicsWorld* world);
// Destroys the particles of every group in the table and empties its slots.
void PhysicsParticleWorld_DestroyGroups(CPhysicsWorld* world);
// Frees the system, the definition's shape and the table.
void PhysicsParticleWorld_Free(CPhysicsWorld* world);
// Stores the group in the first empty slot, growing the table to
// (capacity x 3 + 3) / 2 slots when none is empty; the slot index, or -1
// when the table cannot grow (the group is then not stored).
int32_t PhysicsParticleWorld_StoreGroup(CPhysicsWorld* world, PhysicsParticleGroup* group);
// Empties a valid handle's slot and releases its group record.
void PhysicsParticleWorld_ReleaseSlot(CPhysicsWorld* world, int32_t handle);

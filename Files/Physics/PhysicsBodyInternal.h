// What the binding shares with the category assignment: the assignment
// without its error, so a binding can finish the body before reporting a
// full category table.
#pragma once

#include <cstdint>

class CPhysicsWorld;

// The object's category slot, or -1. When every slot is taken by another
// owner, *fullOwner is that owner's index (else -1).
int32_t PhysicsCategory_Take(CPhysicsWorld* world, int32_t objectIndex, int32_t* fullOwner);
// The runtime error of a full category table, naming the owner.
void PhysicsCategory_ReportFull(int32_t ownerIndex);

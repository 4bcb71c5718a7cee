// What the world's files share: the contact stack's storage and the
// conversion of a speed to the whole steps per second the world takes.
#pragma once

#include "Files/Physics/Physics.h"

#include <cstdint>

// An empty stack with room for kPhysicsContactStackGrowth records (none
// when memory runs out: the first push tries again).
void PhysicsContacts_Init(PhysicsContactStack* stack);
void PhysicsContacts_Free(PhysicsContactStack* stack);

// A speed truncated to whole steps per second: 0 for anything not above 0
// (NaN included), the int32 maximum for anything at or above it.
int32_t Physics_SpeedFromReal(double speed);

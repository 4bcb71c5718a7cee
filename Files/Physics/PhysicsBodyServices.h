// The body interface of the phy_ instance variables
// (Files/Code/Variable_BuiltInPhysics.h) as the physics layer gives it.
#pragma once

struct PhysicsBodyServices;

// Sets the body members of `services` (the world's scale, a body's values,
// and the operations that move, turn, push and switch it); the collision
// queries are left as they are.
void PhysicsBodyServices_Fill(PhysicsBodyServices* services);

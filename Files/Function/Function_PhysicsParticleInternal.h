// Shared by the particle built-ins: the current room's world or the missing
// world's error, and the colour of a particle from a script colour and alpha.
#pragma once

#include "Files/Physics/PhysicsParticles.h"

#include <cstdint>

class CPhysicsWorld;

// The current room's world; without one, the runtime error
// "<name>() The current room does not have a physics world representation"
// and null.
CPhysicsWorld* ParticleWorldOrRaise(const char* name);
// Red from the low byte of `colour`, then green and blue; alpha is
// int(alpha x 255) kept in 8 bits (1.5 gives 126).
PhysicsParticleColour ParticleColourOf(int32_t colour, float alpha);

// Not built yet: every function here stops the program.
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsParticlesInternal.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

void CPhysicsParticleSystem::Step(float timeStep)
{
    std::abort();
}

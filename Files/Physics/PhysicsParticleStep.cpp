// One step of the particle system, and one step of its world.
//
// A world step solves the particles first, while the bodies stand where
// their last step left them, and then steps the bodies, so that every
// impulse the particles give a body acts in that same step.
//
// The particle step, in this order:
//  1. marked particles go;
//  2. every particle, wall particles too, gains gravity (the world's
//     gravity x the system's gravity scale x the step), and no particle
//     keeps more than the critical speed (one diameter per step);
//  3. collisions with the world's fixtures (PhysicsParticleCollide.cpp);
//  4. rigid groups take their mean motion (PhysicsParticleRigid.cpp);
//  5. wall particles' velocities are cleared;
//  6. every particle moves by its velocity x the step;
//  7. contacts with fixtures, then between particles, are found at the new
//     positions;
//  8. the forces act on the velocities, each only when some particle (or
//     group) has its flag: viscosity, powder repulsion, surface tension,
//     elastic triads, spring pairs, ejection from solid groups, colour
//     mixing; then pressure and the contact damping, always.
// The velocities a step leaves thus already hold the next step's forces;
// wall particles read the forces on them since their last clearing.
#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

void ApplyGravity(b2World* world, CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    b2Vec2 gravity = world != nullptr ? (timeStep * storage->gravityScale) * world->GetGravity() : b2Vec2(0.0f, 0.0f);
    if (!gravity.IsValid())
        gravity.SetZero(); // a scale that is not a number moves nothing
    const float limit = kParticleMaxDiametersPerStep * 2.0f * storage->radius * (1.0f / timeStep);
    const float squaredLimit = limit * limit;
    for (b2Vec2& velocity : storage->velocities)
    {
        velocity += gravity;
        const float squared = b2Dot(velocity, velocity);
        if (squared > squaredLimit)
            velocity *= std::sqrt(squaredLimit / squared);
    }
}

void StopWalls(CPhysicsParticleSystem::Storage* storage)
{
    for (size_t i = 0; i < storage->velocities.size(); ++i)
        if ((storage->flags[i] & kParticleWall) != 0)
            storage->velocities[i].SetZero();
}

void Move(CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    b2Vec2* positions = storage->positions.data();
    const b2Vec2* velocities = storage->velocities.data();
    for (size_t i = 0; i < storage->positions.size(); ++i)
        positions[i] += timeStep * velocities[i];
}

uint32_t AllFlags(const CPhysicsParticleSystem::Storage* storage)
{
    uint32_t flags = 0;
    for (uint32_t f : storage->flags)
        flags |= f;
    return flags;
}

uint32_t AllGroupFlags(const CPhysicsParticleSystem::Storage* storage)
{
    uint32_t flags = 0;
    for (const PhysicsParticleGroup* group : storage->groups)
        flags |= group->groupFlags;
    return flags;
}

void ApplyForces(CPhysicsParticleSystem::Storage* storage, uint32_t flags, uint32_t groupFlags, float timeStep)
{
    if ((flags & kParticleViscous) != 0)
        PhysicsParticles_ApplyViscosity(storage);
    if ((flags & kParticlePowder) != 0)
        PhysicsParticles_ApplyPowder(storage, timeStep);
    if ((flags & kParticleTensile) != 0)
        PhysicsParticles_ApplyTension(storage, timeStep);
    if ((flags & kParticleElastic) != 0)
        PhysicsParticles_ApplyElasticity(storage, timeStep);
    if ((flags & kParticleSpring) != 0)
        PhysicsParticles_ApplySprings(storage, timeStep);
    if ((groupFlags & kParticleGroupSolid) != 0)
        PhysicsParticles_EjectFromSolids(storage, timeStep);
    if ((flags & kParticleColourMixing) != 0)
        PhysicsParticles_MixColours(storage);
    PhysicsParticles_ApplyPressure(storage, timeStep);
    PhysicsParticles_ApplyContactDamping(storage);
}

} // namespace

void CPhysicsParticleSystem::Step(float timeStep)
{
    Storage* storage = m_storage;
    PhysicsParticles_RemoveMarked(storage);
    if (!(timeStep > 0.0f) || !std::isfinite(timeStep) || storage->positions.empty())
        return;
    const uint32_t flags = AllFlags(storage);
    const uint32_t groupFlags = AllGroupFlags(storage);
    ApplyGravity(world, storage, timeStep);
    PhysicsParticles_Collide(world, storage, timeStep);
    if ((groupFlags & kParticleGroupRigid) != 0)
        PhysicsParticles_MoveRigidGroups(storage, timeStep);
    if ((flags & kParticleWall) != 0)
        StopWalls(storage);
    Move(storage, timeStep);
    PhysicsParticles_UpdateBodyContacts(world, storage);
    PhysicsParticles_UpdateContacts(storage);
    ApplyForces(storage, flags, groupFlags, timeStep);
}

// The bodies' motion is noted only while there are particles to collide
// with them: a world without particles steps as the kit's alone.
void CPhysicsParticleSystem::StepWorld(float timeStep, int32_t velocityIterations, int32_t positionIterations)
{
    Step(timeStep);
    if (world == nullptr)
        return;
    const bool noted = Count() > 0;
    if (noted)
        PhysicsParticles_NoteBodiesBefore(world, m_storage);
    else
        m_storage->buffers.bodyMotions.clear();
    PhysicsKit_Step(world, timeStep, velocityIterations, positionIterations);
    if (noted)
        PhysicsParticles_NoteBodiesAfter(m_storage);
}

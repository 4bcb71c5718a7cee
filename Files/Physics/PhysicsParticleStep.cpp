// One step of the particle system, after the world's bodies have stepped.
//
// Order: marked particles go; every particle that moves (all but walls)
// gains gravity (the world's gravity x the system's gravity scale), and
// nothing else slows it in free flight; the particle forces act, each only
// when some particle (or group) has its flag: powder repulsion, surface
// tension, elastic triads, spring pairs, ejection from solid groups, and
// colour mixing; neighbours push apart under water pressure and share
// velocity where viscous; fixtures hold back sliding particles by their
// friction; contacts with neighbours and with fixtures lose closing speed
// to the system's damping; the speed is limited; then each particle's
// target, position + velocity x step, is kept out of the world's fixtures,
// rigid groups move as one, and the particles move to their targets. Wall
// particles keep their place and a zero velocity.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

bool Moves(const CPhysicsParticleSystem::Storage* storage, size_t index)
{
    return (storage->flags[index] & kParticleWall) == 0;
}

void ApplyGravity(b2World* world, CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    b2Vec2 gravity = world != nullptr ? storage->gravityScale * world->GetGravity() : b2Vec2(0.0f, 0.0f);
    if (!gravity.IsValid())
        gravity.SetZero(); // a scale that is not a number moves nothing
    for (size_t i = 0; i < storage->velocities.size(); ++i)
        if (Moves(storage, i))
            storage->velocities[i] += timeStep * gravity;
}

void LimitSpeeds(CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    const float limit = kParticleMaxRadiiPerStep * storage->radius / timeStep;
    if (!(limit > 0.0f) || !std::isfinite(limit))
        return; // no size, no limit
    for (b2Vec2& velocity : storage->velocities)
    {
        const float speed = velocity.Length();
        if (speed > limit)
            velocity *= limit / speed;
    }
}

void FindTargets(const CPhysicsParticleSystem::Storage* storage, float timeStep, std::vector<b2Vec2>* targets)
{
    targets->assign(storage->positions.begin(), storage->positions.end());
    for (size_t i = 0; i < targets->size(); ++i)
        if (Moves(storage, i))
            (*targets)[i] += timeStep * storage->velocities[i];
}

void MoveToTargets(CPhysicsParticleSystem::Storage* storage, const std::vector<b2Vec2>& targets)
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (Moves(storage, i))
            storage->positions[i] = targets[i];
        else
            storage->velocities[i].SetZero();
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

void ApplyParticleForces(CPhysicsParticleSystem::Storage* storage, const std::vector<PhysicsParticleContact>& contacts,
                         const std::vector<PhysicsParticleBodyContact>& bodyContacts, float timeStep)
{
    const uint32_t flags = AllFlags(storage);
    if ((flags & kParticlePowder) != 0)
        PhysicsParticles_ApplyPowder(storage, contacts, bodyContacts, timeStep);
    if ((flags & kParticleTensile) != 0)
        PhysicsParticles_ApplyTension(storage, contacts, timeStep);
    if ((flags & kParticleElastic) != 0)
        PhysicsParticles_ApplyElasticity(storage, timeStep);
    if ((flags & kParticleSpring) != 0)
        PhysicsParticles_ApplySprings(storage, timeStep);
    if ((AllGroupFlags(storage) & kParticleGroupSolid) != 0)
        PhysicsParticles_EjectFromSolids(storage, contacts, timeStep);
    if ((flags & kParticleColourMixing) != 0)
        PhysicsParticles_MixColours(storage, contacts);
}

} // namespace

void CPhysicsParticleSystem::Step(float timeStep)
{
    Storage* storage = m_storage;
    PhysicsParticles_RemoveMarked(storage);
    if (!(timeStep > 0.0f) || !std::isfinite(timeStep) || storage->positions.empty())
        return;
    ApplyGravity(world, storage, timeStep);
    PhysicsParticleStepBuffers& buffers = storage->buffers;
    const std::vector<PhysicsParticleContact>& contacts = buffers.contacts;
    const std::vector<PhysicsParticleBodyContact>& bodyContacts = buffers.bodyContacts;
    PhysicsParticles_FindContacts(storage, &buffers.contacts, &buffers.proxies);
    PhysicsParticles_FindBodyContacts(world, storage, &buffers.bodyContacts, &buffers.fixtures);
    ApplyParticleForces(storage, contacts, bodyContacts, timeStep);
    PhysicsParticles_ApplyPressure(storage, contacts, timeStep);
    PhysicsParticles_ApplyFriction(storage, bodyContacts, timeStep);
    PhysicsParticles_ApplyContactDamping(storage, contacts, bodyContacts);
    LimitSpeeds(storage, timeStep);
    std::vector<b2Vec2>& targets = buffers.targets;
    FindTargets(storage, timeStep, &targets);
    PhysicsParticles_Collide(world, storage, &targets, &buffers.fixtures);
    PhysicsParticles_MoveRigidGroups(storage, &targets);
    MoveToTargets(storage, targets);
}

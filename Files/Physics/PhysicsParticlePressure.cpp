// Water pressure and viscosity between neighbours.
//
// Each particle sums the weights of its contacts. Above the rest weight it
// is compressed, and every contact pushes its pair apart along their normal
// by strength x (excess of a + excess of b) x weight x diameter / step: the
// liquid spreads until its particles sit about as far apart as on the grid
// that fills groups. Powder particles have no excess of their own: they
// repel by their own rule (PhysicsParticlePowder.cpp). Wall particles and
// rigid groups' own pairs take no push (walls never move; a rigid group
// keeps its shape).
//
// Viscous particles also share velocity with their neighbours: each pair
// with a viscous particle loses a part of its relative velocity, in
// proportion to its weight.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <algorithm>

namespace
{

bool Moves(const CPhysicsParticleSystem::Storage* storage, int32_t index)
{
    return (storage->flags[index] & kParticleWall) == 0;
}

bool SameRigidGroup(const CPhysicsParticleSystem::Storage* storage, int32_t a, int32_t b)
{
    const PhysicsParticleGroup* group = storage->groupOf[a];
    return group != nullptr && group == storage->groupOf[b] && (group->groupFlags & kParticleGroupRigid) != 0;
}

void Excess(const CPhysicsParticleSystem::Storage* storage, const std::vector<PhysicsParticleContact>& contacts,
            std::vector<float>* excess)
{
    std::vector<float>& weights = *excess;
    weights.assign(storage->positions.size(), 0.0f);
    for (const PhysicsParticleContact& contact : contacts)
    {
        weights[contact.a] += contact.weight;
        weights[contact.b] += contact.weight;
    }
    for (size_t i = 0; i < weights.size(); ++i)
        weights[i] = (storage->flags[i] & kParticlePowder) != 0
                         ? 0.0f
                         : std::max(0.0f, std::min(weights[i], kParticleMaxWeight) - kParticleRestWeight);
}

// Splits a change of the pair's relative velocity between the two, the
// whole of it to one when the other cannot move.
void Push(CPhysicsParticleSystem::Storage* storage, int32_t a, int32_t b, b2Vec2 change)
{
    const bool movesA = Moves(storage, a);
    const bool movesB = Moves(storage, b);
    if (movesA && movesB)
    {
        storage->velocities[a] -= 0.5f * change;
        storage->velocities[b] += 0.5f * change;
    }
    else if (movesA)
        storage->velocities[a] -= change;
    else if (movesB)
        storage->velocities[b] += change;
}

} // namespace

void PhysicsParticles_ApplyPressure(CPhysicsParticleSystem::Storage* storage,
                                    const std::vector<PhysicsParticleContact>& contacts, float timeStep)
{
    std::vector<float>& excess = storage->buffers.weights;
    Excess(storage, contacts, &excess);
    const float speedPerStep = 2.0f * storage->radius / timeStep;
    for (const PhysicsParticleContact& contact : contacts)
    {
        if (SameRigidGroup(storage, contact.a, contact.b))
            continue;
        const float pressure =
            kParticlePressureStrength * (excess[contact.a] + excess[contact.b]) * contact.weight * speedPerStep;
        Push(storage, contact.a, contact.b, pressure * contact.normal);
        if (((storage->flags[contact.a] | storage->flags[contact.b]) & kParticleViscous) != 0)
            Push(storage, contact.a, contact.b,
                 -kParticleViscosity * contact.weight *
                     (storage->velocities[contact.b] - storage->velocities[contact.a]));
    }
}

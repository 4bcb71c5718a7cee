// Water pressure between neighbours and against fixtures.
//
// Each particle sums the weights w of its contacts, with neighbours and
// with fixtures. Above the rest weight it is compressed: its pressure
// h = P x (min(sum, largest weight) - rest weight), or 0 below the rest
// weight, with P the pressure strength in critical speeds squared times the
// density. Powder particles have none of their own: they repel by their own
// rule (PhysicsParticlePowder.cpp). Then, with V = step / (density x
// diameter):
// - two particles, normal n from a to b: f = V w (ha + hb) n; a's velocity
//   changes by -f and b's by +f, each by the whole of it;
// - a particle and a fixture, normal n into it, effective mass m: the
//   fixture presses back as if it were compressed by its contact alone,
//   f = V w m (ha + P w) n; the particle's velocity changes by -f / its mass
//   and the body takes the impulse f at the particle.
// Rigid groups' own pairs push as any others (the group moves as one at
// the next step anyway). The liquid spreads until its particles sit about
// as far apart as on the grid that fills groups.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <algorithm>
#include <cmath>

namespace
{

// The density in the pressure cancels out of the pair push; one that is
// not a positive finite number counts as 1 there.
float UsableDensity(const CPhysicsParticleSystem::Storage* storage)
{
    const float density = storage->density;
    return density > 0.0f && std::isfinite(density) ? density : 1.0f;
}

void SumWeights(const CPhysicsParticleSystem::Storage* storage, std::vector<float>* sums)
{
    std::vector<float>& weights = *sums;
    weights.assign(storage->positions.size(), 0.0f);
    for (const PhysicsParticleBodyContact& contact : storage->buffers.bodyContacts)
        weights[size_t(contact.index)] += contact.weight;
    for (const PhysicsParticleContact& contact : storage->buffers.contacts)
    {
        weights[size_t(contact.a)] += contact.weight;
        weights[size_t(contact.b)] += contact.weight;
    }
}

} // namespace

void PhysicsParticles_ApplyPressure(CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    std::vector<float>& pressure = storage->buffers.weights;
    SumWeights(storage, &pressure);
    const float density = UsableDensity(storage);
    const float diameter = 2.0f * storage->radius;
    const float criticalSpeed = diameter * (1.0f / timeStep);
    const float perWeight = kParticlePressureStrength * (density * (criticalSpeed * criticalSpeed));
    for (size_t i = 0; i < pressure.size(); ++i)
    {
        const float excess = std::min(pressure[i], kParticleMaxWeight) - kParticleRestWeight;
        pressure[i] = (storage->flags[i] & kParticlePowder) != 0 ? 0.0f : perWeight * std::max(0.0f, excess);
    }
    const float perPressure = timeStep / (density * diameter);
    const float inverseMass = PhysicsParticles_InverseMass(storage);
    for (const PhysicsParticleBodyContact& contact : storage->buffers.bodyContacts)
    {
        const float w = contact.weight;
        const float h = pressure[size_t(contact.index)] + perWeight * w;
        PhysicsParticles_PushBody(storage, contact, perPressure * w * contact.mass * h * contact.normal, inverseMass);
    }
    b2Vec2* velocities = storage->velocities.data();
    for (const PhysicsParticleContact& contact : storage->buffers.contacts)
    {
        const float h = pressure[size_t(contact.a)] + pressure[size_t(contact.b)];
        const b2Vec2 f = perPressure * contact.weight * h * contact.normal;
        velocities[contact.a] -= f;
        velocities[contact.b] += f;
    }
}

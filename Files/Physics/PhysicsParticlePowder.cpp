// Powder: grains that repel without pressure. A powder particle adds no
// pressure (PhysicsParticlePressure.cpp), so nothing draws powder together
// as liquid cohesion would; instead every contact with a powder particle
// whose weight w is above the weight of neighbours on the group-filling
// grid (1 - stride) pushes apart by P (w - (1 - stride)), P being the
// powder strength in critical speeds (diameter / step):
// - two particles, normal n from a to b: a's velocity changes by -P (...) n
//   and b's by P (...) n;
// - a powder particle and a fixture (normal n into it): the particle's
//   velocity changes by -share P (...) n and a dynamic body takes the
//   impulse mass P (...) n at the particle, shared as the contact's mass
//   says (PhysicsParticleBodyContacts.cpp).
#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticleStepInternal.h"

namespace
{

void PushFromFixtures(CPhysicsParticleSystem::Storage* storage, const std::vector<PhysicsParticleBodyContact>& contacts,
                      float strength)
{
    for (const PhysicsParticleBodyContact& contact : contacts)
    {
        if ((storage->flags[size_t(contact.index)] & kParticlePowder) == 0 ||
            !(contact.weight > kParticlePowderMinWeight))
            continue;
        const float push = strength * (contact.weight - kParticlePowderMinWeight);
        storage->velocities[size_t(contact.index)] -= (contact.particleShare * push) * contact.normal;
        const b2Vec2 impulse = (contact.mass * push) * contact.normal;
        if (contact.body->GetType() == b2_dynamicBody && contact.mass > 0.0f && impulse.IsValid())
            PhysicsKit_ApplyLinearImpulse(contact.body, impulse, storage->positions[size_t(contact.index)]);
    }
}

} // namespace

void PhysicsParticles_ApplyPowder(CPhysicsParticleSystem::Storage* storage,
                                  const std::vector<PhysicsParticleContact>& contacts,
                                  const std::vector<PhysicsParticleBodyContact>& bodyContacts, float timeStep)
{
    const float strength = kParticlePowderStrength * 2.0f * storage->radius / timeStep;
    PushFromFixtures(storage, bodyContacts, strength);
    for (const PhysicsParticleContact& contact : contacts)
    {
        const uint32_t flags = storage->flags[size_t(contact.a)] | storage->flags[size_t(contact.b)];
        if ((flags & kParticlePowder) == 0 || !(contact.weight > kParticlePowderMinWeight))
            continue;
        const float push = strength * (contact.weight - kParticlePowderMinWeight);
        PhysicsParticles_PushPair(storage, contact.a, contact.b, push * contact.normal);
    }
}

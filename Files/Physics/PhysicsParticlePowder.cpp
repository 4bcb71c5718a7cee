// Powder: grains that repel without pressure. A powder particle adds no
// pressure (PhysicsParticlePressure.cpp), so nothing draws powder together
// as liquid cohesion would; instead every contact with a powder particle
// whose weight w is above the weight of neighbours on the group-filling
// grid (1 - stride) pushes apart by P (w - (1 - stride)), P being the
// powder strength in critical speeds (diameter / step):
// - a powder particle and a fixture (normal n into it), m the contact's
//   effective mass: the impulse f = P m (...) n goes to the body and the
//   particle's velocity changes by -f / its mass;
// - two particles, either of them powder, normal n from a to b: a's
//   velocity changes by -P (...) n and b's by P (...) n.
#include "Files/Physics/PhysicsParticleStepInternal.h"

void PhysicsParticles_ApplyPowder(CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    const float strength = kParticlePowderStrength * (2.0f * storage->radius * (1.0f / timeStep));
    const float inverseMass = PhysicsParticles_InverseMass(storage);
    for (const PhysicsParticleBodyContact& contact : storage->buffers.bodyContacts)
    {
        if ((storage->flags[size_t(contact.index)] & kParticlePowder) == 0 ||
            !(contact.weight > kParticlePowderMinWeight))
            continue;
        PhysicsParticles_PushBody(
            storage, contact, strength * contact.mass * (contact.weight - kParticlePowderMinWeight) * contact.normal,
            inverseMass);
    }
    for (const PhysicsParticleContact& contact : storage->buffers.contacts)
    {
        if ((contact.flags & kParticlePowder) == 0 || !(contact.weight > kParticlePowderMinWeight))
            continue;
        PhysicsParticles_PushPair(storage, contact.a, contact.b,
                                  strength * (contact.weight - kParticlePowderMinWeight) * contact.normal);
    }
}

// Viscosity: viscous particles share velocity with what they touch.
//
// With k the viscosity and w a contact's weight:
// - a particle and a fixture, the particle viscous: with v the body's
//   velocity at the particle less the particle's and m the contact's
//   effective mass, the impulse f = k m w v goes to the particle (its
//   velocity changes by f / its mass) and -f to the body;
// - two particles, either viscous: with v = vb - va, a's velocity changes
//   by k w v and b's by -k w v.
// Each contact in turn, fixtures first, so a particle with many viscous
// neighbours ends with about their mean velocity.
#include "Files/Physics/PhysicsParticleStepInternal.h"

void PhysicsParticles_ApplyViscosity(CPhysicsParticleSystem::Storage* storage)
{
    const float inverseMass = PhysicsParticles_InverseMass(storage);
    for (const PhysicsParticleBodyContact& contact : storage->buffers.bodyContacts)
    {
        const size_t a = size_t(contact.index);
        if ((storage->flags[a] & kParticleViscous) == 0)
            continue;
        const b2Vec2 relative =
            contact.body->GetLinearVelocityFromWorldPoint(storage->positions[a]) - storage->velocities[a];
        PhysicsParticles_PushBody(storage, contact, -(kParticleViscosity * contact.mass * contact.weight * relative),
                                  inverseMass);
    }
    b2Vec2* velocities = storage->velocities.data();
    for (const PhysicsParticleContact& contact : storage->buffers.contacts)
    {
        if ((contact.flags & kParticleViscous) == 0)
            continue;
        const b2Vec2 f = kParticleViscosity * contact.weight * (velocities[contact.b] - velocities[contact.a]);
        velocities[contact.a] += f;
        velocities[contact.b] -= f;
    }
}

// Contact damping: where two particles, or a particle and a fixture, close
// on each other, the system's damping d takes part of their closing speed
// along the contact normal away, and leaves every other motion alone. There
// is no drag: a particle in free flight keeps its speed, and a group in the
// air falls as a body does.
//
// For a contact of weight w whose closing speed is v (the relative velocity
// along the normal, negative while they close; nothing happens otherwise):
// - A particle and a fixture first, normal n from the particle into the
//   fixture, v measured against the body's own velocity at the particle,
//   m the contact's effective mass: the impulse f = d w m v n goes to the
//   particle (its velocity changes by f / its mass) and -f to the body, so
//   the two together lose d w |v|; against a body that cannot move, the
//   particle loses all of it.
// - Two particles, normal n from a to b: a's velocity changes by d w v n
//   and b's by -d w v n: the pair loses 2 d w |v| of closing speed.
// Each contact in turn, on the velocities the ones before it left. A
// damping that is not a positive number damps nothing.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

void DampBodyContacts(CPhysicsParticleSystem::Storage* storage, float damping)
{
    const float inverseMass = PhysicsParticles_InverseMass(storage);
    for (const PhysicsParticleBodyContact& contact : storage->buffers.bodyContacts)
    {
        const size_t a = size_t(contact.index);
        const b2Vec2 relative =
            contact.body->GetLinearVelocityFromWorldPoint(storage->positions[a]) - storage->velocities[a];
        const float closing = b2Dot(relative, contact.normal);
        if (closing < 0.0f)
            PhysicsParticles_PushBody(
                storage, contact, -(damping * contact.weight * contact.mass * closing * contact.normal), inverseMass);
    }
}

void DampPairs(CPhysicsParticleSystem::Storage* storage, float damping)
{
    b2Vec2* velocities = storage->velocities.data();
    for (const PhysicsParticleContact& contact : storage->buffers.contacts)
    {
        const float closing = b2Dot(velocities[contact.b] - velocities[contact.a], contact.normal);
        if (closing < 0.0f)
        {
            const b2Vec2 f = damping * contact.weight * closing * contact.normal;
            velocities[contact.a] += f;
            velocities[contact.b] -= f;
        }
    }
}

} // namespace

void PhysicsParticles_ApplyContactDamping(CPhysicsParticleSystem::Storage* storage)
{
    const float damping = storage->damping;
    if (!(damping > 0.0f) || !std::isfinite(damping))
        return;
    DampBodyContacts(storage, damping);
    DampPairs(storage, damping);
}

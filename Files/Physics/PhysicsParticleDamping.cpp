// Contact damping: where two particles, or a particle and a fixture, close
// on each other, the system's damping d takes part of their closing speed
// along the contact normal away, and leaves every other motion alone. There
// is no drag: a particle in free flight keeps its speed, and a group in the
// air falls as a body does.
//
// For a contact of weight w whose closing speed is v (the relative velocity
// along the normal, negative while they close; nothing happens otherwise):
// - Two particles, normal n from a to b: a's velocity changes by d w v n and
//   b's by -d w v n, each only when it moves. Two moving particles lose
//   2 d w |v| of closing speed; one beside a wall particle loses d w |v|.
// - A particle and a fixture, normal n from the particle into the fixture,
//   v measured against the body's own velocity at the particle: the change
//   c = d w v is shared as the contact's mass says. The particle's velocity
//   changes by share x c n and a dynamic body takes the impulse -c x mass n
//   at the particle, so the two together lose d w |v|; against a body that
//   cannot move, the particle loses all of it.
// A damping that is not a positive number damps nothing.
#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

bool Moves(const CPhysicsParticleSystem::Storage* storage, int32_t index)
{
    return (storage->flags[index] & kParticleWall) == 0;
}

void DampBodyContacts(CPhysicsParticleSystem::Storage* storage, const std::vector<PhysicsParticleBodyContact>& contacts,
                      float damping)
{
    for (const PhysicsParticleBodyContact& contact : contacts)
    {
        b2Vec2& velocity = storage->velocities[contact.index];
        const b2Vec2 position = storage->positions[contact.index];
        const b2Vec2 relative = contact.body->GetLinearVelocityFromWorldPoint(position) - velocity;
        const float closing = b2Dot(relative, contact.normal);
        if (!(closing < 0.0f))
            continue;
        const float change = damping * contact.weight * closing;
        velocity += (contact.particleShare * change) * contact.normal;
        const b2Vec2 impulse = (-change * contact.mass) * contact.normal;
        if (contact.body->GetType() == b2_dynamicBody && contact.mass > 0.0f && impulse.IsValid())
            PhysicsKit_ApplyLinearImpulse(contact.body, impulse, position);
    }
}

void DampPairs(CPhysicsParticleSystem::Storage* storage, const std::vector<PhysicsParticleContact>& contacts,
               float damping)
{
    for (const PhysicsParticleContact& contact : contacts)
    {
        const float closing = b2Dot(storage->velocities[contact.b] - storage->velocities[contact.a], contact.normal);
        if (!(closing < 0.0f))
            continue;
        const b2Vec2 change = (damping * contact.weight * closing) * contact.normal;
        if (Moves(storage, contact.a))
            storage->velocities[contact.a] += change;
        if (Moves(storage, contact.b))
            storage->velocities[contact.b] -= change;
    }
}

} // namespace

void PhysicsParticles_ApplyContactDamping(CPhysicsParticleSystem::Storage* storage,
                                          const std::vector<PhysicsParticleContact>& contacts,
                                          const std::vector<PhysicsParticleBodyContact>& bodyContacts)
{
    const float damping = storage->damping;
    if (!(damping > 0.0f) || !std::isfinite(damping))
        return;
    DampBodyContacts(storage, bodyContacts, damping);
    DampPairs(storage, contacts, damping);
}

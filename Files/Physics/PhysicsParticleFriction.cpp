// Friction between particles and fixtures.
//
// Without it particles would slide along every fixture as on ice. This is Coulomb's law at each particle-fixture
// contact the particle reaches in this step: one closing on the surface at speed v (relative to the body there, along
// the normal n into the fixture) whose gap to it, distance - radius, is at most v h. All of v is taken away by the
// surface this step (contact damping, then the collision), so the surface's normal impulse is the contact's mass times
// v, and friction may take the sliding speed s (the relative velocity across n) down by at most mu v, mu being the
// fixture's friction: the relative velocity across n changes by -min(s, mu v) along the sliding direction t. The
// particle takes the contact's share of that change, as it does of the normal one, and a dynamic body takes the impulse
// mass min(s, mu v) t at the particle. Runs before contact damping, on the velocities after the particle forces, so
// that a particle resting on a slope steep enough for its friction keeps still rather than creeping.
#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <algorithm>
#include <cmath>

namespace
{

struct Sliding
{
    float closing; // relative speed into the surface (positive closing)
    float speed;   // relative speed across the normal
    b2Vec2 direction;
};

Sliding SlidingOf(const CPhysicsParticleSystem::Storage* storage, const PhysicsParticleBodyContact& contact)
{
    const b2Vec2 position = storage->positions[size_t(contact.index)];
    const b2Vec2 relative =
        storage->velocities[size_t(contact.index)] - contact.body->GetLinearVelocityFromWorldPoint(position);
    const float closing = b2Dot(relative, contact.normal);
    b2Vec2 across = relative - closing * contact.normal;
    const float speed = across.Normalize();
    return {closing, speed, across};
}

// The particle's distance to the surface beyond its radius.
float Gap(const CPhysicsParticleSystem::Storage* storage, const PhysicsParticleBodyContact& contact)
{
    const float diameter = 2.0f * storage->radius;
    return (1.0f - contact.weight) * diameter - storage->radius;
}

void Hold(CPhysicsParticleSystem::Storage* storage, const PhysicsParticleBodyContact& contact, float timeStep)
{
    const float friction = contact.fixture->GetFriction();
    if (!(friction > 0.0f))
        return;
    const Sliding sliding = SlidingOf(storage, contact);
    if (!(sliding.closing > 0.0f) || !(sliding.speed > b2_epsilon) ||
        !(Gap(storage, contact) <= sliding.closing * timeStep))
        return;
    const float change = std::min(sliding.speed, friction * sliding.closing);
    const b2Vec2 particleChange = (-contact.particleShare * change) * sliding.direction;
    if (!particleChange.IsValid())
        return;
    storage->velocities[size_t(contact.index)] += particleChange;
    const b2Vec2 impulse = (contact.mass * change) * sliding.direction;
    if (contact.body->GetType() == b2_dynamicBody && contact.mass > 0.0f && impulse.IsValid())
        PhysicsKit_ApplyLinearImpulse(contact.body, impulse, storage->positions[size_t(contact.index)]);
}

} // namespace

void PhysicsParticles_ApplyFriction(CPhysicsParticleSystem::Storage* storage,
                                    const std::vector<PhysicsParticleBodyContact>& bodyContacts, float timeStep)
{
    for (const PhysicsParticleBodyContact& contact : bodyContacts)
        Hold(storage, contact, timeStep);
}

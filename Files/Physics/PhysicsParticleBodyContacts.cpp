// Particles near the fixtures of the world's bodies.
//
// A particle closer than a diameter to the surface of a fixture's child
// (sensors excepted) is in contact with that child's body, weighted as a
// pair of particles is (1 - distance / diameter). The contact also carries
// how a change of speed along its normal is shared between the particle and
// the body: by their masses and the body's inertia about its centre, as two
// bodies share a contact impulse.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>
#include <limits>

namespace
{

// A body's inverse mass and inverse rotational inertia about its centre;
// 0 for a body that does not move or does not turn.
struct BodyInverse
{
    float mass;
    float inertia;
};

BodyInverse InverseOf(const b2Body* body)
{
    const float mass = body->GetMass();
    const float inertia = body->GetInertia() - mass * body->GetLocalCenter().LengthSquared();
    return {mass > 0.0f ? 1.0f / mass : 0.0f, inertia > 0.0f ? 1.0f / inertia : 0.0f};
}

// A wall particle never moves: 0. A mass that is not a positive number
// (density 0, negative or not a number) counts as none at all: infinite.
float ParticleInverseMass(const CPhysicsParticleSystem::Storage* storage, size_t index)
{
    if ((storage->flags[index] & kParticleWall) != 0)
        return 0.0f;
    const float mass = PhysicsParticles_Mass(storage);
    return mass > 0.0f ? 1.0f / mass : std::numeric_limits<float>::infinity();
}

struct SharedMass
{
    float mass;
    float particleShare;
};

// `offsetCrossNormal` is (particle - body centre) x normal. A massless
// particle takes every change itself and pushes nothing; a sum that is not
// a positive finite number leaves both sides alone.
SharedMass Share(float particleInverse, BodyInverse body, float offsetCrossNormal)
{
    if (std::isinf(particleInverse))
        return {0.0f, 1.0f};
    const float sum = particleInverse + body.mass + body.inertia * offsetCrossNormal * offsetCrossNormal;
    if (!(sum > 0.0f) || !std::isfinite(sum))
        return {0.0f, 0.0f};
    const float mass = 1.0f / sum;
    return {mass, particleInverse * mass};
}

bool Usable(b2Vec2 position)
{
    return std::isfinite(position.x) && std::isfinite(position.y);
}

void AddContacts(const CPhysicsParticleSystem::Storage* storage, size_t index, b2Fixture* fixture, float diameter,
                 std::vector<PhysicsParticleBodyContact>* contacts)
{
    b2Body* body = fixture->GetBody();
    const b2Vec2 position = storage->positions[index];
    const BodyInverse inverse = InverseOf(body);
    for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
    {
        float distance;
        b2Vec2 outward;
        if (!PhysicsParticles_SurfaceDistance(fixture->GetShape(), child, body->GetTransform(), position, &distance,
                                              &outward) ||
            !(distance < diameter))
            continue;
        const b2Vec2 normal = -outward;
        const float offsetCrossNormal = b2Cross(position - body->GetWorldCenter(), normal);
        const SharedMass shared = Share(ParticleInverseMass(storage, index), inverse, offsetCrossNormal);
        contacts->push_back({static_cast<int32_t>(index), body, fixture, 1.0f - distance / diameter, normal,
                             shared.mass, shared.particleShare});
    }
}

} // namespace

void PhysicsParticles_FindBodyContacts(b2World* world, const CPhysicsParticleSystem::Storage* storage,
                                       std::vector<PhysicsParticleBodyContact>* contacts,
                                       std::vector<b2Fixture*>* fixtures)
{
    contacts->clear();
    const float diameter = 2.0f * storage->radius;
    if (world == nullptr || !(diameter > 0.0f) || !std::isfinite(diameter))
        return;
    const b2Vec2 reach(diameter, diameter);
    for (size_t i = 0; i < storage->positions.size(); ++i)
    {
        const b2Vec2 position = storage->positions[i];
        if (!Usable(position))
            continue;
        b2AABB box;
        box.lowerBound = position - reach;
        box.upperBound = position + reach;
        PhysicsParticles_GatherFixtures(world, box, fixtures);
        for (b2Fixture* fixture : *fixtures)
            AddContacts(storage, i, fixture, diameter, contacts);
    }
}

// Particles against the fixtures of the world's bodies.
//
// For each moving particle the step has a target (where its velocity takes
// it). First a ray from the particle to its target stops it at the first
// surface it would cross; then the target is pushed out of every fixture it
// lies within a radius of, along the surface's outward normal. Where the
// particle moves into a surface (relative to the body's own motion there),
// that part of its velocity is removed and, on a dynamic body, given to the
// body as an impulse at the contact.
#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

// Gathers the non-sensor fixtures whose boxes overlap a query. Never throws
// into the query: a failed allocation stops the query with what it has.
class FixtureGatherer : public b2QueryCallback
{
  public:
    explicit FixtureGatherer(std::vector<b2Fixture*>* fixtures) : m_fixtures(fixtures) {}

    bool ReportFixture(b2Fixture* fixture) override
    {
        if (fixture->IsSensor())
            return true;
        try
        {
            m_fixtures->push_back(fixture);
        }
        catch (...)
        {
            return false;
        }
        return true;
    }

  private:
    std::vector<b2Fixture*>* m_fixtures;
};

struct ParticleMotion
{
    b2Vec2 position;
    b2Vec2* target;
    b2Vec2* velocity;
    float radius;
    float mass;
};

bool Finite(b2Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Removes the particle's velocity into the surface, relative to the body,
// and hands the momentum it loses to a dynamic body.
void Respond(b2Fixture* fixture, const ParticleMotion& motion, b2Vec2 normal, b2Vec2 contact)
{
    b2Body* body = fixture->GetBody();
    const b2Vec2 surfaceVelocity = body->GetLinearVelocityFromWorldPoint(contact);
    const float into = b2Dot(*motion.velocity - surfaceVelocity, normal);
    if (!(into < 0.0f))
        return;
    *motion.velocity -= into * normal;
    const b2Vec2 impulse = (motion.mass * into) * normal;
    if (body->GetType() == b2_dynamicBody && motion.mass > 0.0f && impulse.IsValid() && contact.IsValid())
        PhysicsKit_ApplyLinearImpulse(body, impulse, contact);
}

// Stops the target at the first surface the path from the particle crosses.
void StopAtCrossing(const std::vector<b2Fixture*>& fixtures, const ParticleMotion& motion)
{
    b2RayCastInput input;
    input.p1 = motion.position;
    input.p2 = *motion.target;
    input.maxFraction = 1.0f;
    if ((input.p2 - input.p1).LengthSquared() <= b2_epsilon * b2_epsilon)
        return;
    b2Fixture* hit = nullptr;
    b2RayCastOutput best{};
    for (b2Fixture* fixture : fixtures)
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            b2RayCastOutput output;
            if (fixture->RayCast(&output, input, child) && output.fraction <= input.maxFraction)
            {
                input.maxFraction = output.fraction;
                best = output;
                hit = fixture;
            }
        }
    if (hit == nullptr)
        return;
    const b2Vec2 crossing = motion.position + best.fraction * (input.p2 - input.p1);
    *motion.target = crossing + motion.radius * best.normal;
    Respond(hit, motion, best.normal, crossing);
}

// Pushes the target out of each fixture it is within a radius of.
void PushOut(const std::vector<b2Fixture*>& fixtures, const ParticleMotion& motion)
{
    for (b2Fixture* fixture : fixtures)
    {
        const b2Transform& transform = fixture->GetBody()->GetTransform();
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            float distance;
            b2Vec2 normal;
            if (!PhysicsParticles_SurfaceDistance(fixture->GetShape(), child, transform, *motion.target, &distance,
                                                  &normal) ||
                !(distance < motion.radius))
                continue;
            const b2Vec2 contact = *motion.target - distance * normal;
            *motion.target += (motion.radius - distance) * normal;
            Respond(fixture, motion, normal, contact);
        }
    }
}

void Gather(b2World* world, const ParticleMotion& motion, std::vector<b2Fixture*>* fixtures)
{
    const b2Vec2 reach(motion.radius, motion.radius);
    b2AABB box;
    box.lowerBound = b2Min(motion.position, *motion.target) - reach;
    box.upperBound = b2Max(motion.position, *motion.target) + reach;
    PhysicsParticles_GatherFixtures(world, box, fixtures);
}

} // namespace

void PhysicsParticles_GatherFixtures(b2World* world, const b2AABB& box, std::vector<b2Fixture*>* fixtures)
{
    fixtures->clear();
    FixtureGatherer gatherer(fixtures);
    world->QueryAABB(&gatherer, box);
}

void PhysicsParticles_Collide(b2World* world, CPhysicsParticleSystem::Storage* storage, std::vector<b2Vec2>* targets,
                              std::vector<b2Fixture*>* fixtures)
{
    if (world == nullptr)
        return;
    const float mass = PhysicsParticles_Mass(storage);
    // A radius that is not a positive number collides as a point.
    const float radius = storage->radius > 0.0f && std::isfinite(storage->radius) ? storage->radius : 0.0f;
    for (size_t i = 0; i < storage->positions.size(); ++i)
    {
        if ((storage->flags[i] & kParticleWall) != 0)
            continue;
        const ParticleMotion motion{storage->positions[i], &(*targets)[i], &storage->velocities[i], radius, mass};
        if (!Finite(motion.position) || !Finite(*motion.target))
            continue;
        Gather(world, motion, fixtures);
        if (fixtures->empty())
            continue;
        StopAtCrossing(*fixtures, motion);
        for (int pass = 0; pass < kParticleCollisionPasses; ++pass)
            PushOut(*fixtures, motion);
    }
}

// Particles against the fixtures of the world's bodies.
//
// A particle collides as a point. For each fixture near the particles
// (fixture by fixture, as the world's query reports them, and child by
// child), each particle within a diameter of the child's box casts a ray
// from where it is, carried along by the body's motion in its last step
// (the body's transform then to its transform now), to where its velocity
// takes it in this step. When the ray crosses the child's surface, the
// particle's velocity becomes the one that takes it, in this step, to the
// crossing plus the collision slop along the surface's normal (also
// shortening its motion along the surface), and the body takes the
// particle's change of momentum along the normal at that point. Wall
// particles collide too (their velocities are cleared afterwards).
//
// Particles are kept off fixtures by the pressure and damping at their
// body contacts (PhysicsParticleBodyContacts.cpp); the collision only
// stops those that would cross a surface.
//
// A body's last motion: each world step notes every body's transform
// before and after its body step. A body that is no longer where its last
// step left it (moved by hand since) or that has no such note (made since)
// counts as still: its transform now stands for both.
#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{

bool Finite(b2Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool Same(const b2Transform& a, const b2Transform& b)
{
    return a.p.x == b.p.x && a.p.y == b.p.y && a.q.s == b.q.s && a.q.c == b.q.c;
}

bool ByBody(const PhysicsParticleBodyMotion& motion, const b2Body* body)
{
    return std::less<const b2Body*>()(motion.body, body);
}

// The box of every particle's path in this step; paths that are not
// finite are left out (looked for only when the box is not finite).
bool PathBounds(const CPhysicsParticleSystem::Storage* storage, float timeStep, b2AABB* box)
{
    for (const bool checked : {false, true})
    {
        b2Vec2 low(b2_maxFloat, b2_maxFloat);
        b2Vec2 high(-b2_maxFloat, -b2_maxFloat);
        for (size_t i = 0; i < storage->positions.size(); ++i)
        {
            const b2Vec2 from = storage->positions[i];
            const b2Vec2 to = from + timeStep * storage->velocities[i];
            if (checked && (!Finite(from) || !Finite(to)))
                continue;
            low = b2Min(low, b2Min(from, to));
            high = b2Max(high, b2Max(from, to));
        }
        box->lowerBound = low;
        box->upperBound = high;
        if (Finite(low) && Finite(high))
            return low.x <= high.x;
    }
    return false;
}

class Collider
{
  public:
    Collider(CPhysicsParticleSystem::Storage* storage, float timeStep)
        : m_storage(storage), m_timeStep(timeStep), m_inverseStep(1.0f / timeStep),
          m_mass(PhysicsParticles_Mass(storage)), m_diameter(2.0f * storage->radius)
    {
        if (!(m_mass > 0.0f) || !std::isfinite(m_mass))
            m_mass = 0.0f; // nothing to hand to a body
    }

    void Collide(b2Fixture* fixture)
    {
        b2Body* body = fixture->GetBody();
        const b2Transform now = body->GetTransform();
        const b2Transform before = PhysicsParticles_PreviousTransform(m_storage, body);
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            b2AABB box = fixture->GetAABB(child);
            box.lowerBound -= b2Vec2(m_diameter, m_diameter);
            box.upperBound += b2Vec2(m_diameter, m_diameter);
            PhysicsParticles_VisitInBox(m_storage, box,
                                        [&](int32_t index) { Cast(fixture, child, now, before, index); });
        }
    }

  private:
    void Cast(b2Fixture* fixture, int32_t child, const b2Transform& now, const b2Transform& before, int32_t index)
    {
        const b2Vec2 position = m_storage->positions[size_t(index)];
        b2Vec2& velocity = m_storage->velocities[size_t(index)];
        b2RayCastInput input;
        input.p1 = b2Mul(now, b2MulT(before, position));
        input.p2 = position + m_timeStep * velocity;
        input.maxFraction = 1.0f;
        b2RayCastOutput output;
        if (!Finite(input.p1) || !Finite(input.p2) || !fixture->RayCast(&output, input, child))
            return;
        const b2Vec2 stop =
            (1.0f - output.fraction) * input.p1 + output.fraction * input.p2 + kParticleCollisionSlop * output.normal;
        const b2Vec2 was = velocity;
        velocity = m_inverseStep * (stop - position);
        const b2Vec2 change = m_mass * (was - velocity);
        const b2Vec2 impulse = b2Dot(change, output.normal) * output.normal;
        b2Body* body = fixture->GetBody();
        if (body->GetType() == b2_dynamicBody && impulse.IsValid() && stop.IsValid())
            PhysicsKit_ApplyLinearImpulse(body, impulse, stop);
    }

    CPhysicsParticleSystem::Storage* m_storage;
    float m_timeStep;
    float m_inverseStep;
    float m_mass;
    float m_diameter;
};

} // namespace

void PhysicsParticles_Collide(b2World* world, CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    b2AABB box;
    if (world == nullptr || !PathBounds(storage, timeStep, &box))
        return;
    std::vector<b2Fixture*>& fixtures = storage->buffers.fixtures;
    PhysicsParticles_GatherFixtures(world, box, &fixtures);
    Collider collider(storage, timeStep);
    for (b2Fixture* fixture : fixtures)
        collider.Collide(fixture);
}

void PhysicsParticles_NoteBodiesBefore(b2World* world, CPhysicsParticleSystem::Storage* storage)
{
    std::vector<PhysicsParticleBodyMotion>& motions = storage->buffers.bodyMotions;
    motions.clear();
    if (world == nullptr)
        return;
    for (const b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        motions.push_back({body, body->GetTransform(), body->GetTransform()});
    std::sort(motions.begin(), motions.end(),
              [](const PhysicsParticleBodyMotion& l, const PhysicsParticleBodyMotion& r)
              { return std::less<const b2Body*>()(l.body, r.body); });
}

void PhysicsParticles_NoteBodiesAfter(CPhysicsParticleSystem::Storage* storage)
{
    for (PhysicsParticleBodyMotion& motion : storage->buffers.bodyMotions)
        motion.after = motion.body->GetTransform();
}

b2Transform PhysicsParticles_PreviousTransform(const CPhysicsParticleSystem::Storage* storage, const b2Body* body)
{
    const std::vector<PhysicsParticleBodyMotion>& motions = storage->buffers.bodyMotions;
    const auto found = std::lower_bound(motions.begin(), motions.end(), body, ByBody);
    const b2Transform& now = body->GetTransform();
    if (found == motions.end() || found->body != body || !Same(found->after, now))
        return now;
    return found->before;
}

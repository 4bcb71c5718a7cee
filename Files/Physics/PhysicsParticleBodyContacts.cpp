// Particles near the fixtures of the world's bodies.
//
// One world query finds the fixtures around the particles; then, fixture by
// fixture and child by child, the particles inside the child's box grown by
// a diameter (found through the neighbour search's tags) are measured
// against its surface. A particle closer than a diameter to it is in
// contact with the child's body, weighted as a pair of particles is
// (1 - distance / diameter), and the contact carries the pair's effective
// mass along its normal: an impulse between the two is shared by their
// masses and the body's inertia about its centre, as two bodies share one.
#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <algorithm>
#include <cmath>

namespace
{

// Gathers the non-sensor fixtures a query reports, each once: the world
// reports a fixture once for each of its children's boxes, and a chain is
// bound as two windings of which the first stands for both. Never throws
// into the query: a failed allocation stops the query with what it has.
class FixtureGatherer : public b2QueryCallback
{
  public:
    explicit FixtureGatherer(std::vector<b2Fixture*>* fixtures) : m_fixtures(fixtures) {}

    bool ReportFixture(b2Fixture* fixture) override
    {
        if (fixture->IsSensor() || !FirstPart(fixture) || Gathered(fixture))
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
    static bool FirstPart(const b2Fixture* fixture)
    {
        const PhysicsFixtureRecord* record = PhysicsKit_FixtureRecord(fixture);
        return record == nullptr || record->partCount < 2 || record->parts[0] == fixture;
    }

    bool Gathered(const b2Fixture* fixture) const
    {
        return fixture->GetShape()->GetChildCount() > 1 &&
               std::find(m_fixtures->begin(), m_fixtures->end(), fixture) != m_fixtures->end();
    }

    std::vector<b2Fixture*>* m_fixtures;
};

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

b2AABB Grown(b2AABB box, float margin)
{
    box.lowerBound.x -= margin;
    box.lowerBound.y -= margin;
    box.upperBound.x += margin;
    box.upperBound.y += margin;
    return box;
}

class BodyContactFinder
{
  public:
    explicit BodyContactFinder(CPhysicsParticleSystem::Storage* storage)
        : m_storage(storage), m_contacts(&storage->buffers.bodyContacts),
          m_inverseMass(PhysicsParticles_InverseMass(storage)), m_diameter(2.0f * storage->radius),
          m_inverseDiameter(1.0f / m_diameter)
    {
    }

    void Add(b2Fixture* fixture)
    {
        b2Body* body = fixture->GetBody();
        const b2Vec2 centre = body->GetWorldCenter();
        const BodyInverse inverse = InverseOf(body);
        const b2Shape* shape = fixture->GetShape();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
            PhysicsParticles_VisitInBox(m_storage, Grown(fixture->GetAABB(child), m_diameter),
                                        [&](int32_t index) { Measure(body, shape, child, centre, inverse, index); });
    }

  private:
    void Measure(b2Body* body, const b2Shape* shape, int32_t child, b2Vec2 centre, BodyInverse inverse, int32_t index)
    {
        const b2Vec2 position = m_storage->positions[size_t(index)];
        float distance;
        b2Vec2 outward;
        if (!PhysicsParticles_SurfaceDistance(shape, child, body->GetTransform(), position, &distance, &outward) ||
            !(distance < m_diameter))
            return;
        const float particle = (m_storage->flags[size_t(index)] & kParticleWall) != 0 ? 0.0f : m_inverseMass;
        const float arm = b2Cross(position - centre, outward);
        const float sum = particle + inverse.mass + inverse.inertia * arm * arm;
        const bool shares = m_inverseMass > 0.0f && sum > 0.0f && std::isfinite(sum);
        m_contacts->push_back({index, body, 1.0f - distance * m_inverseDiameter, -outward, shares ? 1.0f / sum : 0.0f});
    }

    CPhysicsParticleSystem::Storage* m_storage;
    std::vector<PhysicsParticleBodyContact>* m_contacts;
    float m_inverseMass;
    float m_diameter;
    float m_inverseDiameter;
};

// The box around every particle's position, grown by `margin`; false when
// there is no particle with a finite position (those that are not finite
// are looked for only when the box is not finite).
bool Bounds(const CPhysicsParticleSystem::Storage* storage, float margin, b2AABB* box)
{
    for (const bool checked : {false, true})
    {
        b2Vec2 low(b2_maxFloat, b2_maxFloat);
        b2Vec2 high(-b2_maxFloat, -b2_maxFloat);
        for (const b2Vec2 p : storage->positions)
        {
            if (checked && (!std::isfinite(p.x) || !std::isfinite(p.y)))
                continue;
            low = b2Min(low, p);
            high = b2Max(high, p);
        }
        if (low.IsValid() && high.IsValid())
        {
            if (!(low.x <= high.x))
                return false;
            box->lowerBound = low;
            box->upperBound = high;
            *box = Grown(*box, margin);
            return true;
        }
    }
    return false;
}

} // namespace

void PhysicsParticles_GatherFixtures(b2World* world, const b2AABB& box, std::vector<b2Fixture*>* fixtures)
{
    fixtures->clear();
    FixtureGatherer gatherer(fixtures);
    world->QueryAABB(&gatherer, box);
}

float PhysicsParticles_InverseMass(const CPhysicsParticleSystem::Storage* storage)
{
    const float density = storage->density;
    if (!(density > 0.0f) || !std::isfinite(density))
        return 0.0f;
    const float inverseDiameter = 1.0f / (2.0f * storage->radius);
    const float inverse = kParticleInverseMassPerDiameterSquared * (1.0f / density) * inverseDiameter * inverseDiameter;
    return std::isfinite(inverse) ? inverse : 0.0f;
}

void PhysicsParticles_UpdateBodyContacts(b2World* world, CPhysicsParticleSystem::Storage* storage)
{
    storage->buffers.bodyContacts.clear();
    b2AABB box;
    if (world == nullptr || !Bounds(storage, 2.0f * storage->radius, &box))
        return;
    std::vector<b2Fixture*>& fixtures = storage->buffers.fixtures;
    PhysicsParticles_GatherFixtures(world, box, &fixtures);
    BodyContactFinder finder(storage);
    for (b2Fixture* fixture : fixtures)
        finder.Add(fixture);
}

void PhysicsParticles_PushBody(CPhysicsParticleSystem::Storage* storage, const PhysicsParticleBodyContact& contact,
                               b2Vec2 impulse, float inverseMass)
{
    const size_t index = size_t(contact.index);
    storage->velocities[index] -= inverseMass * impulse;
    if (contact.body->GetType() == b2_dynamicBody && impulse.IsValid())
        PhysicsKit_ApplyLinearImpulse(contact.body, impulse, storage->positions[index]);
}

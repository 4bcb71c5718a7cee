// Whether an instance's body, put somewhere else, would overlap another
// instance's body where it is.
#include "Files/Code/Instance.h"
#include "Files/Physics/Physics.h"

namespace
{

// Stops at the first hit. Sensors count as well, since no fixture is skipped.
bool FixtureOverlapsBody(const b2Fixture* fixture, const b2Transform& at, const b2Body* other)
{
    for (const b2Fixture* theirs = other->GetFixtureList(); theirs != nullptr; theirs = theirs->GetNext())
    {
        if (PhysicsKit_TestOverlap(fixture->GetShape(), at, theirs->GetShape(), other->GetTransform()))
            return true;
    }
    return false;
}

const b2Body* BodyOf(const CInstance* instance)
{
    if (instance == nullptr || instance->physicsObject == nullptr)
        return nullptr;
    return instance->physicsObject->body;
}

} // namespace

// False also when either instance has no body.
bool CPhysicsWorld::TestOverlap(CInstance* a, b2Vec2 position, float angle, CInstance* b) const
{
    const b2Body* bodyA = BodyOf(a);
    const b2Body* bodyB = BodyOf(b);
    if (bodyA == nullptr || bodyB == nullptr)
        return false;
    // Shapes are stored relative to their body, so a transform alone places them and the real body
    // is never moved. The angle is in radians. With 3 and 4 fixtures, at most 12 pairs are tested.
    const b2Transform at(position, b2Rot(angle));
    for (const b2Fixture* fixture = bodyA->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        if (FixtureOverlapsBody(fixture, at, bodyB))
            return true;
    }
    return false;
}

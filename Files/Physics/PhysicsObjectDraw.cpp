// A body's own debug drawing: its fixtures and joints in the current drawing
// colour, without the kit's world walk.
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsDebugDraw.h"

namespace
{

// Half size of the cross marking a revolute joint, room units.
constexpr float kRevoluteCrossHalfSize = 2.0f;

void Line(b2Vec2 a, b2Vec2 b)
{
    PhysicsDebug_Primitives().line(a.x, a.y, b.x, b.y);
}

// A circle is drawn round the body's position, whatever its own centre.
void DrawCircleFixture(const b2Body* body, const b2CircleShape* circle, float k)
{
    const b2Vec2 p = body->GetPosition();
    const float r = circle->m_radius;
    PhysicsDebug_Primitives().ellipse(true, (p.x - r) * k, (p.y - r) * k, (p.x + r) * k, (p.y + r) * k);
}

void DrawPolygonFixture(const b2Body* body, const b2PolygonShape* polygon, float k)
{
    const b2Transform& xf = body->GetTransform();
    const int32 count = polygon->m_count;
    for (int32 i = 0; i < count; ++i)
    {
        const b2Vec2 a = b2Mul(xf, polygon->m_vertices[i]);
        const b2Vec2 b = b2Mul(xf, polygon->m_vertices[(i + 1) % count]);
        Line(k * a, k * b);
    }
}

void DrawFixtures(const b2Body* body, float k)
{
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        const b2Shape* shape = fixture->GetShape();
        if (shape->GetType() == b2Shape::e_circle)
            DrawCircleFixture(body, static_cast<const b2CircleShape*>(shape), k);
        else if (shape->GetType() == b2Shape::e_polygon)
            DrawPolygonFixture(body, static_cast<const b2PolygonShape*>(shape), k);
    }
}

void DrawRevolute(const b2Joint* joint, float k)
{
    const b2Vec2 a = k * joint->GetAnchorA();
    const float h = kRevoluteCrossHalfSize;
    Line(b2Vec2(a.x - h, a.y - h), b2Vec2(a.x + h, a.y + h));
    Line(b2Vec2(a.x - h, a.y + h), b2Vec2(a.x + h, a.y - h));
}

void DrawPulley(const b2Body* body, const b2PulleyJoint* pulley, float k)
{
    // The library's body getter is not const; it changes nothing.
    const bool isA = const_cast<b2PulleyJoint*>(pulley)->GetBodyA() == body;
    const b2Vec2 anchor = isA ? pulley->GetAnchorA() : pulley->GetAnchorB();
    const b2Vec2 ground = isA ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB();
    Line(k * anchor, k * ground);
    Line(k * pulley->GetGroundAnchorA(), k * pulley->GetGroundAnchorB());
}

// Ropes are distance joints to the library; their records tell them apart
// and they are not drawn.
bool IsRope(const b2Joint* joint)
{
    const CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint);
    return record != nullptr && record->kind == kPhysicsJointRope;
}

void DrawJoint(const b2Body* body, const b2Joint* joint, float k)
{
    switch (joint->GetType())
    {
    case e_revoluteJoint:
        DrawRevolute(joint, k);
        break;
    case e_prismaticJoint:
        Line(k * joint->GetAnchorA(), k * body->GetPosition());
        break;
    case e_distanceJoint:
        if (!IsRope(joint))
            Line(k * joint->GetAnchorA(), k * joint->GetAnchorB());
        break;
    case e_pulleyJoint:
        DrawPulley(body, static_cast<const b2PulleyJoint*>(joint), k);
        break;
    default:
        break;
    }
}

} // namespace

void CPhysicsObject::DrawDebug(float k) const
{
    if (body == nullptr)
        return;
    DrawFixtures(body, k);
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
        DrawJoint(body, edge->joint, k);
}

// A body's state as scripts change it: its place and turn, its velocities,
// forces and impulses, and its mass. Every change goes through the kit,
// which refuses values the library would stop on.
#include "Files/Physics/Physics.h"

namespace
{

constexpr float kDegreesToRadians = b2_pi / 180.0f;

} // namespace

void CPhysicsObject::SetPosition(float x, float y)
{
    PhysicsKit_SetTransform(body, b2Vec2(x, y), body->GetAngle());
    PhysicsKit_SetAwake(body, true);
}

void CPhysicsObject::SetAngle(float degrees)
{
    PhysicsKit_SetTransform(body, body->GetPosition(), degrees * kDegreesToRadians);
    PhysicsKit_SetAwake(body, true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if ((vx != 0.0f || vy != 0.0f) && body->GetType() == b2_staticBody)
        PhysicsKit_SetType(body, b2_kinematicBody);
    if (body->GetType() != b2_staticBody)
        PhysicsKit_SetLinearVelocity(body, b2Vec2(vx, vy));
    PhysicsKit_SetAwake(body, true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    if (body->GetType() != b2_staticBody)
        PhysicsKit_SetAngularVelocity(body, degreesPerSecond * kDegreesToRadians);
    PhysicsKit_SetAwake(body, true);
}

// Forces and impulses move dynamic bodies only; the kit wakes such a body
// first and leaves the others as they are.

void CPhysicsObject::ApplyForce(b2Vec2 point, b2Vec2 force)
{
    PhysicsKit_ApplyForce(body, force, point);
}

void CPhysicsObject::ApplyImpulse(b2Vec2 point, b2Vec2 impulse)
{
    PhysicsKit_ApplyLinearImpulse(body, impulse, point);
}

void CPhysicsObject::ApplyLocalForce(b2Vec2 localPoint, b2Vec2 localForce)
{
    PhysicsKit_ApplyForce(body, body->GetWorldVector(localForce), body->GetWorldPoint(localPoint));
}

void CPhysicsObject::ApplyLocalImpulse(b2Vec2 localPoint, b2Vec2 localImpulse)
{
    PhysicsKit_ApplyLinearImpulse(body, body->GetWorldVector(localImpulse), body->GetWorldPoint(localPoint));
}

void CPhysicsObject::ApplyTorque(float torque)
{
    PhysicsKit_ApplyTorque(body, torque);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    PhysicsKit_ApplyAngularImpulse(body, impulse);
}

void CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia)
{
    b2MassData data;
    data.mass = mass;
    data.center = b2Vec2(centreX, centreY);
    data.I = inertia;
    PhysicsKit_SetMassData(body, data);
}

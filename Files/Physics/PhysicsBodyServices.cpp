// The body interface of the phy_ instance variables over the kit's bodies.
// The accessors convert units and decide when to wake; these only read the
// body or hand the change to the kit.
#include "Files/Physics/PhysicsBodyServices.h"

#include "Files/Code/Variable_BuiltInPhysics.h"
#include "Files/Physics/Physics.h"

namespace
{

// Factor from instance coordinates to body units: MakeBody multiplies positions by it and
// GetCollisionPoint by its inverse, so at scale 0.1 an x of 100 is 10 on the body. The world must
// not be null.
float WorldScale(const CPhysicsWorld* world)
{
    return world->scale;
}

// The bits are independent and combine: a body that is awake and enabled but neither bullet nor
// fixed in rotation gives the awake and active bits together.
uint32_t BodyFlags(const b2Body* body)
{
    uint32_t flags = 0;
    if (body->IsAwake())
        flags |= kPhysicsBodyFlagAwake;
    if (body->IsBullet())
        flags |= kPhysicsBodyFlagBullet;
    if (body->IsFixedRotation())
        flags |= kPhysicsBodyFlagFixedRotation;
    if (body->IsEnabled())
        flags |= kPhysicsBodyFlagActive;
    return flags;
}

int32_t BodyType(const b2Body* body)
{
    switch (body->GetType())
    {
    case b2_kinematicBody:
        return kPhysicsBodyKinematic;
    case b2_dynamicBody:
        return kPhysicsBodyDynamic;
    // Static is the fallback, so the result is one of the three constants whatever the library
    // returns.
    default:
        return kPhysicsBodyStatic;
    }
}

// False, with `out` untouched, when the object has no body; the object itself must exist. Values
// stay in body units, since the caller converts.
bool BodyValues(const CPhysicsObject* object, PhysicsBodyValues* out)
{
    const b2Body* body = object->body;
    if (body == nullptr)
        return false;
    out->type = BodyType(body);
    out->flags = BodyFlags(body);
    // The body origin, which can differ from the instance's position: bound at the instance origin
    // with scale 0.1, x 100, offset 20 and angle 0, it starts at 0.1 * (100 - 20) = 8.
    out->positionX = body->GetPosition().x;
    out->positionY = body->GetPosition().y;
    out->previousX = object->previousX;
    out->previousY = object->previousY;
    // Radians, turning opposite to the instance's image angle: BindFixture makes about -1.571 from
    // 90 degrees.
    out->angle = body->GetAngle();
    out->centreX = body->GetWorldCenter().x;
    out->centreY = body->GetWorldCenter().y;
    out->velocityX = body->GetLinearVelocity().x;
    out->velocityY = body->GetLinearVelocity().y;
    out->angularVelocity = body->GetAngularVelocity();
    out->linearDamping = body->GetLinearDamping();
    out->angularDamping = body->GetAngularDamping();
    out->mass = body->GetMass();
    // The library's inertia is already about the body origin.
    out->inertia = body->GetInertia();
    return true;
}

void SetAngle(CPhysicsObject* object, float radians)
{
    // The transform is set as a whole, so the present position is passed back to change only the
    // angle. Unlike BodyValues, the setters do not check for a missing body.
    PhysicsKit_SetTransform(object->body, object->body->GetPosition(), radians);
}

void Wake(CPhysicsObject* object)
{
    PhysicsKit_SetAwake(object->body, true);
}

void SetAngularVelocity(CPhysicsObject* object, float radiansPerSecond)
{
    PhysicsKit_SetAngularVelocity(object->body, radiansPerSecond);
}

void SetPosition(CPhysicsObject* object, float x, float y)
{
    object->SetPosition(x, y);
}

void SetLinearVelocity(CPhysicsObject* object, float vx, float vy)
{
    object->SetLinearVelocity(vx, vy);
}

void SetLinearDamping(CPhysicsObject* object, float damping)
{
    PhysicsKit_SetLinearDamping(object->body, damping);
}

void SetAngularDamping(CPhysicsObject* object, float damping)
{
    PhysicsKit_SetAngularDamping(object->body, damping);
}

void SetBullet(CPhysicsObject* object, bool on)
{
    PhysicsKit_SetBullet(object->body, on);
}

void SetFixedRotation(CPhysicsObject* object, bool on)
{
    PhysicsKit_SetFixedRotation(object->body, on);
}

// Switches the enabled state that BodyFlags reports as the active bit.
void SetActive(CPhysicsObject* object, bool on)
{
    PhysicsKit_SetEnabled(object->body, on);
}

} // namespace

// The functions above are local to this source, so callers reach them only through these pointers.
void PhysicsBodyServices_Fill(PhysicsBodyServices* services)
{
    services->worldScale = WorldScale;
    services->bodyValues = BodyValues;
    services->setAngle = SetAngle;
    services->wake = Wake;
    services->setAngularVelocity = SetAngularVelocity;
    services->setPosition = SetPosition;
    services->setLinearVelocity = SetLinearVelocity;
    services->setLinearDamping = SetLinearDamping;
    services->setAngularDamping = SetAngularDamping;
    services->setBullet = SetBullet;
    services->setFixedRotation = SetFixedRotation;
    services->setActive = SetActive;
}

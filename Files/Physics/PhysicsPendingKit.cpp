// Not built yet: every function here stops the program.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Terminates the process at the first call into this layer, which stands between the physics
// classes and Box2D's worlds, bodies, fixtures, shapes and joints. Each function calls std::abort
// before touching its arguments, so no Box2D object is created, changed or freed. CPhysicsWorld in
// PhysicsWorld.cpp goes through these functions for setup, gravity, waking bodies and teardown.
// The order it keeps there, noted at the functions concerned, is what a caller relies on.
void PhysicsKit_SetFailureHandler(PhysicsKitFailureHandler handler)
{
    std::abort();
}

PhysicsKitFailureHandler PhysicsKit_FailureHandler()
{
    std::abort();
}

// Aborts directly, without consulting a handler given to PhysicsKit_SetFailureHandler and without
// printing the check text.
void PhysicsKit_Fail(const wchar_t* check)
{
    std::abort();
}

// The world constructor calls this with gravity (0, 10), before it makes the contact listener and
// debug renderer. It passes the returned pointer straight on to the next kit calls without a null
// check.
b2World* PhysicsKit_CreateWorld(b2Vec2 gravity)
{
    std::abort();
}

// At teardown the particle system has already been deleted and both the listener and the debug
// drawing detached. The caller clears its own pointer afterwards.
void PhysicsKit_DestroyWorld(b2World* world)
{
    std::abort();
}

// Changing gravity through CPhysicsWorld::SetGravity also wakes sleeping dynamic bodies, unless
// the new gravity is (0, 0). That happens in the caller after this call, while the copy
// constructor calls this function directly and wakes nothing.
void PhysicsKit_SetGravity(b2World* world, b2Vec2 gravity)
{
    std::abort();
}

// The listener may be null: the world destructor passes null before deleting the listener, so that
// the kit world does not keep a pointer to freed memory.
void PhysicsKit_SetContactListener(b2World* world, b2ContactListener* listener)
{
    std::abort();
}

// Null is passed here at teardown too, ahead of the kit world's destruction and the deletion of
// the renderer.
void PhysicsKit_SetDebugDraw(b2World* world, b2Draw* draw)
{
    std::abort();
}

void PhysicsKit_DrawDebugData(b2World* world)
{
    std::abort();
}

void PhysicsKit_Step(b2World* world, float timeStep, int32_t velocityIterations, int32_t positionIterations)
{
    std::abort();
}

void PhysicsKit_SetStepRecorder(PhysicsKitStepRecorder recorder)
{
    std::abort();
}

void PhysicsKit_ClearForces(b2World* world)
{
    std::abort();
}

b2Body* PhysicsKit_CreateBody(b2World* world, const b2BodyDef& definition, CInstance* instance)
{
    std::abort();
}

// CPhysicsWorld::DestroyBody first releases the filter entry, the fixtures' waiting contacts and
// the joints, since these refer to the body. It sets object->body to null only after this call.
void PhysicsKit_DestroyBody(b2World* world, b2Body* body)
{
    std::abort();
}

// The world destructor checks the result for null, then compares the instance's own body pointer
// with this body before destroying the physics object, so an instance that has moved to another
// body is left alone.
CInstance* PhysicsKit_BodyInstance(const b2Body* body)
{
    std::abort();
}

void PhysicsKit_SetTransform(b2Body* body, b2Vec2 position, float angle)
{
    std::abort();
}

void PhysicsKit_SetType(b2Body* body, b2BodyType type)
{
    std::abort();
}

void PhysicsKit_SetLinearVelocity(b2Body* body, b2Vec2 velocity)
{
    std::abort();
}

void PhysicsKit_SetAngularVelocity(b2Body* body, float velocity)
{
    std::abort();
}

void PhysicsKit_SetLinearDamping(b2Body* body, float damping)
{
    std::abort();
}

void PhysicsKit_SetAngularDamping(b2Body* body, float damping)
{
    std::abort();
}

// PhysicsWorld.cpp calls this while walking the body list and reads GetNext only afterwards, so
// the walk depends on the body staying in the list.
void PhysicsKit_SetAwake(b2Body* body, bool awake)
{
    std::abort();
}

void PhysicsKit_SetBullet(b2Body* body, bool bullet)
{
    std::abort();
}

void PhysicsKit_SetFixedRotation(b2Body* body, bool fixed)
{
    std::abort();
}

void PhysicsKit_SetEnabled(b2Body* body, bool enabled)
{
    std::abort();
}

void PhysicsKit_SetMassData(b2Body* body, const b2MassData& data)
{
    std::abort();
}

void PhysicsKit_ResetMassData(b2Body* body)
{
    std::abort();
}

// The force comes before the point, the reverse of CPhysicsObject::ApplyForce. The compiler cannot
// tell the two b2Vec2 values apart, so check the order at each call.
void PhysicsKit_ApplyForce(b2Body* body, b2Vec2 force, b2Vec2 point)
{
    std::abort();
}

void PhysicsKit_ApplyTorque(b2Body* body, float torque)
{
    std::abort();
}

// This takes the impulse before the point, again the reverse of CPhysicsObject::ApplyImpulse.
void PhysicsKit_ApplyLinearImpulse(b2Body* body, b2Vec2 impulse, b2Vec2 point)
{
    std::abort();
}

void PhysicsKit_ApplyAngularImpulse(b2Body* body, float impulse)
{
    std::abort();
}

void PhysicsKit_SetPolygon(b2PolygonShape* shape, const b2Vec2* points, int32_t count)
{
    std::abort();
}

bool PhysicsKit_SetChain(b2ChainShape* shape, const b2Vec2* points, int32_t count, bool closed)
{
    std::abort();
}

void PhysicsKit_TranslateShape(b2Shape* shape, b2Vec2 by)
{
    std::abort();
}

bool PhysicsKit_TestOverlap(const b2Shape* a, const b2Transform& at, const b2Shape* b, const b2Transform& bt)
{
    std::abort();
}

// The filter values travel as separate arguments beside the definition, in the same order as in
// PhysicsKit_SetFilter. The result is a record, not a b2Fixture pointer.
PhysicsFixtureRecord* PhysicsKit_CreateFixture(b2Body* body, const b2FixtureDef& definition, uint32_t categoryBits,
                                               uint32_t maskBits, int16_t groupIndex)
{
    std::abort();
}

void PhysicsKit_DestroyFixture(b2Body* body, PhysicsFixtureRecord* record)
{
    std::abort();
}

void PhysicsKit_FreeFixtureRecord(PhysicsFixtureRecord* record)
{
    std::abort();
}

PhysicsFixtureRecord* PhysicsKit_FixtureRecord(const b2Fixture* fixture)
{
    std::abort();
}

void PhysicsKit_SetFilter(PhysicsFixtureRecord* record, uint32_t categoryBits, uint32_t maskBits, int16_t groupIndex)
{
    std::abort();
}

void PhysicsKit_SetFriction(PhysicsFixtureRecord* record, float friction)
{
    std::abort();
}

void PhysicsKit_SetDensity(PhysicsFixtureRecord* record, float density)
{
    std::abort();
}

void PhysicsKit_SetRestitution(PhysicsFixtureRecord* record, float restitution)
{
    std::abort();
}

bool PhysicsKit_ShouldCollide(const PhysicsFixtureRecord* a, const PhysicsFixtureRecord* b)
{
    std::abort();
}

b2Joint* PhysicsKit_CreateJoint(b2World* world, const b2JointDef& definition)
{
    std::abort();
}

void PhysicsKit_DestroyJoint(b2World* world, b2Joint* joint)
{
    std::abort();
}

// The result is a plain b2Joint pointer, while PhysicsKit_SetRopeLength takes a b2DistanceJoint,
// so passing one to the other needs an explicit downcast.
b2Joint* PhysicsKit_CreateRope(b2World* world, b2Body* a, b2Body* b, b2Vec2 localAnchorA, b2Vec2 localAnchorB,
                               float maxLength, bool collideConnected)
{
    std::abort();
}

bool PhysicsKit_InitPulley(b2PulleyJointDef* definition, b2Body* a, b2Body* b, b2Vec2 groundA, b2Vec2 groundB,
                           b2Vec2 anchorA, b2Vec2 anchorB, float ratio)
{
    std::abort();
}

void PhysicsKit_SetSpring(b2Joint* joint, float frequency, float dampingRatio)
{
    std::abort();
}

void PhysicsKit_SetSpringDefinition(b2JointDef* definition, float frequency, float dampingRatio)
{
    std::abort();
}

void PhysicsKit_SetDistanceLength(b2DistanceJoint* joint, float length, bool rigid)
{
    std::abort();
}

void PhysicsKit_SetRopeLength(b2DistanceJoint* joint, float maxLength)
{
    std::abort();
}

void PhysicsKit_SetRevoluteLimits(b2RevoluteJoint* joint, float lower, float upper)
{
    std::abort();
}

void PhysicsKit_EnableRevoluteLimit(b2RevoluteJoint* joint, bool enable)
{
    std::abort();
}

void PhysicsKit_EnableMotor(b2Joint* joint, bool enable)
{
    std::abort();
}

void PhysicsKit_SetMotorSpeed(b2Joint* joint, float speed)
{
    std::abort();
}

void PhysicsKit_SetMaxMotorTorque(b2Joint* joint, float torque)
{
    std::abort();
}

// Only a prismatic joint is accepted here, unlike PhysicsKit_SetMaxMotorTorque, which takes the
// b2Joint base. A base pointer passed here is rejected at compile time.
void PhysicsKit_SetMaxMotorForce(b2PrismaticJoint* joint, float force)
{
    std::abort();
}

void PhysicsKit_SetFrictionMaxForce(b2FrictionJoint* joint, float force)
{
    std::abort();
}

void PhysicsKit_SetFrictionMaxTorque(b2FrictionJoint* joint, float torque)
{
    std::abort();
}

// The physics kit: the one place the engine calls the rigid-body library.
//
// Every call that creates, destroys, steps or changes the library's objects
// goes through these functions; code elsewhere may read a body's, fixture's
// or joint's state through the library's const getters. The kit keeps the
// library's differences from what the engine expects in one place:
//
// - Failed checks. The library stops the process on a failed internal check.
//   Each function here tests first what the library would check, and a
//   failed test goes to the replaceable failure handler (ignored by default)
//   and then takes the nearest faithful fallback, written beside each
//   function. The library is never called with values it would refuse.
// - Collision categories of 32 bits. The library's filters have 16. Each
//   bound fixture has a PhysicsFixtureRecord holding the 32-bit category and
//   mask bits and the 16-bit group; the kit's contact filter decides from
//   those records: the same non-zero group collides when positive and never
//   when negative; otherwise (maskA & categoryB) != 0 and (categoryA &
//   maskB) != 0.
// - Chains collide on both sides. A chain is bound as two one-sided chains of
//   opposite winding under one record.
// - Forces act over every step of an update: automatic force clearing is
//   off; the world clears them with PhysicsKit_ClearForces.
// - Ropes are distance joints with minimum 0 and maximum the rope length;
//   springs are given as frequency (hertz) and damping ratio.
//
// The contact filter, listener and renderer never throw.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CInstance;
class CPhysicsObject;

// ---- Failed checks ---------------------------------------------------------------------------

// Receives the text of a failed check (a wide string). The default handler
// ignores it.
using PhysicsKitFailureHandler = void (*)(const wchar_t* check);
// Null restores the default.
void PhysicsKit_SetFailureHandler(PhysicsKitFailureHandler handler);
PhysicsKitFailureHandler PhysicsKit_FailureHandler();
// Reports a failed check to the current handler.
void PhysicsKit_Fail(const wchar_t* check);

// ---- Worlds ---------------------------------------------------------------------------------

// A world with that gravity, automatic force clearing off and the kit's
// contact filter. Never null.
b2World* PhysicsKit_CreateWorld(b2Vec2 gravity);
// Frees the world with every body, fixture and joint; the fixture records of
// its bodies stay their owners' (CPhysicsObject) to free.
void PhysicsKit_DestroyWorld(b2World* world);
// Non-finite components: failed check, gravity unchanged.
void PhysicsKit_SetGravity(b2World* world, b2Vec2 gravity);
void PhysicsKit_SetContactListener(b2World* world, b2ContactListener* listener);
void PhysicsKit_SetDebugDraw(b2World* world, b2Draw* draw);
void PhysicsKit_DrawDebugData(b2World* world);
// One step. A non-finite or negative time step, or a locked world: failed
// check, no step. The step recorder (null: none) sees each time step taken.
void PhysicsKit_Step(b2World* world, float timeStep, int32_t velocityIterations, int32_t positionIterations);
using PhysicsKitStepRecorder = void (*)(float timeStep);
void PhysicsKit_SetStepRecorder(PhysicsKitStepRecorder recorder);
void PhysicsKit_ClearForces(b2World* world);

// ---- Bodies ---------------------------------------------------------------------------------

// The body; null (after a failed check) when the world is locked. Non-finite
// position, angle or velocities fail and are taken as 0; a negative damping
// fails and is set after creation through the body's setter, which takes it.
b2Body* PhysicsKit_CreateBody(b2World* world, const b2BodyDef& definition, CInstance* instance);
// Destroys the body with its fixtures and joints (a locked world: failed
// check, nothing destroyed). The body's fixture records are not freed.
void PhysicsKit_DestroyBody(b2World* world, b2Body* body);
// The instance the body was made for, or null.
CInstance* PhysicsKit_BodyInstance(const b2Body* body);

// Non-finite values fail and change nothing; a locked world fails.
void PhysicsKit_SetTransform(b2Body* body, b2Vec2 position, float angle);
void PhysicsKit_SetType(b2Body* body, b2BodyType type);
void PhysicsKit_SetLinearVelocity(b2Body* body, b2Vec2 velocity);
void PhysicsKit_SetAngularVelocity(b2Body* body, float velocity);
void PhysicsKit_SetLinearDamping(b2Body* body, float damping);
void PhysicsKit_SetAngularDamping(b2Body* body, float damping);
void PhysicsKit_SetAwake(b2Body* body, bool awake);
void PhysicsKit_SetBullet(b2Body* body, bool bullet);
void PhysicsKit_SetFixedRotation(b2Body* body, bool fixed);
void PhysicsKit_SetEnabled(b2Body* body, bool enabled);
// Mass, local centre and inertia about the body origin. An inertia not above
// mass x |centre|^2 on a dynamic body with fixed rotation off, or a
// non-finite value: failed check, mass data unchanged.
void PhysicsKit_SetMassData(b2Body* body, const b2MassData& data);
void PhysicsKit_ResetMassData(b2Body* body);
void PhysicsKit_ApplyForce(b2Body* body, b2Vec2 force, b2Vec2 point);
void PhysicsKit_ApplyTorque(b2Body* body, float torque);
void PhysicsKit_ApplyLinearImpulse(b2Body* body, b2Vec2 impulse, b2Vec2 point);
void PhysicsKit_ApplyAngularImpulse(b2Body* body, float impulse);

// ---- Shapes ---------------------------------------------------------------------------------

// The polygon from `count` points. Fewer than 3 or more than 8 points, points
// closer than the kit's weld distance or a degenerate hull: failed check and
// the kit's 2 x 2 m box (half extents 1) centred on the origin.
void PhysicsKit_SetPolygon(b2PolygonShape* shape, const b2Vec2* points, int32_t count);
// The chain (a loop when `closed`). Too few points (2, or 3 for a loop), or
// two neighbours closer than the kit's linear slop: failed check, false and
// the shape left empty (binding it makes no fixture).
bool PhysicsKit_SetChain(b2ChainShape* shape, const b2Vec2* points, int32_t count, bool closed);
// Moves the geometry only: a circle's centre, an edge's vertices, each
// polygon vertex (normals and centroid kept), each chain vertex.
void PhysicsKit_TranslateShape(b2Shape* shape, b2Vec2 by);
// The first children of the two shapes overlap at those transforms.
bool PhysicsKit_TestOverlap(const b2Shape* a, const b2Transform& at, const b2Shape* b, const b2Transform& bt);

// ---- Fixtures -------------------------------------------------------------------------------

// One bound fixture as the engine sees it. `parts` are the kit fixtures: one,
// or two for a chain (its two windings). Every part's user data points here.
struct PhysicsFixtureRecord
{
    b2Fixture* parts[2];
    int32_t partCount;
    uint32_t categoryBits;
    uint32_t maskBits;
    int16_t groupIndex;
    CPhysicsObject* object; // the owner, or null
    int32_t number;         // the owner's fixture number, or -1
};

// A new record with the definition's fixture (the definition's filter is
// ignored: category, mask and group are given). Null after a failed check
// (locked world, negative or non-finite density, a negative friction, an
// empty chain or another unusable shape, a dynamic body that would be left
// without inertia about its centre); the caller
// owns the record and frees it with PhysicsKit_DestroyFixture or, once the
// body is gone, PhysicsKit_FreeFixtureRecord.
PhysicsFixtureRecord* PhysicsKit_CreateFixture(b2Body* body, const b2FixtureDef& definition, uint32_t categoryBits,
                                               uint32_t maskBits, int16_t groupIndex);
// Destroys the record's kit fixtures on the body and frees the record.
void PhysicsKit_DestroyFixture(b2Body* body, PhysicsFixtureRecord* record);
// Frees a record whose kit fixtures went with their body.
void PhysicsKit_FreeFixtureRecord(PhysicsFixtureRecord* record);
// The record of a kit fixture, or null.
PhysicsFixtureRecord* PhysicsKit_FixtureRecord(const b2Fixture* fixture);
// New filter bits; contacts are re-filtered on the next step.
void PhysicsKit_SetFilter(PhysicsFixtureRecord* record, uint32_t categoryBits, uint32_t maskBits, int16_t groupIndex);
// Material of every part; a negative friction or density, or a non-finite
// value: failed check, unchanged.
void PhysicsKit_SetFriction(PhysicsFixtureRecord* record, float friction);
void PhysicsKit_SetDensity(PhysicsFixtureRecord* record, float density);
void PhysicsKit_SetRestitution(PhysicsFixtureRecord* record, float restitution);
// The filter's decision for two records (null: no collision).
bool PhysicsKit_ShouldCollide(const PhysicsFixtureRecord* a, const PhysicsFixtureRecord* b);

// ---- Joints ---------------------------------------------------------------------------------

// The joint; null after a failed check: the two bodies are one body, a
// locked world, limits with lower above upper, a negative or non-finite
// value the library refuses, a pulley ratio of 0 or less, a gear over joints
// that are neither revolute nor prismatic.
b2Joint* PhysicsKit_CreateJoint(b2World* world, const b2JointDef& definition);
void PhysicsKit_DestroyJoint(b2World* world, b2Joint* joint);
// A distance joint with minimum 0 and maximum `maxLength` (metres) between
// the two local anchors: the rope.
b2Joint* PhysicsKit_CreateRope(b2World* world, b2Body* a, b2Body* b, b2Vec2 localAnchorA, b2Vec2 localAnchorB,
                               float maxLength, bool collideConnected);
// Pulley definition; a ratio of 0 or less (or not finite): failed check, false.
bool PhysicsKit_InitPulley(b2PulleyJointDef* definition, b2Body* a, b2Body* b, b2Vec2 groundA, b2Vec2 groundB,
                           b2Vec2 anchorA, b2Vec2 anchorB, float ratio);
// Spring of a distance, wheel or weld joint from frequency (hertz) and
// damping ratio. A distance joint of frequency 0 is rigid at its length; with
// a frequency it is a spring without limits (minimum 0, maximum the kit's
// largest).
void PhysicsKit_SetSpring(b2Joint* joint, float frequency, float dampingRatio);
void PhysicsKit_SetSpringDefinition(b2JointDef* definition, float frequency, float dampingRatio);
// A distance joint's length; a rigid one also takes it as minimum and
// maximum. A rope's maximum length.
void PhysicsKit_SetDistanceLength(b2DistanceJoint* joint, float length, bool rigid);
void PhysicsKit_SetRopeLength(b2DistanceJoint* joint, float maxLength);
// Lower above upper: failed check, unchanged.
void PhysicsKit_SetRevoluteLimits(b2RevoluteJoint* joint, float lower, float upper);
void PhysicsKit_EnableRevoluteLimit(b2RevoluteJoint* joint, bool enable);
void PhysicsKit_EnableMotor(b2Joint* joint, bool enable);
void PhysicsKit_SetMotorSpeed(b2Joint* joint, float speed);
void PhysicsKit_SetMaxMotorTorque(b2Joint* joint, float torque);
void PhysicsKit_SetMaxMotorForce(b2PrismaticJoint* joint, float force);
// Negative or non-finite: failed check, unchanged.
void PhysicsKit_SetFrictionMaxForce(b2FrictionJoint* joint, float force);
void PhysicsKit_SetFrictionMaxTorque(b2FrictionJoint* joint, float torque);

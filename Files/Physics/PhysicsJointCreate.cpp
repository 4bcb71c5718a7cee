// The nine joint creators of a world. Each wakes both bodies, fills the kit's
// definition from room values (times the world's scale) and enters the new
// joint in the joint table; the result is the new id, or -1 when the kit
// refused the joint.
#include "Files/Physics/Physics.h"

namespace
{

// Builds joints between two bodies from script values. Each creator wakes the bodies, fills a
// Box2D definition or asks the kit for a rope, hands the result to AddJoint and turns the returned
// record into an id. Positions and distances given in room units are multiplied by scale, limit
// angles go from degrees to radians, and forces, torques and motor speeds pass through unchanged.
// Distance, wheel and weld joints also store their spring values in the record, where later reads
// and writes find them.
constexpr float kDegreesToRadians = b2_pi / 180.0f;
// Table ids start at 1, so -1 can't be mistaken for a joint.
constexpr int32_t kNoJoint = -1;

// Runs before a creator's checks, so the bodies are woken even when the result is -1. Both objects
// must be non-null and have a body.
void WakeBoth(CPhysicsObject* a, CPhysicsObject* b)
{
    PhysicsKit_SetAwake(a->body, true);
    PhysicsKit_SetAwake(b->body, true);
}

int32_t IdOf(const CPhysicsJoint* record)
{
    return record != nullptr ? record->id : kNoJoint;
}

// The record of a new joint that keeps the script's spring values.
int32_t IdWithSpring(CPhysicsJoint* record, float frequency, float dampingRatio)
{
    // AddJoint returns null when the kit made no joint, so there is no record to hold the spring.
    if (record == nullptr)
        return kNoJoint;
    record->frequency = frequency;
    record->dampingRatio = dampingRatio;
    return record->id;
}

// Asks the Box2D joint itself, not the record's kind. Box2D gears accept only these two types.
bool Revolving(const b2Joint* joint)
{
    return joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint;
}

} // namespace

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                           bool collide)
{
    WakeBoth(a, b);
    b2DistanceJointDef definition;
    // Initialize takes world anchors and derives the length from their distance: anchors 50 room
    // units apart at scale 0.1 give 5 metres.
    definition.Initialize(a->body, b->body, scale * anchorA, scale * anchorB);
    // Zero stiffness and damping, with the frequency 0 stored below, mark the joint as rigid; a
    // later length write tests that stored frequency.
    definition.stiffness = 0.0f;
    definition.damping = 0.0f;
    definition.collideConnected = collide;
    return IdWithSpring(AddJoint(definition, kPhysicsJointDistance), 0.0f, 0.0f);
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                       float maxLength, bool collide)
{
    WakeBoth(a, b);
    // The rope call wants body-local anchors, so the inverse transform is applied after scaling.
    // For an unrotated body at (3, 0), the world point (5, 0) becomes (2, 0).
    b2Vec2 localA = b2MulT(a->body->GetTransform(), scale * anchorA);
    b2Vec2 localB = b2MulT(b->body->GetTransform(), scale * anchorB);
    // The length is scaled here, 100 room units at scale 0.1 giving 10 metres, whereas a later
    // write of the maximum length is taken as metres.
    b2Joint* rope = PhysicsKit_CreateRope(world, a->body, b->body, localA, localB, maxLength * scale, collide);
    return IdOf(AddJoint(rope, kPhysicsJointRope));
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float lower,
                                           float upper, bool enableLimit, float maxMotorTorque, float motorSpeed,
                                           bool enableMotor, bool collide)
{
    WakeBoth(a, b);
    b2RevoluteJointDef definition;
    definition.Initialize(a->body, b->body, scale * anchor);
    definition.enableLimit = enableLimit;
    // 90 degrees becomes about 1.571 radians. The kit refuses a lower limit above the upper one,
    // and the result is then -1.
    definition.lowerAngle = lower * kDegreesToRadians;
    definition.upperAngle = upper * kDegreesToRadians;
    definition.enableMotor = enableMotor;
    definition.maxMotorTorque = maxMotorTorque;
    definition.motorSpeed = motorSpeed;
    definition.collideConnected = collide;
    return IdOf(AddJoint(definition, kPhysicsJointRevolute));
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis,
                                            float lower, float upper, bool enableLimit, float maxMotorForce,
                                            float motorSpeed, bool enableMotor, bool collide)
{
    WakeBoth(a, b);
    b2PrismaticJointDef definition;
    // The axis is a direction, so it is not multiplied by scale; the anchor is a position and is.
    definition.Initialize(a->body, b->body, scale * anchor, axis);
    definition.enableLimit = enableLimit;
    // Limits are distances along the axis: -50 to 50 room units at scale 0.1 become -5 to 5
    // metres.
    definition.lowerTranslation = lower * scale;
    definition.upperTranslation = upper * scale;
    definition.enableMotor = enableMotor;
    definition.maxMotorForce = maxMotorForce;
    definition.motorSpeed = motorSpeed;
    definition.collideConnected = collide;
    return IdOf(AddJoint(definition, kPhysicsJointPrismatic));
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 groundA, b2Vec2 groundB,
                                         b2Vec2 localAnchorA, b2Vec2 localAnchorB, float ratio, bool collide)
{
    WakeBoth(a, b);
    // These anchors are body-local and already in metres, so they are only transformed to world
    // space; the ground anchors below are room positions and need scale.
    b2Vec2 anchorA = b2Mul(a->body->GetTransform(), localAnchorA);
    b2Vec2 anchorB = b2Mul(b->body->GetTransform(), localAnchorB);
    b2PulleyJointDef definition;
    // A refused ratio, 0 for example, ends here before any joint or record exists.
    if (!PhysicsKit_InitPulley(&definition, a->body, b->body, scale * groundA, scale * groundB, anchorA, anchorB,
                               ratio))
        return kNoJoint;
    definition.collideConnected = collide;
    return IdOf(AddJoint(definition, kPhysicsJointPulley));
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis,
                                        bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                                        float dampingRatio, bool collide)
{
    WakeBoth(a, b);
    b2WheelJointDef definition;
    definition.Initialize(a->body, b->body, scale * anchor, axis);
    definition.enableMotor = enableMotor;
    definition.maxMotorTorque = maxMotorTorque;
    definition.motorSpeed = motorSpeed;
    // Comes after Initialize, which sets the definition's bodies: in Box2D the stiffness for a
    // given frequency depends on their masses.
    PhysicsKit_SetSpringDefinition(&definition, frequency, dampingRatio);
    definition.collideConnected = collide;
    return IdWithSpring(AddJoint(definition, kPhysicsJointWheel), frequency, dampingRatio);
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* first,
                                       CPhysicsJoint* second, float ratio)
{
    WakeBoth(a, b);
    // The kit couples only joints of its own world.
    if (first->world != this || second->world != this)
        return kNoJoint;
    // The record's world is compared first, then the joint types, so a pulley or weld joint gives
    // -1 without reaching the kit.
    if (!Revolving(first->joint) || !Revolving(second->joint))
        return kNoJoint;
    b2GearJointDef definition;
    definition.bodyA = a->body;
    definition.bodyB = b->body;
    definition.joint1 = first->joint;
    definition.joint2 = second->joint;
    definition.ratio = ratio;
    definition.collideConnected = false;
    return IdOf(AddJoint(definition, kPhysicsJointGear));
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float referenceAngle,
                                       float frequency, float dampingRatio, bool collide)
{
    WakeBoth(a, b);
    b2WeldJointDef definition;
    definition.Initialize(a->body, b->body, scale * anchor);
    // Replaces the angle Initialize took from the bodies' current rotation. The sign is flipped,
    // so 90 degrees is stored as about -1.571 radians, and reading the joint's angle value later
    // returns that stored number.
    definition.referenceAngle = -(referenceAngle * kDegreesToRadians);
    PhysicsKit_SetSpringDefinition(&definition, frequency, dampingRatio);
    definition.collideConnected = collide;
    return IdWithSpring(AddJoint(definition, kPhysicsJointWeld), frequency, dampingRatio);
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float maxForce,
                                           float maxTorque, bool collide)
{
    WakeBoth(a, b);
    b2FrictionJointDef definition;
    definition.Initialize(a->body, b->body, scale * anchor);
    // Both maxima go in as given; only the anchor depends on the world's scale.
    definition.maxForce = maxForce;
    definition.maxTorque = maxTorque;
    definition.collideConnected = collide;
    return IdOf(AddJoint(definition, kPhysicsJointFriction));
}

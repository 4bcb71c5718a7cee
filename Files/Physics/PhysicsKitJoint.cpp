// Joints: creation only from definitions the library accepts, destruction,
// ropes and pulleys.
#include "Files/Physics/PhysicsKitChecks.h"

#include <initializer_list>

namespace
{
// Stays silent, so a definition with several bad values gives one report, made by the caller.
bool Finite(std::initializer_list<float> values)
{
    for (float value : values)
        if (!KitFinite(value))
            return false;
    return true;
}

bool FinitePoints(std::initializer_list<b2Vec2> points)
{
    for (b2Vec2 point : points)
        if (!KitFinite(point))
            return false;
    return true;
}

// Walks the world's list and compares addresses without reading through `joint`, so even a pointer
// to a destroyed joint can be looked up. The cost grows with the number of joints.
bool JointInWorld(b2World* world, const b2Joint* joint)
{
    for (const b2Joint* each = world->GetJointList(); each != nullptr; each = each->GetNext())
        if (each == joint)
            return true;
    return false;
}

// Finite values, then nothing negative, then ordered limits.
bool ValuesPass(bool finite, bool nonNegative, bool ordered = true)
{
    // The callers work out the answers beforehand, and a NaN makes their comparisons false.
    // Testing `finite` first has such a value reported as not finite rather than as negative or
    // out of order.
    return KitCheck(finite, kKitCheckNotFinite) && KitCheck(nonNegative, kKitCheckNegative) &&
           KitCheck(ordered, kKitCheckLimits);
}

bool RevolutePasses(const b2RevoluteJointDef& d)
{
    // The limits are compared even when the definition leaves them disabled. Equal ones pass: 0.5
    // and 0.5 is accepted, 0.5 and 0.4 is not.
    return ValuesPass(FinitePoints({d.localAnchorA, d.localAnchorB}) &&
                          Finite({d.referenceAngle, d.lowerAngle, d.upperAngle, d.maxMotorTorque, d.motorSpeed}),
                      true, d.lowerAngle <= d.upperAngle);
}

bool PrismaticPasses(const b2PrismaticJointDef& d)
{
    return ValuesPass(
        FinitePoints({d.localAnchorA, d.localAnchorB, d.localAxisA}) &&
            Finite({d.referenceAngle, d.lowerTranslation, d.upperTranslation, d.maxMotorForce, d.motorSpeed}),
        true, d.lowerTranslation <= d.upperTranslation);
}

bool DistancePasses(const b2DistanceJointDef& d)
{
    // The maximum needs no sign test of its own, since 0 <= minimum <= maximum covers it: a
    // minimum of 0 with a maximum of -1 fails as unordered.
    return ValuesPass(FinitePoints({d.localAnchorA, d.localAnchorB}) &&
                          Finite({d.length, d.minLength, d.maxLength, d.stiffness, d.damping}),
                      d.length >= 0.0f && d.minLength >= 0.0f && d.stiffness >= 0.0f && d.damping >= 0.0f,
                      d.minLength <= d.maxLength);
}

bool PulleyPasses(const b2PulleyJointDef& d)
{
    // The ratio is compared once it is known to be finite, and against b2_epsilon rather than 0,
    // so a tiny positive ratio is refused too.
    return ValuesPass(FinitePoints({d.groundAnchorA, d.groundAnchorB, d.localAnchorA, d.localAnchorB}) &&
                          Finite({d.lengthA, d.lengthB, d.ratio}),
                      d.lengthA >= 0.0f && d.lengthB >= 0.0f) &&
           KitCheck(d.ratio > b2_epsilon, kKitCheckPulleyRatio);
}

bool MousePasses(const b2MouseJointDef& d)
{
    return ValuesPass(KitFinite(d.target) && Finite({d.maxForce, d.stiffness, d.damping}),
                      d.maxForce >= 0.0f && d.stiffness >= 0.0f && d.damping >= 0.0f);
}

bool GearJointUsable(b2World* world, const b2Joint* joint)
{
    // Membership is settled before GetType reads the joint, so a pointer that is not in the list
    // is not followed.
    return joint != nullptr && JointInWorld(world, joint) &&
           (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint);
}

bool GearPasses(b2World* world, const b2GearJointDef& d)
{
    return KitCheck(GearJointUsable(world, d.joint1) && GearJointUsable(world, d.joint2), kKitCheckGear) &&
           ValuesPass(KitFinite(d.ratio), true);
}

bool WheelPasses(const b2WheelJointDef& d)
{
    return ValuesPass(
        FinitePoints({d.localAnchorA, d.localAnchorB, d.localAxisA}) &&
            Finite({d.lowerTranslation, d.upperTranslation, d.maxMotorTorque, d.motorSpeed, d.stiffness, d.damping}),
        d.stiffness >= 0.0f && d.damping >= 0.0f, d.lowerTranslation <= d.upperTranslation);
}

bool WeldPasses(const b2WeldJointDef& d)
{
    return ValuesPass(FinitePoints({d.localAnchorA, d.localAnchorB}) &&
                          Finite({d.referenceAngle, d.stiffness, d.damping}),
                      d.stiffness >= 0.0f && d.damping >= 0.0f);
}

bool FrictionPasses(const b2FrictionJointDef& d)
{
    return ValuesPass(FinitePoints({d.localAnchorA, d.localAnchorB}) && Finite({d.maxForce, d.maxTorque}),
                      d.maxForce >= 0.0f && d.maxTorque >= 0.0f);
}

bool MotorPasses(const b2MotorJointDef& d)
{
    // The correction factor's range of 0 to 1 is tested in two halves: -0.1 fails as negative, 1.5
    // fails through the `ordered` argument.
    return ValuesPass(
        KitFinite(d.linearOffset) && Finite({d.angularOffset, d.maxForce, d.maxTorque, d.correctionFactor}),
        d.maxForce >= 0.0f && d.maxTorque >= 0.0f && d.correctionFactor >= 0.0f, d.correctionFactor <= 1.0f);
}

// The checks of the library's constructor for the definition's kind.
bool KindPasses(b2World* world, const b2JointDef& d)
{
    // The casts are valid just when `type` matches the object's real class. The library's
    // definition constructors set it, and callers must leave it alone.
    switch (d.type)
    {
    case e_revoluteJoint:
        return RevolutePasses(static_cast<const b2RevoluteJointDef&>(d));
    case e_prismaticJoint:
        return PrismaticPasses(static_cast<const b2PrismaticJointDef&>(d));
    case e_distanceJoint:
        return DistancePasses(static_cast<const b2DistanceJointDef&>(d));
    case e_pulleyJoint:
        return PulleyPasses(static_cast<const b2PulleyJointDef&>(d));
    case e_mouseJoint:
        return MousePasses(static_cast<const b2MouseJointDef&>(d));
    case e_gearJoint:
        return GearPasses(world, static_cast<const b2GearJointDef&>(d));
    case e_wheelJoint:
        return WheelPasses(static_cast<const b2WheelJointDef&>(d));
    case e_weldJoint:
        return WeldPasses(static_cast<const b2WeldJointDef&>(d));
    case e_frictionJoint:
        return FrictionPasses(static_cast<const b2FrictionJointDef&>(d));
    case e_motorJoint:
        return MotorPasses(static_cast<const b2MotorJointDef&>(d));
    default:
        return KitCheck(false, kKitCheckJointKind);
    }
}

bool BodiesPass(b2World* world, const b2JointDef& d)
{
    // The worlds are read once both bodies are known to exist, so this order must stay.
    return KitCheck(d.bodyA != nullptr && d.bodyB != nullptr, kKitCheckMissing) &&
           KitCheck(d.bodyA->GetWorld() == world && d.bodyB->GetWorld() == world, kKitCheckForeign) &&
           KitCheck(d.bodyA != d.bodyB, kKitCheckSameBody);
}
} // namespace

b2Joint* PhysicsKit_CreateJoint(b2World* world, const b2JointDef& definition)
{
    // BodiesPass compares against a world already known to exist, and KindPasses walks that
    // world's joint list for gears, so neither can move ahead of the first check.
    if (!KitCheckUnlocked(world) || !BodiesPass(world, definition) || !KindPasses(world, definition))
        return nullptr;
    return world->CreateJoint(&definition);
}

// A gear joint keeps pointers to the two joints it couples, so it has to be destroyed before
// either of them.
void PhysicsKit_DestroyJoint(b2World* world, b2Joint* joint)
{
    if (KitCheckUnlocked(world) && KitCheck(joint != nullptr, kKitCheckMissing) &&
        KitCheck(JointInWorld(world, joint), kKitCheckForeign))
        world->DestroyJoint(joint);
}

// A rope is a distance joint with no spring and a range from 0 to `maxLength`. With 5, bodies
// whose anchors are 2 apart feel nothing, and at 5 the joint stops them from parting further. A
// bad length or a missing body is caught in PhysicsKit_CreateJoint.
b2Joint* PhysicsKit_CreateRope(b2World* world, b2Body* a, b2Body* b, b2Vec2 localAnchorA, b2Vec2 localAnchorB,
                               float maxLength, bool collideConnected)
{
    b2DistanceJointDef definition;
    definition.bodyA = a;
    definition.bodyB = b;
    definition.localAnchorA = localAnchorA;
    definition.localAnchorB = localAnchorB;
    definition.length = maxLength;
    definition.minLength = 0.0f;
    definition.maxLength = maxLength;
    definition.stiffness = 0.0f;
    definition.damping = 0.0f;
    definition.collideConnected = collideConnected;
    return PhysicsKit_CreateJoint(world, definition);
}

bool PhysicsKit_InitPulley(b2PulleyJointDef* definition, b2Body* a, b2Body* b, b2Vec2 groundA, b2Vec2 groundB,
                           b2Vec2 anchorA, b2Vec2 anchorB, float ratio)
{
    // The tests finish before Initialize writes anything, so a false result leaves the definition
    // as it was.
    if (!KitCheck(definition != nullptr && a != nullptr && b != nullptr, kKitCheckMissing) ||
        !KitCheck(FinitePoints({groundA, groundB, anchorA, anchorB}) && KitFinite(ratio), kKitCheckNotFinite) ||
        !KitCheck(ratio > b2_epsilon, kKitCheckPulleyRatio))
        return false;
    // The rope lengths come from the world points: ground (0, 10) and anchor (0, 4) give 6. The
    // body anchors are converted at the current transforms, so the bodies must be in place first.
    definition->Initialize(a, b, groundA, groundB, anchorA, anchorB, ratio);
    return true;
}

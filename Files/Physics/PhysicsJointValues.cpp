// The value codes scripts read and write on a joint, and its motor switch.
//
// Positions and lengths read leave the world times 1 / scale; the lengths a
// script writes (codes 15 and 22) are taken as metres, unconverted. A code a
// joint's kind does not have reads 0 and writes nothing.
#include "Files/Physics/Physics.h"

namespace
{

// Lets scripts read and write joint properties through numeric codes. The two entry points at the
// end switch on the code and pass the record to a helper, which checks the joint's kind before
// casting the Box2D joint to its concrete type. Reads come from the Box2D joint, except spring
// values, which live in the record; writes go through the kit. Units differ by code: positions and
// lengths are read in room units and revolute limits use degrees, while other angles, speeds and
// forces are passed unconverted.
constexpr float kRadiansToDegrees = 180.0f / b2_pi;
constexpr float kDegreesToRadians = b2_pi / 180.0f;
// Scripts pass switches as floats: 1 turns the limit on, while 0 and exactly 0.5 turn it off.
constexpr float kSwitchThreshold = 0.5f;

// The numbers are what scripts pass in, so changing one changes what existing scripts read or
// write. The order matters too: the anchor read compares against kAnchorAY to choose the body.
enum JointValueCode : int32_t
{
    kAnchorAX = 0,
    kAnchorAY = 1,
    kAnchorBX = 2,
    kAnchorBY = 3,
    kReactionForceX = 4,
    kReactionForceY = 5,
    kReactionTorque = 6,
    kMotorSpeed = 7,
    kAngle = 8,
    kMotorTorque = 9,
    kMaxMotorTorque = 10,
    kTranslation = 11,
    kJointSpeed = 12,
    kMotorForce = 13,
    kMaxMotorForce = 14,
    // Read for distance and pulley joints, but written only for distance joints.
    kLength1 = 15,
    kLength2 = 16,
    kDampingRatio = 17,
    kFrequency = 18,
    kLowerAngleLimit = 19,
    kUpperAngleLimit = 20,
    kLimitEnabled = 21,
    kMaxLength = 22,
    kMaxTorque = 23,
    kMaxForce = 24,
};

// The time step of a world's update (the kit's "inverse time step" argument
// as the engine passes it); 0 for a world without updates.
float TimeStep(const CPhysicsWorld* world)
{
    // An update speed of 60 gives about 0.0167. Box2D multiplies the joint's impulse by this
    // argument, so a step of 0 makes the reaction and motor force readings 0.
    if (world == nullptr || world->updateSpeed <= 0)
        return 0.0f;
    return 1.0f / static_cast<float>(world->updateSpeed);
}

// The reaction queries take the current room's world's step; without one,
// the joint's own.
float ReactionTimeStep(const CPhysicsJoint* record)
{
    // The same joint can therefore read differently when the current room's world has another
    // update speed. Motor torque and motor force use the joint's own world instead.
    const CPhysicsWorld* current = Physics_CurrentWorld();
    return TimeStep(current != nullptr ? current : record->world);
}

// Guards the motor switch and the speed write, so joints of other kinds never reach those kit
// calls.
bool HasMotor(int32_t kind)
{
    return kind == kPhysicsJointRevolute || kind == kPhysicsJointPrismatic || kind == kPhysicsJointWheel;
}

bool HasSpring(int32_t kind)
{
    // A rope is left out although it is a Box2D distance joint underneath: the kit's spring
    // setting would replace the limits that make it a rope.
    return kind == kPhysicsJointDistance || kind == kPhysicsJointWheel || kind == kPhysicsJointWeld;
}

// Box2D doesn't simulate sleeping bodies, so a motor change would have no effect on them until
// something else woke them.
void WakeBodies(b2Joint* joint)
{
    PhysicsKit_SetAwake(joint->GetBodyA(), true);
    PhysicsKit_SetAwake(joint->GetBodyB(), true);
}

// The cast is unchecked, so the caller must have tested the record's kind. A rope record is cast
// to b2DistanceJoint.
template <typename Joint> Joint* As(const CPhysicsJoint* record)
{
    return static_cast<Joint*>(record->joint);
}

float AnchorValue(const CPhysicsJoint* record, int32_t code)
{
    const b2Joint* joint = record->joint;
    // Codes 0 and 1 belong to body A, 2 and 3 to body B; the next line picks x or y.
    b2Vec2 anchor = code <= kAnchorAY ? joint->GetAnchorA() : joint->GetAnchorB();
    float metres = (code == kAnchorAX || code == kAnchorBX) ? anchor.x : anchor.y;
    // At scale 0.1 an anchor at 5 metres reads as 50 room units.
    return metres / record->world->scale;
}

float ReactionValue(const CPhysicsJoint* record, int32_t code)
{
    float step = ReactionTimeStep(record);
    if (code == kReactionTorque)
        return record->joint->GetReactionTorque(step);
    // The force is not converted by the world's scale.
    b2Vec2 force = record->joint->GetReactionForce(step);
    return code == kReactionForceX ? force.x : force.y;
}

// Radians per second for revolute and wheel motors, metres per second for prismatic ones.
float MotorSpeed(const CPhysicsJoint* record)
{
    switch (record->kind)
    {
    case kPhysicsJointRevolute:
        return As<b2RevoluteJoint>(record)->GetMotorSpeed();
    case kPhysicsJointPrismatic:
        return As<b2PrismaticJoint>(record)->GetMotorSpeed();
    case kPhysicsJointWheel:
        return As<b2WheelJoint>(record)->GetMotorSpeed();
    default:
        return 0.0f;
    }
}

// Both results are in radians, unlike the revolute limits. A revolute joint gives its current
// angle, a weld its fixed reference angle, which does not follow the bodies.
float AngleValue(const CPhysicsJoint* record)
{
    if (record->kind == kPhysicsJointRevolute)
        return As<b2RevoluteJoint>(record)->GetJointAngle();
    if (record->kind == kPhysicsJointWeld)
        return As<b2WeldJoint>(record)->GetReferenceAngle();
    return 0.0f;
}

// Only the current torque depends on the step; the maximum is the value that was set.
float MotorTorque(const CPhysicsJoint* record, bool maximum)
{
    float step = TimeStep(record->world);
    if (record->kind == kPhysicsJointRevolute)
    {
        b2RevoluteJoint* joint = As<b2RevoluteJoint>(record);
        return maximum ? joint->GetMaxMotorTorque() : joint->GetMotorTorque(step);
    }
    if (record->kind == kPhysicsJointWheel)
    {
        b2WheelJoint* joint = As<b2WheelJoint>(record);
        return maximum ? joint->GetMaxMotorTorque() : joint->GetMotorTorque(step);
    }
    return 0.0f;
}

// A distance along the joint's axis, divided by scale to return room units.
float TranslationValue(const CPhysicsJoint* record)
{
    if (record->kind == kPhysicsJointPrismatic)
        return As<b2PrismaticJoint>(record)->GetJointTranslation() / record->world->scale;
    if (record->kind == kPhysicsJointWheel)
        return As<b2WheelJoint>(record)->GetJointTranslation() / record->world->scale;
    return 0.0f;
}

// The meaning depends on the kind: metres per second along a prismatic axis, not scaled to room
// units, but radians per second for a wheel. A revolute joint reads 0.
float JointSpeed(const CPhysicsJoint* record)
{
    if (record->kind == kPhysicsJointPrismatic)
        return As<b2PrismaticJoint>(record)->GetJointSpeed();
    if (record->kind == kPhysicsJointWheel)
        return As<b2WheelJoint>(record)->GetJointAngularSpeed();
    return 0.0f;
}

float PrismaticValue(const CPhysicsJoint* record, int32_t code)
{
    if (record->kind != kPhysicsJointPrismatic)
        return 0.0f;
    b2PrismaticJoint* joint = As<b2PrismaticJoint>(record);
    return code == kMotorForce ? joint->GetMotorForce(TimeStep(record->world)) : joint->GetMaxMotorForce();
}

float LengthValue(const CPhysicsJoint* record, int32_t code)
{
    float scale = record->world->scale;
    // A distance joint has one length, so code 16 on it falls through to the pulley test and reads
    // 0.
    if (code == kLength1 && record->kind == kPhysicsJointDistance)
        return As<b2DistanceJoint>(record)->GetLength() / scale;
    if (record->kind != kPhysicsJointPulley)
        return 0.0f;
    b2PulleyJoint* joint = As<b2PulleyJoint>(record);
    return (code == kLength1 ? joint->GetLengthA() : joint->GetLengthB()) / scale;
}

float RevoluteLimitValue(const CPhysicsJoint* record, int32_t code)
{
    if (record->kind != kPhysicsJointRevolute)
        return 0.0f;
    b2RevoluteJoint* joint = As<b2RevoluteJoint>(record);
    if (code == kLimitEnabled)
        return joint->IsLimitEnabled() ? 1.0f : 0.0f;
    // A limit of about 1.571 radians reads as 90.
    return (code == kLowerAngleLimit ? joint->GetLowerLimit() : joint->GetUpperLimit()) * kRadiansToDegrees;
}

float FrictionValue(const CPhysicsJoint* record, int32_t code)
{
    if (record->kind != kPhysicsJointFriction)
        return 0.0f;
    b2FrictionJoint* joint = As<b2FrictionJoint>(record);
    return code == kMaxTorque ? joint->GetMaxTorque() : joint->GetMaxForce();
}

float SpringValue(const CPhysicsJoint* record, int32_t code)
{
    if (!HasSpring(record->kind))
        return 0.0f;
    // Returns the frequency and ratio the script gave, because the Box2D joint holds stiffness and
    // damping instead.
    return code == kFrequency ? record->frequency : record->dampingRatio;
}

void SetSpringValue(CPhysicsJoint* record, int32_t code, float value)
{
    if (!HasSpring(record->kind))
        return;
    if (code == kFrequency)
        record->frequency = value;
    else
        record->dampingRatio = value;
    // Both values are sent even when one changed, since the kit sets the spring from the pair; the
    // record is updated first so that it supplies the new one.
    PhysicsKit_SetSpring(record->joint, record->frequency, record->dampingRatio);
}

void SetRevoluteValue(CPhysicsJoint* record, int32_t code, float value)
{
    if (record->kind != kPhysicsJointRevolute)
        return;
    b2RevoluteJoint* joint = As<b2RevoluteJoint>(record);
    // Each limit write passes the other limit back as it stands, and the kit refuses lower above
    // upper. To move 0 to 45 degrees up to 90 to 120, the upper limit must be written first;
    // writing 90 as the lower one first changes nothing.
    if (code == kLimitEnabled)
        PhysicsKit_EnableRevoluteLimit(joint, value > kSwitchThreshold);
    else if (code == kLowerAngleLimit)
        PhysicsKit_SetRevoluteLimits(joint, value * kDegreesToRadians, joint->GetUpperLimit());
    else
        PhysicsKit_SetRevoluteLimits(joint, joint->GetLowerLimit(), value * kDegreesToRadians);
}

void SetMotorValue(CPhysicsJoint* record, int32_t code, float value)
{
    // Only a speed write wakes the bodies here; the two maxima are passed on without that.
    if (code == kMotorSpeed && HasMotor(record->kind))
    {
        WakeBodies(record->joint);
        PhysicsKit_SetMotorSpeed(record->joint, value);
    }
    else if (code == kMaxMotorTorque && (record->kind == kPhysicsJointRevolute || record->kind == kPhysicsJointWheel))
        PhysicsKit_SetMaxMotorTorque(record->joint, value);
    else if (code == kMaxMotorForce && record->kind == kPhysicsJointPrismatic)
        PhysicsKit_SetMaxMotorForce(As<b2PrismaticJoint>(record), value);
}

void SetLengthValue(CPhysicsJoint* record, int32_t code, float value)
{
    // The last argument says whether the joint is rigid. With a stored frequency of 0 the kit also
    // moves its minimum and maximum to the new length; with a spring only the length changes.
    // Writing 5 at scale 0.1 reads back as 50.
    if (code == kLength1 && record->kind == kPhysicsJointDistance)
        PhysicsKit_SetDistanceLength(As<b2DistanceJoint>(record), value, record->frequency == 0.0f);
    else if (code == kMaxLength && record->kind == kPhysicsJointRope)
        PhysicsKit_SetRopeLength(As<b2DistanceJoint>(record), value);
}

void SetFrictionValue(CPhysicsJoint* record, int32_t code, float value)
{
    if (record->kind != kPhysicsJointFriction)
        return;
    // Only codes 23 and 24 arrive here, so the else branch is the maximum force.
    if (code == kMaxTorque)
        PhysicsKit_SetFrictionMaxTorque(As<b2FrictionJoint>(record), value);
    else
        PhysicsKit_SetFrictionMaxForce(As<b2FrictionJoint>(record), value);
}

} // namespace

// Kinds without a motor are ignored before their bodies are woken, so the call leaves such joints
// untouched.
void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool enable)
{
    if (!HasMotor(joint->kind))
        return;
    WakeBodies(joint->joint);
    PhysicsKit_EnableMotor(joint->joint, enable);
}

// The record must not be null; finding it by id is the caller's task. Codes that share a helper
// are told apart again inside it, so a new code needs both a case here and handling there.
float PhysicsJoint_GetValue(CPhysicsJoint* joint, int32_t code)
{
    switch (code)
    {
    case kAnchorAX:
    case kAnchorAY:
    case kAnchorBX:
    case kAnchorBY:
        return AnchorValue(joint, code);
    case kReactionForceX:
    case kReactionForceY:
    case kReactionTorque:
        return ReactionValue(joint, code);
    case kMotorSpeed:
        return MotorSpeed(joint);
    case kAngle:
        return AngleValue(joint);
    case kMotorTorque:
    case kMaxMotorTorque:
        return MotorTorque(joint, code == kMaxMotorTorque);
    case kTranslation:
        return TranslationValue(joint);
    case kJointSpeed:
        return JointSpeed(joint);
    case kMotorForce:
    case kMaxMotorForce:
        return PrismaticValue(joint, code);
    case kLength1:
    case kLength2:
        return LengthValue(joint, code);
    case kDampingRatio:
    case kFrequency:
        return SpringValue(joint, code);
    case kLowerAngleLimit:
    case kUpperAngleLimit:
    case kLimitEnabled:
        return RevoluteLimitValue(joint, code);
    case kMaxLength:
        // The kind test comes before the cast, and it also keeps an ordinary distance joint from
        // reporting its own maximum here.
        return joint->kind == kPhysicsJointRope ? As<b2DistanceJoint>(joint)->GetMaxLength() / joint->world->scale
                                                : 0.0f;
    case kMaxTorque:
    case kMaxForce:
        return FrictionValue(joint, code);
    default:
        return 0.0f;
    }
}

// Nothing is reported back: a write that doesn't fit the joint's kind is dropped in the helper.
// Codes 0 to 6, 8, 9, 11 to 13 and 16 can only be read and end in the default case.
void PhysicsJoint_SetValue(CPhysicsJoint* joint, int32_t code, float value)
{
    switch (code)
    {
    case kMotorSpeed:
    case kMaxMotorTorque:
    case kMaxMotorForce:
        SetMotorValue(joint, code, value);
        break;
    case kLength1:
    case kMaxLength:
        SetLengthValue(joint, code, value);
        break;
    case kDampingRatio:
    case kFrequency:
        SetSpringValue(joint, code, value);
        break;
    case kLowerAngleLimit:
    case kUpperAngleLimit:
    case kLimitEnabled:
        SetRevoluteValue(joint, code, value);
        break;
    case kMaxTorque:
    case kMaxForce:
        SetFrictionValue(joint, code, value);
        break;
    default:
        break; // read-only codes and unknown codes
    }
}

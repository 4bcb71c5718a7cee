// Joint settings: springs from frequency and damping ratio, lengths, limits,
// motors and friction.
#include "Files/Physics/PhysicsKitChecks.h"

namespace
{
// Zero passes for both values; a frequency of 0 asks for no spring.
bool SpringValuesPass(float frequency, float dampingRatio)
{
    return KitCheck(KitFinite(frequency) && KitFinite(dampingRatio), kKitCheckNotFinite) &&
           KitCheck(frequency >= 0.0f && dampingRatio >= 0.0f, kKitCheckNegative);
}

// Makes the distance joint rigid at `length`: minimum and maximum equal it.
void MakeRigid(b2DistanceJoint* joint, float length)
{
    // The library keeps the minimum from rising above the maximum and the maximum from falling
    // below the minimum. Going from 2 to 5, a minimum set first would stay at 2; going from 5 to
    // 2, a maximum set first would stay at 5. Opening the maximum wide makes both directions work.
    joint->SetMaxLength(kKitLargestLength);
    joint->SetMinLength(length);
    joint->SetMaxLength(length);
}

void SpringOfDistance(b2DistanceJoint* joint, float frequency, float dampingRatio)
{
    float stiffness = 0.0f;
    float damping = 0.0f;
    // The stiffness is the pair's effective mass times (2 pi frequency) squared. A mass of 2 on a
    // static body at 0.5 Hz gives about 2 * 9.87 = 19.7. The masses are read now, so a later mass
    // change needs another call.
    if (frequency > 0.0f)
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
    // The spring acts just while the minimum is below the maximum, so a joint that was rigid has
    // to be widened. Without a spring it becomes rigid at its rest length, not at the bodies'
    // present distance.
    if (frequency > 0.0f)
    {
        joint->SetMinLength(0.0f);
        joint->SetMaxLength(kKitLargestLength);
    }
    else
        MakeRigid(joint, joint->GetLength());
}

// These are plain fields without clamping, so their order is free. `length` must be set
// beforehand, though, because at frequency 0 both bounds copy it.
void SpringOfDistanceDefinition(b2DistanceJointDef* d, float frequency, float dampingRatio)
{
    d->stiffness = 0.0f;
    d->damping = 0.0f;
    if (frequency > 0.0f)
    {
        b2LinearStiffness(d->stiffness, d->damping, frequency, dampingRatio, d->bodyA, d->bodyB);
        d->minLength = 0.0f;
        d->maxLength = kKitLargestLength;
    }
    else
    {
        d->minLength = d->length;
        d->maxLength = d->length;
    }
}

bool LengthPasses(const b2DistanceJoint* joint, float length)
{
    return KitCheck(joint != nullptr, kKitCheckMissing) && KitCheck(KitFinite(length), kKitCheckNotFinite) &&
           KitCheck(length >= 0.0f, kKitCheckNegative);
}

// The motor functions below treat whatever is neither revolute nor prismatic as a wheel joint. A
// kind added here needs its own branch there, or it would be cast to the wrong class.
bool HasMotor(const b2Joint* joint)
{
    return joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint ||
           joint->GetType() == e_wheelJoint;
}

bool MotorJointPasses(const b2Joint* joint, float value)
{
    return KitCheck(joint != nullptr, kKitCheckMissing) && KitCheck(HasMotor(joint), kKitCheckJointKind) &&
           KitCheck(KitFinite(value), kKitCheckNotFinite);
}

bool FrictionValuePasses(const b2FrictionJoint* joint, float value)
{
    return KitCheck(joint != nullptr, kKitCheckMissing) && KitCheck(KitFinite(value), kKitCheckNotFinite) &&
           KitCheck(value >= 0.0f, kKitCheckNegative);
}
} // namespace

void PhysicsKit_SetSpring(b2Joint* joint, float frequency, float dampingRatio)
{
    if (!KitCheck(joint != nullptr, kKitCheckMissing) || !SpringValuesPass(frequency, dampingRatio))
        return;
    float stiffness = 0.0f;
    float damping = 0.0f;
    switch (joint->GetType())
    {
    case e_distanceJoint:
        SpringOfDistance(static_cast<b2DistanceJoint*>(joint), frequency, dampingRatio);
        break;
    case e_wheelJoint:
        // Frequency 0 gives a stiffness and damping of 0, which leaves the wheel without a
        // suspension spring.
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
        break;
    case e_weldJoint:
        // Works from the bodies' rotational inertia instead of their mass. With a stiffness of 0
        // the weld holds its angle rigidly.
        b2AngularStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
        break;
    default:
        PhysicsKit_Fail(kKitCheckJointKind);
        break;
    }
}

void PhysicsKit_SetSpringDefinition(b2JointDef* definition, float frequency, float dampingRatio)
{
    // The bodies must already be in the definition, because their mass or inertia sets the
    // stiffness.
    if (!KitCheck(definition != nullptr && definition->bodyA != nullptr && definition->bodyB != nullptr,
                  kKitCheckMissing) ||
        !SpringValuesPass(frequency, dampingRatio))
        return;
    switch (definition->type)
    {
    case e_distanceJoint:
        SpringOfDistanceDefinition(static_cast<b2DistanceJointDef*>(definition), frequency, dampingRatio);
        break;
    case e_wheelJoint:
    {
        auto* wheel = static_cast<b2WheelJointDef*>(definition);
        b2LinearStiffness(wheel->stiffness, wheel->damping, frequency, dampingRatio, wheel->bodyA, wheel->bodyB);
        break;
    }
    case e_weldJoint:
    {
        auto* weld = static_cast<b2WeldJointDef*>(definition);
        b2AngularStiffness(weld->stiffness, weld->damping, frequency, dampingRatio, weld->bodyA, weld->bodyB);
        break;
    }
    default:
        PhysicsKit_Fail(kKitCheckJointKind);
        break;
    }
}

// A rigid joint is held by its minimum and maximum, not by its rest length, so `rigid` moves those
// as well. Without it the range stays and just the spring's rest length changes.
void PhysicsKit_SetDistanceLength(b2DistanceJoint* joint, float length, bool rigid)
{
    if (!LengthPasses(joint, length))
        return;
    joint->SetLength(length);
    if (rigid)
        MakeRigid(joint, length);
}

void PhysicsKit_SetRopeLength(b2DistanceJoint* joint, float maxLength)
{
    if (!LengthPasses(joint, maxLength))
        return;
    joint->SetLength(maxLength);
    // The minimum is left alone and the library will not put the maximum below it. Ropes from
    // PhysicsKit_CreateRope ask for a minimum of 0, which leaves room to shorten them.
    joint->SetMaxLength(maxLength);
}

void PhysicsKit_SetRevoluteLimits(b2RevoluteJoint* joint, float lower, float upper)
{
    if (KitCheck(joint != nullptr, kKitCheckMissing) &&
        KitCheck(KitFinite(lower) && KitFinite(upper), kKitCheckNotFinite) && KitCheck(lower <= upper, kKitCheckLimits))
        joint->SetLimits(lower, upper);
}

void PhysicsKit_EnableRevoluteLimit(b2RevoluteJoint* joint, bool enable)
{
    if (KitCheck(joint != nullptr, kKitCheckMissing))
        joint->EnableLimit(enable);
}

void PhysicsKit_EnableMotor(b2Joint* joint, bool enable)
{
    // There is no value to test here; 0.0f always passes as finite, which leaves the null and kind
    // checks.
    if (!MotorJointPasses(joint, 0.0f))
        return;
    if (joint->GetType() == e_revoluteJoint)
        static_cast<b2RevoluteJoint*>(joint)->EnableMotor(enable);
    else if (joint->GetType() == e_prismaticJoint)
        static_cast<b2PrismaticJoint*>(joint)->EnableMotor(enable);
    else
        static_cast<b2WheelJoint*>(joint)->EnableMotor(enable);
}

void PhysicsKit_SetMotorSpeed(b2Joint* joint, float speed)
{
    if (!MotorJointPasses(joint, speed))
        return;
    if (joint->GetType() == e_revoluteJoint)
        static_cast<b2RevoluteJoint*>(joint)->SetMotorSpeed(speed);
    else if (joint->GetType() == e_prismaticJoint)
        static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(speed);
    else
        static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(speed);
}

void PhysicsKit_SetMaxMotorTorque(b2Joint* joint, float torque)
{
    // A prismatic motor is bounded by a force, not a torque, so it is refused here and has
    // PhysicsKit_SetMaxMotorForce instead. MotorJointPasses runs first because GetType needs a
    // joint.
    if (!MotorJointPasses(joint, torque) || !KitCheck(joint->GetType() != e_prismaticJoint, kKitCheckJointKind))
        return;
    if (joint->GetType() == e_revoluteJoint)
        static_cast<b2RevoluteJoint*>(joint)->SetMaxMotorTorque(torque);
    else
        static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(torque);
}

void PhysicsKit_SetMaxMotorForce(b2PrismaticJoint* joint, float force)
{
    if (KitCheck(joint != nullptr, kKitCheckMissing) && KitCheck(KitFinite(force), kKitCheckNotFinite))
        joint->SetMaxMotorForce(force);
}

void PhysicsKit_SetFrictionMaxForce(b2FrictionJoint* joint, float force)
{
    if (FrictionValuePasses(joint, force))
        joint->SetMaxForce(force);
}

void PhysicsKit_SetFrictionMaxTorque(b2FrictionJoint* joint, float torque)
{
    if (FrictionValuePasses(joint, torque))
        joint->SetMaxTorque(torque);
}

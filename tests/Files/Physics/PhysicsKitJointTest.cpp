// Joints through the kit: ropes as distance joints with a maximum, springs
// from frequency and damping ratio, rigid lengths, limits and motors.
#include "Files/Physics/PhysicsKitChecks.h"
#include "tests/Files/Physics/PhysicsKitTestWorld.h"

#include <numbers>

namespace
{

class PhysicsKitJoints : public PhysicsKitWorld
{
  public:
    // Puts two unit boxes 2 apart in a world without gravity, so only joints, contacts and the
    // velocities a test sets move them. The base must run first, as it creates the world.
    void SetUp() override
    {
        PhysicsKitWorld::SetUp();
        PhysicsKit_SetGravity(world, b2Vec2_zero);
        a = Box(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
        b = Box(b2_dynamicBody, b2Vec2(2.0f, 0.0f), 0.5f, 0.5f);
    }

    // A joint between the two centres, so its length starts at the bodies' present distance, 2
    // before any step.
    b2DistanceJoint* Distance(float frequency, float dampingRatio)
    {
        b2DistanceJointDef definition;
        definition.Initialize(a, b, a->GetPosition(), b->GetPosition());
        // The stiffness for a frequency depends on the masses of both bodies, so Initialize has to
        // name them first.
        PhysicsKit_SetSpringDefinition(&definition, frequency, dampingRatio);
        return static_cast<b2DistanceJoint*>(PhysicsKit_CreateJoint(world, definition));
    }

    // Distance of the centres, which equals the joint's length wherever the anchors are the
    // centres.
    float Apart() const { return b2Distance(a->GetPosition(), b->GetPosition()); }

    b2Body* a = nullptr;
    b2Body* b = nullptr;
};

TEST_F(PhysicsKitJoints, RopeReadsAsItsMaximumAndOnlyHoldsBack)
{
    auto* rope =
        static_cast<b2DistanceJoint*>(PhysicsKit_CreateRope(world, a, b, b2Vec2_zero, b2Vec2_zero, 3.0f, false));
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->GetMaxLength(), 3.0f);
    // With the least minimum and no stiffness, nothing in the joint pushes the bodies apart.
    EXPECT_EQ(rope->GetMinLength(), b2_linearSlop);
    EXPECT_EQ(rope->GetStiffness(), 0.0f);

    // At speed 3, 20 steps of 1/60 s cover 1 unit, so the boxes close from 2 to about 1, where
    // they meet; a rigid joint would have held them at 2.
    PhysicsKit_SetLinearVelocity(b, b2Vec2(-3.0f, 0.0f));
    Run(20);
    EXPECT_LT(Apart(), 1.5f);

    // Free flight would carry b about 10 units in this second, so ending near 3 shows the rope
    // pulled taut.
    PhysicsKit_SetLinearVelocity(b, b2Vec2(10.0f, 0.0f));
    Run(60);
    EXPECT_NEAR(Apart(), 3.0f, 0.02f);

    PhysicsKit_SetRopeLength(rope, 5.0f);
    EXPECT_EQ(rope->GetMaxLength(), 5.0f);
    // The rope took up the earlier outward speed, so b needs a new push to reach the longer
    // maximum.
    PhysicsKit_SetLinearVelocity(b, b2Vec2(10.0f, 0.0f));
    Run(60);
    EXPECT_NEAR(Apart(), 5.0f, 0.02f);
}

struct SpringCase
{
    const char* name;
    float frequency, dampingRatio;
};

// Each case runs twice, with the spring given in the definition and set on a finished joint, and
// must end the same way. No step is taken, so the bodies stay 2 apart for every joint.
TEST_F(PhysicsKitJoints, DistanceSpringIsRigidAtFrequencyZeroAndUnlimitedOtherwise)
{
    const SpringCase cases[] = {{"rigid", 0.0f, 0.0f}, {"spring", 2.0f, 0.5f}, {"stiff spring", 30.0f, 1.0f}};
    for (const SpringCase& c : cases)
        for (bool onJoint : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (onJoint ? " set on the joint" : " in the definition"));
            // The joint to be changed starts as a weak spring, so the values checked below can't
            // be left over from its creation.
            b2DistanceJoint* joint = onJoint ? Distance(1.0f, 0.1f) : Distance(c.frequency, c.dampingRatio);
            ASSERT_NE(joint, nullptr);
            if (onJoint)
                PhysicsKit_SetSpring(joint, c.frequency, c.dampingRatio);
            // Zero stiffness and damping are what a rigid joint is expected to have; Box2D's
            // helper supplies the values for a real frequency.
            float stiffness = 0.0f;
            float damping = 0.0f;
            if (c.frequency > 0.0f)
                b2LinearStiffness(stiffness, damping, c.frequency, c.dampingRatio, a, b);
            EXPECT_EQ(joint->GetStiffness(), stiffness);
            EXPECT_EQ(joint->GetDamping(), damping);
            EXPECT_FLOAT_EQ(joint->GetLength(), 2.0f);
            // Rigid means minimum and maximum both equal the length, here 2. A spring gets the
            // widest range, so that only its stiffness acts.
            EXPECT_FLOAT_EQ(joint->GetMinLength(), c.frequency > 0.0f ? b2_linearSlop : 2.0f);
            EXPECT_FLOAT_EQ(joint->GetMaxLength(), c.frequency > 0.0f ? kKitLargestLength : 2.0f);
            PhysicsKit_DestroyJoint(world, joint);
        }
    EXPECT_TRUE(g_kitFailures.empty());
}

TEST_F(PhysicsKitJoints, RigidLengthMovesTheBodiesApart)
{
    b2DistanceJoint* joint = Distance(0.0f, 0.0f);
    // First down from 2 to 0.5, then up to 5, past the old limits in both directions. Box2D clamps
    // a new minimum to the present maximum, so raising the minimum first would leave it at 0.5.
    PhysicsKit_SetDistanceLength(joint, 0.5f, true);
    EXPECT_EQ(joint->GetMinLength(), 0.5f);
    PhysicsKit_SetDistanceLength(joint, 5.0f, true);
    EXPECT_EQ(joint->GetLength(), 5.0f);
    EXPECT_EQ(joint->GetMinLength(), 5.0f);
    EXPECT_EQ(joint->GetMaxLength(), 5.0f);
    // In these two seconds the equal limits push the bodies from 2 out to 5.
    Run(120);
    EXPECT_NEAR(Apart(), 5.0f, 0.02f);

    PhysicsKit_SetSpring(joint, 4.0f, 0.7f);
    // With false as the last argument only the rest length changes; the maximum stays at the
    // spring's wide value.
    PhysicsKit_SetDistanceLength(joint, 3.0f, false);
    EXPECT_EQ(joint->GetLength(), 3.0f);
    EXPECT_FLOAT_EQ(joint->GetMaxLength(), kKitLargestLength);
}

// The weld's spring resists turning and is converted with the bodies' moments of inertia, the
// wheel's works along an axis and is converted with their masses. The same frequency thus gives
// different stiffness on each.
TEST_F(PhysicsKitJoints, WeldSpringIsAngularAndWheelSpringLinear)
{
    b2WeldJointDef weldDefinition;
    weldDefinition.Initialize(a, b, b2Vec2(1.0f, 0.0f));
    PhysicsKit_SetSpringDefinition(&weldDefinition, 3.0f, 0.4f);
    float stiffness = 0.0f;
    float damping = 0.0f;
    b2AngularStiffness(stiffness, damping, 3.0f, 0.4f, a, b);
    EXPECT_EQ(weldDefinition.stiffness, stiffness);
    EXPECT_EQ(weldDefinition.damping, damping);
    auto* weld = static_cast<b2WeldJoint*>(PhysicsKit_CreateJoint(world, weldDefinition));
    PhysicsKit_SetSpring(weld, 6.0f, 0.2f);
    // The helper overwrites both variables, so from here they hold the values for the second
    // setting.
    b2AngularStiffness(stiffness, damping, 6.0f, 0.2f, a, b);
    EXPECT_EQ(weld->GetStiffness(), stiffness);
    EXPECT_EQ(weld->GetDamping(), damping);

    b2WheelJointDef wheelDefinition;
    wheelDefinition.Initialize(a, b, b->GetPosition(), b2Vec2(0.0f, 1.0f));
    auto* wheel = static_cast<b2WheelJoint*>(PhysicsKit_CreateJoint(world, wheelDefinition));
    PhysicsKit_SetSpring(wheel, 5.0f, 0.9f);
    b2LinearStiffness(stiffness, damping, 5.0f, 0.9f, a, b);
    EXPECT_EQ(wheel->GetStiffness(), stiffness);
    EXPECT_EQ(wheel->GetDamping(), damping);

    b2RevoluteJointDef hinge;
    hinge.Initialize(a, b, b2Vec2(1.0f, 0.0f));
    // A hinge has no spring to set, so the call is refused for the kind of joint.
    PhysicsKit_SetSpring(PhysicsKit_CreateJoint(world, hinge), 1.0f, 1.0f);
    // The negative frequency is refused, and the wheel keeps the stiffness from frequency 5 and
    // ratio 0.9.
    PhysicsKit_SetSpring(wheel, -1.0f, 0.5f);
    EXPECT_EQ(wheel->GetStiffness(), stiffness);
    EXPECT_EQ(g_kitFailures, (std::vector<std::wstring>{kKitCheckJointKind, kKitCheckNegative}));
}

TEST_F(PhysicsKitJoints, RevoluteLimitsAndMotorReadBack)
{
    b2RevoluteJointDef definition;
    definition.Initialize(a, b, b2Vec2(1.0f, 0.0f));
    auto* hinge = static_cast<b2RevoluteJoint*>(PhysicsKit_CreateJoint(world, definition));
    const float quarter = std::numbers::pi_v<float> / 4.0f;
    PhysicsKit_SetRevoluteLimits(hinge, -quarter, quarter);
    PhysicsKit_EnableRevoluteLimit(hinge, true);
    // The motor is there to drive the hinge into its limit, so the run tests the limit as well as
    // the getters.
    PhysicsKit_EnableMotor(hinge, true);
    PhysicsKit_SetMotorSpeed(hinge, 2.0f);
    PhysicsKit_SetMaxMotorTorque(hinge, 40.0f);
    EXPECT_EQ(hinge->GetLowerLimit(), -quarter);
    EXPECT_EQ(hinge->GetUpperLimit(), quarter);
    EXPECT_TRUE(hinge->IsLimitEnabled());
    EXPECT_TRUE(hinge->IsMotorEnabled());
    EXPECT_EQ(hinge->GetMotorSpeed(), 2.0f);
    EXPECT_EQ(hinge->GetMaxMotorTorque(), 40.0f);
    // At 2 radians per second the motor would turn 4 radians in these 2 seconds; the upper limit
    // stops it at about 0.785.
    Run(120);
    EXPECT_NEAR(hinge->GetJointAngle(), quarter, 0.02f);
    EXPECT_TRUE(g_kitFailures.empty());
}

TEST_F(PhysicsKitJoints, MotorSettingsOnlyWhereTheJointHasThem)
{
    b2PrismaticJointDef slide;
    slide.Initialize(a, b, b->GetPosition(), b2Vec2(1.0f, 0.0f));
    auto* prismatic = static_cast<b2PrismaticJoint*>(PhysicsKit_CreateJoint(world, slide));
    // A prismatic joint slides, so its motor is bounded by a force; the torque setter further down
    // refuses it.
    PhysicsKit_SetMaxMotorForce(prismatic, 12.0f);
    PhysicsKit_SetMotorSpeed(prismatic, -1.0f);
    EXPECT_EQ(prismatic->GetMaxMotorForce(), 12.0f);
    EXPECT_EQ(prismatic->GetMotorSpeed(), -1.0f);
    EXPECT_TRUE(g_kitFailures.empty());

    b2DistanceJoint* distance = Distance(0.0f, 0.0f);
    // A distance joint has no motor at all, so this is the first of the two reports.
    PhysicsKit_EnableMotor(distance, true);
    PhysicsKit_SetMaxMotorTorque(prismatic, 3.0f);
    EXPECT_EQ(g_kitFailures, std::vector<std::wstring>(2, kKitCheckJointKind));
}

TEST_F(PhysicsKitJoints, PulleyGearAndFrictionJointsAreMade)
{
    b2Body* ground = Body(b2_staticBody, b2Vec2_zero);
    b2PulleyJointDef pulleyDefinition;
    // Both ground anchors lie 5 units from their bodies. With ratio 2 the pulley keeps the first
    // length plus twice the second constant: 5 + 2 * 5 = 15.
    ASSERT_TRUE(PhysicsKit_InitPulley(&pulleyDefinition, a, b, b2Vec2(0.0f, -5.0f), b2Vec2(2.0f, -5.0f),
                                      a->GetPosition(), b->GetPosition(), 2.0f));
    auto* pulley = static_cast<b2PulleyJoint*>(PhysicsKit_CreateJoint(world, pulleyDefinition));
    ASSERT_NE(pulley, nullptr);
    EXPECT_EQ(pulley->GetRatio(), 2.0f);

    b2RevoluteJointDef hingeA;
    // The ground is the first body of each hinge because Box2D's gear joint drives the second body
    // of each joint it links.
    hingeA.Initialize(ground, a, a->GetPosition());
    b2RevoluteJointDef hingeB;
    hingeB.Initialize(ground, b, b->GetPosition());
    b2GearJointDef gearDefinition;
    gearDefinition.bodyA = a;
    gearDefinition.bodyB = b;
    // The gear's definition takes finished joints, so both hinges are created before it.
    gearDefinition.joint1 = PhysicsKit_CreateJoint(world, hingeA);
    gearDefinition.joint2 = PhysicsKit_CreateJoint(world, hingeB);
    gearDefinition.ratio = 1.5f;
    EXPECT_NE(PhysicsKit_CreateJoint(world, gearDefinition), nullptr);

    b2FrictionJointDef dragDefinition;
    dragDefinition.Initialize(a, b, a->GetPosition());
    auto* drag = static_cast<b2FrictionJoint*>(PhysicsKit_CreateJoint(world, dragDefinition));
    PhysicsKit_SetFrictionMaxForce(drag, 4.0f);
    PhysicsKit_SetFrictionMaxTorque(drag, 2.0f);
    EXPECT_EQ(drag->GetMaxForce(), 4.0f);
    EXPECT_EQ(drag->GetMaxTorque(), 2.0f);
    // The pulley, two hinges, the gear and the friction joint.
    EXPECT_EQ(world->GetJointCount(), 5);
    // All five act on the same two bodies at once; the steps must pass without a failed check.
    Run(10);
    EXPECT_TRUE(g_kitFailures.empty());
}

TEST_F(PhysicsKitJoints, JointDestroyedTwiceIsRefusedTheSecondTime)
{
    b2DistanceJoint* joint = Distance(0.0f, 0.0f);
    PhysicsKit_DestroyJoint(world, joint);
    EXPECT_EQ(world->GetJointCount(), 0);
    // The pointer is stale by now. The world no longer has such a joint, so the call reports it as
    // foreign, the same check a body from another world gets.
    PhysicsKit_DestroyJoint(world, joint);
    EXPECT_EQ(g_kitFailures, std::vector<std::wstring>{kKitCheckForeign});
}

} // namespace

// The phy_ instance variables over real bodies, through the body interface
// the physics layer gives them: turning, velocities of static bodies, speeds
// per step, the inertia about the body origin, and the switches.
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInPhysics.h"
#include "Files/Code/Variables.h"
#include "Files/Physics/PhysicsBodyServices.h"
#include "Files/Runner/GameHeader.h"
#include "tests/Files/Code/ObjectTestSupport.h"
#include "tests/Files/Physics/PhysicsForceFixture.h"

#include <gtest/gtest.h>

namespace
{

// These tests write and read physics variables by name on real Box2D bodies. SetUp installs the
// accessors and body services before the scene starts, and TearDown stops the scene before it
// takes the services away. A test makes a body with MakeBox, writes through Set, then reads back
// through Get or straight from the b2Body. Checking against the body matters, since a getter and
// setter with the same wrong factor would still agree with each other. The expected numbers rest
// on a scale of 0.1 m per room unit and 60 steps a second.
class PhysicsForceVariablesTest : public objtest::ObjectTest, public physforce::PhysicsWorldScene
{
  protected:
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        BuiltinVariableAccessors_Reset();
        // A fatal failure here ends SetUp, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(PhysicsVariables_Install());
        BuiltinVariables_Init();
        PhysicsBodyServices services = {};
        PhysicsBodyServices_Fill(&services);
        PhysicsBody_SetServices(&services);
        Start();
    }

    void TearDown() override
    {
        Stop();
        GameHeader_Reset();
        PhysicsBody_SetServices(nullptr);
        BuiltinVariableAccessors_Reset();
        BuiltinVariable_FreeAll();
        objtest::ObjectTest::TearDown();
    }

    static int32_t Id(const char* name)
    {
        const int32_t id = BuiltinVariable_Find(name);
        // EXPECT rather than ASSERT, because a function that returns a value can't use the fatal
        // form. An unknown name is reported, and the test goes on with the negative id.
        EXPECT_GE(id, 0) << name;
        return id;
    }

    static double Get(CInstance* self, const char* name)
    {
        // Starts unset, so a getter that writes nothing fails the kind check below.
        RValue out = RValue_MakeKind(kRValueUnset);
        Variable_GetBuiltin(self, Id(name), kArrayWholeValueIndex, &out);
        EXPECT_EQ(RValue_Kind(&out), kRValueReal) << name;
        return out.val;
    }

    static void Set(CInstance* self, const char* name, double x)
    {
        RValue value = RValue_MakeReal(x);
        Variable_SetBuiltin(self, Id(name), kArrayWholeValueIndex, &value);
    }
};

TEST_F(PhysicsForceVariablesTest, RotationTurnsTheBodyInPlaceAndWakesIt)
{
    CInstance* ball = MakeBox(b2_dynamicBody, b2Vec2(1.0f, 2.0f), 0.5f, 0.5f);
    // Put to sleep first, so that being awake later can only come from the write.
    PhysicsKit_SetAwake(Body(ball), false);
    Set(ball, "phy_rotation", 90);
    // The body takes the script's sign: 90 degrees becomes +pi/2 radians.
    EXPECT_FLOAT_EQ(Body(ball)->GetAngle(), b2_pi / 2.0f);
    EXPECT_EQ(Body(ball)->GetPosition(), b2Vec2(1.0f, 2.0f));
    EXPECT_TRUE(Body(ball)->IsAwake());
    EXPECT_FLOAT_EQ(float(Get(ball, "phy_rotation")), 90.0f);
    // The room's y axis points down: the instance turns the other way.
    m_world->UpdateInstances();
    EXPECT_FLOAT_EQ(ball->imageAngle, -90.0f);
}

TEST_F(PhysicsForceVariablesTest, AStaticBodyGivenAVelocityTurnsKinematicAndMovesAtRestItStaysStatic)
{
    CInstance* still = MakeBox(b2_staticBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    CInstance* moved = MakeBox(b2_staticBody, b2Vec2(5.0f, 0.0f), 0.5f, 0.5f);
    Set(still, "phy_linear_velocity_x", 0);
    Set(moved, "phy_linear_velocity_x", 30);
    EXPECT_EQ(Body(still)->GetType(), b2_staticBody);
    // Box2D ignores a velocity set on a static body, so the type has to change for the body to
    // move.
    EXPECT_EQ(Body(moved)->GetType(), b2_kinematicBody);
    // 30 units per second times 0.1 is 3 m/s.
    EXPECT_FLOAT_EQ(Body(moved)->GetLinearVelocity().x, 3.0f);
    EXPECT_EQ(Get(moved, "phy_kinematic"), 1.0);
    PhysicsKit_Step(m_world->world, 0.5f, 10, 10);
    // One step of half a second: 5 + 3 * 0.5 = 6.5 m. The 1.5 m stays below the 2 m that Box2D
    // lets a body travel in one step.
    EXPECT_FLOAT_EQ(Body(moved)->GetPosition().x, 6.5f);
    EXPECT_EQ(Body(still)->GetPosition().x, 0.0f);
}

TEST_F(PhysicsForceVariablesTest, SpeedsArePixelsPerStepAndPositionsPixels)
{
    CInstance* ball = MakeBox(b2_dynamicBody, b2Vec2(3.0f, 2.0f), 0.5f, 0.5f);
    PhysicsKit_SetLinearVelocity(Body(ball), b2Vec2(6.0f, 0.0f));
    // 6 m/s at 0.1 m per unit and 60 steps a second: 1 unit per step.
    EXPECT_DOUBLE_EQ(Get(ball, "phy_speed_x"), 1.0);
    // The same 6 m/s per second instead of per step: 6 / 0.1 = 60 units.
    EXPECT_FLOAT_EQ(float(Get(ball, "phy_linear_velocity_x")), 60.0f);
    EXPECT_FLOAT_EQ(float(Get(ball, "phy_position_x")), 30.0f);
    Set(ball, "phy_speed_y", 2);
    // 2 units per step * 60 steps * 0.1 m = 12 m/s. The x velocity must survive a write to y.
    EXPECT_FLOAT_EQ(Body(ball)->GetLinearVelocity().y, 12.0f);
    EXPECT_FLOAT_EQ(Body(ball)->GetLinearVelocity().x, 6.0f);
    Set(ball, "phy_position_x", 50);
    EXPECT_FLOAT_EQ(Body(ball)->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(Body(ball)->GetPosition().y, 2.0f);
}

TEST_F(PhysicsForceVariablesTest, InertiaIsTheLibrarysAboutTheBodyOriginCountedOnce)
{
    // A 2 x 1 m box of density 1 centred 3 m right of and 1 m below the origin.
    CInstance* ball = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 1.0f, 0.5f, b2Vec2(3.0f, 1.0f));
    const float mass = 2.0f;
    // A solid rectangle about its centre: 2 * (4 + 1) / 12 = 0.833.
    const float aboutCentre = mass * (2.0f * 2.0f + 1.0f * 1.0f) / 12.0f;
    // The parallel axis theorem adds 2 * (9 + 1) = 20, giving 20.833. Box2D's GetInertia already
    // includes this term; adding it again would give 40.833.
    const float aboutOrigin = aboutCentre + mass * (3.0f * 3.0f + 1.0f * 1.0f);
    EXPECT_FLOAT_EQ(float(Get(ball, "phy_mass")), mass);
    EXPECT_FLOAT_EQ(float(Get(ball, "phy_inertia")), Body(ball)->GetInertia());
    EXPECT_NEAR(Get(ball, "phy_inertia"), aboutOrigin, 1e-3);
    EXPECT_FLOAT_EQ(float(Get(ball, "phy_com_x")), 30.0f);
    EXPECT_FLOAT_EQ(float(Get(ball, "phy_com_y")), 10.0f);
}

TEST_F(PhysicsForceVariablesTest, SwitchesDampingsAndFlagsReachTheBody)
{
    CInstance* ball = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    Set(ball, "phy_bullet", 1);
    Set(ball, "phy_fixed_rotation", 1);
    Set(ball, "phy_linear_damping", 0.25);
    Set(ball, "phy_angular_damping", 0.75);
    // Read only after all four writes, so a write that disturbs another setting shows up.
    EXPECT_TRUE(Body(ball)->IsBullet());
    EXPECT_TRUE(Body(ball)->IsFixedRotation());
    EXPECT_FLOAT_EQ(Body(ball)->GetLinearDamping(), 0.25f);
    EXPECT_FLOAT_EQ(Body(ball)->GetAngularDamping(), 0.75f);
    EXPECT_EQ(Get(ball, "phy_bullet"), 1.0);
    EXPECT_EQ(Get(ball, "phy_fixed_rotation"), 1.0);
    EXPECT_EQ(Get(ball, "phy_dynamic"), 1.0);
    EXPECT_EQ(Get(ball, "phy_sleeping"), 0.0);
    Set(ball, "phy_active", 0);
    // Inactive means disabled in Box2D: the body stays in the world but takes no part in the
    // simulation.
    EXPECT_FALSE(Body(ball)->IsEnabled());
    EXPECT_EQ(Get(ball, "phy_active"), 0.0);
    Set(ball, "phy_active", 1);
    EXPECT_TRUE(Body(ball)->IsEnabled());
    // A negative damping goes to the body's setter, which takes it.
    Set(ball, "phy_linear_damping", -1);
    EXPECT_FLOAT_EQ(Body(ball)->GetLinearDamping(), -1.0f);
}

TEST_F(PhysicsForceVariablesTest, AngularVelocityIsDegreesPerSecondAndLeavesAStaticBodyAlone)
{
    CInstance* ball = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    CInstance* wall = MakeBox(b2_staticBody, b2Vec2(5.0f, 0.0f), 0.5f, 0.5f);
    Set(ball, "phy_angular_velocity", 180);
    Set(wall, "phy_angular_velocity", 180);
    EXPECT_FLOAT_EQ(Body(ball)->GetAngularVelocity(), b2_pi);
    EXPECT_EQ(Body(wall)->GetAngularVelocity(), 0.0f);
    // Unlike a linear velocity, an angular one doesn't turn a static body kinematic.
    EXPECT_EQ(Body(wall)->GetType(), b2_staticBody);
}

} // namespace

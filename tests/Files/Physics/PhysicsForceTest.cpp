// A body's state, forces, impulses and mass as the physics object changes
// them, in a kit world without gravity: which bodies forces move and wake,
// the torque of a force off the centre of mass, forces acting over every
// step of an update, the velocity rules of static bodies, and mass data
// refused before the library could stop on it.
#include "Files/Physics/Physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Exercises CPhysicsObject directly on kit bodies, with no room, instance or unit scale in
// between, so lengths are in metres. MakeBody builds a body with one box, wraps it in an object
// and keeps that object for the teardown. A test then pushes or sets the object, runs Update where
// time has to pass, and reads the result from the underlying body. Impulses and velocity setters
// show at once, while forces and torques show after a step. The default box weighs 2 kg and has an
// inertia of 1/3 about its centre, which gives most of the expected numbers.
constexpr float kStep = 1.0f / 60.0f;
constexpr float kHalfExtent = 0.5f; // a 1 x 1 m box
constexpr float kDensity = 2.0f;    // so its mass is 2 kg

class PhysicsForceTest : public ::testing::Test
{
  protected:
    // Without gravity a body's velocity comes from the test's own pushes alone, so it can be
    // compared with a plain impulse or force times time.
    void SetUp() override { m_world = PhysicsKit_CreateWorld(b2Vec2(0.0f, 0.0f)); }

    void TearDown() override
    {
        // The world goes first; the objects, without a world, then only
        // free their fixture records.
        PhysicsKit_DestroyWorld(m_world);
        m_objects.clear();
    }

    // A body of `type` at `position` with a box centred at `boxCentre`
    // (local), asleep when `awake` is false.
    CPhysicsObject* MakeBody(b2BodyType type, b2Vec2 position = b2Vec2(0.0f, 0.0f),
                             b2Vec2 boxCentre = b2Vec2(0.0f, 0.0f), bool awake = true)
    {
        b2BodyDef definition;
        definition.type = type;
        definition.position = position;
        // Set in the definition and again after the fixture is attached, so the body is asleep at
        // the end whatever attaching the fixture does to it.
        definition.awake = awake;
        b2Body* body = PhysicsKit_CreateBody(m_world, definition, nullptr);
        EXPECT_NE(body, nullptr);
        b2PolygonShape box;
        box.SetAsBox(kHalfExtent, kHalfExtent, boxCentre, 0.0f);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = kDensity;
        // The object gets no world, which is what lets TearDown destroy the world before the
        // objects.
        auto object = std::make_unique<CPhysicsObject>(nullptr, body, 0.0f, 0.0f, -1);
        object->AddFixture(PhysicsKit_CreateFixture(body, fixture, 1u, 0xFFFFFFFFu, 0));
        if (!awake)
            PhysicsKit_SetAwake(body, false);
        m_objects.push_back(std::move(object));
        // Growing the vector moves the owning pointers, not the objects, so earlier results stay
        // valid when a test makes more bodies.
        return m_objects.back().get();
    }

    // One update of `steps` kit steps, forces cleared after them.
    void Update(int steps)
    {
        // Forces are kept between these steps and cleared once at the end, so a force applied
        // before Update(2) acts for 2/60 s.
        for (int i = 0; i < steps; ++i)
            PhysicsKit_Step(m_world, kStep, kPhysicsDefaultIterations, kPhysicsDefaultIterations);
        PhysicsKit_ClearForces(m_world);
    }

    b2World* m_world = nullptr;
    std::vector<std::unique_ptr<CPhysicsObject>> m_objects;
};

// ---- Forces and impulses ---------------------------------------------------------------------

TEST_F(PhysicsForceTest, PushesMoveNeitherStaticNorKinematicBodiesAndDoNotWakeThem)
{
    for (b2BodyType type : {b2_staticBody, b2_kinematicBody})
    {
        // Starts asleep, so an awake body after the six pushes could only have been woken by one
        // of them.
        CPhysicsObject* object = MakeBody(type, b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), false);
        // The point lies off the body's centre, so a push that got through would show as spin as
        // well as movement.
        const b2Vec2 off(1.0f, 1.0f), push(10.0f, -5.0f);
        object->ApplyForce(off, push);
        object->ApplyImpulse(off, push);
        object->ApplyLocalForce(off, push);
        object->ApplyLocalImpulse(off, push);
        object->ApplyTorque(3.0f);
        object->ApplyAngularImpulse(3.0f);
        EXPECT_FALSE(object->body->IsAwake()) << type;
        // The step gives a stored force or torque the chance to act before the velocities are
        // read.
        Update(1);
        EXPECT_EQ(object->body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f)) << type;
        EXPECT_EQ(object->body->GetAngularVelocity(), 0.0f) << type;
        EXPECT_EQ(object->body->GetPosition(), b2Vec2(0.0f, 0.0f)) << type;
    }
}

TEST_F(PhysicsForceTest, APushWakesASleepingDynamicBody)
{
    CPhysicsObject* object = MakeBody(b2_dynamicBody, b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), false);
    // Without this the later check for an awake body would prove nothing, as the body might never
    // have slept.
    ASSERT_FALSE(object->body->IsAwake());
    object->ApplyForce(object->body->GetWorldCenter(), b2Vec2(1.0f, 0.0f));
    EXPECT_TRUE(object->body->IsAwake());
    Update(1);
    EXPECT_GT(object->body->GetLinearVelocity().x, 0.0f);
}

TEST_F(PhysicsForceTest, AForceAtTheCentreOfMassAddsNoTorqueAndOneBesideItDoes)
{
    // The box sits off the body origin, so its centre of mass does too.
    CPhysicsObject* centred = MakeBody(b2_dynamicBody, b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 1.0f));
    // Its centre of mass is at (12, 1). The force at (10, 0) therefore has the arm (-2, -1) and a
    // torque of -2 x 30 = -60, which is about -3 rad/s after one step.
    CPhysicsObject* beside = MakeBody(b2_dynamicBody, b2Vec2(10.0f, 0.0f), b2Vec2(2.0f, 1.0f));
    centred->ApplyForce(centred->body->GetWorldCenter(), b2Vec2(0.0f, 30.0f));
    // At the body origin, left of the centre of mass.
    beside->ApplyForce(beside->body->GetPosition(), b2Vec2(0.0f, 30.0f));
    Update(1);
    EXPECT_EQ(centred->body->GetAngularVelocity(), 0.0f);
    EXPECT_NE(beside->body->GetAngularVelocity(), 0.0f);
    EXPECT_NEAR(centred->body->GetLinearVelocity().y, 30.0f / 2.0f * kStep, 1e-5f);
}

TEST_F(PhysicsForceTest, AForceActsOnEveryStepOfAnUpdateAndIsClearedAfterIt)
{
    CPhysicsObject* object = MakeBody(b2_dynamicBody);
    const float mass = object->body->GetMass();
    ASSERT_FLOAT_EQ(mass, 2.0f);
    object->ApplyForce(object->body->GetWorldCenter(), b2Vec2(12.0f, 0.0f));
    Update(2);
    // 12 N on 2 kg is 6 m/s², so two steps give 0.2 m/s. Clearing after the first step would give
    // 0.1, and not clearing after the update would let the second one raise it to 0.4.
    const float expected = 12.0f / mass * 2.0f * kStep;
    EXPECT_NEAR(object->body->GetLinearVelocity().x, expected, 1e-5f);
    Update(2);
    EXPECT_NEAR(object->body->GetLinearVelocity().x, expected, 1e-5f);
}

TEST_F(PhysicsForceTest, TorqueAndImpulsesChangeTheVelocitiesByTheInverseMassAndInertia)
{
    CPhysicsObject* object = MakeBody(b2_dynamicBody);
    const float mass = object->body->GetMass();
    const float inertia = object->body->GetInertia(); // about the centre: the box is centred
    // Through the centre of mass, so it leaves no spin: 4 / 2 = 2 and -6 / 2 = -3 m/s. The spin is
    // then free for the angular impulse, 0.5 / (1/3) = 1.5 rad/s.
    object->ApplyImpulse(object->body->GetWorldCenter(), b2Vec2(4.0f, -6.0f));
    EXPECT_FLOAT_EQ(object->body->GetLinearVelocity().x, 4.0f / mass);
    EXPECT_FLOAT_EQ(object->body->GetLinearVelocity().y, -6.0f / mass);
    EXPECT_EQ(object->body->GetAngularVelocity(), 0.0f);
    object->ApplyAngularImpulse(0.5f);
    EXPECT_FLOAT_EQ(object->body->GetAngularVelocity(), 0.5f / inertia);

    // A fresh body, so the earlier spin does not enter the sum: a torque of 2 gives 6 rad/s², or
    // 0.1 rad/s after one step. It has the same box, so `inertia` holds for it too.
    CPhysicsObject* turned = MakeBody(b2_dynamicBody, b2Vec2(10.0f, 0.0f));
    turned->ApplyTorque(2.0f);
    Update(1);
    EXPECT_NEAR(turned->body->GetAngularVelocity(), 2.0f / inertia * kStep, 1e-5f);
}

TEST_F(PhysicsForceTest, LocalPushesAreTurnedIntoTheBodysFrame)
{
    // A body turned a quarter: its local x axis is the world's y axis.
    CPhysicsObject* impulsed = MakeBody(b2_dynamicBody, b2Vec2(3.0f, 4.0f));
    // Kept 6 m from the other body so that the two boxes cannot touch during the shared update.
    CPhysicsObject* forced = MakeBody(b2_dynamicBody, b2Vec2(-3.0f, 4.0f));
    for (CPhysicsObject* object : {impulsed, forced})
        PhysicsKit_SetTransform(object->body, object->body->GetPosition(), b2_pi / 2.0f);
    // The local origin is the centre of mass of this box, so both pushes are free of torque. Along
    // the world's y they give 2 / 2 = 1 m/s for the impulse and 60 / 2 / 60 = 0.5 m/s for the
    // force.
    impulsed->ApplyLocalImpulse(b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    forced->ApplyLocalForce(b2Vec2(0.0f, 0.0f), b2Vec2(60.0f, 0.0f));
    Update(1);
    const float mass = impulsed->body->GetMass();
    EXPECT_NEAR(impulsed->body->GetLinearVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(impulsed->body->GetLinearVelocity().y, 2.0f / mass, 1e-5f);
    EXPECT_NEAR(forced->body->GetLinearVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(forced->body->GetLinearVelocity().y, 60.0f / mass * kStep, 1e-5f);
    // The local point (0, 1) lies, turned, left of the centre: a push along
    // the local x axis there turns the body clockwise (negative).
    CPhysicsObject* spun = MakeBody(b2_dynamicBody, b2Vec2(0.0f, 10.0f));
    PhysicsKit_SetTransform(spun->body, spun->body->GetPosition(), b2_pi / 2.0f);
    // Turned, the arm is (-1, 0) and the push (0, 1), so their cross product is -1.
    spun->ApplyLocalImpulse(b2Vec2(0.0f, 1.0f), b2Vec2(1.0f, 0.0f));
    EXPECT_LT(spun->body->GetAngularVelocity(), 0.0f);
}

// ---- Place, turn and velocities -------------------------------------------------------------

TEST_F(PhysicsForceTest, PositionKeepsTheAngleAndAngleKeepsThePositionBothWaking)
{
    CPhysicsObject* object = MakeBody(b2_dynamicBody, b2Vec2(1.0f, 2.0f), b2Vec2(0.0f, 0.0f), false);
    // The object takes degrees and the body holds radians.
    object->SetAngle(90.0f);
    EXPECT_FLOAT_EQ(object->body->GetAngle(), b2_pi / 2.0f);
    EXPECT_EQ(object->body->GetPosition(), b2Vec2(1.0f, 2.0f));
    EXPECT_TRUE(object->body->IsAwake());
    // Put back to sleep so that the second wake can be credited to SetPosition.
    PhysicsKit_SetAwake(object->body, false);
    object->SetPosition(5.0f, -3.0f);
    EXPECT_EQ(object->body->GetPosition(), b2Vec2(5.0f, -3.0f));
    EXPECT_FLOAT_EQ(object->body->GetAngle(), b2_pi / 2.0f);
    EXPECT_TRUE(object->body->IsAwake());
}

// The library does not move static bodies, so a velocity takes effect through the change to
// kinematic. A zero velocity must not cause that change.
TEST_F(PhysicsForceTest, AStaticBodyGivenAVelocityBecomesKinematicAndMovesButStaysStaticAtRest)
{
    struct Case
    {
        float vx, vy;
        b2BodyType type;
    };
    const Case cases[] = {
        {0.0f, 0.0f, b2_staticBody},
        {3.0f, 0.0f, b2_kinematicBody},
        {0.0f, -2.0f, b2_kinematicBody},
    };
    for (const Case& c : cases)
    {
        // A new body for each case, because a change of type would carry over into the next.
        CPhysicsObject* object = MakeBody(b2_staticBody);
        object->SetLinearVelocity(c.vx, c.vy);
        EXPECT_EQ(object->body->GetType(), c.type) << c.vx << "," << c.vy;
        EXPECT_EQ(object->body->GetLinearVelocity(), b2Vec2(c.vx, c.vy));
        // One step moves the body by velocity x 1/60: 3 m/s gives 0.05 m, and the zero case stays
        // put.
        Update(1);
        EXPECT_NEAR(object->body->GetPosition().x, c.vx * kStep, 1e-6f);
        EXPECT_NEAR(object->body->GetPosition().y, c.vy * kStep, 1e-6f);
    }
}

TEST_F(PhysicsForceTest, VelocitiesWakeTheBodyAndAngularOnesAreDegreesIgnoredWhenStatic)
{
    CPhysicsObject* dynamic = MakeBody(b2_dynamicBody, b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), false);
    // Box2D's own setter wakes a body only for a velocity other than zero, so this passes only if
    // the object wakes the body itself.
    dynamic->SetLinearVelocity(0.0f, 0.0f);
    EXPECT_TRUE(dynamic->body->IsAwake());
    PhysicsKit_SetAwake(dynamic->body, false);
    dynamic->SetAngularVelocity(180.0f);
    EXPECT_TRUE(dynamic->body->IsAwake());
    EXPECT_FLOAT_EQ(dynamic->body->GetAngularVelocity(), b2_pi);

    CPhysicsObject* fixed = MakeBody(b2_staticBody);
    // Unlike a linear velocity, an angular one leaves a static body static and is dropped.
    fixed->SetAngularVelocity(90.0f);
    EXPECT_EQ(fixed->body->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(fixed->body->GetType(), b2_staticBody);
}

TEST_F(PhysicsForceTest, NonFiniteValuesChangeNothing)
{
    CPhysicsObject* object = MakeBody(b2_dynamicBody, b2Vec2(1.0f, 1.0f));
    const float nan = std::nanf("");
    object->SetPosition(nan, 0.0f);
    object->SetAngle(INFINITY);
    // The valid y must be dropped along with the bad x; the velocity is expected to be zero on
    // both axes.
    object->SetLinearVelocity(nan, 1.0f);
    object->SetAngularVelocity(nan);
    object->ApplyForce(b2Vec2(0.0f, 0.0f), b2Vec2(nan, 0.0f));
    // Here the point is bad and the impulse is fine, so both arguments have to be checked.
    object->ApplyImpulse(b2Vec2(nan, 0.0f), b2Vec2(1.0f, 0.0f));
    object->ApplyTorque(nan);
    object->ApplyAngularImpulse(INFINITY);
    // A bad force or torque that had been stored would reach the velocities, and from there the
    // position and angle, in this step.
    Update(1);
    EXPECT_EQ(object->body->GetPosition(), b2Vec2(1.0f, 1.0f));
    EXPECT_EQ(object->body->GetAngle(), 0.0f);
    EXPECT_EQ(object->body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(object->body->GetAngularVelocity(), 0.0f);
}

// ---- Mass ---------------------------------------------------------------------------------------

TEST_F(PhysicsForceTest, MassPropertiesTakeTheInertiaAboutTheBodyOrigin)
{
    CPhysicsObject* object = MakeBody(b2_dynamicBody);
    // The centre's offset accounts for 4 x (1 + 0.25) = 5 of the inertia, leaving 5 about the
    // centre of mass. GetInertia is about the origin too, so it returns the full 10.
    object->SetMassProperties(4.0f, 1.0f, 0.5f, 10.0f);
    EXPECT_FLOAT_EQ(object->body->GetMass(), 4.0f);
    EXPECT_EQ(object->body->GetLocalCenter(), b2Vec2(1.0f, 0.5f));
    EXPECT_FLOAT_EQ(object->body->GetInertia(), 10.0f);
    // An impulse at the new centre moves it without turning.
    object->ApplyImpulse(object->body->GetWorldCenter(), b2Vec2(8.0f, 0.0f));
    EXPECT_FLOAT_EQ(object->body->GetLinearVelocity().x, 2.0f);
    EXPECT_EQ(object->body->GetAngularVelocity(), 0.0f);
}

// The inertia about the centre of mass is the given one less m|c|² and must be above zero. An
// inertia of exactly 5 leaves zero, so the equal case is refused as well.
TEST_F(PhysicsForceTest, MassDataTheLibraryWouldRefuseLeavesTheMassAsItWas)
{
    struct Case
    {
        const char* what;
        float mass, cx, cy, inertia;
    };
    // 4 kg at |c|^2 = 1.25 needs an inertia above 5.
    const Case cases[] = {
        {"inertia below m|c|^2", 4.0f, 1.0f, 0.5f, 1.0f},
        {"inertia equal to m|c|^2", 4.0f, 1.0f, 0.5f, 5.0f},
        {"not a number", std::nanf(""), 0.0f, 0.0f, 1.0f},
        {"infinite centre", 1.0f, INFINITY, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        CPhysicsObject* object = MakeBody(b2_dynamicBody);
        // Read before the call and compared exactly afterwards, since a refusal must leave the
        // values derived from the box (2 kg and 1/3) untouched.
        const float mass = object->body->GetMass();
        const float inertia = object->body->GetInertia();
        object->SetMassProperties(c.mass, c.cx, c.cy, c.inertia);
        EXPECT_EQ(object->body->GetMass(), mass) << c.what;
        EXPECT_EQ(object->body->GetInertia(), inertia) << c.what;
        EXPECT_EQ(object->body->GetLocalCenter(), b2Vec2(0.0f, 0.0f)) << c.what;
    }
}

// A static body reports zero mass and inertia, and must still do so after being given values that
// a dynamic body accepts.
TEST_F(PhysicsForceTest, MassPropertiesOfAStaticBodyChangeNothing)
{
    CPhysicsObject* object = MakeBody(b2_staticBody);
    object->SetMassProperties(4.0f, 1.0f, 0.5f, 10.0f);
    EXPECT_EQ(object->body->GetMass(), 0.0f);
    EXPECT_EQ(object->body->GetInertia(), 0.0f);
}

} // namespace

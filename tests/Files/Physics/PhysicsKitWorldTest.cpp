// Stepping: the step recorder sees each step taken, forces stay on the
// bodies until the world clears them, refused steps move nothing.
#include "Files/Physics/PhysicsKitChecks.h"
#include "tests/Files/Physics/PhysicsKitTestWorld.h"

#include <limits>

namespace
{

using PhysicsKitStepping = PhysicsKitWorld;

// The recorder is a plain function that gets only the time step, so what it sees has to go into a
// global.
std::vector<float> g_recordedSteps;

void RecordStep(float timeStep)
{
    g_recordedSteps.push_back(timeStep);
}

TEST_F(PhysicsKitStepping, RecorderSeesEachStepTakenAndNoneRefused)
{
    g_recordedSteps.clear();
    PhysicsKit_SetStepRecorder(RecordStep);
    PhysicsKit_Step(world, 1.0f / 60.0f, 8, 3);
    // A step of zero is taken and recorded; the negative and the infinite one are refused, each
    // with a different check.
    PhysicsKit_Step(world, 0.0f, 8, 3);
    PhysicsKit_Step(world, -1.0f / 60.0f, 8, 3);
    PhysicsKit_Step(world, std::numeric_limits<float>::infinity(), 8, 3);
    PhysicsKit_Step(world, 1.0f / 30.0f, 8, 3);
    PhysicsKit_SetStepRecorder(nullptr);
    // With the recorder removed this step is still taken but leaves no entry, so three values
    // remain from six calls.
    PhysicsKit_Step(world, 1.0f / 60.0f, 8, 3);
    EXPECT_EQ(g_recordedSteps, (std::vector<float>{1.0f / 60.0f, 0.0f, 1.0f / 30.0f}));
    EXPECT_EQ(g_kitFailures, (std::vector<std::wstring>{kKitCheckTimeStep, kKitCheckNotFinite}));
}

TEST_F(PhysicsKitStepping, ForceActsOnEveryStepUntilCleared)
{
    PhysicsKit_SetGravity(world, b2Vec2_zero);
    b2Body* body = Box(b2_dynamicBody, b2Vec2_zero, 0.5f, 0.5f);
    const float mass = body->GetMass();
    const float dt = 1.0f / 60.0f;
    PhysicsKit_ApplyForce(body, b2Vec2(6.0f, 0.0f), body->GetWorldCenter());
    // Stepped directly, because Run would clear the force after the first step.
    PhysicsKit_Step(world, dt, 8, 3);
    PhysicsKit_Step(world, dt, 8, 3);
    // The unit box has mass 1, so two steps give 6 / 1 * 2 / 60 = 0.2.
    EXPECT_NEAR(body->GetLinearVelocity().x, 6.0f / mass * 2.0f * dt, 1e-5f);

    PhysicsKit_ClearForces(world);
    // Without force or gravity the velocity holds at 0.2; a force still in place would have made
    // it 0.3.
    PhysicsKit_Step(world, dt, 8, 3);
    EXPECT_NEAR(body->GetLinearVelocity().x, 6.0f / mass * 2.0f * dt, 1e-5f);
}

TEST_F(PhysicsKitStepping, TorqueAndImpulsesReachTheBody)
{
    PhysicsKit_SetGravity(world, b2Vec2_zero);
    b2Body* body = Box(b2_dynamicBody, b2Vec2_zero, 0.5f, 0.5f);
    PhysicsKit_ApplyLinearImpulse(body, b2Vec2(0.0f, 2.0f), body->GetWorldCenter());
    PhysicsKit_ApplyAngularImpulse(body, 0.5f);
    // Impulses change the velocity at once, without a step. With mass 1 and inertia 1/6 that is 2
    // upward in y and 0.5 * 6 = 3 radians per second.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 2.0f / body->GetMass());
    EXPECT_FLOAT_EQ(body->GetAngularVelocity(), 0.5f / body->GetInertia());
    PhysicsKit_ApplyTorque(body, 3.0f);
    PhysicsKit_Step(world, 0.5f, 8, 3);
    // Only an increase is checked. The torque alone would add 3 * 6 * 0.5 = 9, but Box2D by
    // default limits a body to a quarter turn per step, which over 0.5 s holds it near 3.14.
    EXPECT_GT(body->GetAngularVelocity(), 0.5f / body->GetInertia());
}

TEST_F(PhysicsKitStepping, BodyCarriesItsInstanceAndDropsOnItsBox)
{
    // No object lives at this address; the pointer is only stored and compared.
    auto* instance = reinterpret_cast<CInstance*>(static_cast<uintptr_t>(0x1000));
    b2BodyDef definition;
    b2Body* body = PhysicsKit_CreateBody(world, definition, instance);
    EXPECT_EQ(PhysicsKit_BodyInstance(body), instance);
    EXPECT_EQ(PhysicsKit_BodyInstance(nullptr), nullptr);
    PhysicsKit_DestroyBody(world, body);

    // The floor's top is at 5 - 0.5 = 4.5, so a box of half height 0.5 comes to rest with its
    // centre at 4. The fall takes about 0.9 of the 2 seconds.
    Box(b2_staticBody, b2Vec2(0.0f, 5.0f), 5.0f, 0.5f);
    b2Body* box = Box(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    Run(120);
    EXPECT_NEAR(box->GetPosition().y, 4.0f, 0.02f);
    EXPECT_TRUE(g_kitFailures.empty());
}

// Counts the shapes the world draws.
class CountingDraw : public b2Draw
{
  public:
    // b2Draw leaves all of these abstract, so the ones not counted still need an empty body.
    void DrawPolygon(const b2Vec2*, int32, const b2Color&) override {}
    // Adds up corners rather than polygons, so one box counts as 4.
    void DrawSolidPolygon(const b2Vec2*, int32 count, const b2Color&) override { polygonPoints += count; }
    void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
    void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override { ++circles; }
    void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override {}
    void DrawTransform(const b2Transform&) override {}
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

    int32 polygonPoints = 0;
    int32 circles = 0;
};

TEST_F(PhysicsKitStepping, DebugDrawReachesTheInstalledDrawerForItsFlags)
{
    Box(b2_staticBody, b2Vec2_zero, 1.0f, 1.0f);
    Ball(b2Vec2(4.0f, 0.0f), 0.5f);
    CountingDraw draw;
    PhysicsKit_SetDebugDraw(world, &draw);
    PhysicsKit_DrawDebugData(world);
    // A new drawer has no flags set, so being installed is not enough to be asked for shapes.
    EXPECT_EQ(draw.polygonPoints + draw.circles, 0);

    draw.SetFlags(b2Draw::e_shapeBit);
    PhysicsKit_DrawDebugData(world);
    EXPECT_EQ(draw.polygonPoints, 4);
    EXPECT_EQ(draw.circles, 1);

    // The drawer is a local object, so the world has to let go of it before the test ends.
    PhysicsKit_SetDebugDraw(world, nullptr);
    PhysicsKit_DrawDebugData(world);
    // Still 1, so the last call no longer reached the drawer.
    EXPECT_EQ(draw.circles, 1);
    EXPECT_TRUE(g_kitFailures.empty());
}

TEST_F(PhysicsKitStepping, BodyFromAnotherWorldIsNotDestroyedHere)
{
    b2World* other = PhysicsKit_CreateWorld(b2Vec2_zero);
    b2BodyDef definition;
    b2Body* stranger = PhysicsKit_CreateBody(other, definition, nullptr);
    // The body is named to the wrong world: the call is refused and the body stays in its own.
    PhysicsKit_DestroyBody(world, stranger);
    EXPECT_EQ(other->GetBodyCount(), 1);
    EXPECT_EQ(g_kitFailures, std::vector<std::wstring>{kKitCheckForeign});
    // TearDown destroys only the fixture's own world, so the second one is destroyed here.
    PhysicsKit_DestroyWorld(other);
}

} // namespace

// What the kit does after a failed check that the default handler ignored:
// the nearest faithful result, never a half-made object.
#include "Files/Physics/PhysicsKitChecks.h"
#include "tests/Files/Physics/PhysicsKitTestWorld.h"

#include <limits>

namespace
{

// Each test makes bad calls under a handler that records the text in g_kitFailures and returns,
// then checks both what the call left behind and which texts were recorded. The outcome depends on
// the kind of call: a polygon becomes a fixed box, a chain becomes empty, a body is still created
// with its bad values dealt with, and a refused setter or fixture changes nothing. Two tests feed
// good input close to the limits, to show that the checks do not refuse too much. The last one
// makes its calls from inside a step, when the world is locked.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using PhysicsKitFallback = PhysicsKitWorld;

struct BadPolygon
{
    const char* name;
    std::vector<b2Vec2> points;
};

TEST_F(PhysicsKitFallback, BadPolygonsBecomeTheTwoMetreBox)
{
    // The library welds points closer than 2.5 mm, so the three at 2 mm collapse into one. The
    // sliver has an area of 0.5 * 1 * 0.0000001 = 0.00000005, below the float epsilon the library
    // asks for. The nine points are all corners of a convex outline, one more than the eight
    // allowed.
    const BadPolygon cases[] = {
        {"two points", {{0.0f, 0.0f}, {3.0f, 0.0f}}},
        {"collinear", {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}}},
        {"welded within 2 mm", {{0.0f, 0.0f}, {0.002f, 0.0f}, {0.0f, 0.002f}}},
        {"nine points", {{3, 0}, {2, 2}, {0, 3}, {-2, 2}, {-3, 0}, {-2, -2}, {0, -3}, {2, -2}, {2.9f, -0.5f}}},
        {"NaN point", {{0.0f, 0.0f}, {kNaN, 0.0f}, {0.0f, 1.0f}}},
        {"sliver without area", {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.0000001f}}},
    };
    for (const BadPolygon& bad : cases)
    {
        SCOPED_TRACE(bad.name);
        b2PolygonShape shape;
        // The shape first holds a triangle far from the origin, so anything left of it would show
        // in the count, the corners or the centroid.
        const b2Vec2 triangle[] = {{5.0f, 5.0f}, {6.0f, 5.0f}, {5.0f, 6.0f}};
        shape.Set(triangle, 3);
        PhysicsKit_SetPolygon(&shape, bad.points.data(), static_cast<int32_t>(bad.points.size()));
        ASSERT_EQ(shape.m_count, 4);
        EXPECT_EQ(shape.m_vertices[0], b2Vec2(-1.0f, -1.0f));
        EXPECT_EQ(shape.m_vertices[2], b2Vec2(1.0f, 1.0f));
        EXPECT_EQ(shape.m_centroid, b2Vec2_zero);
        // One bad polygon raises one check, even if it is wrong in more than one way.
        EXPECT_EQ(g_kitFailures.size(), 1u);
        g_kitFailures.clear();
    }
}

TEST_F(PhysicsKitFallback, GoodPolygonKeepsItsHullInEitherOrder)
{
    const b2Vec2 clockwise[] = {{0.0f, 0.0f}, {0.0f, 2.0f}, {2.0f, 2.0f}, {2.0f, 0.0f}};
    const b2Vec2 counter[] = {{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 2.0f}};
    // The arrays decay to pointers in this list and lose their length, so both must have the four
    // points passed below.
    for (const b2Vec2* points : {clockwise, counter})
    {
        b2PolygonShape shape;
        PhysicsKit_SetPolygon(&shape, points, 4);
        EXPECT_EQ(shape.m_count, 4);
        EXPECT_EQ(shape.m_centroid, b2Vec2(1.0f, 1.0f));
    }
    EXPECT_TRUE(g_kitFailures.empty());
}

TEST_F(PhysicsKitFallback, BadChainIsLeftEmptyAndBindsNothing)
{
    // Filled with a valid chain first, so that a count of 0 later shows the failed call emptied
    // it.
    b2ChainShape chain;
    const b2Vec2 good[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
    ASSERT_TRUE(PhysicsKit_SetChain(&chain, good, 3, false));
    // Two points are enough for an open chain, but a loop needs three.
    const b2Vec2 loopTooShort[] = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    EXPECT_FALSE(PhysicsKit_SetChain(&chain, loopTooShort, 2, true));
    EXPECT_EQ(chain.m_count, 0);
    EXPECT_EQ(g_kitFailures, std::vector<std::wstring>{kKitCheckChainCount});

    b2Body* body = Body(b2_staticBody, b2Vec2_zero);
    EXPECT_EQ(Fixture(body, chain), nullptr);
    EXPECT_EQ(body->GetFixtureList(), nullptr);
}

TEST_F(PhysicsKitFallback, LoopWhoseEndsMeetTooCloselyFails)
{
    b2ChainShape chain;
    // The last point is 1 mm from the first. That gap is an edge only in a loop, so the same
    // points pass as an open chain, and just one failure is recorded for the two calls.
    const b2Vec2 points[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.001f, 0.0f}};
    EXPECT_FALSE(PhysicsKit_SetChain(&chain, points, 4, true));
    EXPECT_TRUE(PhysicsKit_SetChain(&chain, points, 4, false));
    EXPECT_EQ(g_kitFailures, std::vector<std::wstring>{kKitCheckChainClose});
}

// The library refuses negative damping in a definition but not in its setters, so the values can
// be kept. Linear and angular damping are checked apart, hence two texts.
TEST_F(PhysicsKitFallback, NegativeDampingIsSetAfterCreation)
{
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    definition.linearDamping = -0.5f;
    definition.angularDamping = -0.25f;
    b2Body* body = PhysicsKit_CreateBody(world, definition, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetLinearDamping(), -0.5f);
    EXPECT_EQ(body->GetAngularDamping(), -0.25f);
    EXPECT_EQ(g_kitFailures, (std::vector<std::wstring>{kKitCheckDamping, kKitCheckDamping}));
}

TEST_F(PhysicsKitFallback, NonFiniteBodyValuesAreTakenAsZero)
{
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    // One bad component spoils the whole vector: the position becomes (0, 0), not (3, 0). The
    // finite angular velocity below is kept, which leaves three failures.
    definition.position.Set(3.0f, kNaN);
    definition.angle = kNaN;
    definition.linearVelocity.Set(std::numeric_limits<float>::infinity(), 0.0f);
    definition.angularVelocity = 2.0f;
    b2Body* body = PhysicsKit_CreateBody(world, definition, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetPosition(), b2Vec2_zero);
    EXPECT_EQ(body->GetAngle(), 0.0f);
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2_zero);
    EXPECT_EQ(body->GetAngularVelocity(), 2.0f);
    EXPECT_EQ(g_kitFailures.size(), 3u);
}

TEST_F(PhysicsKitFallback, RefusedSettersChangeNothing)
{
    b2Body* body = Box(b2_dynamicBody, b2Vec2(1.0f, 2.0f), 0.5f, 0.5f);
    const float mass = body->GetMass();
    const float inertia = body->GetInertia();
    PhysicsKit_SetTransform(body, b2Vec2(kNaN, 0.0f), 0.0f);
    PhysicsKit_SetLinearVelocity(body, b2Vec2(0.0f, kNaN));
    PhysicsKit_ApplyForce(body, b2Vec2(kNaN, 0.0f), body->GetWorldCenter());
    // Exactly on the limit: 2 - 2 * 1 = 0 about the centre, and the inertia there must be above
    // zero.
    b2MassData tooSmall{2.0f, b2Vec2(0.0f, 1.0f), 2.0f};
    PhysicsKit_SetMassData(body, tooSmall);
    EXPECT_EQ(body->GetPosition(), b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2_zero);
    EXPECT_EQ(body->GetMass(), mass);
    EXPECT_EQ(body->GetInertia(), inertia);
    EXPECT_EQ(g_kitFailures, (std::vector<std::wstring>{kKitCheckNotFinite, kKitCheckNotFinite, kKitCheckNotFinite,
                                                        kKitCheckInertia}));
    // A force takes effect only in a step, so a NaN that had been stored would not show until now.
    // Only x is compared, the axis of the refused force.
    Run(1);
    EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);
}

TEST_F(PhysicsKitFallback, InertiaAboveMassTimesCentreIsTaken)
{
    b2Body* body = Box(b2_dynamicBody, b2Vec2_zero, 0.5f, 0.5f);
    // About the centre this leaves 2.5 - 2 * 1 = 0.5. The library stores that and adds the 2 back
    // in GetInertia, so the result is compared with a float tolerance.
    b2MassData data{2.0f, b2Vec2(0.0f, 1.0f), 2.5f};
    PhysicsKit_SetMassData(body, data);
    EXPECT_EQ(body->GetMass(), 2.0f);
    EXPECT_FLOAT_EQ(body->GetInertia(), 2.5f);
    EXPECT_TRUE(g_kitFailures.empty());
}

// A sliver far from its body's origin: the library's own sum leaves it no
// inertia about its centre.
TEST_F(PhysicsKitFallback, FixtureWithoutInertiaAboutItsCentreIsRefused)
{
    b2Body* body = Body(b2_dynamicBody, b2Vec2_zero);
    b2PolygonShape sliver;
    // The sliver's mass is 0.002 and its squared distance 18,000,000, which gives 36,000 about the
    // origin. Floats of that size are about 0.004 apart, so its own inertia of about 0.00017 is
    // lost in rounding.
    sliver.SetAsBox(0.001f, 0.5f, b2Vec2(3000.0f, 3000.0f), 0.0f);
    KitMassChange change = KitMassAsIs(body);
    change.added = &sliver;
    change.addedDensity = 1.0f;
    // Asks the mass check directly first: if it found inertia left, the refusal expected below
    // would have no ground.
    ASSERT_FALSE(KitMassResetKeepsInertia(body, change));
    EXPECT_EQ(Fixture(body, sliver), nullptr);
    EXPECT_EQ(body->GetFixtureList(), nullptr);
    EXPECT_EQ(g_kitFailures, std::vector<std::wstring>{kKitCheckInertia});
}

// Asks the world for changes from inside its step; each is refused.
class ChangesDuringStep : public b2ContactListener
{
  public:
    void BeginContact(b2Contact* contact) override
    {
        b2Body* body = contact->GetFixtureA()->GetBody();
        b2World* world = body->GetWorld();
        b2BodyDef definition;
        created = PhysicsKit_CreateBody(world, definition, nullptr);
        // The body is used again below, which works only because this call is refused.
        PhysicsKit_DestroyBody(world, body);
        b2CircleShape circle;
        // A valid circle, so that the lock is the only reason to refuse the fixture.
        circle.m_radius = 1.0f;
        b2FixtureDef fixture;
        fixture.shape = &circle;
        record = PhysicsKit_CreateFixture(body, fixture, 1, 1, 0);
        PhysicsKit_SetTransform(body, b2Vec2(5.0f, 5.0f), 0.0f);
        PhysicsKit_Step(world, 1.0f / 60.0f, 1, 1);
        ++contacts;
    }

    b2Body* created = nullptr;
    PhysicsFixtureRecord* record = nullptr;
    int contacts = 0;
};

TEST_F(PhysicsKitFallback, LockedWorldRefusesChangesFromItsListener)
{
    ChangesDuringStep listener;
    PhysicsKit_SetContactListener(world, &listener);
    // The boxes span y from 1.5 to 2.5 and from 0.4 to 1.6. They overlap by 0.1 from the start, so
    // contact begins in the first step.
    Box(b2_staticBody, b2Vec2(0.0f, 2.0f), 5.0f, 0.5f);
    Box(b2_dynamicBody, b2Vec2(0.0f, 1.0f), 0.5f, 0.6f);
    Run(1);
    // The listener's pointers start as null, so the checks below mean something only if the
    // callback ran.
    ASSERT_EQ(listener.contacts, 1);
    EXPECT_EQ(listener.created, nullptr);
    EXPECT_EQ(listener.record, nullptr);
    EXPECT_EQ(world->GetBodyCount(), 2);
    EXPECT_EQ(FixtureCount(), 2);
    // One text for each refused call: create body, destroy body, create fixture, set transform and
    // the nested step.
    EXPECT_EQ(g_kitFailures, std::vector<std::wstring>(5, kKitCheckLocked));
    // The listener is a local object, so the world must let go of it before it goes out of scope.
    PhysicsKit_SetContactListener(world, nullptr);
}

} // namespace

// Fixture records: material of every part, and mass changes that would leave
// a body no inertia about its centre.
#include "Files/Physics/PhysicsKitChecks.h"
#include "tests/Files/Physics/PhysicsKitTestWorld.h"

#include <limits>

namespace
{

class PhysicsKitFixtures : public PhysicsKitWorld
{
  public:
    // A sliver so far from its body's origin that, alone on a dynamic body,
    // it has no inertia about its centre in single precision.
    static b2PolygonShape Sliver()
    {
        b2PolygonShape sliver;
        // With density 1 the mass is 0.002 and the squared distance 1.8e7, so the inertia about
        // the origin is near 36000. Floats there are about 0.004 apart, while the sliver's inertia
        // about its own centre is only about 0.00017 and vanishes in the subtraction.
        sliver.SetAsBox(0.001f, 0.5f, b2Vec2(3000.0f, 3000.0f), 0.0f);
        return sliver;
    }
};

TEST_F(PhysicsKitFixtures, MaterialReachesEveryPartOfAChain)
{
    b2ChainShape chain;
    const b2Vec2 points[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
    ASSERT_TRUE(PhysicsKit_SetChain(&chain, points, 3, false));
    PhysicsFixtureRecord* record = Fixture(Body(b2_staticBody, b2Vec2_zero), chain);
    PhysicsKit_SetFriction(record, 0.25f);
    PhysicsKit_SetDensity(record, 3.0f);
    PhysicsKit_SetRestitution(record, 0.5f);
    // Each of these three values is refused with a report of its own, and the value set before it
    // stays.
    PhysicsKit_SetFriction(record, -1.0f);
    PhysicsKit_SetDensity(record, -2.0f);
    PhysicsKit_SetRestitution(record, std::numeric_limits<float>::infinity());
    // Every entry of parts is dereferenced, so the chain has to have filled them all.
    for (const b2Fixture* part : record->parts)
    {
        EXPECT_EQ(part->GetFriction(), 0.25f);
        EXPECT_EQ(part->GetDensity(), 3.0f);
        EXPECT_EQ(part->GetRestitution(), 0.5f);
    }
    EXPECT_EQ(g_kitFailures, (std::vector<std::wstring>{kKitCheckFriction, kKitCheckDensity, kKitCheckNotFinite}));
}

TEST_F(PhysicsKitFixtures, FixturesGetTheirFilterAndUserDataFromTheKit)
{
    b2Body* body = Body(b2_dynamicBody, b2Vec2_zero);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2FixtureDef definition;
    definition.shape = &circle;
    definition.density = 2.0f;
    // These filter values must not survive: the bits passed to PhysicsKit_CreateFixture go into
    // the record instead.
    definition.filter.categoryBits = 2;
    definition.filter.maskBits = 4;
    definition.filter.groupIndex = -1;
    PhysicsFixtureRecord* record = PhysicsKit_CreateFixture(body, definition, 1u << 31, 1u << 30, 9);
    records.push_back(record);
    ASSERT_EQ(record->partCount, 1);
    EXPECT_EQ(record->object, nullptr);
    EXPECT_EQ(record->number, -1);
    EXPECT_EQ(record->categoryBits, 1u << 31);
    const b2Filter& filter = record->parts[0]->GetFilterData();
    // The fixture's own filter is left open to every pair, as 32 bits would not fit in it; the
    // record holds the bits that count.
    EXPECT_EQ(filter.categoryBits, 0xFFFF);
    EXPECT_EQ(filter.maskBits, 0xFFFF);
    EXPECT_EQ(filter.groupIndex, 0);
    EXPECT_EQ(PhysicsKit_FixtureRecord(record->parts[0]), record);
    // The circle's area is pi, times density 2.
    EXPECT_FLOAT_EQ(body->GetMass(), 2.0f * b2_pi);
}

TEST_F(PhysicsKitFixtures, RemovingTheFixtureThatGaveInertiaFixesTheRotation)
{
    b2Body* body = Body(b2_dynamicBody, b2Vec2_zero);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    // The box comes first, so the body has inertia about its centre by the time the sliver joins
    // it.
    PhysicsFixtureRecord* boxRecord = Fixture(body, box);
    const b2PolygonShape sliver = Sliver();
    ASSERT_NE(Fixture(body, sliver), nullptr);
    ASSERT_FALSE(body->IsFixedRotation());

    // The removal is carried out, not refused. The sliver left alone gives no usable inertia, so
    // the body's rotation becomes fixed and the check is reported.
    DestroyFixture(body, boxRecord);
    EXPECT_TRUE(body->IsFixedRotation());
    EXPECT_EQ(FixtureCount(), 1);
    EXPECT_EQ(g_kitFailures, std::vector<std::wstring>{kKitCheckInertia});
}

TEST_F(PhysicsKitFixtures, MassResetsThatWouldLoseTheInertiaAreRefused)
{
    const b2PolygonShape sliver = Sliver();
    // A static body has no mass to compute, so it accepts the sliver; the trouble starts only when
    // it is to become dynamic.
    b2Body* still = Body(b2_staticBody, b2Vec2_zero);
    ASSERT_NE(Fixture(still, sliver), nullptr);
    PhysicsKit_SetType(still, b2_dynamicBody);
    EXPECT_EQ(still->GetType(), b2_staticBody);

    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    // With its rotation fixed the body needs no inertia, which lets a dynamic body carry the
    // sliver alone.
    definition.fixedRotation = true;
    b2Body* fixed = PhysicsKit_CreateBody(world, definition, nullptr);
    ASSERT_NE(Fixture(fixed, sliver), nullptr);
    PhysicsKit_SetFixedRotation(fixed, false);
    EXPECT_TRUE(fixed->IsFixedRotation());
    // Neither this reset, with the rotation still fixed, nor the change to kinematic needs
    // inertia, so they add no report.
    PhysicsKit_ResetMassData(fixed);
    PhysicsKit_SetType(fixed, b2_kinematicBody);
    EXPECT_EQ(fixed->GetType(), b2_kinematicBody);
    // Two reports: one from the refused change to dynamic, one from the refused release of the
    // rotation.
    EXPECT_EQ(g_kitFailures, std::vector<std::wstring>(2, kKitCheckInertia));
}

} // namespace

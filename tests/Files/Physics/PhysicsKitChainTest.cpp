// Chains collide on both sides: a ball dropped on an open chain or on a loop
// rests on it from either side, whichever order its points come in.
#include "tests/Files/Physics/PhysicsKitTestWorld.h"

#include <algorithm>
#include <cmath>

namespace
{

using PhysicsKitChain = PhysicsKitWorld;

constexpr float kRadius = 0.5f;

struct ChainDrop
{
    const char* name;
    std::vector<b2Vec2> points;
    bool closed;
    float startY;
    float gravityY;
    float restY; // the ball's centre at rest
};

const std::vector<b2Vec2> kOpen = {{-6.0f, 0.0f}, {-2.0f, 0.0f}, {2.0f, 0.0f}, {6.0f, 0.0f}};
const std::vector<b2Vec2> kSquare = {{-3.0f, -3.0f}, {3.0f, -3.0f}, {3.0f, 3.0f}, {-3.0f, 3.0f}};

// A triangle made as an open chain: its last point is its first.
const std::vector<b2Vec2> kOpenTriangle = {{-6.0f, 0.0f}, {6.0f, 0.0f}, {0.0f, -6.0f}, {-6.0f, 0.0f}};

const ChainDrop kDrops[] = {
    {"open chain from above", kOpen, false, -3.0f, 10.0f, -kRadius},
    {"open chain from below", kOpen, false, 3.0f, -10.0f, kRadius},
    {"loop from inside", kSquare, true, 0.0f, 10.0f, 3.0f - kRadius},
    {"loop from outside", kSquare, true, -6.0f, 10.0f, -3.0f - kRadius},
    {"open chain whose ends meet, from inside", kOpenTriangle, false, -2.0f, 10.0f, -kRadius},
    {"open chain whose ends meet, from outside", kOpenTriangle, false, 3.0f, -10.0f, kRadius},
};

TEST_F(PhysicsKitChain, BallRestsOnTheChainFromEitherSideInEitherPointOrder)
{
    for (const ChainDrop& drop : kDrops)
        for (bool reversed : {false, true})
        {
            SCOPED_TRACE(std::string(drop.name) + (reversed ? ", points reversed" : ""));
            std::vector<b2Vec2> points = drop.points;
            if (reversed)
                std::reverse(points.begin(), points.end());
            b2ChainShape chain;
            ASSERT_TRUE(PhysicsKit_SetChain(&chain, points.data(), static_cast<int32_t>(points.size()), drop.closed));
            b2Body* ground = Body(b2_staticBody, b2Vec2_zero);
            ASSERT_NE(Fixture(ground, chain), nullptr);
            PhysicsKit_SetGravity(world, b2Vec2(0.0f, drop.gravityY));
            b2Body* ball = Ball(b2Vec2(0.5f, drop.startY), kRadius);
            Run(180);
            EXPECT_NEAR(ball->GetPosition().y, drop.restY, 0.02f);
            EXPECT_NEAR(ball->GetLinearVelocity().Length(), 0.0f, 0.05f);
            PhysicsKit_DestroyBody(world, ball);
            PhysicsKit_DestroyBody(world, ground);
        }
    EXPECT_TRUE(g_kitFailures.empty());
}

TEST_F(PhysicsKitChain, OneRecordHoldsBothWindingsAndGoesWithThem)
{
    b2ChainShape chain;
    ASSERT_TRUE(PhysicsKit_SetChain(&chain, kOpen.data(), static_cast<int32_t>(kOpen.size()), false));
    b2Body* ground = Body(b2_staticBody, b2Vec2_zero);
    PhysicsFixtureRecord* record = Fixture(ground, chain, 0.0f, 6, 7, 8);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->partCount, 2);
    for (b2Fixture* part : record->parts)
    {
        EXPECT_EQ(PhysicsKit_FixtureRecord(part), record);
        EXPECT_EQ(part->GetBody(), ground);
    }
    const auto* first = static_cast<const b2ChainShape*>(record->parts[0]->GetShape());
    const auto* second = static_cast<const b2ChainShape*>(record->parts[1]->GetShape());
    ASSERT_EQ(second->m_count, first->m_count);
    EXPECT_EQ(second->m_vertices[0], first->m_vertices[first->m_count - 1]);
    EXPECT_EQ(record->categoryBits, 6u);
    EXPECT_EQ(record->maskBits, 7u);
    EXPECT_EQ(record->groupIndex, 8);

    DestroyFixture(ground, record);
    EXPECT_EQ(ground->GetFixtureList(), nullptr);
}

void ExpectSameChain(const b2ChainShape& actual, const b2ChainShape& expected)
{
    ASSERT_EQ(actual.m_count, expected.m_count);
    for (int32_t i = 0; i < actual.m_count; ++i)
        EXPECT_EQ(actual.m_vertices[i], expected.m_vertices[i]) << "vertex " << i;
    EXPECT_EQ(actual.m_prevVertex, expected.m_prevVertex);
    EXPECT_EQ(actual.m_nextVertex, expected.m_nextVertex);
}

// A chain is bound as it was made, whatever its points: its second winding
// is the chain the kit makes of the points in the other order, open or loop
// as the first (a loop keeps its first point). An open chain whose last
// point is its first stays open, with the ghost vertices of an open chain;
// A, B, A is an open chain the library takes (as a loop it would be two
// points, which it refuses).
TEST_F(PhysicsKitChain, AChainWhoseEndsMeetIsBoundAsItWasMade)
{
    const b2Vec2 a(-11.59f, -11.59f);
    const b2Vec2 b(0.0f, -81.76f);
    const b2Vec2 c(30.0f, -20.0f);
    const struct
    {
        const char* name;
        std::vector<b2Vec2> points;
        bool closed;
    } cases[] = {
        {"open A, B, A", {a, b, a}, false},
        {"open A, B, C, A", {a, b, c, a}, false},
        {"loop A, B, C", {a, b, c}, true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const int32_t count = static_cast<int32_t>(test.points.size());
        std::vector<b2Vec2> backwards = test.points;
        std::reverse(backwards.begin() + (test.closed ? 1 : 0), backwards.end());
        b2ChainShape forward;
        b2ChainShape reversed;
        ASSERT_TRUE(PhysicsKit_SetChain(&forward, test.points.data(), count, test.closed));
        ASSERT_TRUE(PhysicsKit_SetChain(&reversed, backwards.data(), count, test.closed));

        PhysicsFixtureRecord* record = Fixture(Body(b2_staticBody, b2Vec2_zero), forward);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->partCount, 2);
        ExpectSameChain(*static_cast<const b2ChainShape*>(record->parts[0]->GetShape()), forward);
        ExpectSameChain(*static_cast<const b2ChainShape*>(record->parts[1]->GetShape()), reversed);
    }
    Ball(b2Vec2(0.0f, -90.0f), kRadius);
    Run(60);
    EXPECT_TRUE(g_kitFailures.empty());
}

} // namespace

// Shapes moved by an offset keep their form; overlap tests of usable shapes.
#include "Files/Physics/PhysicsKitChecks.h"
#include "tests/Files/Physics/PhysicsKitTestWorld.h"

#include <limits>

namespace
{

using PhysicsKitShapes = PhysicsKitWorld;

// Whole numbers, as are the points it is added to, so the sums are exact in floats and can be
// compared with EXPECT_EQ.
const b2Vec2 kBy(10.0f, -4.0f);

TEST_F(PhysicsKitShapes, TranslateMovesEveryPointOfEachKind)
{
    b2CircleShape circle;
    circle.m_p.Set(1.0f, 2.0f);
    circle.m_radius = 3.0f;
    PhysicsKit_TranslateShape(&circle, kBy);
    EXPECT_EQ(circle.m_p, b2Vec2(11.0f, -2.0f));
    EXPECT_EQ(circle.m_radius, 3.0f);

    b2EdgeShape edge;
    // The outer two vertices are the neighbours Box2D uses to smooth collisions at the ends. They
    // must move with the edge, or it would collide as if its neighbours were elsewhere.
    edge.SetOneSided(b2Vec2(-1.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    PhysicsKit_TranslateShape(&edge, kBy);
    EXPECT_EQ(edge.m_vertex0, b2Vec2(9.0f, -4.0f));
    EXPECT_EQ(edge.m_vertex1, b2Vec2(10.0f, -4.0f));
    EXPECT_EQ(edge.m_vertex2, b2Vec2(11.0f, -4.0f));
    EXPECT_EQ(edge.m_vertex3, b2Vec2(12.0f, -4.0f));

    b2PolygonShape box;
    box.SetAsBox(1.0f, 2.0f);
    const b2PolygonShape before = box;
    PhysicsKit_TranslateShape(&box, kBy);
    for (int32_t i = 0; i < box.m_count; ++i)
    {
        EXPECT_EQ(box.m_vertices[i], before.m_vertices[i] + kBy);
        // Normals are directions, so an offset leaves them alone.
        EXPECT_EQ(box.m_normals[i], before.m_normals[i]);
    }
    EXPECT_EQ(box.m_centroid, before.m_centroid);

    b2ChainShape chain;
    const b2Vec2 points[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}};
    ASSERT_TRUE(PhysicsKit_SetChain(&chain, points, 3, false));
    // The chain's neighbour points come from PhysicsKit_SetChain, not from the test's array, so
    // they are kept here for comparison.
    const b2Vec2 prev = chain.m_prevVertex;
    const b2Vec2 next = chain.m_nextVertex;
    PhysicsKit_TranslateShape(&chain, kBy);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(chain.m_vertices[i], points[i] + kBy);
    EXPECT_EQ(chain.m_prevVertex, prev + kBy);
    EXPECT_EQ(chain.m_nextVertex, next + kBy);
    EXPECT_TRUE(g_kitFailures.empty());
}

TEST_F(PhysicsKitShapes, OpenChainEndsContinueStraight)
{
    b2ChainShape chain;
    const b2Vec2 points[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}};
    ASSERT_TRUE(PhysicsKit_SetChain(&chain, points, 3, false));
    EXPECT_EQ(chain.m_count, 3);
    // Each end is mirrored through its last point: 2 * (0, 0) - (1, 0) = (-1, 0) in front, and 2 *
    // (2, 1) - (1, 0) = (3, 2) behind.
    EXPECT_EQ(chain.m_prevVertex, b2Vec2(-1.0f, 0.0f));
    EXPECT_EQ(chain.m_nextVertex, b2Vec2(3.0f, 2.0f));

    // The chain already holds points, and setting it again replaces them. A loop repeats its first
    // point at the end, hence 4 for 3 points.
    ASSERT_TRUE(PhysicsKit_SetChain(&chain, points, 3, true));
    EXPECT_EQ(chain.m_count, 4);
    EXPECT_EQ(chain.m_vertices[3], points[0]);
}

TEST_F(PhysicsKitShapes, OverlapOfShapesAtTheirTransforms)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    const b2Transform here(b2Vec2_zero, b2Rot(0.0f));
    // The box ends at x = 1 and the circle starts at 1.4 - 0.5 = 0.9, an overlap of 0.1; at 1.6 it
    // starts at 1.1 and misses.
    EXPECT_TRUE(PhysicsKit_TestOverlap(&box, here, &circle, b2Transform(b2Vec2(1.4f, 0.0f), b2Rot(0.0f))));
    EXPECT_FALSE(PhysicsKit_TestOverlap(&box, here, &circle, b2Transform(b2Vec2(1.6f, 0.0f), b2Rot(0.0f))));
    // Now the box starts at x = 2 and the circle ends at 2.1, so both transforms must be applied.
    EXPECT_TRUE(PhysicsKit_TestOverlap(&box, b2Transform(b2Vec2(3.0f, 0.0f), b2Rot(0.0f)), &circle,
                                       b2Transform(b2Vec2(1.6f, 0.0f), b2Rot(0.0f))));
    EXPECT_TRUE(g_kitFailures.empty());

    b2ChainShape empty;
    // A chain without points is no usable shape: the answer is false and the check is reported, as
    // with the NaN position below.
    EXPECT_FALSE(PhysicsKit_TestOverlap(&box, here, &empty, here));
    b2Transform nowhere = here;
    nowhere.p.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(PhysicsKit_TestOverlap(&box, nowhere, &circle, here));
    EXPECT_EQ(g_kitFailures, (std::vector<std::wstring>{kKitCheckShape, kKitCheckNotFinite}));
}

} // namespace

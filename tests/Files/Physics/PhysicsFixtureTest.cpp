// Fixture definitions: the id table, the shape setters and the point lists.
#include "Files/Physics/Physics.h"

#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// A definition that leaves the table when the test ends.
class DefinitionTest : public ::testing::Test
{
  protected:
    // Ids a test has already deleted are still in the list; deleting them again returns 0 and
    // changes nothing.
    void TearDown() override
    {
        for (int32_t id : m_ids)
            PhysicsFixture_Delete(id);
    }

    // Definitions must be made through here to be cleaned up. A failed creation isn't recorded,
    // and the caller gets the null.
    CPhysicsFixture* Make()
    {
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        if (fixture != nullptr)
            m_ids.push_back(fixture->id);
        return fixture;
    }

    std::vector<int32_t> m_ids;
};

// A square of side 1 m, clockwise on the screen (y down).
const std::vector<b2Vec2> kClockwiseSquare = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

} // namespace

// ---- The table ----------------------------------------------------------------------------

using PhysicsFixtureTableDeathTest = DefinitionTest;

// The first definitions of a run: checked in a fresh process, since the ids
// of one run are never reused.
TEST_F(PhysicsFixtureTableDeathTest, FirstDefinitionsOfARunAreOneAndTwoAlsoAfterADelete)
{
    // In this style the child runs the test program anew for this one test, so its table is empty
    // and its count starts from the beginning. A plain fork would inherit the ids already given.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through stderr, which is what the expected text is matched against. It
    // prints 1 and 2: the delete in between doesn't free the 1 for reuse.
    EXPECT_EXIT(
        {
            const int32_t first = PhysicsFixture_Create()->id;
            PhysicsFixture_Delete(first);
            const int32_t second = PhysicsFixture_Create()->id;
            PhysicsFixture_DeleteAll();
            std::fprintf(stderr, "ids %d %d\n", first, second);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "ids 1 2\n");
}

using PhysicsFixtureTable = DefinitionTest;

TEST_F(PhysicsFixtureTable, IdsCountOnAndAreNeverReused)
{
    CPhysicsFixture* a = Make();
    CPhysicsFixture* b = Make();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int32_t idA = a->id;
    EXPECT_EQ(b->id, idA + 1);
    EXPECT_EQ(PhysicsFixture_Find(idA), a);
    EXPECT_EQ(PhysicsFixture_Delete(idA), 1);
    EXPECT_EQ(PhysicsFixture_Find(idA), nullptr);
    // The return value tells whether there was something to delete, so a second delete is harmless
    // and answers 0.
    EXPECT_EQ(PhysicsFixture_Delete(idA), 0);
    EXPECT_EQ(PhysicsFixture_Find(b->id), b);
    // b has idA + 1, so the next is idA + 2 although idA is free by now.
    EXPECT_EQ(Make()->id, idA + 2);
    // Ids start at 1. Zero and negative ids must come back as null, without a negative id leading
    // to a bucket that doesn't exist.
    EXPECT_EQ(PhysicsFixture_Find(0), nullptr);
    EXPECT_EQ(PhysicsFixture_Find(-1), nullptr);
}

// Ids 1024 apart share a bucket: deleting one keeps the other findable and
// a later entry still joins the bucket's tail.
TEST_F(PhysicsFixtureTable, SharedBucketKeepsItsOtherEntries)
{
    constexpr int32_t kBuckets = 1024;
    const int32_t first = Make()->id;
    // 1023 fillers, so that the next definition has the id first + 1024 and lands in the same
    // bucket. The second run of fillers does the same for first + 2048.
    for (int32_t i = 1; i < kBuckets; ++i)
        Make();
    CPhysicsFixture* same = Make();
    ASSERT_EQ(same->id, first + kBuckets);
    for (int32_t i = 1; i < kBuckets; ++i)
        Make();
    CPhysicsFixture* third = Make();
    ASSERT_EQ(third->id, first + 2 * kBuckets);

    // First the middle entry goes, which has to link its neighbours to each other, then the last
    // one, which has to move the bucket's tail back to the first entry. A tail left on a deleted
    // entry would lose the next definition added.
    EXPECT_EQ(PhysicsFixture_Delete(same->id), 1);
    EXPECT_NE(PhysicsFixture_Find(first), nullptr);
    EXPECT_EQ(PhysicsFixture_Find(third->id), third);
    EXPECT_EQ(PhysicsFixture_Delete(third->id), 1);
    CPhysicsFixture* fourth = nullptr;
    // The last of these 1024 has the id first + 3072 and so joins the bucket behind the first
    // entry, the one left of the three.
    for (int32_t i = 0; i < kBuckets; ++i)
        fourth = Make();
    EXPECT_EQ(fourth->id % kBuckets, first % kBuckets);
    EXPECT_EQ(PhysicsFixture_Find(fourth->id), fourth);
    EXPECT_EQ(PhysicsFixture_Find(first)->id, first);
}

TEST_F(PhysicsFixtureTable, DeleteAllEmptiesTheTableAndIdsKeepCounting)
{
    const int32_t a = Make()->id;
    const int32_t b = Make()->id;
    PhysicsFixture_DeleteAll();
    EXPECT_EQ(PhysicsFixture_Find(a), nullptr);
    EXPECT_EQ(PhysicsFixture_Find(b), nullptr);
    // Emptying the table doesn't restart the count, so an id kept from before can't come to mean a
    // new definition.
    EXPECT_EQ(Make()->id, b + 1);
}

// ---- The definition ------------------------------------------------------------------------

using PhysicsFixtureDefinition = DefinitionTest;

TEST_F(PhysicsFixtureDefinition, StartsWithTheDefaults)
{
    const CPhysicsFixture* f = Make();
    EXPECT_EQ(f->linearDamping, 0.0f);
    EXPECT_EQ(f->angularDamping, 0.0f);
    EXPECT_TRUE(f->awake);
    EXPECT_FALSE(f->kinematic);
    EXPECT_FALSE(f->closedChain);
    EXPECT_EQ(f->pointCount, 0);
    // There is no list until a shape that takes points is set.
    EXPECT_EQ(f->pointCapacity, 0);
    EXPECT_EQ(f->points, nullptr);
    EXPECT_EQ(f->definition.shape, nullptr);
    EXPECT_FLOAT_EQ(f->definition.friction, 0.2f);
    EXPECT_EQ(f->definition.restitution, 0.0f);
    EXPECT_EQ(f->definition.density, 0.0f);
    EXPECT_FALSE(f->definition.isSensor);
    // Category 1, a full mask and group 0 are Box2D's own filter defaults, with which fixtures
    // collide with each other.
    EXPECT_EQ(f->definition.filter.categoryBits, 1);
    EXPECT_EQ(f->definition.filter.maskBits, 0xFFFF);
    EXPECT_EQ(f->definition.filter.groupIndex, 0);
}

// One definition goes through all the shapes in turn, so each setter also has to clear what the
// one before it left: the shape, the point list and its counts.
TEST_F(PhysicsFixtureDefinition, ShapeSettersMakeTheirShapesAndPointLists)
{
    CPhysicsFixture* f = Make();

    f->SetCircleShape(-0.5f);
    ASSERT_NE(f->definition.shape, nullptr);
    EXPECT_EQ(f->definition.shape->GetType(), b2Shape::e_circle);
    EXPECT_EQ(f->definition.shape->m_radius, -0.5f); // not made positive
    EXPECT_EQ(f->points, nullptr);

    f->SetEdgeShape(b2Vec2(1.0f, 2.0f), b2Vec2(3.0f, 4.0f));
    ASSERT_EQ(f->definition.shape->GetType(), b2Shape::e_edge);
    const auto* edge = static_cast<const b2EdgeShape*>(f->definition.shape);
    EXPECT_EQ(edge->m_vertex1, b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(edge->m_vertex2, b2Vec2(3.0f, 4.0f));
    // An edge keeps its two ends in the point list as well as in the shape, with no room for more.
    ASSERT_EQ(f->pointCount, 2);
    EXPECT_EQ(f->pointCapacity, 2);
    EXPECT_EQ(f->points[1], b2Vec2(3.0f, 4.0f));

    // A polygon after an edge starts again with no points.
    f->SetPolygonShape();
    EXPECT_EQ(f->definition.shape->GetType(), b2Shape::e_polygon);
    EXPECT_EQ(f->pointCount, 0);
    EXPECT_EQ(f->pointCapacity, 8);
    EXPECT_NE(f->points, nullptr);

    f->SetBoxShape(2.0f, 0.5f);
    ASSERT_EQ(f->definition.shape->GetType(), b2Shape::e_polygon);
    const auto* box = static_cast<const b2PolygonShape*>(f->definition.shape);
    EXPECT_EQ(box->m_count, 4);
    // Corners run from (-x, -y) through (x, -y) to (x, y), so 0 and 2 are opposite and together
    // fix both half extents.
    EXPECT_EQ(box->m_vertices[0], b2Vec2(-2.0f, -0.5f));
    EXPECT_EQ(box->m_vertices[2], b2Vec2(2.0f, 0.5f));
    // The polygon's list of 8 is released: a box is complete without points.
    EXPECT_EQ(f->points, nullptr);
    EXPECT_EQ(f->pointCount, 0);

    f->SetChainShape(true);
    EXPECT_EQ(f->definition.shape->GetType(), b2Shape::e_chain);
    EXPECT_TRUE(f->closedChain);
    EXPECT_EQ(f->pointCount, 0);
    EXPECT_EQ(f->pointCapacity, 8);
    f->SetChainShape(false);
    EXPECT_FALSE(f->closedChain);
}

// ---- Points ---------------------------------------------------------------------------------

using PhysicsFixturePoints = DefinitionTest;

TEST_F(PhysicsFixturePoints, ClockwiseSquarePassesAndReversedFailsAtTheThirdPoint)
{
    CPhysicsFixture* clockwise = Make();
    clockwise->SetPolygonShape();
    // The inner check covers AddPoint's return value and the outer one its error, since
    // RuntimeErrorOf passes on the error text alone.
    for (const b2Vec2& p : kClockwiseSquare)
        EXPECT_EQ(RuntimeErrorOf([&] { EXPECT_TRUE(clockwise->AddPoint(p)); }), "<no error>");
    EXPECT_EQ(clockwise->pointCount, 4);

    CPhysicsFixture* reversed = Make();
    reversed->SetPolygonShape();
    // Two points make no turn yet, so both are accepted. With the third, the edges (0, 1) and (1,
    // 0) have the cross product 0 * 0 - 1 * 1 = -1, where the clockwise square has +1.
    EXPECT_TRUE(reversed->AddPoint(kClockwiseSquare[0]));
    EXPECT_TRUE(reversed->AddPoint(kClockwiseSquare[3]));
    const std::string expected = "ERROR: The polygon shape for fixture " + std::to_string(reversed->id) +
                                 " is concave or ordered anti-clockwise";
    EXPECT_EQ(RuntimeErrorOf([&] { reversed->AddPoint(kClockwiseSquare[2]); }), expected);
    // The offending point stays.
    ASSERT_EQ(reversed->pointCount, 3);
    EXPECT_EQ(reversed->points[2], kClockwiseSquare[2]);
}

TEST_F(PhysicsFixturePoints, ConcaveOutlineFailsWhereItTurnsInward)
{
    // Clockwise on the screen, but the fourth point dents the outline.
    CPhysicsFixture* f = Make();
    f->SetPolygonShape();
    EXPECT_TRUE(f->AddPoint(b2Vec2(0.0f, 0.0f)));
    EXPECT_TRUE(f->AddPoint(b2Vec2(2.0f, 0.0f)));
    EXPECT_TRUE(f->AddPoint(b2Vec2(2.0f, 2.0f)));
    // The point lies inside the triangle of the first three. The corner at (2, 2) still turns the
    // right way; it is the way back to the start that bends inward. The edges (-0.5, -1) and
    // (-1.5, -1) have the cross product 0.5 - 1.5 = -1. The check therefore has to include the
    // closing edge.
    EXPECT_NE(RuntimeErrorOf([&] { f->AddPoint(b2Vec2(1.5f, 1.0f)); }), "<no error>");
    EXPECT_EQ(f->pointCount, 4);
}

TEST_F(PhysicsFixturePoints, NinthPolygonPointFailsWithoutChangingTheList)
{
    // A clockwise octagon (y down): angles increasing from the x axis.
    CPhysicsFixture* f = Make();
    f->SetPolygonShape();
    const std::vector<b2Vec2> octagon = {{1.0f, 0.0f},  {0.7f, 0.7f},   {0.0f, 1.0f},  {-0.7f, 0.7f},
                                         {-1.0f, 0.0f}, {-0.7f, -0.7f}, {0.0f, -1.0f}, {0.7f, -0.7f}};
    for (const b2Vec2& p : octagon)
        ASSERT_TRUE(f->AddPoint(p));
    // This point would keep the outline convex and clockwise, so it is refused for the number of
    // points alone. The refusal is a false without an error, which leaves it to the caller to
    // report.
    EXPECT_EQ(RuntimeErrorOf([&] { EXPECT_FALSE(f->AddPoint(b2Vec2(0.9f, -0.3f))); }), "<no error>");
    EXPECT_EQ(f->pointCount, 8);
    EXPECT_EQ(f->pointCapacity, 8);
    for (size_t i = 0; i < octagon.size(); ++i)
        EXPECT_EQ(f->points[i], octagon[i]) << i;
}

TEST_F(PhysicsFixturePoints, ChainTakesAnyNumberOfPointsGrowingByHalf)
{
    CPhysicsFixture* f = Make();
    f->SetChainShape(false);
    // Capacity after each number of points added.
    const struct
    {
        // A full list grows by half, rounded down: 8, 12, 18, 27, then 27 + 13 = 40. The rows
        // stand just before and just after such a step, for example 12 points in 12 places and 13
        // in 18.
        int32_t points;
        int32_t capacity;
    } kCases[] = {{1, 8}, {8, 8}, {9, 12}, {12, 12}, {13, 18}, {19, 27}, {28, 40}};
    // Carried over from row to row, so each row adds only the points still lacking and the list
    // grows through its steps as it would in use.
    int32_t added = 0;
    for (const auto& c : kCases)
    {
        for (; added < c.points; ++added)
            ASSERT_TRUE(f->AddPoint(b2Vec2(float(added), float(added % 2))));
        EXPECT_EQ(f->pointCount, c.points);
        EXPECT_EQ(f->pointCapacity, c.capacity) << c.points << " points";
    }
    // The list has moved to a larger block four times by now, and every point must have been
    // copied along in its order.
    for (int32_t i = 0; i < added; ++i)
        ASSERT_EQ(f->points[i], b2Vec2(float(i), float(i % 2))) << i;
}

TEST_F(PhysicsFixturePoints, ShapesWithoutAPointListRefusePoints)
{
    const struct
    {
        const char* name;
        void (*set)(CPhysicsFixture*);
        // The 2 of the edge are its own ends from SetEdgeShape and not the refused point.
        int32_t pointsAfter;
    } kCases[] = {
        {"circle", [](CPhysicsFixture* f) { f->SetCircleShape(1.0f); }, 0},
        {"edge", [](CPhysicsFixture* f) { f->SetEdgeShape(b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f)); }, 2},
        {"box", [](CPhysicsFixture* f) { f->SetBoxShape(1.0f, 1.0f); }, 0},
    };
    for (const auto& c : kCases)
    {
        CPhysicsFixture* f = Make();
        c.set(f);
        // With a shape that takes no points the answer is false without an error, unlike the case
        // of no shape at all below.
        EXPECT_EQ(RuntimeErrorOf([&] { EXPECT_FALSE(f->AddPoint(b2Vec2(5.0f, 5.0f))) << c.name; }), "<no error>")
            << c.name;
        EXPECT_EQ(f->pointCount, c.pointsAfter) << c.name;
    }
}

TEST_F(PhysicsFixturePoints, PointWithoutAShapeIsAnError)
{
    CPhysicsFixture* f = Make();
    EXPECT_EQ(RuntimeErrorOf([&] { f->AddPoint(b2Vec2(1.0f, 1.0f)); }),
              "physics_fixture_add_point called without shape having been set");
    // The error comes before anything is stored, so the definition still has no list.
    EXPECT_EQ(f->pointCount, 0);
    EXPECT_EQ(f->points, nullptr);
}

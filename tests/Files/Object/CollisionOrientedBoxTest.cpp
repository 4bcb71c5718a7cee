// Separating-axis tests on oriented boxes, the inscribed-ellipse test and
// the oriented box of an instance.
#include "tests/Files/Object/CollisionFixture.h"

#include "Files/Object/Collision.h"
#include "Files/Sprite/SpriteCollision.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>

namespace
{
// A diamond of half-diagonal 1 around (cx, cy).
OrientedBox Diamond(float cx, float cy)
{
    return OrientedBox{{{cx, cy - 1.0f}, {cx + 1.0f, cy}, {cx, cy + 1.0f}, {cx - 1.0f, cy}}};
}

OrientedBox Square(float left, float top, float right, float bottom)
{
    return OrientedBox_FromRect(left, top, right, bottom);
}
} // namespace

TEST(OrientedBoxTest, FromRectListsCornersClockwiseFromTheFirstPoint)
{
    const OrientedBox box = OrientedBox_FromRect(1, 2, 3, 4);
    const float expected[4][2] = {{1, 2}, {3, 2}, {3, 4}, {1, 4}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(box.corners[i].x, expected[i][0]) << i;
        EXPECT_EQ(box.corners[i].y, expected[i][1]) << i;
    }
}

TEST(OrientedBoxTest, OverlapsIsStrictOnEveryAxis)
{
    struct Case
    {
        const char* what;
        OrientedBox a;
        OrientedBox b;
        bool overlaps;
    };
    const Case cases[] = {
        {"squares sharing an edge", Square(0, 0, 10, 10), Square(10, 0, 20, 10), false},
        {"squares sharing a corner", Square(0, 0, 10, 10), Square(10, 10, 20, 20), false},
        {"squares a little apart", Square(0, 0, 10, 10), Square(10.5f, 0, 20, 10), false},
        {"squares overlapping by half a pixel", Square(0, 0, 10, 10), Square(9.5f, 0, 20, 10), true},
        {"square inside square", Square(0, 0, 10, 10), Square(2, 2, 3, 3), true},
        {"diamonds touching in one vertex", Diamond(0, 0), Diamond(2, 0), false},
        {"diamonds overlapping", Diamond(0, 0), Diamond(1.9f, 0), true},
        // The boxes' bounding rectangles overlap; only a diamond axis parts them.
        {"diamond beside a square's corner", Diamond(0, 0), Square(0.6f, 0.6f, 2, 2), false},
        {"diamond reaching into a square", Diamond(0, 0), Square(0.4f, 0.4f, 2, 2), true},
        // Corners given counter-clockwise and with swapped coordinates.
        {"square with reversed corners", Square(10, 10, 0, 0), Square(5, 5, 6, 6), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(OrientedBox_Overlaps(c.a, c.b), c.overlaps) << c.what;
        EXPECT_EQ(OrientedBox_Overlaps(c.b, c.a), c.overlaps) << c.what << " (swapped)";
    }
}

TEST(OrientedBoxTest, ContainsPointOnlyStrictlyInside)
{
    const OrientedBox square = Square(0, 0, 10, 10);
    EXPECT_TRUE(OrientedBox_ContainsPoint(square, 5, 5));
    EXPECT_FALSE(OrientedBox_ContainsPoint(square, 0, 5)); // on an edge
    EXPECT_FALSE(OrientedBox_ContainsPoint(square, 10, 10));
    EXPECT_FALSE(OrientedBox_ContainsPoint(square, 11, 5));

    const OrientedBox diamond = Diamond(0, 0);
    EXPECT_TRUE(OrientedBox_ContainsPoint(diamond, 0.4f, 0.4f));
    EXPECT_FALSE(OrientedBox_ContainsPoint(diamond, 0.6f, 0.6f)); // inside the bounding square only
}

TEST(OrientedBoxTest, EllipseUsesTheBoxAxesAfterSquashing)
{
    const OrientedBox square = Square(0, 0, 10, 10);
    // A wide ellipse (rx 10, ry 2) whose left tip reaches into the square.
    EXPECT_TRUE(OrientedBox_OverlapsEllipse(square, 19, 5, 10, 2));
    // Its tip only touches the right edge: separate.
    EXPECT_FALSE(OrientedBox_OverlapsEllipse(square, 20, 5, 10, 2));
    // Negative radii count by size.
    EXPECT_TRUE(OrientedBox_OverlapsEllipse(square, 19, 5, -10, -2));
    // Above the square, the vertical radius decides.
    EXPECT_TRUE(OrientedBox_OverlapsEllipse(square, 5, -1.5f, 10, 2));
    EXPECT_FALSE(OrientedBox_OverlapsEllipse(square, 5, -2, 10, 2));

    // Only the box's axes are tested: a circle 0.45 from a diamond's vertex
    // with radius 0.4 misses it, but neither diamond axis sees the gap.
    const OrientedBox diamond = Diamond(0, 0);
    EXPECT_TRUE(OrientedBox_OverlapsEllipse(diamond, 1.45f, 0, 0.4f, 0.4f));
    EXPECT_FALSE(OrientedBox_OverlapsEllipse(diamond, 1.3f, 1.3f, 0.5f, 0.5f));
}

TEST(OrientedBoxTest, SegmentUsesItsOwnNormalToo)
{
    // Cuts past the square's corner without touching it: only the
    // segment's normal separates.
    EXPECT_FALSE(OrientedBox_OverlapsSegment(Square(0, 0, 10, 10), -2, 1, 1, -2));
    EXPECT_TRUE(OrientedBox_OverlapsSegment(Square(0, 0, 10, 10), -1, 2, 2, -1));
    const OrientedBox diamond = Diamond(0, 0);
    EXPECT_FALSE(OrientedBox_OverlapsSegment(diamond, 0.0f, 1.2f, 1.2f, 0.0f));
    EXPECT_TRUE(OrientedBox_OverlapsSegment(diamond, 0.0f, 0.8f, 0.8f, 0.0f));
    // Through the middle, in either direction.
    EXPECT_TRUE(OrientedBox_OverlapsSegment(diamond, -5, 0, 5, 0));
    EXPECT_TRUE(OrientedBox_OverlapsSegment(diamond, 5, 0, -5, 0));
    // Along an edge line of a square: touching only.
    EXPECT_FALSE(OrientedBox_OverlapsSegment(Square(0, 0, 10, 10), -5, 0, 15, 0));
    // A single point inside and outside.
    EXPECT_TRUE(OrientedBox_OverlapsSegment(Square(0, 0, 10, 10), 5, 5, 5, 5));
    EXPECT_FALSE(OrientedBox_OverlapsSegment(Square(0, 0, 10, 10), 15, 5, 15, 5));
}

// An edge of length 0 (a box squashed flat, or a segment that is a point)
// has no normal: the other axes decide, and nothing is divided by zero on
// the way (no invalid or divide-by-zero floating-point exception).
TEST(OrientedBoxTest, EdgesOfNoLengthGiveNoAxis)
{
    const OrientedBox square = Square(0, 0, 10, 10);
    const OrientedBox flat = Square(5, 0, 5, 10); // no width
    const OrientedBox point = Square(5, 5, 5, 5);
    struct Case
    {
        const char* what;
        std::function<bool()> test;
        bool expected;
    };
    const Case cases[] = {
        {"flat box across a square", [&] { return OrientedBox_Overlaps(flat, square); }, true},
        {"square across a flat box", [&] { return OrientedBox_Overlaps(square, flat); }, true},
        {"flat box beside a square", [&] { return OrientedBox_Overlaps(flat, Square(6, 0, 10, 10)); }, false},
        {"point box inside a square", [&] { return OrientedBox_Overlaps(point, square); }, true},
        {"point box outside a square", [&] { return OrientedBox_Overlaps(point, Square(6, 6, 10, 10)); }, false},
        {"point in a flat box", [&] { return OrientedBox_ContainsPoint(flat, 5, 5); }, false},
        {"circle over a flat box", [&] { return OrientedBox_OverlapsEllipse(flat, 6, 5, 2, 2); }, true},
        {"circle beside a flat box", [&] { return OrientedBox_OverlapsEllipse(flat, 8, 5, 2, 2); }, false},
        {"segment across a flat box", [&] { return OrientedBox_OverlapsSegment(flat, 0, 5, 10, 5); }, true},
        {"point segment inside a square", [&] { return OrientedBox_OverlapsSegment(square, 5, 5, 5, 5); }, true},
        {"point segment outside a square", [&] { return OrientedBox_OverlapsSegment(square, 15, 5, 15, 5); }, false},
    };
    for (const Case& c : cases)
    {
        std::feclearexcept(FE_ALL_EXCEPT);
        const bool result = c.test();
        const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(raised, 0) << c.what;
    }
}

TEST(OrientedBoxTest, EllipseContainsPointIncludesItsRim)
{
    const SpriteBox e{0, 0, 10, 20}; // centre (5, 10), radii 5 and 10
    EXPECT_TRUE(Ellipse_ContainsPoint(e, 5, 10));
    EXPECT_TRUE(Ellipse_ContainsPoint(e, 0, 10));
    EXPECT_TRUE(Ellipse_ContainsPoint(e, 5, 20));
    EXPECT_FALSE(Ellipse_ContainsPoint(e, 0, 0)); // a corner of the rectangle
    EXPECT_FALSE(Ellipse_ContainsPoint(e, 10.01, 10));
}

// ---- The oriented box of an instance -------------------------------------------------

namespace collisiontest
{
class InstanceOrientedBoxTest : public CollisionTest
{
};

TEST_F(InstanceOrientedBoxTest, CornersFollowOriginScaleAndAngleHalfAPixelUpLeft)
{
    const int32_t sprite = AddBoxSprite(16, 8, 8, 4);
    LoadShapes({{"obj", sprite}});
    CInstance* instance = Place(0, 100, 50);
    OrientedBox box{};
    ASSERT_TRUE(instance->GetOrientedBox(&box));
    const float plain[4][2] = {{91.5f, 45.5f}, {107.5f, 45.5f}, {107.5f, 53.5f}, {91.5f, 53.5f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(box.corners[i].x, plain[i][0]) << i;
        EXPECT_FLOAT_EQ(box.corners[i].y, plain[i][1]) << i;
    }

    // Angle 90 (counterclockwise, y down): local (X, Y) goes to (Y, -X);
    // a scale of 2 doubles the local box first.
    instance->SetImageXScale(2.0f);
    instance->SetImageAngle(90.0f);
    ASSERT_TRUE(instance->GetOrientedBox(&box));
    const float turned[4][2] = {{95.5f, 65.5f}, {95.5f, 33.5f}, {103.5f, 33.5f}, {103.5f, 65.5f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(box.corners[i].x, turned[i][0], 1e-4) << i;
        EXPECT_NEAR(box.corners[i].y, turned[i][1], 1e-4) << i;
    }
}

TEST_F(InstanceOrientedBoxTest, MaskSpriteGivesTheShapeAndMissingShapeGivesNone)
{
    const int32_t big = AddBoxSprite(32, 32);
    const int32_t small = AddBoxSprite(2, 2);
    LoadShapes({{"masked", big, small}, {"missing", 77}});
    OrientedBox box{};
    ASSERT_TRUE(Place(0, 10, 10)->GetOrientedBox(&box));
    EXPECT_FLOAT_EQ(box.corners[2].x, 11.5f);
    EXPECT_FLOAT_EQ(box.corners[2].y, 11.5f);
    EXPECT_FALSE(Place(1, 10, 10)->GetOrientedBox(&box));
}
} // namespace collisiontest

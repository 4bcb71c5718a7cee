// One instance against a point, a rectangle, an ellipse and a segment.
#include "tests/Files/Object/CollisionFixture.h"

#include "Files/Object/Collision.h"

#include <gtest/gtest.h>

#include <string>

namespace collisiontest
{
namespace
{
enum class Shape
{
    Rect,
    Ellipse,
    Line,
};

const char* ShapeName(Shape shape)
{
    switch (shape)
    {
    case Shape::Rect:
        return "rect";
    case Shape::Ellipse:
        return "ellipse";
    case Shape::Line:
        return "line";
    }
    return "?";
}

bool Collide(CInstance* instance, Shape shape, bool precise, float x1, float y1, float x2, float y2)
{
    switch (shape)
    {
    case Shape::Rect:
        return instance->CollideRect(precise, x1, y1, x2, y2);
    case Shape::Ellipse:
        return instance->CollideEllipse(precise, x1, y1, x2, y2);
    case Shape::Line:
        return instance->CollideLine(precise, x1, y1, x2, y2);
    }
    return false;
}

struct ShapeCase
{
    const char* what;
    Shape shape;
    float x1, y1, x2, y2;
    bool hits;
};

// Every corner order of the case's two points.
void ExpectEveryOrder(CInstance* instance, const ShapeCase& c, bool precise)
{
    const float orders[4][4] = {
        {c.x1, c.y1, c.x2, c.y2}, {c.x2, c.y2, c.x1, c.y1}, {c.x1, c.y2, c.x2, c.y1}, {c.x2, c.y1, c.x1, c.y2}};
    // A segment is only the same segment in the first two orders.
    const int count = c.shape == Shape::Line ? 2 : 4;
    for (int i = 0; i < count; ++i)
    {
        const float* o = orders[i];
        EXPECT_EQ(Collide(instance, c.shape, precise, o[0], o[1], o[2], o[3]), c.hits)
            << ShapeName(c.shape) << ": " << c.what << " (order " << i << ")";
    }
}
} // namespace

class CollisionShapeTest : public CollisionTest
{
  protected:
    // A 16x16 box instance at (10, 20): box [10, 26) x [20, 36).
    CInstance* BoxInstance(bool rotatedBox = false)
    {
        const int32_t sprite = AddBoxSprite(16, 16);
        SpriteAt(sprite)->rotatedBox = rotatedBox;
        LoadShapes({{"box", sprite}});
        return Place(0, 10, 20);
    }
};

TEST_F(CollisionShapeTest, PointIncludesLeftAndTopEdgesOnly)
{
    CInstance* instance = BoxInstance();
    for (const bool wholePixels : {false, true})
    {
        UseWholePixels(wholePixels);
        instance->MarkDirty();
        const struct
        {
            float x, y;
            bool inside;
        } cases[] = {
            {10, 20, true},  {25.5f, 35.5f, true}, {18, 28, true},      {26, 25, false},
            {20, 36, false}, {9.99f, 25, false},   {20, 19.99f, false}, {-100, -100, false},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(instance->CollidePoint(false, c.x, c.y), c.inside)
                << c.x << "," << c.y << (wholePixels ? " whole pixels" : "");
            EXPECT_EQ(instance->CollidePoint(true, c.x, c.y), c.inside) << "precise without a mask";
        }
        // The box was brought up to date by the first test.
        EXPECT_EQ(instance->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    }
}

TEST_F(CollisionShapeTest, RectangleEllipseAndLineAgainstABoxInAnyCornerOrder)
{
    CInstance* instance = BoxInstance();
    const ShapeCase cases[] = {
        {"inside", Shape::Rect, 12, 22, 14, 24, true},
        {"enclosing", Shape::Rect, 0, 0, 100, 100, true},
        {"touching the top-left corner", Shape::Rect, 0, 0, 10, 20, true},
        {"just left", Shape::Rect, 0, 0, 9.9f, 40, false},
        {"starting at right + t", Shape::Rect, 26, 20, 30, 30, false},
        {"starting at bottom + t", Shape::Rect, 10, 36, 30, 40, false},

        // Zero width once rounded: the rectangle decides (it touches the
        // box's left edge).
        {"zero width", Shape::Ellipse, 10.2f, 0, 9.8f, 40, true},
        {"zero height", Shape::Ellipse, 0, 20.2f, 40, 19.8f, true},
        // Centre above-left of the box: only the corners can be reached.
        {"missing the corner", Shape::Ellipse, 0, 0, 12, 22, false},
        {"covering the corner", Shape::Ellipse, 0, 0, 16, 26, true},
        // Centre inside the box's column: no corner test.
        {"centre over the box", Shape::Ellipse, 12, 0, 14, 22, true},
        {"away from the box", Shape::Ellipse, 30, 40, 40, 50, false},

        {"vertical inside the x range", Shape::Line, 15, 0, 15, 100, true},
        {"vertical ending above", Shape::Line, 15, 0, 15, 19, false},
        {"horizontal through", Shape::Line, 0, 25, 100, 25, true},
        // At x = 10 the line is at y 15: it passes above the corner.
        {"passing above the corner", Shape::Line, 0, 30, 20, 0, false},
        {"entering through the left edge", Shape::Line, 0, 40, 20, 10, true},
        // Clipped to x = 10 and x = 26 it runs from y 52.5 to 40.5, below.
        {"passing below", Shape::Line, 0, 60, 40, 30, false},
        {"right of the box", Shape::Line, 30, 25, 40, 25, false},
    };
    for (const ShapeCase& c : cases)
    {
        ExpectEveryOrder(instance, c, false);
        ExpectEveryOrder(instance, c, true); // a sprite without masks is solid everywhere
    }
}

// A box of no width: a segment clipped to its left edge already ends past
// its right one (the fractional tolerance is negative), and the second clip
// keeps the height the first found instead of dividing by no width.
TEST_F(CollisionShapeTest, ALineClippedOntoABoxOfNoWidthKeepsItsHeight)
{
    CInstance* instance = BoxInstance();
    ASSERT_TRUE(instance->CollidePoint(false, 12, 22)); // the box brought up to date
    instance->bboxRight = instance->bboxLeft;           // x 10, no width
    const ShapeCase cases[] = {
        {"ending on its x above it", Shape::Line, 0, 25, 10, 15, false},
        {"ending on its x below it", Shape::Line, 0, 30, 10, 40, false},
        {"ending on its x beside it", Shape::Line, 0, 40, 10, 25, true},
    };
    for (const ShapeCase& c : cases)
        ExpectEveryOrder(instance, c, false);
}

TEST_F(CollisionShapeTest, RotatedBoxFlagTestsTheOrientedBox)
{
    // A 10x10 box centred on its origin, turned 45 degrees: a diamond
    // around (99.5, 99.5) reaching 7.07 along each axis.
    const int32_t rotated = AddBoxSprite(10, 10, 5, 5);
    SpriteAt(rotated)->rotatedBox = true;
    const int32_t plain = AddBoxSprite(10, 10, 5, 5);
    LoadShapes({{"rotated", rotated}, {"plain", plain}});
    CInstance* diamond = Place(0, 100, 100, 1, 1, 45);
    CInstance* square = Place(1, 100, 100, 1, 1, 45);

    // In the axis-aligned box, outside the diamond.
    EXPECT_FALSE(diamond->CollidePoint(false, 106, 94.5f));
    EXPECT_TRUE(square->CollidePoint(false, 106, 94.5f));
    EXPECT_TRUE(diamond->CollidePoint(false, 101, 101));

    EXPECT_FALSE(diamond->CollideRect(false, 104, 93, 107, 95));
    EXPECT_TRUE(square->CollideRect(false, 104, 93, 107, 95));
    EXPECT_TRUE(diamond->CollideRect(false, 98, 98, 101, 101));

    EXPECT_FALSE(diamond->CollideEllipse(false, 104.5f, 92.5f, 107.5f, 95.5f));
    EXPECT_TRUE(square->CollideEllipse(false, 104.5f, 92.5f, 107.5f, 95.5f));
    EXPECT_TRUE(diamond->CollideEllipse(false, 96, 96, 103, 103));

    // A segment across the box's top-right corner region only.
    EXPECT_FALSE(diamond->CollideLine(false, 103, 92, 107, 96));
    EXPECT_TRUE(square->CollideLine(false, 103, 92, 107, 96));
    EXPECT_TRUE(diamond->CollideLine(false, 92, 99, 107, 99));
}

TEST_F(CollisionShapeTest, PreciseTestsReadTheMask)
{
    // Left half solid; box [100, 104) x [100, 104).
    const int32_t sprite = AddMaskSprite({{"##..", "##..", "##..", "##.."}});
    LoadShapes({{"half", sprite}});
    CInstance* instance = Place(0, 100, 100);

    const ShapeCase solid[] = {
        {"rect over the left half", Shape::Rect, 100.2f, 101, 101, 102, true},
        {"ellipse over the left half", Shape::Ellipse, 99, 100, 101, 104, true},
        {"line down the left half", Shape::Line, 100.6f, 99, 100.6f, 105, true},
        {"line across", Shape::Line, 99, 102, 105, 102, true},
    };
    const ShapeCase empty[] = {
        {"rect in the right half", Shape::Rect, 102, 101, 103, 102, false},
        {"ellipse in the right half", Shape::Ellipse, 102, 100, 104, 104, false},
        {"line down the right half", Shape::Line, 103, 99, 103, 105, false},
    };
    for (const ShapeCase& c : solid)
    {
        ExpectEveryOrder(instance, c, true);
        ExpectEveryOrder(instance, c, false);
    }
    for (const ShapeCase& c : empty)
    {
        ExpectEveryOrder(instance, c, true);
        ShapeCase boxOnly = c;
        boxOnly.hits = true;
        ExpectEveryOrder(instance, boxOnly, false);
    }

    // Points are rounded to whole pixels: 101.4 is column 1, 101.6 column 2.
    EXPECT_TRUE(instance->CollidePoint(true, 101.4f, 102));
    EXPECT_FALSE(instance->CollidePoint(true, 101.6f, 102));
    EXPECT_TRUE(instance->CollidePoint(false, 101.6f, 102));
}

TEST_F(CollisionShapeTest, MissingShapeNoFramesAndDestroyedNeverCollide)
{
    const int32_t noFrames = AddBoxSprite(16, 16, 0, 0, 0);
    const int32_t box = AddBoxSprite(16, 16);
    LoadShapes({{"no frames", noFrames}, {"missing", 55}, {"missing mask", box, 56}, {"box", box}});
    CInstance* empty = Place(0, 0, 0);
    CInstance* missing = Place(1, 0, 0);
    CInstance* missingMask = Place(2, 0, 0);
    CInstance* destroyed = Place(3, 0, 0);
    destroyed->instanceFlags |= kInstanceFlagDestroyed;

    for (CInstance* instance : {empty, missing, missingMask, destroyed})
    {
        for (const bool precise : {false, true})
        {
            EXPECT_FALSE(instance->CollidePoint(precise, 4, 4)) << instance->objectIndex;
            EXPECT_FALSE(instance->CollideRect(precise, -10, -10, 30, 30)) << instance->objectIndex;
            EXPECT_FALSE(instance->CollideEllipse(precise, -10, -10, 30, 30)) << instance->objectIndex;
            EXPECT_FALSE(instance->CollideLine(precise, -10, 4, 30, 4)) << instance->objectIndex;
        }
    }
    // The box of the sprite without frames did cover the shapes.
    EXPECT_EQ(empty->bboxRight, 16.0f);
}

TEST_F(CollisionShapeTest, MaskIndexGivesTheShape)
{
    const int32_t big = AddBoxSprite(32, 32);
    const int32_t small = AddBoxSprite(4, 4);
    LoadShapes({{"masked", big, small}});
    CInstance* instance = Place(0, 0, 0);
    EXPECT_TRUE(instance->CollidePoint(false, 3, 3));
    EXPECT_FALSE(instance->CollidePoint(false, 10, 10));
    instance->SetMaskIndex(-1);
    EXPECT_TRUE(instance->CollidePoint(false, 10, 10));
}

TEST_F(CollisionShapeTest, PositionDestroyUsesThePrecisePointTest)
{
    const int32_t sprite = AddMaskSprite({{"#.", ".."}});
    LoadShapes({{"dot", sprite}});
    CInstance* instance = Place(0, 50, 50);
    Command_PositionDestroy(51, 51); // in the box, on an empty pixel
    EXPECT_EQ(instance->instanceFlags & kInstanceFlagDestroyed, 0u);
    Command_PositionDestroy(50, 50);
    EXPECT_NE(instance->instanceFlags & kInstanceFlagDestroyed, 0u);
}
} // namespace collisiontest

// A skeleton state's bounds and collision tests, and the slot query, on the
// kit fixture posed y-down at (100, 100) at frame 0: the arm's box covers
// (150..190, 95..105), the blue hand (162..178, 92..108).
#include "Files/Animation/Skeleton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"
#include "SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;

// The order is that of the pose arguments in the Collide calls below: frame, x, y, x scale, y
// scale, angle. CollideSkeleton and CollideSpriteMask take the six as one array.
constexpr float kAtRest[6] = {0, 100, 100, 1, 1, 0};

class SkeletonCollide : public KitTest
{
  protected:
    void SetUp() override
    {
        KitTest::SetUp();
        Load();
        // The resource owns the fixture's data and atlas from here on.
        resource.data = data;
        resource.atlas = atlas;
        // With the fixture's own pointers cleared, the resource is the one holder left when the
        // base TearDown runs.
        data = nullptr;
        atlas = nullptr;
        state = std::make_unique<CSkeletonAnimation>(&resource);
        ASSERT_NE(state->skeleton, nullptr);
    }
    void TearDown() override
    {
        // The state was built on the resource, so it goes first, before any of the fixture is
        // taken down.
        state.reset();
        KitTest::TearDown();
    }

    // Queries at the rest pose and keeps the order of the list. The names are copied into
    // std::string before the list that holds them is destroyed.
    std::vector<std::string> SlotsAt(float px, float py)
    {
        const int32_t list = DsList_Create();
        CSkeletonResource::FindSlotsAtPoint(&resource, nullptr, nullptr, nullptr, 0, 100, 100, 1, 1, 0, px, py, list);
        std::vector<std::string> names;
        for (int32_t i = 0; i < DsList_Size(list); i++)
            names.emplace_back(DsList_GetString(list, i));
        DsList_Destroy(list);
        return names;
    }

    // Declared before the state: members are destroyed in reverse order, so the resource outlives
    // a state that a failed SetUp might leave behind.
    CSkeletonResource resource;
    std::unique_ptr<CSkeletonAnimation> state;
};

TEST_F(SkeletonCollide, TheBoundingBoxIsTheBoundsRoundedToWholePixels)
{
    SpriteBox box{};
    // The x of 100.4 gives raw edges at 150.4 and 190.4, so rounding shows. Adding 0.5 gives 150.9
    // and 190.9, which truncate to 150 and 190.
    ASSERT_TRUE(state->ComputeBoundingBox(&box, 0, 100.4f, 100, 1, 1, 0));
    EXPECT_EQ(box.left, 150.0f) << "150.4 + 0.5 truncated";
    EXPECT_EQ(box.top, 95.0f);
    EXPECT_EQ(box.right, 190.0f) << "190.4 + 0.5 truncated";
    EXPECT_EQ(box.bottom, 105.0f);

    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Reads the bounds left by the pose above, still as unrounded floats, hence 150.4 here against
    // 150 in the box.
    ASSERT_TRUE(state->GetMinMax(&minX, &minY, &maxX, &maxY));
    EXPECT_NEAR(minX, 150.4f, 1e-3);
    EXPECT_NEAR(maxY, 105.0f, 1e-3);
    ASSERT_EQ(state->GetBoundsCount(), 1);
    const char* name = nullptr;
    int32_t vertexCount = 0;
    const float* vertices = nullptr;
    ASSERT_TRUE(state->GetBounds(0, &name, &vertexCount, &vertices));
    EXPECT_STREQ(name, "hitbox");
    EXPECT_EQ(vertexCount, 4);
    EXPECT_NEAR(vertices[0], 150.4f, 1e-3);
    EXPECT_TRUE(state->GetBounds(0, nullptr, nullptr, nullptr)) << "every output is optional";
    // One polygon makes 0 the sole valid index; both neighbours, 1 and -1, must be refused.
    EXPECT_FALSE(state->GetBounds(1, &name, &vertexCount, &vertices));
    EXPECT_FALSE(state->GetBounds(-1, &name, &vertexCount, &vertices));
}

TEST_F(SkeletonCollide, WithoutBoundingBoxesThereIsNoBoxAndNothingCollides)
{
    ASSERT_TRUE(SkelSkeleton_SetAttachment(state->skeleton, "box", nullptr));
    // Marker values, to show that a failed call does not write its output.
    SpriteBox box{1, 2, 3, 4};
    EXPECT_FALSE(state->ComputeBoundingBox(&box, 0, 100, 100, 1, 1, 0));
    EXPECT_EQ(box.left, 1.0f) << "left alone";
    float v = 0;
    EXPECT_FALSE(state->GetMinMax(&v, &v, &v, &v));
    EXPECT_EQ(state->GetBoundsCount(), 0);
    EXPECT_FALSE(state->CollidePoint(0, 100, 100, 1, 1, 0, 170, 100));
    // The rectangle and the ellipse below span the whole area round the skeleton, so a miss can
    // only come from the absent polygon.
    EXPECT_FALSE(state->CollideRect(0, 100, 100, 1, 1, 0, 0, 0, 1000, 1000));
    EXPECT_FALSE(state->CollideEllipse(0, 0, 1000, 1000, 0, 100, 100, 1, 1, 0));
}

struct ShapeCase
{
    const char* what;
    // A plain function pointer: the lambdas capture nothing, so calls with different signatures
    // fit in one table.
    bool (*test)(CSkeletonAnimation* state);
    bool hits;
};

TEST_F(SkeletonCollide, PointLineRectangleAndEllipseTests)
{
    // CollideEllipse takes its shape before the pose, the other tests after it. Posed at x 0 the
    // box covers 50..90, so x 70 hits. The last ellipse has its centre at (199, 114) and radius
    // 10; the box's corner (190, 105) is 9 away on both axes, and 0.81 + 0.81 exceeds 1, so it
    // misses.
    const ShapeCase cases[] = {
        {"a point inside", [](CSkeletonAnimation* s) { return s->CollidePoint(0, 100, 100, 1, 1, 0, 170, 100); }, true},
        {"a point outside", [](CSkeletonAnimation* s) { return s->CollidePoint(0, 100, 100, 1, 1, 0, 120, 100); },
         false},
        {"the pose moves the box", [](CSkeletonAnimation* s) { return s->CollidePoint(0, 0, 100, 1, 1, 0, 70, 100); },
         true},
        {"a line across", [](CSkeletonAnimation* s) { return s->CollideLine(0, 100, 100, 1, 1, 0, 170, 0, 170, 200); },
         true},
        {"a line beside", [](CSkeletonAnimation* s) { return s->CollideLine(0, 100, 100, 1, 1, 0, 0, 0, 0, 200); },
         false},
        {"a rectangle whose diagonal crosses",
         [](CSkeletonAnimation* s) { return s->CollideRect(0, 100, 100, 1, 1, 0, 140, 80, 200, 120); }, true},
        {"a rectangle wholly inside the box",
         [](CSkeletonAnimation* s) { return s->CollideRect(0, 100, 100, 1, 1, 0, 160, 98, 170, 102); }, true},
        {"a rectangle apart", [](CSkeletonAnimation* s) { return s->CollideRect(0, 100, 100, 1, 1, 0, 0, 0, 10, 10); },
         false},
        {"an ellipse over the box",
         [](CSkeletonAnimation* s) { return s->CollideEllipse(165, 95, 175, 105, 0, 100, 100, 1, 1, 0); }, true},
        // Its bounding rectangle reaches the box's corner, the ellipse not.
        {"an ellipse short of the corner",
         [](CSkeletonAnimation* s) { return s->CollideEllipse(189, 104, 209, 124, 0, 100, 100, 1, 1, 0); }, false},
    };
    for (const ShapeCase& c : cases)
        EXPECT_EQ(c.test(state.get()), c.hits) << c.what;
}

// The ellipse test scans room-space points of both rectangles against the
// posed polygons, so a turned or scaled skeleton is found where it is drawn.
TEST_F(SkeletonCollide, AnEllipseFindsTheBoxOfATurnedOrScaledSkeleton)
{
    struct Pose
    {
        const char* what;
        float xScale, yScale, angle;
    } poses[] = {{"turned a quarter", 1, 1, 90}, {"scaled twice", 2, 2, 0}, {"turned and scaled", 1.5f, 1.5f, 30}};
    for (const Pose& p : poses)
    {
        (void)state->CollidePoint(0, 100, 100, p.xScale, p.yScale, p.angle, 0, 0); // poses the state
        // GetMinMax takes no pose and reports the last one, so a collision call must come first;
        // its result does not matter.
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        ASSERT_TRUE(state->GetMinMax(&minX, &minY, &maxX, &maxY)) << p.what;
        // The middle of the upright bounds is also the middle of the turned rectangle, so it lies
        // inside at any angle. Scaled twice, the offset of 70 from the origin becomes 140, which
        // puts the centre at (240, 100).
        const float cx = (minX + maxX) / 2;
        const float cy = (minY + maxY) / 2;
        EXPECT_TRUE(state->CollidePoint(0, 100, 100, p.xScale, p.yScale, p.angle, cx, cy)) << p.what;
        EXPECT_TRUE(state->CollideEllipse(cx - 3, cy - 3, cx + 3, cy + 3, 0, 100, 100, p.xScale, p.yScale, p.angle))
            << p.what;
        // Starts 5 past the largest x and y, so even the upright bounds do not touch.
        EXPECT_FALSE(
            state->CollideEllipse(maxX + 5, maxY + 5, maxX + 15, maxY + 15, 0, 100, 100, p.xScale, p.yScale, p.angle))
            << p.what;
    }
}

TEST_F(SkeletonCollide, ASkeletonWhollyInsideAnotherCollides)
{
    CSkeletonAnimation other(&resource);
    // Scaled by 0.1 at (165, 100): its box (170..174, 99.5..100.5).
    const float inside[6] = {0, 165, 100, 0.1f, 0.1f, 0};
    const float crossing[6] = {0, 120, 100, 1, 1, 0};
    const float apart[6] = {0, 100, 300, 1, 1, 0};
    // No edges cross when one box holds the other, so an edge test alone would miss this. The
    // swapped call below checks that containment is found from either side.
    EXPECT_TRUE(state->CollideSkeleton(&other, kAtRest, inside));
    EXPECT_TRUE(other.CollideSkeleton(state.get(), inside, kAtRest));
    // At x 120 the other box covers 170..210 and overlaps 170..190 of this one.
    EXPECT_TRUE(state->CollideSkeleton(&other, kAtRest, crossing));
    EXPECT_FALSE(state->CollideSkeleton(&other, kAtRest, apart));
    EXPECT_FALSE(state->CollideSkeleton(nullptr, kAtRest, apart));
}

TEST_F(SkeletonCollide, ASpriteFrameMeetsTheBoxWhereItsPixelsLie)
{
    CSprite sprite;
    sprite.frameCount = 1;
    sprite.width = 10;
    sprite.height = 10;
    sprite.xOrigin = 5;
    sprite.yOrigin = 5;
    struct Case
    {
        const char* what;
        float x, y, angle;
        bool hits;
    };
    // At (194, 109) the upright frame covers 189..199 by 104..114 and overlaps the box's corner by
    // one pixel each way. Turned by 45 degrees it is a diamond reaching about 7.07 from its
    // centre; the corner (190, 105) is 4 + 4 = 8 away by that measure, so it misses.
    const Case cases[] = {
        {"over the box", 170, 100, 0, true},
        {"below the box", 170, 115, 0, false},
        {"turned by 45 degrees over the box", 170, 100, 45, true},
        {"its corner over the box's corner", 194, 109, 0, true},
        {"turned, that corner gone", 194, 109, 45, false},
    };
    for (const Case& c : cases)
    {
        // The box stays unturned even for the 45 degree rows, so in the last row it still overlaps
        // the skeleton's box and the angle alone must decide the miss.
        const SpriteBox box{c.x - 5, c.y - 5, c.x + 5, c.y + 5};
        EXPECT_EQ(state->CollideSpriteMask(&sprite, box, 0, kAtRest, c.x, c.y, 1, 1, c.angle), c.hits) << c.what;
    }
    // Repeats the position of the first row, which hit, so the missing frames are what make it
    // fail.
    sprite.frameCount = 0;
    const SpriteBox box{165, 95, 175, 105};
    EXPECT_FALSE(state->CollideSpriteMask(&sprite, box, 0, kAtRest, 170, 100, 1, 1, 0)) << "no frames: nothing";
}

TEST_F(SkeletonCollide, FindSlotsListsTheLastDrawnFirst)
{
    using Names = std::vector<std::string>;
    // The point is inside both the arm's box and the hand. The next two lie on the body and in the
    // gap between the body and the arm's box, which starts at 150.
    EXPECT_EQ(SlotsAt(170, 100), (Names{"box", "hand"}));
    EXPECT_EQ(SlotsAt(100, 100), Names{"body"});
    EXPECT_EQ(SlotsAt(130, 100), Names{});
}

} // namespace

// Instance against instance: boxes with the rounding tolerance, rotated
// boxes, per-pixel masks, the refresh flag, the profiler entry and the
// skeleton hooks.
#include "tests/Files/Object/CollisionFixture.h"

#include "Files/Code/InstanceLoopServices.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Object/Collision.h"
#include "Files/Object/CollisionInternal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace collisiontest
{
class CollisionInstanceTest : public CollisionTest
{
  protected:
    // Objects 0 and 1 with the same sprite.
    void TwoOf(int32_t sprite) { LoadShapes({{"a", sprite}, {"b", sprite}}); }

    // Both argument orders must agree.
    static bool Both(CInstance* a, CInstance* b)
    {
        const bool ab = Collision_Instance(a, b, true);
        EXPECT_EQ(Collision_Instance(b, a, true), ab);
        return ab;
    }
};

TEST_F(CollisionInstanceTest, NeverWithItselfNorWhenDestroyed)
{
    TwoOf(AddBoxSprite(16, 16));
    CInstance* a = Place(0, 0, 0);
    CInstance* b = Place(1, 4, 4);
    EXPECT_FALSE(Collision_Instance(a, a, true));
    EXPECT_TRUE(Both(a, b));
    b->instanceFlags |= kInstanceFlagDestroyed;
    EXPECT_FALSE(Both(a, b));
}

TEST_F(CollisionInstanceTest, SharedEdgesAndTheRoundingOption)
{
    TwoOf(AddBoxSprite(16, 16));
    CInstance* a = Place(0, 0, 0);
    CInstance* b = Place(1, 0, 0);
    const struct
    {
        float bx, by;
        bool fractional; // without the rounding option
        bool whole;      // with it
    } cases[] = {
        {16, 0, false, false},   // edges shared: 16 >= 16 - 0.00001; with rounding 16 >= 15 + 1
        {0, 16, false, false},   // the same below
        {-16, 0, false, false},  // and on the left
        {15.9f, 0, true, false}, // rounds to 16
        {15.4f, 0, true, true},  // rounds to 15
        {15.9f, 15.9f, true, false}, {8, 8, true, true}, {40, 0, false, false},
    };
    for (const bool wholePixels : {false, true})
    {
        UseWholePixels(wholePixels);
        a->MarkDirty();
        for (const auto& c : cases)
        {
            b->SetPosition(c.bx, c.by);
            EXPECT_EQ(Both(a, b), wholePixels ? c.whole : c.fractional)
                << "b at " << c.bx << "," << c.by << (wholePixels ? " whole pixels" : "");
        }
    }
}

TEST_F(CollisionInstanceTest, RotatedBoxesMustOverlapAsOrientedBoxes)
{
    const int32_t rotated = AddBoxSprite(10, 10, 5, 5);
    SpriteAt(rotated)->rotatedBox = true;
    const int32_t plain = AddBoxSprite(10, 10, 5, 5);
    LoadShapes({{"rotated", rotated}, {"plain", plain}});
    // Two diamonds whose axis-aligned boxes overlap at the corner while the
    // diamonds are 17 apart along their diagonal (each reaches 5 from its centre).
    CInstance* a = Place(0, 100, 100, 1, 1, 45);
    CInstance* b = Place(0, 112, 112, 1, 1, 45);
    EXPECT_FALSE(Both(a, b));
    b->SetPosition(106, 106);
    EXPECT_TRUE(Both(a, b));

    // One rotated shape is enough to ask for the oriented test.
    CInstance* square = Place(1, 112, 112, 1, 1, 45);
    EXPECT_FALSE(Both(a, square));
    CInstance* plainA = Place(1, 100, 100, 1, 1, 45);
    EXPECT_TRUE(Both(plainA, square));

    // Unrotated boxes with the flag: the oriented boxes agree with the boxes.
    CInstance* c = Place(0, 200, 200);
    CInstance* d = Place(0, 209, 200);
    EXPECT_TRUE(Both(c, d));
    d->SetPosition(210, 200);
    EXPECT_FALSE(Both(c, d));
}

TEST_F(CollisionInstanceTest, PreciseMasksWithEitherRounding)
{
    // Solid at (0, 0) and (3, 3) only.
    const int32_t dots = AddMaskSprite({{"#...", "....", "....", "...#"}});
    const int32_t box = AddBoxSprite(4, 4);
    LoadShapes({{"dots", dots}, {"box", box}});
    for (const bool wholePixels : {false, true})
    {
        UseWholePixels(wholePixels);
        CInstance* a = Place(0, 0, 0);
        CInstance* b = Place(0, 2, 2);
        EXPECT_FALSE(Both(a, b)) << "no solid pixel in common";
        b->SetPosition(3, 3); // b's (0, 0) on a's (3, 3)
        EXPECT_TRUE(Both(a, b));

        // Against a plain box the dots still decide, from either side.
        CInstance* solid = Place(1, 1, 1);
        solid->SetImageXScale(0.5f);
        solid->SetImageYScale(0.5f); // covers (1, 1) to (3, 3): no dot of a
        EXPECT_FALSE(Both(a, solid)) << (wholePixels ? "whole pixels" : "fractional");
        solid->SetPosition(2, 2); // reaches (3, 3)
        EXPECT_TRUE(Both(a, solid));
        for (CInstance* instance : {a, b, solid})
            instance->instanceFlags |= kInstanceFlagDestroyed;
    }
}

TEST_F(CollisionInstanceTest, ImageIndexPicksTheMaskFrame)
{
    const int32_t frames = AddMaskSprite({{"#.", ".."}, {"..", ".#"}});
    const int32_t box = AddBoxSprite(1, 1);
    LoadShapes({{"frames", frames}, {"pixel", box}});
    CInstance* a = Place(0, 0, 0);
    CInstance* pixel = Place(1, 1, 1); // on a's (1, 1)
    EXPECT_FALSE(Both(a, pixel));
    a->imageIndex = 1.9f; // truncated toward zero: frame 1
    EXPECT_TRUE(Both(a, pixel));
}

TEST_F(CollisionInstanceTest, MissingShapesAndEmptySpritesNeverCollide)
{
    const int32_t noFrames = AddBoxSprite(16, 16, 0, 0, 0);
    const int32_t box = AddBoxSprite(16, 16);
    LoadShapes({{"no frames", noFrames}, {"box", box}, {"missing", 91}});
    CInstance* boxA = Place(1, 0, 0);
    CInstance* boxB = Place(1, 0, 0);
    CInstance* empty = Place(0, 0, 0);
    CInstance* missing = Place(2, 8, 8);
    EXPECT_TRUE(Both(boxA, boxB));
    EXPECT_FALSE(Both(boxA, empty));
    EXPECT_FALSE(Both(empty, Place(0, 0, 0)));
    EXPECT_FALSE(Both(boxA, missing));
}

TEST_F(CollisionInstanceTest, RefreshRecomputesOutOfDateBoxes)
{
    TwoOf(AddBoxSprite(16, 16));
    CInstance* a = Place(0, 0, 0);
    CInstance* b = Place(1, 8, 0);
    EXPECT_TRUE(Collision_Instance(a, b, true));
    b->SetPosition(100, 0);
    ASSERT_NE(b->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    // Without the refresh the boxes are taken as they stand.
    EXPECT_TRUE(Collision_Instance(a, b, false));
    EXPECT_FALSE(Collision_Instance(a, b, true));
    EXPECT_EQ(b->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    EXPECT_EQ(b->bboxLeft, 100.0f);
}

// ---- Profiler -----------------------------------------------------------------------

namespace
{
std::vector<int32_t> g_profileEvents; // phase ids; -1 for a pop
}

TEST_F(CollisionInstanceTest, TimedAsItsProfilerEntryWhileProfiling)
{
    TwoOf(AddBoxSprite(16, 16));
    CInstance* a = Place(0, 0, 0);
    CInstance* b = Place(1, 8, 0);
    Collision_Instance(a, b, true); // boxes current

    InstanceLoopServices services = InstanceLoop_Services();
    services.profilerIsOn = [] { return true; };
    services.profilerPushPhase = [](int32_t phase) { g_profileEvents.push_back(phase); };
    services.profilerPop = [] { g_profileEvents.push_back(-1); };
    InstanceLoop_SetServices(&services);
    g_profileEvents.clear();
    EXPECT_FALSE(Collision_Instance(a, a, true)); // an early answer closes its entry too
    EXPECT_TRUE(Collision_Instance(a, b, true));
    EXPECT_EQ(g_profileEvents, (std::vector<int32_t>{kPhaseCollisionInstance, -1, kPhaseCollisionInstance, -1}));

    services.profilerIsOn = [] { return false; };
    InstanceLoop_SetServices(&services);
    g_profileEvents.clear();
    Collision_Instance(a, b, true);
    EXPECT_TRUE(g_profileEvents.empty());
}

// ---- Skeleton hooks ----------------------------------------------------------------

namespace
{
struct SkeletonCalls
{
    int boxes = 0;
    int masks = 0;
    int points = 0;
    int32_t maskFrame = -1;
    bool answer = false;
};
SkeletonCalls g_skeletonCalls;
int g_skeletonTag = 0; // stands in for a skeleton state; never dereferenced

CSkeletonAnimation* FakeSkeleton()
{
    return reinterpret_cast<CSkeletonAnimation*>(&g_skeletonTag);
}

bool SkeletonBox(CInstance*, float, float x, float y, float, float, float, SpriteBox* out)
{
    ++g_skeletonCalls.boxes;
    *out = SpriteBox{x - 50, y - 50, x + 50, y + 50};
    return true;
}
} // namespace

TEST_F(CollisionInstanceTest, SkeletonStatesUseTheHooksOnlyWhenGiven)
{
    TwoOf(AddBoxSprite(4, 4));
    SpriteAt(0)->precise = true;
    CInstance* a = Place(0, 0, 0);
    CInstance* b = Place(1, 30, 30);
    b->imageIndex = 2.7f;
    a->skeleton = FakeSkeleton();

    // No hooks: a is tested by its sprite box, which does not reach b.
    EXPECT_FALSE(Both(a, b));
    EXPECT_FALSE(a->CollidePoint(true, 30, 30));

    CollisionSkeletonServices hooks{};
    hooks.boundingBox = SkeletonBox;
    hooks.collideSkeletons = [](CInstance*, CInstance*) { return false; };
    hooks.collideMask = [](CInstance*, CSprite*, int32_t frame, const SpriteBox&, CInstance*)
    {
        ++g_skeletonCalls.masks;
        g_skeletonCalls.maskFrame = frame;
        return g_skeletonCalls.answer;
    };
    hooks.containsPoint = [](CInstance*, float, float)
    {
        ++g_skeletonCalls.points;
        return g_skeletonCalls.answer;
    };
    Collision_SetSkeletonServices(&hooks);
    g_skeletonCalls = SkeletonCalls{};

    // The skeleton's box reaches b; the mask hook gives the answer, from
    // either argument order, with b's frame truncated.
    g_skeletonCalls.answer = true;
    EXPECT_TRUE(Both(a, b));
    EXPECT_EQ(g_skeletonCalls.masks, 2);
    EXPECT_EQ(g_skeletonCalls.maskFrame, 2);
    EXPECT_EQ(a->bboxRight, 50.0f);
    EXPECT_NE(a->instanceFlags & kInstanceFlagPreciseShape, 0u);
    g_skeletonCalls.answer = false;
    EXPECT_FALSE(Both(a, b));

    g_skeletonCalls.answer = true;
    EXPECT_TRUE(a->CollidePoint(true, 30, 30));
    EXPECT_EQ(g_skeletonCalls.points, 1);
    // Without the precise flag the hook is not asked.
    EXPECT_TRUE(a->CollidePoint(false, 30, 30));
    EXPECT_EQ(g_skeletonCalls.points, 1);

    // A mask index takes the instance off the skeleton path.
    a->SetMaskIndex(0);
    const int masksBefore = g_skeletonCalls.masks;
    EXPECT_FALSE(Collision_Instance(a, b, true));
    EXPECT_EQ(g_skeletonCalls.masks, masksBefore);

    a->skeleton = nullptr;
}

// Image indices and coordinates reach the mask tests as int32: a value beyond
// int32 is held at its limit and NaN counts as 0, never a conversion the
// language leaves undefined.
TEST(CollisionNumbers, FramesTruncateAndCoordinatesRoundToEvenInsideInt32)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        int32_t frame;   // Collision_Frame
        int32_t rounded; // Collision_Round
    };
    const Case cases[] = {
        {2.7f, 2, 3},
        {-2.7f, -2, -3},
        {2.5f, 2, 2},
        {3.5f, 3, 4},
        {-0.5f, 0, 0},
        {2147483392.0f, 2147483392, 2147483392}, // the float below the limit
        {-2147483648.0f, kMin, kMin},
        {3e9f, kMax, kMax},
        {-3e9f, kMin, kMin},
        {infinity, kMax, kMax},
        {-infinity, kMin, kMin},
        {nan, 0, 0},
        {-nan, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Collision_Frame(c.value), c.frame) << c.value;
        EXPECT_EQ(Collision_Round(c.value), c.rounded) << c.value;
    }
}
} // namespace collisiontest

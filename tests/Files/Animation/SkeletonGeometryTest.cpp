// The geometry under skeleton collisions and slot queries, on the kit
// fixture posed y-down at (100, 100): the red body covers (92..108,
// 92..108), the arm's box (150..190, 95..105), the blue hand (162..178,
// 92..108).
#include "Files/Animation/SkeletonDrawInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;
using skelkit_test::SkeletonScope;

// Poses the kit skeleton and checks point, rectangle and skeleton-against-skeleton queries with
// coordinates worked out by hand. SetUp loads the data, turns on y-down and creates the bounds
// object; each test then makes a skeleton and calls Place before it queries. The slot tests read
// the posed skeleton directly through SlotsAt. The other two work on bounds, which have to be
// updated after Place to take up the new pose.
class SkeletonGeometry : public KitTest
{
  protected:
    void SetUp() override
    {
        KitTest::SetUp();
        Load();
        SkelKit_SetYDown(true);
        bounds = SkelBounds_Create();
        ASSERT_NE(bounds, nullptr);
    }
    void TearDown() override
    {
        SkelBounds_Dispose(bounds);
        KitTest::TearDown();
    }

    // The scale goes on the root bone, so everything hung on it grows or shrinks about (x, y): the
    // arm's box starts 50 to the right at scale 1 and 5 to the right at 0.1. The world transforms
    // are updated last, so that they include all four values.
    static void Place(SkelSkeleton* skeleton, float x, float y, float scale)
    {
        skeleton->x = x;
        skeleton->y = y;
        SkelSkeleton_RootBone(skeleton)->scaleX = scale;
        SkelSkeleton_RootBone(skeleton)->scaleY = scale;
        SkelSkeleton_UpdateWorldTransform(skeleton);
    }

    // Keeps the order the query returns, so comparing the names also checks which slot is on top.
    static std::vector<std::string> SlotsAt(const SkelSkeleton* skeleton, float px, float py)
    {
        std::vector<const SkelSlot*> slots;
        SkeletonGeom_SlotsAt(skeleton, px, py, &slots);
        std::vector<std::string> names;
        for (const SkelSlot* slot : slots)
            names.emplace_back(slot->data->name.c_str());
        return names;
    }

    SkelBounds* bounds = nullptr;
};

TEST_F(SkeletonGeometry, SlotsUnderAPointComeTopmostFirst)
{
    SkeletonScope scope(data);
    Place(scope.skeleton, 100, 100, 1);
    using Names = std::vector<std::string>;
    EXPECT_EQ(SlotsAt(scope.skeleton, 100, 100), Names{"body"});
    EXPECT_EQ(SlotsAt(scope.skeleton, 170, 100), (Names{"box", "hand"})) << "the box is drawn after the hand";
    // 155 is within the box's 150..190 but left of the hand, which starts at 162.
    EXPECT_EQ(SlotsAt(scope.skeleton, 155, 100), Names{"box"});
    EXPECT_EQ(SlotsAt(scope.skeleton, 120, 100), Names{}) << "between the body and the arm";
    EXPECT_EQ(SlotsAt(scope.skeleton, -95, -95), Names{}) << "a clipping polygon holds nothing";
}

TEST_F(SkeletonGeometry, AMirroredSkeletonStillFindsItsSlots)
{
    SkeletonScope scope(data);
    // Set before Place, which updates the world transforms and leaves this value alone, as it
    // writes only the root bone's scale. Mirroring about x = 100 turns 170 into 30 and the arm's
    // box into 10..50.
    scope.skeleton->scaleX = -1;
    Place(scope.skeleton, 100, 100, 1);
    using Names = std::vector<std::string>;
    EXPECT_EQ(SlotsAt(scope.skeleton, 100, 100), Names{"body"});
    EXPECT_EQ(SlotsAt(scope.skeleton, 30, 100), (Names{"box", "hand"})) << "the arm points left";
    EXPECT_EQ(SlotsAt(scope.skeleton, 170, 100), Names{});
}

TEST_F(SkeletonGeometry, MeshSlotsHoldThePointsOfTheirTriangles)
{
    // SetUp has already loaded the kit skeleton, so it is released before Load runs again. The
    // data goes before the atlas because attachments point at atlas regions.
    SkelSkeletonData_Dispose(data);
    SkelAtlas_Dispose(atlas);
    data = nullptr;
    atlas = nullptr;
    // One triangle over the red region: (0, 0), (20, 0), (0, 20) in the
    // bone's space, y-down on the screen: (100, 100), (120, 100), (100, 80).
    Load(R"({"bones": [{"name": "root"}], "slots": [{"name": "m", "bone": "root", "attachment": "red"}],
             "skins": {"default": {"m": {"red": {"type": "mesh", "uvs": [0, 0, 1, 0, 0, 1],
                                                 "triangles": [0, 1, 2], "vertices": [0, 0, 20, 0, 0, 20]}}}}})");
    SkeletonScope scope(data);
    Place(scope.skeleton, 100, 100, 1);
    using Names = std::vector<std::string>;
    EXPECT_EQ(SlotsAt(scope.skeleton, 105, 95), Names{"m"});
    // Inside the triangle, the distances right of and above (100, 100) add up to at most 20. Here
    // they are 18 + 18 = 36, while the point (105, 95) gives 5 + 5 = 10.
    EXPECT_EQ(SlotsAt(scope.skeleton, 118, 82), Names{}) << "past the hypotenuse";
    EXPECT_EQ(SlotsAt(scope.skeleton, 105, 105), Names{}) << "below the bone";
}

struct RectCase
{
    const char* what;
    float x1, y1, x2, y2;
    bool hits;
};

TEST_F(SkeletonGeometry, RectanglesHitByEdgeDiagonalOrContainment)
{
    SkeletonScope scope(data);
    Place(scope.skeleton, 100, 100, 1);
    SkelBounds_Update(bounds, scope.skeleton, true);
    // The arm's box is the only polygon, so each row below is judged against it alone.
    ASSERT_EQ(bounds->polygons.size(), 1u);
    // The rows separate the ways to hit. In the first, neither shape has a corner inside the
    // other, so only crossing edges show it. In the second, the rectangle's sides miss the box,
    // but its diagonal from (140, 80) enters it at (162.5, 95). In the fourth, no edges cross at
    // all. The last rectangle spans the box's height but starts at 195, past its right edge at
    // 190.
    const RectCase cases[] = {
        {"an edge crosses the box", 160, 80, 170, 120, true},
        {"the box lies inside the rectangle", 140, 80, 200, 120, true},
        {"given the other way round", 200, 120, 140, 80, true},
        {"the rectangle lies inside the box", 160, 98, 170, 102, true},
        {"apart", 0, 0, 10, 10, false},
        {"beside the box", 195, 80, 210, 120, false},
    };
    for (const RectCase& c : cases)
        EXPECT_EQ(SkeletonGeom_RectHits(bounds, c.x1, c.y1, c.x2, c.y2), c.hits) << c.what;

    // Never updated from a skeleton, so it holds no polygons even for a rectangle that would cover
    // the arm.
    SkelBounds* empty = SkelBounds_Create();
    EXPECT_FALSE(SkeletonGeom_RectHits(empty, 0, 0, 1000, 1000)) << "no polygons: nothing to hit";
    SkelBounds_Dispose(empty);
}

TEST_F(SkeletonGeometry, SkeletonsMeetWhenEdgesCrossOrOneLiesInsideTheOther)
{
    SkeletonScope a(data);
    SkeletonScope b(data);
    SkelBounds* other = SkelBounds_Create();
    Place(a.skeleton, 100, 100, 1);
    SkelBounds_Update(bounds, a.skeleton, true);

    struct Case
    {
        const char* what;
        float x, y, scale;
        bool meet;
    };
    // In the first row the second box is (170..210, 95..105), which shares 170..190 with the
    // first.
    const Case cases[] = {
        {"the boxes cross", 120, 100, 1, true},
        // Root at 165: the arm at 170, its box (170..174, 99.5..100.5).
        {"the other's box lies inside", 165, 100, 0.1f, true},
        // Root at -20 scaled 3: the arm at 130, its box (130..250, 85..115).
        {"this box lies inside the other's", -20, 100, 3, true},
        {"apart", 100, 300, 1, false},
    };
    for (const Case& c : cases)
    {
        Place(b.skeleton, c.x, c.y, c.scale);
        // Needed on each pass because the second skeleton moves; the first stays put, so its
        // bounds are filled once before the loop.
        SkelBounds_Update(other, b.skeleton, true);
        EXPECT_EQ(SkeletonGeom_BoundsMeet(bounds, other), c.meet) << c.what;
        // Swapping the arguments swaps the containing and the contained box, so the answer must
        // not depend on which comes first.
        EXPECT_EQ(SkeletonGeom_BoundsMeet(other, bounds), c.meet) << c.what << ", asked the other way";
    }
    SkelBounds_Dispose(other);
}

} // namespace

// Bounds of the posed fixture (its arm's bounding box) and clipping:
// a region that the clipping polygon misses entirely gives nothing, a
// concave polygon of either winding clips to the exact overlap with the
// texture coordinates following, and bad indices or degenerate polygons
// are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;
using skelkit_test::SkeletonScope;

// Works on the fixture's second bone, the arm, whose base lands at x 150 when the skeleton stands
// at (100, 100) unturned. The box and clipping tests below both measure in world coordinates from
// that pose.
class SkeletonKitBounds : public KitTest
{
  protected:
    // The fixture at (100, 100), y down, with the arm turned by `armAngle`.
    void Pose(SkelSkeleton* skeleton, float armAngle)
    {
        skeleton->x = 100;
        skeleton->y = 100;
        // The rotation is local to the parent bone and replaces the old one, so calls do not add
        // up. The world transform has to be updated afterwards, since the bounds and the region's
        // corners are computed from it.
        skeleton->bones[1].rotation = armAngle;
        SkelSkeleton_UpdateWorldTransform(skeleton);
    }
};

TEST_F(SkeletonKitBounds, PolygonsAndTheirBox)
{
    Load();
    SkelKit_SetYDown(true);
    SkeletonScope scope(data);
    Pose(scope.skeleton, 0);
    SkelBounds* bounds = SkelBounds_Create();
    SkelBounds_Update(bounds, scope.skeleton, true);
    // Asserted rather than expected, because the next lines index element 0.
    ASSERT_EQ(bounds->polygons.size(), 1u);
    EXPECT_EQ(bounds->boxes[0]->name, "hitbox");
    // Four corners as x, y pairs. The box reaches 0 to 40 along the arm and 5 to either side, so
    // from the base at (150, 100) it covers x 150 to 190 and y 95 to 105.
    EXPECT_EQ(bounds->polygons[0].size(), 8u);
    EXPECT_FLOAT_EQ(bounds->minX, 150);
    EXPECT_FLOAT_EQ(bounds->maxX, 190);
    EXPECT_FLOAT_EQ(bounds->minY, 95);
    EXPECT_FLOAT_EQ(bounds->maxY, 105);

    const struct
    {
        float x, y;
        bool inPolygon, inBox;
    } points[] = {{170, 100, true, true},
                  {151, 96, true, true},
                  {170, 110, false, false},
                  {140, 100, false, false},
                  {195, 100, false, false}};
    for (const auto& p : points)
    {
        EXPECT_EQ(SkelBounds_ContainsPoint(bounds, p.x, p.y) != nullptr, p.inPolygon) << p.x << "," << p.y;
        EXPECT_EQ(SkelBounds_BoxContainsPoint(bounds, p.x, p.y), p.inBox) << p.x << "," << p.y;
    }
    // The diagonal rises 1 in y per 3 in x, so it meets y 95 at x 155 and y 105 at x 185, both on
    // the box's long edges. The inside segment separates the two queries: the polygon test counts
    // edge crossings, the box test also accepts containment.
    const struct
    {
        float x1, y1, x2, y2;
        bool crossesPolygon, meetsBox;
    } segments[] = {
        {170, 80, 170, 120, true, true},   // straight across
        {140, 90, 200, 110, true, true},   // the diagonal through it
        {160, 100, 180, 100, false, true}, // wholly inside: no edge crossed
        {100, 0, 300, 0, false, false},    // far above
        {140, 80, 200, 80, false, false},
    };
    for (const auto& s : segments)
    {
        EXPECT_EQ(SkelBounds_IntersectsSegment(bounds, s.x1, s.y1, s.x2, s.y2) != nullptr, s.crossesPolygon)
            << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
        EXPECT_EQ(SkelBounds_BoxIntersectsSegment(bounds, s.x1, s.y1, s.x2, s.y2), s.meetsBox)
            << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
    }

    // The arm lifted: the box stands upright above the arm's base.
    Pose(scope.skeleton, 90);
    // The bounds keep the polygons of the last update, so a new pose shows only after this call.
    // With y down, lifting the arm lowers y: its 40 units now run from 100 to 60.
    SkelBounds_Update(bounds, scope.skeleton, true);
    EXPECT_NEAR(bounds->minX, 145, 1e-4);
    EXPECT_NEAR(bounds->maxX, 155, 1e-4);
    EXPECT_NEAR(bounds->minY, 60, 1e-4);
    EXPECT_NEAR(bounds->maxY, 100, 1e-4);
    EXPECT_NE(SkelBounds_ContainsPoint(bounds, 150, 80), nullptr);

    // Without the box attached there is nothing, and the box is empty.
    SkelSkeleton_SetAttachment(scope.skeleton, "box", nullptr);
    SkelBounds_Update(bounds, scope.skeleton, true);
    // The update drops the earlier polygon, and the extent reads 0 instead of keeping the old 155.
    EXPECT_TRUE(bounds->polygons.empty());
    EXPECT_FLOAT_EQ(bounds->maxX, 0);
    EXPECT_EQ(SkelBounds_ContainsPoint(bounds, 150, 80), nullptr);
    SkelBounds_Dispose(bounds);
}

// Twice the signed area summed over the clipped triangles.
float ClippedArea(const SkelClipper* clipper)
{
    float area = 0;
    const auto& v = clipper->clippedVertices;
    const auto& t = clipper->clippedTriangles;
    // Writing i + 2 < size keeps an empty list out of the loop; size - 2 would wrap around, being
    // unsigned.
    for (size_t i = 0; i + 2 < t.size(); i += 3)
    {
        const float ax = v[2 * t[i]], ay = v[2 * t[i] + 1];
        const float bx = v[2 * t[i + 1]], by = v[2 * t[i + 1] + 1];
        const float cx = v[2 * t[i + 2]], cy = v[2 * t[i + 2] + 1];
        // Half the absolute cross product of two edges, so winding does not matter and the sum is
        // the plain area. The triangle (0, 0), (10, 0), (0, 10) adds 50; triangles that overlapped
        // would be counted twice.
        area += std::fabs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
    }
    return area;
}

TEST_F(SkeletonKitBounds, RegionOutsideTheClippingPolygonGivesNothing)
{
    Load();
    SkelKit_SetYDown(true);
    SkeletonScope scope(data);
    Pose(scope.skeleton, 0);
    SkelClipper* clipper = SkelClipper_Create();
    const SkelSlot* clipSlot = SkelSkeleton_FindSlot(scope.skeleton, "clip");
    // The static_cast below checks nothing at run time, so a wrong type has to stop the test here.
    ASSERT_EQ(clipSlot->attachment->type, SkelAttachmentType::Clipping);
    EXPECT_EQ(SkelClipper_Start(clipper, clipSlot, static_cast<const SkelClippingAttachment*>(clipSlot->attachment)),
              2);
    EXPECT_TRUE(SkelClipper_IsClipping(clipper));

    const SkelSlot* hand = SkelSkeleton_FindSlot(scope.skeleton, "hand");
    const auto* region = static_cast<const SkelRegionAttachment*>(hand->attachment);
    float world[8];
    SkelRegion_ComputeWorldVertices(region, hand->bone, world, 0, 2);
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    // True with empty lists means the clip was applied and nothing is left to draw. That differs
    // from the false at the end of this test, where no clip is active.
    EXPECT_TRUE(SkelClipper_ClipTriangles(clipper, world, 4, quad, 6, region->uvs));
    EXPECT_TRUE(clipper->clippedTriangles.empty());
    EXPECT_TRUE(clipper->clippedVertices.empty());

    // The clip ends at its end slot (the hand), not before.
    SkelClipper_EndAtSlot(clipper, SkelSkeleton_FindSlot(scope.skeleton, "body"));
    EXPECT_TRUE(SkelClipper_IsClipping(clipper));
    SkelClipper_EndAtSlot(clipper, hand);
    EXPECT_FALSE(SkelClipper_IsClipping(clipper));
    EXPECT_FALSE(SkelClipper_ClipTriangles(clipper, world, 4, quad, 6, region->uvs));
    SkelClipper_Dispose(clipper);
}

// An L of area 300 clips the square (5, 5)-(25, 25) to 75 + 50.
const char* const kLShape = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "c", "bone": "root", "attachment": "ccw"}],
  "skins": {"default": {"c": {
    "ccw": {"type": "clipping", "vertexCount": 6, "vertices": [0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20]},
    "cw": {"type": "clipping", "vertexCount": 6, "vertices": [0, 20, 10, 20, 10, 10, 20, 10, 20, 0, 0, 0]},
    "flat": {"type": "clipping", "vertexCount": 3, "vertices": [0, 0, 5, 5, 10, 10]}
  }}}
})";

TEST_F(SkeletonKitBounds, ConcavePolygonOfEitherWindingClipsToTheOverlap)
{
    Load(kLShape);
    SkeletonScope scope(data);
    SkelSkeleton_UpdateWorldTransform(scope.skeleton);
    // This slot holds "ccw" in both rounds, while the polygon to clip with is passed separately to
    // the start call. The root bone is unmoved, so the polygon's numbers are world coordinates
    // already.
    const SkelSlot* slot = &scope.skeleton->slots[0];
    const float square[8] = {5, 5, 25, 5, 25, 25, 5, 25};
    const float uvs[8] = {0.05f, 0.05f, 0.25f, 0.05f, 0.25f, 0.25f, 0.05f, 0.25f}; // position / 100
    const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
    for (const char* name : {"ccw", "cw"})
    {
        SkelClipper* clipper = SkelClipper_Create();
        const auto* clip =
            static_cast<const SkelClippingAttachment*>(SkelSkeleton_GetAttachment(scope.skeleton, 0, name));
        ASSERT_NE(clip, nullptr);
        // Six corners split into 6 - 2 = 4 triangles, whichever way round they are listed.
        EXPECT_EQ(SkelClipper_Start(clipper, slot, clip), 4) << name;
        ASSERT_TRUE(SkelClipper_ClipTriangles(clipper, square, 4, triangles, 6, uvs));
        // The lower bar gives 15 x 5 = 75 and the upper one 5 x 10 = 50. Filling in the notch, as
        // a convex outline would, adds a triangle of 50 and gives 175.
        EXPECT_NEAR(ClippedArea(clipper), 125, 1e-3) << name;
        ASSERT_EQ(clipper->clippedUVs.size(), clipper->clippedVertices.size());
        for (size_t i = 0; i < clipper->clippedVertices.size(); i++)
        {
            // The input coordinates are position / 100, and linear interpolation preserves that at
            // new corners too: a cut at (20, 5) must carry (0.2, 0.05).
            EXPECT_NEAR(clipper->clippedUVs[i], clipper->clippedVertices[i] / 100, 1e-5) << name << " " << i;
            EXPECT_GE(clipper->clippedVertices[i], 5 - 1e-4) << name;
            EXPECT_LE(clipper->clippedVertices[i], 20 + 1e-4) << name;
        }
        // Indices count vertices, and each vertex takes two floats.
        for (uint16_t index : clipper->clippedTriangles)
            EXPECT_LT(index, clipper->clippedVertices.size() / 2);
        // An index past the vertices is refused and leaves nothing.
        const uint16_t bad[3] = {0, 1, 4};
        // The four vertices allow indices 0 to 3. The successful call before left triangles
        // behind, so the empty list also shows that a refused call clears old output.
        EXPECT_FALSE(SkelClipper_ClipTriangles(clipper, square, 4, bad, 3, uvs));
        EXPECT_TRUE(clipper->clippedTriangles.empty());
        SkelClipper_Dispose(clipper);
    }
}

TEST_F(SkeletonKitBounds, DegeneratePolygonDoesNotStartClipping)
{
    Load(kLShape);
    SkeletonScope scope(data);
    SkelSkeleton_UpdateWorldTransform(scope.skeleton);
    SkelClipper* clipper = SkelClipper_Create();
    const auto* flat =
        static_cast<const SkelClippingAttachment*>(SkelSkeleton_GetAttachment(scope.skeleton, 0, "flat"));
    ASSERT_NE(flat, nullptr);
    // The three points lie on the line y = x and enclose no area. The start then returns 0 and
    // leaves the clipper inactive.
    EXPECT_EQ(SkelClipper_Start(clipper, &scope.skeleton->slots[0], flat), 0);
    EXPECT_FALSE(SkelClipper_IsClipping(clipper));
    SkelClipper_Dispose(clipper);
}

} // namespace

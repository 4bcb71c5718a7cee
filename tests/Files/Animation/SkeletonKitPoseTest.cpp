// Posing: the fixture's arm tip through the swing in y-down and y-up mode,
// scale signs, world angles and scales, world-to-local, region corners the
// right way up, skins and attachments.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;
using skelkit_test::SkeletonScope;

// Poses the fixture's skeleton and compares world positions, angles, scales, region corners and
// attachments with numbers worked out by hand. The tests load the shared data first, then wrap a
// new skeleton for it in a SkeletonScope, and change local values before a world transform update
// turns them into what the checks read. The y direction is set through a global call rather than
// on a skeleton, so tests that depend on it set it before posing.
class SkeletonKitPose : public KitTest
{
  protected:
    // The fixture posed by the swing (not looping) at `time` on a fresh
    // animation state.
    void PoseSwing(SkelSkeleton* skeleton, float time)
    {
        // The state is built on the mix table and the table on the data, so they are disposed in
        // reverse order. The pose outlives both, because it is stored in the skeleton's bones.
        SkelMixTable* mixes = SkelMixTable_Create(data);
        SkelAnimationState* state = SkelAnimationState_Create(mixes);
        ASSERT_NE(SkelAnimationState_SetAnimationByName(state, 0, "swing", false), nullptr);
        SkelAnimationState_Update(state, time);
        // Apply writes only local values such as the arm's rotation; the world transform update
        // must follow, or Tip and the world angle checks would read the pose from before the
        // swing.
        SkelAnimationState_Apply(state, skeleton);
        SkelSkeleton_UpdateWorldTransform(skeleton);
        SkelAnimationState_Dispose(state);
        SkelMixTable_Dispose(mixes);
    }

    // The point 40 along the arm's own x axis, in world coordinates. It reads the bone's world
    // transform, so the skeleton must have been updated first.
    static void Tip(const SkelSkeleton* skeleton, float* x, float* y)
    {
        SkelBone_LocalToWorld(&skeleton->bones[1], 40, 0, x, y);
    }
};

// With y down a positive (counter-clockwise) turn lifts the arm on the
// screen: the tip's y gets smaller.
TEST_F(SkeletonKitPose, ArmTipThroughTheSwing)
{
    Load();
    // The arm starts 50 from the root, so at rest the tip is at 100 + 50 + 40 = 190. At 0.5 the
    // arm has turned 45 degrees: x = 150 + 40 cos 45 = 178.28, and y is 28.28 above or below 100
    // depending on the mode. A skeleton scaleX of -1 mirrors x about 100, so 190 becomes 10.
    const struct
    {
        bool yDown;
        float scaleX, time, x, y;
    } cases[] = {
        {true, 1, 0, 190, 100},  {true, 1, 0.5f, 178.28f, 71.72f},
        {true, 1, 1, 150, 60},   {false, 1, 0.5f, 178.28f, 128.28f},
        {false, 1, 1, 150, 140}, {true, -1, 0, 10, 100},
        {true, -1, 1, 50, 60},
    };
    for (const auto& c : cases)
    {
        SkelKit_SetYDown(c.yDown);
        SkeletonScope scope(data);
        scope.skeleton->x = 100;
        scope.skeleton->y = 100;
        scope.skeleton->scaleX = c.scaleX;
        PoseSwing(scope.skeleton, c.time);
        float x = 0, y = 0;
        Tip(scope.skeleton, &x, &y);
        EXPECT_NEAR(x, c.x, 0.01) << "t " << c.time << " y-down " << c.yDown << " scale " << c.scaleX;
        EXPECT_NEAR(y, c.y, 0.01) << "t " << c.time << " y-down " << c.yDown << " scale " << c.scaleX;
    }
}

TEST_F(SkeletonKitPose, WorldAnglesScalesAndWorldToLocal)
{
    Load();
    for (const bool yDown : {false, true})
    {
        SkelKit_SetYDown(yDown);
        SkeletonScope scope(data);
        scope.skeleton->x = 100;
        scope.skeleton->y = 100;
        // Stretching the root, not the arm, shows how a parent's scale reaches a child turned by
        // 90 degrees: the arm's y axis now lies along the root's x, so its y scale is the one that
        // doubles.
        scope.skeleton->bones[0].scaleX = 2;
        PoseSwing(scope.skeleton, 1);
        const SkelBone* arm = &scope.skeleton->bones[1];
        // Screen angles in y-down mode: the lifted arm points to -90.
        EXPECT_NEAR(SkelBone_WorldRotationX(arm), yDown ? -90 : 90, 1e-3);
        EXPECT_NEAR(SkelBone_WorldScaleX(arm), 1, 1e-5); // the root's x scale acts along the root's x
        EXPECT_NEAR(SkelBone_WorldScaleY(arm), 2, 1e-5);
        // The applied rotation is the local one and stays 90 in both modes; only the world angle
        // changes sign with y down.
        EXPECT_FLOAT_EQ(arm->appliedRotation, 90);
        float wx = 0, wy = 0, lx = 0, ly = 0;
        // A round trip through both conversions. The arm starts at x = 100 + 2 * 50 = 200, so (12,
        // -3) lands at x = 206 and y = 112, or 88 with y down, and must come back unchanged
        // despite the uneven scale.
        SkelBone_LocalToWorld(arm, 12, -3, &wx, &wy);
        ASSERT_TRUE(SkelBone_WorldToLocal(arm, wx, wy, &lx, &ly));
        EXPECT_NEAR(lx, 12, 1e-4);
        EXPECT_NEAR(ly, -3, 1e-4);
    }
    SkeletonScope scope(data);
    // A zero scale flattens the bone's plane to a line, so its transform has no inverse and the
    // conversion must report failure.
    scope.skeleton->bones[0].scaleY = 0;
    SkelSkeleton_UpdateWorldTransform(scope.skeleton);
    float lx = 0, ly = 0;
    EXPECT_FALSE(SkelBone_WorldToLocal(&scope.skeleton->bones[0], 1, 1, &lx, &ly));
}

TEST_F(SkeletonKitPose, RegionCornersShowTheImageTheRightWayUp)
{
    Load();
    SkelKit_SetYDown(true);
    SkeletonScope scope(data);
    scope.skeleton->x = 100;
    scope.skeleton->y = 100;
    SkelSkeleton_SetSkin(scope.skeleton, data->defaultSkin);
    SkelSkeleton_SetSlotsToSetupPose(scope.skeleton);
    SkelSkeleton_UpdateWorldTransform(scope.skeleton);
    const SkelSlot* hand = SkelSkeleton_FindSlot(scope.skeleton, "hand");
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(hand->attachment, nullptr);
    ASSERT_EQ(hand->attachment->type, SkelAttachmentType::Region);
    const auto* region = static_cast<const SkelRegionAttachment*>(hand->attachment);
    float world[8] = {};
    SkelRegion_ComputeWorldVertices(region, hand->bone, world, 0, 2);
    // Bottom left, top left, top right, bottom right: the image's top (v)
    // at the smaller screen y.
    const float expected[8] = {162, 108, 162, 92, 178, 92, 178, 108};
    for (int i = 0; i < 8; i++)
        EXPECT_NEAR(world[i], expected[i], 1e-4) << i;
    // The uvs are x, y pairs in corner order, so index 3 is the v of the second corner, top left.
    EXPECT_FLOAT_EQ(region->uvs[3], region->region->v);
    // A stride leaves room between the corners.
    float strided[16] = {};
    // With offset 1 and stride 4, corner i is written at 1 + 4i and 2 + 4i: the first x at index
    // 1, the last y at index 14.
    SkelRegion_ComputeWorldVertices(region, hand->bone, strided, 1, 4);
    EXPECT_FLOAT_EQ(strided[1], 162);
    EXPECT_FLOAT_EQ(strided[14], 108);
}

TEST_F(SkeletonKitPose, SetupPoseSkinsAndAttachments)
{
    Load();
    SkeletonScope scope(data);
    SkelSkeleton* s = scope.skeleton;
    ASSERT_NE(s, nullptr);
    // No skin yet: the setup attachments come from the default skin.
    EXPECT_EQ(s->skin, nullptr);
    SkelSlot* hand = SkelSkeleton_FindSlot(s, "hand");
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(hand->attachment, nullptr);
    EXPECT_EQ(static_cast<SkelRegionAttachment*>(hand->attachment)->path, "blue");
    EXPECT_FLOAT_EQ(hand->color.a, 0.2f);
    EXPECT_TRUE(hand->hasDark);
    ASSERT_EQ(s->drawOrder.size(), 4u);
    EXPECT_EQ(s->drawOrder[2], hand);

    // Switching skin swaps the attachment already showing, with no return to the setup pose in
    // between. The failed lookup after it must leave "alt" in place.
    ASSERT_TRUE(SkelSkeleton_SetSkinByName(s, "alt"));
    EXPECT_EQ(static_cast<SkelRegionAttachment*>(hand->attachment)->path, "red");
    EXPECT_FALSE(SkelSkeleton_SetSkinByName(s, "missing"));
    EXPECT_EQ(s->skin->name, "alt");
    // The skin is asked first, the default skin after it.
    EXPECT_NE(SkelSkeleton_GetAttachment(s, 3, "hitbox"), nullptr);
    // A null name is a valid request that empties the slot, whereas an unknown attachment or slot
    // name returns false.
    EXPECT_TRUE(SkelSkeleton_SetAttachment(s, "hand", nullptr));
    EXPECT_EQ(hand->attachment, nullptr);
    EXPECT_FALSE(SkelSkeleton_SetAttachment(s, "hand", "missing"));
    EXPECT_FALSE(SkelSkeleton_SetAttachment(s, "missing", "blue"));
    EXPECT_TRUE(SkelSkeleton_SetAttachment(s, "hand", "blue"));
    EXPECT_NE(hand->attachment, nullptr);

    EXPECT_EQ(SkelSkeleton_RootBone(s), &s->bones[0]);
    EXPECT_EQ(SkelSkeleton_FindBone(s, "arm"), &s->bones[1]);
    EXPECT_EQ(SkelSkeleton_FindBone(s, "leg"), nullptr);
    // Both a bone and a slot are changed by hand, so the reset has to restore the two kinds of
    // state.
    s->bones[1].rotation = 45;
    hand->color.r = 0;
    SkelSkeleton_SetToSetupPose(s);
    EXPECT_FLOAT_EQ(s->bones[1].rotation, 0);
    EXPECT_FLOAT_EQ(hand->color.r, 1);
}

// Vertices made in code that do not hold together are refused whole.
TEST_F(SkeletonKitPose, WeightedVerticesOutsideTheirListsAreRefused)
{
    Load();
    SkeletonScope scope(data);
    SkelSkeleton_UpdateWorldTransform(scope.skeleton);
    // The bones list holds, for each vertex, a count and then that many bone indices; each index
    // takes three values, x, y and weight. So {3, 0} promises three indices but has one, and {0,
    // 0} lacks the weight. An empty list means plain x, y pairs. The length counts output floats,
    // two per vertex, so 4 asks for two vertices.
    const struct
    {
        const char* name;
        std::vector<int32_t> bones;
        std::vector<float> vertices;
        int32_t length;
    } cases[] = {
        {"CountPastBones", {3, 0}, {0, 0, 1}, 2},
        {"NegativeCount", {-1, 0}, {0, 0, 1}, 2},
        {"BonePastSkeleton", {1, 2}, {0, 0, 1}, 2},
        {"NegativeBone", {1, -1}, {0, 0, 1}, 2},
        {"ValuesTooShort", {1, 0}, {0, 0}, 2},
        {"SecondVertexMissing", {1, 0}, {0, 0, 1}, 4},
        {"NegativeLength", {}, {}, -2},
        {"PlainTooShort", {}, {1, 2}, 4},
    };
    float out[4] = {};
    for (const auto& c : cases)
    {
        SkelBoundingBoxAttachment box;
        box.bones.assign(c.bones.begin(), c.bones.end());
        box.vertices.assign(c.vertices.begin(), c.vertices.end());
        box.worldVerticesLength = c.length;
        EXPECT_FALSE(SkelVertex_ComputeWorldVertices(&box, &scope.skeleton->slots[0], 0, c.length, out)) << c.name;
        // Starting at float 2 asks for the second vertex, which none of the cases can supply, so a
        // late start must not get past the checks.
        EXPECT_FALSE(SkelVertex_ComputeWorldVertices(&box, &scope.skeleton->slots[0], 2, 2, out)) << c.name;
    }
    // Bounds skip such a box rather than fail.
    SkelBoundingBoxAttachment broken;
    broken.worldVerticesLength = -4;
    // This replaces whatever slot 3 was showing, so an empty polygon list means that the broken
    // box was skipped and that no other slot supplied one.
    scope.skeleton->slots[3].attachment = &broken;
    SkelBounds* bounds = SkelBounds_Create();
    SkelBounds_Update(bounds, scope.skeleton, true);
    EXPECT_TRUE(bounds->polygons.empty());
    SkelBounds_Dispose(bounds);
}

TEST_F(SkeletonKitPose, SkeletonWithoutBonesHasNoRoot)
{
    // With no bones and no slots, the root lookup gives null and the world update has to cope with
    // empty lists.
    Load(R"({"skins": {"default": {}}})");
    SkeletonScope scope(data);
    ASSERT_NE(scope.skeleton, nullptr);
    EXPECT_EQ(SkelSkeleton_RootBone(scope.skeleton), nullptr);
    SkelSkeleton_UpdateWorldTransform(scope.skeleton);
    EXPECT_TRUE(scope.skeleton->drawOrder.empty());
}

} // namespace

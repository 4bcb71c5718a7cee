// Skin-required bones and constraints: active only while the skeleton's
// skin lists them (a listed bone makes its parents active, a constraint
// needs its target bone active); what is not active takes no part in the
// world transform or in timelines, and its slots give no bounds. Expected
// values are worked out by hand from the bones' setup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;
using skelkit_test::SkeletonScope;

// "arm" at (50, 0) carries the skin-required "blade" (40 along) and "tip"
// (10 further); "pointer" at (0, -50) aims at the tip through the IK "aim"
// (not skin-required); "follower" takes "goal"'s 30 degrees through the
// skin-required transform constraint "copy". The skin "sword" lists the
// tip (so the blade too) and "copy"; "shield" lists only the tip. The slot
// "edge" on the blade shows a bounding box; "wave" turns the blade by 45,
// colours the edge and sets the aim's mix to 0.
const char* const kSkinBones = R"({
  "bones": [
    {"name": "root"},
    {"name": "arm", "parent": "root", "x": 50, "length": 40},
    {"name": "blade", "parent": "arm", "x": 40, "skin": true},
    {"name": "tip", "parent": "blade", "x": 10, "skin": true},
    {"name": "pointer", "parent": "root", "y": -50},
    {"name": "goal", "parent": "root", "rotation": 30},
    {"name": "follower", "parent": "root", "y": 20}
  ],
  "slots": [{"name": "edge", "bone": "blade", "attachment": "box"}],
  "ik": [{"name": "aim", "bones": ["pointer"], "target": "tip"}],
  "transform": [{"name": "copy", "bones": ["follower"], "target": "goal", "translateMix": 0, "scaleMix": 0,
                 "shearMix": 0, "skin": true}],
  "skins": [
    {"name": "default", "attachments": {"edge": {"box": {"type": "boundingbox", "vertexCount": 3,
                                                          "vertices": [0, 0, 10, 0, 0, 10]}}}},
    {"name": "sword", "bones": ["tip"], "transform": ["copy"]},
    {"name": "shield", "bones": ["tip"]}
  ],
  "animations": {"wave": {
    "bones": {"blade": {"rotate": [{"time": 0, "angle": 45}]}},
    "slots": {"edge": {"color": [{"time": 0, "color": "ff000080"}]}},
    "ik": {"aim": [{"time": 0, "mix": 0}]}
  }}
})";

class SkeletonKitSkinBones : public KitTest
{
  protected:
    void SetUp() override
    {
        KitTest::SetUp();
        Load(kSkinBones);
    }
    static const SkelBone& Bone(const SkelSkeleton* s, const char* name)
    {
        return *SkelSkeleton_FindBone(const_cast<SkelSkeleton*>(s), name);
    }
    static bool InCache(const SkelSkeleton* s, const char* name)
    {
        const int32_t index = Bone(s, name).data->index;
        return std::any_of(s->updateCache.begin(), s->updateCache.end(),
                           [&](const SkelUpdateStep& step)
                           { return step.kind == SkelUpdateKind::Bone && step.index == index; });
    }
};

// Per skin: which bones and constraints are active, the blade's world x,
// the pointer's world angle (aimed at the tip at (100, 0) from (0, -50):
// atan2(50, 100) = 26.565 degrees, else its setup 0) and the follower's
// (30 through "copy", else 0).
TEST_F(SkeletonKitSkinBones, TheSkinDecidesWhatIsActive)
{
    const struct
    {
        const char* skin; // null: none
        bool blade, aim, copy;
        float bladeX, pointer, follower;
    } cases[] = {
        {nullptr, false, false, false, 0, 0, 0},
        {"sword", true, true, true, 90, 26.565f, 30},
        {"shield", true, true, false, 90, 26.565f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skin != nullptr ? c.skin : "(none)");
        SkeletonScope scope(data);
        SkelSkeleton* s = scope.skeleton;
        if (c.skin != nullptr)
        {
            ASSERT_TRUE(SkelSkeleton_SetSkinByName(s, c.skin));
        }
        SkelSkeleton_UpdateWorldTransform(s);
        EXPECT_EQ(Bone(s, "blade").active, c.blade);
        EXPECT_EQ(Bone(s, "tip").active, c.blade);
        EXPECT_TRUE(Bone(s, "arm").active);
        EXPECT_EQ(InCache(s, "tip"), c.blade);
        EXPECT_EQ(s->ikConstraints[0].active, c.aim);
        EXPECT_EQ(s->transformConstraints[0].active, c.copy);
        EXPECT_NEAR(Bone(s, "blade").worldX, c.bladeX, 1e-3);
        EXPECT_NEAR(SkelBone_WorldRotationX(&Bone(s, "pointer")), c.pointer, 1e-2);
        EXPECT_NEAR(SkelBone_WorldRotationX(&Bone(s, "follower")), c.follower, 1e-3);
        EXPECT_EQ(SkelSlot_IsActive(&s->slots[0]), c.blade);
    }
}

// Setting a skin works it out anew: without one the blade is left out of
// the update, so it stays where the sword put it while the arm moves on.
TEST_F(SkeletonKitSkinBones, SettingASkinWorksItOutAnew)
{
    SkeletonScope scope(data);
    SkelSkeleton* s = scope.skeleton;
    ASSERT_TRUE(SkelSkeleton_SetSkinByName(s, "sword"));
    SkelSkeleton_UpdateWorldTransform(s);
    EXPECT_NEAR(Bone(s, "blade").worldX, 90, 1e-3);
    SkelSkeleton_SetSkin(s, nullptr);
    SkelSkeleton_FindBone(s, "arm")->x = 60;
    SkelSkeleton_UpdateWorldTransform(s);
    EXPECT_NEAR(Bone(s, "arm").worldX, 60, 1e-3);
    EXPECT_NEAR(Bone(s, "blade").worldX, 90, 1e-3); // as it was
    EXPECT_FALSE(s->ikConstraints[0].active);
    ASSERT_TRUE(SkelSkeleton_SetSkinByName(s, "shield"));
    SkelSkeleton_UpdateWorldTransform(s);
    EXPECT_NEAR(Bone(s, "blade").worldX, 100, 1e-3);
}

// Timelines of inactive bones, their slots and constraints do nothing; the
// edge's box gives bounds only while the blade is active.
TEST_F(SkeletonKitSkinBones, InactiveTargetsTakeNoKeysAndGiveNoBounds)
{
    const SkelAnimation* wave = SkelSkeletonData_FindAnimation(data, "wave");
    SkelBounds* bounds = SkelBounds_Create();
    for (const bool sword : {false, true})
    {
        SCOPED_TRACE(sword);
        SkeletonScope scope(data);
        SkelSkeleton* s = scope.skeleton;
        if (sword)
        {
            ASSERT_TRUE(SkelSkeleton_SetSkinByName(s, "sword"));
        }
        SkelAnimation_Apply(wave, s, 0, 1);
        EXPECT_NEAR(Bone(s, "blade").rotation, sword ? 45 : 0, 1e-4);
        EXPECT_NEAR(s->slots[0].color.g, sword ? 0 : 1, 1e-4);
        EXPECT_NEAR(s->ikConstraints[0].mix, sword ? 0 : 1, 1e-4);
        SkelSkeleton_UpdateWorldTransform(s);
        SkelBounds_Update(bounds, s, true);
        EXPECT_EQ(bounds->polygons.size(), sword ? 1u : 0u);
    }
    SkelBounds_Dispose(bounds);
}

} // namespace

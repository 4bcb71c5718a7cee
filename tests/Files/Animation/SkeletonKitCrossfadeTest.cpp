// Crossfades through the animation state: rotations mix the short way and
// keep their way, the outgoing animation's attachment and draw-order keys
// do not show, and a switch without a mix undoes the old pose. Expected
// values are the keys blended by hand.
#include <gtest/gtest.h>

#include <string>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;
using skelkit_test::SkeletonScope;

// "arm" (setup rotation 0) and "t" (setup x 0) on the root; slot "s"
// shows "red" in the setup pose and may show "blue"; slots "a" and "b"
// follow it in the draw order.
const char* const kMixes = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 40}, {"name": "t", "parent": "root"}],
  "slots": [{"name": "s", "bone": "root", "attachment": "red"}, {"name": "a", "bone": "root"},
            {"name": "b", "bone": "root"}],
  "skins": {"default": {"s": {"red": {}, "blue": {}}}},
  "animations": {
    "hold0": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}]}}},
    "turn270": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 270}]}}},
    "across": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 170}, {"time": 1, "angle": 190}]}}},
    "blue": {"slots": {"s": {"attachment": [{"time": 0, "name": "blue"}]}},
             "drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 2}]}],
             "bones": {"t": {"translate": [{"time": 0, "x": 10}]}}},
    "lateBlue": {"slots": {"s": {"attachment": [{"time": 0.5, "name": "blue"}]}},
                 "bones": {"arm": {"rotate": [{"time": 0, "angle": 30}]}}}
  }
})";

class SkeletonKitCrossfade : public KitTest
{
  protected:
    void SetUp() override
    {
        KitTest::SetUp();
        Load(kMixes);
        skeleton = SkelSkeleton_Create(data);
        mixes = SkelMixTable_Create(data);
        state = SkelAnimationState_Create(mixes);
    }
    void TearDown() override
    {
        SkelAnimationState_Dispose(state);
        SkelMixTable_Dispose(mixes);
        SkelSkeleton_Dispose(skeleton);
        KitTest::TearDown();
    }

    void Step(float delta)
    {
        SkelAnimationState_Update(state, delta);
        SkelAnimationState_Apply(state, skeleton);
    }
    // Plays `from` for 0.1 s, then sets `to` with the mix duration given.
    void Switch(const char* from, const char* to, float mix)
    {
        mixes->defaultMix = mix;
        ASSERT_NE(SkelAnimationState_SetAnimationByName(state, 0, from, false), nullptr);
        Step(0.1f);
        ASSERT_NE(SkelAnimationState_SetAnimationByName(state, 0, to, false), nullptr);
    }
    float ArmRotation() const { return skeleton->bones[1].rotation; }
    std::string Shown() const
    {
        const SkelAttachment* a = skeleton->slots[0].attachment;
        return a != nullptr ? a->name.c_str() : "(none)";
    }
    std::string Order() const
    {
        std::string order;
        for (const SkelSlot* slot : skeleton->drawOrder)
            order += slot->data->name.c_str();
        return order;
    }

    SkelSkeleton* skeleton = nullptr;
    SkelMixTable* mixes = nullptr;
    SkelAnimationState* state = nullptr;
};

// From 0 to 270 the short way is down through -90: halfway, -45 (not 135).
// From 0 toward "across", which turns from 170 to 190 over one second: a
// quarter into a one-second mix the arm is at 175 * 0.25 = 43.75; three
// quarters in, "across" is at 185 (-175 the short way), yet the arm keeps
// turning up: 185 * 0.75 = 138.75, not -175 * 0.75.
TEST_F(SkeletonKitCrossfade, RotationsTurnTheShortWayAndKeepTheirWay)
{
    Switch("hold0", "turn270", 1);
    Step(0.5f);
    EXPECT_NEAR(ArmRotation(), -45, 1e-3);

    SkelAnimationState_ClearTracks(state);
    Switch("hold0", "across", 1);
    Step(0.25f);
    EXPECT_NEAR(ArmRotation(), 43.75f, 1e-3);
    Step(0.5f);
    EXPECT_NEAR(ArmRotation(), 138.75f, 1e-3);
}

// Mixing from "blue" (s shows blue, s is drawn last, t at 10) to "hold0",
// which keys neither: halfway, s shows its setup attachment and the draw
// order is the setup one, while t, which blends, is at 5. Mixing into
// "lateBlue" before its key at 0.5 s, s shows the setup attachment too;
// after it, blue.
TEST_F(SkeletonKitCrossfade, OutgoingAttachmentAndDrawOrderKeysDoNotShow)
{
    Switch("blue", "hold0", 1);
    EXPECT_EQ(Shown(), "blue");
    EXPECT_EQ(Order(), "abs");
    Step(0.5f);
    EXPECT_EQ(Shown(), "red");
    EXPECT_EQ(Order(), "sab");
    EXPECT_NEAR(skeleton->bones[2].x, 5, 1e-4);

    SkelAnimationState_ClearTracks(state);
    Switch("blue", "lateBlue", 1);
    Step(0.25f);
    EXPECT_EQ(Shown(), "red");
    Step(0.5f);
    EXPECT_EQ(Shown(), "blue");
}

// A switch without a mix: what only the old animation keyed (t at 10) goes
// back to the setup pose at once.
TEST_F(SkeletonKitCrossfade, ASwitchWithoutAMixUndoesTheOldPose)
{
    Switch("blue", "hold0", 0);
    EXPECT_NEAR(skeleton->bones[2].x, 10, 1e-4);
    Step(0);
    EXPECT_NEAR(skeleton->bones[2].x, 0, 1e-4);
    EXPECT_EQ(Shown(), "red");
    EXPECT_EQ(SkelAnimationState_GetCurrent(state, 0)->mixingFrom, nullptr);
}

} // namespace

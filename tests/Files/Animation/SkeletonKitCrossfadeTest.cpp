// Crossfades through the animation state: rotations mix the short way and
// keep their way, the outgoing animation's attachment and draw-order keys
// do not show, and a switch without a mix undoes the old pose. Expected
// values are the keys blended by hand.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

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
                 "bones": {"arm": {"rotate": [{"time": 0, "angle": 30}]}}},
    "r20": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 20}]}}},
    "r60": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 60}]}}},
    "r90": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 90}]}}},
    "slide": {"bones": {"t": {"translate": [{"time": 0, "x": 10}]}}}
  }
})";

class SkeletonKitCrossfade : public skelkit_test::KitStateTest
{
  protected:
    void SetUp() override
    {
        KitStateTest::SetUp();
        Start(kMixes);
    }
    // Plays `from` for 0.1 s, then sets `to` with the mix duration given.
    void Switch(const char* from, const char* to, float mix)
    {
        mixes->defaultMix = mix;
        ASSERT_NE(SkelAnimationState_SetAnimationByName(state, 0, from, false), nullptr);
        Step(0.1f);
        ASSERT_NE(SkelAnimationState_SetAnimationByName(state, 0, to, false), nullptr);
    }
    // Entries fading out under track 0's entry.
    int Fading() const
    {
        int depth = 0;
        for (const SkelTrackEntry* e = SkelAnimationState_GetCurrent(state, 0); e->mixingFrom != nullptr;
             e = e->mixingFrom.get())
            depth++;
        return depth;
    }
    // Steps of a chain: the animation set on track 0 first (null: none),
    // then the update and apply, then the arm's rotation, t's x and the
    // number of entries fading out.
    struct ChainStep
    {
        const char* set;
        float step, arm, x;
        int fading;
    };
    void Play(const ChainStep* steps, size_t count)
    {
        for (size_t i = 0; i < count; i++)
        {
            const ChainStep& c = steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            if (c.set != nullptr)
            {
                ASSERT_NE(SkelAnimationState_SetAnimationByName(state, 0, c.set, false), nullptr);
            }
            Step(c.step);
            EXPECT_NEAR(ArmRotation(), c.arm, 1e-3);
            EXPECT_NEAR(skeleton->bones[2].x, c.x, 1e-4);
            EXPECT_EQ(Fading(), c.fading);
        }
    }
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
// back to the setup pose at once, and stays there once the old entry is
// gone (the update after the one that moves time on).
TEST_F(SkeletonKitCrossfade, ASwitchWithoutAMixUndoesTheOldPose)
{
    Switch("blue", "hold0", 0);
    EXPECT_NEAR(skeleton->bones[2].x, 10, 1e-4);
    for (const float step : {0.0f, 0.1f, 0.1f})
    {
        Step(step);
        EXPECT_NEAR(skeleton->bones[2].x, 0, 1e-4) << step;
        EXPECT_EQ(Shown(), "red") << step;
    }
    EXPECT_EQ(SkelAnimationState_GetCurrent(state, 0)->mixingFrom, nullptr);
}

// An entry set and replaced before any apply is not faded from: the entry
// after it fades from what it faded from (r20, over r20 > r60's 1 s: at
// 0.5 s the arm is at 20 + 40 * 0.5 = 40), or, when it faded from nothing,
// shows at once (60), whatever the table says for the pair.
TEST_F(SkeletonKitCrossfade, AnEntryNeverAppliedIsReplacedNotMixedFrom)
{
    ASSERT_TRUE(SkelMixTable_SetByName(mixes, "r20", "r90", 1));
    ASSERT_TRUE(SkelMixTable_SetByName(mixes, "r20", "r60", 1));
    ASSERT_TRUE(SkelMixTable_SetByName(mixes, "r90", "r60", 0));
    const struct
    {
        bool appliedFirst;
        float mixDuration, arm;
        const char* fadesFrom; // null: nothing
    } cases[] = {{true, 1, 40, "r20"}, {false, 0, 60, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.appliedFirst);
        SkelAnimationState_ClearTracks(state);
        SkelAnimationState_SetAnimationByName(state, 0, "r20", false);
        if (c.appliedFirst)
            Step(0.1f);
        SkelAnimationState_SetAnimationByName(state, 0, "r90", false); // never applied
        const SkelTrackEntry* entry = SkelAnimationState_SetAnimationByName(state, 0, "r60", false);
        ASSERT_NE(entry, nullptr);
        EXPECT_FLOAT_EQ(entry->mixDuration, c.mixDuration);
        if (c.fadesFrom == nullptr)
        {
            EXPECT_EQ(entry->mixingFrom, nullptr);
        }
        else
        {
            ASSERT_NE(entry->mixingFrom, nullptr);
            EXPECT_EQ(entry->mixingFrom->animation->name, c.fadesFrom);
            EXPECT_EQ(entry->mixingFrom->mixingTo, entry);
        }
        Step(0.5f);
        EXPECT_NEAR(ArmRotation(), c.arm, 1e-3);
    }
}

// slide (t at 10) fades to r60 over 1 s; halfway r90 interrupts, its fade
// scaled by the 0.5 r60's had reached. r60's arm, which r90 keys too, is
// held at 0.5 (30); slide keeps fading out under r60 (t: 10 * (1 - mix)).
// So the arm stays at 30 as r90 comes in, then 30 + 60 * r90's mix. Once
// r60's fade is over, slide weighs nothing and is dropped; once r90's is
// over, the chain ends.
TEST_F(SkeletonKitCrossfade, AnInterruptedFadeKeepsItsChainWithoutAJump)
{
    mixes->defaultMix = 1;
    const ChainStep steps[] = {
        {"slide", 0.1f, 0, 10, 0},     {"r60", 0.5f, 30, 5, 1},    {"r90", 0, 30, 5, 2},
        {nullptr, 0.25f, 45, 2.5f, 2}, {nullptr, 0.25f, 60, 0, 2}, {nullptr, 0.25f, 75, 0, 1},
        {nullptr, 0.25f, 90, 0, 1},    {nullptr, 0.25f, 90, 0, 0},
    };
    Play(steps, std::size(steps));
}

// r20 fades to r60, which keys the arm too, so r20's arm is held (in full:
// halfway, 20 + 40 * 0.5 = 40). slide, which does not key the arm,
// interrupts: r20's hold now ends as slide fades in (weight 1 - slide's
// mix), and r60 fades out from 0.5. Halfway into slide: r20's arm 20 * 0.5
// = 10, then r60's 10 + 50 * 0.25 = 22.5. When slide is in, nothing holds
// the arm (back to its setup 0), and both old entries go at the next update.
TEST_F(SkeletonKitCrossfade, AHoldEndsAsTheFirstLaterEntryWithoutTheKeyFadesIn)
{
    mixes->defaultMix = 1;
    const ChainStep steps[] = {
        {"r20", 0.1f, 20, 0, 0},      {"r60", 0.5f, 40, 0, 1},   {"slide", 0, 40, 0, 2},
        {nullptr, 0.5f, 22.5f, 5, 2}, {nullptr, 0.5f, 0, 10, 2}, {nullptr, 0.1f, 0, 10, 0},
    };
    Play(steps, std::size(steps));
}

} // namespace

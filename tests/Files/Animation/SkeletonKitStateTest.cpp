// The animation state: crossfades over the mix table's durations, events
// through the listener, looping and track times, slot timelines, clearing,
// and a listener that changes the tracks while events fire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::SkeletonScope;

struct Heard
{
    int32_t kind, track, intValue;
    float floatValue;
    std::string name, string;
    bool hasString;
};

std::vector<Heard> g_heard;

void Listen(SkelAnimationState*, int32_t kind, SkelTrackEntry* entry, const SkelEvent* event)
{
    g_heard.push_back(Heard{kind, entry->trackIndex, event->intValue, event->floatValue, event->data->name.c_str(),
                            event->stringValue.c_str(), event->hasString});
}

class SkeletonKitState : public skelkit_test::KitStateTest
{
  protected:
    void SetUp() override
    {
        KitStateTest::SetUp();
        g_heard.clear();
        Start();
        state->listener = Listen;
    }
};

TEST_F(SkeletonKitState, CrossfadesLinearlyOverTheMix)
{
    ASSERT_TRUE(SkelMixTable_SetByName(mixes, "hold0", "hold60", 0.2f));
    const struct
    {
        float sinceChange, rotation;
    } cases[] = {{0, 0}, {0.05f, 15}, {0.1f, 30}, {0.15f, 45}, {0.2f, 60}, {0.3f, 60}};
    for (const auto& c : cases)
    {
        SkelAnimationState_ClearTracks(state);
        SkelAnimationState_SetAnimationByName(state, 0, "hold0", true);
        Step(0.5f);
        SkelTrackEntry* entry = SkelAnimationState_SetAnimationByName(state, 0, "hold60", true);
        ASSERT_NE(entry, nullptr);
        EXPECT_FLOAT_EQ(entry->mixDuration, 0.2f);
        Step(c.sinceChange);
        EXPECT_NEAR(ArmRotation(), c.rotation, 1e-3) << c.sinceChange;
    }
    // The fade has reached its end: the next update ends it.
    EXPECT_NE(SkelAnimationState_GetCurrent(state, 0)->mixingFrom, nullptr);
    Step(0.1f);
    EXPECT_EQ(SkelAnimationState_GetCurrent(state, 0)->mixingFrom, nullptr);
    EXPECT_NEAR(ArmRotation(), 60, 1e-3);
}

TEST_F(SkeletonKitState, WithoutAMixTheNewAnimationShowsAtOnce)
{
    SkelAnimationState_SetAnimationByName(state, 0, "hold60", true);
    Step(0.1f);
    EXPECT_NEAR(ArmRotation(), 60, 1e-4);
    SkelTrackEntry* entry = SkelAnimationState_SetAnimationByName(state, 0, "hold0", true);
    ASSERT_NE(entry, nullptr);
    EXPECT_FLOAT_EQ(entry->mixDuration, 0);
    Step(0);
    EXPECT_NEAR(ArmRotation(), 0, 1e-4);
    // The old entry goes once time has moved on by one update.
    Step(0.1f);
    EXPECT_NE(entry->mixingFrom, nullptr);
    Step(0.1f);
    EXPECT_EQ(entry->mixingFrom, nullptr);
    EXPECT_NEAR(ArmRotation(), 0, 1e-4);
    // The first animation on an empty track never mixes, whatever the table says.
    mixes->defaultMix = 0.5f;
    EXPECT_FLOAT_EQ(SkelAnimationState_SetAnimationByName(state, 1, "swing", true)->mixDuration, 0);
}

TEST_F(SkeletonKitState, MixTableIsKeptByPairAndEnumerable)
{
    EXPECT_TRUE(SkelMixTable_SetByName(mixes, "hold0", "hold60", 0.2f));
    EXPECT_TRUE(SkelMixTable_SetByName(mixes, "hold60", "swing", 0.4f));
    EXPECT_TRUE(SkelMixTable_SetByName(mixes, "hold0", "hold60", 0.3f)); // replaces
    EXPECT_FALSE(SkelMixTable_SetByName(mixes, "hold0", "missing", 1));
    ASSERT_EQ(mixes->entries.size(), 2u);
    EXPECT_EQ(mixes->entries[0].from->name, "hold0");
    EXPECT_EQ(mixes->entries[0].to->name, "hold60");
    EXPECT_FLOAT_EQ(mixes->entries[0].duration, 0.3f);
    EXPECT_EQ(mixes->entries[1].to->name, "swing");
    const SkelAnimation* hold0 = SkelSkeletonData_FindAnimation(data, "hold0");
    const SkelAnimation* hold60 = SkelSkeletonData_FindAnimation(data, "hold60");
    EXPECT_FLOAT_EQ(SkelMixTable_Get(mixes, hold60, hold0), 0); // one way only
    mixes->defaultMix = 0.1f;
    EXPECT_FLOAT_EQ(SkelMixTable_Get(mixes, hold60, hold0), 0.1f);
}

TEST_F(SkeletonKitState, EventsReachTheListenerOnceAsKindFive)
{
    SkelAnimationState_SetAnimationByName(state, 0, "swing", true);
    Step(0);
    Step(0.25f);
    EXPECT_TRUE(g_heard.empty());
    Step(0.25f); // crosses 0.5 s
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].kind, kSkelEventKindUser);
    EXPECT_EQ(g_heard[0].name, "footstep");
    EXPECT_EQ(g_heard[0].track, 0);
    EXPECT_EQ(g_heard[0].intValue, 3);
    EXPECT_FLOAT_EQ(g_heard[0].floatValue, 0.5f);
    EXPECT_FALSE(g_heard[0].hasString);
    Step(0); // the same time again fires nothing
    Step(0.4f);
    EXPECT_EQ(g_heard.size(), 1u);
    Step(0.1f); // 1 s: the end of the first loop
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[1].intValue, 7);
    EXPECT_EQ(g_heard[1].string, "right");
    Step(0.5f); // 0.5 s into the second loop
    ASSERT_EQ(g_heard.size(), 3u);
    EXPECT_EQ(g_heard[2].intValue, 3);
    Step(-0.3f); // stepping back fires nothing
    EXPECT_EQ(g_heard.size(), 3u);
}

TEST_F(SkeletonKitState, EventsOnAnotherTrackAndAfterAHugeStep)
{
    SkelAnimationState_SetAnimationByName(state, 2, "swing", false);
    Step(0.6f);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].track, 2);
    Step(5); // not looping: the one event left, once
    EXPECT_EQ(g_heard.size(), 2u);

    g_heard.clear();
    SkelAnimationState_SetAnimationByName(state, 0, "swing", true);
    Step(0);
    Step(1.0e6f); // a million loops fire only the last loops' events
    EXPECT_GE(g_heard.size(), 1u);
    EXPECT_LE(g_heard.size(), static_cast<size_t>(2 * (kSkelMaxEventLoopsPerApply + 1)));
}

// "swing" turns the arm from 0 to 90 over its one-second loop, with events
// at 0.5 s and 1 s. At each whole loop the arm is back at the loop's start
// (0, not 90), and each loop's events fire once: the one at 1 s as the
// loop ends.
TEST_F(SkeletonKitState, AWholeLoopShowsTheLoopsStartAndFiresEachLoopOnce)
{
    SkelAnimationState_SetAnimationByName(state, 0, "swing", true);
    const struct
    {
        float step, rotation;
        size_t heard;
    } cases[] = {{0, 0, 0}, {0.5f, 45, 1}, {0.5f, 0, 2}, {0, 0, 2}, {0.5f, 45, 3}, {0.5f, 0, 4}};
    float time = 0;
    for (const auto& c : cases)
    {
        time += c.step;
        Step(c.step);
        EXPECT_NEAR(ArmRotation(), c.rotation, 1e-3) << time;
        EXPECT_EQ(g_heard.size(), c.heard) << time;
    }
    ASSERT_EQ(g_heard.size(), 4u);
    EXPECT_EQ(g_heard[1].intValue, 7); // the first loop's end
    EXPECT_EQ(g_heard[3].intValue, 7); // the second's
}

TEST_F(SkeletonKitState, ListenerMaySetTheTrackWhileEventsFire)
{
    static SkelAnimationState* s_state;
    s_state = state;
    state->listener = [](SkelAnimationState*, int32_t kind, SkelTrackEntry* entry, const SkelEvent* event)
    {
        Listen(s_state, kind, entry, event);
        SkelAnimationState_SetAnimationByName(s_state, 0, "hold0", true); // frees the entry
    };
    SkelAnimationState_SetAnimationByName(state, 0, "swing", true);
    Step(1); // both events are due; the second belongs to the replaced entry
    EXPECT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(SkelAnimationState_GetCurrent(state, 0)->animation->name, "hold0");
}

TEST_F(SkeletonKitState, TrackTimesLoopingAndClearing)
{
    EXPECT_EQ(SkelAnimationState_SetAnimationByName(state, -1, "swing", true), nullptr);
    EXPECT_EQ(SkelAnimationState_SetAnimationByName(state, 0, "missing", true), nullptr);
    EXPECT_EQ(SkelAnimationState_SetAnimation(state, 0, nullptr, true), nullptr);
    SkelTrackEntry* entry = SkelAnimationState_SetAnimationByName(state, 0, "swing", true);
    ASSERT_NE(entry, nullptr);
    const struct
    {
        float trackTime;
        bool loop;
        float animationTime;
    } cases[] = {{0, true, 0}, {0.25f, true, 0.25f},  {1, true, 0},  {1.25f, true, 0.25f},
                 {2, true, 0}, {-0.25f, true, 0.75f}, {5, false, 1}, {-1, false, 0}};
    for (const auto& c : cases)
    {
        entry->trackTime = c.trackTime;
        entry->loop = c.loop;
        EXPECT_NEAR(SkelTrackEntry_AnimationTime(entry), c.animationTime, 1e-5) << c.trackTime << " " << c.loop;
    }
    entry->trackTime = 0;
    entry->loop = true;
    Step(0.75f);
    EXPECT_FLOAT_EQ(entry->trackTime, 0.75f);
    EXPECT_NEAR(ArmRotation(), 67.5f, 1e-3);
    SkelAnimationState_ClearTrack(state, 0);
    EXPECT_EQ(SkelAnimationState_GetCurrent(state, 0), nullptr);
    Step(0.1f); // nothing to apply: the pose stays
    EXPECT_NEAR(ArmRotation(), 67.5f, 1e-3);
    SkelAnimationState_ClearTrack(state, 7); // past the tracks: nothing
    EXPECT_EQ(SkelAnimationState_GetCurrent(state, 7), nullptr);
}

TEST_F(SkeletonKitState, SlotAttachmentAndColourTimelines)
{
    const char* text = R"({
      "bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root", "attachment": "red", "color": "ffffffff"}],
      "skins": {"default": {"s": {"red": {}, "blue": {}}}},
      "animations": {"a": {"slots": {"s": {
        "attachment": [{"time": 0.5, "name": "blue"}, {"time": 1, "name": null}],
        "color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "00000000"}]
      }}}}
    })";
    SkelSkeletonData* other = ReadData(text);
    ASSERT_NE(other, nullptr) << SkelKit_LastError();
    SkeletonScope scope(other);
    SkelSlot& slot = scope.skeleton->slots[0];
    const SkelAnimation* a = other->animations[0].get();
    const struct
    {
        float time;
        const char* attachment; // null: none
        float channel;
    } cases[] = {{0.25f, "red", 0.75f}, {0.5f, "blue", 0.5f}, {0.75f, "blue", 0.25f}, {1, nullptr, 0}};
    for (const auto& c : cases)
    {
        SkelSkeleton_SetSlotsToSetupPose(scope.skeleton);
        SkelAnimation_Apply(a, scope.skeleton, c.time, 1);
        if (c.attachment == nullptr)
        {
            EXPECT_EQ(slot.attachment, nullptr) << c.time;
        }
        else
        {
            ASSERT_NE(slot.attachment, nullptr) << c.time;
            EXPECT_EQ(slot.attachment->name, c.attachment) << c.time;
        }
        EXPECT_NEAR(slot.color.r, c.channel, 1e-5) << c.time;
        EXPECT_NEAR(slot.color.a, c.channel, 1e-5) << c.time;
    }
    // Half weight: halfway between the setup colour and the key's.
    SkelAnimation_Apply(a, scope.skeleton, 1, 0.5f);
    EXPECT_NEAR(slot.color.g, 0.5f, 1e-5);
    SkelSkeletonData_Dispose(other);
}

// A two-colour timeline keys the slot's colour and its dark colour: from
// red on green to blue on blue over one second. Halfway: (0.5, 0, 0.5) on
// (0, 0.5, 0.5); the dark alpha stays. Half weight at the end: halfway
// from the setup white on black to blue on blue.
TEST_F(SkeletonKitState, TwoColourKeysMoveTheColourAndTheDarkColour)
{
    const char* text = R"({
      "bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root", "color": "ffffffff", "dark": "000000"}],
      "animations": {"a": {"slots": {"s": {
        "twoColor": [{"time": 0, "light": "ff0000ff", "dark": "00ff00"},
                     {"time": 1, "light": "0000ffff", "dark": "0000ff"}]
      }}}}
    })";
    SkelSkeletonData* other = ReadData(text);
    ASSERT_NE(other, nullptr) << SkelKit_LastError();
    SkeletonScope scope(other);
    const SkelSlot& slot = scope.skeleton->slots[0];
    const struct
    {
        float time, alpha;
        SkelColor light, dark;
    } cases[] = {
        {0.5f, 1, {0.5f, 0, 0.5f, 1}, {0, 0.5f, 0.5f, 1}},
        {1, 0.5f, {0.5f, 0.5f, 1, 1}, {0, 0, 0.5f, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << " " << c.alpha);
        SkelAnimation_Apply(other->animations[0].get(), scope.skeleton, c.time, c.alpha);
        const float got[8] = {slot.color.r, slot.color.g, slot.color.b, slot.color.a,
                              slot.dark.r,  slot.dark.g,  slot.dark.b,  slot.dark.a};
        const float want[8] = {c.light.r, c.light.g, c.light.b, c.light.a, c.dark.r, c.dark.g, c.dark.b, c.dark.a};
        for (int i = 0; i < 8; i++)
            EXPECT_NEAR(got[i], want[i], 1e-5) << i;
    }
    EXPECT_TRUE(slot.hasDark);
    SkelSkeletonData_Dispose(other);
}

} // namespace

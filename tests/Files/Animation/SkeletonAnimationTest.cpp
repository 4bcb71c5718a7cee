// The animation state of one skeleton: world transforms through posing,
// frames over track times, mixing, skins and attachments, slot colours,
// event frames, bone maps, slot lists and copying.
#include "tests/Files/Animation/SkeletonKitFixture.h"

#include "Files/Animation/Skeleton.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Room/Layer.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using skelkit_test::KitTest;

// A two-second walk and two holds of one second for the frame and mixing
// cases.
const char* const kTimedSkeleton = R"({
  "bones": [
    {"name": "root"},
    {"name": "arm", "parent": "root", "length": 40, "x": 50}
  ],
  "slots": [{"name": "hand", "bone": "arm"}],
  "animations": {
    "walk": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 2, "angle": 120}]}}},
    "hold0": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}}},
    "hold60": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 60}, {"time": 1, "angle": 60}]}}}
  }
})";

// Holds one state, built by Make on data that the kit fixture loads, and reads results straight
// from its track, skeleton and bones. A test sets the game speed if it needs one, calls Make,
// poses or changes the state and then compares. Frames become track time through the frame rate,
// so the expected numbers depend on it: 30 unless GameSpeed or a sprite says otherwise. The suites
// for sprites, maps and stepped poses build on this class.
class SkeletonAnimationTest : public KitTest
{
  protected:
    // The state goes before the base class cleans up what was loaded for it. The layer system and
    // the frame timer are global, so they are reset as well, or one test's game speed would reach
    // the next.
    void TearDown() override
    {
        state.reset();
        RoomLayers_ForceLayerSystem(-1);
        FrameTimer_Init(&g_GameTimer, 0);
        KitTest::TearDown();
    }

    // The reference returned is to the member `state`, so tests may use either; a second call
    // would replace the state and leave the first reference dangling.
    CSkeletonAnimation& Make(const char* skeletonText = skelkit_test::kSkeleton)
    {
        Load(skeletonText);
        state = std::make_unique<CSkeletonAnimation>(nullptr);
        state->Init(data);
        return *state;
    }

    // The game speed the frames count in, through the layer system.
    static void GameSpeed(double fps)
    {
        RoomLayers_ForceLayerSystem(1);
        FrameTimer_Init(&g_GameTimer, fps);
    }

    // In seconds. Needs an animation on track 0, which Init provides.
    float TrackTime() const { return state->state->tracks[0]->trackTime; }

    // x can be given separately so that a test can move the skeleton without changing its frame.
    void PoseAt(float frame, float x = 100.0f) { state->Pose(nullptr, nullptr, frame, x, 100.0f, 1, 1, 0); }

    // The bone's own angle in degrees, not its direction in the world.
    float ArmRotation() const { return SkelSkeleton_FindBone(state->skeleton, "arm")->rotation; }

    std::unique_ptr<CSkeletonAnimation> state;
};

// ---- Construction and world transforms ---------------------------------------------------

TEST_F(SkeletonAnimationTest, InitStartsTheFirstAnimationWithTheDefaultSkin)
{
    CSkeletonAnimation& animation = Make();

    EXPECT_STREQ(animation.GetAnimationName(0), "swing");
    // Init takes the first animation of the data, which for this skeleton is "swing".
    EXPECT_EQ(animation.currentAnimation, data->animations[0].get());
    EXPECT_STREQ(animation.GetSkinName(), "default");
    EXPECT_STREQ(animation.GetAttachmentName("hand"), "blue");
    EXPECT_NE(animation.bounds, nullptr);
    EXPECT_EQ(animation.state->listener, &CSkeletonAnimation::OnAnimationEvent);
    // The listener is a plain function pointer, so the track state also has to carry the object it
    // belongs to.
    EXPECT_EQ(animation.state->rendererObject, &animation);
}

TEST_F(SkeletonAnimationTest, WithoutDataEveryOperationIsHarmless)
{
    // Init is never called here, so there is no skeleton to work on. Queries answer with neutral
    // values: 0 frames, empty names, colour -1, alpha 1 and null for an attachment.
    CSkeletonAnimation animation(nullptr);
    animation.Pose(nullptr, nullptr, 3, 1, 2, 1, 1, 0);
    EXPECT_FALSE(animation.SetAnimation(nullptr));
    EXPECT_EQ(animation.GetFrame(0), 0.0f);
    EXPECT_EQ(animation.GetFrameCount(nullptr, 0), 0.0f);
    EXPECT_STREQ(animation.GetAnimationName(0), "");
    EXPECT_STREQ(animation.GetAttachmentName("hand"), "");
    EXPECT_EQ(animation.GetSlotColour("hand"), -1);
    EXPECT_EQ(animation.GetSlotAlpha("hand"), 1.0f);
    EXPECT_EQ(animation.FindAttachment("hand", "blue"), nullptr);
    EXPECT_FALSE(animation.GetBoneData("arm", 0));
    animation.SetAttachment("hand", "blue", false);
    animation.SetSkin(nullptr);
    animation.ClearTrack(0);
}

// The arm's tip (40, 0) as the animation turns it, posed every fifth frame
// at the default 30 frames per second (no room, layer system off): frame
// 30 ends the one-second loop, which wraps to its start, as frame 0.
TEST_F(SkeletonAnimationTest, PosingSteppedFramesPlacesTheArmTip)
{
    struct Case
    {
        int frame;
        float x, y;
    };
    // The arm starts at x = 100 + 50 = 150. At frame 15 it stands at 45 degrees, so its tip is at
    // 150 + 40 * 0.7071 = 178.28 and, with y pointing down, at 100 - 28.28 = 71.72.
    const Case cases[] = {{0, 190.0f, 100.0f}, {15, 178.28f, 71.72f}, {30, 190.0f, 100.0f}};
    Make();
    int frame = 0;
    for (const Case& c : cases)
    {
        // `frame` carries on from case to case: the second case poses 5, 10 and 15, the third 20,
        // 25 and 30. The animation is thus stepped through and not jumped into.
        for (; frame <= c.frame; frame += 5)
            PoseAt(float(frame));
        float x = 0, y = 0;
        SkelBone_LocalToWorld(SkelSkeleton_FindBone(state->skeleton, "arm"), 40, 0, &x, &y);
        EXPECT_NEAR(x, c.x, 0.01f) << "frame " << c.frame;
        EXPECT_NEAR(y, c.y, 0.01f) << "frame " << c.frame;
    }
}

TEST_F(SkeletonAnimationTest, PoseAppliesPositionScaleSignsAndAngleAtTheRoot)
{
    Make();
    // The sign and the size of a scale are stored apart: -2 gives the skeleton -1 and the root
    // bone 2, while 3 gives 1 and 3.
    state->Pose(nullptr, nullptr, 0, 10, 20, -2, 3, 45);
    const SkelBone* root = SkelSkeleton_RootBone(state->skeleton);
    EXPECT_EQ(state->skeleton->x, 10.0f);
    EXPECT_EQ(state->skeleton->y, 20.0f);
    EXPECT_EQ(state->skeleton->scaleX, -1.0f);
    EXPECT_EQ(state->skeleton->scaleY, 1.0f);
    EXPECT_EQ(root->scaleX, 2.0f);
    EXPECT_EQ(root->scaleY, 3.0f);
    EXPECT_EQ(root->rotation, 45.0f);
    // Posing switches the whole kit to y pointing down.
    EXPECT_TRUE(SkelKit_IsYDown());
}

// ---- Frames ---------------------------------------------------------------------------------

TEST_F(SkeletonAnimationTest, SetFrameWrapsIntoTheAnimationAtTheGameSpeed)
{
    GameSpeed(60);
    CSkeletonAnimation& animation = Make(kTimedSkeleton);

    // "walk" lasts 2 s, which is 120 frames at 60 per second, so frame 130 wraps to 10 and the
    // track stands at 10 / 60 s.
    animation.SetFrame(0, 130);

    EXPECT_NEAR(TrackTime(), 10.0f / 60.0f, 1e-6f);
    EXPECT_NEAR(animation.GetFrame(0), 10.0f, 1e-4f);
    // Setting a frame marks the state as changed, which a refused call does not do, as the next
    // test shows.
    EXPECT_EQ(animation.dirty, 1);
    EXPECT_EQ(animation.GetFrameCount(nullptr, 0), 120.0f);
    EXPECT_EQ(animation.GetAnimationFrames("walk"), 120);
}

TEST_F(SkeletonAnimationTest, BadTracksGiveNothing)
{
    CSkeletonAnimation& animation = Make(kTimedSkeleton);
    // Only track 0 is playing: -1 lies below it, 1 just past the end and 5 well past it.
    for (int track : {-1, 1, 5})
    {
        EXPECT_EQ(animation.GetFrame(track), 0.0f) << track;
        EXPECT_EQ(animation.GetFrameCount(nullptr, track), 0.0f) << track;
        EXPECT_STREQ(animation.GetAnimationName(track), "") << track;
        animation.SetFrame(track, 3);
        animation.ClearTrack(track);
    }
    EXPECT_EQ(animation.dirty, 0);
}

TEST_F(SkeletonAnimationTest, FrameCountUsesASpritesOwnFramesPerSecond)
{
    CSkeletonAnimation& animation = Make(kTimedSkeleton);
    animation.SetAnimation("walk");
    CSprite sprite;
    sprite.playbackSpeed = 12;
    // With type 0 the speed counts frames per second, so 2 s at 12 makes 24 frames. With type 1
    // the count below uses the game's rate instead: 2 s at 30 makes 60.
    sprite.playbackSpeedType = 0;
    EXPECT_EQ(animation.GetFrameCount(&sprite, 0), 24.0f);
    sprite.playbackSpeedType = 1;
    EXPECT_EQ(animation.GetFrameCount(&sprite, 0), 60.0f); // the game's 30
}

// One run of poses and what its last pose must do. The list needs at least two frames, since the
// step is measured from the last but one.
struct StepCase
{
    const char* name;
    std::vector<float> frames; // posed in order
    float lastStep;            // frames the last pose moves the track by
    int32_t direction;         // the last direction afterwards
};

class SkeletonAnimationSteps : public SkeletonAnimationTest, public ::testing::WithParamInterface<StepCase>
{
};

// A 120-frame animation at 60 frames per second.
TEST_P(SkeletonAnimationSteps, AdvancesByTheFramesBetweenPoses)
{
    GameSpeed(60);
    Make(kTimedSkeleton);
    state->SetAnimation("walk");
    const std::vector<float>& frames = GetParam().frames;
    // Stops before the last frame, so that the track time read next is the one just before the
    // step under test.
    for (size_t i = 0; i + 1 < frames.size(); i++)
        PoseAt(frames[i]);
    const float before = TrackTime();
    PoseAt(frames.back());
    // Track time is in seconds, so times 60 gives frames. It does not wrap with the frame number:
    // going from 118 to 2 moves it on by 4, not back by 116.
    EXPECT_NEAR((TrackTime() - before) * 60.0f, GetParam().lastStep, 1e-3f);
    EXPECT_EQ(state->lastDirection, GetParam().direction);
}

// A step takes the short way round the 120 frames: 118 to 2 is 2 - 118 + 120 = 4, and 2 to 118 is
// 116 - 120 = -4. Wrapping poses leave the direction at 0; frame 120 wraps to 0, and 121 is then a
// plain step to 1 again. From 12 to 72 is exactly half the length, so it moves on 60 but gives no
// direction. Posing the same frame twice moves nothing and keeps the direction.
INSTANTIATE_TEST_SUITE_P(Frames, SkeletonAnimationSteps,
                         ::testing::Values(StepCase{"ForwardWrap", {112, 114, 116, 118, 2}, 4, 0},
                                           StepCase{"BackwardWrap", {8, 6, 4, 2, 118}, -4, 0},
                                           StepCase{"ThroughTheEnd119", {117, 118, 119}, 1, 1},
                                           StepCase{"ThroughTheEnd120", {117, 118, 119, 120}, 1, 0},
                                           StepCase{"ThroughTheEnd121", {117, 118, 119, 120, 121}, 1, 1},
                                           StepCase{"HalfJumpLosesDirection", {10, 12, 72}, 60, 0},
                                           StepCase{"SamePoseTwice", {10, 12, 12}, 0, 1}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(SkeletonAnimationTest, MovingOnlyRePosesWithoutAdvancing)
{
    GameSpeed(60);
    Make(kTimedSkeleton);
    state->SetAnimation("walk");
    PoseAt(10);
    const float before = TrackTime();
    // The frame is the same and only x differs, so the track must stand still while the skeleton
    // moves.
    PoseAt(10, 140);
    EXPECT_EQ(TrackTime(), before);
    EXPECT_EQ(state->skeleton->x, 140.0f);
}

// ---- Tracks and mixing ---------------------------------------------------------------------

TEST_F(SkeletonAnimationTest, AMixedChangeCrossfadesAndKeepsTheFrame)
{
    Make(kTimedSkeleton);
    // False because no mix is set from "walk" to "hold0": the change is immediate.
    EXPECT_FALSE(state->SetAnimation("hold0"));
    state->SetMix("hold0", "hold60", 0.2f);
    PoseAt(0);
    PoseAt(1);

    // True tells that a crossfade has begun; the frame is then kept, so the next pose counts on
    // from 1 instead of 0.
    EXPECT_TRUE(state->SetAnimation("hold60"));
    EXPECT_EQ(state->lastFrame, 1.0f);
    PoseAt(4); // 0.1 s at 30 frames per second

    // From frame 1 to 4 is 3 / 30 = 0.1 s, half of the 0.2 s mix, so the arm is halfway between 0
    // and 60 degrees.
    EXPECT_NEAR(ArmRotation(), 30.0f, 1e-3f);
    EXPECT_STREQ(state->GetAnimationName(0), "hold60");
}

TEST_F(SkeletonAnimationTest, AChangeWithoutMixRestartsTheFrame)
{
    Make(kTimedSkeleton);
    PoseAt(0);
    PoseAt(5);
    // False here means only that nothing is being mixed; the new animation has been set and its
    // frame starts at 0.
    EXPECT_FALSE(state->SetAnimation("hold60"));
    EXPECT_EQ(state->lastFrame, 0.0f);
    // An unknown name also gives false but leaves the playing animation alone, while null goes
    // back to the first animation of the data.
    EXPECT_FALSE(state->SetAnimation("missing"));
    EXPECT_STREQ(state->GetAnimationName(0), "hold60");
    EXPECT_FALSE(state->SetAnimation(nullptr));
    EXPECT_STREQ(state->GetAnimationName(0), "walk");
}

TEST_F(SkeletonAnimationTest, OtherTracksPlayWithoutBecomingCurrent)
{
    Make(kTimedSkeleton);
    const SkelAnimation* current = state->currentAnimation;
    EXPECT_FALSE(state->SetAnimationOnTrack("hold60", 1));
    EXPECT_STREQ(state->GetAnimationName(1), "hold60");
    EXPECT_EQ(state->currentAnimation, current);
    // An unknown name does not create the track either, which the size of 2 below confirms.
    EXPECT_FALSE(state->SetAnimationOnTrack("missing", 2));
    EXPECT_STREQ(state->GetAnimationName(2), "");
    // Out-of-range numbers are refused before the track list grows, so a huge one cannot make it
    // allocate that many entries.
    for (int32_t track : {-1, 1024, 2147483647})
        EXPECT_FALSE(state->SetAnimationOnTrack("hold60", track)) << track;
    EXPECT_EQ(state->state->tracks.size(), 2u);

    state->ClearTrack(1);
    EXPECT_STREQ(state->GetAnimationName(1), "");
}

// ---- Skins and attachments -----------------------------------------------------------------

TEST_F(SkeletonAnimationTest, SkinsSwitchAndComeBackToTheDefault)
{
    Make();
    state->SetSkin("alt");
    EXPECT_STREQ(state->GetSkinName(), "alt");
    // The skin is seen in the slot itself: under "alt" the hand shows an attachment whose path is
    // "red". The cast relies on the fixture's hand holding a region attachment.
    EXPECT_EQ(static_cast<SkelRegionAttachment*>(SkelSkeleton_FindSlot(state->skeleton, "hand")->attachment)->path,
              "red");
    state->SetSkin(nullptr);
    EXPECT_STREQ(state->GetSkinName(), "default");
}

TEST_F(SkeletonAnimationTest, SetAttachmentLooksInTheSkinsThenTheMadeOnes)
{
    Make();
    // Made attachments belong to the state and not to a skin or a slot, so the same one can later
    // be put on any slot by name.
    state->AddRegionAttachment("patch", "spr_patch", -1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 8, 8);
    ASSERT_EQ(state->madeCount, 1);

    state->SetAttachment("hand", "patch", false); // only a made one has it
    EXPECT_STREQ(state->GetAttachmentName("hand"), "patch");
    state->SetAttachment("hand", "blue", true); // made only: none is called blue
    EXPECT_STREQ(state->GetAttachmentName("hand"), "patch");
    state->SetAttachment("hand", "blue", false);
    EXPECT_STREQ(state->GetAttachmentName("hand"), "blue");
    // A name found nowhere leaves the slot as it is; null, in contrast, empties it.
    state->SetAttachment("hand", "nothing", false);
    EXPECT_STREQ(state->GetAttachmentName("hand"), "blue");
    state->SetAttachment("hand", nullptr, false);
    EXPECT_STREQ(state->GetAttachmentName("hand"), "");
    state->SetAttachment("nowhere", "blue", false);

    EXPECT_STREQ(state->FindAttachment("hand", "blue"), "blue");
    // A made attachment is found even for a slot that does not exist, because the made ones are
    // searched by name alone. "blue" is tied to the hand by its skin, so the body does not find
    // it.
    EXPECT_STREQ(state->FindAttachment("nowhere", "patch"), "patch");
    EXPECT_EQ(state->FindAttachment("body", "blue"), nullptr);
}

TEST_F(SkeletonAnimationTest, SetAttachmentWithoutASkinChangesNothing)
{
    Make();
    // Without a skin the call stops early, so even null, which otherwise empties the slot, leaves
    // "blue" in place.
    state->skeleton->skin = nullptr;
    state->SetAttachment("hand", nullptr, false);
    EXPECT_STREQ(state->GetAttachmentName("hand"), "blue");
}

// Three frames of different widths on texture 0.
class SpriteAttachmentTest : public SkeletonAnimationTest
{
  protected:
    void SetUp() override
    {
        SkeletonAnimationTest::SetUp();
        for (int16_t i = 0; i < 3; i++)
        {
            // The widths are 4, 5 and 6, so the width of a made attachment tells which frame it
            // was taken from. The offsets 1 and 2 are the ones subtracted from the position.
            entries[i] = TexturePageEntry{int16_t(10 * i), 0, int16_t(4 + i), 4, 1, 2, 4, 4, int16_t(4 + i), 4, -1};
            frames[i] = &entries[i];
        }
        sprite.frames = frames;
        sprite.frameCount = 3;
    }
    void TearDown() override
    {
        // The sprite points into this fixture's own arrays, so it is cut loose from them before it
        // is destroyed.
        sprite.frames = nullptr;
        sprite.frameCount = 0;
        SkeletonAnimationTest::TearDown();
    }

    TexturePageEntry entries[3] = {};
    TexturePageEntry* frames[3] = {};
    CSprite sprite;
};

TEST_F(SpriteAttachmentTest, NegativeFramesCountBackFromTheLast)
{
    struct Case
    {
        int32_t frame;
        float width;
    };
    // The frame is taken modulo 3 into 0 to 2: 4 becomes 1, -1 and -4 become 2, and -3 becomes 0.
    // The smallest int becomes 1 and checks that its sign is not simply turned, which would
    // overflow; it is written as a subtraction because 2147483648 does not fit an int.
    const Case cases[] = {{0, 4}, {4, 5}, {-1, 6}, {-4, 6}, {-3, 4}, {-2147483647 - 1, 5}};
    Make();
    for (const Case& c : cases)
    {
        ASSERT_TRUE(state->CreateAttachmentFromSprite("made", &sprite, c.frame, 3, 4, 1, 1, 0, 0xFF, 0.5f));
        // The attachment made last stands at the end of the list.
        const SkelRegionAttachment* made = state->madeAttachments[state->madeCount - 1];
        EXPECT_EQ(made->width, c.width) << c.frame;
        EXPECT_EQ(made->x, 2.0f) << c.frame; // x minus the entry's x offset
        EXPECT_EQ(made->y, 2.0f) << c.frame;
        // The colour argument 0xFF has only its lowest byte set, and that byte is red; alpha comes
        // from its own argument.
        EXPECT_EQ(made->color.r, 1.0f);
        EXPECT_EQ(made->color.g, 0.0f);
        EXPECT_EQ(made->color.a, 0.5f);
    }
}

TEST_F(SpriteAttachmentTest, ASpriteWithoutFramesMakesNothing)
{
    Make();
    // frameCount is still 3, so it is the missing frame table that must be noticed.
    sprite.frames = nullptr;
    EXPECT_FALSE(state->CreateAttachmentFromSprite("made", &sprite, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(state->CreateAttachmentFromSprite("made", nullptr, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(state->madeCount, 0);
}

// ---- Slot colours ----------------------------------------------------------------------------

TEST_F(SkeletonAnimationTest, SlotColoursPackAsEngineColours)
{
    Make();
    SkelSlot* hand = SkelSkeleton_FindSlot(state->skeleton, "hand");
    SkelColor_Set(&hand->color, 1, 0.5f, 0, 0.2f);
    // Red is the lowest byte and blue the third: 1 gives FF, 0.5 gives 127.5 cut down to 7F, and 0
    // gives 00. The top byte is FF although the slot's alpha is 0.2.
    EXPECT_EQ(state->GetSlotColour("hand"), 0xFF007FFF);
    EXPECT_EQ(state->GetSlotColour("body"), 0xFFFFFFFF);
    EXPECT_EQ(state->GetSlotColour("missing"), -1);
    EXPECT_EQ(state->GetSlotAlpha("missing"), 1.0f);

    state->SetSlotColour("hand", 0x00FF8000); // blue ff, green 80, red 00
    EXPECT_EQ(hand->color.r, 0.0f);
    EXPECT_NEAR(hand->color.g, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(hand->color.b, 1.0f);
    // The colour's top byte was 00, yet alpha is unchanged: the two are set separately, and
    // SetSlotAlpha below likewise leaves blue alone.
    EXPECT_NEAR(hand->color.a, 0.2f, 1e-6f);
    state->SetSlotAlpha("hand", 0.75f);
    EXPECT_EQ(state->GetSlotAlpha("hand"), 0.75f);
    EXPECT_EQ(hand->color.b, 1.0f);

    hand->color.r = 3.0f; // clamped when packed
    // Green and blue are still 80 and FF from SetSlotColour; red is 3.0 and packs as FF without
    // spilling into green.
    EXPECT_EQ(state->GetSlotColour("hand"), 0xFFFF8000 | 0xFF);
}

// ---- Durations and event frames ----------------------------------------------------------

TEST_F(SkeletonAnimationTest, EventFramesAtTheGameFrameRate)
{
    Make();
    // Starts at a value no count can have, so the check shows that the call wrote it.
    int32_t count = -1;
    double* frames = state->GetEventFrames("swing", "footstep", &count);
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(count, 2);
    // The events lie at 0.5 s and 1 s, which at 30 frames per second are frames 15 and 30.
    EXPECT_EQ(frames[0], 15.0);
    EXPECT_EQ(frames[1], 30.0);
    // The array is handed over to the caller, who has to free it.
    ZK_FREE(frames);
}

TEST_F(SkeletonAnimationTest, MissingEventsGiveNoFrames)
{
    struct Case
    {
        const char* animation;
        const char* event;
    };
    // Either the animation does not have the event or there is no such animation. All give null
    // and set the count to 0, so a loop over the result runs no turns.
    const Case cases[] = {{"swing", "jump"}, {"hold0", "footstep"}, {"missing", "footstep"}};
    Make();
    for (const Case& c : cases)
    {
        int32_t count = -1;
        EXPECT_EQ(state->GetEventFrames(c.animation, c.event, &count), nullptr) << c.animation << " " << c.event;
        EXPECT_EQ(count, 0);
    }
}

TEST_F(SkeletonAnimationTest, DurationsAndFramesOfAnimations)
{
    // A rate with a fraction tells cutting off from rounding late: 2 s at 60 is 120 frames, while
    // 60.7 would give 121.
    GameSpeed(60.7);
    Make(kTimedSkeleton);
    EXPECT_EQ(state->GetAnimationDuration("walk"), 2.0f);
    EXPECT_EQ(state->GetAnimationFrames("walk"), 120); // the rate taken as 60
    EXPECT_EQ(state->GetAnimationDuration("missing"), 0.0f);
    EXPECT_EQ(state->GetAnimationFrames("missing"), 0);
}

// ---- Bone maps and slot lists --------------------------------------------------------------

class SkeletonAnimationMaps : public SkeletonAnimationTest
{
  protected:
    void SetUp() override
    {
        SkeletonAnimationTest::SetUp();
        // The state's functions take maps and lists by handle, so the fixture makes one of each
        // and destroys them after the test.
        map = DsMap_Create();
        list = DsList_Create();
    }
    void TearDown() override
    {
        DsMap_Destroy(map);
        DsList_Destroy(list);
        SkeletonAnimationTest::TearDown();
    }

    // Takes any handle, so that it can also read the maps stored in a list. A missing key gives
    // "?", which differs from the texts the tests expect.
    static std::string Text(int32_t handle, const char* key)
    {
        RValue name = RValue_MakeUndefined();
        RValue_InitString(&name, key);
        const DsMapPair* pair = DsMap_Get(handle)->Find(&name);
        RValue_DropRef(&name);
        return std::string(pair != nullptr ? RValue_StringText(&pair->value) : "?");
    }

    double Real(const char* key) const
    {
        RValue name = RValue_MakeUndefined();
        RValue_InitString(&name, key);
        const DsMapPair* pair = DsMap_Get(map)->Find(&name);
        RValue_DropRef(&name);
        // Not-a-number equals nothing, itself included, so a missing key fails an equality check
        // instead of passing as 0.
        return pair != nullptr ? RValue_ToReal(&pair->value) : NAN;
    }

    int32_t map = -1;
    int32_t list = -1;
};

TEST_F(SkeletonAnimationMaps, BoneDataGoesOutAndComesBack)
{
    Make();
    // An entry left from before, which has to disappear: the call empties the map before filling
    // it.
    DsMap_AddReal(map, "stale", 1);
    ASSERT_TRUE(state->GetBoneData("arm", map));
    EXPECT_TRUE(std::isnan(Real("stale")));
    EXPECT_EQ(Real("length"), 40.0);
    EXPECT_EQ(Real("x"), 50.0);
    EXPECT_EQ(Real("xscale"), 1.0);
    EXPECT_EQ(Text(map, "parent"), "root");

    DsMap_Clear(map);
    DsMap_AddReal(map, "length", 25);
    DsMap_AddReal(map, "angle", 15);
    // Changes the bone in the skeleton's data, which is why the result is looked up in `data` and
    // not in the posed skeleton.
    ASSERT_TRUE(state->SetBoneData("arm", map));
    const SkelBoneData* arm = SkelSkeletonData_FindBone(data, "arm");
    EXPECT_EQ(arm->length, 25.0f);
    EXPECT_EQ(arm->rotation, 15.0f);
    EXPECT_EQ(arm->x, 50.0f); // not in the map: kept

    EXPECT_FALSE(state->GetBoneData("missing", map));
    // A handle that names no map is refused.
    EXPECT_FALSE(state->SetBoneData("arm", map + 1000));
}

TEST_F(SkeletonAnimationMaps, BoneStateMovesByWorldPositionOnlyPastTheThreshold)
{
    Make();
    // World positions come from a pose, so one is needed first: 100 + 50 gives 150, and y stays at
    // 100.
    PoseAt(0);
    ASSERT_TRUE(state->GetBoneState("arm", map));
    EXPECT_EQ(Real("worldX"), 150.0);
    EXPECT_EQ(Real("worldY"), 100.0);
    const SkelBone* arm = SkelSkeleton_FindBone(state->skeleton, "arm");

    DsMap_Clear(map);
    // Only 0.005 away from where the bone is, which does not count as a move, so the local x and y
    // in the map are used.
    DsMap_AddReal(map, "worldX", 150.005);
    DsMap_AddReal(map, "x", 7);
    DsMap_AddReal(map, "y", 8);
    ASSERT_TRUE(state->SetBoneState("arm", map));
    EXPECT_EQ(arm->x, 7.0f);
    EXPECT_EQ(arm->y, 8.0f);

    DsMap_Clear(map);
    // Now the bone is meant to move: the world position wins over the x of 1 in the map and is
    // turned into local coordinates, 160 - 100 = 60.
    DsMap_AddReal(map, "worldX", 160);
    DsMap_AddReal(map, "worldY", 100);
    DsMap_AddReal(map, "x", 1);
    ASSERT_TRUE(state->SetBoneState("arm", map));
    EXPECT_NEAR(arm->x, 60.0f, 1e-4f); // through the root at (100, 100)
    EXPECT_NEAR(arm->y, 0.0f, 1e-4f);
}

TEST_F(SkeletonAnimationMaps, SlotDataListsEverySlotAsAMap)
{
    Make();
    // Empties the last slot, so that the list also shows what stands for a missing attachment.
    state->SetAttachment("box", nullptr, false);
    state->ListSlotData(list);
    ASSERT_EQ(DsList_Size(list), 4);
    // The list holds map handles as real numbers, so they are converted back before use.
    const int32_t last = int32_t(DsList_GetReal(list, 3));
    const int32_t first = int32_t(DsList_GetReal(list, 0));
    EXPECT_EQ(Text(first, "name"), "body");
    EXPECT_EQ(Text(first, "bone"), "root");
    EXPECT_EQ(Text(first, "attachment"), "red");
    EXPECT_EQ(Text(last, "attachment"), "(none)");
}

// ---- Copying -----------------------------------------------------------------------------------

TEST_F(SkeletonAnimationTest, CopyRebuildsAnimationSkinAttachmentsMixesAndPose)
{
    Make();
    state->SetSkin("alt");
    // The offset of 2 and 3 is there to be recognised in the copy's attachment.
    state->AddRegionAttachment("patch", "spr_patch", -1, 0, 0, 1, 1, 2, 3, 1, 1, 0, 1, 1, 1, 1, 8, 8);
    state->SetAttachment("body", "patch", true);
    state->SetMix("swing", "hold0", 0.25f);
    state->drawCollision = 1;
    // Stepping through the frames one by one gives the source a track time, a last frame and a
    // direction for the copy to take over or to reset.
    for (int frame = 0; frame <= 9; frame++)
        state->Pose(nullptr, nullptr, float(frame), 40, 50, 1, 1, 0);

    CSkeletonAnimation copy(nullptr);
    copy.CopyFrom(*state);

    EXPECT_STREQ(copy.GetAnimationName(0), "swing");
    EXPECT_STREQ(copy.GetSkinName(), "alt");
    ASSERT_EQ(copy.madeCount, 1);
    // The attachment is a new object with the same values, so either state can be destroyed
    // without touching the other's.
    EXPECT_NE(copy.madeAttachments[0], state->madeAttachments[0]);
    EXPECT_EQ(copy.madeAttachments[0]->x, 2.0f);
    EXPECT_STREQ(copy.GetAttachmentName("body"), "patch");
    // Mixes are keyed by animation pointers; the copy shares the source's data, so the same
    // pointers find them.
    EXPECT_EQ(SkelMixTable_Get(copy.mixes, data->animations[0].get(), data->animations[1].get()), 0.25f);
    EXPECT_EQ(copy.drawCollision, 1);
    EXPECT_EQ(copy.lastFrame, 9.0f);
    EXPECT_EQ(copy.skeleton->x, 40.0f);
    EXPECT_NEAR(copy.GetFrame(0), state->GetFrame(0), 1e-4f);
    // The direction and the changed mark are not carried over: the copy starts with both at 0.
    EXPECT_EQ(copy.lastDirection, 0);
    EXPECT_EQ(copy.dirty, 0);
}

} // namespace

// An instance's skeleton events: each pose raises Other event 58, and an
// animation's user event raises Other event 59 with `event_data` naming a
// map that is gone afterwards, also when the event's code raised an error.
#include "tests/Files/Run/EventTestSupport.h"

#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonAnimationInternal.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsMap.h"
#include "tests/Files/Animation/SkeletonKitFixture.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace
{

using namespace eventtest;

// Poses a skeleton state by hand and checks which events reach an instance whose object handles
// both of them. The fixture gives event 58 to body 0 and event 59 to body 1, and makes the
// instance the current one, which is what lets a pose raise anything. Body 1 normally runs Record,
// which copies the event's map into `seen` while the map still exists; the tests then compare
// those copies, count the runs and check that the map is gone. Some tests replace a body to raise
// an error, destroy the map, delete the state or pose again.
constexpr int32_t kAnimationUpdate = 58;
constexpr int32_t kAnimationEvent = 59;

// What one Other event 59 saw.
struct SeenEvent
{
    // The handle is kept after the event so that a test can check that it no longer names a map.
    int32_t map = -1;
    std::map<std::string, std::string> texts;
    std::map<std::string, double> reals;
};

class SkeletonEventTest : public EventTest
{
  protected:
    void SetUp() override
    {
        EventTest::SetUp();
        const char* atlasText = skelkit_test::kAtlas;
        const char* skeletonText = skelkit_test::kSkeleton;
        atlas = SkelAtlas_Create(atlasText, strlen(atlasText), "", nullptr);
        ASSERT_NE(atlas, nullptr);
        SkelJsonReader* reader = SkelJson_Create(atlas);
        data = SkelJson_ReadData(reader, skeletonText, strlen(skeletonText));
        // The reader is needed only for the parsing; the data it returned lives on until TearDown.
        SkelJson_Dispose(reader);
        ASSERT_NE(data, nullptr);
        // Built without a resource and given its data through Init, so the data stays the
        // fixture's to dispose of.
        state = std::make_unique<CSkeletonAnimation>(nullptr);
        state->Init(data);

        GameDataObject dancer = Obj("obj_dancer");
        // The second number of each entry is the body to run: 0 for the update, 1 for the user
        // event. Count takes the same numbers.
        dancer.events[kEventOther] = {On(kAnimationUpdate, 0), On(kAnimationEvent, 1)};
        LoadObjects({dancer});
        instance = AddInstance(0);
        Skeleton_SetCurrentInstance(instance);
        SetBody(1, [this](CInstance*, CInstance*) { Record(); });
    }

    // Takes things down against the order of their making: first the current instance, then the
    // state, then the data it was started on, and last the atlas that data was read with.
    void TearDown() override
    {
        Skeleton_SetCurrentInstance(nullptr);
        state.reset();
        SkelSkeletonData_Dispose(data);
        SkelAtlas_Dispose(atlas);
        // The y direction is a setting of the whole kit that outlives a test, so it is put back.
        SkelKit_SetYDown(false);
        EventTest::TearDown();
    }

    static std::string Text(const DsMapPair* pair) { return RValue_StringText(&pair->value); }

    // Has to copy the contents now, because the map is destroyed once the event is over. A failed
    // assertion here leaves only Record, and the test then notices the missing entry in `seen`.
    void Record()
    {
        SeenEvent event;
        event.map = EventData_Get();
        CDS_Map* map = DsMap_Get(event.map);
        ASSERT_NE(map, nullptr);
        for (const char* key : {"name", "string"})
            event.texts[key] = Text(Find(map, key));
        for (const char* key : {"track", "integer", "float"})
            event.reals[key] = RValue_ToReal(&Find(map, key)->value);
        seen.push_back(event);
    }

    // The key is a temporary string, released before returning; the pair found belongs to the map
    // and is valid only as long as the map is.
    static const DsMapPair* Find(CDS_Map* map, const char* key)
    {
        RValue name = RValue_MakeUndefined();
        RValue_InitString(&name, key);
        const DsMapPair* pair = map->Find(&name);
        RValue_DropRef(&name);
        return pair;
    }

    int Count(int unit) const
    {
        int count = 0;
        for (const UnitRun& run : Runs())
            count += run.unit == unit ? 1 : 0;
        return count;
    }

    // Position, scale and angle stay fixed, so between two calls only the frame can change.
    void PoseAt(float frame) { state->Pose(instance, nullptr, frame, 100, 100, 1, 1, 0); }

    SkelAtlas* atlas = nullptr;
    SkelSkeletonData* data = nullptr;
    std::unique_ptr<CSkeletonAnimation> state;
    CInstance* instance = nullptr;
    std::vector<SeenEvent> seen;
};

TEST_F(SkeletonEventTest, EveryPoseRaisesAnimationUpdate)
{
    PoseAt(3);
    PoseAt(3); // the pose stands, the event still comes
    EXPECT_EQ(Count(0), 2);
    ASSERT_FALSE(Runs().empty());
    EXPECT_EQ(Runs()[0].self, instance);
    EXPECT_EQ(Runs()[0].other, instance);
}

// Image index 15 at 30 frames per second is half a second in.
TEST_F(SkeletonEventTest, CrossingAnEventRaisesItOnceWithItsMap)
{
    // Frame 14 is at 14 / 30 = 0.467 s, just short of the event at 0.5 s; frame 15 reaches it
    // exactly.
    PoseAt(14);
    EXPECT_TRUE(seen.empty());
    PoseAt(15);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(SkelSkeleton_FindBone(state->skeleton, "arm")->rotation, 45.0f, 1e-3f);
    EXPECT_EQ(seen[0].texts["name"], "footstep");
    EXPECT_EQ(seen[0].texts["string"], "");
    EXPECT_EQ(seen[0].reals["track"], 0.0);
    EXPECT_EQ(seen[0].reals["integer"], 3.0);
    EXPECT_EQ(seen[0].reals["float"], 0.5);
    // After the pose no event data is set, and the handle seen during the event leads to no map.
    EXPECT_EQ(EventData_Get(), -1);
    EXPECT_EQ(DsMap_Get(seen[0].map), nullptr);

    // The event's time now lies behind the track, so it does not come a second time.
    PoseAt(16);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SkeletonEventTest, AnEventsOwnValuesWin)
{
    // The poses run up to 30 / 30 = 1 s and so take in a second event, whose integer is 7 where
    // the one at 0.5 s gave 3.
    for (int frame = 20; frame <= 30; frame += 5)
        PoseAt(float(frame));
    ASSERT_EQ(seen.size(), 2u); // 0.5 s on the way, then 1 s
    EXPECT_EQ(seen[1].texts["string"], "right");
    EXPECT_EQ(seen[1].reals["integer"], 7.0);
}

// An instance's draw wraps its image index into its state's frames.
TEST_F(SkeletonEventTest, AnInstancesFrameValueWrapsIntoItsTrack)
{
    // The instance only borrows the state, which the fixture owns; the pointer is cleared again
    // before the instance is taken down.
    instance->skeleton = state.get();
    const float value = SkeletonAnimation_FrameValue(nullptr, instance, 45);
    const float negative = SkeletonAnimation_FrameValue(nullptr, instance, -5);
    instance->skeleton = nullptr;
    // The track has 30 frames: 45 - 30 = 15 and -5 + 30 = 25.
    EXPECT_EQ(value, 15.0f);
    EXPECT_EQ(negative, 25.0f);
}

TEST_F(SkeletonEventTest, WithoutACurrentInstanceNothingIsRaised)
{
    Skeleton_SetCurrentInstance(nullptr);
    PoseAt(15);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(EventData_Get(), -1);
}

TEST_F(SkeletonEventTest, AnErrorInTheEventPropagatesAndTheMapIsStillDestroyed)
{
    // Noted before the error is raised, since that is the last moment at which the event can tell
    // its map.
    int32_t held = -1;
    SetBody(1,
            [&held](CInstance*, CInstance*)
            {
                held = EventData_Get();
                RaiseRuntimeError("variable %s not set", "step");
            });

    const std::string message = ThrownMessage([this] { PoseAt(15); });

    EXPECT_NE(message.find("variable step not set"), std::string::npos) << message;
    ASSERT_GE(held, 0);
    EXPECT_EQ(DsMap_Get(held), nullptr);
    EXPECT_EQ(EventData_Get(), -1);
}

TEST_F(SkeletonEventTest, AMapTheEventDestroyedItselfIsLeftAlone)
{
    // The pose finds its map already destroyed and must still reset the event data.
    SetBody(1, [](CInstance*, CInstance*) { DsMap_Destroy(EventData_Get()); });
    PoseAt(15);
    EXPECT_EQ(EventData_Get(), -1);
}

// The event changes the instance's sprite, which drops its state: the
// state stays usable until nothing can be posing or drawing it.
TEST_F(SkeletonEventTest, AStateDroppedByItsOwnEventLivesUntilThePoseIsOver)
{
    // The event deletes the state itself, so the fixture gives up ownership; otherwise TearDown
    // would delete it a second time.
    CSkeletonAnimation* posed = state.release();
    SetBody(1, [posed](CInstance*, CInstance*) { SkeletonAnimation_Delete(posed); });

    posed->Pose(instance, nullptr, 15, 100, 100, 1, 1, 0);

    // Deleting during the pose only retires the state: its skeleton can still be read here and
    // shows the finished pose.
    EXPECT_EQ(SkeletonAnimation_RetiredCount(), 1);
    EXPECT_NEAR(SkelSkeleton_FindBone(posed->skeleton, "arm")->rotation, 45.0f, 1e-3f);
    SkeletonAnimation_FreeRetired(); // the instance is still current
    EXPECT_EQ(SkeletonAnimation_RetiredCount(), 1);
    // With no current instance left, the retired state can really be freed.
    Skeleton_SetCurrentInstance(nullptr);
    SkeletonAnimation_FreeRetired();
    EXPECT_EQ(SkeletonAnimation_RetiredCount(), 0);
}

// A pose from inside the state's own update event neither advances the
// animation again nor raises the event again.
TEST_F(SkeletonEventTest, APoseFromItsOwnEventIsNotRepeated)
{
    // The inner pose asks for frame 20 while the outer one at frame 15 is still raising its event.
    SetBody(0, [this](CInstance*, CInstance*) { state->Pose(instance, nullptr, 20, 100, 100, 1, 1, 0); });
    PoseAt(15);
    EXPECT_EQ(Count(0), 1);
    // Still the outer pose's frame, with the track at 15 / 30 = 0.5 s; had the inner pose counted,
    // these would be 20 and 0.667 s.
    EXPECT_EQ(state->lastFrame, 15.0f);
    EXPECT_NEAR(state->state->tracks[0]->trackTime, 0.5f, 1e-6f);
}

} // namespace

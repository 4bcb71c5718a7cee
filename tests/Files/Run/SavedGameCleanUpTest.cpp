// A load discards the running game's instances, those of the current room
// and those of the kept rooms at rest, without any event: the loaded state
// is the record's alone, and no Clean Up of a discarded instance changes it
// or frees what a loaded instance names.
#include "tests/Files/Run/SavedGameEventFixture.h"

namespace roomtest
{
namespace
{

constexpr int32_t kObjTidy = 0; // its Clean Up adds kCleanUpScore to the score
constexpr int32_t kUnitCleanUp = 0;
constexpr int32_t kCleanUpScore = 100;
constexpr int32_t kRestingId = 100001;
constexpr int32_t kCurrentId = 100002;
constexpr int32_t kRoomKept = 0;
constexpr int32_t kRoomOther = 1;
constexpr int32_t kSavedScore = 7;
constexpr int32_t kLaterScore = 50;

// Room 0 (kept) and room 1 each place an instance whose Clean Up changes
// the score; the layer system on or off.
class SavedGameCleanUpTest : public SavedGameEventTest, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override
    {
        SavedGameEventTest::SetUp();
        RoomLayers_ForceLayerSystem(GetParam() ? 1 : 0);
        GameDataObject tidy = Obj("obj_tidy");
        tidy.events[kEventCleanUp] = {On(0, kUnitCleanUp)};
        GameDataRoom kept = PlacedRoom("r0", {{kObjTidy, kRestingId}});
        kept.persistent = true;
        ASSERT_TRUE(Load({tidy}, {kept, PlacedRoom("r1", {{kObjTidy, kCurrentId}})}, {}, kCurrentId));
        SetBody(kUnitCleanUp, [](CInstance*, CInstance*) { g_GameState.score += kCleanUpScore; });
    }

    static int CleanUps()
    {
        int count = 0;
        for (const eventtest::UnitRun& run : Runs())
            count += run.unit == kUnitCleanUp ? 1 : 0;
        return count;
    }
};

// Saved in room 1 while the kept room 0 rests, then loaded: neither room's
// instance runs its Clean Up, and the score is the record's.
TEST_P(SavedGameCleanUpTest, ALoadRunsNoCleanUpOfTheInstancesItDiscards)
{
    GoTo(kRoomKept);
    GoTo(kRoomOther);
    ASSERT_NE(RoomLive_Get(kRoomKept), nullptr);
    g_GameState.score = kSavedScore;
    const int32_t record = SaveRecord();
    g_GameState.score = kLaterScore;
    ASSERT_EQ(CleanUps(), 0);

    LoadRecord(record);
    EXPECT_EQ(CleanUps(), 0);
    EXPECT_EQ(g_GameState.score, kSavedScore);
    ASSERT_NE(Room_Current(), nullptr);
    EXPECT_EQ(Room_CurrentIndex(), kRoomOther);
    EXPECT_EQ(ActiveIds(Room_Current()), (std::vector<int32_t>{kCurrentId}));
    ASSERT_NE(RoomLive_Get(kRoomKept), nullptr);
    EXPECT_EQ(ActiveIds(RoomLive_Get(kRoomKept)), (std::vector<int32_t>{kRestingId}));
    EXPECT_STREQ(Room_CheckInstanceLists(Room_Current()), nullptr);

    // The loaded kept room is visited as any kept room is.
    GoTo(kRoomKept);
    EXPECT_EQ(g_InstanceIdMap.Find(kRestingId), Room_Current()->activeFirst);
}

INSTANTIATE_TEST_SUITE_P(LayerSystem, SavedGameCleanUpTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
} // namespace roomtest

// The places an instance's state lives agree after the built-ins that touch
// several of them: creations, copies and loads with the cached lists; a
// carried instance's take-over with the holder's object list; room_assign
// with the live rooms; an activation and an object change in one event; a
// copy made in its original's Destroy event. Each case ends with the whole
// instance check.
#include "tests/Files/Room/RoomFixture.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCheck.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/SavedGame.h"
#include "Files/Run/Step.h"
#include "support/CapturingConsole.h"
#include "tests/Files/Run/RoomMoveServices.h"

#include <set>
#include <string>
#include <vector>

namespace roomtest
{
namespace
{

constexpr int32_t kObjKeep = 0; // persistent
constexpr int32_t kObjPlain = 1;
constexpr int32_t kObjOther = 2;
constexpr int32_t kKeepId = 100001;
constexpr int32_t kPlainId = 100002;
constexpr int32_t kRoomPlaces = 0; // places obj_keep and obj_plain
constexpr int32_t kRoomKept = 1;   // persistent, places nothing
constexpr int32_t kRoomSpare = 2;  // places nothing
constexpr int32_t kLayerId = 10;

class InstanceListsAgreeTest : public RoomTest
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        RoomLayers_ForceLayerSystem(1);
        m_moves.Install(true);
        GameDataRoomLayer layer;
        layer.name = std::string("Instances");
        layer.id = kLayerId;
        layer.type = kGameDataLayerInstances;
        GameDataRoom places = PlacedRoom("r_places", {{kObjKeep, kKeepId}, {kObjPlain, kPlainId}});
        places.layers = {layer};
        places.layers[0].instances = {kKeepId, kPlainId};
        GameDataRoom kept = PlacedRoom("r_kept", {});
        kept.layers = {layer};
        kept.persistent = true;
        GameDataRoom spare = PlacedRoom("r_spare", {});
        spare.layers = {layer};
        ASSERT_TRUE(Load({Obj("obj_keep", -1, true), Obj("obj_plain"), Obj("obj_other")}, {places, kept, spare},
                         {}, kPlainId));
    }

    void TearDown() override
    {
        for (int32_t i = 0; i < RoomLive_Count(); ++i)
            Remember(RoomLive_Get(i));
        g_InstanceIdMap.ForEach([](InstanceIdMap::Node* node) { g_InstanceIdMap.DetachValue(node->key, node->value); });
        Room_SetCurrent(nullptr, -1);
        m_moves.Remove();
        RoomTest::TearDown();
    }

    void GoTo(int32_t index)
    {
        if (Room_Current() != nullptr)
            Run_EndRoom(false);
        Run_StartRoom(index, false);
        Remember(Room_Current());
    }

    static int32_t ObjectCount(int32_t object) { return Object_Get(object)->instances.count; }

    // The flush of a step's phase, with the check on either side.
    static void Flush()
    {
        EXPECT_STREQ(Run_CheckInstances(InstanceCheckPoint::BetweenFlushes), nullptr);
        UpdateActiveLists();
        EXPECT_STREQ(Run_CheckInstances(InstanceCheckPoint::Flushed), nullptr);
    }

    RoomMoveServices m_moves;
};

// instance_number(all) counts an instance made or copied in the same event,
// a later instance_deactivate_all reaches it, and after a load the count is
// the loaded room's, not the one before.
TEST_F(InstanceListsAgreeTest, CreationsCopiesAndLoadsLeaveTheCachedListsTrue)
{
    GoTo(kRoomPlaces);
    ASSERT_EQ(Command_InstanceNumber(kTargetAll), 2);
    CInstance* made = Command_InstanceCreate(kObjPlain, 0, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Command_InstanceNumber(kTargetAll), 3);
    const int32_t copyId = Command_InstanceCopy(made, false);
    EXPECT_EQ(Command_InstanceNumber(kTargetAll), 4);
    Flush();
    Command_InstanceDeactivateAll(nullptr, false);
    EXPECT_NE(g_InstanceIdMap.Find(copyId)->instanceFlags & kInstanceFlagDeactivated, 0u);
    Flush();
    Command_InstanceActivateAll();
    Flush();

    Wire_SavedGameServices();
    GameState_Init();
    const int32_t record = Buffer_Create(64, kBufferGrow, 1);
    SavedGame_SaveBuffer(record);
    Command_InstanceCreate(kObjOther, 0, 0);
    ASSERT_EQ(Command_InstanceNumber(kTargetAll), 5);
    m_seen.clear(); // the load deletes the room's instances
    ConsoleCapture captured;
    ASSERT_TRUE(SavedGame_LoadBuffer(record));
    SavedGame_PerformPendingLoad();
    EXPECT_EQ(captured.Text(), "");
    Remember(Room_Current());
    EXPECT_EQ(Command_InstanceNumber(kTargetAll), 4);
    EXPECT_STREQ(Run_CheckInstances(InstanceCheckPoint::Settled), nullptr);
    SavedGame_ClearQueue();
    Buffer_DeleteAll();
    SavedGame_SetRoomState(nullptr);
    GameState_Release();
}

// A persistent instance carried into the kept room stops being persistent
// and rests there; the room that places it makes a new persistent holder of
// its id, which is carried back: the resting instance takes its state over
// and stays in its object's list, once.
TEST_F(InstanceListsAgreeTest, ATakeOverKeepsTheHolderInItsObjectsList)
{
    GoTo(kRoomPlaces);
    CInstance* first = g_InstanceIdMap.Find(kKeepId);
    GoTo(kRoomKept);
    ASSERT_EQ(g_InstanceIdMap.Find(kKeepId), first);
    first->instanceFlags &= ~kInstanceFlagPersistent;
    GoTo(kRoomPlaces);
    CInstance* second = g_InstanceIdMap.Find(kKeepId);
    ASSERT_NE(second, first);
    second->x = 77.0f;
    GoTo(kRoomKept);
    EXPECT_EQ(g_InstanceIdMap.Find(kKeepId), first);
    EXPECT_EQ(first->x, 77.0f);
    EXPECT_EQ(ObjectCount(kObjKeep), 1);
    EXPECT_EQ(Command_InstanceNumber(kObjKeep), 1);
    EXPECT_STREQ(Run_CheckInstances(InstanceCheckPoint::Settled), nullptr);
    m_seen.insert(second);
}

// room_assign makes the target a copy of the source's resource: no live
// instance joins the id map or an object's list, and the target's first
// visit places each of the source's instances once.
TEST_F(InstanceListsAgreeTest, AnAssignedRoomHoldsNoLiveInstanceUntilItIsEntered)
{
    GoTo(kRoomKept);
    ASSERT_EQ(Room_Assign(kRoomSpare, kRoomPlaces), 1);
    EXPECT_EQ(Room_Get(kRoomSpare)->activeCount, 0);
    EXPECT_EQ(ObjectCount(kObjPlain), 0);
    EXPECT_EQ(g_InstanceIdMap.Find(kPlainId), nullptr);
    EXPECT_STREQ(Run_CheckInstances(InstanceCheckPoint::Settled), nullptr);
    GoTo(kRoomSpare);
    const std::vector<int32_t> ids = ActiveIds(Room_Current());
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()), (std::set<int32_t>{kKeepId, kPlainId}));
    EXPECT_EQ(ObjectCount(kObjPlain), 1);
    EXPECT_STREQ(Run_CheckInstances(InstanceCheckPoint::Settled), nullptr);
}

// instance_activate_object and instance_change of a deactivated instance in
// one event: the flush lists it once, in its new object's list.
TEST_F(InstanceListsAgreeTest, AnActivationAndAnObjectChangeInOneEventListTheInstanceOnce)
{
    GoTo(kRoomPlaces);
    CInstance* plain = g_InstanceIdMap.Find(kPlainId);
    Command_InstanceDeactivateObject(nullptr, nullptr, kObjPlain);
    Flush();
    Command_InstanceActivateObject(nullptr, nullptr, kPlainId);
    Command_InstanceChange(plain, kObjOther, false);
    Flush();
    EXPECT_EQ(ObjectCount(kObjOther), 1);
    EXPECT_EQ(ObjectCount(kObjPlain), 0);
    EXPECT_EQ(Command_InstanceNumber(kObjOther), 1);
}

// A copy starts with a new instance's flags, whatever its original's life
// has come to: one made in its original's Destroy event can be destroyed.
TEST_F(InstanceListsAgreeTest, ACopyStartsWithTheFlagsOfANewInstance)
{
    GoTo(kRoomPlaces);
    CInstance* plain = g_InstanceIdMap.Find(kPlainId);
    const uint32_t kept = plain->instanceFlags;
    for (uint32_t flag : {kInstanceFlagDestroyEventsRun, kInstanceFlagInCollisionTree, kInstanceFlagInSequence,
                          kInstanceFlagSequenceCreated})
    {
        SCOPED_TRACE(flag);
        plain->instanceFlags = kept | flag;
        CInstance* copy = g_InstanceIdMap.Find(Command_InstanceCopy(plain, false));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->instanceFlags & flag, 0u);
        EXPECT_EQ(copy->instanceFlags & kInstanceFlagVisible, kept & kInstanceFlagVisible);
        CInstance_Destroy(copy);
        EXPECT_NE(copy->instanceFlags & kInstanceFlagDestroyed, 0u);
    }
    plain->instanceFlags = kept;
    EXPECT_STREQ(Run_CheckInstances(InstanceCheckPoint::BetweenFlushes), nullptr);
    Flush();
    Remember(Room_Current());
    Room_Current()->DeleteMarkedInstances();
    EXPECT_STREQ(Run_CheckInstances(InstanceCheckPoint::Settled), nullptr);
}

} // namespace
} // namespace roomtest

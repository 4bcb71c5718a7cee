// Instance ids across room moves: a kept room holds each id once after a
// persistent instance is carried back into it, and a room at rest has no
// instance in the instance-id map. The rooms move through the room
// transitions themselves, with and without the layer system, and the
// moved-through state is saved and loaded by the rooms' own state writer.
#include "tests/Files/Room/RoomFixture.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Room/RoomCheck.h"
#include "Files/Run/GameState.h"
#include "Files/Run/SavedGame.h"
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
constexpr int32_t kKeepId = 100001;
constexpr int32_t kPlainId = 100002;
// The header's last instance id: the highest placed one.
constexpr int32_t kLastPlacedId = kPlainId;
constexpr int32_t kRoomKept = 0;
constexpr int32_t kRoomOther = 1;
constexpr int32_t kInstancesLayerId = 10;
constexpr const char* kInstancesLayer = "Instances";

// Rooms 0 (kept: persistent) and 1 of a game whose room 0 places a
// persistent instance and a plain one on an instance layer; the room
// transitions' own carried-instance services.
class RoomMoveIdsTest : public RoomTest, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        RoomLayers_ForceLayerSystem(GetParam() ? 1 : 0);
        m_moves.Install();
        GameDataRoom kept = PlacedRoom("r0", {{kObjKeep, kKeepId}, {kObjPlain, kPlainId}});
        GameDataRoomLayer layer;
        layer.name = std::string(kInstancesLayer);
        layer.id = kInstancesLayerId;
        layer.type = kGameDataLayerInstances;
        layer.instances = {kKeepId, kPlainId};
        kept.layers = {layer};
        kept.persistent = true;
        ASSERT_TRUE(
            Load({Obj("obj_keep", -1, true), Obj("obj_plain")}, {kept, PlacedRoom("r1", {})}, {}, kLastPlacedId));
    }

    void TearDown() override
    {
        for (int32_t i = 0; i < RoomLive_Count(); ++i)
            Remember(RoomLive_Get(i));
        // The rooms' instances leave the map with them.
        g_InstanceIdMap.ForEach([](InstanceIdMap::Node* node) { g_InstanceIdMap.DetachValue(node->key, node->value); });
        Room_SetCurrent(nullptr, -1);
        m_moves.Remove();
        RoomTest::TearDown();
    }

    // Ends the current room (when there is one) and starts `index`.
    void GoTo(int32_t index)
    {
        if (Room_Current() != nullptr)
            Run_EndRoom(false);
        Run_StartRoom(index, false);
        Remember(Room_Current());
    }

    static void Deactivate(CInstance* instance)
    {
        instance->instanceFlags |= kInstanceFlagDeactivated;
        Room_Current()->ApplyActivationChanges();
    }

    static std::set<int32_t> ActiveIdSet(const CRoomRecord* room)
    {
        const std::vector<int32_t> ids = ActiveIds(room);
        return std::set<int32_t>(ids.begin(), ids.end());
    }

    static CInstance* ActiveWithId(const CRoomRecord* room, int32_t id)
    {
        for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext)
            if (i->id == id)
                return i;
        return nullptr;
    }

    // The load deletes the instances of the room it replaces.
    void ForgetCurrentRoomsInstances()
    {
        const CRoomRecord* room = Room_Current();
        for (CInstance* list : {room->activeFirst, room->deactivatedFirst})
            for (CInstance* i = list; i != nullptr; i = i->roomNext)
                m_seen.erase(i);
    }

    // The instance the current room's layer element of that id is bound to.
    static CInstance* OnLayerAs(int32_t id)
    {
        CRoomLayers* layers = &Room_Current()->layers;
        InstanceElementMap::Entry* entry = layers->instanceElementMap.Find(id);
        return entry != nullptr ? entry->value->instance : nullptr;
    }

    RoomMoveServices m_moves;
};

// The kept room is duplicated, its persistent instance deactivated, the
// duplicate visited (its copy of the placement makes a second instance of
// the id, carried on as persistent) and the kept room visited again. The
// carried instance keeps its id; the deactivated one takes a new id and
// keeps its state; the room holds each id once, and its save loads.
TEST_P(RoomMoveIdsTest, ADeactivatedHolderOfACarriedInstancesIdTakesANewId)
{
    GoTo(kRoomKept);
    CInstance* original = g_InstanceIdMap.Find(kKeepId);
    ASSERT_NE(original, nullptr);
    original->x = 12.0f;
    const int32_t duplicate = Room_Duplicate(kRoomKept);
    ASSERT_GT(duplicate, kRoomOther);
    Deactivate(original);

    GoTo(duplicate);
    CInstance* carried = g_InstanceIdMap.Find(kKeepId);
    ASSERT_NE(carried, nullptr);
    ASSERT_NE(carried, original);
    carried->x = 34.0f;

    GoTo(kRoomKept);
    CRoomRecord* room = Room_Current();
    const int32_t newId = kLastPlacedId + 1;
    EXPECT_EQ(ActiveIdSet(room), (std::set<int32_t>{kKeepId, kPlainId}));
    EXPECT_EQ(DeactivatedIds(room), (std::vector<int32_t>{newId}));
    EXPECT_EQ(room->deactivatedFirst, original);
    EXPECT_EQ(original->x, 12.0f);
    EXPECT_NE(original->instanceFlags & kInstanceFlagDeactivated, 0u);
    EXPECT_EQ(g_InstanceIdMap.Find(kKeepId), carried);
    EXPECT_EQ(g_InstanceIdMap.Find(newId), original);
    EXPECT_EQ(carried->x, 34.0f);
    EXPECT_STREQ(Room_CheckInstanceLists(room), nullptr);
    if (GetParam())
    {
        EXPECT_EQ(OnLayerAs(kKeepId), carried);
        EXPECT_EQ(OnLayerAs(newId), original);
        EXPECT_EQ(RoomLayers_GetInstanceLayerId(&room->layers, newId), kInstancesLayerId);
    }

    // Saved and loaded as the running game has it: taken as it stands.
    Wire_SavedGameServices();
    GameState_Init();
    const int32_t record = Buffer_Create(64, kBufferGrow, 1);
    SavedGame_SaveBuffer(record);
    ForgetCurrentRoomsInstances();
    ConsoleCapture captured;
    ASSERT_TRUE(SavedGame_LoadBuffer(record));
    SavedGame_PerformPendingLoad();
    EXPECT_EQ(captured.Text(), "");
    room = Room_Current();
    EXPECT_EQ(ActiveIdSet(room), (std::set<int32_t>{kKeepId, kPlainId}));
    EXPECT_EQ(DeactivatedIds(room), (std::vector<int32_t>{newId}));
    // The duplicate at rest holds the plain instance's id too: as the later
    // holder, its instance takes the next id.
    ASSERT_NE(RoomLive_Get(duplicate), nullptr);
    EXPECT_EQ(ActiveIds(RoomLive_Get(duplicate)), (std::vector<int32_t>{newId + 1}));
    EXPECT_EQ(Room_NextInstanceId(), newId + 2);
    SavedGame_ClearQueue();
    Buffer_DeleteAll();
    SavedGame_SetRoomState(nullptr);
    GameState_Release();
}

// A kept room at rest leaves the id map with every instance, deactivated
// ones too: in its duplicate an id names the duplicate's own instance, in
// another room nothing; back in the room it names the room's instance.
TEST_P(RoomMoveIdsTest, NoIdNamesAnInstanceOfARoomAtRest)
{
    GoTo(kRoomKept);
    CInstance* resting = g_InstanceIdMap.Find(kPlainId);
    ASSERT_NE(resting, nullptr);
    const int32_t duplicate = Room_Duplicate(kRoomKept);
    Deactivate(resting);

    GoTo(duplicate);
    CInstance* own = g_InstanceIdMap.Find(kPlainId);
    EXPECT_NE(own, resting);
    EXPECT_EQ(own, ActiveWithId(Room_Current(), kPlainId));

    GoTo(kRoomOther);
    EXPECT_EQ(g_InstanceIdMap.Find(kPlainId), nullptr);
    EXPECT_NE(g_InstanceIdMap.Find(kKeepId), nullptr) << "the carried instance is the running room's";

    GoTo(kRoomKept);
    EXPECT_EQ(g_InstanceIdMap.Find(kPlainId), resting);
    EXPECT_EQ(Room_Current()->deactivatedFirst, resting);
    EXPECT_STREQ(Room_CheckInstanceLists(Room_Current()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(LayerSystem, RoomMoveIdsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
} // namespace roomtest

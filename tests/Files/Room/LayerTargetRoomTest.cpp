// Layer edits aimed at a target room, over the real room table: another
// room's layers are its template's, whose instance elements are placements,
// so an edit there changes that room's layers only, even where a placement's
// id is held by a live instance (a persistent instance carried out of that
// room); the current room as target edits the live layers.
#include "tests/Files/Room/RoomFixture.h"

#include "Files/Code/RValue.h"
#include "Files/Room/LayerBuiltinsInternal.h"

namespace roomtest
{
namespace
{

constexpr int32_t kObj = 0;
constexpr int32_t kCurrentRoom = 0;
constexpr int32_t kOtherRoom = 1;
constexpr int32_t kPlacedHere = 100001;
// Placed in the other room; the current room holds the live instance of
// this id.
constexpr int32_t kCarried = 100002;

GameDataRoomLayer InstanceLayer(const char* name, int32_t id, const std::vector<int32_t>& instances)
{
    GameDataRoomLayer layer;
    layer.name = std::string(name);
    layer.id = id;
    layer.type = kGameDataLayerInstances;
    layer.instances = instances;
    return layer;
}

class LayerTargetRoomTest : public RoomTest
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        RoomLayers_ForceLayerSystem(1);
        GameDataRoom here = PlacedRoom("r0", {{kObj, kPlacedHere}});
        here.layers = {InstanceLayer("Instances", 10, {kPlacedHere})};
        GameDataRoom other = PlacedRoom("r1", {{kObj, kCarried}});
        other.layers = {InstanceLayer("Walls", 20, {kCarried})};
        ASSERT_TRUE(Load({Obj("obj", -1, true)}, {here, other}, {}, kCarried));
        m_live = StartRoom(kCurrentRoom);
        m_carried = CInstance_New(kCarried, kObj, true, 0.0f, 0.0f);
        m_live->AddInstance(m_carried);
        m_placed = g_InstanceIdMap.Find(kPlacedHere);
        ASSERT_NE(m_placed, nullptr);
    }

    void TearDown() override
    {
        LayerTargetRoom = -1;
        g_RoomPendingDeletions = 0;
        RoomTest::TearDown();
    }

    static void Call(void (*handler)(RValue&, CInstance*, CInstance*, int, RValue*), RValue argument)
    {
        RValue result = RValue_MakeUndefined();
        handler(result, nullptr, nullptr, 1, &argument);
    }
    static void Target(int32_t room) { Call(F_LayerSetTargetRoom, RValue_MakeReal(room)); }

    static bool Destroyed(const CInstance* instance) { return (instance->instanceFlags & kInstanceFlagDestroyed) != 0; }

    static int32_t InstanceElements(CRoomLayers* room, const char* layerName)
    {
        const CLayerRecord* layer = RoomLayers_FindLayerByName(room, layerName);
        int32_t count = 0;
        for (const LayerElement* e = layer != nullptr ? layer->elements.first : nullptr; e != nullptr; e = e->next)
            count += e->kind == kLayerElementInstance ? 1 : 0;
        return count;
    }

    CRoomRecord* m_live = nullptr;
    CInstance* m_carried = nullptr;
    CInstance* m_placed = nullptr;
};

TEST_F(LayerTargetRoomTest, DestroyingAnotherRoomsLayerTakesItFromThatRoomOnly)
{
    Target(kOtherRoom);
    Call(F_LayerDestroy, RValue_MakeReal(20));

    EXPECT_EQ(RoomLayers_FindLayer(&Room_Get(kOtherRoom)->layers, 20), nullptr);
    EXPECT_FALSE(Destroyed(m_carried));
    EXPECT_EQ(g_InstanceIdMap.Find(kCarried), m_carried);
    EXPECT_NE(RoomLayers_FindLayer(&m_live->layers, 10), nullptr);
}

TEST_F(LayerTargetRoomTest, DestroyingAnotherRoomsLayerInstancesEmptiesThatRoomsLayerOnly)
{
    Target(kOtherRoom);
    Call(F_LayerDestroyInstances, RValue_MakeReal(20));

    EXPECT_EQ(InstanceElements(&Room_Get(kOtherRoom)->layers, "Walls"), 0);
    EXPECT_FALSE(Destroyed(m_carried));
    EXPECT_FALSE(Destroyed(m_placed));
}

// As with no target room: the live layer goes with its instance; the
// room's template keeps its layer.
TEST_F(LayerTargetRoomTest, TheCurrentRoomAsTargetEditsTheLiveLayers)
{
    Target(kCurrentRoom);
    Call(F_LayerDestroy, RValue_MakeReal(10));

    EXPECT_TRUE(Destroyed(m_placed));
    EXPECT_FALSE(Destroyed(m_carried));
    EXPECT_EQ(RoomLayers_FindLayer(&m_live->layers, 10), nullptr);
    EXPECT_EQ(InstanceElements(&Room_Get(kCurrentRoom)->layers, "Instances"), 1);
}

} // namespace
} // namespace roomtest

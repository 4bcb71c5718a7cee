// The live room: instantiating a template, the depth-ordered active list,
// deletions, activation changes and teardown.
#include "tests/Files/Room/RoomFixture.h"

#include "Files/Object/InstanceLoop.h"
#include "tests/support/CapturingConsole.h"

namespace roomtest
{
namespace
{

// Drives a live room through creation, deactivation, deletion, copying and clearing, and reads the
// results back from its lists and counts, the global id map and the shared service counts. Setting
// an instance flag only marks the instance; ApplyActivationChanges and DeleteMarkedInstances then
// do the moving and removing. The tests set the destroyed flag directly, so they also set
// g_RoomPendingDeletions by hand before DeleteMarkedInstances. Remember has to run while the
// instances are still linked in a list, which is why it precedes each deletion or clearing.
class RoomLiveTest : public RoomTest
{
  protected:
    // A live room of an empty template, current.
    CRoomRecord* EmptyLiveRoom()
    {
        // Two objects are loaded because some tests create instances of index 1, "other", beside
        // index 0, "obj".
        EXPECT_TRUE(Load({Obj("obj"), Obj("other")}, {PlacedRoom("r0", {})}));
        return StartRoom(0);
    }

    static std::vector<float> Depths(const CRoomRecord* room)
    {
        std::vector<float> depths;
        for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext)
            depths.push_back(i->depth);
        return depths;
    }
};

TEST_F(RoomLiveTest, InsertionKeepsDepthOrderAfterEqualDepths)
{
    CRoomRecord* room = EmptyLiveRoom();
    CInstance* a = room->CreateInstanceAtDepth(0, 0, 0, 0);
    CInstance* b = room->CreateInstanceAtDepth(0, 0, 0, 0);
    CInstance* c = room->CreateInstanceAtDepth(-5, 0, 0, 0);
    Remember(room);
    // The list runs from low to high depth. c at -5 goes in front of the two at 0, and b, equal to
    // a, lands behind it, giving c, a, b.
    EXPECT_EQ(ActiveIds(room), (std::vector<int32_t>{c->id, a->id, b->id}));
    EXPECT_EQ(room->activeCount, 3);
    EXPECT_EQ(b->id, a->id + 1);
    EXPECT_EQ(g_InstanceIdMap.Find(c->id), c);
    EXPECT_EQ(Counts().spatialAdds, 3);
}

TEST_F(RoomLiveTest, PlacementsBecomeInstancesInPlacementOrder)
{
    // Two of these four placements yield no instance: 100002 names object -1, and 100003 belongs
    // to an instance that is already carried. That leaves 100001 and 100004.
    GameDataRoom room = PlacedRoom("r0", {{0, 100001}, {-1, 100002}, {1, 100003}, {0, 100004}});
    room.instances[0].colour = 0x80123456;
    room.instances[0].x = 7;
    room.instances[0].xScale = 2.0f;
    room.instances[0].rotation = 90.0f;
    room.instances[0].imageIndex = 3;
    room.instances[0].creationCode = GameDataCodeRef::Unit(eventtest::UnitName(1));
    room.instances[3].creationCode = GameDataCodeRef::Unit(eventtest::UnitName(2));
    ASSERT_TRUE(Load({Obj("obj"), Obj("other")}, {room}));
    // A persistent instance carried into the room keeps id 100003.
    CInstance* carried = CInstance_New(100003, 1, false, 0, 0);
    // The list must be filled before StartRoom, because the placements are turned into instances
    // there.
    Counts().carried.push_back(carried);

    CRoomRecord* live = StartRoom(0);
    EXPECT_EQ(ActiveIds(live), (std::vector<int32_t>{100001, 100004}));
    ASSERT_EQ(live->placedIdCount, 2);
    EXPECT_EQ(live->placedIds[0], 100001);
    EXPECT_EQ(live->placedIds[1], 100004);
    CInstance* first = g_InstanceIdMap.Find(100001);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->x, 7.0f);
    EXPECT_FLOAT_EQ(first->imageXScale, 2.0f);
    EXPECT_FLOAT_EQ(first->imageAngle, 90.0f);
    EXPECT_FLOAT_EQ(first->imageIndex, 3.0f);
    // The placement's colour packs alpha in the top byte: 0x80123456 splits into blend 0x123456
    // and alpha 0x80, which is 128 / 255.
    EXPECT_EQ(first->imageBlend, 0x123456u);
    EXPECT_FLOAT_EQ(first->imageAlpha, 128.0f / 255.0f);
    EXPECT_EQ(first->instanceFlags & kInstanceFlagPlainDrawing, 0u);
    // Each placement keeps its own creation code.
    CInstance* fourth = g_InstanceIdMap.Find(100004);
    ASSERT_NE(first->creationCode, nullptr);
    ASSERT_NE(fourth->creationCode, nullptr);
    EXPECT_NE(first->creationCode, fourth->creationCode);
    // CInstance_New alone does not enter the id in the map, so a hit here would mean that the
    // placement had made a second instance 100003.
    EXPECT_EQ(g_InstanceIdMap.Find(100003), nullptr);
}

TEST_F(RoomLiveTest, AnAddedPlacementInstantiatesWithoutAnotherPlacementsCode)
{
    GameDataRoom room = PlacedRoom("r0", {{0, 100001}});
    room.instances[0].creationCode = GameDataCodeRef::Unit(eventtest::UnitName(1));
    // The counter starts at the header's last id, 100001, so the added placement takes 100002 and
    // does not collide with the one already there.
    ASSERT_TRUE(Load({Obj("obj")}, {room}, {}, 100001));
    const int32_t added = Room_Get(0)->AddPlacement(0, 5, 5);
    CRoomRecord* live = StartRoom(0);
    EXPECT_EQ(ActiveIds(live), (std::vector<int32_t>{100001, added}));
    EXPECT_NE(g_InstanceIdMap.Find(100001)->creationCode, nullptr);
    EXPECT_EQ(g_InstanceIdMap.Find(added)->creationCode, nullptr);
}

TEST_F(RoomLiveTest, TilesComeFromThePlacements)
{
    GameDataRoom room = PlacedRoom("r0", {});
    GameDataRoomTile tile;
    tile.x = 3;
    tile.depth = 50;
    tile.id = 9;
    tile.width = 16;
    tile.height = 16;
    tile.colour = 0x40FF00FF;
    room.tiles = {tile, tile};
    room.tiles[1].depth = 60;
    room.tiles[1].id = 10;
    ASSERT_TRUE(Load({Obj("obj")}, {room}));
    CRoomRecord* live = StartRoom(0);
    ASSERT_EQ(live->tileCount, 2);
    EXPECT_FLOAT_EQ(live->tiles[0].x, 3.0f);
    EXPECT_EQ(live->tiles[0].blend, 0xFF00FF);
    // 0x40FF00FF splits like an instance colour: the top byte 0x40 gives 64 / 255, the rest is the
    // blend.
    EXPECT_FLOAT_EQ(live->tiles[0].alpha, 64.0f / 255.0f);
    EXPECT_EQ(live->tiles[0].visible, 1);
    // Tiles sort from high to low depth, the reverse of the instance list: id 10 at depth 60 moves
    // to index 0 and id 9 at depth 50 to index 1.
    live->SortTiles();
    EXPECT_EQ(live->tiles[0].id, 10);
    EXPECT_EQ(live->FindTile(9), 1);
    EXPECT_EQ(live->FindTileInLayer(50, 10, 10), 1);
    // The tile starts at x 3 and is 16 wide, so it covers 3 up to but not including 19. The point
    // at 10 hits it, while 19 just misses.
    EXPECT_EQ(live->FindTileInLayer(50, 19, 10), -1);
    live->DeleteTileLayer(60);
    ASSERT_EQ(live->tileCount, 1);
    EXPECT_EQ(live->tiles[0].id, 9);
}

TEST_F(RoomLiveTest, MarkedDeletionsRebuildTheIndexOnlyAbove250)
{
    // The two passes sit on either side of the threshold: 250 deletions leave the spatial index
    // without a rebuild, and 251 cause one delete and one rebuild.
    for (int32_t marked : {250, 251})
    {
        SCOPED_TRACE(marked);
        // The previous pass's rooms must go before Load replaces the image that their records
        // point into.
        Room_FreeAll();
        CRoomRecord* room = EmptyLiveRoom();
        std::vector<CInstance*> made;
        for (int32_t i = 0; i < marked + 3; ++i)
            made.push_back(room->CreateInstance(0, 0, 0));
        Remember(room);
        for (int32_t i = 0; i < marked; ++i)
            made[size_t(i)]->instanceFlags |= kInstanceFlagDestroyed;
        g_RoomPendingDeletions = marked;
        // The counters are cleared after the setup, so that only calls made during
        // DeleteMarkedInstances are counted.
        Counts().spatialRebuilds = 0;
        Counts().spatialDeletes = 0;
        room->DeleteMarkedInstances();
        EXPECT_EQ(room->activeCount, 3);
        EXPECT_EQ(g_RoomPendingDeletions, 0);
        EXPECT_EQ(Counts().spatialRebuilds, marked > 250 ? 1 : 0);
        EXPECT_EQ(Counts().spatialDeletes, marked > 250 ? 1 : 0);
        EXPECT_EQ(g_InstanceIdMap.Find(made[0]->id), nullptr);
        EXPECT_EQ(g_InstanceIdMap.Find(made.back()->id), made.back());
    }
}

TEST_F(RoomLiveTest, ActivationChangesMoveBetweenTheLists)
{
    CRoomRecord* room = EmptyLiveRoom();
    CInstance* a = room->CreateInstanceAtDepth(0, 0, 0, 0);
    CInstance* b = room->CreateInstanceAtDepth(0, 0, 0, 0);
    CInstance* c = room->CreateInstanceAtDepth(0, 0, 0, 0);
    Remember(room);
    b->instanceFlags |= kInstanceFlagDeactivated;
    a->instanceFlags |= kInstanceFlagDeactivated;
    room->ApplyActivationChanges();
    EXPECT_EQ(ActiveIds(room), (std::vector<int32_t>{c->id}));
    // The deactivated list comes out as a, b although b was marked first: the order follows the
    // active list, not the order of marking.
    EXPECT_EQ(DeactivatedIds(room), (std::vector<int32_t>{a->id, b->id}));
    EXPECT_NE(b->instanceFlags & kInstanceFlagInDeactivatedList, 0u);
    EXPECT_EQ(room->deactivatedCount, 2);
    // The object's own instance count leaves out deactivated instances, so of three made only c
    // remains.
    EXPECT_EQ(Object_Get(0)->instances.count, 1);

    b->instanceFlags &= ~kInstanceFlagDeactivated;
    room->ApplyActivationChanges();
    // On its return b is inserted like a new instance, behind c of equal depth, and does not
    // regain its old place.
    EXPECT_EQ(ActiveIds(room), (std::vector<int32_t>{c->id, b->id}));
    EXPECT_EQ(b->instanceFlags & kInstanceFlagInDeactivatedList, 0u);
    EXPECT_EQ(Object_Get(0)->instances.count, 2);
}

// Each deletion lowers the count of the list that held the instance, wherever
// it stood in that list.
TEST_F(RoomLiveTest, ADeletionLowersTheCountOfTheListThatHeldTheInstance)
{
    struct Case
    {
        bool deactivated;
        size_t position;
    };
    // The positions cover the head, middle and tail of the active list, and the first and last of
    // the three deactivated instances.
    for (const Case& c : {Case{false, 0}, Case{false, 1}, Case{false, 2}, Case{true, 0}, Case{true, 2}})
    {
        SCOPED_TRACE(testing::Message() << "deactivated " << c.deactivated << ", position " << c.position);
        Room_FreeAll();
        CRoomRecord* room = EmptyLiveRoom();
        std::vector<CInstance*> made;
        for (int32_t i = 0; i < 3; ++i)
            made.push_back(room->CreateInstance(0, 0, 0));
        // This fourth instance is never marked, so it stays active. Deleting an active one leaves
        // 4 - 1 = 3 active; in the deactivated cases 1 stays active and 3 - 1 = 2 stay
        // deactivated.
        room->CreateInstance(1, 0, 0);
        if (c.deactivated)
        {
            for (CInstance* instance : made)
                instance->instanceFlags |= kInstanceFlagDeactivated;
            room->ApplyActivationChanges();
        }
        Remember(room);
        made[c.position]->instanceFlags |= kInstanceFlagDestroyed;
        g_RoomPendingDeletions = 1;
        room->DeleteMarkedInstances();
        EXPECT_EQ(room->activeCount, c.deactivated ? 1 : 3);
        EXPECT_EQ(room->deactivatedCount, c.deactivated ? 2 : 0);
        EXPECT_EQ(int32_t((c.deactivated ? DeactivatedIds(room) : ActiveIds(room)).size()), c.deactivated ? 2 : 3);
    }
}

// An instance marked deactivated but not yet moved is still taken out of
// the active list where it is.
TEST_F(RoomLiveTest, RemovalFindsAnInstanceNotYetMoved)
{
    CRoomRecord* room = EmptyLiveRoom();
    CInstance* a = room->CreateInstance(0, 0, 0);
    Remember(room);
    a->instanceFlags |= kInstanceFlagDeactivated | kInstanceFlagDestroyed;
    g_RoomPendingDeletions = 1;
    room->DeleteMarkedInstances();
    EXPECT_EQ(room->activeFirst, nullptr);
    EXPECT_EQ(room->activeCount, 0);
    // Choosing the counter by the deactivated flag alone would take this to -1, since the instance
    // never entered that list.
    EXPECT_EQ(room->deactivatedCount, 0);
}

TEST_F(RoomLiveTest, CopyingALiveRoomCopiesItsInstances)
{
    CRoomRecord* room = EmptyLiveRoom();
    room->CreateInstanceAtDepth(5, 0, 1, 2);
    CInstance* off = room->CreateInstanceAtDepth(1, 1, 3, 4);
    off->instanceFlags |= kInstanceFlagDeactivated;
    room->ApplyActivationChanges();
    Remember(room);
    CRoomRecord copy;
    copy.CopyFrom(room, true, false);
    // The copy is a local that is not in the live table, so TearDown cannot find its newly made
    // instances unless they are remembered here.
    Remember(&copy);
    ASSERT_EQ(copy.activeCount, 1);
    ASSERT_EQ(copy.deactivatedCount, 1);
    EXPECT_FLOAT_EQ(copy.activeFirst->x, 1.0f);
    EXPECT_NE(copy.deactivatedFirst->instanceFlags & kInstanceFlagInDeactivatedList, 0u);
    copy.Clear();
}

TEST_F(RoomLiveTest, ClearRaisesCleanUpOnlyWithTheLayerSystem)
{
    GameDataObject object = Obj("obj");
    object.events[kEventCleanUp] = {On(0, 4)};
    for (int on : {0, 1})
    {
        SCOPED_TRACE(on);
        Room_FreeAll();
        // Runs pile up across passes, so those of the first pass are dropped before the second is
        // judged.
        eventtest::Units().runs.clear();
        RoomLayers_ForceLayerSystem(on);
        ASSERT_TRUE(Load({object}, {PlacedRoom("r0", {})}));
        CRoomRecord* room = StartRoom(0);
        CInstance* plain = room->CreateInstance(0, 0, 0);
        CInstance* marked = room->CreateInstance(0, 0, 0);
        CInstance* persistent = room->CreateInstance(0, 0, 0);
        CInstance* off = room->CreateInstance(0, 0, 0);
        Remember(room);
        marked->instanceFlags |= kInstanceFlagDestroyed;
        persistent->instanceFlags |= kInstanceFlagPersistent;
        off->instanceFlags |= kInstanceFlagDeactivated;
        // No activation change or deletion was applied, so all four instances are still in the
        // active list when Clear meets their flags.
        room->Clear();
        std::vector<CInstance*> cleaned;
        for (const eventtest::UnitRun& run : Runs())
            cleaned.push_back(run.self);
        // With the layer system on, only the unflagged instance gets the event; destroyed,
        // persistent and deactivated ones are passed over. With it off, none gets it.
        EXPECT_EQ(cleaned, on ? std::vector<CInstance*>{plain} : std::vector<CInstance*>{});
        EXPECT_EQ(room->activeFirst, nullptr);
        EXPECT_EQ(g_InstanceIdMap.Find(plain->id), nullptr);
    }
}

TEST_F(RoomLiveTest, PersistentCleanUpAndBackgroundScrolling)
{
    GameDataObject object = Obj("obj");
    object.events[kEventCleanUp] = {On(0, 4)};
    ASSERT_TRUE(Load({object}, {PlacedRoom("r0", {})}));
    CRoomRecord* room = StartRoom(0);
    room->CreateInstance(0, 0, 0);
    CInstance* persistent = room->CreateInstance(0, 0, 0);
    Remember(room);
    persistent->instanceFlags |= kInstanceFlagPersistent;
    room->CleanUpPersistentInstances();
    // The event reaches the persistent instance although SetUp forced the layer system off, so
    // this call does not depend on that setting as Clear does.
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].self, persistent);

    room->backgrounds[3]->speedH = 1.5f;
    room->backgrounds[3]->speedV = -2.0f;
    room->ScrollBackgrounds();
    room->ScrollBackgrounds();
    // Each call adds the speed once: 2 x 1.5 = 3 across and 2 x -2 = -4 down. Slot 0 has no speed
    // set and stays put.
    EXPECT_FLOAT_EQ(room->backgrounds[3]->x, 3.0f);
    EXPECT_FLOAT_EQ(room->backgrounds[3]->y, -4.0f);
    EXPECT_FLOAT_EQ(room->backgrounds[0]->x, 0.0f);
}

TEST_F(RoomLiveTest, ClearTakesCarriedInstancesOutWithoutFreeingThem)
{
    CRoomRecord* room = EmptyLiveRoom();
    CInstance* keeper = room->CreateInstance(0, 0, 0);
    room->CreateInstance(0, 0, 0);
    Remember(room);
    Counts().carried.push_back(keeper);
    // The carried list now accounts for this instance, and TearDown puts it back into m_seen from
    // there, so it is still deleted.
    m_seen.erase(keeper);
    room->Clear();
    EXPECT_EQ(keeper->objectDef, Object_Get(0));
    // The link is cut so that the surviving instance does not point into the cleared room's list;
    // its id leaves the map as well.
    EXPECT_EQ(keeper->roomNext, nullptr);
    EXPECT_EQ(g_InstanceIdMap.Find(keeper->id), nullptr);
}

TEST_F(RoomLiveTest, ServicesSeeTheCurrentRoom)
{
    CRoomRecord* room = EmptyLiveRoom();
    CInstance* a = room->CreateInstance(0, 0, 0);
    Remember(room);
    EXPECT_TRUE(Object_Rooms().roomExists());
    EXPECT_EQ(Object_Rooms().activeHead(), a);
    CRoom* handle = InstanceLoop_Services().currentRoom();
    EXPECT_EQ(Room_FromHandle(handle), room);
    InstanceRoomList list = {};
    ASSERT_TRUE(InstanceLoop_Services().roomActiveList(handle, &list));
    EXPECT_EQ(*list.head, a);
    EXPECT_EQ(*list.count, 1);
    // The room is still in the live table; roomExists answers for the current room only.
    Room_SetCurrent(nullptr, -1);
    EXPECT_FALSE(Object_Rooms().roomExists());
}

TEST_F(RoomLiveTest, ManagedLayersHoldCreatedInstancesWithTheLayerSystemOn)
{
    // This overrides the 0 from SetUp and has to come before the room is loaded and instantiated.
    RoomLayers_ForceLayerSystem(1);
    CRoomRecord* room = EmptyLiveRoom();
    CInstance* a = room->CreateInstanceAtDepth(40, 0, 0, 0);
    Remember(room);
    ASSERT_NE(a->layerId, -1);
    CLayerRecord* layer = RoomLayers_FindLayer(&room->layers, a->layerId);
    ASSERT_NE(layer, nullptr);
    // The template has no layers, so this one was made for the instance and took over its depth of
    // 40.
    EXPECT_EQ(layer->depth, 40);
    EXPECT_EQ(layer->managed, 1);
}

TEST_F(RoomLiveTest, DumpListsTheActiveInstances)
{
    CRoomRecord* room = EmptyLiveRoom();
    room->CreateInstanceAtDepth(3, 1, 0, 0);
    Remember(room);
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    room->DumpActiveList();
    // The console is a local object, so the global pointer is put back before the test returns and
    // it goes out of scope.
    g_pConsole = saved;
    const std::string text = console.text;
    // rfind with position 0 tests whether the text starts this way. The address after 0x varies
    // between runs, so the comparison stops there.
    EXPECT_EQ(text.rfind("Dump active list\n0x", 0), 0u) << text;
    EXPECT_NE(text.find("\t3.000000\tother\n"), std::string::npos) << text;
}

} // namespace
} // namespace roomtest

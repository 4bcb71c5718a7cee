// Instances on layers: managed layers per depth, depth changes, activation
// order and the room-start pass.
#include "tests/Files/Room/LayerTestSupport.h"

#include "Files/Object/Object.h"

namespace
{

// Checks how instances come to sit on room layers: by truncated depth on a managed layer, on a
// layer they already name, or by binding to elements placed beforehand. The tests work on the
// fixture's room and read results mostly from Dump(), where a line gives a layer's depth, an m if
// it is managed, and its elements from first to last. An active instance is added at the front, so
// the newest id usually comes first. The layerId, depth and flags of the instances are checked
// beside the dump, because a layer's list and its instances must agree.
class LayerInstancesTest : public LayerTest
{
  protected:
    // Lets RoomLayers_AttachInstance pick the layer. Tests that need a preset layerId or a
    // particular layer call Make and link the instance themselves.
    CInstance* Attach(int32_t id, float depth, uint32_t flags = 0)
    {
        CInstance* instance = Make(id, depth, flags);
        RoomLayers_AttachInstance(&m_room, instance);
        return instance;
    }
};

struct TruncationCase
{
    float depth;
    int32_t layerDepth;
};

TEST_F(LayerInstancesTest, AnInstanceGoesToTheManagedLayerOfItsDepthTruncatedTowardZero)
{
    // Rounding down would give -1 for -0.5 and -100 for -99.9; rounding to nearest would give 100
    // for 99.9.
    const TruncationCase cases[] = {{-0.5f, 0}, {99.9f, 99}, {-99.9f, -99}, {7.0f, 7}};
    int32_t id = 100001;
    for (const TruncationCase& c : cases)
    {
        CInstance* instance = Attach(id++, c.depth);
        CLayerRecord* layer = RoomLayers_FindLayer(&m_room, instance->layerId);
        ASSERT_NE(layer, nullptr) << c.depth;
        EXPECT_TRUE(layer->managed);
        EXPECT_EQ(layer->depth, c.layerDepth) << c.depth;
        EXPECT_NE(instance->instanceFlags & kInstanceFlagOnLayer, 0u);
        // Attaching writes the layer's depth back, so the instance loses its fraction too: 99.9
        // becomes 99.
        EXPECT_EQ(instance->depth, static_cast<float>(c.layerDepth));
    }
}

TEST_F(LayerInstancesTest, AnUnmanagedLayerOfTheSameDepthIsPassedOverAndTheManagedOneFollowsIt)
{
    CLayerRecord* plain = RoomLayers_CreateLayer(&m_room, 10, "plain");
    // The plain layer already has depth 10, yet a second layer is made, listed after the older one
    // of equal depth.
    CInstance* a = Attach(100001, 10.0f);
    EXPECT_NE(a->layerId, plain->id);
    EXPECT_EQ(Dump(), "10:\n10m: i100001\n");

    // The instance naming a layer goes to it.
    CInstance* b = Make(100002, 55.0f);
    // Set before attaching, this id outweighs the depth: 55 is overwritten with the plain layer's
    // 10.
    b->layerId = plain->id;
    RoomLayers_AttachInstance(&m_room, b);
    EXPECT_EQ(b->layerId, plain->id);
    EXPECT_EQ(b->depth, 10.0f);
    EXPECT_EQ(Dump(), "10: i100002\n10m: i100001\n");
}

TEST_F(LayerInstancesTest, ThreeInstancesShareOneManagedLayerThatGoesWithTheLastOfThem)
{
    CInstance* instances[] = {Attach(100001, 3.0f), Attach(100002, 3.0f), Attach(100003, 3.0f)};
    EXPECT_EQ(Dump(), "3m: i100003 i100002 i100001\n");
    // The managed layer goes once its last element is detached, so the dump ends empty, not as a
    // bare "3m:" line.
    for (CInstance* instance : instances)
        RoomLayers_DetachInstance(&m_room, instance);
    EXPECT_EQ(Dump(), "");
    EXPECT_EQ(instances[0]->layerId, kInstanceNoLayer);
    EXPECT_EQ(instances[0]->instanceFlags & kInstanceFlagOnLayer, 0u);
}

TEST_F(LayerInstancesTest, ASmallDepthChangeMovesTheLayerAndALargeOneMovesTheInstance)
{
    CInstance* i = Attach(100001, 0.0f);
    const int32_t layerId = i->layerId;
    // Truncates to 19, less than 20 away from the layer's 0, so the layer itself moves and keeps
    // its id.
    i->depth = 19.5f;
    RoomLayers_UpdateInstanceDepth(&m_room, i);
    EXPECT_EQ(i->layerId, layerId);
    EXPECT_EQ(RoomLayers_GetLayerDepth(&m_room, layerId), 19);

    i->depth = 39.0f; // 20 away from the layer's 19
    RoomLayers_UpdateInstanceDepth(&m_room, i);
    // At a distance of 20 the instance gets another layer, and the old managed one, left empty, is
    // removed.
    EXPECT_NE(i->layerId, layerId);
    EXPECT_EQ(RoomLayers_FindLayer(&m_room, layerId), nullptr);
    EXPECT_EQ(Dump(), "39m: i100001\n");

    // Unchanged truncated depth: nothing happens.
    i->depth = 39.7f;
    RoomLayers_UpdateInstanceDepth(&m_room, i);
    EXPECT_EQ(Dump(), "39m: i100001\n");
}

TEST_F(LayerInstancesTest, LoweringOntoAnotherManagedLayerKeepsTwoLayersRaisingMergesThem)
{
    Attach(100001, 10.0f);
    CInstance* mover = Attach(100002, 5.0f);
    // Raised from 5 to 10, the mover joins the managed layer already there, behind its element and
    // not in front as a fresh attach would put it.
    mover->depth = 10.0f;
    RoomLayers_UpdateInstanceDepth(&m_room, mover);
    EXPECT_EQ(Dump(), "10m: i100001 i100002\n");

    CInstance* lowered = Attach(100003, 15.0f);
    // Lowered from 15 to 10, the instance keeps a layer to itself, listed ahead of the other
    // managed one.
    lowered->depth = 10.0f;
    RoomLayers_UpdateInstanceDepth(&m_room, lowered);
    EXPECT_EQ(Dump(), "10m: i100003\n10m: i100001 i100002\n");
}

TEST_F(LayerInstancesTest, ASmallChangeOfAnInstanceSharingItsLayerMovesNothing)
{
    // The layer's single element is another instance's: nothing happens.
    CInstance* a = Attach(100001, 4.0f);
    CInstance* b = Make(100002, 4.0f);
    // Set by hand, so b claims the layer while no element there stands for it. Going from 4 to 6
    // is a small change, but moving the layer would carry a along.
    b->layerId = a->layerId;
    b->instanceFlags |= kInstanceFlagOnLayer;
    b->depth = 6.0f;
    RoomLayers_UpdateInstanceDepth(&m_room, b);
    EXPECT_EQ(Dump(), "4m: i100001\n");
}

TEST_F(LayerInstancesTest, DeactivatedListInstancesGoLastAndActiveOnesFirst)
{
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    RoomLayers_AddInstanceToLayer(&m_room, l, Make(100001, 0.0f));
    RoomLayers_AddInstanceToLayer(&m_room, l,
                                  Make(100002, 0.0f, kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList));
    RoomLayers_AddInstanceToLayer(&m_room, l, Make(100003, 0.0f));
    EXPECT_EQ(Dump(), "0: i100003 i100001 i100002\n");

    // Activation changes reposition: deactivated to the end, active to the front.
    CInstance* first = g_InstanceIdMap.Find(100003);
    first->instanceFlags |= kInstanceFlagDeactivated;
    RoomLayers_OnActivationChanged(&m_room, first);
    EXPECT_EQ(Dump(), "0: i100001 i100002 i100003\n");
    CInstance* back = g_InstanceIdMap.Find(100002);
    // The other flag, kInstanceFlagInDeactivatedList, stays set, and the instance still moves to
    // the front.
    back->instanceFlags &= ~kInstanceFlagDeactivated;
    RoomLayers_OnActivationChanged(&m_room, back);
    EXPECT_EQ(Dump(), "0: i100002 i100001 i100003\n");
}

TEST_F(LayerInstancesTest, MovingDeactivatedToTheEndReversesTheirOrder)
{
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    for (int32_t id = 100001; id <= 100004; ++id)
        RoomLayers_AddInstanceToLayer(&m_room, l, Make(id, 0.0f));
    EXPECT_EQ(Dump(), "0: i100004 i100003 i100002 i100001\n");
    // 100004 stands before 100002 now and after it once the pass is done; the active 100003 and
    // 100001 keep their order.
    g_InstanceIdMap.Find(100004)->instanceFlags |= kInstanceFlagDeactivated;
    g_InstanceIdMap.Find(100002)->instanceFlags |= kInstanceFlagDeactivated;
    RoomLayers_MoveDeactivatedToEnd(l);
    EXPECT_EQ(Dump(), "0: i100003 i100001 i100002 i100004\n");
    EXPECT_EQ(l->elements.count, 4);
    EXPECT_EQ(RoomLayers_ElementListHasCycle(l->elements.first), 0);
}

TEST_F(LayerInstancesTest, AddingTwiceAndRemovingFromAnotherLayerOnlyPrint)
{
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    CLayerRecord* other = RoomLayers_CreateLayer(&m_room, 1, nullptr);
    CInstance* i = Make(100001, 0.0f);
    RoomLayers_AddInstanceToLayer(&m_room, l, i);
    RoomLayers_AddInstanceToLayer(&m_room, l, i);
    // Neither this call nor the repeated add changes a list or the instance's layerId.
    RoomLayers_RemoveInstance(&m_room, other, i);
    EXPECT_EQ(m_console.text, "Attempting to add instance 100001 multiple times to a layer\n"
                              "Layer system integrity compromised, instance 100001 not on layer " +
                                  std::to_string(other->id) + "\n");
    EXPECT_EQ(Dump(), "0: i100001\n1:\n");
    EXPECT_EQ(i->layerId, l->id);

    RoomLayers_RemoveInstanceById(&m_room, l, 100001);
    EXPECT_EQ(Dump(), "0:\n1:\n"); // an unmanaged layer stays when emptied
    EXPECT_EQ(RoomLayers_GetInstanceLayerId(&m_room, 100001), -1);
}

TEST_F(LayerInstancesTest, WithTheLayerSystemOffNothingIsAttached)
{
    RoomLayers_ForceLayerSystem(0);
    CInstance* i = Attach(100001, 3.0f);
    EXPECT_EQ(i->layerId, kInstanceNoLayer);
    EXPECT_EQ(Dump(), "");
    RoomLayers_RoomStart(&m_room);
    EXPECT_EQ(Dump(), "");
}

TEST_F(LayerInstancesTest, RoomStartBindsPlacedElementsAttachesTheRestAndSortsDeactivatedLast)
{
    CLayerRecord* placed = RoomLayers_CreateLayer(&m_room, 100, "Instances");
    // These elements carry only an id, as their instances are made further down; the room-start
    // pass has to look them up. Front insertion leaves the list as deco, 100009, 100002, 100001.
    for (int32_t id : {100001, 100002})
    {
        InstanceElement* e = RoomLayers_NewInstanceElement();
        e->instanceId = id;
        RoomLayers_AddElement(&m_room, placed, e, false);
    }
    InstanceElement* missing = RoomLayers_NewInstanceElement();
    missing->instanceId = 100009; // no such instance: stays unbound
    RoomLayers_AddElement(&m_room, placed, missing, false);
    RoomLayers_AddElement(&m_room, placed, Sprite("deco"), false);

    Make(100001, 100.0f, kInstanceFlagDeactivated);
    Make(100002, 100.0f);
    Make(100003, -20.0f); // placed nowhere: a managed layer of its depth

    RoomLayers_RoomStart(&m_room);
    EXPECT_EQ(Dump(), "-20m: i100003\n100: sdeco i100009 i100002 i100001\n");
    EXPECT_EQ(g_InstanceIdMap.Find(100001)->layerId, placed->id);
    EXPECT_NE(g_InstanceIdMap.Find(100002)->instanceFlags & kInstanceFlagOnLayer, 0u);
    // An element whose id finds no instance stays in the list, so code walking a layer can meet
    // one that is not initialised.
    EXPECT_FALSE(missing->initialised);

    // Cleanup takes the layer link off instances that themselves stay in the id map.
    RoomLayers_CleanupRoom(&m_room);
    EXPECT_EQ(g_InstanceIdMap.Find(100002)->layerId, kInstanceNoLayer);
    EXPECT_EQ(g_InstanceIdMap.Find(100002)->instanceFlags & kInstanceFlagOnLayer, 0u);
}

TEST_F(LayerInstancesTest, BindingAPlacedElementDropsTheInstancesStaleElement)
{
    CLayerRecord* old = RoomLayers_CreateLayer(&m_room, 0, "old");
    CInstance* i = Make(100001, 0.0f);
    RoomLayers_AddInstanceToLayer(&m_room, old, i);
    CLayerRecord* target = RoomLayers_CreateLayer(&m_room, 5, "new");
    InstanceElement* e = RoomLayers_NewInstanceElement();
    e->instanceId = 100001;
    // Adding with true binds at once through the id. The instance's element in the old layer is
    // dropped, and that layer, being unmanaged, stays though empty.
    RoomLayers_AddElement(&m_room, target, e, true);
    EXPECT_EQ(e->instance, i);
    EXPECT_EQ(i->layerId, target->id);
    EXPECT_EQ(Dump(), "0:\n5: i100001\n");
}

} // namespace

// The layer list, layer ids, element order, finding, removal and the pools.
#include "tests/Files/Room/LayerTestSupport.h"

#include "Files/Code/ZkObjectBase.h"
#include "Files/Room/LayerProxy.h"

namespace
{

// Builds small layer lists in the fixture's room through the RoomLayers functions, then reads back
// order, ids, maps and pool records. Most tests compare against Dump, which prints one line per
// layer in list order: the depth, an m when the layer is managed, then its elements, i with an
// instance id or s with a sprite element's name. Tests that need a hook copy the current service
// table, replace one entry and set the whole table again, so the other hooks stay as the fixture
// left them.
class LayerSystemTest : public LayerTest
{
  protected:
    // An instance element of `id` on the layer, bound to a new instance.
    InstanceElement* PlaceInstance(CLayerRecord* layer, int32_t id, uint32_t flags = 0)
    {
        CInstance* instance = Make(id, static_cast<float>(layer->depth), flags);
        RoomLayers_AddInstanceToLayer(&m_room, layer, instance);
        // Adding the instance must have recorded its element under the instance id, since the map
        // entry is dereferenced without a check.
        return m_room.instanceElementMap.Find(id)->value;
    }
};

TEST_F(LayerSystemTest, LayersKeepDepthOrderAndEqualDepthsInCreationOrder)
{
    CLayerRecord* a = RoomLayers_CreateLayer(&m_room, 100, "a");
    CLayerRecord* b = RoomLayers_CreateLayer(&m_room, -5, "b");
    CLayerRecord* c = RoomLayers_CreateLayer(&m_room, 100, "c");
    CLayerRecord* d = RoomLayers_CreateLayer(&m_room, 50, nullptr);
    EXPECT_EQ(RoomLayers_GetLayerCount(&m_room), 4);
    // Ascending depth gives -5, 50, 100, 100; a comes before c because it was created first.
    const CLayerRecord* expected[] = {b, d, a, c};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(RoomLayers_GetLayerByIndex(&m_room, i), expected[i]) << i;
    EXPECT_EQ(RoomLayers_GetLayerByIndex(&m_room, 4), nullptr);
    EXPECT_EQ(RoomLayers_GetLayerByIndex(&m_room, -1), nullptr);
    EXPECT_EQ(RoomLayers_FindLayer(&m_room, c->id), c);
    // Of several layers at one depth the first in list order is returned. With the flag set the
    // same depth finds nothing, as neither a nor c was created as a managed layer.
    EXPECT_EQ(RoomLayers_FindLayerAtDepth(&m_room, 100, false), a);
    EXPECT_EQ(RoomLayers_FindLayerAtDepth(&m_room, 100, true), nullptr);
    EXPECT_EQ(RoomLayers_CheckDepthOrder(&m_room), 1);
}

TEST_F(LayerSystemTest, RunTimeLayerIdsFollowTheHighestLoadedId)
{
    // The highest loaded id belongs to no room, so it outlives m_room; the old value is kept here
    // and put back at the end so that later tests number their layers as before.
    const int32_t before = RoomLayers_GetLoadedLayerIdMax();
    RoomLayers_SetLoadedLayerIdMax(5000000);
    CLayerRecord* a = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    CLayerRecord* b = RoomLayers_CreateManagedLayer(&m_room, 0);
    EXPECT_GT(a->id, 5000000);
    EXPECT_EQ(b->id, a->id + 1);
    EXPECT_TRUE(b->managed);
    EXPECT_EQ(b->name, nullptr);
    RoomLayers_SetLoadedLayerIdMax(before);
}

TEST_F(LayerSystemTest, NamesMatchIgnoringCaseAndUnnamedLayersNever)
{
    // The unnamed layer sits first in the list, so each search below that walks the list has to
    // pass a null name before it reaches the named one.
    RoomLayers_CreateLayer(&m_room, 0, nullptr);
    CLayerRecord* named = RoomLayers_CreateLayer(&m_room, 1, "Ground_Tiles");
    EXPECT_EQ(RoomLayers_FindLayerByName(&m_room, "ground_TILES"), named);
    EXPECT_EQ(RoomLayers_FindLayerByName(&m_room, "ground"), nullptr);
    EXPECT_EQ(RoomLayers_FindLayerByName(&m_room, nullptr), nullptr);
    RoomLayers_SetLayerName(named, "Sky");
    EXPECT_EQ(RoomLayers_FindLayerByName(&m_room, "SKY"), named);
    EXPECT_EQ(RoomLayers_FindLayerByName(&m_room, "Ground_Tiles"), nullptr);
}

TEST_F(LayerSystemTest, DepthOfAMissingLayerAndOfALayerAtMinusOneAreBothMinusOne)
{
    // Since -1 is both a valid depth and the answer for a missing layer or room, a caller that
    // must tell them apart has to look the layer up, for example with RoomLayers_FindLayer.
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, -1, nullptr);
    EXPECT_EQ(RoomLayers_GetLayerDepth(&m_room, l->id), -1);
    EXPECT_EQ(RoomLayers_GetLayerDepth(&m_room, l->id + 1000), -1);
    EXPECT_EQ(RoomLayers_GetLayerDepth(nullptr, l->id), -1);
}

struct DepthChangeCase
{
    const char* name;
    int32_t newDepth;
    const char* expected; // the names in list order
};

TEST_F(LayerSystemTest, ADepthChangeMakesTheLayerFirstWhenLoweredAndLastWhenRaised)
{
    // M starts at 20, ahead of B at the same depth. The unchanged row shows that setting an equal
    // depth is not taken for a raise, which would put M behind B and give A B M C D.
    const DepthChangeCase cases[] = {
        {"lowered onto 10", 10, "M A B C D"},   {"raised onto 30", 30, "A B C D M"},  {"unchanged", 20, "A M B C D"},
        {"lowered below all", -7, "M A B C D"}, {"raised past all", 99, "A B C D M"},
    };
    for (const DepthChangeCase& c : cases)
    {
        // Each case starts from an empty room; otherwise the layers of the case before would still
        // be in the list and in the names gathered below.
        RoomLayers_TermState(&m_room);
        ASSERT_TRUE(RoomLayers_InitState(&m_room));
        RoomLayers_CreateLayer(&m_room, 10, "A");
        CLayerRecord* m = RoomLayers_CreateLayer(&m_room, 20, "M");
        RoomLayers_CreateLayer(&m_room, 20, "B");
        RoomLayers_CreateLayer(&m_room, 30, "C");
        RoomLayers_CreateLayer(&m_room, 30, "D");
        RoomLayers_SetLayerDepthById(&m_room, m->id, c.newDepth, false);
        std::string names;
        for (CLayerRecord* l = m_room.first; l != nullptr; l = l->next)
            names += std::string(names.empty() ? "" : " ") + l->name;
        EXPECT_EQ(names, c.expected) << c.name;
        EXPECT_EQ(RoomLayers_CheckDepthOrder(&m_room), 1) << c.name;
        EXPECT_EQ(m->depth, c.newDepth) << c.name;
    }
}

TEST_F(LayerSystemTest, RaisingAManagedLayerOntoAnotherMergesItsElementsAfterTheOthers)
{
    CLayerRecord* from = RoomLayers_CreateManagedLayer(&m_room, 5);
    CLayerRecord* into = RoomLayers_CreateManagedLayer(&m_room, 10);
    PlaceInstance(from, 100001);
    PlaceInstance(into, 100002);
    RoomLayers_AddElement(&m_room, from, Sprite("s"), true);
    // The id is copied out before the merge, because the merge takes this layer out of the room
    // and its record must not be read afterwards.
    const int32_t fromId = from->id;
    RoomLayers_SetLayerDepth(&m_room, from, 10, true);
    // The moved elements keep their own order, i100001 then the sprite, and follow i100002, which
    // was already on the target layer.
    EXPECT_EQ(Dump(), "10m: i100002 i100001 ss\n");
    EXPECT_EQ(RoomLayers_FindLayer(&m_room, fromId), nullptr);
    EXPECT_EQ(RoomLayers_GetLayerCount(&m_room), 1);
    // The layer id is held by the instance as well as by the room's records, so a merge has to
    // update both or the instance would name a layer that is gone.
    EXPECT_EQ(g_InstanceIdMap.Find(100001)->layerId, into->id);
    EXPECT_EQ(RoomLayers_GetInstanceLayerId(&m_room, 100001), into->id);
    EXPECT_EQ(into->elements.count, 3);
    // Joining two chains rewrites next links, and a wrong one could close a loop that would make
    // every later walk endless.
    EXPECT_EQ(RoomLayers_ElementListHasCycle(into->elements.first), 0);
}

TEST_F(LayerSystemTest, NoMergeWithoutTheFlagOrOntoAnUnmanagedLayer)
{
    CLayerRecord* a = RoomLayers_CreateManagedLayer(&m_room, 5);
    RoomLayers_CreateLayer(&m_room, 10, "plain");
    RoomLayers_SetLayerDepth(&m_room, a, 10, true);
    // The merge flag is set here, but the layer already at 10 is unmanaged, so both stay, the
    // raised one last among equals.
    EXPECT_EQ(Dump(), "10:\n10m:\n");
    CLayerRecord* b = RoomLayers_CreateManagedLayer(&m_room, 20);
    RoomLayers_SetLayerDepth(&m_room, b, 10, false);
    // A managed layer does stand at 10 this time, so only the cleared flag prevents the merge. The
    // lowered layer goes first among the three.
    EXPECT_EQ(Dump(), "10m:\n10:\n10m:\n");
}

TEST_F(LayerSystemTest, NewElementsGoAfterActiveInstancesAndBeforeOthers)
{
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    PlaceInstance(l, 100001);
    PlaceInstance(l, 100002);
    RoomLayers_AddElement(&m_room, l, Sprite("A"), false);
    RoomLayers_AddElement(&m_room, l, Sprite("B"), false);
    // Both groups grow at their front: 100002 was placed after 100001 and B after A, yet each
    // newer one is listed first. New sprites still stay behind the active instances.
    EXPECT_EQ(Dump(), "0: i100002 i100001 sB sA\n");

    // With a deactivated instance first, a new element becomes the first.
    CLayerRecord* d = RoomLayers_CreateLayer(&m_room, 1, nullptr);
    PlaceInstance(d, 100003, kInstanceFlagDeactivated);
    RoomLayers_AddElement(&m_room, d, Sprite("C"), false);
    EXPECT_EQ(Dump(), "0: i100002 i100001 sB sA\n1: sC i100003\n");
}

TEST_F(LayerSystemTest, AddingAtADepthUsesAnExistingLayerOrAManagedOne)
{
    SpriteElement* s = Sprite("x");
    // The last argument allows a managed layer to be created and the one before it asks for
    // initialisation. With neither set and no layer at 7, the element is left unplaced and can be
    // added again below.
    EXPECT_EQ(RoomLayers_AddElementAtDepth(&m_room, 7, s, false, false), -1);
    EXPECT_EQ(s->layer, nullptr);
    EXPECT_EQ(RoomLayers_GetLayerCount(&m_room), 0);

    const int32_t id = RoomLayers_AddElementAtDepth(&m_room, 7, s, true, true);
    EXPECT_GE(id, 0);
    EXPECT_TRUE(s->initialised);
    RoomLayers_CreateLayer(&m_room, 3, "plain");
    EXPECT_GE(RoomLayers_AddElementAtDepth(&m_room, 7, Sprite("y"), false, true), 0);
    EXPECT_GE(RoomLayers_AddElementAtDepth(&m_room, 3, Sprite("z"), false, false), 0);
    EXPECT_EQ(Dump(), "3: sz\n7m: sy sx\n");
    SpriteElement* unplaced = Sprite("w");
    // Without a room the creation flag does not help. The element stays with the caller, who has
    // to give the record back.
    EXPECT_EQ(RoomLayers_AddElementAtDepth(nullptr, 7, unplaced, false, true), -1);
    RoomLayers_FreeElementRecord(unplaced);
}

TEST_F(LayerSystemTest, ElementsAreFoundByIdThroughTheCacheAndByName)
{
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    const int32_t a = RoomLayers_AddElement(&m_room, l, Sprite("Tree"), false);
    const int32_t b = RoomLayers_AddElement(&m_room, l, Sprite("Rock"), false);
    CLayerRecord* found = nullptr;
    LayerElement* e = RoomLayers_FindElement(&m_room, a, &found);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(found, l);
    EXPECT_EQ(m_room.cachedElement, e);
    EXPECT_EQ(RoomLayers_FindElementByName(&m_room, "ROCK", nullptr)->id, b);
    EXPECT_EQ(CLayerRecord_FindElement(l, b)->id, b);
    EXPECT_EQ(CLayerRecord_FindElementByName(l, "tree")->id, a);

    RoomLayers_RemoveElementById(&m_room, a, false, false);
    // The cache holds a plain pointer, so removal has to clear it; otherwise the next lookup by
    // the same id could return a record already back in its pool.
    EXPECT_EQ(m_room.cachedElement, nullptr);
    EXPECT_EQ(RoomLayers_FindElement(&m_room, a, nullptr), nullptr);
    EXPECT_EQ(l->elements.count, 1);
}

TEST_F(LayerSystemTest, DestroyingALayerDestroysItsInstancesButFreeingTheRoomDoesNot)
{
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    PlaceInstance(l, 100001);
    // This element carries a reserved id instead of a real instance's, and the list of destroyed
    // ids below shows that no destroy call is made for it.
    InstanceElement* noDestroy = RoomLayers_NewInstanceElement();
    noDestroy->instanceId = kLayerInstanceIdNoDestroy;
    RoomLayers_AddElement(&m_room, l, noDestroy, false);
    RoomLayers_AddElement(&m_room, l, Sprite("s"), false);
    CLayerRecord* kept = RoomLayers_CreateLayer(&m_room, 1, nullptr);
    PlaceInstance(kept, 100002);

    const int32_t id = l->id;
    RoomLayers_DestroyLayer(&m_room, id);
    EXPECT_EQ(g_LayerTestDestroyed, std::vector<int32_t>{100001});
    // The fixture's destroy hook only notes the id, so the instance can still be found here and
    // its link to the layer checked as cut.
    CInstance* left = g_InstanceIdMap.Find(100001);
    EXPECT_EQ(left->layerId, kInstanceNoLayer);
    EXPECT_EQ(left->instanceFlags & kInstanceFlagOnLayer, 0u);
    EXPECT_EQ(RoomLayers_FindLayer(&m_room, id), nullptr);
    RoomLayers_DestroyLayer(&m_room, id); // a second time: nothing
    EXPECT_EQ(Dump(), "1: i100002\n");

    // Freeing the room detaches instance 100002 but does not destroy it: the list of destroyed ids
    // still has one entry.
    RoomLayers_FreeAll(&m_room);
    EXPECT_EQ(g_LayerTestDestroyed.size(), 1u);
    EXPECT_EQ(g_InstanceIdMap.Find(100002)->instanceFlags & kInstanceFlagOnLayer, 0u);
    EXPECT_EQ(m_room.count, 0);
    // Freeing also releases the map's table, so the maps must be set up again before the room can
    // record layers.
    EXPECT_EQ(m_room.layerMap.entries, nullptr);
    ASSERT_TRUE(RoomLayers_ResetMaps(&m_room));
    EXPECT_EQ(m_room.layerMap.capacity, kRoomLayerMapBuckets);
}

TEST_F(LayerSystemTest, ADestroyFromInsideTheLayersOwnDestructionDoesNothing)
{
    // The hook below is a lambda without captures, so the room and the layer id reach it through
    // statics.
    static CRoomLayers* s_room = nullptr;
    static int32_t s_layer = -1;
    s_room = &m_room;
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    s_layer = l->id;
    PlaceInstance(l, 100001);
    PlaceInstance(l, 100002);
    LayerServices services = RoomLayers_Services();
    services.destroyInstance = [](int32_t id)
    {
        g_LayerTestDestroyed.push_back(id);
        // This call comes while the outer destruction is still walking the layer's elements. It
        // has to return without effect, or an instance would be reported twice or a record freed
        // under the walk.
        RoomLayers_DestroyLayer(s_room, s_layer);
    };
    RoomLayers_SetServices(&services);
    RoomLayers_DestroyLayer(&m_room, s_layer);
    EXPECT_EQ(g_LayerTestDestroyed, (std::vector<int32_t>{100002, 100001}));
    EXPECT_EQ(RoomLayers_GetLayerCount(&m_room), 0);
}

TEST_F(LayerSystemTest, RecordsGoBackToTheirPoolFreshAndPoolsGrowByDoubling)
{
    std::vector<CLayerRecord*> taken;
    const int32_t free = RoomLayers_PoolFreeCount(0);
    // Taking one record more than are free empties the pool and forces exactly one growth.
    for (int32_t i = 0; i < free + 1; ++i)
        taken.push_back(RoomLayers_NewLayerRecord());
    // Empty pool: grew by its step; the step doubled for the next growth.
    EXPECT_GT(RoomLayers_PoolFreeCount(0), 0);
    for (CLayerRecord* l : taken)
    {
        // Each record is spoiled before it goes back, so one handed out again without a reset
        // could show id 77 or the managed mark below.
        l->id = 77;
        l->managed = 1;
        RoomLayers_FreeLayerRecord(l);
    }
    CLayerRecord* again = RoomLayers_NewLayerRecord();
    EXPECT_EQ(again->id, kLayerIdNone);
    EXPECT_EQ(again->managed, 0);
    EXPECT_EQ(again->visible, 1);
    EXPECT_EQ(again->shader, -1);
    EXPECT_EQ(again->beginScript.val, -1.0);
    EXPECT_EQ(RValue_Kind(&again->effect), static_cast<uint32_t>(kRValueUndefined));
    EXPECT_EQ(again->elements.ownership, kLayerListOwning);
    RoomLayers_FreeLayerRecord(again);

    SpriteElement* s = RoomLayers_NewSpriteElement();
    EXPECT_EQ(s->kind, kLayerElementSprite);
    EXPECT_EQ(s->sprite, -1);
    EXPECT_EQ(s->headDirection, 1.0f);
    EXPECT_EQ(s->colour, kLayerColourWhite);
    RoomLayers_FreeElementRecord(s);
}

TEST_F(LayerSystemTest, ACycleInAnElementChainIsDetected)
{
    LayerElement a{}, b{}, c{};
    a.next = &b;
    b.next = &c;
    EXPECT_EQ(RoomLayers_ElementListHasCycle(&a), 0);
    // The loop runs b, c, b and leaves out the head, so a check that only watched for a return to
    // the first element would miss it.
    c.next = &b;
    EXPECT_EQ(RoomLayers_ElementListHasCycle(&a), 1);
    EXPECT_EQ(RoomLayers_ElementListHasCycle(nullptr), 0);
}

TEST_F(LayerSystemTest, IdArraysOfTheRoomAppendRemoveAndKeepFxLayersUnique)
{
    RoomLayers_AddFxLayer(&m_room, 4);
    RoomLayers_AddFxLayer(&m_room, 4);
    RoomLayers_AddFxLayer(&m_room, 9);
    EXPECT_EQ(m_room.fxLayers.count, 2);
    RoomLayers_RemoveFxLayer(&m_room, 4);
    ASSERT_EQ(m_room.fxLayers.count, 1);
    EXPECT_EQ(m_room.fxLayers.ids[0], 9);
    RoomLayers_ClearFxLayers(&m_room);
    EXPECT_EQ(m_room.fxLayers.count, 0);
    for (int32_t id : {1, 2, 3})
        RoomLayers_AddSequenceElement(&m_room, id);
    // Removal moves the last id into the gap: 1, 2, 3 becomes 3, 2. The order of adding is not
    // kept, and a forward walk by index that removes as it goes would step over the moved id.
    RoomLayers_RemoveSequenceElement(&m_room, 1);
    ASSERT_EQ(m_room.sequenceElements.count, 2);
    EXPECT_EQ(m_room.sequenceElements.ids[0], 3);
}

TEST_F(LayerSystemTest, ASequenceElementThatGetsNoSequenceInstanceStaysUninitialised)
{
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    SequenceElement* s = RoomLayers_NewSequenceElement();
    RoomLayers_AddElement(&m_room, l, s, true);
    EXPECT_FALSE(s->initialised);
    // The fixture's services supply no sequence instance, so initialisation stops with this
    // message; the element stays on its layer and can be initialised later, as the next call does.
    EXPECT_EQ(m_console.text, "Couldn't create new sequence instance for layer element\n");

    LayerServices services = RoomLayers_Services();
    services.createSequenceInstance = [](SequenceElement*) { return 42; };
    RoomLayers_SetServices(&services);
    RoomLayers_InitElement(&m_room, l, s);
    EXPECT_TRUE(s->initialised);
    EXPECT_EQ(s->sequenceInstance, 42);
    ASSERT_EQ(m_room.sequenceElements.count, 1);
    RoomLayers_CleanupRoom(&m_room);
    // Cleaning up the room ends the sequence instance but keeps the element on its layer, so its
    // record can still be read here.
    EXPECT_FALSE(s->initialised);
    EXPECT_EQ(m_room.sequenceElements.count, 0);
}

} // namespace

namespace
{

// Sprite 3 is timed by a sequence of 4 keyframes at times 0, 10, 20, 30,
// each 10 long; no other sprite is.
int32_t FrameKeys(int32_t sprite, int32_t key, float* time, float* length)
{
    if (sprite != 3)
        return 0;
    // For a key outside 0 to 3 the outputs stay untouched, yet the count of 4 is still returned,
    // so the count can be had without a valid key.
    if (key >= 0 && key < 4)
    {
        *time = 10.0f * static_cast<float>(key);
        *length = 10.0f;
    }
    return 4;
}

TEST_F(LayerSystemTest, ASpriteFrameWrapsIntoItsSequenceKeyframes)
{
    LayerServices services = RoomLayers_Services();
    services.spriteFrameKeys = FrameKeys;
    RoomLayers_SetServices(&services);
    SpriteElement* s = Sprite("s");
    s->sprite = 3;
    // Adding the 4 keyframes to -1.5 gives 2.5. Keyframe 2 starts at 20 and lasts 10, so half of
    // it puts the head at 20 + 0.5 * 10 = 25.
    SpriteElement_SetFrame(s, -1.5f); // wraps to 2.5
    EXPECT_FLOAT_EQ(s->imageIndex, 2.5f);
    EXPECT_FLOAT_EQ(s->headPosition, 25.0f);
    // Sprite 4 has no keyframes, so there is nothing to wrap into: 9 is stored as it is and the
    // head stays at 25.
    s->sprite = 4;
    SpriteElement_SetFrame(s, 9.0f);
    EXPECT_FLOAT_EQ(s->imageIndex, 9.0f);
    EXPECT_FLOAT_EQ(s->headPosition, 25.0f);
    RoomLayers_FreeElementRecord(s);
}

// A script may hand any number: one that is not finite picks no keyframe
// (and reaches no conversion to an integer).
TEST_F(LayerSystemTest, ASpriteFrameThatIsNoFiniteNumberLeavesTheSequenceHead)
{
    LayerServices services = RoomLayers_Services();
    services.spriteFrameKeys = FrameKeys;
    RoomLayers_SetServices(&services);
    SpriteElement* s = Sprite("s");
    s->sprite = 3;
    s->headPosition = 7.0f;
    for (const float frame : {__builtin_nanf(""), __builtin_inff(), -__builtin_inff()})
    {
        SpriteElement_SetFrame(s, frame);
        EXPECT_EQ(s->headPosition, 7.0f);
    }
    // The frame itself is stored even when it is not finite. Only the last value is compared,
    // since a NaN never equals itself and would fail such a check inside the loop.
    EXPECT_EQ(s->imageIndex, -__builtin_inff());
    RoomLayers_FreeElementRecord(s);
}

TEST_F(LayerSystemTest, AnObjectValueOnALiveLayerGetsAProxyThatGoesWithTheLayer)
{
    // This second room plays the live one, while the fixture's room serves as the template it is
    // copied from.
    CRoomLayers live{};
    ASSERT_TRUE(RoomLayers_InitState(&live));
    CLayerRecord* templ = RoomLayers_CreateLayer(&m_room, 0, "fx");
    ZkObjectBase* object = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    templ->effect = RValue_MakeKind(kRValueObject);
    templ->effect.ptr = object;
    RoomLayers_CopyFrom(&live, &m_room);
    ASSERT_EQ(live.count, 1);
    EXPECT_NE(live.first->proxy, nullptr);
    // The copy refers to the same object rather than to a clone, so the object must outlive both
    // layers' use of it.
    EXPECT_EQ(live.first->effect.ptr, object);
    EXPECT_EQ(templ->proxy, nullptr); // set directly, not through a store
    RoomLayers_TermState(&live);
    // The template layer still refers to the object, so its value is cleared before the delete;
    // the room's later teardown would otherwise meet a dangling pointer.
    templ->effect = RValue_MakeUndefined();
    ZkObjectBase_Unregister(object);
    delete object;
}

} // namespace

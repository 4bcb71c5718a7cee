// The layer built-ins over instances on layers: asking for them, moving them
// (or recording them in a stored room), destroying them and changing their
// activation.
#include "tests/Files/Room/LayerBuiltinsFixture.h"

#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"

namespace
{

// Calls by name the built-ins that query, move, destroy, activate and deactivate instances on
// layers, then checks the value returned, the console text or raised error, and what the room
// holds afterwards. The tests build layers and instances directly through the room functions, run
// the built-in, and read the effect back with Dump, instance fields or a second built-in. They
// share process-wide state: the object table, the layer services, the list of destroyed ids and
// the activation list. The base fixture sets the services again for the next test, while the
// activation list is emptied by the teardown here.
class LayerBuiltinsInstancesTest : public LayerBuiltinsTest
{
  protected:
    void TearDown() override
    {
        // The list belongs to the instance loop, not to the fixture, so instances queued by one
        // test would still be on it in the next and spoil the Listed checks.
        InstancePendingList_Clear(InstanceLoop_ActivationList());
        LayerBuiltinsTest::TearDown();
    }

    // Whether the instance is on the activation list.
    static bool Listed(const CInstance* instance)
    {
        return InstancePendingList_Contains(InstanceLoop_ActivationList(), instance);
    }
};

TEST_F(LayerBuiltinsInstancesTest, AWrongArgumentCountRaisesTheFunctionsOwnMessage)
{
    // The counts lie on both sides of what is accepted: layer_has_instance takes two and gets 3,
    // layer_add_instance takes two and gets 1. Getting the count message also shows that the count
    // is checked before a layer is looked up, since a failed lookup has a text of its own.
    const CountCase cases[] = {
        {"layer_destroy_instances", 0, "layer_destroy_instances() - takes one argument"},
        {"layer_add_instance", 1, "layer_add_instance() - wrong number of arguments"},
        {"layer_has_instance", 3, "layer_has_instance() - wrong number of arguments"},
        {"instance_activate_layer", 0, "instance_activate_layer() - wrong number of arguments"},
        {"instance_deactivate_layer", 2, "instance_deactivate_layer() - wrong number of arguments"},
        {"layer_instance_get_instance", 0, "layer_instance_get_instance() - wrong number of arguments"},
    };
    ExpectCountMessages(cases);
}

TEST_F(LayerBuiltinsInstancesTest, LayerHasInstanceAnswersOneOrLeavesMinusOneNeverZero)
{
    Object_ResetTable();
    const int32_t parent = Object_AddInternal();
    const int32_t child = Object_AddInternal();
    const int32_t other = Object_AddInternal();
    // The link is made by hand in both its forms, index and pointer, so the relation holds
    // whichever of the two a lookup follows.
    Object_Get(child)->parentIndex = parent;
    Object_Get(child)->parent = Object_Get(parent);

    CLayerRecord* a = RoomLayers_CreateLayer(&m_room, 0, "a");
    CLayerRecord* b = RoomLayers_CreateLayer(&m_room, 1, "b");
    CInstance* onA = OnLayer(100001, a);
    CInstance* onB = OnLayer(100002, b);
    onA->objectIndex = child;
    onB->objectIndex = other;
    // The number may be an instance id or an object index. 100002 exists but stands on "b", so the
    // answer is a silent -1; 100999 is no instance at all, which gives the same -1 with a console
    // line. The object `other` does have an instance, but not on "a", so it also gives -1.
    const struct
    {
        double value;
        double result;
        const char* log;
    } cases[] = {
        {100001, 1, ""},
        {100002, -1, ""}, // on another layer
        {100999, -1, "layer_has_instance() - could not find specified instance\n"},
        {double(child), 1, ""},
        {double(parent), 1, ""}, // through the child's parent
        {double(other), -1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Console text accumulates over calls, so without this a quiet case after 100999 would
        // still see that case's line.
        m_console.text.clear();
        EXPECT_EQ(Real(Call("layer_has_instance", {S("a"), R(c.value)})), c.result);
        EXPECT_EQ(m_console.text, c.log);
    }
    m_console.text.clear();
    // The instance is a good one here, so the message can only be about the layer.
    EXPECT_EQ(Real(Call("layer_has_instance", {S("none"), R(100001)})), -1.0);
    EXPECT_EQ(m_console.text, "layer_has_instance() - could not find specified layer in current room\n");
    // Neither instance may go on naming an object once the table is freed.
    onA->objectIndex = -1;
    onB->objectIndex = -1;
    Object_FreeAll();
}

TEST_F(LayerBuiltinsInstancesTest, LayerAddInstanceMovesALiveInstanceBetweenLayers)
{
    CLayerRecord* a = RoomLayers_CreateLayer(&m_room, 0, "a");
    RoomLayers_CreateLayer(&m_room, 5, "b");
    CInstance* instance = OnLayer(100001, a);
    // The instance was made at the depth of "a", 0. The move has to unlink it there, link it on
    // "b" and give it the depth of "b", 5.
    Call("layer_add_instance", {S("b"), R(100001)});
    EXPECT_EQ(Real(Call("layer_has_instance", {S("b"), R(100001)})), 1.0);
    EXPECT_EQ(Real(Call("layer_has_instance", {S("a"), R(100001)})), -1.0);
    EXPECT_EQ(instance->depth, 5.0f);
    EXPECT_EQ(Dump(), "0:\n5: i100001\n");

    // An instance whose recorded layer is gone is simply put on the new one.
    instance = Make(100002, 0.0f, kInstanceFlagOnLayer);
    // No layer has the id 9999, yet the flag says the instance is on one, so there is no old layer
    // to unlink it from. The call must still link it and overwrite the stale id.
    instance->layerId = 9999;
    Call("layer_add_instance", {S("a"), R(100002)});
    EXPECT_EQ(instance->layerId, a->id);
    EXPECT_EQ(Dump(), "0: i100002\n5: i100001\n");
}

TEST_F(LayerBuiltinsInstancesTest, LayerAddInstanceRaisesForAMissingLayerOrInstance)
{
    RoomLayers_CreateLayer(&m_room, 0, "a");
    Make(100001, 0.0f);
    // The first row pairs a good instance with a missing layer, the others a good layer with an id
    // that has no instance, so the two messages cannot stand in for each other.
    const struct
    {
        const char* layer;
        double instance;
        const char* message;
    } cases[] = {
        {"none", 100001, "layer_add_instance() - could not find specified layer in current room"},
        {"a", 100002, "layer_add_instance() - could not find specified instance"},
        {"a", -5, "layer_add_instance() - could not find specified instance"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuntimeErrorOf([&] { Call("layer_add_instance", {S(c.layer), R(c.instance)}); }), c.message);
    // The failed calls linked nothing: the layer is still empty.
    EXPECT_EQ(Dump(), "0:\n");
}

TEST_F(LayerBuiltinsInstancesTest, InAStoredTargetRoomAnInstanceElementIsRecordedAndStartsWhenTheRoomIsEntered)
{
    RoomLayers_CreateLayer(&m_room, 0, "live");
    CLayerRecord* first = RoomLayers_CreateLayer(&m_stored, 0, "first");
    RoomLayers_CreateLayer(&m_stored, 7, "second");
    // From here names are looked up in the stored room, which alone has "first" and "second". No
    // instance with either id exists yet; in the live room that would raise an error, but here the
    // id alone is recorded.
    Call("layer_set_target_room", {R(kStoredRoom)});
    Call("layer_add_instance", {S("first"), R(100001)});
    Call("layer_add_instance", {S("second"), R(100001)}); // replaces the first record
    Call("layer_add_instance", {S("first"), R(100002)});
    // The last built-in call of this test has to look in the live room again.
    Call("layer_reset_target_room");

    EXPECT_EQ(Dump(), "0:\n");
    std::string stored;
    for (const CLayerRecord* l = m_stored.first; l != nullptr; l = l->next)
        for (const LayerElement* e = l->elements.first; e != nullptr; e = e->next)
        {
            // The cast holds because only instance elements were put into the stored room.
            const InstanceElement* ie = static_cast<const InstanceElement*>(e);
            // Gives "depth:id", with "+" for an initialised element and "*" for one bound to an
            // instance. The expected text has neither mark, so the records are still waiting for
            // the room to start.
            stored += std::to_string(l->depth) + ":" + std::to_string(ie->instanceId) + (ie->initialised ? "+" : "") +
                      (ie->instance != nullptr ? "*" : "") + " ";
        }
    EXPECT_EQ(stored, "0:100002 7:100001 ");
    EXPECT_EQ(first->elements.count, 1);

    // Entering the room binds the recorded element to the live instance.
    CInstance* entered = Make(100001, 0.0f);
    // The live instance 100001 has to exist before RoomStart, which binds the copied record to it
    // by id.
    RoomLayers_CopyFrom(&m_room, &m_stored);
    RoomLayers_RoomStart(&m_room);
    EXPECT_EQ(Real(Call("layer_has_instance", {S("second"), R(100001)})), 1.0);
    // The layer is looked up afresh because the layers made above belong to the stored room, not
    // to the live one.
    EXPECT_EQ(entered->layerId, RoomLayers_FindLayerByName(&m_room, "second")->id);
}

// Each element of the layer gets the change, wherever it stands: before a
// flush the elements' order says nothing of their instances' flags (the
// pause menu's controller, kept active by instance_deactivate_all(true),
// stands among the menu's other instances).
TEST_F(LayerBuiltinsInstancesTest, ActivatingALayerActivatesEachDeactivatedInstanceOnIt)
{
    CLayerRecord* layer = RoomLayers_CreateLayer(&m_room, 0, "l");
    // Added at the head, so the list runs d, c, b, a.
    CInstance* a = OnLayer(100001, layer, kInstanceFlagDeactivated);
    CInstance* b = OnLayer(100002, layer, kInstanceFlagDeactivated);
    CInstance* c = OnLayer(100003, layer);
    CInstance* d = OnLayer(100004, layer, kInstanceFlagDeactivated);
    // The sprite goes in last and so stands at the head: the walk meets an element that is no
    // instance before it reaches d.
    RoomLayers_AddElement(&m_room, layer, Sprite("s"), false);

    EXPECT_EQ(Real(Call("instance_activate_layer", {S("l")})), 0.0);
    for (CInstance* i : {a, b, d})
    {
        EXPECT_EQ(i->instanceFlags & kInstanceFlagDeactivated, 0u) << i->id;
        EXPECT_TRUE(Listed(i)) << i->id;
    }
    // c was active already. Only instances whose state changes are queued, so it stays off the
    // list.
    EXPECT_FALSE(Listed(c));

    // A marked instance is left alone.
    InstancePendingList_Clear(InstanceLoop_ActivationList());
    // Being deactivated, d would qualify, so only the destroyed mark can keep it out. The list was
    // emptied first because d was still on it from the call above.
    d->instanceFlags |= kInstanceFlagDeactivated | kInstanceFlagDestroyed;
    Call("instance_activate_layer", {S("l")});
    EXPECT_NE(d->instanceFlags & kInstanceFlagDeactivated, 0u);
    EXPECT_FALSE(Listed(d));
    // The mark was set by hand and not by destroying the instance, so it is taken off again before
    // teardown.
    d->instanceFlags &= ~kInstanceFlagDestroyed;
}

TEST_F(LayerBuiltinsInstancesTest, DeactivatingALayerDeactivatesEachActiveInstanceOnIt)
{
    CLayerRecord* layer = RoomLayers_CreateLayer(&m_room, 0, "l");
    CInstance* a = OnLayer(100001, layer);
    CInstance* b = OnLayer(100002, layer, kInstanceFlagDeactivated);
    CInstance* c = OnLayer(100003, layer);
    CInstance* d = OnLayer(100004, layer);
    // The list runs d, c, b, a. A walk that stopped at b, which is inactive already, would leave a
    // active.
    EXPECT_EQ(Real(Call("instance_deactivate_layer", {R(layer->id)})), 0.0);
    for (CInstance* i : {a, c, d})
    {
        EXPECT_NE(i->instanceFlags & kInstanceFlagDeactivated, 0u) << i->id;
        EXPECT_TRUE(Listed(i)) << i->id;
    }
    EXPECT_FALSE(Listed(b));
}

TEST_F(LayerBuiltinsInstancesTest, LayerDestroyInstancesDestroysEachInstanceAndKeepsTheOtherElements)
{
    CLayerRecord* layer = RoomLayers_CreateLayer(&m_room, 0, "l");
    OnLayer(100001, layer);
    RoomLayers_AddElement(&m_room, layer, Sprite("s"), false);
    OnLayer(100002, layer);
    Call("layer_destroy_instances", {S("l")});
    // Elements are added at the head, so the instance added last goes first. The fixture's service
    // only notes the id, so it is the built-in that removes the elements from the layer.
    EXPECT_EQ(g_LayerTestDestroyed, (std::vector<int32_t>{100002, 100001}));
    EXPECT_EQ(Dump(), "0: ss\n");

    Call("layer_destroy_instances", {S("none")});
    EXPECT_EQ(m_console.text, "layer_destroy_instances() - can't find specified layer\n");
}

// An instance's Destroy event (once) that destroys the layer being emptied
// and makes a new layer, from the record just given back, with an instance
// of its own.
bool g_destroyEventArmed = false;

TEST_F(LayerBuiltinsInstancesTest, LayerDestroyInstancesStopsWhenADestroyEventDestroysTheLayer)
{
    CLayerRecord* layer = RoomLayers_CreateLayer(&m_room, 0, "l");
    OnLayer(100001, layer);
    OnLayer(100002, layer);
    g_destroyEventArmed = true;
    // Starting from the services in place keeps the room lookups working; only the destroy call is
    // replaced.
    LayerServices services = RoomLayers_Services();
    services.destroyInstance = [](int32_t id)
    {
        g_LayerTestDestroyed.push_back(id);
        if (!g_destroyEventArmed)
            return;
        // Disarmed before the layer is destroyed, because that destroys 100001 through this same
        // service. The nested call then only notes its id and returns, instead of looking for a
        // layer "l" that is on its way out.
        g_destroyEventArmed = false;
        CRoomLayers* room = g_LayerBuiltinsLive;
        RoomLayers_DestroyLayer(room, RoomLayers_FindLayerByName(room, "l")->id);
        CInstance* instance = CInstance_New(100003, -1, false, 0.0f, 0.0f);
        instance->SetId(100003, true);
        RoomLayers_AddInstanceToLayer(room, RoomLayers_CreateLayer(room, 5, "n"), instance);
    };
    RoomLayers_SetServices(&services);
    const int32_t freeInstanceRecords = RoomLayers_PoolFreeCount(kLayerElementInstance);

    Call("layer_destroy_instances", {S("l")});
    // Each element of "l" went once; the new layer keeps its instance.
    EXPECT_EQ(g_LayerTestDestroyed, (std::vector<int32_t>{100002, 100001}));
    EXPECT_EQ(Dump(), "5: i100003\n");
    // Two records come back from "l" and the new instance takes one: 2 - 1 = 1. A record given
    // back twice would make the count too high.
    EXPECT_EQ(RoomLayers_PoolFreeCount(kLayerElementInstance), freeInstanceRecords + 1);
    // A record that was put in the pool twice could be handed out twice, and then a and b would be
    // the same.
    InstanceElement* a = RoomLayers_NewInstanceElement();
    InstanceElement* b = RoomLayers_NewInstanceElement();
    EXPECT_NE(a, b);
    RoomLayers_FreeElementRecord(b);
    // If they are the same record, the test must not give it back twice itself.
    if (a != b)
        RoomLayers_FreeElementRecord(a);
}

TEST_F(LayerBuiltinsInstancesTest, LayerInstanceGetInstanceReadsOnlyInstanceElements)
{
    CLayerRecord* layer = RoomLayers_CreateLayer(&m_room, 0, "l");
    OnLayer(100001, layer);
    const int32_t sprite = RoomLayers_AddElement(&m_room, layer, Sprite("s"), false);
    // The built-in takes an element id, not an instance id, so the element is found through the
    // map keyed by instance id.
    const int32_t instanceElement = m_room.instanceElementMap.Find(100001)->value->id;
    // An element of another kind and an id with no element give the same -4, and neither prints a
    // line.
    const struct
    {
        double element;
        double result;
    } cases[] = {{double(instanceElement), 100001}, {double(sprite), -4}, {99999, -4}};
    for (const auto& c : cases)
        EXPECT_EQ(Real(Call("layer_instance_get_instance", {R(c.element)})), c.result) << c.element;
    EXPECT_EQ(m_console.text, "");
}

} // namespace

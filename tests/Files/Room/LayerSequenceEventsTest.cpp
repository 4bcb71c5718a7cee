// Sequence elements whose instance events run scripts: the Create event
// comes once the element and the room hold the instance's id, and the
// scripts of Create and Clean-up events may remove elements while the room
// starts or ends them; every walk finds its elements again by id.
#include "tests/Files/Room/LayerTestSupport.h"

#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerTypes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kFirstInstance = 100;

// What the hooks do and saw.
struct Hooks
{
    CRoomLayers* room = nullptr;
    int32_t nextInstance = kFirstInstance;
    int32_t removeOnEvent = -1;         // an element id the next event removes
    int32_t destroyOnEvent = -1;        // a layer id the next event destroys
    CLayerRecord* startOnEnd = nullptr; // a layer the next end event starts a sequence on...
    int32_t destroyOnItsEnd = -1;       // ...whose own end destroys the layer of this id
    std::string seen;
};
Hooks g_hooks;

bool Holds(const LayerIdArray& ids, int32_t id)
{
    return std::find(ids.ids, ids.ids + ids.count, id) != ids.ids + ids.count;
}

// The element of instance `instance`, as the event sees it.
const SequenceElement* ElementOf(int32_t instance)
{
    for (CLayerRecord* layer = g_hooks.room->first; layer != nullptr; layer = layer->next)
    {
        for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
        {
            const auto* s = e->kind == kLayerElementSequence ? static_cast<const SequenceElement*>(e) : nullptr;
            if (s != nullptr && s->sequenceInstance == instance)
                return s;
        }
    }
    return nullptr;
}

void RemoveOnEvent()
{
    const int32_t id = g_hooks.removeOnEvent;
    g_hooks.removeOnEvent = -1;
    if (id >= 0)
        RoomLayers_RemoveElementById(g_hooks.room, id, false, false);
    const int32_t layerId = g_hooks.destroyOnEvent;
    g_hooks.destroyOnEvent = -1;
    if (layerId >= 0)
        RoomLayers_DestroyLayer(g_hooks.room, layerId);
}

void StartOnEnd()
{
    CLayerRecord* layer = g_hooks.startOnEnd;
    g_hooks.startOnEnd = nullptr;
    if (layer == nullptr)
        return;
    RoomLayers_AddElement(g_hooks.room, layer, RoomLayers_NewSequenceElement(), true);
    g_hooks.destroyOnEvent = g_hooks.destroyOnItsEnd;
}

// Free records of the sequence-element pool and of the layer pool.
struct PoolCounts
{
    int32_t sequences = RoomLayers_PoolFreeCount(kLayerElementSequence);
    int32_t layers = RoomLayers_PoolFreeCount(0);
};

class LayerSequenceEventsTest : public LayerTest
{
  protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        g_hooks = Hooks{};
        g_hooks.room = &m_room;
        LayerServices services = RoomLayers_Services();
        services.createSequenceInstance = [](SequenceElement*) { return g_hooks.nextInstance++; };
        services.sequenceCreateEvent = [](int32_t instance)
        {
            const SequenceElement* element = ElementOf(instance);
            g_hooks.seen += "create " + std::to_string(instance);
            if (element != nullptr && Holds(g_hooks.room->sequenceElements, element->id))
                g_hooks.seen += " recorded";
            g_hooks.seen += ";";
            RemoveOnEvent();
        };
        services.destroySequenceInstance = [](int32_t instance)
        {
            g_hooks.seen += "end " + std::to_string(instance) + ";";
            RemoveOnEvent();
            StartOnEnd();
        };
        RoomLayers_SetServices(&services);
        m_layer = RoomLayers_CreateLayer(&m_room, 0, "show");
    }

    int32_t AddSequence(bool start)
    {
        SequenceElement* element = RoomLayers_NewSequenceElement();
        element->sequence = 0;
        return RoomLayers_AddElement(&m_room, m_layer, element, start);
    }

    CLayerRecord* m_layer = nullptr;
};

TEST_F(LayerSequenceEventsTest, TheCreateEventComesOnceTheElementAndTheRoomHoldTheInstance)
{
    AddSequence(true);
    EXPECT_EQ(g_hooks.seen, "create 100 recorded;");
}

TEST_F(LayerSequenceEventsTest, ACreateEventThatRemovesItsElementEndsTheInstanceAndKeepsTheId)
{
    const int32_t expectedId = AddSequence(true) + 1; // ids count up
    g_hooks.seen.clear();
    g_hooks.removeOnEvent = expectedId;
    EXPECT_EQ(AddSequence(true), expectedId);
    EXPECT_EQ(g_hooks.seen, "create 101 recorded;end 101;");
    EXPECT_EQ(RoomLayers_FindElement(&m_room, expectedId, nullptr), nullptr);
    EXPECT_FALSE(Holds(m_room.sequenceElements, expectedId));
    EXPECT_EQ(m_layer->elements.count, 1);
}

TEST_F(LayerSequenceEventsTest, StartingTheRoomSkipsAnElementAnEarlierCreateEventRemoved)
{
    AddSequence(false);
    const int32_t second = AddSequence(false);
    AddSequence(false);
    g_hooks.removeOnEvent = second;
    RoomLayers_RoomStart(&m_room);
    EXPECT_EQ(g_hooks.seen, "create 100 recorded;create 101 recorded;");
    EXPECT_EQ(m_layer->elements.count, 2);
    EXPECT_EQ(m_room.sequenceElements.count, 2);
}

TEST_F(LayerSequenceEventsTest, EndingTheRoomSkipsAnElementAnEarlierCleanUpRemoved)
{
    AddSequence(true);
    const int32_t second = AddSequence(true);
    AddSequence(true);
    g_hooks.seen.clear();
    g_hooks.removeOnEvent = second;
    RoomLayers_CleanupRoom(&m_room);
    // Newer elements come first; the second element's clean-up ran as it
    // was removed.
    EXPECT_EQ(g_hooks.seen, "end 102;end 101;end 100;");
    EXPECT_EQ(m_room.sequenceElements.count, 0);
}

TEST_F(LayerSequenceEventsTest, ACleanUpThatRemovesItsOwnElementEndsTheInstanceOnce)
{
    const int32_t first = AddSequence(true);
    g_hooks.seen.clear();
    g_hooks.removeOnEvent = first;
    RoomLayers_CleanupRoom(&m_room);
    EXPECT_EQ(g_hooks.seen, "end 100;");
    EXPECT_EQ(m_layer->elements.count, 0);
}

TEST_F(LayerSequenceEventsTest, FreeingTheRoomEndsTheInstancesBeforeAnyRecordIsFreed)
{
    const int32_t first = AddSequence(true);
    AddSequence(true);
    g_hooks.seen.clear();
    g_hooks.removeOnEvent = first; // by the newer element's clean-up
    RoomLayers_FreeAll(&m_room);
    EXPECT_EQ(g_hooks.seen, "end 101;end 100;");
    EXPECT_EQ(m_room.first, nullptr);
    ASSERT_TRUE(RoomLayers_ResetMaps(&m_room));
}

// Each record went back to its pool once: a record given back twice would
// come out of the pool twice, for two elements at once.
void ExpectReturnedOnce(const PoolCounts& before, int32_t sequences, int32_t layers)
{
    EXPECT_EQ(RoomLayers_PoolFreeCount(kLayerElementSequence), before.sequences + sequences);
    EXPECT_EQ(RoomLayers_PoolFreeCount(0), before.layers + layers);
    SequenceElement* a = RoomLayers_NewSequenceElement();
    SequenceElement* b = RoomLayers_NewSequenceElement();
    EXPECT_NE(a, b);
    RoomLayers_FreeElementRecord(b);
    if (a != b)
        RoomLayers_FreeElementRecord(a);
}

// The ways an element is removed, each followed by the destruction of an
// emptied managed layer.
struct RemovalCase
{
    const char* name;
    void (*remove)(CRoomLayers* room, int32_t elementId);
};
const RemovalCase kRemovals[] = {
    {"by id", [](CRoomLayers* room, int32_t id) { RoomLayers_RemoveElementById(room, id, true, false); }},
    {"by id keeping the layer",
     [](CRoomLayers* room, int32_t id) { RoomLayers_RemoveElementById(room, id, false, false); }},
    {"as the built-ins do", [](CRoomLayers* room, int32_t id) { LayerArgs_DestroyElement(room, RValue_MakeReal(id)); }},
};

TEST_F(LayerSequenceEventsTest, ACleanUpThatDestroysTheLayerOfTheElementBeingRemovedFreesEachRecordOnce)
{
    for (const RemovalCase& c : kRemovals)
    {
        SCOPED_TRACE(c.name);
        CLayerRecord* layer = RoomLayers_CreateManagedLayer(&m_room, 10);
        const int32_t layerId = layer->id;
        const int32_t instance = g_hooks.nextInstance;
        const int32_t removed = RoomLayers_AddElement(&m_room, layer, RoomLayers_NewSequenceElement(), true);
        RoomLayers_AddElement(&m_room, layer, RoomLayers_NewSequenceElement(), true);
        g_hooks.seen.clear();
        const PoolCounts before;
        g_hooks.destroyOnEvent = layerId;
        c.remove(&m_room, removed);
        // The removed element ends once; the layer's destruction ends the
        // other one.
        EXPECT_EQ(g_hooks.seen, "end " + std::to_string(instance) + ";end " + std::to_string(instance + 1) + ";");
        EXPECT_EQ(RoomLayers_FindLayer(&m_room, layerId), nullptr);
        EXPECT_EQ(m_room.count, 1); // the fixture's own layer
        EXPECT_EQ(m_room.sequenceElements.count, 0);
        ExpectReturnedOnce(before, 2, 1);
    }
}

TEST_F(LayerSequenceEventsTest, DestroyingALayerWhoseCleanUpsRemoveItsElementsOrItEndsEachElementOnce)
{
    const int32_t first = AddSequence(true);
    const int32_t second = AddSequence(true);
    AddSequence(true);
    g_hooks.seen.clear();
    const PoolCounts before;
    // The first clean-up removes another element of the layer and, through
    // the destruction flag, the layer once more.
    g_hooks.removeOnEvent = first;
    g_hooks.destroyOnEvent = m_layer->id;
    RoomLayers_DestroyLayer(&m_room, m_layer->id);
    EXPECT_EQ(g_hooks.seen, "end 102;end 100;end 101;");
    EXPECT_EQ(m_room.count, 0);
    EXPECT_EQ(RoomLayers_FindElement(&m_room, second, nullptr), nullptr);
    ExpectReturnedOnce(before, 3, 1);
}

TEST_F(LayerSequenceEventsTest, FreeingTheRoomEndsASequenceStartedByACleanUpWithTheRoomStillWhole)
{
    AddSequence(true);
    CLayerRecord* later = RoomLayers_CreateLayer(&m_room, 10, "later");
    RoomLayers_AddElement(&m_room, later, RoomLayers_NewSequenceElement(), false);
    g_hooks.seen.clear();
    const PoolCounts before;
    // The clean-up starts a new sequence, whose own clean-up, while the
    // room's records are being freed, destroys the later layer.
    g_hooks.startOnEnd = m_layer;
    g_hooks.destroyOnItsEnd = later->id;
    RoomLayers_FreeAll(&m_room);
    EXPECT_EQ(g_hooks.seen, "end 100;create 101 recorded;end 101;");
    EXPECT_EQ(m_room.first, nullptr);
    EXPECT_EQ(m_room.count, 0);
    EXPECT_EQ(m_room.sequenceElements.count, 0);
    ExpectReturnedOnce(before, 2, 2);
    ASSERT_TRUE(RoomLayers_ResetMaps(&m_room));
}

TEST_F(LayerSequenceEventsTest, EndingTheRoomWhileACleanUpDestroysTheLayerEndsEachInstanceOnce)
{
    AddSequence(true);
    AddSequence(true);
    g_hooks.seen.clear();
    const PoolCounts before;
    g_hooks.destroyOnEvent = m_layer->id;
    RoomLayers_CleanupRoom(&m_room);
    EXPECT_EQ(g_hooks.seen, "end 101;end 100;");
    EXPECT_EQ(m_room.count, 0);
    ExpectReturnedOnce(before, 2, 1);
}

} // namespace

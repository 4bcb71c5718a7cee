// Sequence elements whose instance events run scripts: the Create event
// comes once the element and the room hold the instance's id, and the
// scripts of Create and Clean-up events may remove elements while the room
// starts or ends them; every walk finds its elements again by id.
#include "tests/Files/Room/LayerTestSupport.h"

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
    int32_t removeOnEvent = -1; // an element id the next event removes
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
}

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

} // namespace

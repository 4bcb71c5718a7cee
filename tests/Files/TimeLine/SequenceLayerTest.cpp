// The sequence instance of a sequence element, through the services the
// running game gives the layers: made from the element's settings, its
// Create event once the element holds it, its Destroy event, and its
// Clean-up event before it ends, with scripts that remove the element or
// end the instance from inside those events.
#include "SequenceStepTestSupport.h"

#include "Files/Room/Layer.h"
#include "Files/TimeLine/SequenceLayer.h"

namespace
{

using seqtest::CurrentTestRoom;
using seqtest::Natives;
using seqtest::SequenceRoomTest;

class SequenceLayerTest : public SequenceRoomTest
{
  protected:
    void SetUp() override
    {
        SequenceRoomTest::SetUp();
        LayerServices services = RoomLayers_Services();
        services.createSequenceInstance = SequenceLayer_CreateInstance;
        services.sequenceCreateEvent = SequenceLayer_CreateEvent;
        services.destroySequenceInstance = SequenceLayer_DestroyInstance;
        services.sequenceDestroyEvent = SequenceLayer_DestroyEvent;
        RoomLayers_SetServices(&services);
        m_sequence = NewSequence(30.0f);
        s_layer = m_layer;
    }

    // A started sequence element of m_sequence; its id.
    int32_t Start(float head = 0.0f, float speedScale = 1.0f)
    {
        SequenceElement* element = RoomLayers_NewSequenceElement();
        element->sequence = m_sequence->id;
        element->headPosition = head;
        element->speedScale = speedScale;
        return RoomLayers_AddElement(&m_room, m_layer, element, true);
    }

    SequenceElement* Element(int32_t id)
    {
        LayerElement* e = RoomLayers_FindElement(&m_room, id, nullptr);
        return e != nullptr && e->kind == kLayerElementSequence ? static_cast<SequenceElement*>(e) : nullptr;
    }

    // What a script sees: the test layer's first element.
    static SequenceElement* Shown() { return static_cast<SequenceElement*>(s_layer->elements.first); }
    static void RemoveElement() { RoomLayers_RemoveElementById(CurrentTestRoom(), Shown()->id, false, false); }

    CSequence* m_sequence = nullptr;
    static inline CLayerRecord* s_layer = nullptr;
};

TEST_F(SequenceLayerTest, TheInstancePlaysTheElementsSequenceFromItsHeadAtItsSpeed)
{
    const int32_t id = Start(4.5f, 2.0f);
    const CSequenceInstance* instance = InstanceOf(Element(id));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->sequence, m_sequence->id);
    EXPECT_EQ(instance->headPosition, 4.5f);
    EXPECT_EQ(instance->speedScale, 2.0f);
    EXPECT_EQ(instance->headDirection, 1.0f);
}

TEST_F(SequenceLayerTest, WithoutItsSequenceTheInstanceKeepsTheDefaultSpeed)
{
    SequenceElement* element = RoomLayers_NewSequenceElement();
    element->sequence = 77;
    element->speedScale = 3.0f;
    const int32_t id = SequenceLayer_CreateInstance(element);
    ASSERT_NE(g_SequenceManager.GetInstance(id), nullptr);
    EXPECT_EQ(g_SequenceManager.GetInstance(id)->sequence, 77);
    EXPECT_EQ(g_SequenceManager.GetInstance(id)->speedScale, 1.0f);
    EXPECT_EQ(SequenceLayer_CreateInstance(nullptr), -1);
    RoomLayers_FreeElementRecord(element);
}

TEST_F(SequenceLayerTest, TheCreateEventRunsOnTheInstanceOnceTheElementHoldsIt)
{
    SetMethod<0>(m_sequence, "event_create");
    int32_t heldThen = -2;
    Natives().bodies[0] = [&](int) { heldThen = Shown()->sequenceInstance; };
    const int32_t id = Start();
    ASSERT_EQ(Natives().calls.size(), 1u);
    EXPECT_EQ(static_cast<void*>(Natives().calls[0].self), InstanceOf(Element(id)));
    EXPECT_EQ(heldThen, Element(id)->sequenceInstance);
}

TEST_F(SequenceLayerTest, DestroyEventAndCleanUpComeInOrderAndTheInstanceEnds)
{
    SetMethod<1>(m_sequence, "event_destroy");
    SetMethod<2>(m_sequence, "event_clean_up");
    const int32_t id = Start();
    const int32_t instance = Element(id)->sequenceInstance;
    SequenceLayer_DestroyEvent(instance);
    RoomLayers_RemoveElementById(&m_room, id, false, false);
    EXPECT_EQ(CalledFunctions(), (std::vector<int>{1, 2}));
    EXPECT_EQ(g_SequenceManager.GetInstance(instance), nullptr);
    SequenceLayer_DestroyEvent(instance); // gone: nothing
    SequenceLayer_DestroyInstance(instance);
    EXPECT_EQ(CalledFunctions().size(), 2u);
}

// UNSAFE before: the Create event's script removes the element while the
// layer is still starting it.
TEST_F(SequenceLayerTest, ACreateEventThatRemovesItsElementEndsTheInstanceCleanly)
{
    SetMethod<0>(m_sequence, "event_create");
    SetMethod<2>(m_sequence, "event_clean_up");
    Natives().bodies[0] = [](int) { RemoveElement(); };
    const int32_t id = Start();
    EXPECT_EQ(CalledFunctions(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Element(id), nullptr);
    EXPECT_EQ(g_SequenceManager.instanceCount, 0);
    EXPECT_EQ(m_room.sequenceElements.count, 0);
}

// UNSAFE before: a Clean-up event's script that ends its own instance again
// (by its element or directly) would clean it up without end.
TEST_F(SequenceLayerTest, ACleanUpThatEndsItsOwnInstanceAgainRunsOnce)
{
    SetMethod<2>(m_sequence, "event_clean_up");
    const int32_t id = Start();
    const int32_t instance = Element(id)->sequenceInstance;
    Natives().bodies[2] = [instance](int)
    {
        RemoveElement();
        SequenceLayer_DestroyInstance(instance);
    };
    RoomLayers_CleanupRoom(&m_room);
    EXPECT_EQ(CalledFunctions(), (std::vector<int>{2}));
    EXPECT_EQ(g_SequenceManager.GetInstance(instance), nullptr);
    EXPECT_EQ(m_layer->elements.count, 0);
}

} // namespace

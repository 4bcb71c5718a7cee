// The layer built-ins fixture with real sequences and sequence instances:
// the sequence-object model is up (its tables are emptied before and after
// each test), and sequence elements get their sequence instances through
// the services the running game installs.
#pragma once

#include "tests/Files/Room/LayerBuiltinsFixture.h"
#include "tests/Files/TimeLine/KeyframeTestSupport.h"

#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceLayer.h"
#include "Files/TimeLine/SequenceManager.h"

// The sequence-object fixture, run inside another fixture.
class SequenceObjectModel : public seqtest::KeyframeTest
{
  public:
    void Start()
    {
        SetUp();
        Sequences_FreeAll();
    }
    void Stop()
    {
        Sequences_FreeAll();
        TearDown();
    }
    void TestBody() override {}
};

class LayerSequencePlayTest : public LayerBuiltinsTest
{
  protected:
    static constexpr float kLength = 60.0f;

    void SetUp() override
    {
        m_objects.Start();
        LayerBuiltinsTest::SetUp();
        LayerServices services = RoomLayers_Services();
        services.createSequenceInstance = SequenceLayer_CreateInstance;
        services.sequenceCreateEvent = SequenceLayer_CreateEvent;
        services.destroySequenceInstance = SequenceLayer_DestroyInstance;
        services.sequenceDestroyEvent = SequenceLayer_DestroyEvent;
        RoomLayers_SetServices(&services);
        m_layer = Layer("show");
        m_sequence = g_SequenceManager.NewSequence();
        m_sequence->length = kLength;
    }

    void TearDown() override
    {
        LayerBuiltinsTest::TearDown();
        m_objects.Stop();
    }

    // A sequence element of `sequence` in the live room, started (so with a
    // sequence instance); its id.
    double AddSequence(int32_t sequence)
    {
        SequenceElement* element = RoomLayers_NewSequenceElement();
        element->sequence = sequence;
        return Add(m_layer, element);
    }
    double AddSequence() { return AddSequence(m_sequence->id); }

    // The sequence instance the element of `id` plays.
    CSequenceInstance* InstanceOf(double id)
    {
        LayerElement* element = RoomLayers_FindElement(&m_room, int32_t(id), nullptr);
        if (element == nullptr || element->kind != kLayerElementSequence)
            return nullptr;
        return g_SequenceManager.GetInstance(static_cast<SequenceElement*>(element)->sequenceInstance);
    }

    SequenceObjectModel m_objects;
    CLayerRecord* m_layer = nullptr;
    CSequence* m_sequence = nullptr;
};

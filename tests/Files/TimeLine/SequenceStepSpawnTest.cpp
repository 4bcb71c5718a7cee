// The first step of an element spawns the instances of its instance tracks;
// their Create events run script code that may remove the element, destroy
// its sequence instance and sequence, and run a collection. The step then
// leaves that element alone and goes on with the next.
#include "SequenceTracksTestSupport.h"

#include "SequenceStepTestSupport.h"

namespace
{

using seqtest::kObjectWithCreate;

// Steps a room whose sequence elements spawn instances on their first step, and checks what a
// Create event may do to the step around it. SetUp copies the services the base fixture installed
// and swaps in a destroySequenceInstance that goes to the sequence manager, so removing an element
// can also end its instance. AddElement wires element, instance and layer by hand, and the tests
// then call StepRoomSequences themselves. TearDown restores the saved services first, so the base
// teardown runs with its own.
class SequenceStepSpawnTest : public seqtest::TracksTest
{
  protected:
    void SetUp() override
    {
        TracksTest::SetUp();
        m_savedServices = RoomLayers_Services();
        LayerServices services = m_savedServices;
        services.destroySequenceInstance = [](int32_t id)
        { g_SequenceManager.DestroyInstance(g_SequenceManager.GetInstance(id)); };
        RoomLayers_SetServices(&services);
        m_layers = &m_room.LiveRoom()->layers;
        m_layer = RoomLayers_CreateLayer(m_layers, 0, "Sequences");
    }

    void TearDown() override
    {
        RoomLayers_SetServices(&m_savedServices);
        TracksTest::TearDown();
    }

    SequenceElement* AddElement(CSequence* sequence, bool spawned)
    {
        CSequenceInstance* instance = g_SequenceManager.NewInstance();
        instance->sequence = sequence->id;
        // With the speed of 1 per frame from Looping, each step adds one: 1 to 2, then 2 to 3.
        instance->headPosition = instance->lastHeadPosition = 1.0f;
        instance->spawned = spawned;
        SequenceElement* element = RoomLayers_NewSequenceElement();
        element->sequence = sequence->id;
        RoomLayers_AddElement(m_layers, m_layer, element, false);
        // Set by hand because the step finds the instance through this id and skips an element
        // without one.
        element->sequenceInstance = instance->id;
        element->initialised = 1;
        RoomLayers_AddSequenceElement(m_layers, element->id);
        return element;
    }

    static CSequence* Looping()
    {
        CSequence* sequence = NewSequence(10.0f);
        sequence->loopmode = kLoopModeLoop;
        sequence->playbackSpeed = 1.0f;
        sequence->playbackSpeedType = kSequenceSpeedPerFrame;
        return sequence;
    }

    LayerServices m_savedServices = {};
    CRoomLayers* m_layers = nullptr;
    CLayerRecord* m_layer = nullptr;
};

TEST_F(SequenceStepSpawnTest, TheFirstStepSpawnsOnTheElementsLayer)
{
    CSequence* sequence = Looping();
    // The key covers frames 0 to 10, so the head starting at 1 is already inside it.
    AddObjectKey(AddTrack(sequence, kTrackTypeInstance), 0.0f, 10.0f, kObjectWithCreate);
    CSequenceInstance* instance = g_SequenceManager.GetInstance(AddElement(sequence, false)->sequenceInstance);
    int creates = 0;
    eventtest::Units().bodies[commandtest::kUnitCreate] = [&](CInstance*, CInstance*) { ++creates; };

    g_SequenceManager.StepRoomSequences(m_layers);
    // The second step finds the instance spawned, so creates stays at 1 while the head goes on to
    // 3.
    g_SequenceManager.StepRoomSequences(m_layers);

    EXPECT_EQ(creates, 1);
    EXPECT_TRUE(instance->spawned);
    ASSERT_EQ(LiveOf(kObjectWithCreate).size(), 1u);
    EXPECT_EQ(RoomLayers_GetInstanceLayerId(m_layers, LiveOf(kObjectWithCreate)[0]->id), m_layer->id);
    EXPECT_EQ(instance->headPosition, 3.0f);
    EXPECT_EQ(TrackPathStack_Depth(), 0);
}

TEST_F(SequenceStepSpawnTest, ACreateEventThatRemovesItsElementAndCollectsEndsThatElementsStep)
{
    CSequence* sequence = Looping();
    AddObjectKey(AddTrack(sequence, kTrackTypeInstance), 0.0f, 10.0f, kObjectWithCreate);
    SequenceElement* doomed = AddElement(sequence, false);
    // Both ids are copied now, as the Create body destroys what doomed points to before the checks
    // run.
    const int32_t doomedId = doomed->id;
    const int32_t doomedInstance = doomed->sequenceInstance;
    // Already spawned and without tracks, so this element runs no Create body and shows plainly
    // whether the step reached it.
    CSequenceInstance* next = g_SequenceManager.GetInstance(AddElement(Looping(), true)->sequenceInstance);
    eventtest::Units().bodies[commandtest::kUnitCreate] = [&](CInstance*, CInstance*)
    {
        RoomLayers_RemoveElementById(m_layers, doomedId, false, true);
        g_SequenceManager.DestroySequence(sequence);
        CollectAll();
    };

    g_SequenceManager.StepRoomSequences(m_layers);

    EXPECT_EQ(g_SequenceManager.GetInstance(doomedInstance), nullptr);
    EXPECT_EQ(RoomLayers_FindElement(m_layers, doomedId, nullptr), nullptr);
    // One step from 1 gives 2, so the phase went on past the removed element.
    EXPECT_EQ(next->headPosition, 2.0f);
    EXPECT_EQ(m_layers->sequenceElements.count, 1);
    // Leaving the element early must still unwind the track path, or later evaluation would start
    // from a stale depth.
    EXPECT_EQ(TrackPathStack_Depth(), 0);
}

} // namespace

// The sequences phase of the step over a room's sequence elements: which
// instances it processes, the play-once end, the changed-properties word,
// a phase started again from inside itself, and the room record's list of
// sequences.
#include "SequenceStepTestSupport.h"

#include <cstring>

namespace
{

using seqtest::SequenceRoomTest;

class SequenceStepTest : public SequenceRoomTest
{
};

TEST_F(SequenceStepTest, APausedInstanceIsProcessedOnceAtItsFirstStep)
{
    CSequence* sequence = NewPlaying(10, 1);
    CSequenceInstance* instance = InstanceOf(AddElement(sequence, 3.0f, false));
    instance->paused = true;
    instance->lastHeadPosition = -1.0f;

    Step();
    EXPECT_TRUE(instance->spawned);
    EXPECT_EQ(instance->lastHeadPosition, 3.0f); // processed, the head frozen
    EXPECT_EQ(instance->headPosition, 3.0f);

    instance->lastHeadPosition = -1.0f;
    Step();
    EXPECT_EQ(instance->lastHeadPosition, -1.0f); // skipped
}

TEST_F(SequenceStepTest, PlayOnceFinishesAndAChangedElementIsProcessedOnceMore)
{
    CSequence* sequence = NewPlaying(10, 1, kLoopModePlayOnce);
    SequenceElement* element = AddElement(sequence, 9.5f);
    CSequenceInstance* instance = InstanceOf(element);

    Step();
    EXPECT_EQ(instance->headPosition, 10.0f);
    EXPECT_TRUE(instance->finished);

    instance->lastHeadPosition = -1.0f;
    Step();
    EXPECT_EQ(instance->lastHeadPosition, -1.0f);

    element->changed = kSequenceChangedPosition;
    Step();
    EXPECT_EQ(instance->lastHeadPosition, 10.0f);
    EXPECT_EQ(instance->headPosition, 10.0f);
    EXPECT_TRUE(instance->finished);
    EXPECT_EQ(element->changed, 0u);
}

TEST_F(SequenceStepTest, ElementsWithoutInstanceOrSequenceAreSkipped)
{
    CSequence* sequence = NewPlaying(10, 1);
    SequenceElement* noInstance = AddElement(sequence, 1.0f);
    g_SequenceManager.DestroyInstance(InstanceOf(noInstance));
    SequenceElement* noSequence = AddElement(NewPlaying(10, 1), 1.0f, false);
    CSequenceInstance* orphan = InstanceOf(noSequence);
    orphan->sequence = 99;
    CSequenceInstance* playing = InstanceOf(AddElement(sequence, 1.0f));

    Step();
    EXPECT_TRUE(orphan->spawned);
    EXPECT_EQ(orphan->headPosition, 1.0f);
    EXPECT_EQ(playing->headPosition, 2.0f);
}

// A script that starts the phase again while it runs (here a moment) finds
// it busy: every head moves once per phase.
TEST_F(SequenceStepTest, ThePhaseIsNotEnteredAgainFromAScript)
{
    CSequence* sequence = NewPlaying(10, 1);
    AddMoment<0>(sequence, 1.5f);
    CSequenceInstance* instance = InstanceOf(AddElement(sequence, 1.0f));
    seqtest::Natives().bodies[0] = [&](int) { Step(); };
    Step();
    EXPECT_EQ(instance->headPosition, 2.0f);
    EXPECT_EQ(CalledFunctions(), (std::vector<int>{0}));
    Step();
    EXPECT_EQ(instance->headPosition, 3.0f);
}

TEST_F(SequenceStepTest, TheRoomListOfSequencesMakesOneLayerWithAnElementPerSequence)
{
    NewPlaying(10, 1); // id 0
    CRoomLayers room = {};
    ASSERT_TRUE(RoomLayers_InitState(&room));
    const int32_t ids[] = {0, 7, -1};
    RoomLayers_SetLoadedLayerIdMax(0);
    g_SequenceManager.AddRoomSequences(&room, ids, 3);

    ASSERT_EQ(RoomLayers_GetLayerCount(&room), 1);
    const CLayerRecord* layer = room.first;
    EXPECT_STREQ(layer->name, "Sequence");
    EXPECT_EQ(layer->depth, 0);
    EXPECT_GE(RoomLayers_GetLoadedLayerIdMax(), layer->id);
    ASSERT_EQ(layer->elements.count, 1);
    const LayerElement* element = layer->elements.first;
    ASSERT_EQ(element->kind, kLayerElementSequence);
    const auto* sequenceElement = static_cast<const SequenceElement*>(element);
    EXPECT_EQ(sequenceElement->sequence, 0);
    EXPECT_EQ(sequenceElement->sequenceInstance, -1);
    EXPECT_EQ(sequenceElement->x, 0.0f);
    EXPECT_EQ(sequenceElement->y, 0.0f);

    // An empty list or no room: no layer.
    g_SequenceManager.AddRoomSequences(&room, ids, 0);
    g_SequenceManager.AddRoomSequences(nullptr, ids, 2);
    EXPECT_EQ(RoomLayers_GetLayerCount(&room), 1);
    RoomLayers_TermState(&room);
}

} // namespace

// layer_sequence_create with the running game's sequence services: the
// sequence named by index, name or object, the instance made at once only in
// the live room (with the element's head and speed), the two runtime
// errors; and pause and play on the instance, play rewinding a finished
// sequence in its direction.
#include "tests/Files/Room/LayerBuiltinsSequencePlayFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Makes the same element three times, naming the sequence in a different way each time, and
// expects the same result from each.
TEST_F(LayerSequencePlayTest, CreateTakesTheSequenceByIndexNameOrObject)
{
    // The name has to be set before the loop, because the second case finds the sequence by it.
    ASSERT_TRUE(m_sequence->SetName("walk"));
    RValue object = RValue_MakeKind(kRValueObject);
    // The object form carries the pointer to the sequence itself, so neither an index nor a name
    // takes part in that case.
    object.ptr = m_sequence;
    for (const RValue& sequence : {R(m_sequence->id), S("walk"), object})
    {
        const double id = Real("layer_sequence_create", {S("show"), R(12.5), R(-3), sequence});
        // The calls below look the element up by this id, so the test stops here if creation gave
        // a negative one.
        ASSERT_GE(id, 0.0);
        EXPECT_EQ(Real("layer_sequence_get_x", {R(id)}), 12.5);
        EXPECT_EQ(Real("layer_sequence_get_y", {R(id)}), -3.0);
        CSequenceInstance* instance = InstanceOf(id);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->sequence, m_sequence->id);
        EXPECT_EQ(instance->headPosition, 0.0f);
        EXPECT_EQ(instance->speedScale, 1.0f);
        EXPECT_EQ(Real("layer_sequence_get_length", {R(id)}), double(kLength));
    }
    // The elements of earlier turns stay in the room, so three creations from one sequence leave
    // three instances; an instance is not shared between elements.
    EXPECT_EQ(g_SequenceManager.instanceCount, 3);
}

TEST_F(LayerSequencePlayTest, CreatedInAStoredRoomTheElementHasNoInstanceYet)
{
    Layer("kept", 0, &m_stored);
    // The target stays set for the getter call as well, so both creation and lookup act on the
    // stored room.
    Real("layer_set_target_room", {R(kStoredRoom)});
    const double id = Real("layer_sequence_create", {S("kept"), R(0), R(0), R(m_sequence->id)});
    ASSERT_GE(id, 0.0);
    EXPECT_EQ(Real("layer_sequence_get_instance", {R(id)}), -1.0);
    EXPECT_EQ(g_SequenceManager.instanceCount, 0);
    // The element is on the stored room's layer, but the room's own list of sequence elements
    // stays empty along with the instance table.
    EXPECT_EQ(m_stored.sequenceElements.count, 0);
}

TEST_F(LayerSequencePlayTest, CreateRaisesForAMissingLayerOrSequence)
{
    // The texts are compared whole: this message has no line break at its end, while the one for a
    // missing sequence does.
    EXPECT_EQ(ErrorOf("layer_sequence_create", {S("nowhere"), R(0), R(0), R(m_sequence->id)}),
              "layer_sequence_create() - could not find specified layer in current room");
    // An index that no sequence has, a negative index and an unknown name end in the same error.
    for (const RValue& sequence : {R(99), R(-1), S("nothing")})
        EXPECT_EQ(ErrorOf("layer_sequence_create", {S("show"), R(0), R(0), sequence}),
                  "layer_sequence_create() - couldn't find specified sequence\n");
    // The failed calls leave the layer empty, so no half-made element stays behind after an error.
    EXPECT_EQ(Dump(), "0:\n");
}

// The element's own settings reach the instance when the room starts it.
TEST_F(LayerSequencePlayTest, AStartedElementGivesItsInstanceItsHeadAndSpeed)
{
    // The fields are filled in before Add, because adding to the live room makes the instance and
    // that is when it takes over the head and speed.
    SequenceElement* element = RoomLayers_NewSequenceElement();
    element->sequence = m_sequence->id;
    element->headPosition = 7.5f;
    element->speedScale = 2.0f;
    const double id = Add(m_layer, element);
    CSequenceInstance* instance = InstanceOf(id);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->headPosition, 7.5f);
    EXPECT_EQ(instance->speedScale, 2.0f);
    ASSERT_EQ(m_room.sequenceElements.count, 1);
    EXPECT_EQ(m_room.sequenceElements.ids[0], int32_t(id));
}

TEST_F(LayerSequencePlayTest, PauseAndPlaySetThePausedFlag)
{
    const double id = AddSequence();
    EXPECT_EQ(Real("layer_sequence_pause", {R(id)}), -1.0);
    EXPECT_TRUE(InstanceOf(id)->paused);
    EXPECT_EQ(Real("layer_sequence_is_paused", {R(id)}), 1.0);
    // 20 lies inside the 60 long sequence and differs from both rewind positions, 0 and 59, so a
    // rewind by mistake would show.
    InstanceOf(id)->headPosition = 20.0f;
    EXPECT_EQ(Real("layer_sequence_play", {R(id)}), -1.0);
    EXPECT_FALSE(InstanceOf(id)->paused);
    EXPECT_EQ(InstanceOf(id)->headPosition, 20.0f) << "an unfinished play keeps its head";
}

TEST_F(LayerSequencePlayTest, PlayRewindsAFinishedSequenceInItsDirection)
{
    // Forwards the play starts over at 0; backwards it starts at the length less one, 60 - 1 = 59.
    const struct
    {
        float direction;
        float head;
    } cases[] = {{1.0f, 0.0f}, {-1.0f, kLength - 1.0f}};
    for (const auto& c : cases)
    {
        // A new element for each direction, so the second case does not begin with the state the
        // first one left.
        const double id = AddSequence();
        CSequenceInstance* instance = InstanceOf(id);
        instance->finished = true;
        instance->headDirection = c.direction;
        instance->headPosition = 30.0f;
        // Differs from the head and from both expected values, which shows that play writes the
        // last head position too and does not leave it behind.
        instance->lastHeadPosition = 29.0f;
        Real("layer_sequence_play", {R(id)});
        EXPECT_EQ(instance->headPosition, c.head) << c.direction;
        EXPECT_EQ(instance->lastHeadPosition, c.head) << c.direction;
        EXPECT_FALSE(instance->finished);
        EXPECT_EQ(Real("layer_sequence_is_finished", {R(id)}), 0.0);
    }
}

// The backward rewind position is worked out from the sequence's length. With the sequence gone
// there is nothing to work it out from, so the head stays at 30, yet the finished flag is still
// cleared.
TEST_F(LayerSequencePlayTest, PlayingBackwardsWithoutItsSequenceLeavesTheHead)
{
    const double id = AddSequence();
    CSequenceInstance* instance = InstanceOf(id);
    instance->finished = true;
    instance->headDirection = -1.0f;
    instance->headPosition = 30.0f;
    g_SequenceManager.DestroySequence(m_sequence);
    Real("layer_sequence_play", {R(id)});
    EXPECT_EQ(instance->headPosition, 30.0f);
    EXPECT_FALSE(instance->finished);
}

TEST_F(LayerSequencePlayTest, DestroyingTheElementEndsItsInstance)
{
    const double id = AddSequence();
    // The id is copied out as a number, because the instance must not be reached through a pointer
    // once its element is destroyed.
    const int32_t instance = InstanceOf(id)->id;
    Real("layer_sequence_destroy", {R(id)});
    EXPECT_EQ(g_SequenceManager.GetInstance(instance), nullptr);
    EXPECT_EQ(m_room.sequenceElements.count, 0);
}

TEST_F(LayerSequencePlayTest, CreatePauseAndPlayCountTheirArguments)
{
    // Each count is wrong for its function: create takes four arguments, pause and play take one.
    // The cases cover one too few and one too many.
    const CountCase cases[] = {
        {"layer_sequence_create", 3},
        {"layer_sequence_pause", 0},
        {"layer_sequence_play", 2},
    };
    ExpectCountMessages(cases);
}

} // namespace

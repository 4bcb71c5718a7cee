// The sequence element built-ins on the element's sequence instance: the
// head clamped to the sequence, the direction kept by 0, the speed scale,
// the getters and their defaults for elements without an instance, and
// whether a sequence plays in the room acted on.
#include "tests/Files/Room/LayerBuiltinsSequencePlayFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Sends positions below, inside and beyond the sequence through the setter, and reads the result
// both from the instance and through the getter.
TEST_F(LayerSequencePlayTest, HeadPositionIsClampedToTheSequenceAndMovesBothHeads)
{
    const double id = AddSequence();
    CSequenceInstance* instance = InstanceOf(id);
    ASSERT_NE(instance, nullptr);
    // With a length of 60, -5 becomes 0, 12.5 stays as it is, and 1000 and infinity become 60.
    // Not-a-number compares false with everything, so it needs its own expected result, which is
    // 0.
    const struct
    {
        double position;
        float expected;
    } cases[] = {
        {-5, 0.0f},
        {12.5, 12.5f},
        {kLength, kLength},
        {1000, kLength}, // the length itself, not the last frame
        {std::numeric_limits<double>::quiet_NaN(), 0.0f},
        {std::numeric_limits<double>::infinity(), kLength},
    };
    for (const auto& c : cases)
    {
        // 33 is none of the expected values and is put back on each turn, so the check on the last
        // head position passes only if the setter wrote it.
        instance->lastHeadPosition = 33.0f;
        EXPECT_EQ(Real("layer_sequence_headpos", {R(id), R(c.position)}), -1.0);
        EXPECT_EQ(instance->headPosition, c.expected) << c.position;
        EXPECT_EQ(instance->lastHeadPosition, c.expected) << c.position;
        EXPECT_EQ(Real("layer_sequence_get_headpos", {R(id)}), double(c.expected)) << c.position;
    }
}

// The upper limit comes from the sequence and the lower one does not: with the sequence destroyed
// 1000 is kept, where it would have become 60, while -1 still becomes 0.
TEST_F(LayerSequencePlayTest, WithoutItsSequenceTheHeadIsOnlyKeptAboveZero)
{
    const double id = AddSequence();
    // The instance outlives its sequence, so the setter and InstanceOf still find it afterwards.
    g_SequenceManager.DestroySequence(m_sequence);
    Real("layer_sequence_headpos", {R(id), R(1000)});
    EXPECT_EQ(InstanceOf(id)->headPosition, 1000.0f);
    Real("layer_sequence_headpos", {R(id), R(-1)});
    EXPECT_EQ(InstanceOf(id)->headPosition, 0.0f);
}

TEST_F(LayerSequencePlayTest, DirectionTakesTheSignAndZeroKeepsIt)
{
    const double id = AddSequence();
    // The steps build on each other and their order matters. -0.1 gives -1, so the size is
    // dropped; 0 then keeps that -1; 3 gives 1; the second 0 keeps the 1. Zero is thus tried after
    // both signs.
    const struct
    {
        double direction;
        double expected;
    } steps[] = {{-0.1, -1}, {0, -1}, {3, 1}, {0, 1}, {-7, -1}};
    for (const auto& step : steps)
    {
        EXPECT_EQ(Real("layer_sequence_headdir", {R(id), R(step.direction)}), -1.0);
        EXPECT_EQ(Real("layer_sequence_get_headdir", {R(id)}), step.expected) << step.direction;
    }
}

TEST_F(LayerSequencePlayTest, SpeedScaleIsStoredAsGiven)
{
    const double id = AddSequence();
    EXPECT_EQ(Real("layer_sequence_get_speedscale", {R(id)}), 1.0);
    // The -1 is the setter's return value and not the speed. The stored speed keeps its sign and
    // size, and -2.5 is exact as a float, so it can be compared without a tolerance.
    EXPECT_EQ(Real("layer_sequence_speedscale", {R(id), R(-2.5)}), -1.0);
    EXPECT_EQ(InstanceOf(id)->speedScale, -2.5f);
    EXPECT_EQ(Real("layer_sequence_get_speedscale", {R(id)}), -2.5);
}

TEST_F(LayerSequencePlayTest, GettersReadTheInstanceAndItsSequence)
{
    const double id = AddSequence();
    CSequenceInstance* instance = InstanceOf(id);
    // The two flags are set one at a time, so a getter that read the wrong flag would fail in one
    // of the two halves.
    instance->paused = true;
    EXPECT_EQ(Real("layer_sequence_is_paused", {R(id)}), 1.0);
    EXPECT_EQ(Real("layer_sequence_is_finished", {R(id)}), 0.0);
    instance->paused = false;
    instance->finished = true;
    EXPECT_EQ(Real("layer_sequence_is_paused", {R(id)}), 0.0);
    EXPECT_EQ(Real("layer_sequence_is_finished", {R(id)}), 1.0);
    EXPECT_EQ(Real("layer_sequence_get_length", {R(id)}), double(kLength));

    // Call is used in place of Real because the answer is an object: the kind is checked first,
    // then that it points at the very sequence and not at a copy.
    const RValue sequence = Call("layer_sequence_get_sequence", {R(id)});
    ASSERT_EQ(RValue_Kind(&sequence), uint32_t(kRValueObject));
    EXPECT_EQ(sequence.ptr, m_sequence);
    const RValue played = Call("layer_sequence_get_instance", {R(id)});
    ASSERT_EQ(RValue_Kind(&played), uint32_t(kRValueObject));
    EXPECT_EQ(played.ptr, instance);
}

// Length and sequence fall back to -1 once the sequence is gone. The instance is still there, so
// layer_sequence_get_instance goes on returning an object.
TEST_F(LayerSequencePlayTest, AGoneSequenceLeavesTheRowsThatNeedItAtTheirDefault)
{
    const double id = AddSequence();
    g_SequenceManager.DestroySequence(m_sequence);
    EXPECT_EQ(Real("layer_sequence_get_length", {R(id)}), -1.0);
    EXPECT_EQ(Real("layer_sequence_get_sequence", {R(id)}), -1.0);
    const RValue played = Call("layer_sequence_get_instance", {R(id)});
    EXPECT_EQ(RValue_Kind(&played), uint32_t(kRValueObject));
}

// An unknown id, a sprite element, and a sequence element in a stored room
// (which has no instance until the room is entered).
TEST_F(LayerSequencePlayTest, ElementsWithoutAnInstanceGiveTheDefaultsSilently)
{
    const double sprite = Add(m_layer, Sprite("stamp"));
    SequenceElement* stored = RoomLayers_NewSequenceElement();
    stored->sequence = m_sequence->id;
    // With false as the last argument the element is placed without being started, and the
    // assertion below makes sure it has no instance.
    const double storedId = RoomLayers_AddElement(&m_stored, Layer("kept", 0, &m_stored), stored, false);
    ASSERT_EQ(stored->sequenceInstance, -1);
    // The defaults are not all -1: the direction answers 1, which is also a real direction, so a
    // script cannot tell from it that the instance is missing.
    const GetterCase getters[] = {
        {"layer_sequence_get_headpos", -1},  {"layer_sequence_get_headdir", 1},   {"layer_sequence_get_speedscale", -1},
        {"layer_sequence_get_sequence", -1}, {"layer_sequence_get_instance", -1}, {"layer_sequence_is_paused", -1},
        {"layer_sequence_is_finished", -1},  {"layer_sequence_get_length", -1},
    };
    const char* const setters[] = {"layer_sequence_headpos", "layer_sequence_headdir", "layer_sequence_speedscale"};
    // The stored element is looked for in the room acted on, so the target has to be the stored
    // room while its getters run.
    Real("layer_set_target_room", {R(kStoredRoom)});
    ExpectGetters(storedId, getters);
    // Back to the live room before the next loop, because the sprite element lives there and has
    // to be found as an element of the wrong kind.
    Call("layer_reset_target_room");
    // 999 stands for an id without an element, and the sprite for an element that is no sequence.
    // Setters and getters have to put up with both.
    for (const double id : {999.0, sprite})
    {
        ExpectGetters(id, getters);
        for (const char* setter : setters)
            EXPECT_EQ(Real(setter, {R(id), R(5)}), -1.0) << setter;
    }
    // Nothing clears the console text in this test, so one check at the end covers the calls above
    // it.
    EXPECT_TRUE(m_console.text.empty()) << m_console.text;
}

TEST_F(LayerSequencePlayTest, ASequencePlaysWhenAnElementOfTheRoomActedOnShowsIt)
{
    CSequence* other = g_SequenceManager.NewSequence();
    // The id alone is kept, since this sequence is just placed in the stored room and never
    // started.
    const double third = g_SequenceManager.NewSequence()->id;
    AddSequence(other->id);
    AddSequence();
    // Placed in the stored room only.
    SequenceElement* stored = RoomLayers_NewSequenceElement();
    stored->sequence = int32_t(third);
    RoomLayers_AddElement(&m_stored, Layer("kept", 0, &m_stored), stored, false);

    // Checks the kind of the answer as well as its value, because the result has to be a real
    // boolean and not the number 0 or 1.
    const auto exists = [&](double sequence)
    {
        const RValue result = Call("sequence_instance_exists", {R(sequence)});
        EXPECT_EQ(RValue_Kind(&result), uint32_t(kRValueBool));
        return result.val != 0.0;
    };
    EXPECT_TRUE(exists(m_sequence->id));
    EXPECT_TRUE(exists(other->id));
    EXPECT_FALSE(exists(third));
    EXPECT_FALSE(exists(-1));
    // Turns the question to the stored room. The first sequence is now false because its element
    // is in the live room, and the third is false although its element is here, because that
    // element has no instance.
    Real("layer_set_target_room", {R(kStoredRoom)});
    EXPECT_FALSE(exists(m_sequence->id)) << "only the room acted on counts";
    EXPECT_FALSE(exists(third)) << "a stored room plays nothing";
}

// The sequence itself still exists here; the answer turns to false because the one element showing
// it is gone.
TEST_F(LayerSequencePlayTest, ADestroyedElementNoLongerShowsItsSequence)
{
    const double id = AddSequence();
    Real("layer_sequence_destroy", {R(id)});
    const RValue result = Call("sequence_instance_exists", {R(m_sequence->id)});
    EXPECT_EQ(result.val, 0.0);
}

TEST_F(LayerSequencePlayTest, WrongArgumentCountsRaiseEachFunctionsMessage)
{
    // The setters take two arguments and the others one, so 1 and 3 are wrong for the first group,
    // 0 and 2 for the second.
    const CountCase cases[] = {
        {"layer_sequence_headpos", 1},      {"layer_sequence_headdir", 3},      {"layer_sequence_speedscale", 1},
        {"layer_sequence_get_headpos", 0},  {"layer_sequence_get_headdir", 2},  {"layer_sequence_get_speedscale", 0},
        {"layer_sequence_get_sequence", 0}, {"layer_sequence_get_instance", 2}, {"layer_sequence_is_paused", 0},
        {"layer_sequence_is_finished", 0},  {"layer_sequence_get_length", 2},   {"sequence_instance_exists", 0},
    };
    ExpectCountMessages(cases);
}

} // namespace

// Moments and sequence event methods: which keys the head passed and in what
// order their functions run, keys that name no function, the method names of
// each dispatch, paused instances, and handlers that destroy what the
// pending lists still name and then run a collection.
#include "SequenceStepTestSupport.h"

namespace
{

using seqtest::SequenceRoomTest;

class SequenceEventsTest : public SequenceRoomTest
{
};

TEST_F(SequenceEventsTest, MomentsAcrossALoopWrapRunInTravelOrder)
{
    CSequence* sequence = NewPlaying(10, 1);
    AddMoment<0>(sequence, 9.8f);
    AddMoment<1>(sequence, 0.2f);
    AddMoment<2>(sequence, 5.0f);
    SequenceElement* element = AddElement(sequence, 9.5f);
    CSequenceInstance* instance = InstanceOf(element);

    Step();

    EXPECT_FLOAT_EQ(instance->headPosition, 0.5f);
    EXPECT_TRUE(instance->wrapped);
    EXPECT_EQ(CalledFunctions(), (std::vector<int>{0, 1}));
    for (const seqtest::NativeCall& call : seqtest::Natives().calls)
        EXPECT_EQ(static_cast<ZkObjectBase*>(static_cast<void*>(call.self)), instance);
    // Worked off: the next step starts from an empty list.
    EXPECT_EQ(SequencePending_Count(kPendingMoments), 0);
}

TEST_F(SequenceEventsTest, AMomentWhoseFunctionDidNotResolveIsSkipped)
{
    CSequence* sequence = NewPlaying(10, 1);
    AddMoment<-1>(sequence, 1.2f);
    AddMoment<3>(sequence, 1.5f);
    AddElement(sequence, 1.0f);
    Step();
    EXPECT_EQ(CalledFunctions(), (std::vector<int>{3}));
}

TEST_F(SequenceEventsTest, MomentsBackwardsAndNotWhilePausedOrFinished)
{
    CSequence* backwards = NewPlaying(10, 2);
    AddMoment<0>(backwards, 3.0f);
    AddMoment<1>(backwards, 4.0f);
    SequenceElement* element = AddElement(backwards, 4.5f);
    InstanceOf(element)->headDirection = -1.0f;

    CSequence* paused = NewPlaying(10, 1);
    AddMoment<2>(paused, 1.5f);
    InstanceOf(AddElement(paused, 1.0f, false))->paused = true;

    CSequence* once = NewPlaying(10, 1, kLoopModePlayOnce);
    AddMoment<3>(once, 9.9f);
    InstanceOf(AddElement(once, 10.0f))->finished = true;

    Step();
    EXPECT_EQ(CalledFunctions(), (std::vector<int>{1, 0}));
}

TEST_F(SequenceEventsTest, MethodNamesOfEachDispatch)
{
    struct Case
    {
        int32_t type, subType;
        const char* name;
        bool byRoom, byInstance;
    };
    const Case cases[] = {
        {0, 5, "event_create", false, true},
        {1, 0, "event_destroy", false, true},
        {3, 0, "event_step", true, true},
        {3, 1, "event_step_begin", true, true},
        {3, 2, "event_step_end", true, true},
        {7, 75, "event_async_system", true, false},
        {7, 76, "event_broadcast_message", true, false},
        {12, 3, "event_clean_up", false, true},
        {3, 3, nullptr, false, false},
        {7, 74, nullptr, false, false},
        {2, 0, nullptr, false, false},
    };
    CSequence* sequence = NewPlaying(10, 1);
    for (int32_t i = 0; i < kSequenceEventMemberCount; ++i)
        SetMethod<0>(sequence, kSequenceEventMembers[i]);
    CSequenceInstance* instance = InstanceOf(AddElement(sequence, 1.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.subType);
        seqtest::Natives().calls.clear();
        g_SequenceManager.PerformRoomSequenceEvents(&m_room, c.type, c.subType);
        EXPECT_EQ(seqtest::Natives().calls.size(), c.byRoom ? 1u : 0u);
        seqtest::Natives().calls.clear();
        g_SequenceManager.PerformSequenceEvent(instance, c.type, c.subType);
        EXPECT_EQ(seqtest::Natives().calls.size(), c.byInstance ? 1u : 0u);
    }
}

TEST_F(SequenceEventsTest, PausedInstanceGetsNoStepButItsDestroyRuns)
{
    CSequence* sequence = NewPlaying(10, 1);
    SetMethod<0>(sequence, "event_step");
    SetMethod<1>(sequence, "event_destroy");
    CSequenceInstance* playing = InstanceOf(AddElement(sequence, 1.0f));
    CSequenceInstance* paused = InstanceOf(AddElement(sequence, 1.0f));
    paused->paused = true;

    g_SequenceManager.PerformRoomSequenceEvents(&m_room, 3, 0);
    ASSERT_EQ(seqtest::Natives().calls.size(), 1u);
    EXPECT_EQ(static_cast<void*>(seqtest::Natives().calls[0].self), static_cast<void*>(playing));

    seqtest::Natives().calls.clear();
    g_SequenceManager.PerformSequenceEvent(paused, 1, 0);
    ASSERT_EQ(seqtest::Natives().calls.size(), 1u);
    EXPECT_EQ(CalledFunctions(), (std::vector<int>{1}));
    EXPECT_EQ(static_cast<void*>(seqtest::Natives().calls[0].self), static_cast<void*>(paused));
}

// A broadcast method bound to another object still runs on the instance:
// its bound self is reset first.
TEST_F(SequenceEventsTest, BroadcastMethodsRunOnTheInstanceWhateverTheyWereBoundTo)
{
    CSequence* sequence = NewPlaying(10, 1);
    SetMethod<0>(sequence, "event_broadcast_message");
    CSequenceInstance* instance = InstanceOf(AddElement(sequence, 1.0f));
    const RValue* member = sequence->FindMemberByName("event_broadcast_message");
    ASSERT_NE(member, nullptr);
    auto* method = static_cast<CScriptRef*>(member->ptr);
    method->boundSelf = objtest::ObjectValue(sequence);

    g_SequenceManager.PerformBroadcastMessageMethods(&m_room);
    ASSERT_EQ(seqtest::Natives().calls.size(), 1u);
    EXPECT_EQ(static_cast<void*>(seqtest::Natives().calls[0].self), static_cast<void*>(instance));
    EXPECT_EQ(RValue_Kind(&method->boundSelf), kRValueReal);
    EXPECT_EQ(method->boundSelf.val, 0.0);
    g_SequenceManager.PerformBroadcastMessageMethods(nullptr);
    EXPECT_EQ(seqtest::Natives().calls.size(), 1u);
}

TEST_F(SequenceEventsTest, AMethodThatRemovesElementsChangesWhichAreVisited)
{
    CSequence* sequence = NewPlaying(10, 1);
    SetMethod<0>(sequence, "event_step");
    AddElement(sequence, 1.0f);
    SequenceElement* second = AddElement(sequence, 1.0f);
    const int32_t secondId = second->id;
    AddElement(sequence, 1.0f);
    seqtest::Natives().bodies[0] = [&](int)
    {
        if (seqtest::Natives().calls.size() == 1)
            RoomLayers_RemoveElementById(&m_room, secondId, false, true);
    };
    g_SequenceManager.PerformRoomSequenceEvents(&m_room, 3, 0);
    // The first and the third; the second went with its instance.
    EXPECT_EQ(seqtest::Natives().calls.size(), 2u);
    EXPECT_EQ(m_room.sequenceElements.count, 2);
}

// The pending lists hold their keyframes and instances across every call. A
// moment destroys its own element (and with it its instance), another
// element and both sequences, then runs a full collection: the later moments
// of both instances are dropped without touching freed memory (the
// sanitizers check), and the moment of a third element still runs.
TEST_F(SequenceEventsTest, MomentThatDestroysElementsAndCollectsLeavesNothingDangling)
{
    CSequence* first = NewPlaying(10, 1);
    AddMoment<0>(first, 1.2f);
    AddMoment<1>(first, 1.6f);
    SequenceElement* own = AddElement(first, 1.0f);
    const int32_t ownId = own->id;

    CSequence* second = NewPlaying(10, 1);
    AddMoment<2>(second, 1.4f);
    SequenceElement* other = AddElement(second, 1.0f);
    const int32_t otherId = other->id;

    CSequence* third = NewPlaying(10, 1);
    AddMoment<3>(third, 1.5f);
    AddElement(third, 1.0f);

    seqtest::Natives().bodies[0] = [&](int)
    {
        RoomLayers_RemoveElementById(&m_room, ownId, false, true);
        RoomLayers_RemoveElementById(&m_room, otherId, false, true);
        g_SequenceManager.DestroySequence(first);
        g_SequenceManager.DestroySequence(second);
        CollectAll();
    };
    Step();

    EXPECT_EQ(CalledFunctions(), (std::vector<int>{0, 3}));
    EXPECT_EQ(g_SequenceManager.instanceCount, 1);
    EXPECT_EQ(m_room.sequenceElements.count, 1);
    EXPECT_EQ(SequencePending_Count(kPendingMoments), 0);
}

} // namespace

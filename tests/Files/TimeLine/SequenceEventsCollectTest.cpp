// Which message keys a sprite's sequence passed between two positions, in
// the order of travel: the direction, a negative speed that turns it, a
// speed scale of 0, a loop wrap, and keys of another class in the store.
#include "SequenceStepTestSupport.h"

namespace
{

using seqtest::SequenceRoomTest;

class SequenceEventsCollectTest : public SequenceRoomTest
{
  protected:
    static std::vector<float> PendingFrames(SequencePendingList list)
    {
        std::vector<float> frames;
        for (int32_t i = 0; i < SequencePending_Count(list); ++i)
            frames.push_back(SequencePending_At(list, i).keyframe->frame);
        return frames;
    }
};

TEST_F(SequenceEventsCollectTest, SpriteMessagesPassedInTravelOrder)
{
    struct Case
    {
        const char* name;
        float speed;
        int32_t speedType;
        float fps, scale, direction, from, to;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"forwards", 1, kSequenceSpeedPerFrame, 30, 1, 1, 1.5f, 2.5f, {2}},
        {"forwards over two", 2, kSequenceSpeedPerFrame, 30, 1, 1, 0.5f, 2.5f, {1, 2}},
        {"backwards", 2, kSequenceSpeedPerFrame, 30, 1, -1, 2.5f, 0.5f, {2, 1}},
        {"a negative speed turns the direction", -2, kSequenceSpeedPerFrame, 30, 1, 1, 2.5f, 0.5f, {2, 1}},
        {"a negative scale turns the direction", 2, kSequenceSpeedPerFrame, 30, -1, 1, 2.5f, 0.5f, {2, 1}},
        {"scale 0 keeps the speed", 2, kSequenceSpeedPerFrame, 30, 0, 1, 0.5f, 2.5f, {1, 2}},
        {"per second", 60, kSequenceSpeedPerSecond, 30, 1, 1, 0.5f, 2.5f, {1, 2}},
        {"up to the last key", 1, kSequenceSpeedPerFrame, 30, 1, 1, 8.5f, 9.5f, {9}},
        {"none passed", 1, kSequenceSpeedPerFrame, 30, 1, 1, 3.5f, 4.5f, {}},
    };
    CSequence* sequence = NewPlaying(10, 1);
    AddMessages(sequence, 1, {"a"});
    AddMessages(sequence, 2, {"b"});
    AddMessages(sequence, 9, {"c"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SequencePending_Clear(kPendingSpriteMessages);
        sequence->playbackSpeed = c.speed;
        sequence->playbackSpeedType = c.speedType;
        sequence->CollectMessageEvents(7, c.fps, c.scale, c.direction, c.from, c.to);
        EXPECT_EQ(PendingFrames(kPendingSpriteMessages), c.expected);
        for (int32_t i = 0; i < SequencePending_Count(kPendingSpriteMessages); ++i)
            EXPECT_EQ(SequencePending_At(kPendingSpriteMessages, i).id, 7);
    }
}

TEST_F(SequenceEventsCollectTest, TheStepCollectsAcrossAWrapWithTheElementId)
{
    CSequence* sequence = NewPlaying(10, 1);
    AddMessages(sequence, 0.2f, {"hello"});
    AddMessages(sequence, 9.8f, {"bye"});
    CSequenceInstance* instance = InstanceOf(AddElement(sequence, 9.5f));
    instance->CollectMessageEvents(sequence, 3, 30.0f); // head not moved: nothing
    EXPECT_TRUE(PendingFrames(kPendingMessages).empty());

    instance->lastHeadPosition = 9.5f;
    instance->headPosition = 0.5f;
    instance->wrapped = true;
    instance->CollectMessageEvents(sequence, 3, 30.0f);
    EXPECT_EQ(PendingFrames(kPendingMessages), (std::vector<float>{9.8f, 0.2f}));
    EXPECT_EQ(SequencePending_At(kPendingMessages, 0).id, 3);
}

// A store holds only keys of its class as the loader builds it; a script may
// put others in. They are passed over, never read as message keys.
TEST_F(SequenceEventsCollectTest, KeyframesOfAnotherClassArePassedOver)
{
    CSequence* sequence = NewPlaying(10, 1);
    AddMessages(sequence, 1, {"a"});
    AddMessages(sequence, 2, {"b"});
    AddMoment<0>(sequence, 5);
    // The moment keyframe takes the place of the message keyframe at 2.
    IKeyframeStore* messages = sequence->messageEventKeyframes;
    Keyframe<int>* foreign = sequence->momentKeyframes->At(0);
    foreign->frame = 2;
    messages->keyframes[1] = foreign;
    GC_WriteBarrier(messages, foreign);
    sequence->CollectMessageEvents(7, 30, 1, 1, 0.5f, 2.5f);
    EXPECT_EQ(PendingFrames(kPendingSpriteMessages), (std::vector<float>{1}));
}

} // namespace

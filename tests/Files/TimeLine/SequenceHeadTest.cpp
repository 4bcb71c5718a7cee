// The play head: the loop modes applied to a head, the advance of one step
// from the sequence's speed and the instance's direction and scale, which
// instances a step processes, heads and speeds that are not finite numbers,
// and the wrap reaching evaluation through its services.
#include "SequenceEvaluateTestSupport.h"

#include "Files/Run/Wiring.h"

#include <cmath>
#include <limits>

namespace
{

using seqtest::EvaluateTest;

// Set against the step's arithmetic, these two go different ways: an infinity survives addition
// and comparison, but its remainder is NaN, and a NaN answers false to each ordered comparison, so
// range checks let it through.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class SequenceHeadTest : public EvaluateTest
{
  protected:
    // Speed and speed type go together: for kSequenceSpeedPerSecond a step moves speed divided by
    // fps, for kSequenceSpeedPerFrame it moves the speed itself and the fps has no part in it.
    CSequence* NewPlaying(int32_t loopmode, float length, float speed, int32_t speedType)
    {
        CSequence* sequence = NewSequence(length);
        sequence->loopmode = loopmode;
        sequence->playbackSpeed = speed;
        sequence->playbackSpeedType = speedType;
        return sequence;
    }

    // Both head fields start equal, so a later difference between them comes from a step. The
    // instance counts as spawned, which matters for IsDueForStep: an instance not yet spawned
    // would be due even while paused.
    CSequenceInstance* NewInstance(const CSequence* sequence, float head, float direction)
    {
        CSequenceInstance* instance = g_SequenceManager.NewInstance();
        instance->sequence = sequence->id;
        instance->headPosition = head;
        instance->lastHeadPosition = head;
        instance->headDirection = direction;
        instance->spawned = true;
        return instance;
    }

    // What the step does with the wrap's result once the step is over.
    static void Step(CSequenceInstance* instance, const CSequence* sequence, float fps)
    {
        // AdvanceHead moves and wraps the head but hands the finished flag back as its result.
        // Unless the caller stores it, the next IsDueForStep would still see the old flag.
        instance->finished = instance->AdvanceHead(sequence, fps);
    }
};

struct HeadCase
{
    const char* name;
    int32_t loopmode;
    float length;
    float speed;
    int32_t speedType;
    float fps;
    float head;
    float direction;
    float speedScale;
    float expectHead;
    float expectDirection;
    // Finished needs play-once and a head that reaches the end it is moving towards. Clamping a
    // head that lies outside the range but moves back in does not count.
    bool expectFinished;
    // Wrapped covers more than finished: loops, ping-pong turns and play-once arrivals set it,
    // while the clamp of an outside head moving inwards leaves it false.
    bool expectWrapped;
};

TEST_F(SequenceHeadTest, OneStepMovesAndWrapsTheHead)
{
    // A step adds speed times scale times direction, then wraps: 100 + 4 * 0.5 * -1 gives 98, and
    // 60 per second at 30 fps gives 2. On length 10, looping takes 10.5 to 0.5 and -0.5 to 9.5.
    // Ping-pong repeats every 20, so 10.5 mirrors to 20 - 10.5 = 9.5 and turns round, while 25
    // becomes 5, still forwards. An unknown mode leaves 10.5 alone.
    const HeadCase cases[] = {
        {"once reaches the end", 0, 10, 1, kSequenceSpeedPerFrame, 30, 9.5f, 1, 1, 10, 1, true, true},
        {"once inside", 0, 10, 1, kSequenceSpeedPerFrame, 30, 5, 1, 1, 6, 1, false, false},
        {"once backwards to 0", 0, 10, 1, kSequenceSpeedPerFrame, 30, 0.5f, -1, 1, 0, -1, true, true},
        {"once past 0 moving forwards", 0, 10, 1, kSequenceSpeedPerFrame, 30, -3, 1, 1, 0, 1, false, false},
        {"once past the end moving backwards", 0, 10, 1, kSequenceSpeedPerFrame, 30, 12, -1, 1, 10, -1, false, false},
        {"loop forwards", 1, 10, 1, kSequenceSpeedPerFrame, 30, 9.5f, 1, 1, 0.5f, 1, false, true},
        {"loop backwards", 1, 10, 1, kSequenceSpeedPerFrame, 30, 0.5f, -1, 1, 9.5f, -1, false, true},
        {"loop length 0 keeps the head", 1, 0, 1, kSequenceSpeedPerFrame, 30, 4, 1, 1, 5, 1, false, true},
        {"ping-pong at the end", 2, 10, 1, kSequenceSpeedPerFrame, 30, 9.5f, 1, 1, 9.5f, -1, false, true},
        {"ping-pong below 0", 2, 10, 1, kSequenceSpeedPerFrame, 30, 0.5f, -1, 1, 0.5f, 1, false, true},
        {"ping-pong two lengths on", 2, 10, 25, kSequenceSpeedPerFrame, 30, 0, 1, 1, 5, 1, false, true},
        {"ping-pong inside", 2, 10, 1, kSequenceSpeedPerFrame, 30, 3, -1, 1, 2, -1, false, false},
        {"unknown loop mode", 7, 10, 1, kSequenceSpeedPerFrame, 30, 9.5f, 1, 1, 10.5f, 1, false, false},
        {"per second at 30 fps", 1, 1000, 60, kSequenceSpeedPerSecond, 30, 0, 1, 1, 2, 1, false, false},
        {"per game frame", 1, 1000, 60, kSequenceSpeedPerFrame, 30, 0, 1, 1, 60, 1, false, false},
        {"speed scale and direction", 1, 1000, 4, kSequenceSpeedPerFrame, 30, 100, -1, 0.5f, 98, -1, false, false},
    };
    for (const HeadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSequence* sequence = NewPlaying(c.loopmode, c.length, c.speed, c.speedType);
        CSequenceInstance* instance = NewInstance(sequence, c.head, c.direction);
        instance->speedScale = c.speedScale;
        instance->wrapped = !c.expectWrapped; // the step sets it afresh
        Step(instance, sequence, c.fps);
        EXPECT_FLOAT_EQ(instance->headPosition, c.expectHead);
        EXPECT_EQ(instance->headDirection, c.expectDirection);
        // The last head is the position before the move, kept unwrapped, so after a loop from 9.5
        // to 0.5 it is larger than the head although the direction is forwards.
        EXPECT_EQ(instance->lastHeadPosition, c.head);
        EXPECT_EQ(instance->finished, c.expectFinished);
        EXPECT_EQ(instance->wrapped, c.expectWrapped);
    }
}

// Two reasons for standing still are told apart: a finished instance may still be processed when
// its element has changed, and a paused one catches its last head up with its head.
TEST_F(SequenceHeadTest, FinishedAndPausedInstancesStandStill)
{
    CSequence* sequence = NewPlaying(kLoopModePlayOnce, 10, 1, kSequenceSpeedPerFrame);
    CSequenceInstance* instance = NewInstance(sequence, 9.5f, 1);
    Step(instance, sequence, 30);
    ASSERT_TRUE(instance->finished);
    // With no change bits a finished instance is skipped, though it is neither paused nor
    // unspawned.
    EXPECT_FALSE(instance->IsDueForStep(0));
    // A moved element is processed once more, without moving the head; the
    // wrap at the end reports finished again.
    EXPECT_TRUE(instance->IsDueForStep(0x4000));
    Step(instance, sequence, 30);
    EXPECT_EQ(instance->headPosition, 10.0f);
    EXPECT_TRUE(instance->finished);

    CSequenceInstance* paused = NewInstance(sequence, 3, 1);
    paused->paused = true;
    // A last head that differs from the head shows that the paused step writes it. Afterwards both
    // are 3, so the span between them is empty and the old stretch from -1 is not covered again.
    paused->lastHeadPosition = -1;
    Step(paused, sequence, 30);
    EXPECT_EQ(paused->headPosition, 3.0f);
    EXPECT_EQ(paused->lastHeadPosition, 3.0f);
    EXPECT_FALSE(paused->finished);
}

// The cases fit one rule: change bits make an instance due whatever its flags are; without them it
// must be unfinished, and also either not paused or not yet spawned. A paused instance therefore
// still gets the step that spawns it.
TEST_F(SequenceHeadTest, WhichInstancesAStepProcesses)
{
    struct Case
    {
        bool paused, spawned, finished;
        uint32_t changed;
        bool due;
    };
    const Case cases[] = {
        {false, true, false, 0, true},   {false, false, false, 0, true},    {false, true, true, 0, false},
        {true, false, false, 0, true},   {true, true, false, 0, false},     {true, false, true, 0, false},
        {true, true, true, 0x100, true}, {false, true, true, 0x8000, true},
    };
    CSequenceInstance instance;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.paused << c.spawned << c.finished << " " << c.changed);
        instance.paused = c.paused;
        instance.spawned = c.spawned;
        instance.finished = c.finished;
        EXPECT_EQ(instance.IsDueForStep(c.changed), c.due);
    }
}

// The two output flags are treated differently. Finished is written on each call, so a stale true
// becomes false for a head inside the range, while wrapped is only ever raised. A caller that
// wants this step's answer has to clear wrapped first, as AdvanceHead does.
TEST_F(SequenceHeadTest, WrapClearsFinishedAndOnlySetsWrapped)
{
    CSequence* sequence = NewPlaying(kLoopModePlayOnce, 10, 1, kSequenceSpeedPerFrame);
    float head = 5;
    float direction = 1;
    bool finished = true;
    bool wrapped = true;
    sequence->WrapHeadPosition(&head, &direction, &finished, &wrapped);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(head, 5.0f);
}

// The same number, NaN matching NaN.
bool SameHead(float a, float b)
{
    // NaN is unequal even to itself, so plain equality would fail for the heads expected to be
    // NaN. Infinities compare equal only when their signs match.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Not finite numbers anywhere in the head arithmetic: the steps finish with
// what float arithmetic makes of them (a NaN stays NaN, an infinity stays
// where no wrap can take it from) and nothing is ever converted to an
// integer (the sanitizer build checks every conversion). Heads that are
// finite stay finite.
TEST_F(SequenceHeadTest, NonFiniteHeadsAndSpeedsStaySound)
{
    struct Case
    {
        const char* name;
        int32_t loopmode;
        float length, speed;
        int32_t speedType;
        float fps, head, direction, speedScale;
        // After two steps.
        float expectHead, expectDirection;
        // This is the flag of the second step alone, since each step sets it afresh. A head
        // brought into range by the first step therefore expects false here.
        bool expectWrapped;
    };
    const float big = std::numeric_limits<float>::max();
    // Speed 0 leaves the wrap alone at work. The largest float is (2^24 - 1) * 2^104, a multiple
    // of 20, so the first step puts it at exactly 0 and the second finds nothing to wrap. For 1e30
    // on length 1e-30 the ratio, about 1e60, is beyond float range, and the head stays. Dividing
    // by fps 0, or the largest float by 1e-30, gives an infinite speed. The infinite scale takes 3
    // to minus infinity, whose loop remainder is NaN.
    const Case cases[] = {
        {"NaN head, once", 0, 10, 1, kSequenceSpeedPerFrame, 30, kNaN, 1, 1, kNaN, 1, false},
        {"NaN head, loop", 1, 10, 1, kSequenceSpeedPerFrame, 30, kNaN, 1, 1, kNaN, 1, false},
        {"NaN head, ping-pong", 2, 10, 1, kSequenceSpeedPerFrame, 30, kNaN, 1, 1, kNaN, 1, true},
        // The remainder of an infinite head is NaN, which no later step wraps.
        {"infinite head, loop", 1, 10, 1, kSequenceSpeedPerFrame, 30, kInf, 1, 1, kNaN, 1, false},
        {"infinite head, ping-pong", 2, 10, 1, kSequenceSpeedPerFrame, 30, kInf, 1, 1, kInf, 1, true},
        // Mirrored at 0 like any negative head, then left there.
        {"minus infinite head, ping-pong", 2, 10, 1, kSequenceSpeedPerFrame, 30, -kInf, 1, 1, kInf, 1, true},
        {"huge head, ping-pong", 2, 10, 0, kSequenceSpeedPerFrame, 30, big, 1, 1, 0, 1, false},
        {"huge head, tiny length", 2, 1e-30f, 0, kSequenceSpeedPerFrame, 30, 1e30f, 1, 1, 1e30f, 1, true},
        {"ping-pong length 0", 2, 0, 1, kSequenceSpeedPerFrame, 30, 3, 1, 1, 5, 1, true},
        {"ping-pong length NaN", 2, kNaN, 1, kSequenceSpeedPerFrame, 30, 3, 1, 1, 5, 1, true},
        {"NaN speed", 2, 10, kNaN, kSequenceSpeedPerFrame, 30, 3, 1, 1, kNaN, 1, true},
        {"infinite speed", 2, 10, kInf, kSequenceSpeedPerFrame, 30, 3, 1, 1, kInf, 1, true},
        {"fps 0", 2, 10, 60, kSequenceSpeedPerSecond, 0, 3, 1, 1, kInf, 1, true},
        {"tiny fps", 2, 10, big, kSequenceSpeedPerSecond, 1e-30f, 3, 1, 1, kInf, 1, true},
        {"NaN direction", 2, 10, 1, kSequenceSpeedPerFrame, 30, 3, kNaN, 1, kNaN, kNaN, true},
        {"infinite scale", 1, 10, 1, kSequenceSpeedPerFrame, 30, 3, -1, kInf, kNaN, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSequence* sequence = NewPlaying(c.loopmode, c.length, c.speed, c.speedType);
        CSequenceInstance* instance = NewInstance(sequence, c.head, c.direction);
        instance->speedScale = c.speedScale;
        Step(instance, sequence, c.fps);
        // The second step must record exactly this value as its last head, even when it is NaN or
        // infinite.
        const float afterFirst = instance->headPosition;
        Step(instance, sequence, c.fps);
        EXPECT_FALSE(instance->finished);
        EXPECT_TRUE(SameHead(instance->headPosition, c.expectHead)) << instance->headPosition;
        EXPECT_TRUE(SameHead(instance->headDirection, c.expectDirection)) << instance->headDirection;
        EXPECT_EQ(instance->wrapped, c.expectWrapped);
        EXPECT_TRUE(SameHead(instance->lastHeadPosition, afterFirst)) << instance->lastHeadPosition;
    }

    // A huge but finite head in ping-pong still lands inside the length.
    CSequence* sequence = NewPlaying(kLoopModePingPong, 10, 0, kSequenceSpeedPerFrame);
    // Only one step is taken here, so the wrapped flag still tells of the jump from the huge head
    // into the range.
    CSequenceInstance* instance = NewInstance(sequence, big, 1);
    Step(instance, sequence, 30);
    EXPECT_GE(instance->headPosition, 0.0f);
    EXPECT_LE(instance->headPosition, 10.0f);
    EXPECT_TRUE(instance->wrapped);

    // An infinite head or a length of 0 leaves ping-pong's head and
    // direction as they were.
    for (float length : {10.0f, 0.0f})
    {
        CSequence* pingPong = NewPlaying(kLoopModePingPong, length, 0, kSequenceSpeedPerFrame);
        // Each pass has one thing that cannot be wrapped: an infinite head on a good length, or a
        // plain head of 3 on length 0. Starting with direction -1 would reveal a direction reset
        // to forwards.
        float head = length == 0.0f ? 3.0f : kInf;
        float direction = -1;
        bool finished = false;
        bool wrapped = false;
        pingPong->WrapHeadPosition(&head, &direction, &finished, &wrapped);
        EXPECT_EQ(head, length == 0.0f ? 3.0f : kInf);
        EXPECT_EQ(direction, -1.0f);
        EXPECT_TRUE(wrapped);
    }
}

// Without a sequence the step leaves even the last head at 1. A paused step differs: it has a
// sequence and sets the last head to the head.
TEST_F(SequenceHeadTest, NullSequenceChangesNothing)
{
    CSequenceInstance instance;
    instance.headPosition = 4;
    instance.lastHeadPosition = 1;
    EXPECT_FALSE(instance.AdvanceHead(nullptr, 30));
    EXPECT_EQ(instance.headPosition, 4.0f);
    EXPECT_EQ(instance.lastHeadPosition, 1.0f);
}

TEST_F(SequenceHeadTest, TheWiredServiceWrapsWithTheSequencesLoopMode)
{
    // The evaluation calls the wrap through a table of function pointers, and this call fills it.
    // It has to come before the pointers are checked or used.
    Wire_SequenceEvalServices();

    const SequenceEvalServices& services = SequenceEval_Services();
    ASSERT_NE(services.wrapHeadPosition, nullptr);
    // The wiring fills the whole table.
    EXPECT_NE(services.collectSpriteMessages, nullptr);
    EXPECT_NE(services.frameRate, nullptr);

    CSequence* sequence = NewPlaying(kLoopModePingPong, 10, 1, kSequenceSpeedPerFrame);
    float head = 10.5f;
    float direction = 1;
    bool finished = true;
    bool wrapped = false;
    // The service takes the loop mode and length from the sequence it is given: 10.5 on length 10
    // in ping-pong mirrors to 9.5 and the direction turns. Finished goes from true to false, as in
    // a direct wrap.
    services.wrapHeadPosition(sequence, &head, &direction, &finished, &wrapped);
    EXPECT_FLOAT_EQ(head, 9.5f);
    EXPECT_EQ(direction, -1.0f);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(wrapped);

    // No sequence: nothing is touched.
    head = 10.5f;
    finished = true;
    // Finished is set to true again beforehand because a real wrap would clear it, and 10.5 lies
    // outside the range, so either value would change if the call did any work.
    services.wrapHeadPosition(nullptr, &head, &direction, &finished, &wrapped);
    EXPECT_EQ(head, 10.5f);
    EXPECT_TRUE(finished);
}

} // namespace

// The area under a parameter track's samples: steps and straight lines
// between samples, the end values extended outwards, empty and reversed
// intervals, the clamp at 0, and the refusals.
#include "SequenceEvaluateTestSupport.h"

#include <initializer_list>

namespace
{

using seqtest::EvaluateTest;
using seqtest::RealKey;

// Each test builds a real track, asks Integrate for the area over an interval and compares it with
// one worked out by hand. Built sets up the sequence, a group, the track and its keys, then looks
// up one value so that channel 0 has samples before Integrate is called. That order matters:
// Integrate gives nothing for a channel whose samples were never built.
class IntegrateTest : public EvaluateTest
{
  protected:
    // A real track of the keys with its samples built.
    CSequenceRealTrack* Built(std::initializer_list<RealKey> keys, int32_t interpolation)
    {
        CSequence* sequence = NewSequence();
        CSequenceBaseTrack* group = AddTrack(sequence, kTrackTypeGroup);
        CSequenceRealTrack* track = AddReal(group, kParamImageSpeed, keys, interpolation);
        float value = 0.0f;
        // The value is thrown away; the lookup is made for the samples it builds. A fatal ASSERT
        // would not compile here, since it returns without a value from a function that must
        // return the track.
        EXPECT_TRUE(track->SampleAt(0, &value, 0.0f, sequence->length));
        return track;
    }
};

TEST_F(IntegrateTest, TheAreaFollowsTheSamplesAndTheirInterpolation)
{
    struct Case
    {
        int32_t interpolation;
        float a;
        float b;
        float area;
    };
    // Held 2 over 0..4, held 4 over 4..14.
    const Case held[] = {
        {kInterpolationStep, 2.0f, 6.0f, 12.0f},  {kInterpolationStep, -2.0f, 0.0f, 4.0f},
        {kInterpolationStep, 14.0f, 16.0f, 8.0f}, {kInterpolationStep, 5.0f, 5.0f, 0.0f},
        {kInterpolationStep, 6.0f, 2.0f, 0.0f},   {kInterpolationLinear, 2.0f, 6.0f, 12.0f},
    };
    // 2..6 crosses the jump at 4 and takes 2*2 + 2*4 = 12, the same with lines because both
    // stretches are flat. 14..16 lies past the last sample and takes 4*2 = 8.
    for (const Case& c : held)
    {
        SCOPED_TRACE(testing::Message() << "held " << c.interpolation << " " << c.a << ".." << c.b);
        CSequenceRealTrack* track = Built({{0.0f, 4.0f, {2.0f}}, {4.0f, 10.0f, {4.0f}}}, c.interpolation);
        // A start value of -1 tells a written 0 from an output left alone.
        float area = -1.0f;
        ASSERT_TRUE(track->Integrate(0, &area, c.a, c.b));
        EXPECT_FLOAT_EQ(area, c.area);
    }
    // 0 at 0 rising to 100 at 10.
    const Case ramp[] = {
        {kInterpolationLinear, 0.0f, 10.0f, 500.0f},
        {kInterpolationLinear, 0.0f, 5.0f, 125.0f},
        {kInterpolationStep, 0.0f, 10.0f, 0.0f},
        {kInterpolationStep, 5.0f, 15.0f, 500.0f},
    };
    // Linear 0..5 is a triangle of 5*50/2 = 125. Stepped, the 0 holds right up to 10, so 5..15
    // takes 5*0 + 5*100 = 500.
    for (const Case& c : ramp)
    {
        SCOPED_TRACE(testing::Message() << "ramp " << c.interpolation << " " << c.a << ".." << c.b);
        CSequenceRealTrack* track = Built({{0.0f, 1.0f, {0.0f}}, {10.0f, 1.0f, {100.0f}}}, c.interpolation);
        float area = -1.0f;
        ASSERT_TRUE(track->Integrate(0, &area, c.a, c.b));
        EXPECT_FLOAT_EQ(area, c.area);
    }
}

TEST_F(IntegrateTest, ANegativeAreaIsZeroAndOneSampleCountsEverywhere)
{
    CSequenceRealTrack* negative = Built({{0.0f, 10.0f, {-3.0f}}}, kInterpolationStep);
    float area = -1.0f;
    // -3 over two frames sums to -6, which is raised to 0.
    ASSERT_TRUE(negative->Integrate(0, &area, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(area, 0.0f);

    CSequenceRealTrack* single = Built({{5.0f, 0.0f, {3.0f}}}, kInterpolationLinear);
    ASSERT_EQ(single->sampleCounts[0], 1);
    // 1..3 lies wholly before the only sample at 5, whose 3 is held backwards: 3*2 = 6.
    ASSERT_TRUE(single->Integrate(0, &area, 1.0f, 3.0f));
    EXPECT_FLOAT_EQ(area, 6.0f);
}

TEST_F(IntegrateTest, NothingIsGivenWithoutSamplesStoreOutputOrWhileDisabled)
{
    CSequenceRealTrack* track = Built({{0.0f, 10.0f, {3.0f}}}, kInterpolationStep);
    float area = 0.0f;
    EXPECT_FALSE(track->Integrate(0, nullptr, 0.0f, 2.0f));
    EXPECT_FALSE(track->Integrate(1, &area, 0.0f, 2.0f)); // never built
    EXPECT_FALSE(track->Integrate(-1, &area, 0.0f, 2.0f));
    // Channel 0 has its samples, so the refusal below comes from the disabled state alone.
    ASSERT_TRUE(track->SetEnabled(false));
    EXPECT_FALSE(track->Integrate(0, &area, 0.0f, 2.0f));

    CSequence* sequence = NewSequence();
    auto* empty = AddSubTrack<CSequenceRealTrack>(AddTrack(sequence, kTrackTypeGroup), kTrackTypeReal);
    EXPECT_FALSE(empty->Integrate(0, &area, 0.0f, 2.0f));
}

} // namespace

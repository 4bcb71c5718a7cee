// Parameter tracks: the samples built from keyframes and curves, the value
// lookup, the colour packing, the rebuild after a keyframe change, and the
// evaluation through a link.
#include "KeyframeTestSupport.h"

#include "Files/TimeLine/SequenceParameterTrack.h"

#include <string>
#include <utility>
#include <vector>

namespace
{

using seqtest::ChannelsOf;
using seqtest::KeyframeTest;

using Samples = std::vector<std::pair<float, float>>;

class ParameterTrackTest : public KeyframeTest
{
  protected:
    static CRealTrackKey* AddReal(CSequenceRealTrack* track, float frame, float length, float value,
                                  bool stretch = false, int32_t channel = 0)
    {
        auto* key = new CRealTrackKey();
        key->channel = channel;
        key->value = value;
        EXPECT_TRUE(
            KeyframeStore_AddKeyframe(track->keyframeStore, kTrackTypeReal, frame, length, stretch, ChannelsOf({key})));
        return key;
    }

    static CColorTrackKey* AddColour(CSequenceColorTrack* track, float frame, float length, uint32_t colour,
                                     bool stretch = false)
    {
        auto* key = new CColorTrackKey();
        key->channel = 0;
        key->colour = colour;
        EXPECT_TRUE(KeyframeStore_AddKeyframe(track->keyframeStore, kTrackTypeColour, frame, length, stretch,
                                              ChannelsOf({key})));
        return key;
    }

    static Samples SamplesOf(const CSequenceParameterTrack* track, int32_t channel)
    {
        Samples list;
        if (channel >= track->channelCount)
            return list;
        for (int32_t i = 0; i < track->sampleCounts[channel]; ++i)
            list.emplace_back(track->samples[channel][i].x, track->samples[channel][i].y);
        return list;
    }

    // A table curve of one linear channel through the given points.
    static CAnimCurve* LinearCurve(std::initializer_list<std::pair<float, float>> points)
    {
        CAnimCurve* curve = g_AnimCurveManager.NewCurve();
        auto* channel = new CAnimCurveChannel();
        channel->pointCount = int32_t(points.size());
        channel->points = static_cast<CCurvePoint**>(ZK_ALLOC_ZEROED(sizeof(CCurvePoint*) * points.size()));
        int32_t i = 0;
        for (const auto& [x, y] : points)
        {
            auto* point = new CCurvePoint();
            point->posx = x;
            point->value = y;
            channel->points[i++] = point;
        }
        curve->channelCount = 1;
        curve->channels = static_cast<CAnimCurveChannel**>(ZK_ALLOC_ZEROED(sizeof(CAnimCurveChannel*)));
        curve->channels[0] = channel;
        return curve;
    }
};

TEST_F(ParameterTrackTest, HeldValuesEndAtTheKeyframesEndForRealsAndAFrameEarlierForColours)
{
    struct Case
    {
        const char* what;
        float frame, length;
        bool stretch;
        float following; // frame of a second keyframe, or -1 for none
        Samples real;    // the first keyframe's samples on a real track
        Samples colour;  // the same on a colour track
    };
    constexpr float kLength = 30.0f;
    const Case cases[] = {
        {"plain", 10, 5, false, -1, {{10, 3}, {15, 3}}, {{10, 1}, {14, 1}}},
        {"a frame long", 10, 1, false, -1, {{10, 3}}, {{10, 1}}},
        {"stretched to the next", 0, 1, true, 10, {{0, 3}, {10, 3}}, {{0, 1}, {9, 1}}},
        {"stretched into a next a frame on", 0, 1, true, 1, {{0, 3}}, {{0, 1}}},
        {"stretched last", 20, 1, true, -1, {{20, 3}, {31, 3}}, {{20, 1}, {31, 1}}},
    };
    for (const Case& c : cases)
    {
        auto* real = new CSequenceRealTrack();
        AddReal(real, c.frame, c.length, 3.0f, c.stretch);
        auto* colour = new CSequenceColorTrack();
        AddColour(colour, c.frame, c.length, 0xFFFFFFFFu, c.stretch);
        if (c.following >= 0)
        {
            // A keyframe without data adds nothing of its own.
            KeyframeStore_AddKeyframe(real->keyframeStore, kTrackTypeReal, c.following, 1.0f, false, nullptr);
            KeyframeStore_AddKeyframe(colour->keyframeStore, kTrackTypeColour, c.following, 1.0f, false, nullptr);
        }
        real->BuildChannelSamples(0, kLength);
        colour->BuildChannelSamples(1, kLength);
        EXPECT_EQ(SamplesOf(real, 0), c.real) << c.what;
        EXPECT_EQ(SamplesOf(colour, 1), c.colour) << c.what;
        // Rows below the built one exist, never built.
        EXPECT_EQ(colour->channelCount, 2) << c.what;
        EXPECT_EQ(colour->sampleCounts[0], kParameterChannelUnbuilt) << c.what;
    }
}

TEST_F(ParameterTrackTest, ValuesInterpolateOrStepAndHoldBeyondTheSamples)
{
    auto* track = new CSequenceRealTrack();
    AddReal(track, 0.0f, 0.0f, 0.0f);
    AddReal(track, 10.0f, 0.0f, 100.0f);
    struct Case
    {
        int32_t interpolation;
        float position;
        float value;
    };
    const Case cases[] = {
        {kInterpolationLinear, 2.5f, 25.0f},   {kInterpolationStep, 2.5f, 0.0f},
        {kInterpolationLinear, -4.0f, 0.0f},   {kInterpolationLinear, 12.0f, 100.0f},
        {kInterpolationLinear, 10.0f, 100.0f}, {kInterpolationStep, 10.0f, 100.0f},
    };
    for (const Case& c : cases)
    {
        track->interpolation = c.interpolation;
        ParameterValue value = {};
        ASSERT_TRUE(track->EvaluateAt(0, &value, c.position, 30.0f));
        EXPECT_FLOAT_EQ(value.real, c.value) << c.interpolation << " at " << c.position;
    }
    // A channel without keys, a disabled track and an empty store fail.
    ParameterValue value = {};
    EXPECT_FALSE(track->EvaluateAt(1, &value, 2.0f, 30.0f));
    track->SetEnabled(false);
    EXPECT_FALSE(track->EvaluateAt(0, &value, 2.0f, 30.0f));
    auto* empty = new CSequenceRealTrack();
    EXPECT_FALSE(empty->EvaluateAt(0, &value, 2.0f, 30.0f));
    EXPECT_FALSE(empty->EvaluateAt(-1, &value, 2.0f, 30.0f));
}

TEST_F(ParameterTrackTest, AColourTrackPacksItsFourChannels)
{
    auto* track = new CSequenceColorTrack();
    track->interpolation = kInterpolationLinear;
    AddColour(track, 0.0f, 1.0f, 0x80FF4020u, true);
    AddColour(track, 10.0f, 1.0f, 0xFF00FFFFu, true);
    ParameterValue value = {};
    ASSERT_TRUE(track->EvaluateAt(0, &value, 0.0f, 30.0f));
    EXPECT_EQ(value.colour, 0x80FF4020u);
    ASSERT_TRUE(track->EvaluateAt(0, &value, 20.0f, 30.0f));
    EXPECT_EQ(value.colour, 0xFF00FFFFu);
    // Between the two, each channel on its own (a stretched colour key
    // holds to a frame before the next).
    ASSERT_TRUE(track->EvaluateAt(0, &value, 9.5f, 30.0f));
    EXPECT_EQ(value.colour >> 24, 0xBFu);           // alpha 0x80 -> 0xFF halfway
    EXPECT_EQ(value.colour & 0xFFu, 0x8Fu);         // red 0x20 -> 0xFF
    EXPECT_EQ((value.colour >> 16) & 0xFFu, 0x7Fu); // blue 0xFF -> 0x00
}

TEST_F(ParameterTrackTest, ChangedKeyframesRebuildTheSamplesOnceTheCounterMoves)
{
    auto* track = new CSequenceRealTrack();
    CRealTrackKey* key = AddReal(track, 0.0f, 10.0f, 1.0f);
    ParameterValue value = {};
    ASSERT_TRUE(track->EvaluateAt(0, &value, 5.0f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 1.0f);
    EXPECT_EQ(track->modifiedStamp, track->keyframeStore->modifiedStamp);

    // Changed behind the stamps' back: the cache stands until a change is
    // marked.
    key->value = 2.0f;
    ASSERT_TRUE(track->EvaluateAt(0, &value, 5.0f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 1.0f);
    key->MarkChanged();
    ASSERT_TRUE(track->EvaluateAt(0, &value, 5.0f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 2.0f);
    EXPECT_EQ(track->modifiedStamp, key->modifiedStamp);

    // A new keyframe is a change of the store.
    AddReal(track, 20.0f, 0.0f, 7.0f);
    ASSERT_TRUE(track->EvaluateAt(0, &value, 25.0f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 7.0f);

    // Every channel built so far is rebuilt with the one asked for.
    CRealTrackKey* y = AddReal(track, 30.0f, 0.0f, 9.0f, false, 1);
    ASSERT_TRUE(track->EvaluateAt(1, &value, 30.0f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 9.0f);
    y->value = 11.0f;
    key->value = 3.0f;
    key->MarkChanged();
    ASSERT_TRUE(track->EvaluateAt(0, &value, 2.0f, 30.0f));
    EXPECT_EQ(SamplesOf(track, 1), (Samples{{30, 11}}));
}

TEST_F(ParameterTrackTest, AKeyWithACurveSamplesItOverTheKeyframesSpan)
{
    CAnimCurve* curve = LinearCurve({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
    auto* real = new CSequenceRealTrack();
    CRealTrackKey* key = AddReal(real, 10.0f, 4.5f, 99.0f);
    key->curve = curve->id;
    real->BuildChannelSamples(0, 30.0f);
    // The span is cut to whole frames.
    EXPECT_EQ(SamplesOf(real, 0), (Samples{{10, 0}, {12, 1}, {14, 0}}));
    // A channel past the curve's reads its last channel, and a keyframe
    // without data for the channel samples its first data's curve.
    AddReal(real, 20.0f, 2.0f, 5.0f, false, 1)->curve = curve->id;
    real->BuildChannelSamples(1, 30.0f);
    EXPECT_EQ(SamplesOf(real, 1), (Samples{{10, 0}, {12, 1}, {14, 0}, {20, 0}, {21, 1}, {22, 0}}));
    // A key naming no existing curve adds nothing.
    key->curve = curve->id + 50;
    real->BuildChannelSamples(0, 30.0f);
    EXPECT_EQ(SamplesOf(real, 0), (Samples{{20, 0}, {21, 1}, {22, 0}}));

    // A colour key holds every channel; its curve's bytes scale to 0..1.
    auto* colour = new CSequenceColorTrack();
    CColorTrackKey* colourKey = AddColour(colour, 0.0f, 10.0f, 0, true);
    colourKey->embedded = 1;
    colourKey->embeddedCurve = LinearCurve({{0.0f, 255.0f}, {1.0f, 51.0f}});
    colour->BuildChannelSamples(2, 9.0f);
    const Samples scaled = SamplesOf(colour, 2);
    ASSERT_EQ(scaled.size(), 2u);
    EXPECT_EQ(scaled[0].first, 0.0f);
    EXPECT_NEAR(scaled[0].second, 1.0f, 1e-6f);
    EXPECT_EQ(scaled[1].first, 10.0f);
    EXPECT_NEAR(scaled[1].second, 0.2f, 1e-6f);

    // AppendCurveSamples maps the curve's unit square onto the offset span.
    auto* target = new CSequenceRealTrack();
    CSequenceParameterTrack::AppendCurveSamples(curve, target, 0, 3, 100.0f, 10.0f, 2.0f);
    EXPECT_EQ(SamplesOf(target, 3), (Samples{{100, 0}, {105, 2}, {110, 0}}));
    CSequenceParameterTrack::AppendCurveSamples(curve, target, 1, 3, 0.0f, 1.0f, 1.0f);
    CSequenceParameterTrack::AppendCurveSamples(nullptr, target, 0, 3, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(target->sampleCounts[3], 3);
    EXPECT_EQ(target->AppendSample(kParameterTrackMaxChannels), nullptr);
    EXPECT_EQ(target->AppendSample(-1), nullptr);
}

TEST_F(ParameterTrackTest, ALinkedRealTrackKeepsItsOwnInterpolationAndEvaluatesThroughTheLink)
{
    auto* source = new CSequenceRealTrack();
    source->interpolation = kInterpolationLinear;
    AddReal(source, 0.0f, 0.0f, 0.0f);
    AddReal(source, 10.0f, 0.0f, 100.0f);
    auto* linked = new CSequenceRealTrack();
    linked->interpolation = kInterpolationStep;
    ASSERT_TRUE(linked->AddTag(new TagLink(source->id)));

    ParameterValue value = {};
    // Its own store is empty: evaluated on its own it fails; through the
    // link it gives the source's value with the source's interpolation.
    EXPECT_FALSE(linked->EvaluateAt(0, &value, 2.5f, 30.0f));
    ASSERT_TRUE(linked->EvaluateLinked(0, &value, 2.5f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 25.0f);
    EXPECT_EQ(linked->interpolation, kInterpolationStep);
    EXPECT_EQ(source->interpolation, kInterpolationLinear);
    // Its samples, when built, come from the linked store.
    linked->BuildChannelSamples(0, 30.0f);
    EXPECT_EQ(SamplesOf(linked, 0), (Samples{{0, 0}, {10, 100}}));

    // A link to a track that is no parameter track evaluates nothing.
    auto* group = new CSequenceGroupTrack();
    auto* toGroup = new CSequenceRealTrack();
    ASSERT_TRUE(toGroup->AddTag(new TagLink(group->id)));
    EXPECT_FALSE(toGroup->EvaluateLinked(0, &value, 2.5f, 30.0f));
}

} // namespace

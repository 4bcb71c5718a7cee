// Parameter tracks: real and colour tracks that drive a value of their
// parent. Each keeps one sample list per channel, sampled from its keyframes
// (and their curves) and rebuilt lazily when the keyframes change: the track
// checks its store's change stamp at most once per value of the change
// counter.
#pragma once

#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <cstdint>

// Interpolation between the samples around a position.
enum ParameterInterpolation : int32_t
{
    kInterpolationStep = 0, // the value of the sample at or before it
    kInterpolationLinear = 1,
};

// Channels a parameter track keeps at most; higher channels are refused.
constexpr int32_t kParameterTrackMaxChannels = 64;
// Sample count of a channel row that was never built.
constexpr int32_t kParameterChannelUnbuilt = -1;
// The channels of a colour track, and its packed colour's byte of each
// (red in the low byte, then green, blue, alpha on top).
constexpr int32_t kColourTrackChannels = 4;
constexpr int32_t kColourChannelAlpha = 0;
constexpr int32_t kColourChannelRed = 1;
constexpr int32_t kColourChannelGreen = 2;
constexpr int32_t kColourChannelBlue = 3;

// What EvaluateAt writes: a real track its channel's value, a colour track
// its packed colour.
struct ParameterValue
{
    float real;
    uint32_t colour;
};

class CSequenceParameterTrack : public CSequenceBaseTrack
{
  public:
    // Frees each channel's sample list, then the per-channel arrays.
    ~CSequenceParameterTrack() override = 0;

    // The value at `position` (see ParameterValue); false when the track is
    // disabled, or its own store is missing or empty, or a channel has no
    // samples.
    virtual bool EvaluateAt(int32_t channel, ParameterValue* out, float position, float length) = 0;
    // Rebuilds the samples of one channel from the keyframes of the linked
    // keyframe store, growing the per-channel rows to hold it.
    virtual void BuildChannelSamples(int32_t channel, float length) = 0;
    // False without a store; else the store's HasChangedSince(stamp).
    virtual bool KeyframesChangedSince(int32_t stamp) = 0;
    // -1 without a store; else the store's modified stamp, not refreshed.
    virtual int32_t GetKeyframesChangeStamp() = 0;

    // EvaluateAt of the last track of the link chain; false when that track
    // is not a parameter track.
    bool EvaluateLinked(int32_t channel, ParameterValue* out, float position, float length);
    // One channel's value at `position`, rebuilding stale samples first:
    // before the first sample its value, after the last the last value,
    // between two the interpolation's. False when the channel has no samples.
    bool SampleAt(int32_t channel, float* out, float position, float length);
    // The area under one channel's current samples from a to b (0 when b <=
    // a), clamped at 0: the first value extended to the left, the last to
    // the right, straight lines between samples with linear interpolation,
    // steps otherwise. False for a null out, a disabled track, a missing or
    // empty store, or a channel without samples.
    bool Integrate(int32_t channel, float* out, float a, float b);

    // Appends a (0, 0) sample to the channel's list (making the row when
    // needed) and returns it; null for a channel outside the rows' limit or
    // when memory ran out.
    CurveSample* AppendSample(int32_t channel);
    // Appends, for each sample (x, y) of the curve's channel `curveChannel`
    // (brought up to date first), (offset + scale * x, y * valueScale) to
    // the track's channel `trackChannel`. Nothing for a curve channel that
    // does not exist.
    static void AppendCurveSamples(CAnimCurve* curve, CSequenceParameterTrack* track, int32_t curveChannel,
                                   int32_t trackChannel, float offset, float scale, float valueScale);

    // How a track class reads a keyframe for a channel, and how it samples.
    struct KeyRead
    {
        bool present;      // the keyframe has data for the channel
        float value;       // the data's value for the channel
        bool wantsCurve;   // the data asks for a curve
        CAnimCurve* curve; // the curve it asks for, when there is one
    };
    struct Sampling
    {
        // Reads the data of `channel`, and the keyframe's first data.
        void (*read)(const Keyframe<int>* keyframe, int32_t channel, KeyRead* data, KeyRead* first);
        // The end sample of a held value sits this much before the end.
        float endInset;
        float curveValueScale;
    };

    int32_t interpolation; // ParameterInterpolation
    int32_t channelCount;
    int32_t* sampleCounts; // per channel; kParameterChannelUnbuilt until built
    int32_t* sampleCapacities;
    CurveSample** samples; // per channel, owned

  protected:
    explicit CSequenceParameterTrack(int32_t trackType);

    void BuildSamplesWith(int32_t channel, float length, const Sampling& sampling);
    bool ResetChannel(int32_t channel);
    bool StoreUsable(IKeyframeStore* store) const;

  private:
    bool EnsureRows(int32_t channel);
    void AppendHeldValue(int32_t channel, const Keyframe<int>* keyframe, const Keyframe<int>* following, float length,
                         float value, float endInset);
    void AppendCurve(int32_t channel, const Keyframe<int>* keyframe, const Keyframe<int>* following, float length,
                     const KeyRead& source, float valueScale);
    float Lookup(int32_t channel, float position) const;
};

class CSequenceRealTrack final : public CSequenceParameterTrack
{
  public:
    CSequenceRealTrack();

    void InitScriptClass() override;
    // The interpolation word first, kept by this track (not the linked one).
    bool LoadKeyframes(GameDataReader* reader, uint32_t* at) override;
    IKeyframeStore** GetKeyframeStoreRef() override { return &keyframeStore; }
    IKeyframeStore* GetKeyframeStore() override { return keyframeStore; }

    bool EvaluateAt(int32_t channel, ParameterValue* out, float position, float length) override;
    void BuildChannelSamples(int32_t channel, float length) override;
    bool KeyframesChangedSince(int32_t stamp) override;
    int32_t GetKeyframesChangeStamp() override;

    IKeyframeStore* keyframeStore; // a CKeyFrameStore<CRealTrackKey*>
};

class CSequenceColorTrack final : public CSequenceParameterTrack
{
  public:
    CSequenceColorTrack();

    void InitScriptClass() override;
    // The interpolation word first, kept by this track (not the linked one).
    bool LoadKeyframes(GameDataReader* reader, uint32_t* at) override;
    IKeyframeStore** GetKeyframeStoreRef() override { return &keyframeStore; }
    IKeyframeStore* GetKeyframeStore() override { return keyframeStore; }

    // Evaluates channels 0 to 3 (all must succeed) into the packed colour.
    bool EvaluateAt(int32_t channel, ParameterValue* out, float position, float length) override;
    void BuildChannelSamples(int32_t channel, float length) override;
    bool KeyframesChangedSince(int32_t stamp) override;
    int32_t GetKeyframesChangeStamp() override;

    IKeyframeStore* keyframeStore; // a CKeyFrameStore<CColorTrackKey*>
};

// interface settled

// Parameter tracks: the per-channel sample lists, their lazy rebuild from
// the keyframes and curves, and the lookups of the real and colour tracks.
#include "Files/TimeLine/SequenceParameterTrack.h"

#include "Files/Base/Console.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>

namespace
{

// A colour channel's byte over 255 is its value in 0..1; curves of colour
// keys give values in bytes.
constexpr float kColourByteMax = 255.0f;
constexpr float kColourByteScale = 1.0f / kColourByteMax;
// Held values of a colour key end one frame before the keyframe's end.
constexpr float kColourEndInset = 1.0f;

// The colour byte of a channel (0 alpha, 1 red, 2 green, 3 blue).
int32_t ColourShift(int32_t channel)
{
    // Red sits in the lowest byte and alpha in the highest, so opaque red is 0xFF0000FF. The table
    // is indexed unchecked: callers must keep the channel in 0..3.
    static constexpr int32_t kShifts[kColourTrackChannels] = {24, 0, 8, 16};
    return kShifts[channel];
}

// A channel value of 0..1 as a colour byte: times 255, clamped to 0..255;
// a value that is not a number gives 0.
uint32_t ColourByte(float value)
{
    // The fraction is cut off, not rounded: 0.5 becomes 127.5 and then 127.
    const float scaled = value * kColourByteMax;
    // Written as a negated test so that a NaN, which fails every comparison, returns here too.
    // Both range tests must come before the cast, which is undefined for values uint32_t cannot
    // hold.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= kColourByteMax)
        return 255;
    return static_cast<uint32_t>(scaled);
}

void ReadRealKey(const Keyframe<int>* keyframe, int32_t channel, CSequenceParameterTrack::KeyRead* data,
                 CSequenceParameterTrack::KeyRead* first)
{
    auto read = [](const CTrackKeyBase* base, CSequenceParameterTrack::KeyRead* out)
    {
        // The cast gives null for missing data as well as for another kind of key, and either way
        // *out stays cleared with present false.
        const auto* key = dynamic_cast<const CRealTrackKey*>(base);
        *out = {};
        if (key == nullptr)
            return;
        *out = {true, key->value, key->HasCurve(), key->GetCurve()};
    };
    read(keyframe->FindChannelData(channel), data);
    read(keyframe->FirstChannelData(), first);
}

// A colour key holds every channel in its one packed colour: a keyframe
// without data under the channel's own number reads its first data.
void ReadColourKey(const Keyframe<int>* keyframe, int32_t channel, CSequenceParameterTrack::KeyRead* data,
                   CSequenceParameterTrack::KeyRead* first)
{
    auto read = [channel](const CTrackKeyBase* base, CSequenceParameterTrack::KeyRead* out)
    {
        const auto* key = dynamic_cast<const CColorTrackKey*>(base);
        *out = {};
        // Channels past the four colour ones are turned away before ColourShift would index beyond
        // its table.
        if (key == nullptr || channel >= kColourTrackChannels)
            return;
        // For the colour 0xFF0000FF, channel 1 shifts by 0 and reads 255, giving 1.0, while
        // channel 3 shifts by 16 and reads 0.
        const float byte = float((key->colour >> ColourShift(channel)) & 0xFFu);
        *out = {true, byte / kColourByteMax, key->HasCurve(), key->GetCurve()};
    };
    const CTrackKeyBase* own = keyframe->FindChannelData(channel);
    read(own != nullptr ? own : keyframe->FirstChannelData(), data);
    read(keyframe->FirstChannelData(), first);
}

// Reallocates one per-channel array to `rows` entries; false, with the array
// kept, when memory ran out.
template <typename T> bool GrowRow(T*& row, int32_t rows)
{
    // The result goes to a local first: on failure the row pointer must still hold the old block,
    // which the destructor frees. The bytes are moved as they are, so T has to be a plain type.
    void* block = MemoryManager_Realloc(row, sizeof(T) * size_t(rows), __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    row = static_cast<T*>(block);
    return true;
}

// Real keys hold their value right up to the end frame and take curve values unchanged; colour
// keys stop a frame early and scale curve bytes down to 0..1.
const CSequenceParameterTrack::Sampling kRealSampling = {&ReadRealKey, 0.0f, 1.0f};
const CSequenceParameterTrack::Sampling kColourSampling = {&ReadColourKey, kColourEndInset, kColourByteScale};

} // namespace

// ---- Rows -------------------------------------------------------------------------------------

CSequenceParameterTrack::CSequenceParameterTrack(int32_t trackType)
    : CSequenceBaseTrack(trackType), interpolation(kInterpolationStep), channelCount(0), sampleCounts(nullptr),
      sampleCapacities(nullptr), samples(nullptr)
{
}

CSequenceParameterTrack::~CSequenceParameterTrack()
{
    // The sample lists go first, because their pointers live in the samples row that the next loop
    // frees.
    for (int32_t c = 0; c < channelCount; ++c)
    {
        if (samples[c] != nullptr)
            ZK_FREE(samples[c]);
    }
    for (void* row :
         {static_cast<void*>(sampleCounts), static_cast<void*>(sampleCapacities), static_cast<void*>(samples)})
    {
        if (row != nullptr)
            ZK_FREE(row);
    }
    sampleCounts = sampleCapacities = nullptr;
    samples = nullptr;
    channelCount = 0;
}

// Makes every channel up to the asked one exist: asking for channel 2 on a track with no rows adds
// channels 0, 1 and 2, all marked unbuilt so that SampleAt fills each when it is first read.
bool CSequenceParameterTrack::EnsureRows(int32_t channel)
{
    if (channel < 0 || channel >= kParameterTrackMaxChannels)
        return false;
    if (channel < channelCount)
        return true;
    const int32_t rows = channel + 1;
    // Each array is kept once it has grown, so a later failure leaves the
    // track consistent at its old channel count.
    if (!GrowRow(sampleCounts, rows) || !GrowRow(sampleCapacities, rows) || !GrowRow(samples, rows))
        return false;
    for (int32_t c = channelCount; c < rows; ++c)
    {
        sampleCounts[c] = kParameterChannelUnbuilt;
        sampleCapacities[c] = 0;
        samples[c] = nullptr;
    }
    // Raised only after the new entries are filled, since other methods index the rows for any
    // channel below this count.
    channelCount = rows;
    return true;
}

bool CSequenceParameterTrack::ResetChannel(int32_t channel)
{
    if (!EnsureRows(channel))
        return false;
    // Zero means built but empty, unlike the unbuilt mark. The buffer and its capacity stay for
    // the next build to reuse.
    sampleCounts[channel] = 0;
    return true;
}

// Adds a zeroed sample at the end of the channel and returns it for the caller to fill. The
// pointer holds only until the next append to that channel, as growing may move the list.
CurveSample* CSequenceParameterTrack::AppendSample(int32_t channel)
{
    if (!EnsureRows(channel))
        return nullptr;
    // A negative count is taken as zero, so appending to a channel that was never reset starts at
    // its first entry.
    int32_t count = std::max(sampleCounts[channel], 0);
    if (!GC_GrowArray(samples[channel], sampleCapacities[channel], count))
        return nullptr;
    CurveSample* sample = &samples[channel][count];
    *sample = {0.0f, 0.0f};
    sampleCounts[channel] = count + 1;
    return sample;
}

// Copies a curve's samples into a track channel, stretching x over the key's span. With offset 10
// and scale 20, a curve point at x 0.5 lands on frame 20. When memory runs out the samples
// appended so far stay.
void CSequenceParameterTrack::AppendCurveSamples(CAnimCurve* curve, CSequenceParameterTrack* track,
                                                 int32_t curveChannel, int32_t trackChannel, float offset, float scale,
                                                 float valueScale)
{
    if (curve == nullptr || track == nullptr || curveChannel < 0 || curveChannel >= curve->channelCount ||
        curve->channels == nullptr || curve->channels[curveChannel] == nullptr)
        return;
    int32_t count = 0;
    const CurveSample* source = curve->channels[curveChannel]->GetSamples(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        CurveSample* sample = track->AppendSample(trackChannel);
        if (sample == nullptr)
            return;
        *sample = {offset + scale * source[i].x, source[i].y * valueScale};
    }
}

// ---- Building the samples ------------------------------------------------------------------

void CSequenceParameterTrack::AppendHeldValue(int32_t channel, const Keyframe<int>* keyframe,
                                              const Keyframe<int>* following, float length, float value, float endInset)
{
    const float frame = keyframe->frame;
    const auto append = [&](float x)
    {
        if (CurveSample* sample = AppendSample(channel))
            *sample = {x, value};
    };
    // A held value is one sample at the key's frame and, where the key lasts long enough, a second
    // with the same value at its end. The second keeps the stretch flat under linear
    // interpolation, which would otherwise start sloping towards the next key at once.
    append(frame);
    if (!keyframe->stretch)
    {
        // A key at frame 10 with length 5 ends at 15 on a real track and at 14 on a colour track.
        // At length 1 the colour inset would put the end sample back on the key's own frame, so
        // such keys get one sample.
        if (keyframe->length > 1.0f)
            append(frame + keyframe->length - endInset);
    }
    else if (following != nullptr)
    {
        // A stretched key lasts until the next one. With keys at 10 and 20, a real track's end
        // sample falls on 20, the same x as the next key's first sample; Lookup takes the later of
        // equal samples, so the new value applies from frame 20. A colour track ends at 19 and can
        // blend over the last frame.
        if (following->frame > frame + 1.0f)
            append(following->frame - endInset);
    }
    else if ((length + 1.0f) - frame > 1.0f)
    {
        // The last stretched key runs to one past the length, without the inset: length 60 gives a
        // sample at 61.
        append(length + 1.0f);
    }
}

void CSequenceParameterTrack::AppendCurve(int32_t channel, const Keyframe<int>* keyframe,
                                          const Keyframe<int>* following, float length, const KeyRead& source,
                                          float valueScale)
{
    // The curve's x is spread over the key's span: its own length, or for a stretched key the
    // distance to the next key or to length + 1. A key at 10 followed by one at 40 gets a span of
    // 30.
    const float frame = keyframe->frame;
    float span = keyframe->length;
    if (keyframe->stretch)
    {
        if (following != nullptr)
        {
            // When the next key is not later, the span stays the key's own length, so it never
            // becomes zero or negative through this distance.
            if (following->frame - frame > 0.0f)
                span = following->frame - frame;
        }
        else
        {
            if (length + 1.0f <= 0.0f)
                return;
            span = (length + 1.0f) - frame;
        }
    }
    // Spans are whole frames: 7.6 becomes 7.
    span = std::trunc(span);
    CAnimCurve* curve = source.curve;
    if (curve == nullptr)
    {
        // The key adds no samples, but the build goes on with the remaining keys.
        g_pConsole->Output("Could not find anim curve.\n");
        return;
    }
    // Channels past the curve's own read its last channel.
    const int32_t curveChannel = channel < curve->channelCount ? channel : curve->channelCount - 1;
    // A curve without channels arrives here with curveChannel -1, which AppendCurveSamples turns
    // away.
    AppendCurveSamples(curve, this, curveChannel, channel, frame, span, valueScale);
}

// Rebuilds one channel from scratch. The keyframes are taken in store order, and the samples have
// to come out with x not falling, because Lookup searches the list by halves.
void CSequenceParameterTrack::BuildSamplesWith(int32_t channel, float length, const Sampling& sampling)
{
    if (!ResetChannel(channel))
        return;
    // The channel is already reset here, so without a store it counts as built and empty, and old
    // samples cannot be read.
    IKeyframeStore* store = GetLinkedKeyframeStore();
    if (store == nullptr)
        return;
    for (int32_t i = 0; i < store->count; ++i)
    {
        const Keyframe<int>* keyframe = store->At(i);
        const Keyframe<int>* following = i + 1 < store->count ? store->At(i + 1) : nullptr;
        KeyRead data;
        KeyRead first;
        sampling.read(keyframe, channel, &data, &first);
        // The channel's own data decides first, either as a held value or as a curve. Without it,
        // the keyframe's first data is used only if it wants a curve: one curve can drive several
        // channels, but a plain value of the first data does not spread to others.
        if (data.present && !data.wantsCurve)
            AppendHeldValue(channel, keyframe, following, length, data.value, sampling.endInset);
        else if (data.present)
            AppendCurve(channel, keyframe, following, length, data, sampling.curveValueScale);
        else if (first.present && first.wantsCurve)
            AppendCurve(channel, keyframe, following, length, first, sampling.curveValueScale);
    }
}

// ---- Looking values up ----------------------------------------------------------------------

bool CSequenceParameterTrack::StoreUsable(IKeyframeStore* store) const
{
    return IsEnabled() && store != nullptr && store->count > 0;
}

// Needs at least one sample in the channel, which SampleAt checks first. Positions outside the
// list take the value of the nearer end.
float CSequenceParameterTrack::Lookup(int32_t channel, float x) const
{
    const CurveSample* list = samples[channel];
    const int32_t count = sampleCounts[channel];
    if (x < list[0].x)
        return list[0].y;
    if (x > list[count - 1].x)
        return list[count - 1].y;
    // The last sample at or before x (0 when x is not a number).
    int32_t low = 0;
    int32_t high = count - 1;
    while (low < high)
    {
        // Rounded up so that the range always shrinks: with low 0 and high 1 the middle is 1,
        // whereas rounding down would give 0 and low = middle would loop forever. Among samples
        // with equal x the last one is found.
        const int32_t middle = low + (high - low + 1) / 2;
        if (list[middle].x <= x)
            low = middle;
        else
            high = middle - 1;
    }
    const CurveSample& at = list[low];
    if (interpolation != kInterpolationLinear || low + 1 >= count)
        return at.y;
    const CurveSample& after = list[low + 1];
    const float gap = after.x - at.x;
    // Keeps the division below from a zero gap.
    if (!(gap > 0.0f))
        return at.y;
    // Between samples (10, 2) and (20, 4), position 15 gives t 0.5 and the value 3.
    const float t = (x - at.x) / gap;
    return (1.0f - t) * at.y + t * after.y;
}

// Gives the channel's value at a position, building samples first when the keyframes have changed
// or the channel was never built. On false *out is left as it was.
bool CSequenceParameterTrack::SampleAt(int32_t channel, float* out, float position, float length)
{
    if (channel < 0 || channel >= kParameterTrackMaxChannels)
        return false;
    // The store's change state is asked at most once per counter value.
    bool stale = false;
    if (refreshedStamp < SequenceChangeCounter())
    {
        stale = KeyframesChangedSince(modifiedStamp);
        refreshedStamp = SequenceChangeCounter();
    }
    // The test against channelCount has to stand before the read of sampleCounts, which has no
    // entry for that channel yet.
    if (stale || channel >= channelCount || sampleCounts[channel] == kParameterChannelUnbuilt)
    {
        BuildChannelSamples(channel, length);
        // The stamps are shared by the whole track, so every channel built earlier must be
        // refreshed in the same pass. Otherwise a later read of another channel would find the
        // stamps up to date and use old samples. Unbuilt channels wait for their first read.
        for (int32_t c = 0; c < channelCount; ++c)
        {
            if (c != channel && sampleCounts[c] != kParameterChannelUnbuilt)
                BuildChannelSamples(c, length);
        }
        // The maximum keeps the stamp from moving backwards, for instance on the -1 reported for a
        // missing store.
        modifiedStamp = std::max(modifiedStamp, GetKeyframesChangeStamp());
    }
    // Catches a channel whose rows could not be allocated as well as one that came out empty, so
    // Lookup has a sample to read.
    if (channel >= channelCount || sampleCounts[channel] <= 0)
        return false;
    *out = Lookup(channel, position);
    return true;
}

bool CSequenceParameterTrack::EvaluateLinked(int32_t channel, ParameterValue* out, float position, float length)
{
    // The cast gives null when the chain ends in a track of another kind, and the result is then
    // false. Otherwise the end track answers from its own samples and interpolation.
    auto* end = dynamic_cast<CSequenceParameterTrack*>(GetLinkChainEnd());
    return end != nullptr && end->EvaluateAt(channel, out, position, length);
}

// ---- Real tracks -------------------------------------------------------------------------------

CSequenceRealTrack::CSequenceRealTrack() : CSequenceParameterTrack(kTrackTypeReal), keyframeStore(nullptr)
{
    keyframeStore = new CKeyFrameStore<CRealTrackKey*>();
    // The collector has to be told of the new reference from this track to its store.
    GC_WriteBarrier(this, keyframeStore);
    InitScriptClass();
}

void CSequenceRealTrack::InitScriptClass()
{
    const SequencePropertyTable table = SequenceProperties_Track(kSequenceClassRealTrack);
    SequenceClass_Apply(this, kSequenceClassRealTrack, table.rows, table.count);
}

bool CSequenceRealTrack::EvaluateAt(int32_t channel, ParameterValue* out, float position, float length)
{
    if (out == nullptr || !StoreUsable(keyframeStore))
        return false;
    return SampleAt(channel, &out->real, position, length);
}

void CSequenceRealTrack::BuildChannelSamples(int32_t channel, float length)
{
    BuildSamplesWith(channel, length, kRealSampling);
}

bool CSequenceRealTrack::KeyframesChangedSince(int32_t stamp)
{
    return keyframeStore != nullptr && keyframeStore->HasChangedSince(stamp);
}

int32_t CSequenceRealTrack::GetKeyframesChangeStamp()
{
    // The -1 goes with KeyframesChangedSince, which reports no change for a missing store.
    return keyframeStore != nullptr ? keyframeStore->modifiedStamp : -1;
}

// ---- Colour tracks -----------------------------------------------------------------------------

CSequenceColorTrack::CSequenceColorTrack() : CSequenceParameterTrack(kTrackTypeColour), keyframeStore(nullptr)
{
    keyframeStore = new CKeyFrameStore<CColorTrackKey*>();
    GC_WriteBarrier(this, keyframeStore);
    InitScriptClass();
}

void CSequenceColorTrack::InitScriptClass()
{
    const SequencePropertyTable table = SequenceProperties_Track(kSequenceClassColourTrack);
    SequenceClass_Apply(this, kSequenceClassColourTrack, table.rows, table.count);
}

// The channel argument is ignored, as a colour is always read whole. *out is written only after
// all four channels gave a value, so a failure leaves no partly built colour behind.
bool CSequenceColorTrack::EvaluateAt(int32_t, ParameterValue* out, float position, float length)
{
    if (out == nullptr || !StoreUsable(keyframeStore))
        return false;
    uint32_t packed = 0;
    for (int32_t c = 0; c < kColourTrackChannels; ++c)
    {
        float value = 0.0f;
        // After a keyframe change, the call for channel 0 also rebuilds the other built channels,
        // so all four come from the same keyframes.
        if (!SampleAt(c, &value, position, length))
            return false;
        // The channels occupy separate bytes, so OR puts them together: alpha 1, red 0.5 and the
        // rest 0 give 0xFF00007F.
        packed |= ColourByte(value) << ColourShift(c);
    }
    out->colour = packed;
    return true;
}

void CSequenceColorTrack::BuildChannelSamples(int32_t channel, float length)
{
    // Curve values of colour keys are scaled here from bytes: 51 is stored as 0.2, the same range
    // as held values.
    BuildSamplesWith(channel, length, kColourSampling);
}

bool CSequenceColorTrack::KeyframesChangedSince(int32_t stamp)
{
    return keyframeStore != nullptr && keyframeStore->HasChangedSince(stamp);
}

int32_t CSequenceColorTrack::GetKeyframesChangeStamp()
{
    return keyframeStore != nullptr ? keyframeStore->modifiedStamp : -1;
}

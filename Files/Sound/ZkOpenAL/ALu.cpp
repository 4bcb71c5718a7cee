// One mixer update: the playing sources of the current context are resampled,
// ramped to their new gains and summed in float, then clamped to 16 bits; the
// advance step then moves every playing source on through loops and queues.
#include "Files/Sound/ZkOpenAL/ALu.h"

#include "Files/Base/Console.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns the sources of the current context into a block of interleaved 16-bit stereo and moves
// them on. Mixer_MixSources sizes two float buffers for the widest heard source, fetches one
// source after another into the scratch buffer, adds it to the mix buffer with gain ramps and
// converts the sum. Mixer_AdvanceSources belongs after it with the same frame count, because it
// uses the framesMixedThisUpdate that the mix leaves in each source. Both hold the context mutex,
// which also guards the buffers.
float* g_MixBuffer = nullptr;
float* g_SourceScratch = nullptr;
// Stays 0 until the first mix has finished; StartDelay then applies no delay.
std::atomic<int64_t> g_LastMixTime{0};

namespace
{

// The output block is interleaved stereo.
constexpr int kOutputChannels = 2;
constexpr float kSampleMax = 32767.0f;
constexpr float kSampleMin = -32768.0f;

// Capacities (in floats) of the two working buffers; guarded, like the
// buffers, by the context mutex.
size_t g_MixBufferFloats = 0;
size_t g_SourceScratchFloats = 0;

// Grows the buffer and never shrinks it. The old samples are not carried over. The old block is
// freed only once the new one exists, so after a failed allocation buffer and capacity still
// match.
bool EnsureFloats(float*& buffer, size_t& capacity, size_t needed, int line)
{
    if (needed <= capacity)
        return true;
    auto* fresh = static_cast<float*>(MemoryManager_Alloc(needed * sizeof(float), MIXER_ALLOC_TAG, line, true));
    if (fresh == nullptr)
        return false;
    MemoryManager_Free(buffer);
    buffer = fresh;
    capacity = needed;
    return true;
}

bool IsHeard(const MixerSource* source, const ALCdevice_struct* device)
{
    return source->state == AL_PLAYING && source->currentBuffer != nullptr &&
           (source->listenerMask & device->listenerMask) != 0;
}

// Where in the block a source's output starts, and how many frames it gets.
struct SourceSpan
{
    // Both count frames, and start + count equals the frame count of the block.
    uint32_t start;
    uint32_t count;
};

// A source just started whose start time lies after the last mix stays
// silent for the first part of the block and is advanced only by the rest.
SourceSpan StartDelay(MixerSource* source, uint32_t frames)
{
    // 0 tells AdvanceOneSource to use the full block. It is reset before the early returns, or a
    // shortened count from an earlier block would be used again.
    source->framesMixedThisUpdate = 0;
    const int64_t lastMix = g_LastMixTime.load(std::memory_order_relaxed);
    if (source->positionFrames != 0 || lastMix < 1)
        return {0, frames};
    int64_t scaled = 0;
    // If the product does not fit in 64 bits, the source starts without a delay.
    if (__builtin_mul_overflow(source->startTime - lastMix, static_cast<int64_t>(source->currentBuffer->frequency),
                               &scaled))
        return {0, frames};
    if (scaled < MIXER_START_DELAY_MIN)
        return {0, frames};
    // Microseconds times the buffer's rate, divided down to frames: 5000 µs at 44100 Hz give 220,
    // so in a block of 1024 the source gets 804 frames.
    const int64_t delay = scaled / MIXER_MICROSECONDS_PER_SECOND;
    if (delay >= static_cast<int64_t>(frames))
        return {0, frames};
    // delay is below frames here, so count is at least 1 and cannot be taken for the 0 that means
    // a full block.
    const uint32_t count = frames - static_cast<uint32_t>(delay);
    source->framesMixedThisUpdate = count;
    return {static_cast<uint32_t>(delay), count};
}

// Keeps the gains this block was heading for; the next block's ramp starts from them, so the gain
// does not jump between blocks.
void StoreParams(MixerSource* source, const float* params)
{
    std::copy(params, params + MIXER_MAX_CHANNELS, source->channelGains);
    source->pitchFactor = params[MIXER_PARAM_PITCH];
}

void MixOneSource(MixerSource* source, ALCcontext_struct* context, ALCdevice_struct* device, uint32_t frames)
{
    const SourceSpan span = StartDelay(source, frames);
    uint32_t rampLength = span.count;
    float params[MIXER_PARAM_COUNT];
    if (source->firstMix)
    {
        // The first update after play starts at the computed gains, unramped.
        source->appliedGain = source->gain;
        Mixer_CalcSourceParams(source, context, device, params, source->gain, MIXER_MIX_RAMPED);
        StoreParams(source, params);
        source->firstMix = 0;
        // With no ramp the step in Mixer_MixWithRamp is 0, and the gains just stored hold for the
        // whole block.
        rampLength = 0;
    }
    Mixer_CalcSourceParams(source, context, device, params, source->gain, MIXER_MIX_RAMPED);
    // Set before the layout check, so that a source that cannot be mixed
    // still moves on at its own rate and ends.
    source->effectivePitchFactor = params[MIXER_PARAM_PITCH];

    const MixerBuffer* buffer = source->currentBuffer;
    const int channels = Mixer_FormatChannels(buffer->format);
    const int bytes = Mixer_FormatBytes(buffer->format);
    const MixerFetchFunction fetch = Mixer_GetFetchFunction(channels, bytes);
    if (fetch == nullptr)
    {
        g_pConsole->Output(MIXER_NO_FETCH_MESSAGE, channels, bytes);
        return;
    }
    const uint32_t produced = fetch(g_SourceScratch, span.count, buffer, source, device);
    // A fetch may yield fewer frames than asked for; the rest of the span then adds nothing to the
    // block.
    const uint32_t n = std::min(produced, span.count);
    Mixer_MixWithRamp(channels, g_SourceScratch, kOutputChannels,
                      g_MixBuffer + static_cast<size_t>(span.start) * kOutputChannels, source->channelGains, params,
                      rampLength, n);
    StoreParams(source, params);
    source->appliedGain = source->gain;
}

// A playing source the device does not hear is not mixed, but its pitch
// factor is kept current so that it moves on at its own rate and ends.
void TrackUnheardSource(MixerSource* source, ALCcontext_struct* context, ALCdevice_struct* device)
{
    // Only the pitch entry is used. channelGains keep the values of the last mix, from which the
    // source ramps when it is heard again.
    float params[MIXER_PARAM_COUNT];
    Mixer_CalcSourceParams(source, context, device, params, source->gain, MIXER_MIX_RAMPED);
    source->effectivePitchFactor = params[MIXER_PARAM_PITCH];
}

int16_t ToSample(float value)
{
    // The limits are tested before the cast, which is undefined outside the 16-bit range. NaN
    // passes both comparisons and needs a test of its own.
    const float v = value * MIXER_SAMPLE_SCALE;
    if (v > kSampleMax)
        return static_cast<int16_t>(kSampleMax);
    if (v < kSampleMin)
        return static_cast<int16_t>(kSampleMin);
    if (std::isnan(v))
        return 0;
    return static_cast<int16_t>(v);
}

void ConvertToOutput(void* output, uint32_t frames)
{
    auto* out = static_cast<uint8_t*>(output);
    const size_t samples = static_cast<size_t>(frames) * kOutputChannels;
    for (size_t k = 0; k < samples; ++k)
    {
        const int16_t sample = ToSample(g_MixBuffer[k]);
        // Copied bytewise because output is untyped and may not be aligned for int16_t. A block of
        // 100 frames fills 400 bytes.
        std::memcpy(out + k * sizeof(sample), &sample, sizeof(sample));
    }
}

// Moves a source that ran past the end of its current buffer: around the
// loop, on through its queue, or to a stop.
void PassEnd(MixerSource* source, uint64_t position)
{
    MixerBuffer* buffer = source->currentBuffer;
    const uint64_t frameCount = buffer->frameCount > 0 ? static_cast<uint64_t>(buffer->frameCount) : 0;
    // Tested before the queue, so a looping source repeats its current buffer and does not move to
    // the next one.
    if (source->looping)
    {
        const uint64_t loopStart = buffer->loopStart > 0 ? static_cast<uint64_t>(buffer->loopStart) : 0;
        // Keeps the divisor below above zero. The remainder also covers a step that passes the
        // loop several times: with loopStart 100, 1000 frames and position 2050, 1050 % 900 = 150
        // gives frame 250.
        if (frameCount > loopStart)
        {
            source->positionFrames =
                static_cast<uint32_t>(loopStart + (position - frameCount) % (frameCount - loopStart));
            return;
        }
        // Nothing to loop over: the source has run out of data.
        source->state = AL_STOPPED;
        source->positionFrames = 0;
        return;
    }
    if (source->queueHead == nullptr)
    {
        source->state = AL_STOPPED;
        source->positionFrames = 0;
        return;
    }
    uint64_t count = frameCount;
    // The overrun carries into the following buffers: with 500, 300 and 1000 frames and position
    // 900, 400 and then 100 are left, so the third buffer goes on at frame 100 with two more
    // counted as processed. An empty buffer is passed at once.
    while (position >= count)
    {
        position -= count;
        source->buffersProcessed += 1;
        buffer = buffer->nextInQueue;
        source->currentBuffer = buffer;
        if (buffer == nullptr)
        {
            // The queue has been played out. Its buffers stay linked until alSourceUnqueueBuffers
            // takes them.
            source->state = AL_STOPPED;
            source->positionFrames = 0;
            return;
        }
        count = buffer->frameCount > 0 ? static_cast<uint64_t>(buffer->frameCount) : 0;
    }
    source->positionFrames = static_cast<uint32_t>(position);
}

void AdvanceOneSource(MixerSource* source, const ALCdevice_struct* device, uint32_t frames)
{
    const uint32_t mixed = source->framesMixedThisUpdate > 0 ? source->framesMixedThisUpdate : frames;
    const uint64_t step = Mixer_SourceStep(source, source->currentBuffer, device);
    // Fixed point with 14 fraction bits: from fraction 8192, 100 frames at step 24576 (1.5) sum to
    // 2465792, which is 150 whole frames and again 8192. Keeping the fraction stops rounding from
    // adding up over the blocks.
    const uint64_t sum = (source->positionFraction & MIXER_FRACTION_MASK) + static_cast<uint64_t>(mixed) * step;
    source->positionFraction = static_cast<uint32_t>(sum & MIXER_FRACTION_MASK);
    const uint64_t position = static_cast<uint64_t>(source->positionFrames) + (sum >> MIXER_FRACTION_BITS);
    const int32_t frameCount = source->currentBuffer->frameCount;
    // A buffer without frames fails this test and goes to PassEnd, which stops the source or
    // passes on.
    if (frameCount > 0 && position < static_cast<uint64_t>(frameCount))
    {
        source->positionFrames = static_cast<uint32_t>(position);
        return;
    }
    PassEnd(source, position);
}

} // namespace

float Mixer_ChannelMapGain(int channels, int i, int j)
{
    if (channels < 2)
        return 1.0f;
    return i == j ? 1.0f : 0.0f;
}

// Adds to output, so the caller must have filled it beforehand. With two source channels the map
// lets left feed left and right feed right; with another count each channel feeds each output at
// that output's gain.
void Mixer_MixWithRamp(int sourceChannels, const float* scratch, int outputChannels, float* output,
                       const float* currentGains, const float* newGains, uint32_t rampLength, uint32_t n)
{
    for (int i = 0; i < sourceChannels; ++i)
    {
        for (int j = 0; j < outputChannels; ++j)
        {
            float g = currentGains[j];
            float target = newGains[j];
            if (sourceChannels == 2)
            {
                const float map = Mixer_ChannelMapGain(2, i, j);
                g *= map;
                target *= map;
            }
            // From 0.2 to 1.0 over 400 frames the step is 0.002. The test for 0 also avoids a
            // division by zero.
            const float step = rampLength != 0 ? (target - g) / static_cast<float>(rampLength) : 0.0f;
            uint32_t k = 0;
            // A smaller change is not ramped: this block keeps the current gain, and the caller
            // stores the new one for the next.
            if (std::fabs(step) > MIXER_RAMP_EPSILON)
            {
                const uint32_t limit = std::min(rampLength, n);
                for (; k < limit; ++k)
                {
                    output[static_cast<size_t>(k) * outputChannels + j] +=
                        g * scratch[static_cast<size_t>(k) * sourceChannels + i];
                    g += step;
                }
                // Replaces the summed gain with the exact target, dropping the rounding of the
                // steps. If n ended the ramp early, no frames are left to mix.
                if (k == rampLength)
                    g = target;
            }
            // k goes on where the ramp stopped, so a frame is not added twice; a silent gain skips
            // the rest.
            if (std::fabs(g) > MIXER_SILENT_GAIN)
            {
                for (; k < n; ++k)
                    output[static_cast<size_t>(k) * outputChannels + j] +=
                        g * scratch[static_cast<size_t>(k) * sourceChannels + i];
            }
        }
    }
}

void Mixer_MixSources(ALCdevice_struct* device, void* output, uint32_t frames, int /*mode*/)
{
    MixerContextLock lock;
    ALCcontext_struct* context = lock.context();
    if (context == nullptr || device == nullptr || output == nullptr)
        return;

    int widest = 0;
    for (MixerSource* source = context->firstSource; source != nullptr; source = source->next)
    {
        if (IsHeard(source, device))
            widest = std::max(widest, Mixer_FormatChannels(source->currentBuffer->format));
    }
    const size_t mixFloats = static_cast<size_t>(frames) * kOutputChannels;
    // At least one channel is assumed, so the size is not 0 when nothing is heard. 512 frames with
    // a six-channel source need 3072 floats.
    const size_t scratchFloats = static_cast<size_t>(frames) * static_cast<size_t>(std::max(widest, 1));
    if (mixFloats == 0 || !EnsureFloats(g_MixBuffer, g_MixBufferFloats, mixFloats, MIXER_MIX_BUFFER_LINE) ||
        !EnsureFloats(g_SourceScratch, g_SourceScratchFloats, scratchFloats, MIXER_SCRATCH_LINE))
        return;
    // The sources are added up in this buffer, so it must start at zero; with none heard the block
    // is silence.
    std::fill(g_MixBuffer, g_MixBuffer + mixFloats, 0.0f);

    for (MixerSource* source = context->firstSource; source != nullptr; source = source->next)
    {
        if (IsHeard(source, device))
            MixOneSource(source, context, device, frames);
        else if (source->state == AL_PLAYING && source->currentBuffer != nullptr)
            TrackUnheardSource(source, context, device);
    }
    ConvertToOutput(output, frames);
    // Stored after the loop, so that StartDelay measured each source against the previous mix.
    g_LastMixTime.store(Timing_Time(), std::memory_order_relaxed);
}

void Mixer_AdvanceSources(ALCdevice_struct* device, uint32_t frames)
{
    MixerContextLock lock;
    ALCcontext_struct* context = lock.context();
    if (context == nullptr || device == nullptr)
        return;
    for (MixerSource* source = context->firstSource; source != nullptr; source = source->next)
    {
        // Unheard sources move on too. The buffer test is needed because AdvanceOneSource reads
        // currentBuffer unchecked.
        if (source->state == AL_PLAYING && source->currentBuffer != nullptr)
            AdvanceOneSource(source, device, frames);
    }
}

// Fetch functions: resample a source's data to the device rate in 14-bit fixed
// point, one function per sample layout, following loops and buffer queues.
#include "Files/Sound/ZkOpenAL/ALu.h"

#include <algorithm>
#include <cstring>

namespace
{

// Sample decoders: one per stored sample type.
struct Unsigned8
{
    static constexpr int kBytes = 1;
    static float Read(const uint8_t* p) { return (static_cast<float>(*p) - 128.0f) / 128.0f; }
};

struct Signed16
{
    static constexpr int kBytes = 2;
    static float Read(const uint8_t* p)
    {
        const int16_t value = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
        return static_cast<float>(value) / MIXER_SAMPLE_SCALE;
    }
};

struct Float32
{
    static constexpr int kBytes = 4;
    static float Read(const uint8_t* p)
    {
        float value;
        std::memcpy(&value, p, sizeof(value));
        return value;
    }
};

// The part of a buffer a fetch may read: the frame count is bounded by the
// bytes actually there for this layout, so a queued buffer of another format
// (formats of a queue are not compared) is never read past its end.
struct BufferView
{
    const MixerBuffer* buffer = nullptr;
    const uint8_t* data = nullptr;
    uint64_t frames = 0;
    uint64_t loopStart = 0;
};

BufferView View(const MixerBuffer* buffer, int frameBytes)
{
    BufferView view;
    view.buffer = buffer;
    if (buffer == nullptr || buffer->data == nullptr || buffer->size <= 0 || buffer->frameCount <= 0)
        return view;
    const uint64_t bySize = static_cast<uint64_t>(buffer->size) / static_cast<uint64_t>(frameBytes);
    view.data = static_cast<const uint8_t*>(buffer->data);
    view.frames = std::min<uint64_t>(static_cast<uint64_t>(buffer->frameCount), bySize);
    view.loopStart = buffer->loopStart > 0 ? static_cast<uint64_t>(buffer->loopStart) : 0;
    return view;
}

// The buffer a source moves to after `buffer` (only sources with a queue move on).
const MixerBuffer* QueuedAfter(const MixerSource* source, const MixerBuffer* buffer)
{
    return source->queueHead != nullptr ? buffer->nextInQueue : nullptr;
}

template <int Channels, typename Sample, bool Interpolate> struct Fetcher
{
    static constexpr int kFrameBytes = Channels * Sample::kBytes;

    static void ReadFrame(const BufferView& view, uint64_t frame, float* out)
    {
        const uint8_t* p = view.data + frame * kFrameBytes;
        for (int c = 0; c < Channels; ++c)
            out[c] = Sample::Read(p + c * Sample::kBytes);
    }

    // Brings pos (at or past the end of view) back inside the data: around
    // the loop, or on through the queue. False when no data is left.
    static bool Settle(const MixerSource* source, BufferView& view, uint64_t& pos)
    {
        if (source->looping)
        {
            if (view.frames <= view.loopStart)
                return false;
            pos = view.loopStart + (pos - view.frames) % (view.frames - view.loopStart);
            return true;
        }
        while (pos >= view.frames)
        {
            const MixerBuffer* after = QueuedAfter(source, view.buffer);
            if (after == nullptr)
                return false;
            pos -= view.frames;
            view = View(after, kFrameBytes);
            pos += view.loopStart;
        }
        return true;
    }

    // The frame after pos (pos inside view): the next one, else the loop
    // start, else the first frame due in the next queued buffer, else pos.
    static void NextFrame(const MixerSource* source, const BufferView& view, uint64_t pos, float* out)
    {
        if (pos + 1 < view.frames)
            return ReadFrame(view, pos + 1, out);
        if (source->looping && view.loopStart < view.frames)
            return ReadFrame(view, view.loopStart + (pos + 1 - view.frames), out);
        if (!source->looping)
        {
            const MixerBuffer* after = QueuedAfter(source, view.buffer);
            if (after != nullptr)
            {
                const BufferView next = View(after, kFrameBytes);
                const uint64_t index = pos + 1 - view.frames + next.loopStart;
                if (index < next.frames)
                    return ReadFrame(next, index, out);
            }
        }
        ReadFrame(view, pos, out);
    }

    // Before the first frame the next sample is taken without regard to
    // looping: the next frame, else the loop start of the next queued buffer,
    // else pos itself.
    static void FirstNextFrame(const MixerSource* source, const BufferView& view, uint64_t pos, float* out)
    {
        if (pos + 1 < view.frames)
            return ReadFrame(view, pos + 1, out);
        const MixerBuffer* after = QueuedAfter(source, view.buffer);
        if (after != nullptr)
        {
            const BufferView next = View(after, kFrameBytes);
            if (next.loopStart < next.frames)
                return ReadFrame(next, next.loopStart, out);
        }
        ReadFrame(view, pos, out);
    }

    static uint32_t Run(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                        const ALCdevice_struct* device)
    {
        const uint32_t step = Mixer_SourceStep(source, buffer, device);
        BufferView view = View(buffer, kFrameBytes);
        uint64_t pos = source->positionFrames;
        uint32_t frac = source->positionFraction & MIXER_FRACTION_MASK;
        if (pos >= view.frames && !Settle(source, view, pos))
            return 0;

        float next[Channels];
        float cur[Channels];
        if (Interpolate)
            FirstNextFrame(source, view, pos, next);
        for (uint32_t i = 0; i < count; ++i)
        {
            ReadFrame(view, pos, cur);
            float* out = scratch + static_cast<size_t>(i) * Channels;
            if (Interpolate)
            {
                const float weight = static_cast<float>(frac) / static_cast<float>(MIXER_FRACTION_ONE);
                for (int c = 0; c < Channels; ++c)
                    out[c] = next[c] * weight + cur[c] * (1.0f - weight);
            }
            else
            {
                for (int c = 0; c < Channels; ++c)
                    out[c] = cur[c];
            }

            const uint32_t sum = frac + step;
            pos += sum >> MIXER_FRACTION_BITS;
            frac = sum & MIXER_FRACTION_MASK;
            // Past the end: the frame just written is not counted when the
            // data runs out here.
            if (pos >= view.frames && !Settle(source, view, pos))
                return i;
            if (Interpolate)
                NextFrame(source, view, pos, next);
        }
        return count;
    }
};

struct FetchRow
{
    int channels;
    int bytes;
    MixerFetchFunction function;
};

// The one table of layouts the mixer can read; the lookup is derived from it.
constexpr FetchRow kFetchRows[] = {
    {1, 1, Mixer_FetchMono8},   {1, 2, Mixer_FetchMono16},   {1, 4, Mixer_FetchMonoFloat},
    {2, 1, Mixer_FetchStereo8}, {2, 2, Mixer_FetchStereo16}, {2, 4, Mixer_FetchStereoFloat},
};

} // namespace

uint32_t Mixer_SourceStep(const MixerSource* source, const MixerBuffer* buffer, const ALCdevice_struct* device)
{
    if (buffer == nullptr || device == nullptr || device->outputFrequency == 0)
        return 0;
    const float ratio = source->effectivePitchFactor * source->pitch * static_cast<float>(buffer->frequency) /
                        static_cast<float>(device->outputFrequency);
    const float fixed = ratio * static_cast<float>(MIXER_FRACTION_ONE);
    if (!(fixed > 0.0f)) // negative, zero or not a number
        return 0;
    if (fixed >= static_cast<float>(MIXER_MAX_STEP))
        return MIXER_MAX_STEP;
    return static_cast<uint32_t>(fixed);
}

uint32_t Mixer_FetchMono8(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                          const ALCdevice_struct* device)
{
    return Fetcher<1, Unsigned8, false>::Run(scratch, count, buffer, source, device);
}

uint32_t Mixer_FetchMono16(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                           const ALCdevice_struct* device)
{
    return Fetcher<1, Signed16, true>::Run(scratch, count, buffer, source, device);
}

uint32_t Mixer_FetchMonoFloat(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                              const ALCdevice_struct* device)
{
    return Fetcher<1, Float32, true>::Run(scratch, count, buffer, source, device);
}

uint32_t Mixer_FetchStereo8(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                            const ALCdevice_struct* device)
{
    return Fetcher<2, Unsigned8, true>::Run(scratch, count, buffer, source, device);
}

uint32_t Mixer_FetchStereo16(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                             const ALCdevice_struct* device)
{
    return Fetcher<2, Signed16, true>::Run(scratch, count, buffer, source, device);
}

uint32_t Mixer_FetchStereoFloat(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                                const ALCdevice_struct* device)
{
    return Fetcher<2, Float32, true>::Run(scratch, count, buffer, source, device);
}

MixerFetchFunction Mixer_GetFetchFunction(int channels, int bytesPerSample)
{
    for (const FetchRow& row : kFetchRows)
    {
        if (row.channels == channels && row.bytes == bytesPerSample)
            return row.function;
    }
    return nullptr;
}

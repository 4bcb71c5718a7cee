#include "Files/Sound/AudioWav.h"

#include <cstring>

namespace
{
constexpr int64_t kRiffHeaderSize = 12; // "RIFF", size word, "WAVE"
constexpr int64_t kChunkHeaderSize = 8; // id, size
constexpr int64_t kWaveIdOffset = 8;
constexpr uint32_t kFmtMinimumSize = 16;
constexpr uint16_t kFormatTagPcm = 1;
constexpr int kFmtChannelsOffset = 2;
constexpr int kFmtRateOffset = 4;
constexpr int kFmtBitsOffset = 14;
constexpr int kBitsPerByte = 8;
// alBufferData takes a 32-bit signed size.
constexpr uint32_t kMaxBufferBytes = 0x7FFFFFFFu;

struct WavLayout
{
    int32_t channels;
    int32_t bits;
    ALenum format;
};

// The only sample layouts an image may have.
constexpr WavLayout kLayouts[] = {
    {1, 8, AL_FORMAT_MONO8},
    {1, 16, AL_FORMAT_MONO16},
    {2, 8, AL_FORMAT_STEREO8},
    {2, 16, AL_FORMAT_STEREO16},
};

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool IdIs(const uint8_t* p, const char* id)
{
    return memcmp(p, id, 4) == 0;
}

struct FmtFields
{
    uint16_t tag = 0; // 0 until a `fmt ` chunk is seen
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t bits = 0;
};

// Reads a `fmt ` chunk whose data starts at `at`; false refuses the image.
bool ReadFmt(const uint8_t* image, int64_t length, int64_t at, uint32_t size, FmtFields* fmt)
{
    if (size < kFmtMinimumSize || at + kFmtMinimumSize > length)
        return false;
    const uint8_t* p = image + at;
    fmt->tag = ReadU16(p);
    fmt->channels = ReadU16(p + kFmtChannelsOffset);
    fmt->sampleRate = static_cast<int32_t>(ReadU32(p + kFmtRateOffset));
    fmt->bits = ReadU16(p + kFmtBitsOffset);
    if (size > kFmtMinimumSize && static_cast<int64_t>(size - kFmtMinimumSize) > length)
        return false;
    return fmt->tag == kFormatTagPcm;
}

// Fills `out` from a `data` chunk whose bytes start at `at`. A chunk that
// claims more bytes than the image holds is cut to whole frames of what is
// there, so the mixer never reads past the image.
bool TakeData(const uint8_t* image, int64_t length, int64_t at, uint32_t size, const FmtFields& fmt, WavSamples* out)
{
    ALenum format = WAV_FormatFor(fmt.channels, fmt.bits);
    if (format == AL_NONE)
        return false;
    int64_t bytes = size;
    int64_t available = length - at;
    if (bytes > available)
    {
        int64_t frameSize = static_cast<int64_t>(fmt.channels) * (fmt.bits / kBitsPerByte);
        bytes = available - available % frameSize;
    }
    if (bytes <= 0)
        return false;
    *out = WavSamples{image + at, static_cast<uint32_t>(bytes), format, fmt.channels, fmt.bits, fmt.sampleRate};
    return true;
}
} // namespace

ALenum WAV_FormatFor(int32_t channels, int32_t bits)
{
    for (const WavLayout& layout : kLayouts)
    {
        if (layout.channels == channels && layout.bits == bits)
            return layout.format;
    }
    return AL_NONE;
}

bool WAV_FindSamples(const uint8_t* image, int64_t length, WavSamples* out)
{
    if (image == nullptr || length < kRiffHeaderSize || !IdIs(image, "RIFF") || !IdIs(image + kWaveIdOffset, "WAVE"))
        return false;
    FmtFields fmt;
    int64_t at = kRiffHeaderSize;
    while (at + kChunkHeaderSize <= length)
    {
        const uint8_t* chunk = image + at;
        uint32_t size = ReadU32(chunk + 4);
        int64_t dataAt = at + kChunkHeaderSize;
        if (IdIs(chunk, "fmt "))
        {
            if (!ReadFmt(image, length, dataAt, size, &fmt))
                return false;
        }
        else if (IdIs(chunk, "data"))
        {
            return fmt.tag == kFormatTagPcm && TakeData(image, length, dataAt, size, fmt, out);
        }
        else if (size == 0)
        {
            at = dataAt;
            continue;
        }
        else if (static_cast<int64_t>(size) > length)
        {
            return false;
        }
        at = dataAt + size + (size & 1u);
    }
    return false;
}

ALuint WAV_CreateBuffer(const void* samples, int32_t bytes, int32_t channels, int32_t bits, int32_t sampleRate)
{
    // Without a current context the mixer has nowhere to keep a buffer.
    if (alcGetCurrentContext() == nullptr)
        return 0;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR || buffer == 0)
        return 0;
    ALenum format = WAV_FormatFor(channels, bits);
    if (format != AL_NONE)
    {
        alBufferData(buffer, format, samples, bytes, sampleRate);
        if (alGetError() == AL_NO_ERROR)
            return buffer;
    }
    // A refused buffer is not handed out, so it must not stay in the mixer.
    alDeleteBuffers(1, &buffer);
    return 0;
}

ALuint WAV_LoadBuffer(const uint8_t* image, int64_t length)
{
    WavSamples samples;
    if (!WAV_FindSamples(image, length, &samples) || samples.size > kMaxBufferBytes)
        return 0;
    return WAV_CreateBuffer(samples.data, static_cast<int32_t>(samples.size), samples.channels, samples.bits,
                            samples.sampleRate);
}

/*
 * Builds a RIFF/WAVE image of a sine tone in memory. The arguments are checked first, then the
 * frame count is fixed, because the head carries byte counts and precedes the samples. The Put
 * helpers only append, so the order of the calls is the file layout.
 */
#include "tools/gamedata/GameDataWave.h"

#include <cmath>
#include <numbers>

namespace
{

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kChannels = 1;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint32_t kBytesPerFrame = kChannels * kBitsPerSample / 8;
constexpr uint32_t kFormatChunkSize = 16;
// "WAVE", the format chunk's head and body, the data chunk's head.
constexpr uint32_t kHeadBytes = 4 + 8 + kFormatChunkSize + 8;
// The same scale for both signs keeps the rounded peaks at -32767 and 32767, inside int16_t.
constexpr double kFullScale = 32767.0;

void PutU16(std::vector<uint8_t>* out, uint16_t value)
{
    out->push_back(uint8_t(value & 0xFF));
    out->push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>* out, uint32_t value)
{
    PutU16(out, uint16_t(value & 0xFFFF));
    PutU16(out, uint16_t(value >> 16));
}

void PutTag(std::vector<uint8_t>* out, const char (&tag)[5])
{
    out->insert(out->end(), tag, tag + 4);
}

void PutHead(std::vector<uint8_t>* out, int32_t rate, uint32_t dataBytes)
{
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size word: 36 plus the sample bytes.
    PutU32(out, kHeadBytes + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, kFormatChunkSize);
    PutU16(out, kFormatPcm);
    PutU16(out, kChannels);
    PutU32(out, uint32_t(rate));
    PutU32(out, uint32_t(rate) * kBytesPerFrame);
    PutU16(out, uint16_t(kBytesPerFrame));
    PutU16(out, kBitsPerSample);
    PutTag(out, "data");
    PutU32(out, dataBytes);
}

bool ValidTone(double frequency, double seconds, int32_t rate, double amplitude)
{
    // Each test is written as a condition to meet, so a NaN argument fails it.
    return rate > 0 && frequency > 0.0 && frequency < rate / 2.0 && seconds > 0.0 &&
           seconds <= kGameDataWaveMaxSeconds && amplitude >= 0.0 && amplitude <= 1.0;
}

} // namespace

bool GameDataWave_Sine(double frequency, double seconds, int32_t rate, double amplitude, std::vector<uint8_t>* out)
{
    out->clear();
    if (!ValidTone(frequency, seconds, rate, amplitude))
        return false;
    const auto frames = uint32_t(std::lround(seconds * rate));
    // The extra 8 are the RIFF tag and size word, giving a 44-byte head.
    out->reserve(kHeadBytes + 8 + size_t(frames) * kBytesPerFrame);
    PutHead(out, rate, frames * kBytesPerFrame);
    const double step = 2.0 * std::numbers::pi * frequency / rate;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const long sample = std::lround(amplitude * std::sin(step * double(i)) * kFullScale);
        // Negative samples go out in two's complement: -1 becomes the bytes FF FF.
        PutU16(out, uint16_t(int16_t(sample)));
    }
    return true;
}

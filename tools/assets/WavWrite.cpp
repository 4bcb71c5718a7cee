/*
 * Turns a sound's samples into a complete WAVE image in memory. The encoder first rejects what the
 * header's 32-bit words cannot describe, then appends header fields and samples strictly in file
 * order through small byte writers, so the host's byte order does not matter.
 */
#include "tools/assets/WavWrite.h"

#include <cstddef>

namespace
{
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint32_t kBytesPerSample = kBitsPerSample / 8;
constexpr uint32_t kFmtChunkSize = 16;
constexpr uint32_t kRiffFormSize = 4; // "WAVE" counts in the RIFF size
constexpr uint32_t kChunkHeaderSize = 8;
// The RIFF size word must hold the form, both chunk headers, `fmt ` and data.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kRiffFormSize - 2 * kChunkHeaderSize - kFmtChunkSize;
constexpr uint64_t kMaxWord = 0xFFFFFFFFull;

void PutId(std::vector<uint8_t>& out, const char* id)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(id[i]));
}

void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Low half first: 0x12345678 goes out as 78 56 34 12.
    PutU16(out, v & 0xFFFFu);
    PutU16(out, v >> 16);
}
} // namespace

std::vector<uint8_t> WavWrite_Encode(const AssetSound& sound)
{
    std::vector<uint8_t> out;
    // Channels are tested first so the remainder cannot divide by zero, and the products are
    // 64-bit so they cannot wrap before the comparison. A sound with no samples passes and gives a
    // bare header.
    if (sound.channels < 1 || sound.channels > kWavMaxChannels || sound.sampleRate <= 0 ||
        sound.samples.size() % static_cast<size_t>(sound.channels) != 0 ||
        static_cast<uint64_t>(sound.samples.size()) * kBytesPerSample > kMaxDataBytes ||
        static_cast<uint64_t>(sound.sampleRate) * static_cast<uint64_t>(sound.channels) * kBytesPerSample > kMaxWord)
        return out;
    uint32_t channels = static_cast<uint32_t>(sound.channels);
    uint32_t rate = static_cast<uint32_t>(sound.sampleRate);
    uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * kBytesPerSample);
    out.reserve(kWavHeaderSize + dataBytes);
    PutId(out, "RIFF");
    // Counts the bytes after this word: 100 stereo frames are 400 data bytes, giving 436 in a
    // 444-byte image.
    PutU32(out, kRiffFormSize + 2 * kChunkHeaderSize + kFmtChunkSize + dataBytes);
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    PutU32(out, kFmtChunkSize);
    PutU16(out, kFormatPcm);
    PutU16(out, channels);
    PutU32(out, rate);
    PutU32(out, rate * channels * kBytesPerSample); // bytes a second
    PutU16(out, channels * kBytesPerSample);        // bytes a frame
    PutU16(out, kBitsPerSample);
    PutId(out, "data");
    PutU32(out, dataBytes);
    // Two bytes a sample keep the data chunk even, so it needs no pad byte; -2 becomes FE FF.
    for (int16_t s : sound.samples)
        PutU16(out, static_cast<uint16_t>(s));
    return out;
}

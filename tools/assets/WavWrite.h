// RIFF/WAVE images of generated sounds: 16-bit PCM, the layout the game
// data's uncompressed sounds use.
#pragma once

#include "tools/assets/AssetSound.h"

#include <cstdint>
#include <vector>

constexpr int32_t kWavHeaderSize = 44; // "RIFF" header, 16-byte "fmt " chunk, "data" header
constexpr int32_t kWavMaxChannels = 2;

// The whole image of `sound`: header and little-endian samples. Empty for a
// sound that cannot be written: no or more than kWavMaxChannels channels, a
// rate that is not positive or whose bytes a second overflow 32 bits, samples that are not whole frames, or more
// sample bytes than a RIFF size word can count.
std::vector<uint8_t> WavWrite_Encode(const AssetSound& sound);

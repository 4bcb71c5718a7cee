// A sound produced by the asset generators: signed 16-bit PCM, interleaved
// when there is more than one channel (frame i, channel c at
// samples[i * channels + c]).
#pragma once

#include <cstdint>
#include <vector>

struct AssetSound
{
    int32_t sampleRate = 0;
    int32_t channels = 0;
    std::vector<int16_t> samples;
};

// Whole frames held by the sound (0 for a sound without channels).
inline int64_t AssetSound_Frames(const AssetSound& sound)
{
    return sound.channels > 0 ? static_cast<int64_t>(sound.samples.size()) / sound.channels : 0;
}

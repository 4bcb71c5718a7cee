// Uncompressed sounds: a RIFF/WAVE image of PCM samples becomes one mixer
// buffer. The buffer refers to the samples inside the image (the mixer does
// not copy them), so the image must outlive the buffer; game-data and
// audio-group images live as long as their sounds.
#pragma once

#include "Files/Sound/ZkOpenAL/ZkAL.h"

#include <cstdint>

// Where the samples of a RIFF/WAVE image lie and how they are laid out.
struct WavSamples
{
    const uint8_t* data; // inside the image
    uint32_t size;       // bytes, never past the end of the image
    ALenum format;       // AL_FORMAT_MONO8 .. AL_FORMAT_STEREO16
    int32_t channels;
    int32_t bits;
    int32_t sampleRate;
};

// Walks the chunks of an image and finds its PCM samples. False (and `out`
// untouched) for anything that is not a PCM RIFF/WAVE image of an accepted
// layout, with its `fmt ` chunk before its `data` chunk.
bool WAV_FindSamples(const uint8_t* image, int64_t length, WavSamples* out);

// The mixer format of a channel count and sample width, or AL_NONE when the
// layout is not accepted.
ALenum WAV_FormatFor(int32_t channels, int32_t bits);

// A new mixer buffer holding the image's samples, or 0 when the image is
// refused or the mixer fails.
ALuint WAV_LoadBuffer(const uint8_t* image, int64_t length);

// A new mixer buffer over `bytes` bytes of samples, or 0 for a layout that is
// not accepted or a mixer error. The samples are referenced, not copied.
ALuint WAV_CreateBuffer(const void* samples, int32_t bytes, int32_t channels, int32_t bits, int32_t sampleRate);

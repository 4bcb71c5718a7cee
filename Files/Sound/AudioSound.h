// The sound record: one CSoundAsset describes every kind of playable sound --
// an asset of the game data, a sound made from an engine buffer, a play queue
// or a file stream. Records are made with `new` (the engine allocator) and
// live until the engine frees its tables.
#pragma once

#include <cstdint>

struct CAudioVoice;

// The mixer-buffer field holds a mixer buffer name; these two values mean
// "no buffer".
constexpr int32_t kSoundNoMixerBuffer = -1;
constexpr int32_t kSoundNoMixerBufferZero = 0;

// Length of a sound asset whose length is not known yet.
constexpr float kSoundLengthUnknown = -1.0f;

struct CSoundAsset
{
    char* fileName = nullptr; // owned; a stream's full path
    float gain = 1.0f;        // from the SOND volume; audio_sound_gain's target
    float pitch = 1.0f;
    const uint8_t* embeddedData = nullptr; // the AUDO entry {u32 length, bytes} inside a file image
    int32_t bufferIndex = 0;               // buffer sounds: the engine buffer of the samples
    int32_t audioDataIndex = 0;            // index into the AUDO table
    int32_t mixerBuffer = kSoundNoMixerBuffer;
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    int64_t fadeStartTime = 0;    // microseconds
    int64_t fadeEndTime = 0;      // microseconds; 0 while no fade runs
    uint8_t streamed = 0;         // Ogg Vorbis streamed from a file
    uint8_t compressed = 0;       // Ogg Vorbis in memory, decoded while playing
    uint8_t decompressOnLoad = 0; // Ogg Vorbis in memory, decoded whole when prepared
    uint8_t destroyed = 0;        // a stream that has been destroyed
    const uint8_t* compressedData = nullptr;
    uint32_t compressedLength = 0;
    char* path = nullptr; // owned; a streamed sound's resolved path
    float length = 0.0f;  // seconds; -1 or 0: not known yet
    int32_t sampleRate = 0;
    int32_t channels = 1;
    float startOffset = 0.0f;          // seconds; where the next play starts
    int32_t audioGroup = 0;            // 0: the game-data file itself
    int32_t sampleFormat = 0;          // play queues: buffer data type
    int32_t channelCode = 0;           // play queues: 0 mono, 1 stereo, 2 three-dimensional
    CAudioVoice* queueVoice = nullptr; // play queues: the voice that plays the queue
    uint8_t singleInstance = 0;        // play queues: every play reuses one voice

    // Deletes the mixer buffer when the field names one, then sets it to -1.
    void FreeBuffer();
    // Frees the file name and the path and deletes the mixer buffer; the
    // record itself stays.
    void Free();
};

// True when `buffer` names a mixer buffer (neither -1 nor 0).
inline bool Sound_HasMixerBuffer(int32_t buffer)
{
    return buffer != kSoundNoMixerBuffer && buffer != kSoundNoMixerBufferZero;
}

// Frees the texts and the mixer buffer, then the record (null is ignored).
void CSoundAsset_Delete(CSoundAsset* sound);

// Runs a fade of a gain towards its target at `now`: past the end the gain
// is the target and the end time becomes 0; before it the gain moves along
// the line from the start gain, the fraction computed in double precision.
// Nothing happens while `endTime` is 0.
void Sound_RunFade(float& gain, float startGain, float targetGain, int64_t startTime, int64_t& endTime, int64_t now);

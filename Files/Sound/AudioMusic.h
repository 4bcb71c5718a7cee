// The legacy music channel: one Ogg Vorbis file at a time, streamed from disk
// through two mixer buffers on one mixer source, outside the voice system.
// Also the opening and release of the mixer's device and current context for
// the older sound layer. Main thread only.
#pragma once

#include "Files/Sound/ZkOpenAL/ZkAL.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <tremor/ivorbisfile.h>

// Bytes of the decode block, and of each buffer's own copy of it.
constexpr int32_t kMusicBlockSize = 32768;
// Characters of a music path (the terminator not counted).
constexpr size_t kMusicPathMax = 1024;
// Milliseconds the first tick after start-up counts as elapsed.
constexpr int64_t kMusicFirstTickMs = 16;
// Decode-ahead granularity: bytes are decoded in whole multiples of this.
constexpr int64_t kMusicDecodeStep = 256;
constexpr int kMusicBufferCount = 2;

struct MusicPlayer
{
    int64_t lastTickTime = 0; // ms; 0 before the first tick
    int32_t decodeFill = 0;   // bytes already decoded into the decode block
    uint8_t playing = 0;
    uint8_t created = 0;  // the mixer source and buffers exist
    uint8_t refilled = 0; // the last refill loaded data
    uint8_t loop = 0;
    float gain = 1.0f;
    FILE* file = nullptr; // owned by the decoder once it is open
    OggVorbis_File stream = {};
    uint8_t streamOpen = 0;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    ALuint buffers[kMusicBufferCount] = {};
    ALuint source = 0;
    ALenum format = AL_FORMAT_MONO16;
    // The decode block, and one block per mixer buffer: the mixer reads a
    // queued buffer's bytes in place, so each buffer keeps its own copy that
    // is rewritten only after the buffer has been unqueued.
    uint8_t* decodeBlock = nullptr;
    uint8_t* bufferBlocks[kMusicBufferCount] = {};
};

extern MusicPlayer g_MusicPlayer;

// Logs the name and plays it (the file of the same name ending in ".ogg").
bool OpenAL_PlayMP3(const char* name, bool loop);
bool MusicPlayer_Play(const char* name, bool loop);
bool MusicPlayer_Start(const char* path, bool loop);
void MusicPlayer_Stop();
void MusicPlayer_Pause();
void MusicPlayer_Resume();
void MusicPlayer_SetGain(float gain);
bool MusicPlayer_IsPlaying();
// Per frame: reads the clock and runs MusicPlayer_Update.
void MusicPlayer_Tick();
// Refills processed buffers; decodes ahead by what `elapsedMs` of sound needs.
void MusicPlayer_Update(int64_t elapsedMs);
void MusicPlayer_Shutdown();

// The file a music name plays: absolute names ('/' or '\' first) unchanged,
// others under the bundle prefix in lower case; then the last four characters
// become ".ogg" when the path is longer than three. `out` holds at least
// kMusicPathMax + 1 bytes.
void MusicPlayer_MakePath(const char* name, char* out);

// Opens the mixer's default device with a current context once. Refused when
// a context is already open or exactly one of the two pointers is null (they
// are not used otherwise).
bool OpenAL_ContextOpen(int* count, char** arguments);
// Releases the current context and closes its device.
bool OpenAL_ContextClose();
bool OpenAL_IsContextOpen();

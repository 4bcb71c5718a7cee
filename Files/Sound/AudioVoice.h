// Voices: a voice binds one playing sound to one source of the engine's
// source pool. Finding a voice (reuse, a new one below the channel limit, or
// stealing by priority), the three starts, stopping, pausing and resuming,
// gain with fades, pitch, track position and length, the group-wide
// operations and the change of the channel count.
//
// Every operation takes a sound id or a voice handle: below kVoiceHandleBase
// an id means every voice that plays that sound, at or above it the one voice
// with that handle. Everything here runs on the main thread; the streaming
// threads only clear a voice's active flag (hence atomic).
#pragma once

#include <atomic>
#include <cstdint>

#include "Files/Sound/Audio_Main.h"

struct CAudioEmitter;

constexpr float kVoicePriorityStopping = -1e9f; // a soft-stopped voice is stolen first
constexpr float kVoicePitchMin = 0.0039f;
constexpr float kVoicePitchMax = 256.0f;
constexpr int32_t kVoiceNoSource = -1;
constexpr int32_t kVoiceNoSyncGroup = -1;
constexpr int32_t kVoiceMinChannels = 2;
constexpr int32_t kVoiceMaxChannels = 4096; // audio_channel_num's cap
constexpr int32_t kVoicePathMax = 1024;     // a streamed sound's bundle path
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
// The streaming layer's buffer size in bytes, for the track position of a
// streamed voice (16-bit samples).
constexpr int32_t kVoiceStreamBufferBytes = 16384;

struct CAudioVoice
{
    uint8_t loop = 0;
    std::atomic<uint8_t> active{0};       // plays, is paused or fades out
    int32_t stopCounter = 0;              // 1..3 while a soft stop runs its course
    uint8_t streamed = 0;                 // the Ogg layer drives the source
    uint8_t stopRequested = 0;            // a hard stop handed to the Ogg layer
    int32_t sourceIndex = kVoiceNoSource; // kept for life
    int32_t handle = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    int32_t syncGroup = kVoiceNoSyncGroup;
    int32_t listenerMask = kAudioDefaultListenerMask;
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    int64_t fadeStartTime = 0; // microseconds
    int64_t fadeEndTime = 0;   // microseconds; 0 while no fade runs
    CAudioEmitter* emitter = nullptr;

    // The voice ends: inactive, stop counter and request cleared, off its
    // emitter, its play queue told, and the source's buffer detached.
    void Release();
};

// ---- Services of neighbouring audio modules ----------------------------------
// The Ogg layer's, the audio-group table's and the play queues' functions,
// filled by Wire_AudioVoiceServices (Files/Run/Wiring.h). A null member means
// the module is absent: a streamed or compressed sound then fails to start, a
// group other than 0 counts as not loaded, and queues are not told anything.
struct AudioVoiceServices
{
    // Queues the play of `sound` on the voice's channel; -1 on failure.
    int32_t (*oggPlaySound)(CSoundAsset* sound, CAudioVoice* voice);
    void (*oggStopSound)(int32_t sourceIndex);
    void (*oggPauseSound)(int32_t sourceIndex);
    void (*oggResumeSound)(int32_t sourceIndex, CAudioVoice* voice);
    void (*oggSetPosition)(int32_t sourceIndex, float seconds);
    // Fills in the sound's length, sample rate and channel count.
    void (*oggProbeStream)(CSoundAsset* sound);
    // The streaming channel of a source (sync group -1: the source's own):
    // false when there is none; else the buffers it has played since its
    // start or last reposition, and its start position in seconds.
    bool (*oggChannelPosition)(int32_t sourceIndex, int32_t syncGroup, int32_t* buffersPlayed, float* startSeconds);
    bool (*groupIsLoaded)(int32_t groupId);
    // The finished buffers of a voice that plays a play queue, reported
    // with the shutdown mark.
    void (*queueReportShutdown)(CAudioVoice* voice);
};
// Copies the table; null clears it.
void AudioVoice_SetServices(const AudioVoiceServices* services);
const AudioVoiceServices& AudioVoice_Services();

// The sound id of the active, not-stopping voice with `handle`; -1 when
// there is none.
int32_t AudioVoice_SoundIdOf(int32_t handle);
// Every voice stopped at once.
void AudioVoice_StopAllNow();

// ---- Voices -------------------------------------------------------------------
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(CSoundAsset* sound, CAudioVoice* voice);
int32_t Audio_PlaySimpleSound(int32_t soundId, double loop, double priority);
int32_t Audio_PlaySoundAt(int32_t soundId, double loop, float x, float y, float z, float falloffReference,
                          float falloffMaximum, float falloffFactor, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, double loop, double priority);

void Audio_StopSound(int32_t soundOrVoice);
void Audio_StopVoice(CAudioVoice* voice, bool immediate);
void Audio_StopAll(bool immediate);
void Audio_PauseSound(int32_t soundOrVoice);
void Audio_ResumeSound(int32_t soundOrVoice);
void Audio_PauseAll();
void Audio_ResumeAll();

bool Audio_IsPlaying(int32_t soundOrVoice);
bool Audio_IsPaused(int32_t soundOrVoice);
bool Audio_Exists(int32_t soundOrVoice);

void Audio_SoundGain(int32_t soundOrVoice, double timeMs, double gain);
float Audio_GetGain(int32_t soundOrVoice);
void Audio_SoundPitch(int32_t soundOrVoice, double pitch);
float Audio_GetPitch(int32_t soundOrVoice);
void Audio_SetTrackPos(int32_t soundOrVoice, double seconds);
float Audio_GetTrackPos(int32_t soundOrVoice);
float Audio_SoundLength(int32_t soundOrVoice);

void Audio_GroupSetGain(int32_t group, double gain, double timeMs);
void Audio_GroupStopAll(int32_t group);
bool Audio_GroupIsIdle(int32_t group);
void Audio_SetChannelCount(int32_t count);

CAudioVoice* Audio_FindVoiceOfSound(int32_t soundId);

// ---- Shared helpers -------------------------------------------------------------
// The active, not-stopping voice with `handle`, or null.
CAudioVoice* AudioVoice_FromHandle(int32_t handle);
// The mixer source of the voice, or 0 when it has none.
uint32_t AudioVoice_Source(const CAudioVoice* voice);
// The source's AL_SOURCE_STATE (AL_INITIAL without a source).
int32_t AudioVoice_SourceState(const CAudioVoice* voice);
bool AudioVoice_IsStreamy(const CSoundAsset* sound);
// sound gain × voice gain × emitter gain (1.0 for a missing sound or emitter).
float AudioVoice_SourceGain(const CAudioVoice* voice);
// Soft stop: silent at once, hard-stopped by the per-frame update later.
void AudioVoice_SoftStop(CAudioVoice* voice);
// One frame of every active voice at the frame time: stop counters, own
// fades, source gains.
void AudioVoice_TickAll();
// Frees every voice record and empties the voice table.
void AudioVoice_FreeAll();

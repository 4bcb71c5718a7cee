// The audio engine: the tables of sounds, voices and emitters, the pool of
// mixer sources, start-up, the game-data chunk loaders (SOND, AGRP, AUDO),
// sound ids by range and the per-frame update.
//
// The engine runs only while audio is enabled (the options chunk's new-audio
// setting) and not off ("-noaudio"); otherwise every operation returns its
// neutral result. Everything here runs on the main thread, except
// Audio_PrepareGroupSounds, which the audio-group loading thread calls.
#pragma once

#include <cstdint>

#include "Files/Sound/AudioSound.h"

struct CAudioVoice;
struct CAudioEmitter;
struct CAudioRecorder;
struct GameDataChunk;

// ---- Sound ids by range ---------------------------------------------------------------------

constexpr int32_t kSoundIdBufferBase = 100000; // buffer sounds: base + slot
constexpr int32_t kSoundIdQueueBase = 200000;  // play queues: base + slot
constexpr int32_t kSoundIdStreamBase = 300000; // file streams: base + slot
constexpr int32_t kVoiceHandleBase = 400000;   // ids at or above are voice handles
constexpr int32_t kVoiceHandleFirst = kVoiceHandleBase + 1;

// ---- Engine constants -----------------------------------------------------------------------

constexpr int32_t kAudioStaticChannelLimit = 127;     // before the pool exists
constexpr int32_t kAudioOggThreads = 4;               // streaming threads of the Ogg layer
constexpr float kAudioDefaultMaxDistance = 100000.0f; // non-positional voices
constexpr int32_t kAudioDefaultListenerMask = 1;
constexpr int32_t kAudioDebugOverlayBit = 16; // "-audiodebug" / audio_debug
// A voice asked to stop is hard-stopped when its counter reaches this.
constexpr int32_t kVoiceStopCounterHardStop = 3;

// ---- Tables ---------------------------------------------------------------------------------

// A growable array of record pointers; a slot may be empty (null). Storage
// goes through the engine allocator; the table never owns what it points at.
template <typename T> struct AudioTable
{
    T** items = nullptr;
    int32_t count = 0;

    // Null outside 0 .. count-1.
    T* At(int32_t index) const { return index >= 0 && index < count ? items[index] : nullptr; }
    // New slots are empty; shrinking drops the slots past the new count
    // (their records are the caller's). A count of 0 frees the storage.
    void Resize(int32_t newCount);
    // Stores `item` in the first empty slot, growing by one when there is
    // none; returns the slot.
    int32_t Insert(T* item);
    // Frees the storage (not the records).
    void Clear() { Resize(0); }
};

struct AudioEngine
{
    AudioTable<CSoundAsset> sounds;       // SOND assets: ids 0 .. count-1
    AudioTable<char> soundNames;          // owned name copies, parallel to sounds
    AudioTable<CSoundAsset> bufferSounds; // ids kSoundIdBufferBase + slot
    AudioTable<CSoundAsset> queues;       // ids kSoundIdQueueBase + slot
    AudioTable<CSoundAsset> streams;      // ids kSoundIdStreamBase + slot
    AudioTable<CAudioVoice> voices;       // handles from kVoiceHandleFirst
    AudioTable<CAudioEmitter> emitters;   // by emitter index
    AudioTable<CAudioRecorder> recorders; // by recorder index (AudioRecord.h)
    AudioTable<char> recorderDeviceNames; // owned capture-device names: device numbers

    uint32_t* sources = nullptr; // the source pool: one mixer source per channel
    int32_t channelCount = 0;
    int32_t channelLimit = kAudioStaticChannelLimit; // the most voices there may be
    int32_t nextVoiceHandle = kVoiceHandleFirst;
    int32_t defaultListenerMask = kAudioDefaultListenerMask;
    int32_t falloffModel = 0; // 0 .. 8
    bool suspended = false;
    bool enabledCleared = false; // "-noaudio" seen by Audio_Init
};
extern AudioEngine g_Audio;

// The frame time (g_AudioFrameTime) and the mixer's last-mix time are the
// mixer's (Files/Sound/ZkOpenAL/ALc.h, ALu.h); Audio_Tick writes the first.

// ---- Switches -------------------------------------------------------------------------------

// The options chunk turned the newer audio on (and Audio_Init has not found
// "-noaudio").
bool Audio_IsEnabled();
// "-noaudio" was given.
bool Audio_IsOff();
// Enabled and not off: the engine works.
bool Audio_IsRunning();

// ---- Services of the neighbouring audio modules ---------------------------------------------

// What the engine asks of the legacy sound layer, the listener and emitters,
// the voices, the Ogg layer, the audio-group table and the WAV reader, filled
// by Wire_AudioEngineServices (Files/Run/Wiring.h). A null member means that
// module is absent and the step does nothing (a sound that would need it
// stays silent).
struct AudioEngineServices
{
    // Makes the legacy sound layer's object and runs its Init, which opens
    // the mixer's device and a current context. Called whatever the switches.
    void (*soundHardwareStart)();
    // Makes the listener record when there is none.
    void (*listenerCreate)();
    // Hands the listener's position, velocity and orientation to the mixer.
    void (*listenerApply)();

    // The Ogg layer: set up over the pool (threads, channels), its per-frame
    // work over the voice table, shutdown, suspend and resume.
    void (*oggSetup)(int32_t threads, int32_t channels);
    void (*oggTick)();
    // True when the Ogg layer serves its channels from the main thread (then
    // Audio_PollStreams runs oggTick).
    bool (*oggServesFromMainThread)();
    void (*oggShutdown)();
    void (*oggSuspend)();
    void (*oggResume)();
    // Decodes a whole Ogg Vorbis stream into one mixer buffer for `sound`;
    // the buffer name, or 0 / -1 when decoding failed.
    int32_t (*decompressOgg)(CSoundAsset* sound, const uint8_t* data, uint32_t length);

    // The RIFF/WAVE reader: loads the image into a new mixer buffer; the
    // buffer name, or 0 / -1 when the image cannot be loaded.
    int32_t (*wavToMixerBuffer)(const uint8_t* data, uint32_t length);

    // The audio-group table: made with `count` groups, group i named
    // names[i] (the names are copied); the group count (0 when there is no
    // table); every group collecting its sounds; one sound of a group done;
    // per-frame work; shutdown.
    void (*groupsCreate)(int32_t count, const char* const* names);
    int32_t (*groupCount)();
    void (*groupsCollectSounds)();
    void (*groupAdvanceProgress)(int32_t groupId);
    void (*groupsTick)();
    void (*groupsShutdown)();

    // Voices: the sound id of the active, not-stopping voice with `handle`
    // (-1 when there is none); one active voice's part of the per-frame
    // update (stop counter, own fade, source gain); every emitter's part;
    // every voice stopped at once; every voice record freed and its table
    // emptied; every emitter's voice list emptied.
    int32_t (*voiceSoundId)(int32_t handle);
    void (*voicesTick)();
    void (*emittersTick)();
    void (*stopAllNow)();
    void (*voicesFree)();
    void (*emittersClearVoices)();
};
// Copies the table; null clears it.
void Audio_SetEngineServices(const AudioEngineServices* services);
const AudioEngineServices& Audio_EngineServices();

// ---- Start-up and loading -------------------------------------------------------------------

void Audio_Init();
void Audio_CreateSources(int32_t count);

// The chunk loaders. `chunk` and `chunkSize` are the chunk's data; every
// offset in it counts from `image`, which is `imageSize` bytes long. A table,
// entry, text or audio entry that does not lie inside the image stops the
// load with the game-data reader's "bad game data" line and answers false
// (what was read before stays); otherwise they answer true. An audio-data
// index outside the AUDO table gives the sound no data.
bool Audio_Load(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, uint32_t imageSize);
bool AudioGroup_Load(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, uint32_t imageSize);
bool Audio_WAVs(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, uint32_t imageSize, int32_t groupId);

// The same loaders over a chunk of the game-data image, for the chunk
// dispatcher (AUDO with group 0).
bool Audio_LoadChunk(const GameDataChunk& chunk);
bool AudioGroup_LoadChunk(const GameDataChunk& chunk);
bool Audio_WAVsChunk(const GameDataChunk& chunk);

void Audio_PrepareSounds();
void Audio_PrepareGroupSounds(int32_t groupId);

// ---- Queries --------------------------------------------------------------------------------

CSoundAsset* Audio_GetSound(int32_t soundId);
// The sound asset of that name (the higher index of two equal names), -1
// when none.
int32_t Audio_FindByName(const char* name);
const char* Audio_GetName(int32_t soundOrVoice);
int32_t Audio_GetType(int32_t soundId);
int32_t Audio_SoundNameCount();
// The name of sound asset `index`; null outside the sound table and for an
// empty slot.
const char* Audio_SoundNameAt(int32_t index);
// The next voice handle, advancing the counter.
int32_t Audio_NextVoiceHandle();

// ---- Running --------------------------------------------------------------------------------

void Audio_Tick();
void Audio_PollStreams();
// Stops every voice at once (the game's end).
void Audio_StopAllNow();
void Audio_Suspend();
void Audio_Resume();
void Audio_Shutdown();
// Detaches the buffers of the voice sources, deletes them and frees the pool;
// the channel count drops to 0.
void Audio_DeleteSources();
// Before the process ends: the engine's shutdown (voices, streaming threads,
// groups, sources), then the mixer's context and output device, so that no
// audio thread runs under the static destructors.
void Audio_CloseAtExit();

// Frees every table and resets the engine state to its start (tests).
void Audio_ResetForTest();

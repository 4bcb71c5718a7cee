// Ogg Vorbis streaming: compressed sounds are decoded a little at a time into
// two small mixer buffers queued on the voice's pooled source and refilled as
// they play. Four streaming threads ("OggThread") each serve a fixed quarter of
// the pooled sources: pooled source s streams on thread s % 4, channel s / 4.
// A thread that cannot be created is served from the main thread instead.
// The four start together, when the first stream needs one of them.
//
// Also: whole decoding of a compressed sound into one mixer buffer
// (DecompressOgg) and measuring a stream's length and format (ProbeStream).
//
// The mixer does not copy buffer data, so a decode half is only written while
// the mixer buffer filled from it is unqueued; the strict alternation of the
// two halves and the two buffers guarantees that.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <tremor/ivorbisfile.h>

#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Platform/Thread.h"

struct CSoundAsset;
struct CAudioVoice;

constexpr int OGG_THREAD_COUNT = 4;
constexpr int OGG_HALF_BYTES = 16384;
constexpr int OGG_BLOCK_BYTES = 2 * OGG_HALF_BYTES;
constexpr int OGG_LOG_BYTES = 2048;
constexpr int OGG_LOG_LINE_MAX = 254;
// Appends `line` to a thread's log text, cut to what still fits.
void OggLog_Append(char (&text)[OGG_LOG_BYTES], const char* line);
constexpr int OGG_SERVICE_PERIOD_MS = 16;
constexpr int OGG_POLL_PERIOD_MS = 15;
constexpr int OGG_SNAPSHOT_ENTRY_BYTES = 8;
constexpr int OGG_SYNC_GROUP_CAPACITY = 8;
constexpr int OGG_SYNC_GROUP_GROWTH = 8;
constexpr int64_t OGG_TOTAL_UNKNOWN = INT64_MAX;
constexpr int OGG_EINVAL = -131; // the decoder's "invalid argument" code
constexpr int OGG_MS_PER_SECOND = 1000;

// Command bits, set by the main thread and taken by the streaming pass.
constexpr uint8_t OGG_CMD_PLAY = 0x01;
constexpr uint8_t OGG_CMD_LOOP = 0x02;
constexpr uint8_t OGG_CMD_START_PAUSED = 0x04;
constexpr uint8_t OGG_CMD_STOP = 0x08; // the whole byte equals this
constexpr uint8_t OGG_CMD_REPOSITION = 0x10;

// Stream states of a channel.
constexpr int OGG_STATE_IDLE = 0;
constexpr int OGG_STATE_ONCE = 1;
constexpr int OGG_STATE_LOOPING = 2;
constexpr int OGG_STATE_DRAINING = 3; // the decoder ran dry; the queued rest plays out

struct COggThread;
struct COggSyncGroup;
struct AudioDebugCanvas;

struct SOggChannel
{
    OggVorbis_File stream; // decoder state, held in place
    vorbis_info* info;     // of the open stream; null when none is open
    uint8_t* block;        // OGG_BLOCK_BYTES: two halves
    uint8_t* halves[2];
    int currentHalf;   // the half the next fill writes
    ALuint buffers[2]; // handed to alSourceQueueBuffers as one array
    ALuint source;
    int sourceIndex; // -1 for none
    CSoundAsset* currentSound;
    CAudioVoice* currentVoice;
    uint32_t readPosition; // memory streams
    int state;             // OGG_STATE_*
    uint8_t buffersCreated;
    uint8_t active;            // guarded by the thread's mutex
    uint8_t command;           // guarded by the thread's mutex
    uint8_t streamOpen;        // `stream` must be cleared
    CSoundAsset* pendingSound; // guarded by the thread's mutex
    CAudioVoice* pendingVoice; // guarded by the thread's mutex
    uint32_t listenerMask;
    int buffersPlayed;
    int startMs;
    float startSeconds;
    float gain;
    int64_t syncPosition;
    int64_t totalLength;
    // The in-memory bytes the memory callbacks read (the current sound's).
    const uint8_t* memoryData;
    uint32_t memoryLength;

    // A new channel: all zero except source index -1, gain 1 and an unknown
    // total length.
    void Reset();
    // Binds the channel to a mixer source: two mixer buffers and the decode
    // block. False when the block cannot be allocated.
    bool Init(ALuint sourceName, int index);
    // Deletes the buffers, frees the block and clears the decoder.
    void Release();
    // Decodes up to one half into the current half and loads it into
    // `buffer`; toggles the half and returns the bytes loaded.
    int FillBuffer(COggThread* thread, ALuint buffer, bool loop);
    // Opens the decoder on `sound` (memory callbacks or the file). An error
    // code (0 on success) and the log line through `thread` (may be null).
    int OpenDecoder(COggThread* thread, CSoundAsset* sound);
    // The same without logging: on failure the log line is left in `why`.
    int OpenDecoderQuiet(CSoundAsset* sound, char* why, size_t whySize);
    void CloseDecoder();
    ALenum Format() const;
};

// Decoder callbacks over the channel's in-memory bytes.
size_t OggMem_Read(void* destination, size_t size, size_t count, void* channel);
int OggMem_Seek(void* channel, ogg_int64_t offset, int whence);
int OggMem_Close(void* channel);
long OggMem_Tell(void* channel);

struct COggThread
{
    int64_t lastServiceTime;
    char logText[OGG_LOG_BYTES];
    uint8_t logPending;
    uint8_t quit;
    uint8_t started;
    uint8_t mainThreadPolling; // the thread could not be created
    SOggChannel* channels;
    int channelCount;
    int threadIndex;
    uint8_t* snapshot; // OGG_SNAPSHOT_ENTRY_BYTES per channel
    Mutex mutex;       // "OggMutex"
    Thread thread;     // "OggThread"
    std::atomic<uint8_t> suspendAcknowledged;

    bool Start(int index, int stride, int count);
    void QueuePlay(int channel, CSoundAsset* sound, CAudioVoice* voice);
    void RequestStop(int channel);
    void RequestSeek(int channel, float seconds);
    void SetStartPaused(int channel, bool on);
    void Service();
    void Poll();
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Shutdown();

    // Pieces of the streaming pass.
    void StopSequence(SOggChannel& channel);
    void EndStream(SOggChannel& channel);
    void OpenStream(SOggChannel& channel, int positionMs, bool loop);
    bool StartBuffers(SOggChannel& channel, bool loop);
    void Refill(SOggChannel& channel);
    void Reposition(SOggChannel& channel, int positionMs);
    void SetActive(SOggChannel& channel, uint8_t active);
    void CheckAL(const char* format);
};

struct COggAudio
{
    COggThread* threads;
    int threadCount;
    int channelTotal; // 4 * (source count / 4)
    int sourceCount;  // the channel limit the threads are checked against
    // Sync groups (Files/Sound/Audio_OggSync.h): a table that grows by
    // syncGroupGrowth; syncGroupCount is a high-water mark of used slots.
    int syncGroupCapacity;
    int syncGroupCount;
    int syncGroupGrowth;
    COggSyncGroup** syncGroups;
    int debugSyncGroup;

    void Init(int threads, int sources);
    int PlaySound(CSoundAsset* sound, CAudioVoice* voice, int syncGroup);
    void StopSound(int sourceIndex);
    void PauseSound(int sourceIndex);
    void ResumeSound(int sourceIndex, CAudioVoice* voice);
    void SetPosition(int sourceIndex, float seconds);
    SOggChannel* FindChannel(int sourceIndex, int syncGroup);
    // The started thread of the source, its channel index in *channel; null
    // when the source has no channel or the thread cannot be started.
    COggThread* GetThread(int sourceIndex, int* channel);
    void ProbeStream(CSoundAsset* sound);

    // Sync groups (Files/Sound/Audio_OggSyncTable.cpp). An index that is out
    // of range or names an empty slot makes each of these do nothing.
    // The group's index, or -1 when its thread could not be started.
    int CreateSyncGroup(bool loop);
    void DestroySyncGroup(int index);
    // Null for an index out of range or an empty slot.
    COggSyncGroup* SyncGroup(int index) const;
    void PlaySyncGroup(int index);
    void StopSyncGroup(int index);
    void PauseSyncGroup(int index);
    void ResumeSyncGroup(int index);
    // Seconds; -1 for no group.
    float GetSyncGroupPosition(int index);
    bool IsSyncGroupPlaying(int index) const;
    void SetDebugSyncGroup(int index);
    // The sync-group panel of the debug overlay for the selected group
    // (Files/Sound/Audio_OggSyncDebug.cpp); nothing while none is selected.
    void DrawSyncGroupDebug();
    void DrawSyncGroupDebugOn(const AudioDebugCanvas& canvas);
    // True when a channel of some group has `sound` as its current or
    // pending sound (a stream is then not freed yet).
    bool SyncGroupsUse(const CSoundAsset* sound);
    // Prints each group's log; destroys the groups whose sound failed to open.
    void TickSyncGroups();
    void DestroyAllSyncGroups();

    void Tick();
    bool ServesFromMainThread() const;
    void Suspend();
    void Resume();
    void Shutdown();
};

extern COggAudio g_OggAudio;
// Set while the streaming passes are to be skipped.
extern std::atomic<uint8_t> g_OggSuspended;

// Decodes a whole compressed sound into one new mixer buffer: its name, 0 on
// failure. The decoded block stays allocated for the buffer; the caller marks
// the buffer as owning it.
ALuint DecompressOgg(CSoundAsset* sound);
// The same over explicit bytes (the sound gives the name for log lines).
ALuint DecompressOggData(CSoundAsset* sound, const uint8_t* data, uint32_t length);

// The sound's name for log lines: its asset name when it is a sound asset,
// else its file name, else "".
const char* Ogg_SoundName(const CSoundAsset* sound);

// ---- The operations the audio engine and the voice layer ask for ----------------------------
// Over g_OggAudio, in the shape of AudioEngineServices and AudioVoiceServices
// (Files/Sound/Audio_Main.h, Files/Sound/AudioVoice.h); a sound is played in
// no sync group.
void AudioOgg_Setup(int32_t threads, int32_t channels);
void AudioOgg_Tick();
bool AudioOgg_ServesFromMainThread();
void AudioOgg_Shutdown();
void AudioOgg_Suspend();
void AudioOgg_Resume();
int32_t AudioOgg_Decompress(CSoundAsset* sound, const uint8_t* data, uint32_t length);
int32_t AudioOgg_PlaySound(CSoundAsset* sound, CAudioVoice* voice);
void AudioOgg_StopSound(int32_t sourceIndex);
void AudioOgg_PauseSound(int32_t sourceIndex);
void AudioOgg_ResumeSound(int32_t sourceIndex, CAudioVoice* voice);
void AudioOgg_SetPosition(int32_t sourceIndex, float seconds);
void AudioOgg_ProbeStream(CSoundAsset* sound);
bool AudioOgg_ChannelPosition(int32_t sourceIndex, int32_t syncGroup, int32_t* buffersPlayed, float* startSeconds);

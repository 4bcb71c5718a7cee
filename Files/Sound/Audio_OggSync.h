// Sync groups: several compressed sounds played in exact step, as layers of
// one piece of music. A group decodes all its sounds on one thread of its own
// ("Ogg Sync Thread"), adds them sample by sample into one pair of 16384-byte
// mix halves and plays that mix on one mixer source of its own. The main
// thread only leaves requests (play, stop, pause, resume), adds sounds and
// reads the playing flag and the position; the thread does every decoder and
// mixer call on the group's source and buffers.
//
// The mix takes its channel count and rate from the sound of slot 0; a sound
// whose stream has another channel count or rate is left out of the mix (one
// log line) instead of being added with the wrong frame layout.
#pragma once

#include <atomic>
#include <cstdint>

#include "Files/Sound/Audio_Ogg.h"
#include "Platform/Thread.h"

constexpr int OGG_SYNC_MIX_BLOCK_BYTES = 32895;
constexpr int OGG_SYNC_MIX_ALIGN = 128;
constexpr int OGG_SYNC_SAMPLE_MAX = 32767; // the mix is clamped to +-32767
constexpr int OGG_SYNC_DEFAULT_RATE = 44100;

// What the debug overlay shows of a slot's stream: written by the group's
// thread each time it opens the slot's decoder, read by the main thread.
struct SyncSlotFigures
{
    std::atomic<int> channels;
    std::atomic<int> rate;
    std::atomic<int64_t> totalLength;
};

struct COggSyncGroup
{
    // What a pass asks of the thread loop.
    enum class PassResult
    {
        Sleep, // the pass is done; sleep out the period
        Again, // go on to the next pass at once
        End,   // quit or failure: leave the loop
    };

    char logText[OGG_LOG_BYTES];
    uint8_t logPending;
    std::atomic<uint8_t> failed; // a sound failed to open; Tick destroys the group
    uint8_t quit;                // guarded by the mutex
    uint8_t started;
    SOggChannel* channels;
    // Each slot's sound gain as the main thread last published it (the
    // thread never reads the sound records' own gains).
    std::atomic<float>* soundGains;
    SyncSlotFigures* slotFigures; // one per slot
    int capacity;
    std::atomic<int> soundsAdded;
    int groupIndex;
    std::atomic<int64_t> position; // sample frames
    std::atomic<int> restartCount;
    std::atomic<int> mixRate;
    std::atomic<int> mixFormat;
    Mutex mutex; // "OggMutex"
    Thread thread;
    std::atomic<uint8_t> suspendAcknowledged;
    // Requests, guarded by the mutex.
    uint8_t stopRequest;
    uint8_t playRequest;
    uint8_t pauseRequest;
    uint8_t resumeRequest;
    uint8_t loop;
    std::atomic<uint8_t> playing;
    uint8_t* mixBlock;
    uint8_t* mixHalves[2];
    ALuint mixBuffers[2]; // queued as one array
    ALuint source;
    int currentMixHalf;
    int activeSpan; // the thread's: slots the last start opened

    // Channels, mix block, source and buffers, then the thread. False (with
    // everything released) when an allocation fails or the thread cannot be
    // created.
    bool Start(int index, int slots, bool looping);
    // The slot the sound takes, or -1 when the group is full or not started.
    int AddSound(CSoundAsset* sound);
    // Main thread, every frame: each added sound's current gain for the mix.
    void PublishGains();
    void RequestPlay();
    void RequestStop();
    void RequestPause();
    void RequestResume();
    // Ends the thread and releases everything (when started).
    void Stop();
    void Release();
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Prints the pending log after "ThreadIndex:(%d): "; returns the failure flag.
    bool FlushLog();

    // The thread's work, one pass at a time (also called by tests while the
    // thread is held, see OggSync_HoldThreadsForTest).
    PassResult Pass();
    // The thread's last act: stop the source and close every stream.
    void EndThread();

    // Pieces of a pass.
    bool StartGroup();
    void Refill();
    void MixActiveInto(uint8_t* half);
    void MixFirstChunk(SOggChannel& channel, uint8_t* half);
    int MixChannel(SOggChannel& channel, uint8_t* half);
    void PrepareChannel(SOggChannel& channel);
    void CloseChannel(SOggChannel& channel);
    void UnqueueAll();
    void UpdatePosition();
    void UpdatePlaying();
    void SetActive(SOggChannel& channel, uint8_t value);
};

// Adds `count` signed 16-bit samples of `in` into `out`, the gain moving
// linearly from g0 (sample 0) towards g1 across the span: each result is
// out + gain * in in single precision, truncated towards zero and clamped to
// -32767 .. 32767.
void OggSync_AddScaled(int16_t* out, const int16_t* in, int count, float g0, float g1);

// Test seam: while set, sync-group threads run no passes of their own (they
// only watch for the quit flag), so a test drives COggSyncGroup::Pass itself.
void OggSync_HoldThreadsForTest(bool hold);
// Test seam: while set, a group's thread is not created (as when the system
// refuses it).
void OggSync_RefuseThreadsForTest(bool refuse);

// A sync group's life: creation with its source, buffers and thread, the
// sounds and requests the main thread leaves for it, its log, and its end.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Sound/AudioSound.h"
#include "Files/Sound/Audio_OggSync.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

namespace
{
// Runs the life of a sync group around one dedicated thread. Start builds the slots, mix block,
// source and buffers before launching it; the main thread then adds sounds and sets request bytes
// under the mutex, and the thread loop calls Pass to act on them. Log lines collect in the group
// until FlushLog prints them. Stop sets quit, joins the thread, flushes the log and only then
// releases what both sides shared.
constexpr double kMillisecondsPerMicrosecond = 0.001;
constexpr ALuint kNoSource = static_cast<ALuint>(-1);
constexpr int kNoSourceIndex = -1;
constexpr int kMixBuffers = 2;
constexpr uint32_t kSyncListenerMask = 1;

std::atomic<bool> s_holdThreads{false};
std::atomic<bool> s_refuseThreads{false};

bool QuitSet(COggSyncGroup* group)
{
    MutexLock lock(&group->mutex);
    return group->quit != 0;
}

void OggSyncThreadMain(Thread* thread)
{
    auto* group = static_cast<COggSyncGroup*>(thread->argument);
    for (;;)
    {
        int64_t t0 = Timing_Time();
        uint8_t suspended = g_OggSuspended.load(std::memory_order_acquire);
        // Stored before the branch: once a waiter sees 1, this thread starts no pass until it
        // reads the flag again as cleared.
        group->suspendAcknowledged.store(suspended, std::memory_order_release);
        if (suspended != 0 || s_holdThreads.load(std::memory_order_acquire))
        {
            // No pass runs here, so quit is checked directly; otherwise Stop would wait in its
            // join for as long as the suspension lasts.
            if (QuitSet(group))
                break;
        }
        else
        {
            COggSyncGroup::PassResult result = group->Pass();
            if (result == COggSyncGroup::PassResult::End)
                break;
            if (result == COggSyncGroup::PassResult::Again)
                continue;
        }
        // Sleeps only for what is left of the period: a pass of 5300 microseconds counts as 5 ms
        // and leaves 11 ms. A pass of 16 ms or more is followed by the next at once.
        int elapsed = static_cast<int>(static_cast<double>(Timing_Time() - t0) * kMillisecondsPerMicrosecond);
        if (OGG_SERVICE_PERIOD_MS - elapsed > 0)
            Thread_SleepMs(OGG_SERVICE_PERIOD_MS - elapsed);
    }
    group->EndThread();
}

uint8_t* AlignUp(uint8_t* p)
{
    auto address = reinterpret_cast<uintptr_t>(p);
    // Rounds up to a multiple of 128: address 1000 becomes 1127, then 1024 once the low bits are
    // cleared. The shift is at most 127 bytes, and two halves of 16384 plus 127 are exactly the
    // 32895 bytes of the block.
    uintptr_t aligned = (address + (OGG_SYNC_MIX_ALIGN - 1)) & ~static_cast<uintptr_t>(OGG_SYNC_MIX_ALIGN - 1);
    return p + (aligned - address);
}
} // namespace

void OggSync_HoldThreadsForTest(bool hold)
{
    s_holdThreads.store(hold, std::memory_order_release);
}

void OggSync_RefuseThreadsForTest(bool refuse)
{
    s_refuseThreads.store(refuse, std::memory_order_release);
}

bool COggSyncGroup::Start(int index, int slots, bool looping)
{
    groupIndex = index;
    loop = looping ? 1 : 0;
    logText[0] = '\0';
    // Built before the first possible failure, because Release destroys it on every path.
    Mutex_Construct(&mutex, "OggMutex");
    if (slots <= 0)
    {
        Release();
        return false;
    }
    channels = static_cast<SOggChannel*>(ZK_ALLOC_ZEROED(sizeof(SOggChannel) * static_cast<size_t>(slots)));
    mixBlock = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(OGG_SYNC_MIX_BLOCK_BYTES));
    soundGains = new std::atomic<float>[static_cast<size_t>(slots)]();
    slotFigures = new SyncSlotFigures[static_cast<size_t>(slots)]();
    if (channels == nullptr || mixBlock == nullptr)
    {
        Release();
        return false;
    }
    // Stays 0 until the allocations have succeeded, since Release walks the channels up to this
    // count.
    capacity = slots;
    for (int k = 0; k < slots; ++k)
    {
        channels[k].Reset();
        // Slots have no source of their own; only the finished mix is played.
        channels[k].Init(kNoSource, kNoSourceIndex);
    }
    mixHalves[0] = AlignUp(mixBlock);
    mixHalves[1] = mixHalves[0] + OGG_HALF_BYTES;
    alGenSources(1, &source);
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcei(source, AL_ZK_DISTANCE_MODEL, 0);
    alSourcei(source, AL_ZK_NO_SPATIALISE, 1);
    alGenBuffers(kMixBuffers, mixBuffers);
    currentMixHalf = 0;
    int created = 0;
    if (!s_refuseThreads.load(std::memory_order_acquire))
        created = Thread_Start(&thread, OggSyncThreadMain, this, "Ogg Sync Thread");
    else
        thread.startResult = -1;
    // Thread_Start returns nonzero on success, so a refused thread leaves 0 here and takes the
    // same failure path.
    if (created == 0)
    {
        g_pConsole->Output("Error %d creating ogg thread\n", thread.startResult);
        Release();
        return false;
    }
    started = 1;
    return true;
}

int COggSyncGroup::AddSound(CSoundAsset* sound)
{
    if (channels == nullptr)
        return -1;
    // Read without the lock because sounds are added from the main thread alone.
    int k = soundsAdded.load(std::memory_order_acquire);
    if (k >= capacity)
    {
        g_pConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    MutexLock lock(&mutex);
    SOggChannel& channel = channels[k];
    channel.pendingSound = sound;
    channel.startSeconds = 0.0f;
    channel.listenerMask = kSyncListenerMask;
    channel.buffersPlayed = 0;
    channel.active = 1;
    soundGains[k].store(sound->gain, std::memory_order_release);
    // Published last: a thread that reads the new count also sees the slot's sound and gain
    // complete.
    soundsAdded.store(k + 1, std::memory_order_release);
    return k;
}

void COggSyncGroup::PublishGains()
{
    if (channels == nullptr)
        return;
    MutexLock lock(&mutex);
    int added = soundsAdded.load(std::memory_order_acquire);
    // Gains are copied into atomics so that the mixing thread need not touch the sound records.
    for (int k = 0; k < added && k < capacity; ++k)
        if (channels[k].pendingSound != nullptr)
            soundGains[k].store(channels[k].pendingSound->gain, std::memory_order_release);
}

void COggSyncGroup::RequestPlay()
{
    if (channels == nullptr)
        return;
    MutexLock lock(&mutex);
    // A group without sounds ignores the request, so it never reports itself as playing because of
    // it.
    if (soundsAdded.load(std::memory_order_acquire) <= 0)
        return;
    playRequest = 1;
    // Set at once, so the main thread sees the group as playing before the next pass has acted.
    playing.store(1, std::memory_order_release);
}

void COggSyncGroup::RequestStop()
{
    if (channels == nullptr)
        return;
    MutexLock lock(&mutex);
    stopRequest = 1;
    playing.store(0, std::memory_order_release);
}

void COggSyncGroup::RequestPause()
{
    if (channels == nullptr)
        return;
    MutexLock lock(&mutex);
    pauseRequest = 1;
}

void COggSyncGroup::RequestResume()
{
    if (channels == nullptr)
        return;
    MutexLock lock(&mutex);
    resumeRequest = 1;
}

void COggSyncGroup::Stop()
{
    if (started == 0)
        return;
    {
        // The lock ends before the join. The thread takes the same mutex to read quit and to log,
        // so joining while holding it would deadlock.
        MutexLock lock(&mutex);
        quit = 1;
    }
    Thread_Join(&thread);
    // After the join, so the thread's last lines are printed too, and before Release destroys the
    // mutex.
    FlushLog();
    Release();
}

void COggSyncGroup::Release()
{
    if (mixBlock != nullptr)
    {
        alDeleteBuffers(kMixBuffers, mixBuffers);
        alDeleteSources(1, &source);
    }
    // From here nothing may lock the group, so its thread must have ended or never have started.
    Mutex_Destroy(&mutex);
    for (int k = 0; k < capacity; ++k)
        channels[k].Release();
    ZK_FREE(channels);
    ZK_FREE(mixBlock);
    delete[] soundGains;
    soundGains = nullptr;
    delete[] slotFigures;
    slotFigures = nullptr;
    // With this null, later requests, AddSound and PublishGains return before touching the
    // destroyed mutex.
    channels = nullptr;
    mixBlock = nullptr;
    mixHalves[0] = mixHalves[1] = nullptr;
    capacity = 0;
    started = 0;
}

void COggSyncGroup::Log(const char* format, ...)
{
    // Formatted before locking, so the mutex is held only for the append. Longer lines are cut to
    // 254 characters.
    char line[OGG_LOG_LINE_MAX + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    MutexLock lock(&mutex);
    OggLog_Append(logText, line);
    logPending = 1;
}

bool COggSyncGroup::FlushLog()
{
    // Once released, the group has no usable mutex, so the log is skipped; the failure flag is
    // still returned.
    if (channels != nullptr || started != 0)
    {
        MutexLock lock(&mutex);
        if (logPending != 0)
        {
            g_pConsole->Output("ThreadIndex:(%d): ", groupIndex);
            g_pConsole->Output("%s", logText);
            logText[0] = '\0';
            logPending = 0;
        }
    }
    return failed.load(std::memory_order_acquire) != 0;
}

// The Ogg streaming manager: the four thread records, the operations the
// voice layer calls, the per-frame housekeeping, stream probing and whole
// decoding of compressed sounds.
#include <climits>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/AudioSound.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggInternal.h"
#include "Files/Sound/Audio_OggSync.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

// Streams Ogg sounds through a fixed set of threads and decodes whole sounds into mixer buffers. A
// source index picks both the thread and the channel in it, so voices, sources and channels line
// up without a lookup table. Play, stop, seek and start-paused calls only leave requests with the
// thread, which carries them out, while Tick polls the threads, releases voices whose channel has
// stopped and frees destroyed streams. Channel state is shared with the threads and is read under
// their mutex in the checks Tick makes. Init must come before playing, and Shutdown ends the
// threads before their records are freed.
COggAudio g_OggAudio;
std::atomic<uint8_t> g_OggSuspended{0};

namespace
{
constexpr int kNoSyncGroup = -1;
constexpr int kBundlePathMax = 1024;
constexpr int kSuspendWaitMs = 1;
// Decoded samples are 16 bits wide, so a frame takes two bytes with one channel and four with two.
constexpr int kMonoBytesPerFrame = 2;
constexpr int kStereoBytesPerFrame = 4;

ALint SourceState(int sourceIndex)
{
    // An index without a source reports AL_INITIAL, which sends PauseSound and ResumeSound on to
    // the channel's start flag instead of touching a source.
    if (g_Audio.sources == nullptr || sourceIndex < 0 || sourceIndex >= g_Audio.channelCount)
        return AL_INITIAL;
    ALint state = AL_INITIAL;
    alGetSourcei(g_Audio.sources[sourceIndex], AL_SOURCE_STATE, &state);
    return state;
}

bool ChannelActive(COggThread& thread, SOggChannel& channel)
{
    MutexLock lock(&thread.mutex);
    return channel.active != 0;
}

// True when an active channel of a started thread has `sound` as its current sound.
bool SoundInUse(const CSoundAsset* sound)
{
    for (int t = 0; t < g_OggAudio.threadCount; ++t)
    {
        COggThread& thread = g_OggAudio.threads[t];
        if (thread.started == 0)
            continue;
        // Each mutex covers one thread's channels and is dropped before the next is taken, so two
        // are never held together here.
        MutexLock lock(&thread.mutex);
        for (int k = 0; k < thread.channelCount; ++k)
            if (thread.channels[k].currentSound == sound && thread.channels[k].active != 0)
                return true;
    }
    return false;
}

void EndVoicesOfStoppedChannels(COggThread& thread)
{
    int voiceCount = g_Audio.voices.count;
    for (int k = 0; k < thread.channelCount; ++k)
    {
        // Voice slots share the source's index. Leaving the loop at the first index past the table
        // relies on source indices rising with k, as in the mapping GetThread uses.
        SOggChannel& channel = thread.channels[k];
        if (channel.sourceIndex >= voiceCount)
            break;
        CAudioVoice* voice = g_Audio.voices.At(channel.sourceIndex);
        if (voice == nullptr || voice->active.load(std::memory_order_acquire) == 0 || voice->streamed == 0)
            continue;
        // ChannelActive drops the mutex before it returns, so Release runs without it held.
        if (!ChannelActive(thread, channel))
            voice->Release();
    }
}

// Run-time streams marked destroyed are freed once no active channel plays them.
void SweepDestroyedStreams()
{
    for (int i = g_Audio.streams.count - 1; i >= 0; --i)
    {
        CSoundAsset* stream = g_Audio.streams.items[i];
        // A stream still playing, or still used by a sync group, stays marked and is tried again
        // on the next tick.
        if (stream == nullptr || stream->destroyed == 0 || SoundInUse(stream) || g_OggAudio.SyncGroupsUse(stream))
            continue;
        CSoundAsset_Delete(stream);
        // The slot is emptied, not removed, so the other streams keep their indices.
        g_Audio.streams.items[i] = nullptr;
    }
}
} // namespace

// Finds the name by the sound's position in the sounds table and falls back to its file name. The
// result is never null, so it can go straight to a %s.
const char* Ogg_SoundName(const CSoundAsset* sound)
{
    if (sound == nullptr)
        return "";
    for (int i = 0; i < g_Audio.sounds.count; ++i)
        if (g_Audio.sounds.items[i] == sound)
        {
            const char* name = g_Audio.soundNames.At(i);
            if (name != nullptr)
                return name;
            break;
        }
    return sound->fileName != nullptr ? sound->fileName : "";
}

void COggAudio::Init(int threadTotal, int sources)
{
    // A second Init first takes down the running set, so threads and groups are not leaked.
    if (threads != nullptr)
        Shutdown();
    threadCount = threadTotal;
    threads = new COggThread[static_cast<size_t>(threadTotal)]();
    for (int t = 0; t < threadTotal; ++t)
        threads[t].threadIndex = t;
    sourceCount = sources;
    // Rounds down so that every thread gets the same number of channels: with four threads, 130
    // sources give 128 channels, and sources 128 and 129 cannot stream.
    channelTotal = OGG_THREAD_COUNT * (sources / OGG_THREAD_COUNT);
    syncGroupCapacity = OGG_SYNC_GROUP_CAPACITY;
    syncGroupGrowth = OGG_SYNC_GROUP_GROWTH;
    syncGroupCount = 0;
    syncGroups = static_cast<COggSyncGroup**>(ZK_ALLOC_ZEROED(sizeof(COggSyncGroup*) * OGG_SYNC_GROUP_CAPACITY));
    debugSyncGroup = -1;
}

namespace
{
// The streaming threads start together, the first time any of them is
// needed. Each one holds a decode block and two mixer buffers per channel
// (about 1 MiB for 32 channels); started one by one, what streaming holds
// would depend on which source each voice happens to get, and so on when the
// mixer let the voices before it go.
void StartAllThreads(COggAudio& audio)
{
    const int channelsPerThread = audio.channelTotal / OGG_THREAD_COUNT;
    for (int t = 0; t < OGG_THREAD_COUNT; ++t)
        if (audio.threads[t].started == 0)
            audio.threads[t].Start(t, OGG_THREAD_COUNT, channelsPerThread);
}
} // namespace

// Maps a source to its thread and channel, starting the threads on first use. With four threads,
// source 6 is channel 1 of thread 2. `channel` is written only when a thread is returned.
COggThread* COggAudio::GetThread(int sourceIndex, int* channel)
{
    if (threads == nullptr || threadCount != OGG_THREAD_COUNT || sourceIndex < 0 || sourceIndex >= channelTotal)
        return nullptr;
    COggThread& thread = threads[sourceIndex % OGG_THREAD_COUNT];
    if (thread.started == 0)
        StartAllThreads(*this);
    // Checked again because the start may have failed; callers then treat the source as one that
    // cannot stream.
    if (thread.started == 0)
        return nullptr;
    *channel = sourceIndex / OGG_THREAD_COUNT;
    return &thread;
}

// Returns the channel within its thread, not the source index, or -1 when the sound cannot stream.
// For a sync group it returns what AddSound gives, or 0 when there is no such group.
int COggAudio::PlaySound(CSoundAsset* sound, CAudioVoice* voice, int syncGroup)
{
    // Without a voice the sound can only go to a group; group -1 is then
    // simply out of range.
    if (syncGroup != kNoSyncGroup || voice == nullptr)
    {
        COggSyncGroup* group = SyncGroup(syncGroup);
        return group != nullptr ? group->AddSound(sound) : 0;
    }
    // ProbeStream fills in the path, so a streamed sound whose file was not found there ends here.
    if (sound->streamed != 0 && sound->path == nullptr)
    {
        g_pConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", Ogg_SoundName(sound));
        return -1;
    }
    int channel = 0;
    COggThread* thread = GetThread(voice->sourceIndex, &channel);
    if (thread == nullptr)
        return -1; // a source without a streaming channel cannot stream
    // This only queues the sound; the source may still be idle when the call returns.
    thread->QueuePlay(channel, sound, voice);
    return channel;
}

void COggAudio::StopSound(int sourceIndex)
{
    int channel = 0;
    if (COggThread* thread = GetThread(sourceIndex, &channel))
        thread->RequestStop(channel);
}

// A playing source is paused directly. One that has not begun yet has nothing to pause, so its
// channel is told to start paused instead.
void COggAudio::PauseSound(int sourceIndex)
{
    ALint state = SourceState(sourceIndex);
    if (state == AL_PLAYING)
    {
        alSourcePause(g_Audio.sources[sourceIndex]);
        return;
    }
    if (state == AL_PAUSED)
        return;
    int channel = 0;
    if (COggThread* thread = GetThread(sourceIndex, &channel))
        thread->SetStartPaused(channel, true);
}

void COggAudio::ResumeSound(int sourceIndex, CAudioVoice* voice)
{
    ALint state = SourceState(sourceIndex);
    if (state == AL_PAUSED)
    {
        // The mask is set for the mixer as a whole, not for a source, so it must be this voice's
        // mask just before the play call. `voice` must not be null on this path.
        Mixer_SetListenerMask(static_cast<uint32_t>(voice->listenerMask));
        alSourcePlay(g_Audio.sources[sourceIndex]);
        return;
    }
    if (state == AL_PLAYING)
        return;
    int channel = 0;
    if (COggThread* thread = GetThread(sourceIndex, &channel))
        thread->SetStartPaused(channel, false);
}

void COggAudio::SetPosition(int sourceIndex, float seconds)
{
    int channel = 0;
    if (COggThread* thread = GetThread(sourceIndex, &channel))
        thread->RequestSeek(channel, seconds);
}

// Unlike GetThread, this never starts the threads, so looking up a channel has no side effects. It
// gives null for sync groups and for threads that are not running.
SOggChannel* COggAudio::FindChannel(int sourceIndex, int syncGroup)
{
    if (syncGroup != kNoSyncGroup || threads == nullptr || threadCount != OGG_THREAD_COUNT || sourceIndex < 0 ||
        sourceIndex >= channelTotal)
        return nullptr;
    COggThread& thread = threads[sourceIndex % OGG_THREAD_COUNT];
    if (thread.started == 0)
        return nullptr;
    return &thread.channels[sourceIndex / OGG_THREAD_COUNT];
}

// Finds a sound's length, rate and channel count by opening a decoder briefly. On failure those
// three fields keep their old values.
void COggAudio::ProbeStream(CSoundAsset* sound)
{
    if (sound->streamed != 0)
    {
        // The bundle path is worked out once and kept in the sound, where PlaySound later looks
        // for it.
        if (sound->path == nullptr && sound->fileName != nullptr)
        {
            char path[kBundlePathMax];
            if (LoadSave_MakeBundlePath(path, sizeof(path), sound->fileName) &&
                LoadSave_BundleFileExists(sound->fileName))
                sound->path = MemoryManager_CopyText(path);
        }
        FILE* file = sound->path != nullptr ? fopen(sound->path, "rb") : nullptr;
        if (file == nullptr)
        {
            g_pConsole->Output("can't find file for %s at %s\n", Ogg_SoundName(sound),
                               sound->path != nullptr ? sound->path : "");
            return;
        }
        fclose(file);
    }
    SOggChannel probe;
    probe.Reset();
    if (probe.OpenDecoder(nullptr, sound) != 0)
        return;
    // The total is in frames, so 441000 at 44100 Hz gives 10 seconds. An unknown total or a rate
    // of zero gives 0. Dividing as doubles keeps long totals exact, which a float could not.
    ogg_int64_t total = ov_pcm_total(&probe.stream, -1);
    float duration = total == OGG_EINVAL || probe.info->rate <= 0
                         ? 0.0f
                         : static_cast<float>(static_cast<double>(total) / static_cast<double>(probe.info->rate));
    sound->length = duration;
    sound->sampleRate = static_cast<int32_t>(probe.info->rate);
    sound->channels = probe.info->channels;
    probe.CloseDecoder();
}

void COggAudio::Tick()
{
    for (int t = 0; t < threadCount; ++t)
    {
        COggThread& thread = threads[t];
        if (thread.started == 0)
            continue;
        // Polling comes before the voice check and the sweep, so a channel that stops now loses
        // its voice in this tick and no longer holds back a destroyed stream.
        thread.Poll();
        EndVoicesOfStoppedChannels(thread);
    }
    SweepDestroyedStreams();
    TickSyncGroups();
}

bool COggAudio::ServesFromMainThread() const
{
    for (int t = 0; t < threadCount; ++t)
        if (threads[t].started != 0 && threads[t].mainThreadPolling != 0)
            return true;
    return false;
}

void COggAudio::Suspend()
{
    // The flag must be set before the wait, since the threads acknowledge only after seeing it.
    // The call blocks until each running worker has done so.
    g_OggSuspended.store(1, std::memory_order_release);
    for (int t = 0; t < threadCount; ++t)
    {
        COggThread& thread = threads[t];
        // A thread polled from the main thread could not acknowledge while this loop keeps the
        // main thread busy, so waiting for it would hang.
        if (thread.started == 0 || thread.mainThreadPolling != 0)
            continue;
        while (thread.suspendAcknowledged.load(std::memory_order_acquire) == 0)
            Thread_SleepMs(kSuspendWaitMs);
        g_pConsole->Output("Ogg thread %d suspended\n", t);
    }
}

void COggAudio::Resume()
{
    // Returns at once; the workers see the cleared flag in their own time.
    g_OggSuspended.store(0, std::memory_order_release);
}

void COggAudio::Shutdown()
{
    // Threads end before their records and the sync groups are freed, as they may still be using
    // them. Afterwards the null array makes GetThread and FindChannel return null.
    for (int t = 0; t < threadCount; ++t)
        threads[t].Shutdown();
    delete[] threads;
    threads = nullptr;
    threadCount = 0;
    DestroyAllSyncGroups();
    ZK_FREE(syncGroups);
    syncGroups = nullptr;
    syncGroupCount = 0;
}

// ---- Whole decoding -------------------------------------------------------------------------

ALuint DecompressOgg(CSoundAsset* sound)
{
    // PrepareSound stores both fields before it asks for decoding; without them the result is 0,
    // meaning no buffer.
    return DecompressOggData(sound, sound->compressedData, sound->compressedLength);
}

ALuint DecompressOggData(CSoundAsset* sound, const uint8_t* data, uint32_t length)
{
    if (data == nullptr || length == 0)
        return 0;
    const char* name = Ogg_SoundName(sound);
    g_pConsole->Output("Decoding ogg %s ...\n", name);
    SOggChannel decoder;
    decoder.Reset();
    // The data is read in place, not copied, so it must stay valid until CloseDecoder.
    decoder.memoryData = data;
    decoder.memoryLength = length;
    ov_callbacks callbacks = {OggMem_Read, OggMem_Seek, OggMem_Close, OggMem_Tell};
    int result = ov_open_callbacks(&decoder, &decoder.stream, nullptr, 0, callbacks);
    // A failed open leaves no stream to close, which is why this path skips CloseDecoder.
    if (result != 0)
    {
        g_pConsole->Output("Error %d opening ogg stream for %s\n", result, name);
        return 0;
    }
    decoder.streamOpen = 1;
    decoder.info = ov_info(&decoder.stream, -1);
    int bytesPerFrame = decoder.info->channels == 1 ? kMonoBytesPerFrame : kStereoBytesPerFrame;
    ogg_int64_t total = ov_pcm_total(&decoder.stream, -1);
    // A stream claiming more than an int of bytes (or an unknown length) is
    // refused before the allocator is asked.
    int64_t expected64 = total > 0 ? static_cast<int64_t>(total) * bytesPerFrame : 0;
    // For example, 44100 mono frames expect 88200 bytes, while 600 million stereo frames would
    // need 2.4 billion, over INT_MAX, and become 0, which takes the failure path below.
    int expected = expected64 > 0 && expected64 <= INT_MAX ? static_cast<int>(expected64) : 0;
    uint8_t* samples = expected > 0 ? static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(expected),
                                                                                "Files/Sound/Audio_Ogg", 687, true))
                                    : nullptr;
    if (samples == nullptr)
    {
        g_pConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                           static_cast<int>(expected64 > INT_MAX ? INT_MAX : expected64), name);
        decoder.CloseDecoder();
        return 0;
    }
    int got = 0;
    while (got < expected)
    {
        int bitstream = 0;
        // One call usually returns only a small part of what was asked for, hence the loop. Zero
        // is the end of the stream and a negative value an error; both stop it, and what was
        // decoded so far is still used.
        long n = ov_read(&decoder.stream, reinterpret_cast<char*>(samples + got), expected - got, &bitstream);
        if (n < 0)
            g_pConsole->Output("ov_read error: %d\n", static_cast<int>(n));
        if (n <= 0)
            break;
        got += static_cast<int>(n);
    }
    if (got != expected)
        g_pConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", got, expected);
    // Format and rate come from the stream's info, so they must be read before the decoder is
    // closed.
    ALenum format = decoder.Format();
    ALsizei rate = static_cast<ALsizei>(decoder.info->rate);
    decoder.CloseDecoder();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (buffer == 0)
    {
        ZK_FREE(samples);
        return 0;
    }
    // Only the bytes really decoded are passed on. The samples are not freed afterwards:
    // PrepareSound marks the buffer it receives as the owner of its data.
    alBufferData(buffer, format, samples, got, rate);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("OpenAL error: %d (%s)\n", error, "DecompressOgg: alBufferData");
    return buffer;
}

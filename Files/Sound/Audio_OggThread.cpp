// A streaming thread: its channels, the commands the main thread leaves for
// them and the pass that carries those commands out and keeps the queued
// buffers full. The pass decodes and calls the mixer without the thread's
// mutex; only commands, pending fields, active flags and the log take it.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Sound/AudioSound.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggInternal.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

namespace
{
// Timing_Time counts in microseconds: a difference of 3000 is 3 ms.
constexpr double kMillisecondsPerMicrosecond = 0.001;
// Offset of the command within a channel's snapshot entry.
constexpr int kSnapshotCommandByte = 0;

std::atomic<bool> s_threadCreationRefused{false};

// Runs one service pass per period until the pass reports quit. While audio is suspended it makes
// no pass, so no stream is touched, but it still acknowledges the suspend and still looks for
// quit.
void OggThreadMain(Thread* thread)
{
    auto* self = static_cast<COggThread*>(thread->argument);
    for (;;)
    {
        int64_t t0 = Timing_Time();
        uint8_t suspended = g_OggSuspended.load(std::memory_order_acquire);
        // Stored before any work in this round: once a nonzero value shows here, the previous pass
        // is over and streams stay untouched until the suspend ends or quit is set.
        self->suspendAcknowledged.store(suspended, std::memory_order_release);
        bool quit = false;
        if (suspended == 0)
        {
            quit = OggThread_ServicePass(self);
        }
        else
        {
            MutexLock lock(&self->mutex);
            quit = self->quit != 0;
            // The quit pass must run even while suspended, as it is what stops the streams. It
            // locks the mutex this scope already holds, so the mutex has to allow the same thread
            // to lock it twice.
            if (quit)
                OggThread_ServicePass(self);
        }
        if (quit)
            return;
        int elapsed = static_cast<int>(static_cast<double>(Timing_Time() - t0) * kMillisecondsPerMicrosecond);
        // Sleeps for what is left of the period; a pass that took longer is followed by the next
        // at once.
        if (OGG_SERVICE_PERIOD_MS - elapsed > 0)
            Thread_SleepMs(OGG_SERVICE_PERIOD_MS - elapsed);
    }
}
} // namespace

// Makes later Start calls act as if the thread could not be created, which brings in main thread
// polling.
void OggThread_RefuseCreationForTest(bool refuse)
{
    s_threadCreationRefused.store(refuse);
}

// Sets up `count` channels on every `stride`-th source from `index`: index 1, stride 4 and count 3
// use sources 1, 5 and 9. Returns false, with nothing kept, when the sources do not reach that far
// or memory runs out. A thread that cannot be created is not a failure, since Poll then does its
// work.
bool COggThread::Start(int index, int stride, int count)
{
    // Tests the last source to be used, 1 + 4 * 2 = 9 in that example, which covers all the
    // earlier ones.
    if (count <= 0 || index + stride * (count - 1) >= g_OggAudio.sourceCount)
        return false;
    if (g_Audio.sources == nullptr || index + stride * (count - 1) >= g_Audio.channelCount)
        return false;
    threadIndex = index;
    channels = static_cast<SOggChannel*>(ZK_ALLOC_ZEROED(sizeof(SOggChannel) * static_cast<size_t>(count)));
    snapshot = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(OGG_SNAPSHOT_ENTRY_BYTES * static_cast<size_t>(count)));
    if (channels == nullptr || snapshot == nullptr)
    {
        ZK_FREE(channels);
        ZK_FREE(snapshot);
        channels = nullptr;
        snapshot = nullptr;
        return false;
    }
    channelCount = count;
    for (int k = 0; k < count; ++k)
    {
        int source = index + stride * k;
        channels[k].Reset();
        channels[k].Init(g_Audio.sources[source], source);
    }
    // The mutex and all fields the thread reads must be ready before Thread_Start, as the thread
    // may run its first pass straight away.
    Mutex_Construct(&mutex, "OggMutex");
    quit = 0;
    logPending = 0;
    logText[0] = '\0';
    suspendAcknowledged.store(0);
    mainThreadPolling = 0;
    int started_ = 0;
    if (!s_threadCreationRefused.load())
        started_ = Thread_Start(&thread, OggThreadMain, this, "OggThread");
    else
        thread.startResult = -1;
    if (started_ == 0)
    {
        g_pConsole->Output("Error %d creating ogg thread, swapping to main thread polling\n", thread.startResult);
        mainThreadPolling = 1;
    }
    started = 1;
    return true;
}

// Leaves a play command for the next pass. It assigns the command and so replaces one not yet
// taken. The sound and voice go to the pending fields, because the pass may still be using the
// current ones.
void COggThread::QueuePlay(int channel, CSoundAsset* sound, CAudioVoice* voice)
{
    MutexLock lock(&mutex);
    SOggChannel& c = channels[channel];
    // The reposition bit makes the pass use startSeconds; without it the stream starts at 0.
    bool offset = sound->startOffset > 0.0f;
    uint8_t command = offset ? (OGG_CMD_PLAY | OGG_CMD_REPOSITION) : OGG_CMD_PLAY;
    if (voice->loop != 0)
        command |= OGG_CMD_LOOP;
    c.command = command;
    c.startSeconds = sound->startOffset;
    c.listenerMask = static_cast<uint32_t>(voice->listenerMask);
    c.buffersPlayed = 0;
    // Set here, not when the stream opens, so the channel counts as busy from the moment of the
    // request. The pass clears it if the open fails.
    c.active = 1;
    c.pendingSound = sound;
    c.pendingVoice = voice;
    const char* name = Ogg_SoundName(sound);
    Mixer_SetBufferLabel(c.buffers[0], name);
    Mixer_SetBufferLabel(c.buffers[1], name);
}

// Assigns, so a play command still waiting is cancelled and its sound is not started.
void COggThread::RequestStop(int channel)
{
    MutexLock lock(&mutex);
    channels[channel].command = OGG_CMD_STOP;
}

// Adds a bit where QueuePlay assigns, so a play still waiting keeps its other bits and starts at
// `seconds`.
void COggThread::RequestSeek(int channel, float seconds)
{
    MutexLock lock(&mutex);
    channels[channel].startSeconds = seconds;
    channels[channel].command |= OGG_CMD_REPOSITION;
}

void COggThread::SetStartPaused(int channel, bool on)
{
    MutexLock lock(&mutex);
    uint8_t& command = channels[channel].command;
    if ((command & OGG_CMD_PLAY) == 0)
        return;
    if (on)
        command |= OGG_CMD_START_PAUSED;
    else
        command &= static_cast<uint8_t>(~OGG_CMD_START_PAUSED);
}

// Appends as much of `line` as fits and keeps the text terminated. `text` must already be
// terminated within its array, or the room left would wrap to a huge number. With room for 10 more
// characters a line of 30 adds its first 10; a full log adds nothing.
void OggLog_Append(char (&text)[OGG_LOG_BYTES], const char* line)
{
    const size_t used = strlen(text);
    const size_t n = std::min(strlen(line), size_t(OGG_LOG_BYTES - 1) - used);
    memcpy(text + used, line, n);
    text[used + n] = '\0';
}

// Stores the line for Poll to print, so the console is used from the main thread. It is formatted
// on the stack before locking, and cut at OGG_LOG_LINE_MAX characters.
void COggThread::Log(const char* format, ...)
{
    char line[OGG_LOG_LINE_MAX + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    MutexLock lock(&mutex);
    OggLog_Append(logText, line);
    logPending = 1;
}

// The main thread's regular call: prints the stored log and, when there is no streaming thread,
// does the pass in its place.
void COggThread::Poll()
{
    MutexLock lock(&mutex);
    if (logPending != 0)
    {
        g_pConsole->Output("ThreadIndex:(%d): ", threadIndex);
        g_pConsole->Output("%s", logText);
        logText[0] = '\0';
        logPending = 0;
    }
    // With a thread of its own, the streaming needs nothing more here.
    if (mainThreadPolling == 0)
        return;
    int64_t now = Timing_Time();
    // Until more than the poll period has gone by since the last pass, this call does no
    // streaming.
    if (static_cast<int>(static_cast<double>(now - lastServiceTime) * kMillisecondsPerMicrosecond) <=
        OGG_POLL_PERIOD_MS)
        return;
    lastServiceTime = now;
    uint8_t suspended = g_OggSuspended.load(std::memory_order_acquire);
    suspendAcknowledged.store(suspended, std::memory_order_release);
    // The mutex is still held here and the pass locks it again, which again needs a mutex that can
    // be locked twice.
    if (suspended == 0)
        Service();
}

void COggThread::Service()
{
    OggThread_ServicePass(this);
}

// The order matters: set quit, let the last pass stop the streams, and only then destroy the mutex
// and release the channels, which that pass uses. A second call returns at once.
void COggThread::Shutdown()
{
    if (started == 0)
        return;
    {
        MutexLock lock(&mutex);
        quit = 1;
    }
    // Joining waits for the thread's own quit pass, so after it nothing else runs on these
    // channels.
    if (mainThreadPolling == 0)
        Thread_Join(&thread);
    else
        OggThread_ServicePass(this); // the quit pass: stop every stream before its buffers go
    Mutex_Destroy(&mutex);
    for (int k = 0; k < channelCount; ++k)
        channels[k].Release();
    ZK_FREE(channels);
    ZK_FREE(snapshot);
    channels = nullptr;
    snapshot = nullptr;
    channelCount = 0;
    started = 0;
}

// ---- The streaming pass ---------------------------------------------------------------------

void COggThread::SetActive(SOggChannel& channel, uint8_t value)
{
    MutexLock lock(&mutex);
    channel.active = value;
}

// `format` must take one value, the error code. alGetError also clears the error, so the next
// check does not report it again.
void COggThread::CheckAL(const char* format)
{
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        Log(format, error);
}

// Stops the source and empties its queue. The stop marks every queued buffer as processed, without
// which OpenAL would not give them back.
void COggThread::StopSequence(SOggChannel& channel)
{
    alSourceStop(channel.source);
    ALint queued = 0;
    alGetSourcei(channel.source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(channel.source, 1, &buffer);
    }
}

// Returns the channel to idle but leaves `active` to the caller: a play that replaces a running
// stream has already set it for the new sound.
void COggThread::EndStream(SOggChannel& channel)
{
    StopSequence(channel);
    channel.CloseDecoder();
    channel.state = OGG_STATE_IDLE;
    channel.buffersPlayed = 0;
}

// Fills and queues both buffers from the decoder's present position and starts the source. Returns
// false when there is nothing to play, with the channel idle and inactive.
bool COggThread::StartBuffers(SOggChannel& channel, bool loop)
{
    channel.currentHalf = 0;
    if (channel.FillBuffer(this, channel.buffers[0], loop) <= 0)
    {
        EndStream(channel);
        SetActive(channel, 0);
        return false;
    }
    // A short sound may fit in the first buffer. The second is then not queued, as it holds
    // nothing new.
    int second = channel.FillBuffer(this, channel.buffers[1], loop);
    alSourceQueueBuffers(channel.source, second > 0 ? 2 : 1, channel.buffers);
    Mixer_SetListenerMask(channel.listenerMask);
    alSourcePlay(channel.source);
    return true;
}

// Opens the current sound on an idle channel and starts it at `positionMs`. If it cannot be opened
// the state stays idle, which is how the pass knows not to refill.
void COggThread::OpenStream(SOggChannel& channel, int positionMs, bool loop)
{
    if (channel.currentSound == nullptr || channel.OpenDecoder(this, channel.currentSound) != 0)
    {
        SetActive(channel, 0);
        return;
    }
    channel.state = loop ? OGG_STATE_LOOPING : OGG_STATE_ONCE;
    channel.buffersPlayed = 0;
    // OpenAL refuses to queue buffers on a source that has a single buffer attached, so that is
    // removed first.
    alSourcei(channel.source, AL_BUFFER, 0);
    CheckAL("AL Error %x detaching buffer");
    // Looping is done by the decoder. A looping source would not mark its buffers as processed,
    // and Refill would get none back.
    alSourcei(channel.source, AL_LOOPING, 0);
    CheckAL("AL Error %x set looping to false");
    if (positionMs > 0)
        ov_time_seek(&channel.stream, positionMs);
    StartBuffers(channel, loop);
}

// Tops up the queue, then looks at whether the source has stopped. Stopped while draining means
// the sound is over; stopped in another state means the pass came too late, and the source is
// started again.
void COggThread::Refill(SOggChannel& channel)
{
    ALint processed = 0;
    alGetSourcei(channel.source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(channel.source, 1, &buffer);
        channel.buffersPlayed += 1;
        // Without more data the buffer stays off the queue and the channel drains: what is still
        // queued plays to its end before the stream is closed.
        if (channel.FillBuffer(this, buffer, channel.state == OGG_STATE_LOOPING) > 0)
            alSourceQueueBuffers(channel.source, 1, &buffer);
        else
            channel.state = OGG_STATE_DRAINING;
    }
    ALint sourceState = 0;
    alGetSourcei(channel.source, AL_SOURCE_STATE, &sourceState);
    // A paused source also leaves here, so a pause is not undone by the restart below.
    if (sourceState != AL_STOPPED)
        return;
    if (channel.state == OGG_STATE_DRAINING)
    {
        EndStream(channel);
        MutexLock lock(&mutex);
        // The channel's and the voice's flags are cleared under one lock, so a holder of the mutex
        // sees both change together.
        channel.active = 0;
        if (channel.currentVoice != nullptr)
            channel.currentVoice->active.store(0, std::memory_order_release);
        return;
    }
    // The source ran dry before this pass refilled it.
    Mixer_SetListenerMask(channel.listenerMask);
    alSourcePlay(channel.source);
}

// Moves a running stream by emptying the queue, seeking and filling it again, since the queued
// buffers hold sound from the old place.
void COggThread::Reposition(SOggChannel& channel, int positionMs)
{
    ALint noted = 0;
    // Read before the stop, which would lose the fact that the source was paused.
    alGetSourcei(channel.source, AL_SOURCE_STATE, &noted);
    StopSequence(channel);
    channel.buffersPlayed = 0;
    ov_time_seek(&channel.stream, positionMs);
    if (!StartBuffers(channel, channel.state == OGG_STATE_LOOPING))
        return;
    alSourcef(channel.source, AL_SAMPLE_OFFSET, 0.0f);
    // StartBuffers has started the source, so a paused one is paused again, now at the new
    // position.
    if (noted == AL_PAUSED)
        alSourcePause(channel.source);
}

// One pass over all channels, run by the streaming thread or by the main thread when it polls. It
// takes every command under the mutex and carries them out after letting it go. Returns true once
// quit is seen, with all streams stopped.
bool OggThread_ServicePass(COggThread* thread)
{
    bool quit = false;
    {
        MutexLock lock(&thread->mutex);
        quit = thread->quit != 0;
        for (int k = 0; k < thread->channelCount; ++k)
        {
            SOggChannel& c = thread->channels[k];
            // Copying and clearing in one step means a command given during the pass waits for the
            // next one and is not wiped out.
            thread->snapshot[k * OGG_SNAPSHOT_ENTRY_BYTES + kSnapshotCommandByte] = c.command;
            c.command = 0;
            c.currentSound = c.pendingSound;
            c.currentVoice = c.pendingVoice;
            c.startMs = static_cast<int>(c.startSeconds * OGG_MS_PER_SECOND);
        }
    }
    // Quit overrides the commands just taken: every stream is ended and no new one is opened.
    if (quit)
    {
        MutexLock lock(&thread->mutex);
        for (int k = 0; k < thread->channelCount; ++k)
        {
            SOggChannel& c = thread->channels[k];
            if (c.state != OGG_STATE_IDLE)
                thread->EndStream(c);
            c.active = 0;
        }
        return true;
    }
    for (int k = 0; k < thread->channelCount; ++k)
    {
        SOggChannel& c = thread->channels[k];
        uint8_t command = thread->snapshot[k * OGG_SNAPSHOT_ENTRY_BYTES + kSnapshotCommandByte];
        if (command == 0)
        {
            // No command: a running channel just gets its buffers topped up, and an idle one costs
            // nothing.
            if (c.state != OGG_STATE_IDLE)
                thread->Refill(c);
        }
        else if (command == OGG_CMD_STOP)
        {
            if (c.state != OGG_STATE_IDLE)
                thread->EndStream(c);
            thread->SetActive(c, 0);
        }
        else if ((command & OGG_CMD_PLAY) != 0)
        {
            // The old stream goes first, as its buffers and decoder are the ones the new sound
            // will use.
            if (c.state != OGG_STATE_IDLE)
                thread->EndStream(c);
            // startMs may hold the value of an earlier request, so it counts only when the
            // reposition bit came with this play.
            int position = (command & OGG_CMD_REPOSITION) != 0 ? c.startMs : 0;
            thread->OpenStream(c, position, (command & OGG_CMD_LOOP) != 0);
            // The open may have failed or found no data, in which case the channel is idle and
            // must not be refilled.
            if (c.state != OGG_STATE_IDLE)
                thread->Refill(c);
        }
        else if ((command & OGG_CMD_REPOSITION) != 0 && c.state != OGG_STATE_IDLE)
        {
            thread->Reposition(c, c.startMs);
            if (c.state != OGG_STATE_IDLE)
                thread->Refill(c);
        }
    }
    return false;
}

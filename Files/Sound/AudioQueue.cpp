// Play queues: buffer sounds chained on one voice, each finished buffer
// reported as an asynchronous event of kind 74.
#include "Files/Sound/AudioQueue.h"

#include "Files/Base/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/IO/Async.h"
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Files/Support/AsyncMaps.h"

namespace
{

constexpr int32_t kQueueEventEntries = 3;

bool IsQueueId(int32_t soundId)
{
    // Queue ids fill the range from kSoundIdQueueBase up to, but not including,
    // kSoundIdStreamBase. The same test tells whether a voice's soundId names a queue.
    return soundId >= kSoundIdQueueBase && soundId < kSoundIdStreamBase;
}

CSoundAsset* QueueAt(int32_t queueId)
{
    // An id is the base plus the slot number, so subtracting the base gives the slot. Ids outside
    // the range give null.
    return IsQueueId(queueId) ? g_Audio.queues.At(queueId - kSoundIdQueueBase) : nullptr;
}

bool InVoiceTable(const CAudioVoice* voice)
{
    // Compares addresses only and never reads through the pointer, so it can be asked about a
    // voice that may already have been freed.
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
        if (g_Audio.voices.items[i] == voice)
            return true;
    return false;
}

// The queue's voice while it still exists and still plays this queue.
// Changing the channel count frees every voice, and a voice whose queue ran
// dry may have been given to another sound since.
CAudioVoice* QueueVoice(const CSoundAsset* queue, int32_t queueId)
{
    CAudioVoice* voice = queue->queueVoice;
    // The table test has to come before soundId is read, because the remembered pointer may refer
    // to freed memory.
    if (voice == nullptr || !InVoiceTable(voice) || voice->soundId != queueId)
        return nullptr;
    return voice;
}

void SetUpVoice(CAudioVoice* voice, const CSoundAsset* queue, int32_t queueId)
{
    // The voice may come from an earlier sound, so it is taken off that sound's emitter while the
    // pointer is still there, and then every setting below is overwritten.
    if (voice->emitter != nullptr)
        voice->emitter->RemoveVoice(voice);
    voice->emitter = nullptr;
    voice->handle = Audio_NextVoiceHandle();
    voice->gain = 1.0f;
    voice->listenerMask = g_Audio.defaultListenerMask;
    voice->soundId = queueId;
    voice->priority = kAudioQueuePriority;
    voice->loop = 0;
    voice->stopCounter = 0;
    voice->stopRequested = 0;
    voice->fadeEndTime = 0;
    uint32_t source = AudioVoice_Source(voice);
    alSourcef(source, AL_MAX_DISTANCE, kAudioDefaultMaxDistance);
    alSourcef(source, AL_GAIN, queue->gain);
    alSourcef(source, AL_PITCH, queue->pitch);
    // Relative to the listener, at distance zero and with no distance model, the queue sounds the
    // same wherever the listener goes.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSourcei(source, AL_ZK_DISTANCE_MODEL, AL_NONE);
}

CAudioVoice* TakeVoice(CSoundAsset* queue, int32_t queueId)
{
    // While the voice still belongs to this queue it is used again, so buffers added one after
    // another play in order on one source and share one handle. Otherwise a voice is allocated,
    // set up and remembered.
    if (CAudioVoice* voice = QueueVoice(queue, queueId))
        return voice;
    CAudioVoice* voice = Audio_AllocVoice(queueId, kAudioQueuePriority);
    if (voice == nullptr)
        return nullptr;
    SetUpVoice(voice, queue, queueId);
    queue->queueVoice = voice;
    return voice;
}

// The engine buffer of the buffer sound whose mixer buffer is `name`, after
// freeing that sound; -1 when none has it.
int32_t FreeBufferSoundOf(ALuint name)
{
    // The mixer hands back only a buffer name, so the owning sound is found by searching the
    // table.
    for (int32_t i = 0; i < g_Audio.bufferSounds.count; ++i)
    {
        CSoundAsset* sound = g_Audio.bufferSounds.items[i];
        if (sound != nullptr && sound->mixerBuffer == static_cast<int32_t>(name))
        {
            // Read before the sound is freed, as the record can't be relied on afterwards.
            const int32_t index = sound->bufferIndex;
            Audio_FreeBufferSound(kSoundIdBufferBase + i);
            return index;
        }
    }
    return kAudioQueueNoBuffer;
}

void PostFinished(int32_t queueId, int32_t bufferIndex, int32_t shutdown)
{
    // queue_shutdown is 0 for a buffer that finished in the normal course and 1 when the queue is
    // being taken down.
    int32_t map =
        DsMap_CreateWithValues(kQueueEventEntries, "queue_id", double(queueId), static_cast<const char*>(nullptr),
                               "buffer_id", double(bufferIndex), static_cast<const char*>(nullptr), "queue_shutdown",
                               double(shutdown), static_cast<const char*>(nullptr));
    Async_PostEvent(map, kAsyncEventAudioQueue);
}

// Unqueues every processed buffer of the voice's source and frees its
// buffer sound; posts one event per buffer when `post` is set and the voice
// plays a queue.
void Drain(CAudioVoice* voice, int32_t queueId, int32_t shutdown, bool post)
{
    uint32_t source = AudioVoice_Source(voice);
    if (source == 0)
        return;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
        // No name came back, so nothing was unqueued and the loop gives up.
        if (name == 0)
            break;
        // The buffer must be off the source before its sound is freed, since the mixer refuses to
        // delete a buffer that is still queued. This happens whether or not an event is posted.
        const int32_t index = FreeBufferSoundOf(name);
        if (post && IsQueueId(voice->soundId))
            PostFinished(queueId, index, shutdown);
    }
}

// Every queued buffer counts as processed once the source has played and
// stopped.
void StopAndDrain(CAudioVoice* voice, int32_t queueId, bool post)
{
    uint32_t source = AudioVoice_Source(voice);
    // A source that has never played ignores a stop and its buffers would not count as processed,
    // so it is started for a moment first.
    alSourcePlay(source);
    alSourceStop(source);
    // Draining comes before Audio_StopVoice because it still needs the voice's source and soundId.
    Drain(voice, queueId, 1, post);
    Audio_StopVoice(voice, true);
}

void FreeQueueRecord(int32_t queueId, bool post)
{
    // The slot must be occupied; both callers check that first. The voice is drained while the
    // queue record exists, because the record is what leads to the voice.
    CSoundAsset* queue = QueueAt(queueId);
    if (CAudioVoice* voice = QueueVoice(queue, queueId))
        StopAndDrain(voice, queueId, post);
    CSoundAsset_Delete(queue);
    // The slot is emptied, not removed, so the ids of the other queues stay the same.
    g_Audio.queues.items[queueId - kSoundIdQueueBase] = nullptr;
}

} // namespace

int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t sampleRate, int32_t channelCode)
{
    if (channelCode < kAudioChannelsMono || channelCode > kAudioChannels3D)
    {
        RaiseRuntimeError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    // A rate outside the limits is silently moved to the nearest one, whereas a wrong channel code
    // or data type raises an error. All checks come before the allocation, so a refusal leaves
    // nothing to free.
    const int32_t rate = sampleRate < kAudioBufferMinRate   ? kAudioBufferMinRate
                         : sampleRate > kAudioBufferMaxRate ? kAudioBufferMaxRate
                                                            : sampleRate;
    if (dataType != kAudioBufferU8 && dataType != kAudioBufferS16)
    {
        RaiseRuntimeError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    CSoundAsset* queue = new CSoundAsset();
    queue->sampleFormat = dataType;
    queue->sampleRate = rate;
    queue->channelCode = channelCode;
    // Only stereo has two channels; the 3D code counts as one, like mono.
    queue->channels = channelCode == kAudioChannelsStereo ? 2 : 1;
    queue->singleInstance = 1;
    const int32_t queueId = kSoundIdQueueBase + g_Audio.queues.Insert(queue);
    g_pConsole->Output("create queue %d\n", queueId);
    return queueId;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length)
{
    if (!Audio_IsRunning())
        return -1;
    CSoundAsset* queue = QueueAt(queueId);
    if (queue == nullptr)
    {
        g_pConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // Each piece becomes a buffer sound of its own in the queue's format. From here on, a failure
    // has to free that sound again; once queued, it is freed when Drain takes it off the source.
    const int32_t soundId = Audio_CreateBufferSound(bufferIndex, queue->sampleFormat, queue->sampleRate, offset, length,
                                                    queue->channelCode);
    CSoundAsset* sound = Audio_GetSound(soundId);
    if (soundId < 0 || sound == nullptr)
    {
        g_pConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    CAudioVoice* voice = TakeVoice(queue, queueId);
    if (voice == nullptr)
    {
        Audio_FreeBufferSound(soundId);
        return -1;
    }
    uint32_t source = AudioVoice_Source(voice);
    // Throws away an older error, so the check after queueing reports only the queueing itself.
    alGetError();
    const ALuint name = static_cast<ALuint>(sound->mixerBuffer);
    alSourceQueueBuffers(source, 1, &name);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
    {
        // Never queued, so nothing would ever free it.
        g_pConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer %d\n", static_cast<int>(error));
        Audio_FreeBufferSound(soundId);
        return -1;
    }
    // Buffers on a looping source don't become processed, so Drain would never release or report
    // them. A failure here is only logged, because the buffer is already queued.
    alSourcei(source, AL_LOOPING, AL_FALSE);
    error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound %d\n",
                           static_cast<int>(error));
    // Nothing in this function starts the source. Later calls return the same handle for as long
    // as the queue keeps its voice.
    return voice->handle;
}

int32_t Audio_FreePlayQueue(int32_t queueId)
{
    if (QueueAt(queueId) == nullptr)
        return 0;
    // Buffers still queued are each reported with queue_shutdown 1. If one of two had already been
    // drained by a tick, it was reported with 0 and only the other is reported now.
    FreeQueueRecord(queueId, true);
    return 1;
}

void Audio_ProcessQueue(CAudioVoice* voice, int32_t queueId, int32_t shutdown)
{
    if (voice != nullptr)
        Drain(voice, queueId, shutdown, true);
}

void AudioQueue_Tick()
{
    for (int32_t slot = 0; slot < g_Audio.queues.count; ++slot)
    {
        if (g_Audio.queues.items[slot] == nullptr)
            continue;
        const int32_t queueId = kSoundIdQueueBase + slot;
        // Finds the voice by its soundId instead of the remembered pointer and passes over voices
        // whose stopCounter is running. The search ends at the first match, since a queue plays on
        // one voice.
        for (int32_t i = 0; i < g_Audio.voices.count; ++i)
        {
            CAudioVoice* voice = g_Audio.voices.items[i];
            if (voice != nullptr && voice->stopCounter == 0 && voice->soundId == queueId)
            {
                Audio_ProcessQueue(voice, queueId, 0);
                break;
            }
        }
    }
}

void AudioQueue_ReportShutdown(CAudioVoice* voice)
{
    // Only buffers already processed are drained. A voice that plays something other than a queue
    // has them freed too, but posts no events.
    if (voice != nullptr)
        Audio_ProcessQueue(voice, voice->soundId, 1);
}

void AudioQueue_FreeAll()
{
    // Queues go first, so their buffers are unqueued before the remaining buffer sounds are freed
    // below. No events are posted on this path.
    for (int32_t slot = 0; slot < g_Audio.queues.count; ++slot)
        if (g_Audio.queues.items[slot] != nullptr)
            FreeQueueRecord(kSoundIdQueueBase + slot, false);
    g_Audio.queues.Clear();
    for (int32_t slot = 0; slot < g_Audio.bufferSounds.count; ++slot)
        Audio_FreeBufferSound(kSoundIdBufferBase + slot);
    g_Audio.bufferSounds.Clear();
}

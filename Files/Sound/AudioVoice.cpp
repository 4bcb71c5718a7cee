// Finding a voice for a new sound and the three ways to start one.
#include "Files/Sound/AudioVoice.h"
#include "Platform/MemoryManager.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"

namespace
{

// Hooks into other parts of the sound engine. A pointer may be null, so each use in this file
// tests it first.
AudioVoiceServices s_AudioVoiceServices = {};

} // namespace

// The table is copied, so the caller's struct need not stay alive. Null clears all the hooks:
// streamed and compressed sounds then fail to start, and sounds of groups other than 0 count as
// not loaded.
void AudioVoice_SetServices(const AudioVoiceServices* services)
{
    s_AudioVoiceServices = services != nullptr ? *services : AudioVoiceServices{};
}

const AudioVoiceServices& AudioVoice_Services()
{
    return s_AudioVoiceServices;
}

namespace
{

bool IsQueueId(int32_t soundId)
{
    return soundId >= kSoundIdQueueBase && soundId < kSoundIdStreamBase;
}

// Counts waiting and processed buffers alike; a voice without a source has 0.
int32_t QueuedBuffers(const CAudioVoice* voice)
{
    ALint queued = 0;
    uint32_t source = AudioVoice_Source(voice);
    if (source != 0)
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

// A voice that plays an uncompressed sound whose source has run out.
bool HasFinished(const CAudioVoice* voice)
{
    // The source state says nothing here about a streamed voice, so FindReusable takes one only
    // when its active field is 0.
    if (voice->streamed != 0)
        return false;
    int32_t state = AudioVoice_SourceState(voice);
    // A voice without a source reads as AL_INITIAL and so counts as finished. A paused source does
    // not.
    return state == AL_INITIAL || state == AL_STOPPED;
}

// Returns the first voice in table order that is free or has run out, or null. The fields of its
// previous sound, such as soundId, are still in it; PrepareStart overwrites them.
CAudioVoice* FindReusable()
{
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice == nullptr)
            continue;
        // Tested before the active field: a queue's voice that still has buffers on its source
        // must not go to another sound, even while it is not playing, or those buffers would be
        // lost to the queue.
        if (IsQueueId(voice->soundId) && QueuedBuffers(voice) > 0)
            continue;
        if (voice->active == 0)
            return voice;
        if (HasFinished(voice))
        {
            // The voice is still marked active, so it has to leave its emitter and drop its buffer
            // before it is handed out.
            voice->Release();
            return voice;
        }
    }
    return nullptr;
}

// The lowest priority strictly below `priority`; ties go to the voice nearest
// the start. A streamed voice qualifies only for a streamy sound.
CAudioVoice* FindVictim(float priority, bool streamy)
{
    CAudioVoice* best = nullptr;
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice == nullptr || (voice->streamed != 0 && !streamy))
            continue;
        // For a sound of priority 10 and voices at 12, 3 and 3, the voice at index 1 is chosen: 12
        // is not below 10, and the second 3 is not below the first.
        if (voice->priority < priority && (best == nullptr || voice->priority < best->priority))
            best = voice;
    }
    return best;
}

// Reading the error also clears it. Calls made before a step therefore keep older errors from
// being reported as that step's own.
void ReportPending(const char* format)
{
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output(format, static_cast<int>(error));
}

// Resolves a streamed sound's file in the bundle area once; the path is kept
// only when the file is there.
void ResolveStreamPath(CSoundAsset* sound)
{
    // A path once found is not looked up again. While the file is missing the path stays null, so
    // the next start tries once more.
    if (sound->path != nullptr || sound->fileName == nullptr)
        return;
    char path[kVoicePathMax + 1];
    if (!LoadSave_MakeBundlePath(path, sizeof(path), sound->fileName))
        return;
    // The text is built in a local array, so the record gets its own copy, which CSoundAsset::Free
    // releases.
    if (LoadSave_BundleFileExists(sound->fileName))
        sound->path = MemoryManager_CopyText(path);
}

bool StartStreamy(CSoundAsset* sound, CAudioVoice* voice)
{
    // Compressed sounds held in memory have no file to find and go straight to the decoder.
    if (sound->streamed != 0)
        ResolveStreamPath(sound);
    if (s_AudioVoiceServices.oggPlaySound == nullptr)
        return false;
    return s_AudioVoiceServices.oggPlaySound(sound, voice) != -1;
}

bool StartUncompressed(CSoundAsset* sound, CAudioVoice* voice, uint32_t source)
{
    // Covers both values that mean no buffer, -1 and 0.
    if (sound->mixerBuffer <= 0)
        return false;
    ALuint buffer = static_cast<ALuint>(sound->mixerBuffer);
    // The buffer is attached before the start offset is set, because the offset is a position
    // within that buffer.
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    Mixer_SetBufferLabel(buffer, sound->fileName);
    // Clears the error as well, so the check below speaks only for the looping and offset calls.
    // Neither report stops the sound from playing.
    ReportPending("Error setting audio sample buffer %d\n");
    alSourcei(source, AL_LOOPING, voice->loop != 0 ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_SEC_OFFSET, sound->startOffset);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("OpenAL error: %d (%s)\n", static_cast<int>(error), "Failed to set track position");
    Mixer_SetListenerMask(static_cast<uint32_t>(voice->listenerMask));
    alSourcePlay(source);
    return true;
}

// The kind changes two things in PrepareStart: the result for a group that is not loaded, and
// whether a queue that is already playing is left alone.
enum class StartKind
{
    Plain,
    Positional,
    Emitter,
};

// Steps 1 to 4 shared by the three starts: the sound, its group, a voice and
// the voice's fields. Returns the voice, or null with `*result` set.
CAudioVoice* PrepareStart(int32_t soundId, double loop, double priority, StartKind kind, CSoundAsset** outSound,
                          int32_t* result)
{
    CSoundAsset* sound = Audio_GetSound(soundId);
    if (sound == nullptr)
    {
        g_pConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        *result = 0;
        return nullptr;
    }
    // Group 0 is part of the game data and needs no check. For other groups a missing hook counts
    // as not loaded.
    bool groupLoaded = sound->audioGroup == 0 || (s_AudioVoiceServices.groupIsLoaded != nullptr &&
                                                  s_AudioVoiceServices.groupIsLoaded(sound->audioGroup));
    if (!groupLoaded)
    {
        g_pConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        *result = kind == StartKind::Plain ? -1 : 0;
        return nullptr;
    }
    *result = -1;
    // This can stop a sound of lower priority, so the checks that need no voice come first.
    CAudioVoice* voice = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (voice == nullptr)
        return nullptr;
    // Audio_AllocVoice gives a queue its own voice back even while it plays. Playing that source
    // again would restart it, so the call ends with -1 and the voice's fields stay untouched.
    if (kind == StartKind::Plain && IsQueueId(soundId) && AudioVoice_SourceState(voice) == AL_PLAYING)
        return nullptr;
    // A voice starts afresh: it leaves whatever emitter it may still name.
    if (voice->emitter != nullptr)
        voice->emitter->RemoveVoice(voice);
    voice->emitter = nullptr;
    voice->soundId = soundId;
    voice->loop = loop > 0.0 ? 1 : 0;
    // Voices are reused, so each start takes a new handle; AudioVoice_FromHandle then no longer
    // matches the voice by the handle of its earlier sound.
    voice->handle = Audio_NextVoiceHandle();
    voice->priority = static_cast<float>(priority);
    voice->gain = 1.0f;
    // 0 means no fade, so one left over from the previous sound cannot change the gain of the new
    // one.
    voice->fadeEndTime = 0;
    *outSound = sound;
    return voice;
}

// While the audio is off the caller still gets the voice's handle, but its source is not played.
int32_t FinishStart(CSoundAsset* sound, CAudioVoice* voice)
{
    if (!Audio_IsOff())
        Audio_StartVoice(sound, voice);
    return voice->handle;
}

} // namespace

// ---- Shared helpers -----------------------------------------------------------

CAudioVoice* AudioVoice_FromHandle(int32_t handle)
{
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->handle == handle && voice->active != 0 && voice->stopCounter == 0)
            return voice;
    }
    return nullptr;
}

// Returns 0, which is not a source name, for a null voice, an index outside the source table or a
// table that does not exist. Callers test for 0 instead of repeating these checks.
uint32_t AudioVoice_Source(const CAudioVoice* voice)
{
    if (voice == nullptr || voice->sourceIndex < 0 || voice->sourceIndex >= g_Audio.channelCount ||
        g_Audio.sources == nullptr)
        return 0;
    return g_Audio.sources[voice->sourceIndex];
}

int32_t AudioVoice_SourceState(const CAudioVoice* voice)
{
    uint32_t source = AudioVoice_Source(voice);
    ALint state = AL_INITIAL;
    if (source != 0)
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Streamed from a file or decoded from memory while playing. The answer selects the way a sound
// starts, the voice's streamed mark and which voices it may displace.
bool AudioVoice_IsStreamy(const CSoundAsset* sound)
{
    return sound != nullptr && (sound->streamed != 0 || sound->compressed != 0);
}

// A factor that is absent counts as 1: a sound gain of 0.5 and a voice gain of 0.5 without an
// emitter give 0.25.
float AudioVoice_SourceGain(const CAudioVoice* voice)
{
    const CSoundAsset* sound = Audio_GetSound(voice->soundId);
    float soundGain = sound != nullptr ? sound->gain : 1.0f;
    float emitterGain = voice->emitter != nullptr ? voice->emitter->gain : 1.0f;
    return soundGain * voice->gain * emitterGain;
}

void CAudioVoice::Release()
{
    active = 0;
    stopCounter = 0;
    stopRequested = 0;
    if (emitter != nullptr)
        emitter->RemoveVoice(this);
    emitter = nullptr;
    // The queue report needs the source with its buffers still on it, so it comes before the
    // buffer is detached below. It is skipped when the queue's record no longer exists.
    if (IsQueueId(soundId) && s_AudioVoiceServices.queueReportShutdown != nullptr && Audio_GetSound(soundId) != nullptr)
        s_AudioVoiceServices.queueReportShutdown(this);
    uint32_t source = AudioVoice_Source(this);
    // Buffer 0 takes every buffer off the source, which also lets the mixer delete those buffers
    // later.
    if (source != 0)
        alSourcei(source, AL_BUFFER, 0);
}

// ---- Finding and starting -------------------------------------------------------

CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority)
{
    // Tries four ways in order: the voice a single-instance sound already has, a free or finished
    // voice, a new voice, and last a voice of lower priority, which is stopped. Returns null when
    // none of them works. The caller fills in the voice's fields.
    if (!Audio_IsRunning())
        return nullptr;
    CSoundAsset* sound = Audio_GetSound(soundId);
    if (sound != nullptr && sound->singleInstance != 0)
    {
        for (int32_t i = 0; i < g_Audio.voices.count; ++i)
        {
            CAudioVoice* voice = g_Audio.voices.items[i];
            if (voice != nullptr && voice->stopCounter == 0 && voice->soundId == soundId)
                return voice;
        }
    }
    if (CAudioVoice* voice = FindReusable())
        return voice;
    int32_t count = g_Audio.voices.count;
    // A new voice takes the source with its own table index, so the table may not outgrow the
    // sources: with a limit of 32 and 16 channels, voices 0 to 15 are made and the next sound
    // needs a victim.
    if (count < g_Audio.channelLimit && count < g_Audio.channelCount)
    {
        CAudioVoice* voice = new CAudioVoice();
        voice->sourceIndex = count;
        g_Audio.voices.Resize(count + 1);
        g_Audio.voices.items[count] = voice;
        return voice;
    }
    CAudioVoice* victim = FindVictim(priority, AudioVoice_IsStreamy(sound));
    if (victim != nullptr)
        Audio_StopVoice(victim, true);
    return victim;
}

bool Audio_StartVoice(CSoundAsset* sound, CAudioVoice* voice)
{
    uint32_t source = AudioVoice_Source(voice);
    bool started = false;
    // A play queue's buffers are already on the source, so nothing is attached here and playing is
    // enough.
    if (sound->singleInstance != 0)
    {
        Mixer_SetListenerMask(static_cast<uint32_t>(voice->listenerMask));
        alSourcePlay(source);
        started = true;
    }
    else if (AudioVoice_IsStreamy(sound))
        started = StartStreamy(sound, voice);
    else
        started = StartUncompressed(sound, voice, source);

    if (!started)
    {
        // Undoes the emitter link that Audio_PlaySound made before the start, so the emitter keeps
        // no voice that does not play.
        if (voice->emitter != nullptr)
            voice->emitter->RemoveVoice(voice);
        voice->emitter = nullptr;
        return false;
    }
    voice->stopRequested = 0;
    voice->streamed = AudioVoice_IsStreamy(sound) ? 1 : 0;
    voice->active = 1;
    return true;
}

int32_t Audio_PlaySimpleSound(int32_t soundId, double loop, double priority)
{
    if (!Audio_IsRunning())
        return -1;
    CSoundAsset* sound = nullptr;
    int32_t result = -1;
    CAudioVoice* voice = PrepareStart(soundId, loop, priority, StartKind::Plain, &sound, &result);
    if (voice == nullptr)
        return result;
    uint32_t source = AudioVoice_Source(voice);
    voice->listenerMask = g_Audio.defaultListenerMask;
    // Position 0 relative to the listener keeps the sound centred wherever the listener is. The
    // values are set on every start because the source may have played a positional sound before.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_MAX_DISTANCE, kAudioDefaultMaxDistance);
    // PrepareStart set the voice's gain to 1 and left it without an emitter, so the sound's gain
    // is the whole product.
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    ReportPending("Error before playing sample %d\n");
    int32_t handle = FinishStart(sound, voice);
    ReportPending("Error playing simple sound %d\n");
    return handle;
}

int32_t Audio_PlaySoundAt(int32_t soundId, double loop, float x, float y, float z, float falloffReference,
                          float falloffMaximum, float falloffFactor, double priority)
{
    if (!Audio_IsRunning())
        return -1;
    ReportPending("Error prior to playing sample %d\n");
    CSoundAsset* sound = nullptr;
    int32_t result = -1;
    CAudioVoice* voice = PrepareStart(soundId, loop, priority, StartKind::Positional, &sound, &result);
    if (voice == nullptr)
        return result;
    uint32_t source = AudioVoice_Source(voice);
    // The position is in world coordinates, so distance and direction to the listener shape the
    // sound.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_MAX_DISTANCE, falloffMaximum);
    alSourcef(source, AL_REFERENCE_DISTANCE, falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, falloffFactor);
    alSourcei(source, AL_ZK_DISTANCE_MODEL, Audio_FalloffConstant());
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    alSource3f(source, AL_POSITION, x, y, z);
    ReportPending("Error updating audio sample position %d\n");
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    int32_t handle = FinishStart(sound, voice);
    ReportPending("Error playing sample %d\n");
    return handle;
}

int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, double loop, double priority)
{
    if (!Audio_IsRunning())
        return -1;
    // Looked up before a voice is taken, so a bad emitter index does not stop another sound.
    CAudioEmitter* emitter = Audio_GetEmitter(emitterIndex);
    if (emitter == nullptr)
    {
        g_pConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
        return -1;
    }
    ReportPending("Error prior to playing sample 2 %d\n");
    CSoundAsset* sound = nullptr;
    int32_t result = -1;
    CAudioVoice* voice = PrepareStart(soundId, loop, priority, StartKind::Emitter, &sound, &result);
    if (voice == nullptr)
        return result;
    // Has to follow PrepareStart, which removes the voice from any emitter it still names.
    emitter->AddVoice(voice);
    uint32_t source = AudioVoice_Source(voice);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMaximum);
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
    alSourcei(source, AL_ZK_DISTANCE_MODEL, Audio_FalloffConstant());
    // A sound gain of 0.5 on an emitter with gain 0.5 plays at 0.25; pitches multiply in the same
    // way.
    alSourcef(source, AL_GAIN, sound->gain * emitter->gain);
    alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
    alSource3f(source, AL_POSITION, emitter->position[0], emitter->position[1], emitter->position[2]);
    alSource3f(source, AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
    ReportPending("Error prior to playing sample %d\n");
    int32_t handle = FinishStart(sound, voice);
    ReportPending("Error playing sample %d\n");
    return handle;
}

// The first match in table order, leaving out voices that are stopping. Unlike
// AudioVoice_FromHandle it does not look at the active field, so it can return a voice that is not
// playing.
CAudioVoice* Audio_FindVoiceOfSound(int32_t soundId)
{
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->soundId == soundId && voice->stopCounter == 0)
            return voice;
    }
    return nullptr;
}

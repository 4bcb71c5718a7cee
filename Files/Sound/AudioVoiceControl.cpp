// Stopping, pausing and resuming voices, and the state queries.
#include "Files/Base/Console.h"
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"

namespace
{

// The range is half-open: the stream base itself already belongs to the streams.
bool IsQueueId(int32_t soundId)
{
    return soundId >= kSoundIdQueueBase && soundId < kSoundIdStreamBase;
}

bool IsHandle(int32_t soundOrVoice)
{
    return soundOrVoice >= kVoiceHandleBase;
}

// Streamy by the sound when it still resolves, else by what the voice noted
// at its start.
bool VoiceIsStreamy(const CAudioVoice* voice)
{
    const CSoundAsset* sound = Audio_GetSound(voice->soundId);
    return sound != nullptr ? AudioVoice_IsStreamy(sound) : voice->streamed != 0;
}

// A stopped source and one that never played both give false, and so does a voice without a
// source, whose state reads as AL_INITIAL.
bool SourcePlayingOrPaused(const CAudioVoice* voice)
{
    int32_t state = AudioVoice_SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// The voice is heard (or paused): streamy, or its source plays or pauses.
bool VoiceSounds(const CAudioVoice* voice)
{
    // A streamy voice counts without a look at its source, so for it the callers' check of the
    // active flag decides alone.
    return VoiceIsStreamy(voice) || SourcePlayingOrPaused(voice);
}

// Pausing leaves the active flag set; that is how the resume functions find the voice again later.
void PauseVoice(CAudioVoice* voice)
{
    if (VoiceIsStreamy(voice))
    {
        // The Ogg layer drives this source, so the pause is handed over by source index. Without
        // that layer the call does nothing.
        if (AudioVoice_Services().oggPauseSound != nullptr)
            AudioVoice_Services().oggPauseSound(voice->sourceIndex);
        return;
    }
    // A voice without a source reads as AL_INITIAL and leaves here, so source 0 never reaches
    // alSourcePause.
    if (AudioVoice_SourceState(voice) != AL_PLAYING)
        return;
    alSourcePause(AudioVoice_Source(voice));
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, static_cast<int>(error));
}

void ResumeVoice(CAudioVoice* voice)
{
    // The callers pick active voices, but a streaming thread may clear the flag between their
    // check and this one.
    if (voice->active == 0)
        return;
    if (VoiceIsStreamy(voice))
    {
        if (AudioVoice_Services().oggResumeSound != nullptr)
            AudioVoice_Services().oggResumeSound(voice->sourceIndex, voice);
        return;
    }
    // alSourcePlay on a source that is already playing starts it again from the beginning, so only
    // a paused one may pass.
    if (AudioVoice_SourceState(voice) != AL_PAUSED)
        return;
    // The call names no source, so the voice's mask is set right before the play it is meant for.
    Mixer_SetListenerMask(static_cast<uint32_t>(voice->listenerMask));
    alSourcePlay(AudioVoice_Source(voice));
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, static_cast<int>(error));
}

// Runs `action` on the active, not-stopping voice of a handle, or on every
// active voice of a sound id.
template <typename Action> void ForVoicesOf(int32_t soundOrVoice, Action action)
{
    if (IsHandle(soundOrVoice))
    {
        if (CAudioVoice* voice = AudioVoice_FromHandle(soundOrVoice))
            action(voice);
        return;
    }
    // Only the active flag is checked here, so a sound id also reaches voices in the middle of a
    // soft stop, which a handle does not.
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->active != 0 && voice->soundId == soundOrVoice)
            action(voice);
    }
}

bool SlotFilled(const AudioTable<CSoundAsset>& table, int32_t slot)
{
    return table.At(slot) != nullptr;
}

} // namespace

// ---- Stopping -------------------------------------------------------------------

void AudioVoice_SoftStop(CAudioVoice* voice)
{
    // The count starts at 1 and TickVoice raises it once per frame until it reaches
    // kVoiceStopCounterHardStop, then calls Audio_StopVoice with immediate set. From here on
    // AudioVoice_FromHandle no longer returns the voice.
    voice->stopCounter = 1;
    voice->gain = 0.0f;
    voice->priority = kVoicePriorityStopping;
    // The silence is written to the source here because the per-frame update skips the gain of a
    // voice whose stop counter runs.
    uint32_t source = AudioVoice_Source(voice);
    if (source != 0)
        alSourcef(source, AL_GAIN, 0.0f);
}

// A soft stop only starts the counter; the immediate path ends the voice, either through the Ogg
// layer or right here.
void Audio_StopVoice(CAudioVoice* voice, bool immediate)
{
    if (voice == nullptr)
        return;
    if (!immediate)
    {
        // A stop already under way keeps its count; setting it back to 1 would put off the hard
        // stop.
        if (voice->stopCounter == 0)
            AudioVoice_SoftStop(voice);
        return;
    }
    // An inactive voice has nothing left to stop, except that a queue's voice still goes through
    // the full stop and release.
    if (voice->active == 0 && !IsQueueId(voice->soundId))
        return;
    // Set before the handover, as the Ogg layer may release the voice later: until then
    // Audio_StopSound passes it over and its track position reads 0.
    voice->stopRequested = 1;
    // The Ogg layer releases a streamy voice once its channel has stopped;
    // without that layer nothing else would, so the voice ends here.
    if (VoiceIsStreamy(voice) && AudioVoice_Services().oggStopSound != nullptr)
    {
        AudioVoice_Services().oggStopSound(voice->sourceIndex);
        return;
    }
    // The source stops before Release detaches its buffer, since OpenAL refuses to change the
    // buffer of a playing source.
    alSourceStop(AudioVoice_Source(voice));
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, static_cast<int>(error));
    voice->Release();
}

// A stop by id or handle is always soft here; the hard stop follows from the per-frame update.
void Audio_StopSound(int32_t soundOrVoice)
{
    if (!Audio_IsRunning())
        return;
    if (IsHandle(soundOrVoice))
    {
        if (CAudioVoice* voice = AudioVoice_FromHandle(soundOrVoice))
            AudioVoice_SoftStop(voice);
        return;
    }
    bool queue = IsQueueId(soundOrVoice);
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        // Voices that are already stopping, softly or hard, are passed over so that their counter
        // is not started anew.
        if (voice == nullptr || voice->soundId != soundOrVoice || voice->stopRequested != 0 || voice->stopCounter != 0)
            continue;
        if (voice->active != 0 || queue)
            AudioVoice_SoftStop(voice);
    }
}

// Audio_SetChannelCount calls this with immediate set before it deletes the sources the voices
// play on.
void Audio_StopAll(bool immediate)
{
    if (!Audio_IsRunning())
        return;
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice == nullptr || (voice->active == 0 && !IsQueueId(voice->soundId)))
            continue;
        Audio_StopVoice(voice, immediate);
    }
}

// ---- Pausing and resuming ---------------------------------------------------------

void Audio_PauseSound(int32_t soundOrVoice)
{
    if (Audio_IsRunning())
        ForVoicesOf(soundOrVoice, PauseVoice);
}

void Audio_ResumeSound(int32_t soundOrVoice)
{
    if (Audio_IsRunning())
        ForVoicesOf(soundOrVoice, ResumeVoice);
}

void Audio_PauseAll()
{
    if (!Audio_IsRunning())
        return;
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->active != 0)
            PauseVoice(voice);
    }
}

// Nothing records who paused a voice, so this also resumes voices that were paused one by one
// through Audio_PauseSound.
void Audio_ResumeAll()
{
    if (!Audio_IsRunning())
        return;
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->active != 0)
            ResumeVoice(voice);
    }
}

// ---- Queries ----------------------------------------------------------------------

bool Audio_IsPlaying(int32_t soundOrVoice)
{
    if (!Audio_IsRunning())
        return false;
    if (IsHandle(soundOrVoice))
    {
        CAudioVoice* voice = AudioVoice_FromHandle(soundOrVoice);
        return voice != nullptr && VoiceSounds(voice);
    }
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        // The same conditions as a handle lookup: a sound counts as not playing from the moment
        // its soft stop begins. A paused voice still counts as playing.
        if (voice != nullptr && voice->active != 0 && voice->stopCounter == 0 && voice->soundId == soundOrVoice &&
            VoiceSounds(voice))
            return true;
    }
    return false;
}

// One paused voice is enough: with three voices of a sound, two playing and one paused, the answer
// is true.
bool Audio_IsPaused(int32_t soundOrVoice)
{
    if (!Audio_IsRunning())
        return false;
    bool paused = false;
    ForVoicesOf(soundOrVoice,
                [&paused](CAudioVoice* voice)
                {
                    if (AudioVoice_SourceState(voice) == AL_PAUSED)
                        paused = true;
                });
    return paused;
}

bool Audio_Exists(int32_t soundOrVoice)
{
    if (!Audio_IsRunning() || soundOrVoice < 0)
        return false;
    if (IsHandle(soundOrVoice))
    {
        // A handle exists only while its voice sounds, whereas a sound id below exists as long as
        // its table slot is filled, playing or not.
        CAudioVoice* voice = AudioVoice_FromHandle(soundOrVoice);
        return voice != nullptr && VoiceSounds(voice);
    }
    // The bases are tested from the highest down because each test has no upper bound; with the
    // queue test first, stream ids would land in the queue table. The slot is the id less its
    // base, so kSoundIdStreamBase + 3 is slot 3.
    if (soundOrVoice >= kSoundIdStreamBase)
        return SlotFilled(g_Audio.streams, soundOrVoice - kSoundIdStreamBase);
    if (soundOrVoice >= kSoundIdQueueBase)
        return SlotFilled(g_Audio.queues, soundOrVoice - kSoundIdQueueBase);
    return SlotFilled(g_Audio.sounds, soundOrVoice);
}

float Audio_GetGain(int32_t soundOrVoice)
{
    if (!Audio_IsRunning())
        return 0.0f;
    if (IsHandle(soundOrVoice))
    {
        CAudioVoice* voice = AudioVoice_FromHandle(soundOrVoice);
        // This is the voice's own factor, not the product with the sound's and the emitter's gain
        // that the source receives.
        return voice != nullptr ? voice->gain : 0.0f;
    }
    CSoundAsset* sound = Audio_GetSound(soundOrVoice);
    return sound != nullptr ? sound->gain : 0.0f;
}

// An unknown id gives the neutral pitch 1, unlike Audio_GetGain, which gives 0.
float Audio_GetPitch(int32_t soundOrVoice)
{
    if (!Audio_IsRunning())
        return 1.0f;
    if (IsHandle(soundOrVoice))
    {
        CAudioVoice* voice = AudioVoice_FromHandle(soundOrVoice);
        return voice != nullptr ? voice->pitch : 1.0f;
    }
    CSoundAsset* sound = Audio_GetSound(soundOrVoice);
    return sound != nullptr ? sound->pitch : 1.0f;
}

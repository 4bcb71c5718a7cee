// The voice table as a whole: group-wide operations, the change of the
// channel count, and the voices' part of the per-frame update.
#include "Files/Base/Console.h"
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/ZkOpenAL/ALc.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Platform/MemoryManager.h"

namespace
{

bool PlaysGroup(const CAudioVoice* voice, int32_t group)
{
    const CSoundAsset* sound = Audio_GetSound(voice->soundId);
    return sound != nullptr && sound->audioGroup == group;
}

void TickVoice(CAudioVoice* voice, int64_t now)
{
    if (voice->stopCounter != 0)
    {
        ++voice->stopCounter;
        if (voice->stopCounter == kVoiceStopCounterHardStop)
            Audio_StopVoice(voice, true);
        else if (voice->stopCounter > kVoiceStopCounterHardStop)
            voice->stopCounter = 0;
        return;
    }
    Sound_RunFade(voice->gain, voice->fadeStartGain, voice->fadeTargetGain, voice->fadeStartTime, voice->fadeEndTime,
                  now);
    uint32_t source = AudioVoice_Source(voice);
    if (source != 0)
        alSourcef(source, AL_GAIN, AudioVoice_SourceGain(voice));
}

} // namespace

int32_t AudioVoice_SoundIdOf(int32_t handle)
{
    CAudioVoice* voice = AudioVoice_FromHandle(handle);
    return voice != nullptr ? voice->soundId : -1;
}

void AudioVoice_StopAllNow()
{
    Audio_StopAll(true);
}

// ---- Audio groups -------------------------------------------------------------------

void Audio_GroupSetGain(int32_t group, double gain, double timeMs)
{
    if (!Audio_IsRunning())
        return;
    for (int32_t i = 0; i < g_Audio.sounds.count; ++i)
    {
        const CSoundAsset* sound = g_Audio.sounds.items[i];
        if (sound != nullptr && sound->audioGroup == group)
            Audio_SoundGain(i, timeMs, gain);
    }
}

void Audio_GroupStopAll(int32_t group)
{
    if (!Audio_IsRunning())
        return;
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->active != 0 && voice->stopCounter == 0 && PlaysGroup(voice, group))
            AudioVoice_SoftStop(voice);
    }
}

bool Audio_GroupIsIdle(int32_t group)
{
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        const CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->active != 0 && PlaysGroup(voice, group))
            return false;
    }
    return true;
}

// ---- Channel count --------------------------------------------------------------------

void Audio_SetChannelCount(int32_t count)
{
    if (!Audio_IsRunning())
        return;
    // The count plus its own lowest two bits, at least two: 1 -> 2, 5 -> 6,
    // 6 -> 8, 7 -> 10, 8 -> 8. The bits are added before the floor of two,
    // so 1 and every count of 0 or less give 2 (taking the floor first would
    // give 4 for them).
    // A script number beyond the cap would ask the mixer for billions of
    // sources; the cap keeps the pool within reason.
    int64_t wanted = static_cast<int64_t>(count) + (count & 3);
    int32_t channels = static_cast<int32_t>(wanted < kVoiceMinChannels   ? kVoiceMinChannels
                                            : wanted > kVoiceMaxChannels ? kVoiceMaxChannels
                                                                         : wanted);
    if (channels == g_Audio.channelCount)
        return;
    g_pConsole->Output("Audio setting channel count to %d\n", channels);
    Audio_StopAll(true);
    if (Audio_EngineServices().oggShutdown != nullptr)
        Audio_EngineServices().oggShutdown();
    Audio_DeleteSources();
    AudioEmitter_ClearAllVoices();
    AudioVoice_FreeAll();
    Audio_CreateSources(channels);
}

// ---- Per-frame update and teardown -----------------------------------------------------

void AudioVoice_TickAll()
{
    int64_t now = g_AudioFrameTime.load();
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->active != 0)
            TickVoice(voice, now);
    }
}

void AudioVoice_FreeAll()
{
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice == nullptr)
            continue;
        if (voice->emitter != nullptr)
            voice->emitter->RemoveVoice(voice);
        delete voice;
    }
    g_Audio.voices.Clear();
}

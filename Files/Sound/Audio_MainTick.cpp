// The per-frame update, the stream poll and the shutdown.
#include "Files/Base/Console.h"
#include "Files/Run/Step.h"
#include "Files/Sound/AudioMusic.h"
#include "Files/Sound/AudioQueue.h"
#include "Files/Sound/AudioRecord.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_MainInternal.h"
#include "Files/Sound/ZkOpenAL/ALc.h"
#include "Files/Sound/ZkOpenAL/ALu.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

namespace
{

// Drives the audio engine from frame to frame and takes it down again. Audio_Tick stamps the frame
// time, then runs service hooks, gain fades, recorders and queues in a fixed order, while
// Audio_PollStreams runs the Ogg hook alone when streams are served from the main thread.
// Audio_Shutdown ends recording and playback first, then deletes the mixer sources, then the
// records in g_Audio. A service hook that is not installed is skipped.
void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

void RunSoundFades(const AudioTable<CSoundAsset>& table, int64_t now)
{
    for (int32_t i = 0; i < table.count; ++i)
    {
        CSoundAsset* sound = table.items[i];
        if (sound != nullptr)
            Sound_RunFade(sound->gain, sound->fadeStartGain, sound->fadeTargetGain, sound->fadeStartTime,
                          sound->fadeEndTime, now);
    }
}

void DeleteSounds(AudioTable<CSoundAsset>& table)
{
    for (int32_t i = 0; i < table.count; ++i)
        CSoundAsset_Delete(table.items[i]);
    table.Clear();
}

void FreeNames()
{
    for (int32_t i = 0; i < g_Audio.soundNames.count; ++i)
        ZK_FREE(g_Audio.soundNames.items[i]);
    g_Audio.soundNames.Clear();
}

void FreeRecords()
{
    DeleteSounds(g_Audio.sounds);
    FreeNames();
    if (Audio_EngineServices().voicesFree != nullptr)
        Audio_EngineServices().voicesFree();
    g_Audio.voices.Clear();
    DeleteSounds(g_Audio.bufferSounds);
    DeleteSounds(g_Audio.queues);
    DeleteSounds(g_Audio.streams);
}

} // namespace

void Audio_StopAllNow()
{
    Call(Audio_EngineServices().stopAllNow);
}

void Audio_Tick()
{
    if (!Audio_IsEnabled() || g_Audio.suspended)
        return;
    // A mix time of zero counts as unset, so the current time stands in for it; a value already
    // stored is left alone.
    if (g_LastMixTime.load(std::memory_order_acquire) == 0)
        g_LastMixTime.store(Timing_Time(), std::memory_order_release);
    // One clock reading serves the whole frame, so the published frame time and all three fade
    // passes agree.
    int64_t now = Timing_Time();
    g_AudioFrameTime.store(now, std::memory_order_release);
    Call(Audio_EngineServices().groupsTick);
    Call(Audio_EngineServices().listenerApply);
    // Reading the error word also clears it, so errors left by earlier calls are reported here and
    // not under the "End" label.
    Audio_ReportMixerError("Audio_Tick Start");
    Call(Audio_EngineServices().oggTick);
    RunSoundFades(g_Audio.sounds, now);
    RunSoundFades(g_Audio.bufferSounds, now);
    RunSoundFades(g_Audio.queues, now);
    Call(Audio_EngineServices().voicesTick);
    Call(Audio_EngineServices().emittersTick);
    Audio_PollRecorders();
    AudioQueue_Tick();
    Audio_ReportMixerError("Audio_Tick End");
}

void Audio_PollStreams()
{
    if (!Audio_IsRunning() || g_Audio.suspended)
        return;
    if (Audio_EngineServices().oggServesFromMainThread != nullptr && Audio_EngineServices().oggServesFromMainThread())
        Call(Audio_EngineServices().oggTick);
}

void Audio_DeleteSources()
{
    if (g_Audio.sources == nullptr)
        return;
    // Buffer 0 detaches what the source holds; OpenAL refuses to delete a buffer that is still
    // attached to a source.
    for (int32_t i = 0; i < g_Audio.channelCount; ++i)
        alSourcei(g_Audio.sources[i], AL_BUFFER, 0);
    alDeleteSources(g_Audio.channelCount, reinterpret_cast<const ALuint*>(g_Audio.sources));
    ZK_FREE(g_Audio.sources);
    g_Audio.sources = nullptr;
    g_Audio.channelCount = 0;
}

void Audio_Shutdown()
{
    if (!Audio_IsEnabled())
        return;
    Audio_StopAllRecorders();
    if (!Audio_IsOff())
        Audio_StopAllNow();
    // Streaming closes while sources and sounds still exist, because its channels point at both.
    Call(Audio_EngineServices().oggShutdown);
    Call(Audio_EngineServices().groupsShutdown);
    Call(Audio_EngineServices().emittersClearVoices);
    Audio_DeleteSources();
    FreeRecords();
}

void Audio_CloseAtExit()
{
    // The context goes last: deleting sources needs it open.
    Audio_Shutdown();
    OpenAL_ContextClose();
}

void Audio_ResetForTest()
{
    // Works even when audio is disabled and, unlike Audio_Shutdown, also puts the settings back to
    // their defaults.
    Audio_FreeRecordersForTest();
    Audio_DeleteSources();
    FreeRecords();
    g_Audio.emitters.Clear();
    g_Audio.channelLimit = kAudioStaticChannelLimit;
    g_Audio.nextVoiceHandle = kVoiceHandleFirst;
    g_Audio.defaultListenerMask = kAudioDefaultListenerMask;
    g_Audio.falloffModel = 0;
    g_Audio.suspended = false;
    g_Audio.enabledCleared = false;
}

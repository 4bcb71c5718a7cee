// Hands the Ogg layer's operations to the audio engine and the voice layer.
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"

namespace
{
constexpr int kNoSyncGroup = -1;

void Setup(int32_t threads, int32_t channels)
{
    g_OggAudio.Init(threads, channels);
}

void Tick()
{
    g_OggAudio.Tick();
}

bool ServesFromMainThread()
{
    return g_OggAudio.ServesFromMainThread();
}

void Shutdown()
{
    g_OggAudio.Shutdown();
}

void Suspend()
{
    g_OggAudio.Suspend();
}

void Resume()
{
    g_OggAudio.Resume();
}

int32_t Decompress(CSoundAsset* sound, const uint8_t* data, uint32_t length)
{
    return static_cast<int32_t>(DecompressOggData(sound, data, length));
}

int32_t PlaySound(CSoundAsset* sound, CAudioVoice* voice)
{
    return g_OggAudio.PlaySound(sound, voice, kNoSyncGroup);
}

void StopSound(int32_t sourceIndex)
{
    g_OggAudio.StopSound(sourceIndex);
}

void PauseSound(int32_t sourceIndex)
{
    g_OggAudio.PauseSound(sourceIndex);
}

void ResumeSound(int32_t sourceIndex, CAudioVoice* voice)
{
    g_OggAudio.ResumeSound(sourceIndex, voice);
}

void SetPosition(int32_t sourceIndex, float seconds)
{
    g_OggAudio.SetPosition(sourceIndex, seconds);
}

void Probe(CSoundAsset* sound)
{
    g_OggAudio.ProbeStream(sound);
}

bool ChannelPosition(int32_t sourceIndex, int32_t syncGroup, int32_t* buffersPlayed, float* startSeconds)
{
    SOggChannel* channel = g_OggAudio.FindChannel(sourceIndex, syncGroup);
    if (channel == nullptr)
        return false;
    COggThread& thread = g_OggAudio.threads[sourceIndex % OGG_THREAD_COUNT];
    MutexLock lock(&thread.mutex);
    *buffersPlayed = channel->buffersPlayed;
    *startSeconds = channel->startSeconds;
    return true;
}
} // namespace

void Audio_Ogg_Install()
{
    g_AudioEngineServices.oggSetup = Setup;
    g_AudioEngineServices.oggTick = Tick;
    g_AudioEngineServices.oggServesFromMainThread = ServesFromMainThread;
    g_AudioEngineServices.oggShutdown = Shutdown;
    g_AudioEngineServices.oggSuspend = Suspend;
    g_AudioEngineServices.oggResume = Resume;
    g_AudioEngineServices.decompressOgg = Decompress;

    g_AudioVoiceServices.oggPlaySound = PlaySound;
    g_AudioVoiceServices.oggStopSound = StopSound;
    g_AudioVoiceServices.oggPauseSound = PauseSound;
    g_AudioVoiceServices.oggResumeSound = ResumeSound;
    g_AudioVoiceServices.oggSetPosition = SetPosition;
    g_AudioVoiceServices.oggProbeStream = Probe;
    g_AudioVoiceServices.oggChannelPosition = ChannelPosition;
}

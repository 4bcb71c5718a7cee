// The Ogg layer's operations as the audio engine and the voice layer ask for
// them (Files/Run/WiringAssets.cpp names them).
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"

namespace
{
// Gives the audio engine and voice layer plain functions over the one g_OggAudio object, so they
// need not know its type. Nearly all simply forward; AudioOgg_ChannelPosition also locks and
// copies. AudioOgg_Setup has to come first, since the thread records are reached through that
// object.
constexpr int kNoSyncGroup = -1;
} // namespace

void AudioOgg_Setup(int32_t threads, int32_t channels)
{
    g_OggAudio.Init(threads, channels);
}

void AudioOgg_Tick()
{
    g_OggAudio.Tick();
}

bool AudioOgg_ServesFromMainThread()
{
    return g_OggAudio.ServesFromMainThread();
}

void AudioOgg_Shutdown()
{
    g_OggAudio.Shutdown();
}

void AudioOgg_Suspend()
{
    g_OggAudio.Suspend();
}

void AudioOgg_Resume()
{
    g_OggAudio.Resume();
}

int32_t AudioOgg_Decompress(CSoundAsset* sound, const uint8_t* data, uint32_t length)
{
    // Failure stays 0 through the cast.
    return static_cast<int32_t>(DecompressOggData(sound, data, length));
}

int32_t AudioOgg_PlaySound(CSoundAsset* sound, CAudioVoice* voice)
{
    return g_OggAudio.PlaySound(sound, voice, kNoSyncGroup);
}

void AudioOgg_StopSound(int32_t sourceIndex)
{
    g_OggAudio.StopSound(sourceIndex);
}

void AudioOgg_PauseSound(int32_t sourceIndex)
{
    g_OggAudio.PauseSound(sourceIndex);
}

void AudioOgg_ResumeSound(int32_t sourceIndex, CAudioVoice* voice)
{
    g_OggAudio.ResumeSound(sourceIndex, voice);
}

void AudioOgg_SetPosition(int32_t sourceIndex, float seconds)
{
    g_OggAudio.SetPosition(sourceIndex, seconds);
}

void AudioOgg_ProbeStream(CSoundAsset* sound)
{
    g_OggAudio.ProbeStream(sound);
}

bool AudioOgg_ChannelPosition(int32_t sourceIndex, int32_t syncGroup, int32_t* buffersPlayed, float* startSeconds)
{
    // On failure both outputs are left unwritten, so the caller must test the result.
    SOggChannel* channel = g_OggAudio.FindChannel(sourceIndex, syncGroup);
    if (channel == nullptr)
        return false;
    COggThread& thread = g_OggAudio.threads[sourceIndex % OGG_THREAD_COUNT];
    // Source 10 belongs to thread 2. Holding that thread's mutex over both reads keeps another
    // holder from changing one figure between them.
    MutexLock lock(&thread.mutex);
    *buffersPlayed = channel->buffersPlayed;
    *startSeconds = channel->startSeconds;
    return true;
}

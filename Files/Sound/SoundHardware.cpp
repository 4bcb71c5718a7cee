/*
 * Brings up the OpenAL context and steers the one legacy music channel, doing nothing in the
 * SoundHardware methods while audio is switched off. Music requests run from PlayMIDI through
 * PlayMP3, which stops the old track, stores the new name in a static buffer and plays from that
 * buffer. SoundHardware_Start has to run first, as it makes the object and runs Init.
 */
#include "Files/Sound/SoundHardware.h"

#include "Files/Base/Console.h"
#include "Files/Runner/RunnerOptions.h"
#include "Files/Sound/AudioMusic.h"
#include "Files/Sound/AudioWav.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"

#include <cstring>

namespace
{
constexpr const char kMidiReplacement[] = "mp3";
constexpr size_t kMidiReplacementLength = 3;

bool s_initialised = false;
char s_musicName[kSoundHardwareMusicNameMax + 1] = {};

bool AudioOff()
{
    return !g_RunnerOptions.audioOn;
}

void PrintPendingError(const char* prefix)
{
    // alGetError clears the error it returns, so each one is printed once; the prefix tells which
    // caller found it.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("%sAL Error : %08x(%d)\n", prefix, static_cast<unsigned>(error), error);
}

void KeepName(const char* name)
{
    // Emptying the buffer first turns strncat into a bounded copy that always ends in a
    // terminator. Longer names are cut to 256 characters, and null leaves the name empty.
    s_musicName[0] = '\0';
    if (name != nullptr)
        strncat(s_musicName, name, kSoundHardwareMusicNameMax);
}
} // namespace

SoundHardware* g_pSoundHardware = nullptr;

void SoundHardware::Init()
{
    if (AudioOff())
        return;
    s_musicName[0] = '\0';
    s_initialised = true;
    if (!OpenAL_IsContextOpen())
        OpenAL_ContextOpen(nullptr, nullptr);
    // Comes last so that it also picks up an error left by opening the context.
    PrintPendingError("");
}

void SoundHardware::Tick()
{
    if (AudioOff() || g_Audio.suspended)
        return;
    PrintPendingError("SoundHardware::Tick ");
    MusicPlayer_Tick();
}

void SoundHardware::SetMasterVolume(float volume)
{
    if (AudioOff())
        return;
    m_masterVolume = volume;
}

bool SoundHardware::PlayMP3(const char* name, bool loop)
{
    if (AudioOff())
        return false;
    // Must come before KeepName, because StopMusic empties the kept name.
    StopMusic();
    KeepName(name);
    return OpenAL_PlayMP3(s_musicName, loop);
}

bool SoundHardware::PlayMIDI(const char* name, bool loop)
{
    if (AudioOff() || name == nullptr)
        return false;
    // A copy is edited because the caller's text is const; the zero fill gives strncat an empty
    // string to append to.
    char renamed[kSoundHardwareMusicNameMax + 1] = {};
    strncat(renamed, name, kSoundHardwareMusicNameMax);
    size_t length = strlen(renamed);
    // Overwrites the last three characters in place: "song.mid" has length 8, so offsets 5 to 7
    // change and it becomes "song.mp3". A name under three characters is left as it is, which
    // keeps the offset from wrapping below zero.
    if (length >= kMidiReplacementLength)
        memcpy(renamed + length - kMidiReplacementLength, kMidiReplacement, kMidiReplacementLength);
    return PlayMP3(renamed, loop);
}

void SoundHardware::StopMusic()
{
    if (AudioOff())
        return;
    s_musicName[0] = '\0';
    MusicPlayer_Stop();
}

bool SoundHardware::IsMusicPlaying() const
{
    return !AudioOff() && MusicPlayer_IsPlaying();
}

void SoundHardware::PauseMusic()
{
    if (!AudioOff())
        MusicPlayer_Pause();
}

void SoundHardware::ResumeMusic()
{
    if (!AudioOff())
        MusicPlayer_Resume();
}

bool SoundHardware_IsInitialised()
{
    return s_initialised;
}

const char* SoundHardware_MusicName()
{
    return s_musicName;
}

void SoundHardware_Start()
{
    if (g_pSoundHardware == nullptr)
        g_pSoundHardware = new SoundHardware;
    // Runs on every start, also for an existing object: the music name is cleared again, but an
    // open context is kept.
    g_pSoundHardware->Init();
}

int32_t SoundHardware_WavToMixerBuffer(const uint8_t* data, uint32_t length)
{
    return static_cast<int32_t>(WAV_LoadBuffer(data, length));
}

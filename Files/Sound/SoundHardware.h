// The older sound layer. The audio engine makes its one object first at
// start-up; Init opens the mixer's device and current context that the whole
// audio subsystem then uses. Its music entry points drive the legacy music
// channel. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Characters of the current music name kept (the terminator not counted).
constexpr size_t kSoundHardwareMusicNameMax = 256;

class SoundHardware
{
  public:
    // With audio on: clears the music name, marks the layer initialised and
    // opens the mixer's default device with a current context unless one is
    // already open. Does nothing with audio off.
    void Init();
    // Per frame, unless audio is off or the audio engine is suspended: prints
    // a pending mixer error and lets the music channel do its work.
    void Tick();
    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return m_masterVolume; }
    // Stops the current music, keeps the name and plays it.
    bool PlayMP3(const char* name, bool loop);
    // As PlayMP3, the name's last three characters becoming "mp3".
    bool PlayMIDI(const char* name, bool loop);
    void StopMusic();
    bool IsMusicPlaying() const;
    void PauseMusic();
    void ResumeMusic();

  private:
    float m_masterVolume = 1.0f;
};

// Whether Init has run with audio on.
bool SoundHardware_IsInitialised();
// The kept music name; empty when none.
const char* SoundHardware_MusicName();

// The layer's one object, made by the first start; null before.
extern SoundHardware* g_pSoundHardware;

// Makes the object when there is none and runs its Init.
void SoundHardware_Start();

// Loads a RIFF/WAVE image into a new mixer buffer: the buffer name, or 0 when
// the image cannot be loaded.
int32_t SoundHardware_WavToMixerBuffer(const uint8_t* data, uint32_t length);

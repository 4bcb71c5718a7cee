// The whole road of a sound inside one process: a game-data image with
// options (newer audio on), sounds, audio groups and embedded audio is loaded
// by the engine's chunk loaders, the engine starts as the runner starts it
// (which opens the mixer's output device on the system OpenAL library), and
// the scripts' built-ins are called by name. The system library writes what
// it is given to a WAV file (AudioWaveCapture), which the tests measure.
#pragma once

#include "support/AudioWaveCapture.h"
#include "support/FileAreaSandbox.h"
#include "tests/Files/Function/Sound/SoundBuiltinCall.h"

#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audioroad
{

// Output rate of the capture and one frame of the game loop.
constexpr int kCaptureRate = kAudioWaveCaptureRate;
constexpr int kFrameMilliseconds = 16;

// The sounds of the fixture game, by sound id.
enum FixtureSound : int32_t
{
    kToneA = 0,     // 440 Hz, 2 s, plain WAV
    kToneB = 1,     // 660 Hz, 2 s, plain WAV
    kShortTone = 2, // 550 Hz, 0.2 s, plain WAV
    kOggLoop = 3,   // 440 Hz, 1 s, Ogg Vorbis decoded while playing
    kGroupTone = 4, // 880 Hz, 1 s, plain WAV in audio group 1
    kFixtureSoundCount
};
constexpr int32_t kFixtureGroup = 1;

// A mono 16-bit RIFF/WAVE image of a sine at `frequency`.
std::vector<uint8_t> SineWave(double frequency, double seconds, int rate, double amplitude);

class AudioRoad : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `frames` game frames: the engine's update, then the frame's wait.
    static void Frames(int frames);
    // Runs frames until `done` holds or `limitMs` have passed; true when it held.
    static bool FramesUntil(const std::function<bool()>& done, int limitMs);

    // Frames written to the capture so far (0 before the library writes).
    static size_t CapturedFrames();
    // The capture's last `milliseconds`, as read now.
    static CapturedWave CaptureTail(int milliseconds);

    static double Call(const char* name, std::vector<RValue> args);

    const AudioWaveCapture* m_capture = nullptr;
    TestFileAreas m_areas;
    std::vector<uint8_t> m_image;

  private:
    bool m_savedAudioOn = false;
};

} // namespace audioroad

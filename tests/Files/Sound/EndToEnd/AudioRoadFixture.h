// The whole road of a sound inside one process: a game-data image with
// options (newer audio on), sounds, audio groups and embedded audio is loaded
// by the engine's chunk loaders, the engine starts as the runner starts it
// (which opens the mixer's output device on the system OpenAL library), and
// the scripts' built-ins are called by name. The system library writes what
// it is given to a WAV file (AudioWaveCapture), which the tests measure;
// the blocks the engine hands the library are also kept.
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
// How long a test waits for the output to show what it expects.
constexpr int kUntilLimitMs = 5000;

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

// A test of a span of output.
using WaveCheck = std::function<bool(const CapturedWave&)>;

class AudioRoad : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `frames` game frames: the engine's update, then the frame's wait.
    static void Frames(int frames);
    // Runs frames until `done` holds or `limitMs` have passed; true when it held.
    static bool FramesUntil(const std::function<bool()>& done, int limitMs);

    // The capture's last `milliseconds`, as read now.
    static CapturedWave CaptureTail(int milliseconds);
    // Frames the capture holds now, to mark a moment, and what it holds from
    // such a mark on. The capture runs as long as the output device does,
    // over earlier tests of the process too.
    static size_t CapturedFrames();
    static CapturedWave CaptureSince(size_t mark);
    // What the engine hands the library is kept as well, from the playback
    // thread. The capture is written in real time: while the process is kept
    // off the CPU the library runs dry and writes silence, which is the
    // machine's doing, not the engine's. Gaps and silences of the mix are
    // measured here; the capture proves the sound reached the library.
    // Frames mixed so far, to mark a moment.
    static size_t MixedFrames();
    // The mix from frame `mark` on.
    static CapturedWave MixSince(size_t mark);

    // Run frames until `check` holds of the capture's last `tailMs` (or of
    // the last `tailMs` of the mix since `mark`, once it holds that much), at
    // most kUntilLimitMs of frames; true when it held. Output runs behind the
    // calls by the device's queue and by however long the machine keeps the
    // process waiting, so tests wait for the state they expect.
    static bool FramesUntilCaptured(int tailMs, const WaveCheck& check);
    static bool FramesUntilMixed(size_t mark, int tailMs, const WaveCheck& check);

    static double Call(const char* name, std::vector<RValue> args);

    const AudioWaveCapture* m_capture = nullptr;
    TestFileAreas m_areas;
    std::vector<uint8_t> m_image;

  private:
    bool m_savedAudioOn = false;
};

} // namespace audioroad

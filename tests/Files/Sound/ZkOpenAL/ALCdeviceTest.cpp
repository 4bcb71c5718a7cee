// The output devices: the null device that keeps time, the device over the
// system library (its sound measured in the library's wave-file output) and
// the fallback from one to the other.
#include "Files/Sound/ZkOpenAL/ALCdevice_null.h"
#include "Files/Sound/ZkOpenAL/ALCdevice_openal.h"
#include "Files/Sound/ZkOpenAL/ALsource.h"
#include "Files/Sound/ZkOpenAL/ALu.h"
#include "Files/Support/Linux/Timing.h"
#include "support/AudioWaveCapture.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <list>
#include <numbers>
#include <thread>
#include <vector>

namespace
{
constexpr const char* kMissingLibrary[] = {"libzk-no-such-openal.so.9"};
constexpr int kRate = 48000;
constexpr auto kGenerousTimeout = std::chrono::seconds(10);
// The stall the catch-up test makes up, on the engine clock.
constexpr int64_t kStall = 30 * kMicrosecondsPerSecond;
constexpr const char* kFallbackLine = "Could not initialize audio output device.  Falling back to use dummy output.\n";
constexpr const char* kNoLibraryLine = "dlopen failed to open libopenal.so, there will be no sound!\n";

// Mono 16-bit sine of `frames` frames at kRate.
std::vector<int16_t> Sine(double frequency, double amplitude, size_t frames)
{
    std::vector<int16_t> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(std::lround(
            amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / kRate)));
    return samples;
}

// Console capture, the library names and a context on a device opened by
// the test; everything is put back afterwards.
class DeviceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        alGetError();
    }

    void TearDown() override
    {
        CloseAll();
        ALCdevice_openal_SetLibraryNames(nullptr, 0);
        g_pConsole = m_savedConsole;
        alGetError();
    }

    void UseMissingLibrary() { ALCdevice_openal_SetLibraryNames(kMissingLibrary, 1); }

    void OpenWithContext()
    {
        m_device = alcOpenDevice(nullptr);
        ASSERT_NE(m_device, nullptr);
        m_context = alcCreateContext(m_device, nullptr);
        alcMakeContextCurrent(m_context);
    }

    // Plays `samples` (mono 16-bit at kRate) on a new source. The mixer reads
    // a buffer's data where it was given, so the fixture keeps a copy until
    // the device is closed after the test.
    ALuint Play(const std::vector<int16_t>& given, bool looping)
    {
        const std::vector<int16_t>& samples = m_played.emplace_back(given);
        ALuint buffer = 0;
        ALuint source = 0;
        alGenBuffers(1, &buffer);
        alGenSources(1, &source);
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
                     kRate);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, looping ? 1 : 0);
        alSourcePlay(source);
        return source;
    }

    ALint State(ALuint source)
    {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }

    uint32_t PositionFrames(ALuint source)
    {
        MixerContextLock lock;
        const MixerSource* record = Mixer_FindSource(m_context, source);
        return record != nullptr ? record->positionFrames : 0;
    }

    // Closes the device first (its thread stops mixing), then the context.
    void CloseAll()
    {
        if (m_device != nullptr)
        {
            EXPECT_EQ(alcCloseDevice(m_device), ALC_TRUE);
        }
        m_device = nullptr;
        if (m_context != nullptr)
        {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(m_context);
        }
        m_context = nullptr;
    }

    template <typename Predicate> bool WaitFor(Predicate predicate)
    {
        const auto deadline = std::chrono::steady_clock::now() + kGenerousTimeout;
        while (!predicate())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    std::list<std::vector<int16_t>> m_played;
};

// --- without the system library --------------------------------------------

TEST_F(DeviceTest, MissingLibraryFallsBackToTheNullDeviceWhichEndsSounds)
{
    UseMissingLibrary();
    OpenWithContext();
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(m_device), nullptr);
    EXPECT_NE(m_console.text.find(kNoLibraryLine), std::string::npos);
    EXPECT_NE(m_console.text.find(kFallbackLine), std::string::npos);
    EXPECT_EQ(m_device->outputChannels, 2); // the panning setup ran

    // A tenth of a second of sound ends on its own: the game runs silent,
    // its voices are not stuck playing.
    const std::vector<int16_t> tone = Sine(440.0, 0.5, kRate / 10);
    const ALuint source = Play(tone, false);
    EXPECT_TRUE(WaitFor([&] { return State(source) == AL_STOPPED; }));
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(DeviceTest, DeviceWithoutLibraryHasNoThreadAndStopsAtOnce)
{
    UseMissingLibrary();
    auto* device = new ALCdevice_openal();
    EXPECT_EQ(device->outputThread, nullptr);
    EXPECT_EQ(device->library, nullptr);
    EXPECT_EQ(g_SystemAL.handle, nullptr);
    device->openPlayback();
    EXPECT_FALSE(device->SystemOutputOpen());
    device->startPlayback();
    EXPECT_FALSE(device->Playing());
    // No thread: nothing to wait for.
    EXPECT_EQ(device->outputThread, nullptr);
    EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);
}

// --- the null device ---------------------------------------------------------

TEST_F(DeviceTest, NullDeviceStartsWithTheOutputFields)
{
    ALCdevice_null device;
    EXPECT_EQ(device.outputFormat, AL_FORMAT_STEREO16);
    EXPECT_EQ(device.outputFrequency, 48000u);
    EXPECT_EQ(device.updateSize, 1600u);
    EXPECT_EQ(device.listenerMask, 1u);
    EXPECT_EQ(device.lastError, 0u);
    EXPECT_EQ(device.availableSamples(), 0);
    ASSERT_NE(device.outputThread, nullptr);
    EXPECT_NE(device.outputThread->stopMutex, nullptr);
    EXPECT_FALSE(device.threadStarted);
    // Destroyed without being started: nothing to wait for.
}

TEST_F(DeviceTest, NullDeviceAdvancesInWholeUpdatesAtTheClockRate)
{
    UseMissingLibrary();
    // The device's clock starts with its thread, so the reading comes first:
    // a source started later may be mixed from a backlog of updates.
    const int64_t started = Timing_Time();
    OpenWithContext();
    ASSERT_NE(dynamic_cast<ALCdevice_null*>(m_device), nullptr);
    const std::vector<int16_t> tone = Sine(440.0, 0.5, static_cast<size_t>(kRate) * 20);
    const ALuint source = Play(tone, false);
    ASSERT_TRUE(WaitFor([&] { return PositionFrames(source) >= 3 * 1600; }));
    const uint32_t position = PositionFrames(source);
    const int64_t elapsed = Timing_Time() - started;
    EXPECT_EQ(position % 1600, 0u);
    // Never ahead of the clock by more than the update in progress.
    EXPECT_LE(static_cast<int64_t>(position), elapsed * kRate / 1000000 + 1600);
    EXPECT_EQ(State(source), AL_PLAYING);
}

TEST_F(DeviceTest, NullDeviceCatchesUpAfterAStall)
{
    UseMissingLibrary();
    OpenWithContext();
    const std::vector<int16_t> tone = Sine(440.0, 0.5, static_cast<size_t>(kRate) * 40);
    const ALuint source = Play(tone, false);
    ASSERT_TRUE(WaitFor([&] { return PositionFrames(source) >= 1600; }));
    // Holding the context stalls the device's thread while the engine clock
    // moves on by 30 s (the virtual frame clock moves it at once).
    const int64_t stallStart = Timing_Time();
    const uint32_t before = PositionFrames(source);
    alcSuspendContext(m_context);
    Timing_SetVirtualFrameClock(true);
    for (int64_t skipped = 0; skipped < kStall; skipped += kTimingMaxSleepUs)
        Timing_Wait(kTimingMaxSleepUs, false);
    Timing_SetVirtualFrameClock(false);
    const int64_t released = Timing_Time();
    alcProcessContext(m_context);
    // The lost time is made up in one burst: at the clock's pace, 30 s would
    // not be made up within the wait's 10 s.
    const uint32_t target = before + static_cast<uint32_t>((released - stallStart) * kRate / 1000000) - 1600;
    ASSERT_TRUE(WaitFor([&] { return PositionFrames(source) >= target; }));
}

TEST_F(DeviceTest, NullDeviceStopReturnsAtOnceAndTheThreadEnds)
{
    auto* device = new ALCdevice_null();
    Mixer_SetupDevice(device);
    device->startPlayback();
    ASSERT_TRUE(device->threadStarted);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    device->stopPlayback();
    EXPECT_TRUE(device->outputThread->stopRequested.load());
    EXPECT_TRUE(WaitFor([&] { return !device->outputThread->running.load(); }));
    delete device;
}

// --- the device over the system library -------------------------------------

// What the system library wrote, read after the device was closed.
CapturedWave ReadCapture()
{
    const AudioWaveCapture* capture = AudioWaveCapture_Install();
    CapturedWave wave;
    std::string error;
    EXPECT_TRUE(CapturedWave_Read(capture->wavePath, &wave, &error)) << error;
    return wave;
}

// Counts stretches of sound (10 ms windows above `on`) that follow silence
// (windows below `off`), after the first sound.
int SoundStretches(const CapturedWave& wave, double on, double off)
{
    const size_t window = static_cast<size_t>(wave.sampleRate) / 100;
    int stretches = 0;
    bool sounding = false;
    for (size_t first = 0; first + window <= wave.Frames(); first += window)
    {
        const double level = CapturedWave_Level(wave, 0, first, window);
        if (!sounding && level > on)
        {
            ++stretches;
            sounding = true;
        }
        else if (sounding && level < off)
            sounding = false;
    }
    return stretches;
}

class SystemDeviceTest : public DeviceTest
{
  protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Never a sound card: the library writes a file instead.
        ASSERT_NE(AudioWaveCapture_Install(), nullptr);
    }
};

TEST_F(SystemDeviceTest, ToneReachesTheSystemOutput)
{
    OpenWithContext();
    auto* device = dynamic_cast<ALCdevice_openal*>(m_device);
    ASSERT_NE(device, nullptr) << m_console.text;
    EXPECT_TRUE(device->Playing());
    EXPECT_NE(m_console.text.find("Opened libopenal.so...\n"), std::string::npos);
    EXPECT_NE(m_console.text.find("alcCaptureSamples : 0x"), std::string::npos);
    EXPECT_NE(m_console.text.find("g_context is set as current\n"), std::string::npos);
    EXPECT_EQ(m_console.text.find(kFallbackLine), std::string::npos);

    const std::vector<int16_t> tone = Sine(1000.0, 0.5, static_cast<size_t>(kRate) / 2);
    Play(tone, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The stop returns once the playback thread has ended, never with it
    // still refilling the system source that is deleted next.
    device->stopPlayback();
    EXPECT_FALSE(device->outputThread->running.load());
    EXPECT_FALSE(device->Playing());
    EXPECT_FALSE(device->systemSourceMade);
    CloseAll();
    EXPECT_EQ(g_SystemAL.handle, nullptr);

    const CapturedWave wave = ReadCapture();
    ASSERT_EQ(wave.channels, 2);
    ASSERT_EQ(wave.sampleRate, kAudioWaveCaptureRate);
    const size_t onset = CapturedWave_FirstFrameAbove(wave, 0, 0.05f);
    ASSERT_NE(onset, kCapturedWaveAll);
    const size_t span = static_cast<size_t>(kRate) / 5;
    ASSERT_GT(wave.Frames(), onset + span);
    EXPECT_NEAR(CapturedWave_DominantFrequency(wave, 0, onset, span), 1000.0, 3.0);
    EXPECT_NEAR(CapturedWave_DominantFrequency(wave, 1, onset, span), 1000.0, 3.0);
    EXPECT_GT(CapturedWave_Peak(wave, 0, onset, span), 0.1);
    EXPECT_LE(CapturedWave_Peak(wave, 0), 1.0);
}

TEST_F(SystemDeviceTest, SystemSourceRestartsAfterTheQueueRanDry)
{
    OpenWithContext();
    ASSERT_NE(dynamic_cast<ALCdevice_openal*>(m_device), nullptr) << m_console.text;
    const std::vector<int16_t> tone = Sine(700.0, 0.5, static_cast<size_t>(kRate) / 2);
    Play(tone, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Holding the context keeps the playback thread out of the mix far longer
    // than the 66.7 ms queued in the library, so its source runs dry and stops.
    alcSuspendContext(m_context);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    alcProcessContext(m_context);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    CloseAll();

    const CapturedWave wave = ReadCapture();
    ASSERT_EQ(wave.channels, 2);
    EXPECT_GE(SoundStretches(wave, 0.05, 0.001), 2);
}

TEST_F(SystemDeviceTest, PendingErrorMakesItFallBackToTheNullDevice)
{
    // An error left over from an earlier call.
    g_ALLastError.store(AL_INVALID_NAME);
    OpenWithContext();
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(m_device), nullptr);
    EXPECT_NE(m_console.text.find(kFallbackLine), std::string::npos);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(g_SystemAL.handle, nullptr); // the library was let go again
}
} // namespace

#include "tests/Files/Sound/EndToEnd/AudioRoadFixture.h"

#include "support/GameDataChunkAt.h"
#include "tests/Files/IO/AsyncTestSupport.h"
#include "tests/Files/Sound/OggToneMono.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Option/Options.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/AudioMusic.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/SoundHardware.h"
#include "Files/Sound/ZkOpenAL/ALCdevice_openal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace audioroad
{

namespace
{

constexpr int kWaveRate = 22050;
constexpr double kWaveAmplitude = 0.5;
constexpr int32_t kKindPlainWave = 101;
constexpr int32_t kKindCompressed = 102;

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t((v >> (8 * i)) & 0xFF));
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

GameDataSound Sound(const char* name, int32_t kind, int32_t group, int32_t audioIndex)
{
    GameDataSound sound;
    sound.name = std::string(name);
    sound.kind = kind;
    sound.fileName = std::string(name) + ".wav";
    sound.audioGroup = group;
    sound.audioIndex = audioIndex;
    return sound;
}

// The output device lives as long as the process in a game; a test program
// closes it once every test has run, so its thread no longer calls the system
// library when that library's own clean-up runs at exit.
class CloseOutputDeviceAtEnd : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        if (OpenAL_IsContextOpen())
            OpenAL_ContextClose();
    }
};

// The last `milliseconds` of a wave.
CapturedWave Tail(const CapturedWave& wave, int milliseconds)
{
    const size_t want = size_t(wave.sampleRate) * size_t(milliseconds) / 1000;
    const size_t frames = wave.Frames();
    const size_t first = frames > want ? frames - want : 0;
    CapturedWave tail;
    tail.channels = wave.channels;
    tail.sampleRate = wave.sampleRate;
    tail.samples.assign(wave.samples.begin() + std::ptrdiff_t(first * size_t(wave.channels)), wave.samples.end());
    return tail;
}

// What the engine handed the library since the test began, from the
// playback thread.
std::mutex s_mixMutex;
std::vector<int16_t> s_mix;

void KeepMix(const int16_t* block, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(s_mixMutex);
    s_mix.insert(s_mix.end(), block, block + size_t(frames) * 2);
}

::testing::Environment* const g_closeOutputDevice = ::testing::AddGlobalTestEnvironment(new CloseOutputDeviceAtEnd);

} // namespace

std::vector<uint8_t> SineWave(double frequency, double seconds, int rate, double amplitude)
{
    constexpr uint16_t kPcm = 1;
    constexpr uint16_t kMono = 1;
    constexpr uint16_t kBits = 16;
    constexpr uint32_t kFormatSize = 16;
    const uint32_t frames = uint32_t(seconds * rate);
    const uint32_t dataSize = frames * 2;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    PutU32(out, 4 + 8 + kFormatSize + 8 + dataSize);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, kFormatSize);
    PutU16(out, kPcm);
    PutU16(out, kMono);
    PutU32(out, uint32_t(rate));
    PutU32(out, uint32_t(rate) * 2);
    PutU16(out, 2);
    PutU16(out, kBits);
    PutTag(out, "data");
    PutU32(out, dataSize);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double v = amplitude * std::sin(2.0 * M_PI * frequency * double(i) / rate);
        PutU16(out, uint16_t(int16_t(std::lround(v * 32767.0))));
    }
    return out;
}

void AudioRoad::SetUp()
{
    // The library reads its configuration once: this must come before anything
    // opens it.
    m_capture = AudioWaveCapture_Install();
    ASSERT_NE(m_capture, nullptr);
    {
        std::lock_guard<std::mutex> lock(s_mixMutex);
        s_mix.clear();
    }
    ALCdevice_openal_SetOutputTap(KeepMix);
    AsyncTest_Start();
    ASSERT_TRUE(m_areas.Enter("audioroad"));
    m_savedAudioOn = g_RunnerOptions.audioOn;
    g_RunnerOptions.audioOn = true;

    GameDataSounds sounds(kFixtureSoundCount);
    sounds[kToneA] = Sound("snd_tone_a", kKindPlainWave, 0, 0);
    sounds[kToneB] = Sound("snd_tone_b", kKindPlainWave, 0, 1);
    sounds[kShortTone] = Sound("snd_short", kKindPlainWave, 0, 2);
    sounds[kOggLoop] = Sound("snd_ogg_loop", kKindCompressed, 0, 3);
    sounds[kGroupTone] = Sound("snd_group_tone", kKindPlainWave, kFixtureGroup, 4);

    GameDataAudioEntries audio(kFixtureSoundCount);
    audio[kToneA] = SineWave(440.0, 2.0, kWaveRate, kWaveAmplitude);
    audio[kToneB] = SineWave(660.0, 2.0, kWaveRate, kWaveAmplitude);
    audio[kShortTone] = SineWave(550.0, 0.2, kWaveRate, kWaveAmplitude);
    audio[kOggLoop] = std::vector<uint8_t>(kOggToneMono1000, kOggToneMono1000 + sizeof(kOggToneMono1000));
    // The group's sound lives in the group's own file.
    GameDataAudioEntries groupAudio(kFixtureSoundCount);
    groupAudio[kGroupTone] = SineWave(880.0, 1.0, kWaveRate, kWaveAmplitude);

    GameDataOptions options;
    options.flags |= kGameDataOptionNewAudio;
    CGameDataWriter writer;
    writer.SetHeader(GameDataHeader{});
    writer.SetOptions(options);
    writer.SetSounds(sounds);
    writer.SetAudioGroups(
        {GameDataAudioGroup{std::string("audiogroup_default")}, GameDataAudioGroup{std::string("music")}});
    writer.SetAudio(audio);
    m_image = writer.Build();
    const std::vector<uint8_t> groupFile = GameDataWriter_BuildAudioGroupFile(groupAudio);
    TestFileAreas::WriteFile(m_areas.BundleDir() / "audiogroup1.dat", std::string(groupFile.begin(), groupFile.end()));

    g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
    ASSERT_TRUE(Options_Load(TestGameData_ChunkAt(m_image, writer.ChunkOffset("OPTN"))));
    ASSERT_TRUE(Options_UsesNewAudio());

    Wire_AudioEngineServices();
    Wire_AudioVoiceServices();
    ASSERT_TRUE(Audio_LoadChunk(TestGameData_ChunkAt(m_image, writer.ChunkOffset("SOND"))));
    ASSERT_TRUE(AudioGroup_LoadChunk(TestGameData_ChunkAt(m_image, writer.ChunkOffset("AGRP"))));
    ASSERT_TRUE(Audio_WAVsChunk(TestGameData_ChunkAt(m_image, writer.ChunkOffset("AUDO"))));
    Audio_Init();
    Audio_PrepareSounds();
    ASSERT_TRUE(Audio_IsRunning());

    Builtin_FreeAll();
    Sound_RegisterBuiltins();
    // The listener outlives the engine's tables: start every test at full gain.
    Call("audio_master_gain", {R(1.0)});
}

void AudioRoad::TearDown()
{
    Audio_StopAll(true);
    Frames(2);
    Audio_Shutdown();
    // Events the test's sounds posted that it did not take (a play queue's
    // buffers coming back as it ended) go with it, not to the next test.
    const AsyncEventHook hook = Async_GetEventHook();
    Async_SetEventHook(nullptr);
    Async_ProcessRequests();
    Async_SetEventHook(hook);
    ALCdevice_openal_SetOutputTap(nullptr);
    // Emitter records live until the process ends in a game; the engine's
    // test reset empties the table without them, so the test frees them.
    for (int32_t i = 0; i < g_Audio.emitters.count; ++i)
    {
        delete g_Audio.emitters.items[i];
        g_Audio.emitters.items[i] = nullptr;
    }
    Audio_ResetForTest();
    Builtin_FreeAll();
    g_GameDataImage = {};
    Options_SetDefaults();
    g_RunnerOptions.audioOn = m_savedAudioOn;
    m_areas.Leave();
}

void AudioRoad::Frames(int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        Audio_Tick();
        Audio_PollStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMilliseconds));
    }
}

bool AudioRoad::FramesUntil(const std::function<bool()>& done, int limitMs)
{
    for (int waited = 0; waited < limitMs; waited += kFrameMilliseconds)
    {
        if (done())
            return true;
        Frames(1);
    }
    return done();
}

// The capture runs as long as the output device, over every test of the
// process, so only the part looked at is read.
CapturedWave AudioRoad::CaptureTail(int milliseconds)
{
    const AudioWaveCapture* capture = AudioWaveCapture_Install();
    CapturedWave wave;
    std::string error;
    const size_t frames = size_t(kCaptureRate) * size_t(milliseconds) / 1000;
    if (capture == nullptr || !CapturedWave_ReadTail(capture->wavePath, frames, &wave, &error))
        ADD_FAILURE() << "capture unreadable: " << error;
    return wave;
}

size_t AudioRoad::CapturedFrames()
{
    const AudioWaveCapture* capture = AudioWaveCapture_Install();
    CapturedWave none;
    std::string error;
    size_t frames = 0;
    // The device writes its capture through a buffer: just after it opened,
    // the file may hold nothing yet, not even its header, and so no frames.
    std::error_code sizeError;
    if (capture != nullptr && std::filesystem::file_size(capture->wavePath, sizeError) == 0 && !sizeError)
        return 0;
    if (capture == nullptr || !CapturedWave_ReadFrom(capture->wavePath, kCapturedWaveAll, &none, &error, &frames))
        ADD_FAILURE() << "capture unreadable: " << error;
    return frames;
}

CapturedWave AudioRoad::CaptureSince(size_t mark)
{
    const AudioWaveCapture* capture = AudioWaveCapture_Install();
    CapturedWave wave;
    std::string error;
    if (capture == nullptr || !CapturedWave_ReadFrom(capture->wavePath, mark, &wave, &error))
        ADD_FAILURE() << "capture unreadable: " << error;
    return wave;
}

size_t AudioRoad::MixedFrames()
{
    std::lock_guard<std::mutex> lock(s_mixMutex);
    return s_mix.size() / 2;
}

CapturedWave AudioRoad::MixSince(size_t mark)
{
    CapturedWave wave;
    wave.channels = 2;
    wave.sampleRate = kSystemALFrequency;
    constexpr float kFullScale = 32768.0f;
    std::lock_guard<std::mutex> lock(s_mixMutex);
    const size_t first = std::min(mark * 2, s_mix.size());
    wave.samples.reserve(s_mix.size() - first);
    for (size_t i = first; i < s_mix.size(); ++i)
        wave.samples.push_back(float(s_mix[i]) / kFullScale);
    return wave;
}

bool AudioRoad::FramesUntilCaptured(int tailMs, const WaveCheck& check)
{
    return FramesUntil([&] { return check(CaptureTail(tailMs)); }, kUntilLimitMs);
}

bool AudioRoad::FramesUntilMixed(size_t mark, int tailMs, const WaveCheck& check)
{
    const size_t need = size_t(kSystemALFrequency) * size_t(tailMs) / 1000;
    return FramesUntil(
        [&]
        {
            const CapturedWave mix = MixSince(mark);
            return mix.Frames() >= need && check(Tail(mix, tailMs));
        },
        kUntilLimitMs);
}

double AudioRoad::Call(const char* name, std::vector<RValue> args)
{
    soundtest::Held result(soundtest::SoundCall(name, Args(args)));
    return result.Real();
}

} // namespace audioroad

// A running audio engine for the voice and emitter tests: new audio switched
// on through a written OPTN chunk, a mixer context of its own (no device, so
// nothing is mixed and a source's state changes only through the AL calls),
// a small source pool and uncompressed sounds whose mixer buffers hold one
// second of silence. The Ogg, group and queue services are test doubles that
// record what the voice layer asked of them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Option/Options.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/ZkOpenAL/ALsource.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Platform/MemoryManager.h"
#include "tools/gamedata/GameDataWriter.h"

namespace voicetest
{

constexpr int32_t kFixtureSampleRate = 1000;
constexpr int32_t kFixtureFrames = 1000; // one second of mono 16-bit

// What the Ogg doubles saw.
struct OggLog
{
    int plays = 0;
    int stops = 0;
    int pauses = 0;
    int resumes = 0;
    int seeks = 0;
    float seekSeconds = -1.0f;
    int32_t lastSource = -1;
    int32_t playResult = 0;
};
inline OggLog g_OggLog;

class AudioVoiceFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        LoadOptions(true);
        m_savedAudioOn = g_RunnerOptions.audioOn;
        g_RunnerOptions.audioOn = true;
        m_previousContext = alcGetCurrentContext();
        m_context = alcCreateContext(nullptr, nullptr);
        alcMakeContextCurrent(m_context);
        alGetError();
        m_savedEngine = Audio_EngineServices();
        m_savedVoice = AudioVoice_Services();
        Audio_SetEngineServices(nullptr);
        AudioVoice_SetServices(nullptr);
        Audio_ResetForTest();
        Wire_AudioVoiceMembers();
        AudioListener_Create();
        g_pAudioListener->gain = 1.0f;
        g_OggLog = {};
        std::memset(m_samples, 0, sizeof(m_samples));
    }

    void TearDown() override
    {
        FreeEmitters();
        Audio_ResetForTest();
        Audio_SetEngineServices(&m_savedEngine);
        AudioVoice_SetServices(&m_savedVoice);
        alcMakeContextCurrent(m_previousContext);
        alcDestroyContext(m_context);
        alGetError();
        g_RunnerOptions.audioOn = m_savedAudioOn;
        LoadOptions(false);
    }

    // Emitter records are never freed by the engine (they live until the
    // process ends); the tests free them to stay leak-free.
    static void FreeEmitters()
    {
        AudioEmitter_ClearAllVoices();
        for (int32_t i = 0; i < g_Audio.emitters.count; ++i)
            delete g_Audio.emitters.items[i];
        g_Audio.emitters.Clear();
    }

    void LoadOptions(bool newAudio)
    {
        GameDataOptions options;
        if (newAudio)
            options.flags |= kGameDataOptionNewAudio;
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader{});
        writer.SetOptions(options);
        m_optionsImage = writer.Build();
        GameDataImage saved = g_GameDataImage;
        g_GameDataImage = {m_optionsImage.data(), uint32_t(m_optionsImage.size())};
        ASSERT_TRUE(GameHeader_LoadGen8(Chunk(writer, "GEN8")));
        ASSERT_TRUE(Options_Load(Chunk(writer, "OPTN")));
        g_GameDataImage = saved;
        ASSERT_EQ(Options_UsesNewAudio(), newAudio);
    }

    GameDataChunk Chunk(const CGameDataWriter& writer, const char* tag)
    {
        const uint32_t at = writer.ChunkOffset(tag);
        EXPECT_NE(at, 0u) << tag;
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, tag, 4);
        chunk.dataOffset = at + kGameDataChunkHead;
        std::memcpy(&chunk.length, m_optionsImage.data() + at + 4, sizeof(chunk.length));
        return chunk;
    }

    // The pool: `channels` sources.
    void MakePool(int32_t channels) { Audio_CreateSources(channels); }

    // An uncompressed sound in the next asset slot, with a one-second buffer.
    int32_t AddSound(const char* name, float gain = 1.0f, int32_t group = 0)
    {
        CSoundAsset* sound = new CSoundAsset();
        sound->gain = gain;
        sound->length = kSoundLengthUnknown;
        sound->audioGroup = group;
        sound->fileName = MemoryManager_CopyText(name);
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, m_samples, sizeof(m_samples), kFixtureSampleRate);
        sound->mixerBuffer = static_cast<int32_t>(buffer);
        return Append(sound, name);
    }

    // A streamed (or compressed) sound with no data: the Ogg doubles play it.
    int32_t AddStreamySound(const char* name, bool streamed)
    {
        CSoundAsset* sound = new CSoundAsset();
        sound->streamed = streamed ? 1 : 0;
        sound->compressed = 1;
        sound->length = kSoundLengthUnknown;
        return Append(sound, name);
    }

    int32_t Append(CSoundAsset* sound, const char* name)
    {
        int32_t slot = g_Audio.sounds.count;
        g_Audio.sounds.Resize(slot + 1);
        g_Audio.soundNames.Resize(slot + 1);
        g_Audio.sounds.items[slot] = sound;
        g_Audio.soundNames.items[slot] = MemoryManager_CopyText(name);
        return slot;
    }

    void InstallOggDoubles()
    {
        AudioVoiceServices voices = AudioVoice_Services();
        voices.oggPlaySound = [](CSoundAsset*, CAudioVoice* voice)
        {
            ++g_OggLog.plays;
            g_OggLog.lastSource = voice->sourceIndex;
            return g_OggLog.playResult;
        };
        voices.oggStopSound = [](int32_t source)
        {
            ++g_OggLog.stops;
            g_OggLog.lastSource = source;
        };
        voices.oggPauseSound = [](int32_t) { ++g_OggLog.pauses; };
        voices.oggResumeSound = [](int32_t, CAudioVoice*) { ++g_OggLog.resumes; };
        voices.oggSetPosition = [](int32_t, float seconds)
        {
            ++g_OggLog.seeks;
            g_OggLog.seekSeconds = seconds;
        };
        AudioVoice_SetServices(&voices);
    }

    CAudioVoice* Voice(int32_t handle) { return AudioVoice_FromHandle(handle); }

    MixerSource* SourceOf(const CAudioVoice* voice) { return Mixer_FindSource(m_context, AudioVoice_Source(voice)); }

    MixerSource* SourceOfHandle(int32_t handle)
    {
        CAudioVoice* voice = Voice(handle);
        return voice != nullptr ? SourceOf(voice) : nullptr;
    }

    // Runs the engine's per-frame update (voices, emitters, fades).
    void Tick() { Audio_Tick(); }

    int16_t m_samples[kFixtureFrames] = {};
    std::vector<uint8_t> m_optionsImage;
    ALCcontext* m_context = nullptr;
    ALCcontext* m_previousContext = nullptr;
    AudioEngineServices m_savedEngine{};
    AudioVoiceServices m_savedVoice{};
    bool m_savedAudioOn = true;
};

} // namespace voicetest

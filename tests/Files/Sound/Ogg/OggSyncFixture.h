// Shared fixture of the sync-group tests of the Ogg layer: the engine's mixer
// on a null device with its own context and source pool, the groups' threads
// held (they run no passes of their own), the two test tones as compressed
// sounds, and the helpers that make a group, mix a block and run passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Run/Wiring.h"
#include "Files/Sound/AudioSound.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggSync.h"
#include "Files/Sound/ZkOpenAL/ALCdevice_null.h"
#include "Files/Sound/ZkOpenAL/ALu.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "tests/Files/Sound/OggTone440Mono48k.h"
#include "tests/Files/Sound/OggTone660Mono48k.h"

namespace oggsynctest
{

constexpr int kPoolSources = 128; // 32 slots per group over 4 threads
constexpr int64_t kFrames440 = 24000;
constexpr int64_t kFrames660 = 36000;
constexpr int64_t kChunkFrames = OGG_HALF_BYTES / 2; // mono 16-bit
constexpr uint32_t kMixFrames = 1600;
constexpr int kPassBudget = 2000; // passes before a test gives up (far more than any case needs)

class OggSyncFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OggSync_HoldThreadsForTest(true);
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        m_device = new ALCdevice_null();
        Mixer_SetupDevice(m_device);
        m_previousContext = alcGetCurrentContext();
        m_context = alcCreateContext(m_device, nullptr);
        alcMakeContextCurrent(m_context);
        alGetError();
        m_savedEngine = g_AudioEngineServices;
        m_savedVoice = g_AudioVoiceServices;
        g_AudioEngineServices = {};
        g_AudioVoiceServices = {};
        Audio_ResetForTest();
        Wire_AudioOggMembers();
        Audio_CreateSources(kPoolSources);
    }

    void TearDown() override
    {
        g_OggAudio.SetDebugSyncGroup(-1);
        g_OggAudio.Shutdown();
        for (CSoundAsset* sound : m_sounds)
            CSoundAsset_Delete(sound);
        Audio_ResetForTest();
        g_AudioEngineServices = m_savedEngine;
        g_AudioVoiceServices = m_savedVoice;
        alcMakeContextCurrent(m_previousContext);
        alcDestroyContext(m_context);
        delete m_device;
        alGetError();
        g_pConsole = m_savedConsole;
        OggSync_RefuseThreadsForTest(false);
        OggSync_HoldThreadsForTest(false);
    }

    CSoundAsset* Compressed(const unsigned char* data, size_t length, const char* name)
    {
        auto* sound = new CSoundAsset();
        sound->compressed = 1;
        sound->compressedData = data;
        sound->compressedLength = static_cast<uint32_t>(length);
        sound->fileName = MemoryManager_CopyText(name);
        m_sounds.push_back(sound);
        return sound;
    }
    CSoundAsset* Tone440() { return Compressed(kOggTone440Mono48k, sizeof(kOggTone440Mono48k), "tone440"); }
    CSoundAsset* Tone660() { return Compressed(kOggTone660Mono48k, sizeof(kOggTone660Mono48k), "tone660"); }

    // A group with `sounds` added in order.
    int Group(bool loop, const std::vector<CSoundAsset*>& sounds)
    {
        int index = g_OggAudio.CreateSyncGroup(loop);
        EXPECT_GE(index, 0);
        for (size_t k = 0; k < sounds.size(); ++k)
            EXPECT_EQ(g_OggAudio.PlaySound(sounds[k], nullptr, index), static_cast<int>(k));
        return index;
    }

    static COggSyncGroup& G(int index) { return *g_OggAudio.SyncGroup(index); }

    // Mixes one block of the device.
    void Mix()
    {
        std::vector<int16_t> block(kMixFrames * 2, 0);
        Mixer_MixSources(m_device, block.data(), kMixFrames, MIXER_MIX_RAMPED);
        Mixer_AdvanceSources(m_device, kMixFrames);
    }

    // Mixes and passes until `done` holds; false when the budget ran out.
    template <typename Done> bool RunUntil(int index, Done done)
    {
        for (int i = 0; i < kPassBudget; ++i)
        {
            if (done())
                return true;
            Mix();
            G(index).Pass();
        }
        return done();
    }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    ALCdevice_null* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    ALCcontext* m_previousContext = nullptr;
    AudioEngineServices m_savedEngine{};
    AudioVoiceServices m_savedVoice{};
    std::vector<CSoundAsset*> m_sounds;
};

} // namespace oggsynctest

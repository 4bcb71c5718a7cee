// The base of the Ogg layer's test fixtures: the engine's mixer on a null
// device with its own context, the audio engine reset with the Ogg members
// wired and a pool of sources, the console captured, compressed sounds the
// test makes (freed with the fixture) and a block mixed by hand.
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
#include "Files/Sound/ZkOpenAL/ALCdevice_null.h"
#include "Files/Sound/ZkOpenAL/ALu.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"

constexpr uint32_t kOggTestMixFrames = 1600;

class OggMixerFixture : public ::testing::Test
{
  protected:
    // The device, its context and the engine with `sources` pooled sources.
    void StartMixer(int sources)
    {
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        m_device = new ALCdevice_null();
        Mixer_SetupDevice(m_device);
        m_previousContext = alcGetCurrentContext();
        m_context = alcCreateContext(m_device, nullptr);
        alcMakeContextCurrent(m_context);
        alGetError();
        m_savedEngine = Audio_EngineServices();
        m_savedVoice = AudioVoice_Services();
        Audio_SetEngineServices(nullptr);
        AudioVoice_SetServices(nullptr);
        Audio_ResetForTest();
        Wire_AudioOggMembers();
        Audio_CreateSources(sources);
    }

    // The reverse, once the Ogg player is shut down: the sounds, the engine,
    // the context, the device and the console.
    void StopMixer()
    {
        for (CSoundAsset* sound : m_sounds)
            CSoundAsset_Delete(sound);
        m_sounds.clear();
        Audio_ResetForTest();
        Audio_SetEngineServices(&m_savedEngine);
        AudioVoice_SetServices(&m_savedVoice);
        alcMakeContextCurrent(m_previousContext);
        alcDestroyContext(m_context);
        delete m_device;
        alGetError();
        g_pConsole = m_savedConsole;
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

    // Mixes one block of the device; keeps the output when asked.
    void Mix(std::vector<int16_t>* keep = nullptr)
    {
        std::vector<int16_t> block(kOggTestMixFrames * 2, 0);
        Mixer_MixSources(m_device, block.data(), kOggTestMixFrames, MIXER_MIX_RAMPED);
        Mixer_AdvanceSources(m_device, kOggTestMixFrames);
        if (keep != nullptr)
            keep->insert(keep->end(), block.begin(), block.end());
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

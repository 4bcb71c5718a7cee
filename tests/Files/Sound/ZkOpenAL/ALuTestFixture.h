// A current mixer context on a device that never runs a thread, so that a
// test drives the mixer's updates itself and reads the blocks they produce.
#pragma once
#include "Files/Sound/ZkOpenAL/ALu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

// A device whose operations do nothing: the test calls the mixer directly.
struct ManualMixDevice : ALCdevice_struct
{
    // Starting playback starts nothing, so no other thread mixes while a test looks at sources,
    // buffers or the output.
    void openPlayback() override {}
    void closePlayback() override {}
    void resetPlayback() override {}
    void startPlayback() override {}
    void stopPlayback() override {}
    // Empty locks are enough only because the test's own thread does all the mixing. A device with
    // a mixing thread cannot share this shortcut.
    void lock() override {}
    void unlock() override {}
    void openRecording() override {}
    void closeRecording() override {}
    void startRecording() override {}
    void stopRecording() override {}
    void readSamples(void*, int) override {}
    int availableSamples() override { return 0; }
};

class ALuTest : public ::testing::Test
{
  protected:
    // Frames in one update, a thirtieth of a second at 48000 Hz, the default rate of MakeMono16.
    static constexpr uint32_t kBlock = 1600;

    void SetUp() override
    {
        m_previous = alcGetCurrentContext();
        m_device = new ManualMixDevice();
        // The device is set up before a context is created on it, and the context is made current
        // before a test runs, because the al calls act on the current context.
        Mixer_SetupDevice(m_device);
        m_context = alcCreateContext(m_device, nullptr);
        alcMakeContextCurrent(m_context);
        // These clocks are global and outlive a test, so each test starts them from zero.
        g_LastMixTime.store(0);
        g_AudioFrameTime.store(0);
        alGetError();
    }

    void TearDown() override
    {
        // The order matters: the context stops being current before it is destroyed, and the
        // device goes last because the context was created on it.
        alcMakeContextCurrent(m_previous);
        alcDestroyContext(m_context);
        delete m_device;
        g_LastMixTime.store(0);
        alGetError();
    }

    // A buffer over bytes the fixture keeps alive for the whole test.
    ALuint MakeBuffer(ALenum format, std::vector<uint8_t> bytes, ALsizei frequency)
    {
        m_data.push_back(std::move(bytes));
        ALuint name = 0;
        alGenBuffers(1, &name);
        alBufferData(name, format, m_data.back().data(), static_cast<ALsizei>(m_data.back().size()), frequency);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        return name;
    }

    template <typename T> static std::vector<uint8_t> Bytes(const std::vector<T>& samples)
    {
        std::vector<uint8_t> bytes(samples.size() * sizeof(T));
        // Copies the samples in the byte order of the host.
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return bytes;
    }

    ALuint MakeMono16(const std::vector<int16_t>& samples, ALsizei frequency = 48000)
    {
        return MakeBuffer(AL_FORMAT_MONO16, Bytes(samples), frequency);
    }

    ALuint MakeSource()
    {
        ALuint name = 0;
        alGenSources(1, &name);
        return name;
    }

    // A source playing `buffer` statically.
    ALuint PlayStatic(ALuint buffer, float pitch = 1.0f, bool looping = false, bool flat = false)
    {
        const ALuint source = MakeSource();
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcef(source, AL_PITCH, pitch);
        alSourcei(source, AL_LOOPING, looping ? 1 : 0);
        alSourcei(source, AL_ZK_NO_SPATIALISE, flat ? 1 : 0);
        alSourcePlay(source);
        // The error word keeps the first error until it is read, so this one check covers the
        // calls above, including the creation of the source.
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        return source;
    }

    // One update: mix `frames` frames, then advance by them.
    std::vector<int16_t> Update(uint32_t frames = kBlock)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
        // Mixing reads the play positions and advancing moves them by the same number of frames.
        // Advancing first would drop the start of the sound from the block.
        Mixer_MixSources(m_device, out.data(), frames, MIXER_MIX_RAMPED);
        Mixer_AdvanceSources(m_device, frames);
        return out;
    }

    MixerSource* Source(ALuint name) { return Mixer_FindSource(m_context, name); }

    ALint State(ALuint source)
    {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }

    ManualMixDevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    ALCcontext* m_previous = nullptr;
    // Members are destroyed after TearDown, so the bytes outlive the context and its buffers. A
    // deque also leaves its earlier elements in place when another is added.
    std::deque<std::vector<uint8_t>> m_data;
};

// A fresh mixer context, current for the length of one test, with the error
// word cleared before and after.
#pragma once
#include "Files/Sound/ZkOpenAL/ALbuffer.h"
#include "Files/Sound/ZkOpenAL/ALsource.h"
#include "Platform/MemoryManager.h"
#include <gtest/gtest.h>

// Blocks held through the engine allocator (C-heap blocks and bucket
// elements): equal before and after a piece of code that frees all it takes.
inline int64_t MixerLiveAllocations()
{
    constexpr int kBucketClasses = 8;
    int64_t live = MemoryManager_GetBlockCount();
    for (int i = 0; i < kBucketClasses; ++i)
        live += MemoryManager_GetBucketInfo(i).used;
    return live;
}

class MixerContextFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_previous = alcGetCurrentContext();
        m_context = alcCreateContext(nullptr, nullptr);
        alcMakeContextCurrent(m_context);
        alGetError();
    }

    void TearDown() override
    {
        alcMakeContextCurrent(m_previous);
        alcDestroyContext(m_context);
        alGetError();
    }

    ALuint GenSource()
    {
        ALuint name = 0;
        alGenSources(1, &name);
        return name;
    }

    ALuint GenBuffer()
    {
        ALuint name = 0;
        alGenBuffers(1, &name);
        return name;
    }

    MixerSource* Source(ALuint name) { return Mixer_FindSource(m_context, name); }
    MixerBuffer* Buffer(ALuint name) { return Mixer_FindBuffer(m_context, name); }

    ALint SourceInt(ALuint name, ALenum param)
    {
        ALint value = -12345;
        alGetSourcei(name, param, &value);
        return value;
    }

    ALfloat SourceFloat(ALuint name, ALenum param)
    {
        ALfloat value = -12345.0f;
        alGetSourcef(name, param, &value);
        return value;
    }

    ALCcontext* m_context = nullptr;
    ALCcontext* m_previous = nullptr;
};

// MixerBuffer: sample data handed to the mixer by reference.
#pragma once
#include "Files/Sound/ZkOpenAL/ALc.h"
#include <cstdint>

constexpr uint32_t MIXER_BUFFER_OWNS_DATA = 1u << 0; // flags: data freed with the buffer
constexpr const char* MIXER_BUFFER_DEFAULT_LABEL = "test";

struct MixerBuffer
{
    MixerBuffer* next = nullptr; // context's buffer list
    MixerBuffer* previous = nullptr;
    MixerBuffer* nextInQueue = nullptr; // one pair of queue links: at most one queue at a time
    MixerBuffer* previousInQueue = nullptr;
    const void* data = nullptr; // the caller's memory unless MIXER_BUFFER_OWNS_DATA
    int32_t size = 0;           // bytes
    ALenum format = 0;
    int32_t frequency = 0;  // Hz, not validated
    ALenum formatCopy = 0;  // not read by mixing
    int32_t sizeCopy = 0;   // not read by mixing
    int32_t frameSize = 0;  // bytes per frame
    int32_t loopStart = 0;  // frames; 0 after alBufferData
    int32_t frameCount = 0; // also the loop end
    int32_t inUseCount = 0; // no operation raises it
    uint32_t flags = 0;
    ALuint name = 0;
    const char* label = MIXER_BUFFER_DEFAULT_LABEL;
};

// Linear walk of the context's buffer list; null when not there. The caller
// holds the context mutex.
MixerBuffer* Mixer_FindBuffer(ALCcontext_struct* context, ALuint name);
// Frees every buffer record of the context (and the data the buffers own).
void Mixer_FreeBuffers(ALCcontext_struct* context);

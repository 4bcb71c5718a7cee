// MixerSource: one AL source of a context, and the source lookups the mixer
// shares with the AL functions.
#pragma once
#include "Files/Sound/ZkOpenAL/ALc.h"
#include <cfloat>
#include <cstdint>

constexpr ALenum MIXER_DEFAULT_SOURCE_DISTANCE_MODEL = AL_INVERSE_DISTANCE_CLAMPED;
constexpr float MIXER_MIN_PITCH = 0.001f; // smaller pitches are stored as this
constexpr float MIXER_MAX_CONE_ANGLE = 360.0f;
constexpr uint32_t MIXER_FRACTION_BITS = 14; // position fraction: 0..16383
constexpr uint32_t MIXER_FRACTION_ONE = 1u << MIXER_FRACTION_BITS;

struct MixerSource
{
    MixerSource* next = nullptr; // context's source list (or free list)
    MixerSource* previous = nullptr;
    MixerBuffer* queueHead = nullptr;
    MixerBuffer* queueTail = nullptr;
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    uint32_t listenerMask = MIXER_DEFAULT_LISTENER_MASK;
    ALuint name = 0;
    ALenum state = AL_INITIAL;
    uint8_t changed = 0;  // set by alSourcef and AL_SOURCE_RELATIVE; not read
    uint8_t firstMix = 0; // set by play, cleared by the next mix
    uint8_t noSpatialise = 0;
    float channelGains[MIXER_MAX_CHANNELS] = {}; // gains of the last mix
    float pitchFactor = 0.0f;                    // pitch step of the last mix
    int64_t startTime = 0;                       // engine clock µs, set by play
    uint32_t framesMixedThisUpdate = 0;
    float pitch = 1.0f;
    float appliedGain = 1.0f; // each mix copies the gain here; AL_GAIN reads this
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = MIXER_MAX_CONE_ANGLE;
    float coneOuterAngle = MIXER_MAX_CONE_ANGLE;
    float referenceDistance = 1.0f;
    float maxDistance = FLT_MAX;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    uint8_t sourceRelative = 0;
    uint8_t looping = 0;
    ALenum distanceModel = MIXER_DEFAULT_SOURCE_DISTANCE_MODEL;
    uint32_t positionFrames = 0;
    uint32_t positionFraction = 0; // MIXER_FRACTION_BITS fractional bits
    float dopplerScale = 1.0f;
    MixerBuffer* currentBuffer = nullptr;
    ALenum sourceType = AL_UNDETERMINED; // never changed
    float unusedFloat = 0.0f;            // nothing sets or reads it
    float unusedFloat2 = 1.0f;           // not read
    uint8_t unusedByte = 1;              // not read
    float effectivePitchFactor = 0.0f;   // the doppler factor of the last mix
};

// Linear walk of the context's source list (not the free list); null when
// the name is not there. The caller holds the context mutex.
MixerSource* Mixer_FindSource(ALCcontext_struct* context, ALuint name);
// Frees every source record of the context, live and deleted (context teardown).
void Mixer_FreeSources(ALCcontext_struct* context);

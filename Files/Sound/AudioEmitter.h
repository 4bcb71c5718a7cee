// Emitters and the listener: points in space that voices follow, the single
// hearing point whose gain is the master gain, the falloff models and the
// listener masks. The mixer computes the attenuation from the source values
// set here; this module decides what reaches the sources and when.
#pragma once

#include <cstdint>

struct CAudioVoice;

constexpr float kEmitterFalloffReference = 100.0f;
constexpr float kEmitterFalloffMaximum = 100000.0f;
constexpr float kEmitterFalloffFactor = 1.0f;
constexpr int32_t kEmitterTableGrowth = 8;
constexpr int32_t kListenerOnly = 0; // the one listener index there is
constexpr int32_t kListenerCount = 1;
constexpr int32_t kFalloffModelCount = 9; // models 0 .. 8
constexpr int32_t kFalloffUnknownConstant = -1;
constexpr int32_t kListenerNeutralMask = 1; // answered for anything that has no mask

struct CAudioEmitter
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    uint8_t active = 0;
    float falloffReference = kEmitterFalloffReference;
    float falloffMaximum = kEmitterFalloffMaximum;
    float falloffFactor = kEmitterFalloffFactor;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    // The voices that play on it; a slot may be empty. Engine allocator.
    // A voice sits in this list exactly while its emitter field points here,
    // so freeing a voice can always take it out and no slot outlives it.
    CAudioVoice** voices = nullptr;
    int32_t voiceCount = 0;

    CAudioEmitter() = default;
    ~CAudioEmitter();
    CAudioEmitter(const CAudioEmitter&) = delete;
    CAudioEmitter& operator=(const CAudioEmitter&) = delete;

    // The voice joins: it takes the emitter and the emitter's mask, and the
    // first empty slot (or one of a voice no longer active); the list grows
    // by one when there is none.
    void AddVoice(CAudioVoice* voice);
    // Empties the voice's slot and takes the emitter from the voice; a voice
    // not in the list changes nothing.
    void RemoveVoice(CAudioVoice* voice);
    // Initial values (the voice list is kept).
    void Reset();
};

struct AudioListener
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float at[3] = {0.0f, 0.0f, -1.0f};
    float up[3] = {0.0f, 0.0f, 1.0f};
    float gain = 1.0f; // the master gain
};
// Null until the engine's start-up makes it.
extern AudioListener* g_pAudioListener;

// ---- Emitters -----------------------------------------------------------------
int32_t Audio_CreateEmitter();
// The emitter slots that hold a record, active or freed (a freed record
// waits there for the next emitter).
int32_t Audio_EmitterCount();
void Audio_FreeEmitter(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
void Audio_EmitterPosition(int32_t emitter, float x, float y, float z);
void Audio_EmitterVelocity(int32_t emitter, float vx, float vy, float vz);
// Writes three floats (0, 0, 0 for a bad index or while the engine is off).
void Audio_EmitterGetPosition(int32_t emitter, float out[3]);
void Audio_EmitterGetVelocity(int32_t emitter, float out[3]);
void Audio_EmitterGain(int32_t emitter, float gain);
float Audio_EmitterGetGain(int32_t emitter);
void Audio_EmitterPitch(int32_t emitter, float pitch);
float Audio_EmitterGetPitch(int32_t emitter);
void Audio_EmitterFalloff(int32_t emitter, float reference, float maximum, float factor);
int32_t Audio_EmitterGetListenerMask(int32_t emitter);
void Audio_EmitterSetListenerMask(int32_t emitter, int32_t mask);
// The active emitter with that index, or null.
CAudioEmitter* Audio_GetEmitter(int32_t emitter);

// ---- Listener masks -------------------------------------------------------------
int32_t Audio_GetListenerMask();
void Audio_SetListenerMask(int32_t mask);
int32_t Audio_SoundGetListenerMask(int32_t handle);
void Audio_SoundSetListenerMask(int32_t handle, int32_t mask);

// ---- The listener -----------------------------------------------------------------
void Audio_ListenerPosition(int32_t listener, double x, double y, double z);
void Audio_ListenerVelocity(int32_t listener, double vx, double vy, double vz);
void Audio_ListenerOrientation(int32_t listener, double atX, double atY, double atZ, double upX, double upY,
                               double upZ);
int32_t Audio_ListenerGetData(int32_t listener);
void Audio_SetMasterGain(int32_t listener, double gain);
float Audio_GetMasterGain(int32_t listener);
int32_t Audio_ListenerInfo(int32_t listener);
int32_t Audio_ListenerCount();

// ---- Falloff models ---------------------------------------------------------------
void Audio_SetFalloffModel(int32_t model);
// The mixer constant of the current model; -1 (with a console line) for a
// number outside 0 .. 8.
int32_t Audio_FalloffConstant();

// ---- Engine steps -----------------------------------------------------------------
// Makes the listener record when there is none and gives it the start pose.
void AudioListener_Create();
// Hands position, velocity and orientation to the mixer (current context only).
void AudioListener_Apply();
// The per-frame emitter step: emitter values reach their voices' sources;
// voices that no longer play leave.
void AudioEmitter_TickAll();
// Empties every emitter's voice list (the emitters stay).
void AudioEmitter_ClearAllVoices();

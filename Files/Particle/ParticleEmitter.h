// Emitters: regions of a particle system from which particles of a type are
// made in bursts or a steady stream. An emitter's handle is its index in its
// system's emitter list; a destroyed emitter stays in the list, marked not in
// use, for the next new emitter to take. Main thread only.
//
// A bad system or emitter handle makes each operation a no-op (or -1 /
// false) unless its comment says otherwise.
#pragma once

#include <cstdint>

enum ParticleEmitterDistribution : int32_t
{
    kEmitterLinear = 0,
    kEmitterGaussian = 1,
    kEmitterInverseGaussian = 2,
};

enum ParticleEmitterShape : int32_t
{
    kEmitterRectangle = 0,
    kEmitterEllipse = 1,
    kEmitterDiamond = 2,
    kEmitterLine = 3,
};

// Zero-filled when created.
struct CPartEmitter
{
    uint8_t inUse;
    int32_t streamNumber;  // per step; 0 no stream; negative: one with chance 1 in -n
    float xMin;
    float xMax;
    float yMin;
    float yMax;
    int32_t distribution;
    int32_t shape;
    int32_t streamType;
};

// The first emitter not in use, else a new one at the end of the list; the
// slot gets a fresh record in use. -1 when the system does not exist.
int32_t ParticleEmitter_Create(int32_t system);
// Marks the emitter not in use; the record stays in the list.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
// Deletes every emitter record and the list.
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
// For an emitter in use: region, distribution, shape and stream zeroed.
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
// For an emitter in use.
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, int32_t shape, int32_t distribution, float xMin,
                               float xMax, float yMin, float yMax);
// Stores the stream of the emitter at that index, in use or not. Returns
// false, after one console line, when the system does not exist or the
// index lies outside the list.
bool ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
// The emitter record at that index of the list (in use or not), or null.
CPartEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter);

// Number of emitters in use over all systems.
int32_t ParticleEmitters_CountInUse();

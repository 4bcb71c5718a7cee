// Particle systems: containers of live particles with a drawing depth and
// offset and a list of emitters. A system's handle is its slot in one global
// table; a freed slot is taken by the next new system. Main thread only.
//
// Particles are kept in one contiguous array of records: the live ones
// first, oldest first; the records past the count are stale (or zero) and
// belong to the system until a new particle takes the slot.
#pragma once

#include "Files/Particle/Particle.h"

#include <cstdint>

struct CPartEmitter;

// Zero-filled when allocated.
struct CPartSystem
{
    int32_t particleCapacity;
    CPartParticle* particles;
    int32_t particleCount;
    int32_t emitterCount;
    CPartEmitter** emitters;
    uint8_t drawOldToNew;
    float depth;
    float x;  // offset added to every particle when drawn
    float y;
    uint8_t automaticUpdate;
    uint8_t automaticDraw;
    int32_t elementId;  // the system's particle element in the current room, -1 for none
    uint8_t destroyAtRoomEnd;
};

// The record of a system, or null for a handle outside the table or an
// empty slot.
CPartSystem* ParticleSystem_Get(int32_t system);
bool ParticleSystem_Exists(int32_t system);
// Number of occupied slots.
int32_t ParticleSystems_CountInUse();
// Number of slots, occupied or empty.
int32_t ParticleSystems_TableLength();

// Takes the first empty slot, else grows the table by one, and puts a
// zero-filled record with the defaults of ParticleSystem_ClearContents and
// no layer element (element id -1) there. Returns the index. This is the
// table half of making a system; placing it on a layer is the caller's.
int32_t ParticleSystem_NewRecord();
// Frees the particles, the emitters (each one in use lowers the global count
// of emitters in use) and sets the defaults: draw old to new, depth 0,
// offset (0, 0), automatic update and draw on. Keeps the element id and the
// destroy-at-room-end flag.
void ParticleSystem_ClearContents(int32_t system);
// ParticleSystem_ClearContents, then frees the record and empties the slot.
// It does not touch the system's layer element.
void ParticleSystem_FreeRecord(int32_t system);
// Frees every record and the table.
void ParticleSystems_FreeAll();

// Each stores its value in an existing system; a bad handle is ignored.
void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
void ParticleSystem_SetAutomaticUpdate(int32_t system, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t system, bool on);

// ---- Particles ----------------------------------------------------------------

// The array grows to count + kParticleArrayGrowth slots when it is full.
constexpr int32_t kParticleArrayGrowth = 100;

// Appends `number` particles of the type at (x, y); none when number <= 0.
// A bad system or type writes one console line and creates nothing.
void ParticleSystem_CreateParticles(int32_t system, int32_t type, int32_t number, float x, float y);
// The same, then gives each new particle the colour.
void ParticleSystem_CreateParticlesColour(int32_t system, int32_t type, uint32_t colour, int32_t number, float x,
                                          float y);
// Appends one particle; the creator bursts use.
void ParticleSystem_CreateParticle(int32_t system, int32_t type, float x, float y);
// Makes room for at least `slots` particle records (never shrinks); false
// when the array cannot hold that many.
bool ParticleSystem_Reserve(CPartSystem* s, int64_t slots);
// Frees the particle array; capacity and count 0.
void ParticleSystem_ClearParticles(int32_t system);
int32_t ParticleSystem_ParticleCount(int32_t system);

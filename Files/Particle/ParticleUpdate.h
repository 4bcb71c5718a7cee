// The per-step update of particle systems: ageing with step and death spawns,
// movement, appearance over life, and the emitters' streams and bursts.
// Main thread only.
#pragma once

#include <cstdint>

// Every existing system with automatic update set, in table order.
void ParticleSystem_UpdateAll();
// Step, move, appearance, then each emitter's stream; any existing system.
// The first three run as one pass over the particles that leaves them as the
// three passes one after the other would; a runtime error in it leaves the
// particles before the one raising it moved as well as aged.
void ParticleSystem_Update(int32_t system);

// Ages every particle, kills those that reached their lifetime (spawning
// their death particles) and spawns the step particles of the others; then
// moves the live ones to the front keeping their order. Particles spawned in
// the pass are aged in the same pass. A type whose step type is itself raises
// a runtime error; particles already dead are dropped on the next pass.
void ParticleSystem_Step(int32_t system);
void ParticleSystem_Move(int32_t system);
void ParticleSystem_UpdateAppearance(int32_t system);

// Direction (degrees, 0..360) and speed of the vector (vx, vy), y down. A
// zero vector leaves the direction as it is.
void Particle_VectorToDirectionSpeed(float* direction, float* speed, double vx, double vy);
// A triangle wave in [-1, 1] of the phase over the period.
double Particle_Wiggle(int64_t phase, int32_t period);

// A real in [0, 1) by the emitter distribution: linear, gaussian (clustered
// at 0.5) or inverse gaussian (clustered at 0 and 1).
double Particle_RandomByDistribution(int32_t distribution);
// Creates `number` particles of the type in the emitter's region; negative:
// one with chance 1 in -number.
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

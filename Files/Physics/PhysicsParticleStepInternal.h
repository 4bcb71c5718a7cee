// The parts of a particle step, shared by the step's files and their tests.
//
// A step works on particle velocities first (gravity, damping, pressure),
// then on the targets the velocities lead to (collisions with fixtures,
// rigid groups), and finally moves every particle to its target.
#pragma once

#include "Files/Physics/PhysicsParticlesInternal.h"

#include <vector>

// Water pressure: a pair closer than a diameter has the weight
// 1 - distance / diameter; a particle whose weights sum above the rest
// weight (the sum a particle has on the group-filling grid) pushes its
// neighbours away in proportion. The strength is a fraction of the speed
// that moves a particle one diameter in one step.
constexpr float kParticlePressureStrength = 0.05f;
constexpr float kParticleRestWeight = 1.0f;
constexpr float kParticleMaxWeight = 5.0f;
// Approaching neighbours lose this fraction of their approach speed times
// their weight, so that a liquid settles instead of ringing.
constexpr float kParticleContactDamping = 0.5f;
// No particle moves more than this many radii in one step, so that none
// can pass through a neighbour or a thin fixture.
constexpr float kParticleMaxRadiiPerStep = 2.0f;
// Collision passes over the fixtures near a particle (corners need two).
constexpr int kParticleCollisionPasses = 2;

// Two particles closer than a diameter.
struct PhysicsParticleContact
{
    int32_t a;
    int32_t b;
    float weight;  // 1 - distance / diameter
    b2Vec2 normal; // from a to b
};

// The pairs closer than a diameter, each once with a < b (a uniform grid of
// diameter-sized cells).
void PhysicsParticles_FindContacts(const CPhysicsParticleSystem::Storage* storage,
                                   std::vector<PhysicsParticleContact>* contacts);
// Applies pressure and contact damping to the velocities of the particles
// that move.
void PhysicsParticles_ApplyPressure(CPhysicsParticleSystem::Storage* storage,
                                    const std::vector<PhysicsParticleContact>& contacts, float timeStep);
// Keeps each target out of the fixtures of the world's bodies (sensors
// excepted), removes the velocity into their surfaces and pushes dynamic
// bodies back with the particle's lost momentum.
void PhysicsParticles_Collide(b2World* world, CPhysicsParticleSystem::Storage* storage, std::vector<b2Vec2>* targets);
// Moves each rigid group as one body: its particles take the group's linear
// and angular velocity, their targets the best rigid fit of the targets, and
// the group's transform follows.
void PhysicsParticles_MoveRigidGroups(CPhysicsParticleSystem::Storage* storage, std::vector<b2Vec2>* targets);

// A point's signed distance to a shape's child (negative inside) and the
// surface's outward normal there. False when the shape has no surface near
// enough to tell.
bool PhysicsParticles_SurfaceDistance(const b2Shape* shape, int32_t child, const b2Transform& transform, b2Vec2 point,
                                      float* distance, b2Vec2* normal);

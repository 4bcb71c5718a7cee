// The parts of a particle step, shared by the step's files and their tests.
//
// A step works on particle velocities first (gravity, pressure, contact
// damping), then on the targets the velocities lead to (collisions with
// fixtures, rigid groups), and finally moves every particle to its target.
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
// The fraction of a pair's relative velocity, per unit of weight, that a
// viscous particle takes away at each step.
constexpr float kParticleViscosity = 0.25f;
// The strengths of the solvers below, the kit's defaults (the system keeps
// no way to change them). Speeds are in units of the critical speed, the
// diameter per step, and strengths "per step" take that share of the error
// away in one step.
constexpr float kParticleSpringStrength = 0.25f;         // a pair's distance, per step
constexpr float kParticleElasticStrength = 0.25f;        // a triad's shape, per step
constexpr float kParticlePowderStrength = 0.5f;          // powder repulsion, critical speeds
constexpr float kParticleTensilePressureStrength = 0.1f; // surface tension's pressure, critical speeds
constexpr float kParticleTensileNormalStrength = 0.2f;   // surface tension's smoothing, critical speeds
constexpr float kParticleEjectionStrength = 0.5f;        // out of solid groups, per step
constexpr float kParticleColourMixingStrength = 0.5f;    // of the colour difference, per contact and step
// Powder particles repel from the weight a pair has on the group-filling
// grid (1 - stride) on: closer than that, they push apart.
constexpr float kParticlePowderMinWeight = 1.0f - kParticleStride;
// No particle moves more than this many radii in one step, so that none
// can pass through a neighbour or a thin fixture.
constexpr float kParticleMaxRadiiPerStep = 2.0f;
// Collision passes over the fixtures near a particle (corners need two).
constexpr int kParticleCollisionPasses = 2;

// The pairs closer than a diameter, each once with a < b (a uniform grid of
// diameter-sized cells).
void PhysicsParticles_FindContacts(const CPhysicsParticleSystem::Storage* storage,
                                   std::vector<PhysicsParticleContact>* contacts);
// The same, sorting the particles in `proxies` (refilled; its capacity is
// kept for the next search).
void PhysicsParticles_FindContacts(const CPhysicsParticleSystem::Storage* storage,
                                   std::vector<PhysicsParticleContact>* contacts,
                                   std::vector<PhysicsParticleCellProxy>* proxies);
// The non-sensor fixtures whose boxes overlap `box` (the vector is
// cleared first).
void PhysicsParticles_GatherFixtures(b2World* world, const b2AABB& box, std::vector<b2Fixture*>* fixtures);
// Every particle's contacts with the fixtures of the world's bodies (none
// without a world); `fixtures` holds each particle's nearby fixtures in turn.
void PhysicsParticles_FindBodyContacts(b2World* world, const CPhysicsParticleSystem::Storage* storage,
                                       std::vector<PhysicsParticleBodyContact>* contacts,
                                       std::vector<b2Fixture*>* fixtures);
// Applies pressure and viscosity to the velocities of the particles that
// move. Powder particles add no pressure of their own.
void PhysicsParticles_ApplyPressure(CPhysicsParticleSystem::Storage* storage,
                                    const std::vector<PhysicsParticleContact>& contacts, float timeStep);
// Adds -change to a's velocity and change to b's, leaving wall particles
// still: the way every pair force acts.
inline void PhysicsParticles_PushPair(CPhysicsParticleSystem::Storage* storage, int32_t a, int32_t b, b2Vec2 change)
{
    if ((storage->flags[size_t(a)] & kParticleWall) == 0)
        storage->velocities[size_t(a)] -= change;
    if ((storage->flags[size_t(b)] & kParticleWall) == 0)
        storage->velocities[size_t(b)] += change;
}
// Powder particles closer than the grid spacing to a neighbour or a
// fixture are pushed away from it (PhysicsParticlePowder.cpp).
void PhysicsParticles_ApplyPowder(CPhysicsParticleSystem::Storage* storage,
                                  const std::vector<PhysicsParticleContact>& contacts,
                                  const std::vector<PhysicsParticleBodyContact>& bodyContacts, float timeStep);
// Surface tension between tensile particles (PhysicsParticleTensile.cpp).
void PhysicsParticles_ApplyTension(CPhysicsParticleSystem::Storage* storage,
                                   const std::vector<PhysicsParticleContact>& contacts, float timeStep);
// Elastic triads turn back toward the shapes they were made with
// (PhysicsParticleElastic.cpp).
void PhysicsParticles_ApplyElasticity(CPhysicsParticleSystem::Storage* storage, float timeStep);
// Spring pairs pull back toward the distances they were made with
// (PhysicsParticleSpring.cpp).
void PhysicsParticles_ApplySprings(CPhysicsParticleSystem::Storage* storage, float timeStep);
// Solid groups push the particles of other groups out of their volume
// (PhysicsParticleSolid.cpp).
void PhysicsParticles_EjectFromSolids(CPhysicsParticleSystem::Storage* storage,
                                      const std::vector<PhysicsParticleContact>& contacts, float timeStep);
// Colour-mixing neighbours exchange colour (PhysicsParticleColourMixing.cpp).
void PhysicsParticles_MixColours(CPhysicsParticleSystem::Storage* storage,
                                 const std::vector<PhysicsParticleContact>& contacts);
// Fixtures hold back particles sliding along them, by the fixture's
// friction (PhysicsParticleFriction.cpp).
void PhysicsParticles_ApplyFriction(CPhysicsParticleSystem::Storage* storage,
                                    const std::vector<PhysicsParticleBodyContact>& bodyContacts, float timeStep);
// Takes part of the closing speed out of every contact (the system's
// damping); dynamic bodies get the particles' lost momentum.
void PhysicsParticles_ApplyContactDamping(CPhysicsParticleSystem::Storage* storage,
                                          const std::vector<PhysicsParticleContact>& contacts,
                                          const std::vector<PhysicsParticleBodyContact>& bodyContacts);
// Keeps each target out of the fixtures of the world's bodies (sensors
// excepted), removes the velocity into their surfaces and pushes dynamic
// bodies back with the particle's lost momentum. `fixtures` holds each
// particle's nearby fixtures in turn.
void PhysicsParticles_Collide(b2World* world, CPhysicsParticleSystem::Storage* storage, std::vector<b2Vec2>* targets,
                              std::vector<b2Fixture*>* fixtures);
// Moves each rigid group as one body: its particles take the group's linear
// and angular velocity, their targets the best rigid fit of the targets, and
// the group's transform follows.
void PhysicsParticles_MoveRigidGroups(CPhysicsParticleSystem::Storage* storage, std::vector<b2Vec2>* targets);

// A point's signed distance to a shape's child (negative inside) and the
// surface's outward normal there. False when the shape has no surface near
// enough to tell.
bool PhysicsParticles_SurfaceDistance(const b2Shape* shape, int32_t child, const b2Transform& transform, b2Vec2 point,
                                      float* distance, b2Vec2* normal);

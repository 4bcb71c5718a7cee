// The particle system's storage, shared by its files (the system itself, its
// step and its tests).
#pragma once

#include "Files/Physics/PhysicsParticles.h"

#include <vector>

struct CPhysicsParticleSystem::Storage
{
    // Parallel arrays, one entry per particle.
    std::vector<uint32_t> flags;
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<PhysicsParticleColour> colours;
    std::vector<int32_t> userData;
    std::vector<PhysicsParticleGroup*> groupOf; // null: no group

    int32_t maxCount = kParticleDefaultMaxCount;
    float radius = kParticleDefaultRadius;
    float density = kParticleDefaultDensity;
    float damping = kParticleDefaultDamping;
    float gravityScale = kParticleDefaultGravityScale;

    // Every group record the system owns, released or not yet.
    std::vector<PhysicsParticleGroup*> groups;
};

// Removes the marked (zombie) particles, keeping the order of the others and
// the groups' ranges contiguous.
void PhysicsParticles_RemoveMarked(CPhysicsParticleSystem::Storage* storage);
// A particle's mass: density x (stride x diameter)^2.
float PhysicsParticles_Mass(const CPhysicsParticleSystem::Storage* storage);
// The storage's rules: every array has one entry per particle; every group's
// range lies within the particles, and each particle of it names the group.
// Null when they hold, else the first rule found broken.
const char* PhysicsParticles_Validate(const CPhysicsParticleSystem::Storage* storage);

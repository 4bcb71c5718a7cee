// The particle step's test world: a kit world (gravity 10 m/s^2 downwards,
// +y) with a particle system, stepped as a world update steps them (the
// particles, then the bodies), and small helpers to fill it.
#pragma once

#include "Files/Physics/PhysicsParticleStepInternal.h"
#include "tests/Files/Physics/PhysicsKitTestWorld.h"

#include <memory>

namespace particlestep
{

constexpr float kStep = 1.0f / 60.0f;

class ParticleStepWorld : public PhysicsKitWorld
{
  public:
    void SetUp() override
    {
        PhysicsKitWorld::SetUp();
        particles = std::make_unique<CPhysicsParticleSystem>(world);
    }

    void TearDown() override
    {
        particles.reset();
        PhysicsKitWorld::TearDown();
    }

    // Whole world steps, as a world update runs them.
    void StepBoth(int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            particles->StepWorld(kStep, 8, 3);
            PhysicsKit_ClearForces(world);
        }
    }

    int32_t Add(b2Vec2 position, uint32_t flags = kParticleWater, b2Vec2 velocity = b2Vec2(0.0f, 0.0f),
                int32_t userData = 0, PhysicsParticleColour colour = {})
    {
        PhysicsParticleDef definition{};
        definition.flags = flags;
        definition.position = position;
        definition.velocity = velocity;
        definition.userData = userData;
        definition.colour = colour;
        return particles->CreateParticle(definition);
    }

    // A block of columns x rows particles from `corner`, `spacing` apart.
    void AddBlock(b2Vec2 corner, int columns, int rows, float spacing)
    {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                Add(corner + b2Vec2(spacing * static_cast<float>(x), spacing * static_cast<float>(y)));
    }

    // An open box: a floor whose top is at y = floorTop, and walls whose
    // inner faces are at x = -halfWidth and x = halfWidth.
    void Container(float halfWidth, float floorTop)
    {
        Box(b2_staticBody, b2Vec2(0.0f, floorTop + 0.5f), halfWidth + 1.0f, 0.5f);
        Box(b2_staticBody, b2Vec2(-halfWidth - 0.5f, floorTop - 5.0f), 0.5f, 5.0f);
        Box(b2_staticBody, b2Vec2(halfWidth + 0.5f, floorTop - 5.0f), 0.5f, 5.0f);
    }

    // A fresh system without gravity or damping, so that in one step only
    // the forces under test change velocities.
    void Quiet(float radius)
    {
        particles = std::make_unique<CPhysicsParticleSystem>(world);
        particles->SetGravityScale(0.0f);
        particles->SetDamping(0.0f);
        particles->SetRadius(radius);
    }

    PhysicsParticleGroup* Group(const b2Shape& shape, uint32_t flags, uint32_t groupFlags = 0u, float strength = 1.0f)
    {
        PhysicsParticleGroupDef definition{};
        definition.flags = flags;
        definition.groupFlags = groupFlags;
        definition.strength = strength;
        definition.shape = &shape;
        return particles->CreateGroup(definition);
    }

    // Moves a particle without a step (positions are the system's own).
    void Place(int32_t index, b2Vec2 position) { particles->m_storage->positions[size_t(index)] = position; }

    std::unique_ptr<CPhysicsParticleSystem> particles;
};

// The kit's weight of a contact between two points `distance` apart at that
// diameter, and the length of its normal: 1 - distance / diameter and 1,
// each through the fast inverse square root the kit measures them with
// (within 0.2 % of those).
struct KitContact
{
    float weight;
    float normal;
};

inline KitContact KitContactAt(float distance, float diameter)
{
    const float squared = distance * distance;
    const float inverse = PhysicsParticles_InverseSqrt(squared);
    return {1.0f - squared * inverse * (1.0f / diameter), distance * inverse};
}

} // namespace particlestep

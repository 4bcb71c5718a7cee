// The group paths of physics_bench: particle groups poured into the water
// path's container, each step one world step (the particles, then the kit's
// body step).
//
//   elastic  kElasticBlocks elastic blocks side by side, each a square of
//            kElasticBlockHalf half width filled on the group grid, their
//            bottoms kPourHeight above the floor: the triads' cost on top
//            of the water's. Measured: how far the blocks' radii of
//            gyration moved from those they were made with.
//   mixing   a red and a blue block of colour-mixing water side by side,
//            each kMixingBlockHalfWidth x kMixingBlockHalfHeight: the
//            colour exchange on top of the water's. Measured: the
//            particles that hold both red and blue.
#include "PhysicsBench.h"

#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace physicsbench
{
namespace
{

constexpr uint8_t kFull = 255;

PhysicsParticleGroup* PourBox(CPhysicsParticleSystem* system, uint32_t flags, b2Vec2 centre, b2Vec2 half,
                              PhysicsParticleColour colour)
{
    b2PolygonShape shape;
    shape.SetAsBox(half.x, half.y);
    PhysicsParticleGroupDef definition{};
    definition.flags = flags;
    definition.position = centre;
    definition.colour = colour;
    definition.strength = 1.0f;
    definition.shape = &shape;
    definition.destroyAutomatically = true;
    return system->CreateGroup(definition);
}

float Gyration(const CPhysicsParticleSystem& system, const PhysicsParticleGroup* group)
{
    const float mass = system.GroupMass(group);
    return mass > 0.0f ? std::sqrt(system.GroupInertia(group) / mass) : 0.0f;
}

bool PourElastic(CPhysicsParticleSystem* system, std::vector<PhysicsParticleGroup*>* groups)
{
    const float pitch = 2.0f * kContainerHalfWidth / float(kElasticBlocks);
    for (int32_t i = 0; i < kElasticBlocks; ++i)
    {
        const b2Vec2 centre(-kContainerHalfWidth + pitch * (float(i) + 0.5f), -kPourHeight - kElasticBlockHalf);
        PhysicsParticleGroup* group = PourBox(system, kParticleElastic, centre,
                                              b2Vec2(kElasticBlockHalf, kElasticBlockHalf), {0, kFull, 0, kFull});
        if (group == nullptr)
            return false;
        groups->push_back(group);
    }
    return true;
}

bool PourMixing(CPhysicsParticleSystem* system, std::vector<PhysicsParticleGroup*>* groups)
{
    const b2Vec2 half(kMixingBlockHalfWidth, kMixingBlockHalfHeight);
    const float y = -kPourHeight - kMixingBlockHalfHeight;
    const PhysicsParticleColour colours[2] = {{kFull, 0, 0, kFull}, {0, 0, kFull, kFull}};
    for (int32_t i = 0; i < 2; ++i)
    {
        const b2Vec2 centre((i == 0 ? -1.0f : 1.0f) * kMixingBlockHalfWidth, y);
        PhysicsParticleGroup* group = PourBox(system, kParticleColourMixing, centre, half, colours[i]);
        if (group == nullptr)
            return false;
        groups->push_back(group);
    }
    return true;
}

// The largest change of a block's radius of gyration, as a share of the
// radius it was made with.
float LargestShapeChange(const CPhysicsParticleSystem& system, const std::vector<PhysicsParticleGroup*>& groups,
                         const std::vector<float>& made)
{
    float largest = 0.0f;
    for (size_t i = 0; i < groups.size(); ++i)
        if (made[i] > 0.0f)
            largest = std::max(largest, std::fabs(Gyration(system, groups[i]) - made[i]) / made[i]);
    return largest;
}

int32_t BothColours(const CPhysicsParticleSystem& system)
{
    int32_t both = 0;
    for (int32_t i = 0; i < system.Count(); ++i)
        both += system.Colour(i).r != 0 && system.Colour(i).b != 0;
    return both;
}

} // namespace

bool RunGroups(GroupScene scene, int32_t steps, GroupResult* result)
{
    b2World* world = PhysicsKit_CreateWorld(b2Vec2(0.0f, kGravity));
    std::vector<PhysicsFixtureRecord*> records;
    bool built = world != nullptr && BuildContainer(world, &records);
    CPhysicsParticleSystem* system = nullptr;
    std::vector<PhysicsParticleGroup*> groups;
    if (built)
    {
        system = new CPhysicsParticleSystem(world);
        system->SetRadius(kWaterRadius);
        built = scene == GroupScene::Elastic ? PourElastic(system, &groups) : PourMixing(system, &groups);
    }
    if (built)
    {
        std::vector<float> made;
        for (const PhysicsParticleGroup* group : groups)
            made.push_back(Gyration(*system, group));
        const StepTimer timer;
        for (int32_t step = 0; step < steps; ++step)
        {
            system->StepWorld(kStepTime, kIterations, kIterations);
            PhysicsKit_ClearForces(world);
        }
        timer.Stop(steps, &result->water.timing);
        MeasureWater(system->PositionArray(), system->Count(), &result->water);
        result->shapeChange = LargestShapeChange(*system, groups, made);
        result->bothColours = BothColours(*system);
    }
    else
    {
        std::fprintf(stderr, "physics_bench: the %s scene could not be built\n",
                     scene == GroupScene::Elastic ? "elastic" : "mixing");
    }
    delete system;
    if (world != nullptr)
        PhysicsKit_DestroyWorld(world);
    for (PhysicsFixtureRecord* record : records)
        PhysicsKit_FreeFixtureRecord(record);
    return built;
}

} // namespace physicsbench

// The water path of physics_bench: water particles poured into a static
// container (PhysicsBench.h), the kit's world holding only the container's
// three boxes; each step is one world step of the particle system
// (StepWorld: the particles, then the kit's body step), as a world's
// sub-step runs them.
#include "PhysicsBench.h"

#include "Files/Physics/PhysicsKit.h"
#include "Files/Physics/PhysicsParticles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace physicsbench
{

// The boxes become fixtures of one static body. A false return can leave earlier records in
// `records`, so the caller frees that list on failure too.
bool BuildContainer(b2World* world, std::vector<PhysicsFixtureRecord*>* records)
{
    b2BodyDef definition;
    definition.type = b2_staticBody;
    b2Body* body = PhysicsKit_CreateBody(world, definition, nullptr);
    if (body == nullptr)
        return false;
    // Up is negative y. The floor's top face lies at y = 0 and the walls rise from it to
    // -kContainerHeight. The floor's half width includes both wall thicknesses, so its ends line
    // up with the walls' outer faces and leave no gap at the corners.
    const float outer = kContainerHalfWidth + 2.0f * kWallHalf;
    const float wallY = -kContainerHeight / 2.0f;
    const float wallX = kContainerHalfWidth + kWallHalf;
    const struct
    {
        b2Vec2 half;
        b2Vec2 centre;
    } parts[3] = {{{outer, kWallHalf}, {0.0f, kWallHalf}},
                  {{kWallHalf, kContainerHeight / 2.0f}, {-wallX, wallY}},
                  {{kWallHalf, kContainerHeight / 2.0f}, {wallX, wallY}}};
    for (const auto& part : parts)
    {
        // Corners go round the box in order, as a polygon outline needs; the body stays at the
        // origin, so they are also world coordinates.
        const b2Vec2 corners[4] = {
            part.centre + b2Vec2(-part.half.x, -part.half.y), part.centre + b2Vec2(part.half.x, -part.half.y),
            part.centre + b2Vec2(part.half.x, part.half.y), part.centre + b2Vec2(-part.half.x, part.half.y)};
        b2PolygonShape shape;
        PhysicsKit_SetPolygon(&shape, corners, 4);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.friction = kFriction;
        PhysicsFixtureRecord* record = PhysicsKit_CreateFixture(body, fixture, 1u, 0xFFFFFFFFu, 0);
        if (record == nullptr)
            return false;
        records->push_back(record);
    }
    return true;
}

namespace
{

// Stops at the first refused particle, leaving the earlier ones in the system.
bool Pour(CPhysicsParticleSystem* system, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        PhysicsParticleDef particle{};
        particle.flags = kParticleWater;
        particle.position = WaterStart(i);
        if (system->CreateParticle(particle) < 0)
            return false;
    }
    return system->Count() == count;
}

} // namespace

// Sorts the particles into columns by x, keeps the topmost one of each column, then reports the
// highest and lowest of those tops.
void MeasureWater(const b2Vec2* positions, int32_t count, WaterResult* result)
{
    const int32_t bins = int32_t(std::ceil(2.0f * kContainerHalfWidth / kSurfaceBin));
    std::vector<float> highest(size_t(bins), 0.0f);
    std::vector<bool> filled(size_t(bins), false);
    result->count = count;
    result->inside = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2Vec2 p = positions[i];
        // One particle radius of tolerance keeps particles pressed slightly into a wall or the
        // floor. A NaN coordinate fails these tests, so it never reaches the integer conversion
        // below.
        const bool inside = std::fabs(p.x) <= kContainerHalfWidth + kWaterRadius && p.y <= kWaterRadius &&
                            p.y >= -kContainerHeight - kWaterRadius;
        if (!inside)
            continue;
        ++result->inside;
        // The tolerance and the right edge can give an index outside the array. With a half width
        // of 1 and bins of 0.25 there are 8 bins, and x = 1 gives 8, clamped to 7.
        const int32_t bin = std::clamp(int32_t((p.x + kContainerHalfWidth) / kSurfaceBin), 0, bins - 1);
        if (!filled[size_t(bin)] || p.y < highest[size_t(bin)])
            highest[size_t(bin)] = p.y;
        filled[size_t(bin)] = true;
    }
    bool any = false;
    for (int32_t bin = 0; bin < bins; ++bin)
    {
        // An empty column would otherwise count as a surface at floor level.
        if (!filled[size_t(bin)])
            continue;
        const float y = highest[size_t(bin)];
        // Column tops of -1.0 and -0.8 give surfaceHigh -1.0 and surfaceLow -0.8.
        result->surfaceHigh = any ? std::min(result->surfaceHigh, y) : y;
        result->surfaceLow = any ? std::max(result->surfaceLow, y) : y;
        any = true;
    }
    if (!any)
        result->surfaceHigh = result->surfaceLow = 0.0f;
}

bool RunWater(int32_t count, int32_t steps, WaterResult* result)
{
    b2World* world = PhysicsKit_CreateWorld(b2Vec2(0.0f, kGravity));
    std::vector<PhysicsFixtureRecord*> records;
    // The null test comes first, so the container is never built in a missing world.
    bool built = world != nullptr && BuildContainer(world, &records);
    CPhysicsParticleSystem* system = nullptr;
    if (built)
    {
        system = new CPhysicsParticleSystem(world);
        system->SetRadius(kWaterRadius);
        built = Pour(system, count);
    }
    if (built)
    {
        // Started after pouring and stopped before measuring, so only the steps are timed.
        const StepTimer timer;
        for (int32_t step = 0; step < steps; ++step)
        {
            system->StepWorld(kStepTime, kIterations, kIterations);
            PhysicsKit_ClearForces(world);
        }
        timer.Stop(steps, &result->timing);
        result->timing.top = b2Vec2_zero;
        result->timing.awake = AwakeDynamicBodies(world);
        result->timing.events = 0;
        MeasureWater(system->PositionArray(), system->Count(), result);
    }
    else
    {
        std::fprintf(stderr, "physics_bench: the water scene of %d particles could not be built\n", count);
    }
    // The particle system was constructed on the world, so it goes first; the fixture records
    // outlast the world and its fixtures. This path also runs after a failed build, with whatever
    // was made by then.
    delete system;
    if (world != nullptr)
        PhysicsKit_DestroyWorld(world);
    for (PhysicsFixtureRecord* record : records)
        PhysicsKit_FreeFixtureRecord(record);
    return built;
}

} // namespace physicsbench

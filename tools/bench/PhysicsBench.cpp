// Physics benchmark: the pyramid of PhysicsBench.h (820 boxes on static
// ground), 1,000 steps of 1/60 s with 10 and 10 iterations, along three
// paths:
//
//   library  the rigid-body library called directly, with its own filter:
//            the floor the other two stand on;
//   kit      the physics kit alone (PhysicsKit_* only): its contact filter
//            over 32-bit records, a step and the force clearing per step;
//   layer    a world of the physics layer: instances bound through the
//            fixture binding (collision categories), each step one room
//            update with the body pass, write-back into the instances and
//            the replay of the contacts as collision events between the
//            box and ground objects (each event an empty compiled unit that
//            counts its calls);
//   water    2,000 and then 10,000 water particles poured into a static
//            container (PhysicsBenchWater.cpp), the same steps: the particle
//            system's cost beside the pyramid's;
//   elastic  about 2,000 particles in five elastic blocks dropped into the
//            same container (PhysicsBenchGroups.cpp): the triads' cost;
//   mixing   about 2,000 particles of colour-mixing water, a red and a
//            blue block side by side: the colour exchange's cost.
//
// Each path builds the scene afresh for every run and times only the steps,
// in the process's CPU time (and wall time beside it). Prints ms per step for
// every run, the best per path, and where the top box ended as a check that
// the scene stood. tools/bench/run-physics.sh runs it
// beside the same scene in LOVE 11.4.
//
// Usage: physics_bench [steps] [runs] [path]   (default 1000, 3 and all; path
// one of library, kit, layer, water, water2000, water10000, elastic, mixing,
// pyramid (the first three), all: to profile one path alone)
#include "PhysicsBench.h"

#include "Files/Physics/PhysicsKit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace physicsbench
{
namespace
{

double Milliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

} // namespace

StepTimer::StepTimer() : m_cpuStart(Milliseconds(CLOCK_PROCESS_CPUTIME_ID)), m_wallStart(Milliseconds(CLOCK_MONOTONIC))
{
}

void StepTimer::Stop(int32_t steps, RunResult* result) const
{
    result->msPerStep = (Milliseconds(CLOCK_PROCESS_CPUTIME_ID) - m_cpuStart) / double(steps);
    result->wallMsPerStep = (Milliseconds(CLOCK_MONOTONIC) - m_wallStart) / double(steps);
}

int32_t AwakeDynamicBodies(const b2World* world)
{
    int32_t awake = 0;
    for (const b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        if (body->GetType() == b2_dynamicBody && body->IsAwake())
            ++awake;
    }
    return awake;
}

namespace
{

constexpr int32_t kDefaultSteps = 1000;
constexpr int32_t kDefaultRuns = 3;
constexpr int32_t kWaterCounts[] = {2000, 10000};

b2BodyDef BodyAt(b2BodyType type, b2Vec2 position)
{
    b2BodyDef definition;
    definition.type = type;
    definition.position = position;
    return definition;
}

// The library alone.
RunResult RunLibrary(int32_t steps)
{
    b2World world(b2Vec2(0.0f, kGravity));
    b2PolygonShape ground;
    ground.SetAsBox(kGroundHalfWidth, kGroundHalfHeight);
    b2FixtureDef groundFixture;
    groundFixture.shape = &ground;
    groundFixture.friction = kFriction;
    const b2BodyDef groundBody = BodyAt(b2_staticBody, GroundCentre());
    world.CreateBody(&groundBody)->CreateFixture(&groundFixture);

    b2PolygonShape box;
    box.SetAsBox(kBoxHalf, kBoxHalf);
    b2FixtureDef boxFixture;
    boxFixture.shape = &box;
    boxFixture.density = kDensity;
    boxFixture.friction = kFriction;
    const b2Body* top = nullptr;
    for (int32_t row = 0; row < kPyramidWidth; ++row)
    {
        for (int32_t column = 0; column < kPyramidWidth - row; ++column)
        {
            const b2BodyDef definition = BodyAt(b2_dynamicBody, PyramidBoxCentre(row, column));
            b2Body* body = world.CreateBody(&definition);
            body->CreateFixture(&boxFixture);
            top = body;
        }
    }

    const StepTimer timer;
    for (int32_t step = 0; step < steps; ++step)
        world.Step(kStepTime, kIterations, kIterations);
    RunResult result{0.0, 0.0, top->GetPosition(), AwakeDynamicBodies(&world), 0};
    timer.Stop(steps, &result);
    return result;
}

// The kit alone.
RunResult RunKit(int32_t steps)
{
    b2World* world = PhysicsKit_CreateWorld(b2Vec2(0.0f, kGravity));
    std::vector<PhysicsFixtureRecord*> records;
    const auto bind = [&](b2Body* body, b2Vec2 half, float density)
    {
        const b2Vec2 corners[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
        b2PolygonShape shape;
        PhysicsKit_SetPolygon(&shape, corners, 4);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = density;
        fixture.friction = kFriction;
        // One category that collides with everything, as the library's
        // default filter has it.
        PhysicsFixtureRecord* record = PhysicsKit_CreateFixture(body, fixture, 1u, 0xFFFFFFFFu, 0);
        if (record != nullptr)
            records.push_back(record);
    };

    const b2BodyDef groundBody = BodyAt(b2_staticBody, GroundCentre());
    bind(PhysicsKit_CreateBody(world, groundBody, nullptr), b2Vec2(kGroundHalfWidth, kGroundHalfHeight), 0.0f);
    const b2Body* top = nullptr;
    for (int32_t row = 0; row < kPyramidWidth; ++row)
    {
        for (int32_t column = 0; column < kPyramidWidth - row; ++column)
        {
            b2Body* body = PhysicsKit_CreateBody(world, BodyAt(b2_dynamicBody, PyramidBoxCentre(row, column)), nullptr);
            bind(body, b2Vec2(kBoxHalf, kBoxHalf), kDensity);
            top = body;
        }
    }

    const StepTimer timer;
    for (int32_t step = 0; step < steps; ++step)
    {
        PhysicsKit_Step(world, kStepTime, kIterations, kIterations);
        PhysicsKit_ClearForces(world);
    }
    RunResult result{0.0, 0.0, top->GetPosition(), AwakeDynamicBodies(world), 0};
    timer.Stop(steps, &result);
    PhysicsKit_DestroyWorld(world);
    for (PhysicsFixtureRecord* record : records)
        PhysicsKit_FreeFixtureRecord(record);
    return result;
}

void Print(const char* path, int32_t run, const RunResult& result)
{
    std::printf("%-7s run %d: %.4f ms per step, wall %.4f (top box at %.3f, %.3f m; %d awake; %lld collision "
                "events)\n",
                path, run, result.msPerStep, result.wallMsPerStep, double(result.top.x), double(result.top.y),
                result.awake, static_cast<long long>(result.events));
}

void PrintGroups(const char* path, GroupScene scene, int32_t run, const GroupResult& result)
{
    std::printf("%s run %d: %.4f ms per step, wall %.4f (%d particles, %d inside; surface %.3f to %.3f m; ", path, run,
                result.water.timing.msPerStep, result.water.timing.wallMsPerStep, result.water.count,
                result.water.inside, double(result.water.surfaceHigh), double(result.water.surfaceLow));
    if (scene == GroupScene::Elastic)
        std::printf("radii of gyration changed by at most %.3f)\n", double(result.shapeChange));
    else
        std::printf("%d particles hold red and blue)\n", result.bothColours);
}

void PrintWater(int32_t run, const WaterResult& result)
{
    std::printf("water %d run %d: %.4f ms per step, wall %.4f (%d left, %d inside; surface %.3f to %.3f m)\n",
                result.count, run, result.timing.msPerStep, result.timing.wallMsPerStep, result.count, result.inside,
                double(result.surfaceHigh), double(result.surfaceLow));
}

int32_t Argument(int argc, char** argv, int index, int32_t fallback)
{
    if (argc <= index)
        return fallback;
    const long value = std::strtol(argv[index], nullptr, 10);
    return value > 0 && value <= 1000000 ? int32_t(value) : fallback;
}

} // namespace
} // namespace physicsbench

int main(int argc, char** argv)
{
    using namespace physicsbench;
    const int32_t steps = Argument(argc, argv, 1, kDefaultSteps);
    const int32_t runs = Argument(argc, argv, 2, kDefaultRuns);
    const char* only = argc > 3 ? argv[3] : "all";
    const auto runsPath = [only](const char* path)
    {
        const bool pyramid =
            std::strcmp(only, "pyramid") == 0 &&
            (std::strcmp(path, "library") == 0 || std::strcmp(path, "kit") == 0 || std::strcmp(path, "layer") == 0);
        return pyramid || std::strcmp(only, "all") == 0 || std::strcmp(only, path) == 0;
    };
    const auto runsWater = [&](int32_t count)
    {
        char name[32];
        std::snprintf(name, sizeof name, "water%d", count);
        return runsPath("water") || std::strcmp(only, name) == 0;
    };
    const struct
    {
        const char* path;
        GroupScene scene;
    } groupPaths[2] = {{"elastic", GroupScene::Elastic}, {"mixing", GroupScene::Mixing}};
    if (!runsPath("library") && !runsPath("kit") && !runsPath("layer") && !runsWater(kWaterCounts[0]) &&
        !runsWater(kWaterCounts[1]) && !runsPath("elastic") && !runsPath("mixing"))
    {
        std::fprintf(stderr,
                     "physics_bench: unknown path %s (library, kit, layer, water, water2000, water10000, elastic, "
                     "mixing, pyramid or all)\n",
                     only);
        return 2;
    }
    if (runsPath("library") || runsPath("kit") || runsPath("layer"))
        std::printf("pyramid of %d boxes, %d steps of 1/60 s, %d and %d iterations, %d runs\n", PyramidBoxCount(),
                    steps, kIterations, kIterations, runs);
    if (runsWater(kWaterCounts[0]) || runsWater(kWaterCounts[1]))
        std::printf("water particles of radius %.2f m in a container %.0f m wide, %d steps of 1/60 s, %d runs\n",
                    double(kWaterRadius), double(2.0f * kContainerHalfWidth), steps, runs);

    if (runsPath("elastic") || runsPath("mixing"))
        std::printf("particle groups of radius %.2f m in the same container, %d steps of 1/60 s, %d runs\n",
                    double(kWaterRadius), steps, runs);

    double bestLibrary = 0.0, bestKit = 0.0, bestLayer = 0.0;
    double bestWater[2] = {0.0, 0.0};
    double bestGroups[2] = {0.0, 0.0};
    const auto keep = [](double* best, double value)
    {
        if (*best == 0.0 || value < *best)
            *best = value;
    };
    for (int32_t run = 1; run <= runs; ++run)
    {
        if (runsPath("library"))
        {
            const RunResult library = RunLibrary(steps);
            Print("library", run, library);
            keep(&bestLibrary, library.msPerStep);
        }
        if (runsPath("kit"))
        {
            const RunResult kit = RunKit(steps);
            Print("kit", run, kit);
            keep(&bestKit, kit.msPerStep);
        }
        if (runsPath("layer"))
        {
            RunResult layer{};
            if (!RunLayer(steps, &layer))
                return 1;
            Print("layer", run, layer);
            keep(&bestLayer, layer.msPerStep);
        }
        for (int32_t i = 0; i < 2; ++i)
        {
            if (!runsWater(kWaterCounts[i]))
                continue;
            WaterResult water{};
            if (!RunWater(kWaterCounts[i], steps, &water))
                return 1;
            PrintWater(run, water);
            keep(&bestWater[i], water.timing.msPerStep);
        }
        for (int32_t i = 0; i < 2; ++i)
        {
            if (!runsPath(groupPaths[i].path))
                continue;
            GroupResult groups{};
            if (!RunGroups(groupPaths[i].scene, steps, &groups))
                return 1;
            PrintGroups(groupPaths[i].path, groupPaths[i].scene, run, groups);
            keep(&bestGroups[i], groups.water.timing.msPerStep);
        }
    }
    if (runsPath("library"))
        std::printf("library: best %.4f ms per step\n", bestLibrary);
    if (runsPath("kit"))
        std::printf("kit: best %.4f ms per step\n", bestKit);
    if (runsPath("layer"))
        std::printf("layer: best %.4f ms per step\n", bestLayer);
    for (int32_t i = 0; i < 2; ++i)
    {
        if (runsWater(kWaterCounts[i]))
            std::printf("water %d: best %.4f ms per step\n", kWaterCounts[i], bestWater[i]);
    }
    for (int32_t i = 0; i < 2; ++i)
    {
        if (runsPath(groupPaths[i].path))
            std::printf("%s: best %.4f ms per step\n", groupPaths[i].path, bestGroups[i]);
    }
    return 0;
}

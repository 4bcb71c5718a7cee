// particle_group_bench [RUNS [GROUP]]: the time to make elastic particle
// groups, the triangulation of their triads the main part of it. Each group
// (or only the one named GROUP) is made in a fresh particle system (no world)
// RUNS times (default 3); printed per group:
// the particles, the triads, a hash of the triads' corners in their order
// (FNV-1a over the indices, to compare with another solver's triads), and the
// best and median CPU milliseconds of one creation.
//
// The groups, at the origin, in metres and degrees:
//   strip        a box of half extents 511 x 2.5 turned 31 degrees, radius 1
//                (a grid of about 830,000 cells for 2,043 particles)
//   block        a box of 6 x 3, radius 0.2
//   block-turned the same box turned 31 degrees
//   disc         a circle of radius 5, radius 0.2
//   bar-turned   a box of 40 x 1 turned 31 degrees, radius 0.2
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Physics/PhysicsParticlesInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

constexpr int32_t kDefaultRuns = 3;

struct GroupCase
{
    const char* name;
    float radius;
    bool circle;
    float halfWidth; // or the circle's radius
    float halfHeight;
    float degrees;
};

const GroupCase kCases[] = {
    {"strip", 1.0f, false, 511.0f, 2.5f, 31.0f},      {"block", 0.2f, false, 6.0f, 3.0f, 0.0f},
    {"block-turned", 0.2f, false, 6.0f, 3.0f, 31.0f}, {"disc", 0.2f, true, 5.0f, 0.0f, 0.0f},
    {"bar-turned", 0.2f, false, 40.0f, 1.0f, 31.0f},
};

double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Made
{
    int32_t particles;
    size_t triads;
    uint64_t hash;
    double milliseconds;
};

Made MakeGroup(const GroupCase& c)
{
    CPhysicsParticleSystem system(nullptr);
    system.SetRadius(c.radius);
    b2CircleShape circle;
    b2PolygonShape box;
    circle.m_radius = c.halfWidth;
    box.SetAsBox(c.halfWidth, c.halfHeight);
    PhysicsParticleGroupDef definition{};
    definition.flags = kParticleElastic;
    definition.angle = c.degrees * b2_pi / 180.0f;
    definition.strength = 1.0f;
    definition.shape = c.circle ? static_cast<const b2Shape*>(&circle) : &box;
    const double start = CpuMilliseconds();
    system.CreateGroup(definition);
    const double milliseconds = CpuMilliseconds() - start;
    uint64_t hash = 1469598103934665603ULL;
    for (const PhysicsParticleTriad& triad : system.m_storage->triads)
        for (int32_t corner : {triad.a, triad.b, triad.c})
        {
            hash ^= uint32_t(corner);
            hash *= 1099511628211ULL;
        }
    return {system.Count(), system.m_storage->triads.size(), hash, milliseconds};
}

} // namespace

int main(int argc, char** argv)
{
    const int32_t runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    const char* only = argc > 2 ? argv[2] : nullptr;
    if (only != nullptr && std::none_of(std::begin(kCases), std::end(kCases),
                                        [only](const GroupCase& c) { return std::strcmp(only, c.name) == 0; }))
    {
        std::fprintf(stderr, "particle_group_bench: no group named %s\n", only);
        return 2;
    }
    for (const GroupCase& c : kCases)
    {
        if (only != nullptr && std::strcmp(only, c.name) != 0)
            continue;
        std::vector<double> times;
        Made made{};
        for (int32_t run = 0; run < runs; ++run)
        {
            made = MakeGroup(c);
            times.push_back(made.milliseconds);
        }
        std::sort(times.begin(), times.end());
        std::printf("%-13s particles %6d triads %6zu hash %016llx best %9.3f ms median %9.3f ms\n", c.name,
                    made.particles, made.triads, static_cast<unsigned long long>(made.hash), times.front(),
                    times[times.size() / 2]);
    }
    return 0;
}

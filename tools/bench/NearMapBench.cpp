// near_map_bench [--runs N] FILE...: the time of the particle triangulation
// on point sets, read near the points (only a triad's triangles wanted, as
// a group's creation or a join asks) and on the whole grid (every
// triangle). Each FILE is one point set in the near map's test rows' format
// (tests/Files/Physics/NearMapRows/README.md): the cell size, the wanted
// side in cells and the join's split, then one point a line. Each set is
// triangulated N times (default 3) each way, in turns; printed per set: its
// points and grid cells, the cells the near map read (the grid's again when
// it mapped the whole grid after all), whether its wanted triangles are the
// whole grid's, and the best and median CPU milliseconds of each way.
#include "Files/Physics/PhysicsParticlesInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kDefaultRuns = 3;
// The side the near map is given in cells: the wanted side widened as the
// triangulation widens it (PhysicsParticleTriangulation.cpp).
constexpr double kSideSpare = 1e-4;

struct PointSet
{
    float cell = 0.0f;
    PhysicsWantedTriangles wanted;
    std::vector<b2Vec2> points;
};

double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

bool Read(const char* path, PointSet* set)
{
    std::ifstream in(path);
    std::string cell;
    std::string side;
    if (!(in >> cell >> side >> set->wanted.split) || set->wanted.split < 0)
        return false;
    set->cell = std::strtof(cell.c_str(), nullptr);
    // The side in world units whose widening gives the file's side in cells.
    const double inCells = std::strtod(side.c_str(), nullptr);
    set->wanted.maxSide = float((inCells - kSideSpare) / (1.0 + kSideSpare) / double(1.0f / set->cell));
    std::string x;
    std::string y;
    while (in >> x >> y)
        set->points.push_back(b2Vec2(std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr)));
    return set->cell > 0.0f && set->points.size() >= 3 && set->wanted.split <= int32_t(set->points.size());
}

// The triangles with every side under the wanted one, across a join's
// groups, in their order.
std::vector<PhysicsParticleTriangle> Wanted(const PointSet& set, const std::vector<PhysicsParticleTriangle>& all)
{
    std::vector<PhysicsParticleTriangle> kept;
    const float limit = set.wanted.maxSide * set.wanted.maxSide;
    const int32_t split = set.wanted.split;
    for (const PhysicsParticleTriangle& t : all)
    {
        const int32_t before = int32_t(t[0] < split) + int32_t(t[1] < split) + int32_t(t[2] < split);
        bool keep = split <= 0 || (before > 0 && before < 3);
        for (size_t k = 0; k < 3 && keep; ++k)
        {
            const b2Vec2 d = set.points[size_t(t[k])] - set.points[size_t(t[(k + 1) % 3])];
            keep = b2Dot(d, d) < limit;
        }
        if (keep)
            kept.push_back(t);
    }
    return kept;
}

struct Times
{
    std::vector<double> runs;
    double Best() const { return *std::min_element(runs.begin(), runs.end()); }
    double Median() const
    {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv)
{
    int32_t runs = kDefaultRuns;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0)
    {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc)
    {
        std::fprintf(stderr, "usage: near_map_bench [--runs N] FILE...\n");
        return 2;
    }
    for (int k = first; k < argc; ++k)
    {
        PointSet set;
        if (!Read(argv[k], &set))
        {
            std::fprintf(stderr, "near_map_bench: cannot read a point set from %s\n", argv[k]);
            return 1;
        }
        Times near;
        Times whole;
        std::vector<PhysicsParticleTriangle> nearTriangles;
        std::vector<PhysicsParticleTriangle> wholeTriangles;
        PhysicsTriangulationWork work;
        for (int32_t run = 0; run < runs; ++run)
        {
            work = PhysicsTriangulationWork{};
            double start = CpuMilliseconds();
            PhysicsParticles_Triangulate(set.points, set.cell, &nearTriangles, kTriangulationClaimsPerCell, set.wanted,
                                         &work);
            near.runs.push_back(CpuMilliseconds() - start);
            start = CpuMilliseconds();
            PhysicsParticles_Triangulate(set.points, set.cell, &wholeTriangles, kTriangulationClaimsPerCell);
            whole.runs.push_back(CpuMilliseconds() - start);
        }
        PhysicsTriangulationWork wholeWork;
        PhysicsParticles_Triangulate(set.points, set.cell, &wholeTriangles, kTriangulationClaimsPerCell, {},
                                     &wholeWork);
        const bool same = Wanted(set, nearTriangles) == Wanted(set, wholeTriangles);
        std::printf("%s points %zu grid %lld cells near read %lld cells, %s; near best %.3f median %.3f ms; "
                    "whole best %.3f median %.3f ms\n",
                    argv[k], set.points.size(), static_cast<long long>(wholeWork.cells),
                    static_cast<long long>(work.cells), same ? "the whole grid's triads" : "OTHER TRIADS", near.Best(),
                    near.Median(), whole.Best(), whole.Median());
    }
    return 0;
}

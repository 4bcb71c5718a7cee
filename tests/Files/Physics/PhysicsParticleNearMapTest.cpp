// The triangulation of a grid with many cells for its points, read near the
// points when only the triangles of triads are wanted
// (PhysicsParticleNearMap.cpp): on a table of point sets (groups joined far
// apart at other scales, touching or not; a long group turned on the grid;
// ties on whole cells; a row denser than a cell; a dent whose wedge closes
// far out, where the whole grid is mapped after all; points sharing cells)
// it gives the wanted triangles of the whole grid's map, whether that map's
// claims run with a budget or without; its work follows the points, not the
// area between them; and a join of groups made at different radii far apart
// gains the triads across their contact that the whole grid's map gives.
#include "tests/Files/Physics/PhysicsParticleStepWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace particlestep
{
namespace
{

using Triangles = std::vector<PhysicsParticleTriangle>;

// The radius the tables' points are spaced for: the triangulation's cells
// are 0.75 radii, a group's particles 1.5 radii (two cells) apart and a
// triad's sides under 4 radii.
constexpr float kRadius = 0.1f;
constexpr float kCell = 0.75f * kRadius;
constexpr float kSpacing = 1.5f * kRadius;
constexpr float kMaxSide = 4.0f * kRadius;
// Cells the near map may find per point, on groups whose particles are
// neighbours: a band of 12 cells on either side of them. (A grid of the
// tables' sets has 128 to 40,000 cells per point.)
constexpr int64_t kMostCellsPerPoint = 64;

// Points on a grid of `spacing`, `columns` x `rows`, turned by `degrees`
// about `at`.
std::vector<b2Vec2> Lattice(int32_t columns, int32_t rows, float spacing, float degrees, b2Vec2 at)
{
    const b2Rot turn(degrees * b2_pi / 180.0f);
    std::vector<b2Vec2> points;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column)
            points.push_back(at + b2Mul(turn, b2Vec2(spacing * float(column), spacing * float(row))));
    return points;
}

std::vector<b2Vec2> Joined(std::vector<b2Vec2> a, const std::vector<b2Vec2>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The cells of the triangulation's grid over the points.
int64_t GridCells(const std::vector<b2Vec2>& points, float cellSize)
{
    b2Vec2 lower = points.front();
    b2Vec2 upper = points.front();
    for (b2Vec2 p : points)
    {
        lower = b2Min(lower, p);
        upper = b2Max(upper, p);
    }
    const float inverse = 1.0f / cellSize;
    return int64_t(1 + int32_t(inverse * (upper.x - lower.x))) * int64_t(1 + int32_t(inverse * (upper.y - lower.y)));
}

// The triangles a triad would take at `radius`: every side shorter than two
// diameters (as the triads measure them), and for a join, corners in both
// groups.
Triangles Wanted(const std::vector<b2Vec2>& points, const Triangles& triangles, const PhysicsWantedTriangles& wanted,
                 float radius = kRadius)
{
    Triangles kept;
    const float diameter = 2.0f * radius;
    const float limit = 2.0f * 2.0f * (diameter * diameter);
    for (const PhysicsParticleTriangle& t : triangles)
    {
        const int32_t before =
            int32_t(t[0] < wanted.split) + int32_t(t[1] < wanted.split) + int32_t(t[2] < wanted.split);
        if (wanted.split > 0 && (before == 0 || before == 3))
            continue;
        bool shortSides = true;
        for (size_t k = 0; k < 3; ++k)
        {
            const b2Vec2 d = points[size_t(t[k])] - points[size_t(t[(k + 1) % 3])];
            shortSides = shortSides && b2Dot(d, d) < limit;
        }
        if (shortSides)
            kept.push_back(t);
    }
    return kept;
}

struct PointSet
{
    std::string name;
    std::vector<b2Vec2> points;
    int32_t split; // the first point of the second group of a join; 0 for one group
    bool near;     // read near the points (else the whole grid is mapped after all)
};

// A row of `count` points two cells apart, turned by `degrees`, whose
// point `dent` sits `depth` (cell units) off the row, with two points far
// out on either side of the row.
std::vector<b2Vec2> DentedRow(int32_t count, float degrees, int32_t dent, float depth, float far)
{
    const b2Rot turn(degrees * b2_pi / 180.0f);
    std::vector<b2Vec2> points;
    for (int32_t k = 0; k < count; ++k)
        points.push_back(b2Mul(turn, b2Vec2(kSpacing * float(k), k == dent ? depth * kCell : 0.0f)));
    const b2Vec2 out = b2Mul(turn, b2Vec2(0.0f, 1.0f));
    points.push_back(points[size_t(dent)] + far * out);
    points.push_back(points[size_t(dent)] - far * out + b2Vec2(0.3f, 0.0f));
    return points;
}

std::vector<PointSet> PointSets()
{
    std::vector<PointSet> sets;
    const std::vector<b2Vec2> block = Lattice(5, 5, kSpacing, 20.0f, b2Vec2(0.0f, 0.0f));
    sets.push_back({"groups far apart, the second made at a radius 40 times larger",
                    Joined(block, Lattice(3, 2, 40.0f * kSpacing, 0.0f, b2Vec2(3.0f, -1.0f))), 25, true});
    // The second group's first point sits beside the block's corner.
    std::vector<b2Vec2> sparse = Lattice(8, 1, 8.0f * kSpacing, 0.0f, b2Vec2(0.85f, 0.08f));
    sparse.push_back(b2Vec2(16.0f, 1.5f));
    sets.push_back({"a group touching one made at a radius 8 times larger",
                    Joined(Lattice(6, 4, kSpacing, 0.0f, b2Vec2(0.0f, 0.0f)), sparse), 24, true});
    std::vector<b2Vec2> beside = Lattice(5, 4, kSpacing, 0.0f, b2Vec2(6.0f * kSpacing, 0.0f));
    beside.push_back(b2Vec2(20.0f, 2.5f));
    sets.push_back({"two groups of one radius side by side, the second with a point far away",
                    Joined(Lattice(5, 4, kSpacing, 0.0f, b2Vec2(0.0f, 0.0f)), beside), 20, true});
    sets.push_back({"a long group turned on the grid", Lattice(200, 2, kSpacing, 31.0f, b2Vec2(0.0f, 0.0f)), 0, true});
    // Corners halfway between points: ties the flood's owner decides.
    std::vector<b2Vec2> whole = Lattice(4, 3, 2.0f * kCell, 0.0f, b2Vec2(0.0f, 0.0f));
    whole.push_back(b2Vec2(9.0f * kCell, kCell));
    whole.push_back(b2Vec2(200.0f * kCell, 40.0f * kCell));
    sets.push_back({"groups on whole cells, ties halfway",
                    Joined(Lattice(6, 4, 2.0f * kCell, 0.0f, b2Vec2(0.0f, 0.0f)), whole), 24, true});
    std::vector<b2Vec2> dense = Lattice(24, 1, 0.6f * kCell, 17.0f, b2Vec2(0.0f, 0.0f));
    dense.push_back(b2Vec2(16.0f, 2.0f));
    // Its regions are strips thinner than a block, out to the far point.
    sets.push_back({"a row denser than a cell and a point far away", dense, 0, false});
    // The dented point's region narrows from the row to a tip 100 cells out,
    // under a block's width from 30 cells on.
    sets.push_back({"a dent whose wedge the far points cut short", DentedRow(14, 93.0f, 6, 0.02f, 3.0f), 0, true});
    sets.push_back({"a dent whose wedge closes far out", DentedRow(14, 93.0f, 6, 0.02f, 16.0f), 0, false});
    // A point whose cell an earlier one holds owns no cell of the map.
    std::vector<b2Vec2> doubled = Lattice(5, 4, kSpacing, 35.0f, b2Vec2(0.0f, 0.0f));
    for (size_t k = 0; k < 20; k += 3)
        doubled.push_back(doubled[k]);
    doubled.push_back(b2Vec2(20.0f, 2.0f));
    sets.push_back({"points at one place", doubled, 0, true});
    return sets;
}

TEST(ParticleNearMap, GivesTheWantedTrianglesOfTheWholeGridsMap)
{
    for (const PointSet& set : PointSets())
    {
        SCOPED_TRACE(set.name);
        const PhysicsWantedTriangles wanted{kMaxSide, set.split};
        Triangles near;
        PhysicsTriangulationWork work;
        ASSERT_TRUE(PhysicsParticles_Triangulate(set.points, kCell, &near, kTriangulationClaimsPerCell, wanted, &work));
        EXPECT_EQ(work.cells < GridCells(set.points, kCell), set.near) << work.cells << " cells";
        // The whole grid's claims with their budget (the nearest points read
        // once it runs out) and without one.
        for (int64_t claimsPerCell : {kTriangulationClaimsPerCell, int64_t(-1)})
        {
            Triangles whole;
            ASSERT_TRUE(PhysicsParticles_Triangulate(set.points, kCell, &whole, claimsPerCell));
            EXPECT_EQ(Wanted(set.points, near, wanted), Wanted(set.points, whole, wanted))
                << "claims per cell " << claimsPerCell;
        }
    }
}

// At the size of the fuzz inputs that once took seconds: a block of 25
// particles joined with 7 made at a radius 72 times larger and spread over
// 205 m (a grid of 4,368 x 615 cells), the same with the block beside one of
// them, and a long group of 500 particles turned on the grid.
TEST(ParticleNearMap, ReadsCellsInProportionToThePoints)
{
    struct Case
    {
        const char* name;
        std::vector<b2Vec2> points;
        float radius;
        int32_t split;
    };
    const float small = 0.0625f;
    const std::vector<b2Vec2> block = Lattice(5, 5, 1.5f * small, 0.0f, b2Vec2(-26.5f - 6.0f * small, -0.3f));
    const std::vector<b2Vec2> spread = Lattice(7, 1, 33.875f, 0.0f, b2Vec2(-231.225f, 14.4f));
    std::vector<b2Vec2> touching = spread;
    touching.push_back(b2Vec2(-26.5f, -0.3f));
    const Case cases[] = {
        {"groups joined far apart", Joined(block, spread), small, 25},
        {"groups joined where they touch", Joined(block, touching), small, 25},
        {"a long group turned", Lattice(250, 2, 1.5f * kRadius, 31.0f, b2Vec2(0.0f, 0.0f)), kRadius, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Triangles triangles;
        PhysicsTriangulationWork work;
        const PhysicsWantedTriangles wanted{4.0f * c.radius, c.split};
        ASSERT_TRUE(PhysicsParticles_Triangulate(c.points, 0.75f * c.radius, &triangles, kTriangulationClaimsPerCell,
                                                 wanted, &work));
        EXPECT_LE(work.cells, kMostCellsPerPoint * int64_t(c.points.size()))
            << "the grid has " << GridCells(c.points, 0.75f * c.radius) << " cells";
    }
}

// Two elastic groups: a 12 x 3 m box made at radius 1 m (particles 1.5 m
// apart, 20 cells at the join's radius) and a 0.3 x 0.3 m box made at
// radius 0.1 m beside its last particle, joined at 0.1 m: a grid of
// over 128 cells per particle, read near the points. The join's new triads
// are the triangles of the whole grid's map with particles of both groups
// and sides under two diameters, in its order.
TEST_F(ParticleStepWorld, AJoinOfGroupsMadeAtOtherRadiiGainsTheWholeGridsTriadsAcrossThem)
{
    Quiet(1.0f);
    b2PolygonShape wide;
    wide.SetAsBox(6.0f, 1.5f, b2Vec2(6.0f, 1.5f), 0.0f);
    PhysicsParticleGroup* a = Group(wide, kParticleElastic);
    particles->SetRadius(kRadius);
    ASSERT_NE(a, nullptr);
    const b2Vec2 corner = particles->Position(a->lastIndex - 1);
    b2PolygonShape small;
    small.SetAsBox(0.15f, 0.15f, corner + b2Vec2(0.25f, 0.0f), 0.0f);
    PhysicsParticleGroup* b = Group(small, kParticleElastic);
    ASSERT_NE(b, nullptr);
    const size_t before = particles->m_storage->triads.size();
    const int32_t split = a->lastIndex;

    particles->JoinGroups(a, b);

    const std::vector<b2Vec2>& positions = particles->m_storage->positions;
    Triangles whole;
    ASSERT_TRUE(PhysicsParticles_Triangulate(positions, kCell, &whole));
    Triangles gained;
    const std::vector<PhysicsParticleTriad>& triads = particles->m_storage->triads;
    for (size_t k = before; k < triads.size(); ++k)
        gained.push_back({triads[k].a, triads[k].b, triads[k].c});
    EXPECT_FALSE(gained.empty());
    EXPECT_EQ(gained, Wanted(positions, whole, PhysicsWantedTriangles{kMaxSide, split}));
    EXPECT_GE(GridCells(positions, kCell), 128 * int64_t(positions.size()));
}

} // namespace
} // namespace particlestep

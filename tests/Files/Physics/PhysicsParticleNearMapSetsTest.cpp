// The near map (PhysicsParticleNearMap.cpp) against the whole grid's map, on
// many point sets: the triangles a triad takes (every side under the wanted
// side, for a join corners in both groups) of the triangulation asked for
// them alone, read near the points, equal those of the whole grid's map,
// which is the truth. The sets come from seeded generators of the shapes
// where the near map's exactness checks decide: joins of groups made at two
// scales, long turned groups, dented rows, blobs with far points, flat
// rows, whole-cell lattices with far points and joins with a far point,
// ties on the cells' corners among them; and from the rows in NearMapRows/
// beside this file, sets on which a small change to one of those checks gave
// other triads. Each family must be read near the points on most of its
// sets, so that the comparison is not of the whole grid with itself.
#include "Files/Physics/PhysicsParticlesInternal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace nearmapsets
{
namespace
{

using Triangles = std::vector<PhysicsParticleTriangle>;

// A group's particles lie two cells apart; a triad's sides are under four
// radii, 16/3 cells (the cells are 0.75 radii).
constexpr double kSpacing = 2.0;
constexpr double kSideInCells = 4.0 / 0.75;
// The side the triangulation gives the near map is widened by this, as a
// fraction and in cells (PhysicsParticleTriangulation.cpp).
constexpr double kSideSpare = 1e-4;
constexpr double kPi = 3.14159265358979323846;
// The rows in NearMapRows/.
constexpr int32_t kRows = 16;

// One set: points in world units on cells of `cell`, the triads' side and
// the join's split (0 for one group).
struct PointSet
{
    float cell = 0.0f;
    PhysicsWantedTriangles wanted;
    std::vector<b2Vec2> points;
};

// A small seeded generator (splitmix64), the same on every library.
class Random
{
  public:
    explicit Random(uint64_t seed) : m_state(seed) {}

    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [low, high).
    double Real(double low, double high) { return low + (high - low) * double(Next() >> 11) * 0x1p-53; }
    // In [low, high].
    int32_t Int(int32_t low, int32_t high) { return low + int32_t(Next() % uint64_t(high - low + 1)); }
    bool OneIn(int32_t n) { return Next() % uint64_t(n) == 0; }
    double Angle() { return Real(0.0, 2.0 * kPi); }

  private:
    uint64_t m_state;
};

struct Place
{
    double x;
    double y;
};

Place Turned(Place p, double angle)
{
    return {p.x * std::cos(angle) - p.y * std::sin(angle), p.x * std::sin(angle) + p.y * std::cos(angle)};
}

Place Plus(Place a, Place b)
{
    return {a.x + b.x, a.y + b.y};
}

// Places in cells, made into a set on cells of `cell` world units.
struct Shape
{
    std::vector<Place> places;
    int32_t split = 0;

    void Lattice(int32_t columns, int32_t rows, double spacing, double angle, Place at)
    {
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < columns; ++column)
                places.push_back(Plus(at, Turned({spacing * column, spacing * row}, angle)));
    }

    // `count` points from `from` out to between `low` and `high` cells
    // along x or y, and up to a tenth of that across: the grid stays flat.
    void FarPoints(Random& random, int32_t count, Place from, double low, double high, bool whole)
    {
        for (int32_t k = 0; k < count; ++k)
        {
            const double along = random.Real(low, high) * (random.OneIn(2) ? 1.0 : -1.0);
            const double across = random.Real(-0.1, 0.1) * along;
            Place far = Plus(from, random.OneIn(2) ? Place{along, across} : Place{across, along});
            if (whole)
                far = {std::round(far.x), std::round(far.y)};
            places.push_back(far);
        }
    }

    PointSet In(float cell) const
    {
        PointSet set;
        set.cell = cell;
        set.wanted = {float(kSideInCells * double(cell)), split};
        for (const Place& p : places)
            set.points.push_back(b2Vec2(float(p.x * double(cell)), float(p.y * double(cell))));
        return set;
    }
};

// A cell size: a power of two (whole cells exact in world units, so ties
// stay ties) or any size.
float CellSize(Random& random)
{
    return random.OneIn(2) ? std::ldexp(1.0f, random.Int(-5, 1)) : float(random.Real(0.01, 0.5));
}

// A group and one made at a radius 2 to 20 times larger beside it, joined.
PointSet TwoScales(Random& random)
{
    Shape shape;
    const double angle = random.OneIn(3) ? 0.0 : random.Angle();
    shape.Lattice(random.Int(2, 6), random.Int(1, 4), kSpacing, angle, {0.0, 0.0});
    shape.split = int32_t(shape.places.size());
    const double scale = random.Real(2.0, 20.0);
    const Place beside = Plus(shape.places.back(), Turned({random.Real(0.5, 4.0), 0.0}, random.Angle()));
    shape.Lattice(random.Int(1, 4), random.Int(1, 3), kSpacing * scale, random.OneIn(2) ? 0.0 : random.Angle(), beside);
    return shape.In(CellSize(random));
}

// One or two rows of particles, 20 to 60 long, turned on the grid.
PointSet LongTurned(Random& random)
{
    Shape shape;
    shape.Lattice(random.Int(20, 60), random.Int(1, 2), kSpacing, random.Angle(), {0.0, 0.0});
    return shape.In(CellSize(random));
}

// A row with one point dented off it, and a point far out on either side.
PointSet DentedRow(Random& random)
{
    Shape shape;
    const double angle = random.Angle();
    const int32_t count = random.Int(4, 16);
    const int32_t dent = random.Int(0, count - 1);
    const double depth = random.Real(-0.3, 0.3);
    for (int32_t k = 0; k < count; ++k)
        shape.places.push_back(Turned({kSpacing * k, k == dent ? depth : 0.0}, angle));
    const Place side = Turned({0.0, 1.0}, angle);
    const double far = random.Real(3.0, 80.0);
    const Place at = shape.places[size_t(dent)];
    shape.places.push_back({at.x + far * side.x, at.y + far * side.y});
    shape.places.push_back({at.x - far * side.x + random.Real(-20.0, 20.0), at.y - far * side.y});
    return shape.In(CellSize(random));
}

// A few points closer than a group's spacing, and one to three far out.
PointSet Blob(Random& random)
{
    Shape shape;
    const int32_t count = random.Int(4, 10);
    const double size = random.Real(2.0, 6.0);
    for (int32_t k = 0; k < count; ++k)
        shape.places.push_back({random.Real(0.0, size), random.Real(0.0, size)});
    shape.FarPoints(random, random.Int(1, 3), {0.0, 0.0}, 20.0, 150.0, false);
    return shape.In(CellSize(random));
}

// Four to eight points in a row bending a little at each, 1.4 to 2.1
// cells apart, and one or two far out in any direction.
PointSet FlatRow(Random& random)
{
    Shape shape;
    double angle = random.Angle();
    const double bend = random.Real(0.02, 0.3);
    const double step = random.Real(1.4, 2.1);
    Place at{0.0, 0.0};
    for (int32_t k = random.Int(4, 8); k > 0; --k)
    {
        shape.places.push_back(at);
        angle += random.Real(-bend, bend);
        at = Plus(at, Turned({step, 0.0}, angle));
    }
    for (int32_t k = random.Int(1, 2); k > 0; --k)
        shape.places.push_back(Plus(at, Turned({random.Real(20.0, 120.0), 0.0}, random.Angle())));
    return shape.In(CellSize(random));
}

// Groups on whole cells, two apart, one offset by a cell from the other,
// and points far out on whole cells: many corners halfway between points.
PointSet WholeCells(Random& random)
{
    Shape shape;
    shape.Lattice(random.Int(1, 6), random.Int(1, 3), kSpacing, 0.0, {0.0, 0.0});
    if (random.OneIn(2))
        shape.split = int32_t(shape.places.size());
    const Place offset{double(random.Int(-1, 13)), double(random.Int(-3, 7))};
    shape.Lattice(random.Int(1, 4), random.Int(1, 2), kSpacing, 0.0, offset);
    shape.FarPoints(random, random.Int(1, 3), {0.0, 0.0}, 20.0, 150.0, true);
    return shape.In(std::ldexp(1.0f, random.Int(-5, 1)));
}

// Two groups that touch, the second with a point far away: a join whose
// grid is mostly far from both.
PointSet FarJoin(Random& random)
{
    Shape shape;
    const double angle = random.OneIn(2) ? 0.0 : random.Angle();
    shape.Lattice(random.Int(2, 6), random.Int(1, 3), kSpacing, angle, {0.0, 0.0});
    shape.split = int32_t(shape.places.size());
    const Place at = Plus(shape.places.back(), Turned({random.Real(1.0, 3.0), 0.0}, random.Angle()));
    shape.Lattice(random.Int(1, 5), random.Int(1, 2), kSpacing, random.OneIn(2) ? angle : random.Angle(), at);
    shape.FarPoints(random, 1, at, 30.0, 200.0, false);
    return shape.In(CellSize(random));
}

// The triangles a triad takes, in their order.
Triangles Wanted(const PointSet& set, const Triangles& triangles)
{
    Triangles kept;
    const float limit = set.wanted.maxSide * set.wanted.maxSide;
    const int32_t split = set.wanted.split;
    for (const PhysicsParticleTriangle& t : triangles)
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

std::string Hex(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// The set in the rows' format, to keep a failing set as a row.
std::string Row(const PointSet& set)
{
    const double inverse = double(1.0f / set.cell);
    std::string row = Hex(set.cell) + " " +
                      Hex(inverse * double(set.wanted.maxSide) * (1.0 + kSideSpare) + kSideSpare) + " " +
                      std::to_string(set.wanted.split) + "\n";
    for (b2Vec2 p : set.points)
        row += Hex(p.x) + " " + Hex(p.y) + "\n";
    return row;
}

// The cells of the triangulation's grid over the set.
int64_t Cells(const PointSet& set)
{
    b2Vec2 lower = set.points.front();
    b2Vec2 upper = set.points.front();
    for (b2Vec2 p : set.points)
    {
        lower = b2Min(lower, p);
        upper = b2Max(upper, p);
    }
    const float inverse = 1.0f / set.cell;
    return int64_t(1 + int32_t(inverse * (upper.x - lower.x))) * int64_t(1 + int32_t(inverse * (upper.y - lower.y)));
}

struct Outcome
{
    bool near = false; // read near the points
    bool same = false; // the whole grid's wanted triangles
};

// Where the near map gives up, the whole grid is mapped by the same code
// the comparison would run: only a set read near is compared.
Outcome Compare(const PointSet& set)
{
    Outcome outcome;
    Triangles near;
    PhysicsTriangulationWork work;
    if (!PhysicsParticles_Triangulate(set.points, set.cell, &near, kTriangulationClaimsPerCell, set.wanted, &work))
        return outcome;
    outcome.near = work.cells <= Cells(set);
    Triangles whole;
    outcome.same = !outcome.near || (PhysicsParticles_Triangulate(set.points, set.cell, &whole) &&
                                     Wanted(set, near) == Wanted(set, whole));
    return outcome;
}

struct Family
{
    const char* name;
    PointSet (*make)(Random&);
    uint64_t seed;
    int32_t sets;
};

TEST(ParticleNearMapSets, SeededSetsGiveTheWholeGridsTriads)
{
    const Family families[] = {
        {"groups made at two scales, joined", TwoScales, 1, 60},
        {"long turned groups", LongTurned, 2, 20},
        {"dented rows", DentedRow, 3, 60},
        {"blobs with far points", Blob, 4, 100},
        {"flat rows", FlatRow, 5, 80},
        {"whole-cell lattices with far points", WholeCells, 6, 100},
        {"touching groups joined, one with a far point", FarJoin, 7, 100},
    };
    for (const Family& family : families)
    {
        Random random(family.seed);
        int32_t near = 0;
        int32_t failed = 0;
        for (int32_t k = 0; k < family.sets; ++k)
        {
            const PointSet set = family.make(random);
            const Outcome outcome = Compare(set);
            near += outcome.near ? 1 : 0;
            if (!outcome.same && ++failed <= 3)
                ADD_FAILURE() << family.name << " set " << k << " gives other triads; as a row:\n" << Row(set);
        }
        EXPECT_EQ(failed, 0) << family.name << ": sets with other triads";
        EXPECT_GE(near, family.sets / 2) << family.name << ": sets read near the points";
    }
}

// The rows beside this file: sets found where a small change to one of the
// near map's checks gave other triads. A row's side is in cells, as the
// near map is given it; the wanted side in world units is the one the
// triangulation widens to it.
bool ReadRow(const std::filesystem::path& path, PointSet* set)
{
    std::ifstream in(path);
    std::string cell;
    std::string side;
    if (!(in >> cell >> side >> set->wanted.split) || set->wanted.split < 0)
        return false;
    set->cell = std::strtof(cell.c_str(), nullptr);
    const double inCells = std::strtod(side.c_str(), nullptr);
    set->wanted.maxSide = float((inCells - kSideSpare) / (1.0 + kSideSpare) / double(1.0f / set->cell));
    std::string x;
    std::string y;
    while (in >> x >> y)
        set->points.push_back(b2Vec2(std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr)));
    return in.eof() && set->cell > 0.0f && set->points.size() >= 3 && set->wanted.split <= int32_t(set->points.size());
}

// Each row of NearMapRows/ gives the whole grid's triads, whether the near
// map reads it or gives it up for the whole grid (as today's does on all but
// the largest, where its checks find that it may differ).
TEST(ParticleNearMapSets, TheFoundRowsGiveTheWholeGridsTriads)
{
    const std::filesystem::path rows =
        std::filesystem::path(ZK_ASSETS_DIR).parent_path() / "tests" / "Files" / "Physics" / "NearMapRows";
    int32_t count = 0;
    for (const auto& file : std::filesystem::directory_iterator(rows))
    {
        if (file.path().extension() != ".txt")
            continue;
        SCOPED_TRACE(file.path().filename().string());
        PointSet set;
        ASSERT_TRUE(ReadRow(file.path(), &set));
        EXPECT_TRUE(Compare(set).same);
        ++count;
    }
    EXPECT_GE(count, kRows);
}

} // namespace
} // namespace nearmapsets

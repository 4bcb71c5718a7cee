// The triangulation's map read from the nearest points is the map its claims
// settle into: on a table of point sets (rows turned on the grid, where the
// claims wander; regular grids, whose corners halfway between points are
// ties; corners whose tie the claims decide; columns whose queue loses
// claims; scattered points with repeats; points in a line),
// the triangles equal those of a plain run of the claims, pass by pass, in
// one bounded queue as the map's rule has it, whether the map is read from
// the nearest points at once or only after the claims' budget ran out (the
// flood's map made again).
#include "Files/Physics/PhysicsParticlesInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace triangulation_test
{

using Triangles = std::vector<PhysicsParticleTriangle>;

// The claims as the map's rule states them, with nothing read ahead.
class PlainClaims
{
  public:
    PlainClaims(int32_t width, int32_t height, const std::vector<b2Vec2>& centres, int64_t bound)
        : m_width(width), m_height(height), m_centres(centres), m_bound(bound), m_owner(size_t(width) * height, -1)
    {
    }

    bool Flood()
    {
        for (size_t k = 0; k < m_centres.size(); ++k)
            Push(std::clamp(int32_t(m_centres[k].x), 0, m_width - 1),
                 std::clamp(int32_t(m_centres[k].y), 0, m_height - 1), int32_t(k));
        while (!m_queue.empty())
        {
            const Claim claim = Pop();
            if (Owner(claim.x, claim.y) == -1)
            {
                Owner(claim.x, claim.y) = claim.owner;
                Spread(claim);
            }
        }
        return std::find(m_owner.begin(), m_owner.end(), -1) == m_owner.end();
    }

    void Correct()
    {
        for (int32_t pass = 0; pass < m_width + m_height; ++pass)
        {
            for (int32_t y = 0; y < m_height; ++y)
                for (int32_t x = 0; x + 1 < m_width; ++x)
                    if (Owner(x, y) != Owner(x + 1, y))
                    {
                        Push(x, y, Owner(x + 1, y));
                        Push(x + 1, y, Owner(x, y));
                    }
            for (int32_t y = 0; y + 1 < m_height; ++y)
                for (int32_t x = 0; x < m_width; ++x)
                    if (Owner(x, y) != Owner(x, y + 1))
                    {
                        Push(x, y, Owner(x, y + 1));
                        Push(x, y + 1, Owner(x, y));
                    }
            bool changed = false;
            while (!m_queue.empty())
            {
                const Claim claim = Pop();
                int32_t& owner = Owner(claim.x, claim.y);
                if (owner != claim.owner && Distance(owner, claim) > Distance(claim.owner, claim))
                {
                    owner = claim.owner;
                    Spread(claim);
                    changed = true;
                }
            }
            if (!changed)
                return;
        }
    }

    Triangles Corners()
    {
        Triangles triangles;
        for (int32_t y = 0; y + 1 < m_height; ++y)
            for (int32_t x = 0; x + 1 < m_width; ++x)
            {
                const int32_t a = Owner(x, y), b = Owner(x + 1, y), c = Owner(x, y + 1), d = Owner(x + 1, y + 1);
                if (b == c)
                    continue;
                if (a != b && a != c)
                    triangles.push_back({a, b, c});
                if (d != b && d != c)
                    triangles.push_back({b, d, c});
            }
        return triangles;
    }

  private:
    struct Claim
    {
        int32_t x, y, owner;
    };

    int32_t& Owner(int32_t x, int32_t y) { return m_owner[size_t(y) * m_width + x]; }
    float Distance(int32_t owner, const Claim& at) const
    {
        const float dx = m_centres[size_t(owner)].x - float(at.x);
        const float dy = m_centres[size_t(owner)].y - float(at.y);
        return dx * dx + dy * dy;
    }
    void Push(int32_t x, int32_t y, int32_t owner)
    {
        if (m_bound < 0 || int64_t(m_queue.size()) < m_bound)
            m_queue.push_back({x, y, owner});
    }
    Claim Pop()
    {
        const Claim claim = m_queue.front();
        m_queue.pop_front();
        return claim;
    }
    void Spread(const Claim& c)
    {
        if (c.x > 0)
            Push(c.x - 1, c.y, c.owner);
        if (c.y > 0)
            Push(c.x, c.y - 1, c.owner);
        if (c.x + 1 < m_width)
            Push(c.x + 1, c.y, c.owner);
        if (c.y + 1 < m_height)
            Push(c.x, c.y + 1, c.owner);
    }

    int32_t m_width;
    int32_t m_height;
    const std::vector<b2Vec2>& m_centres;
    int64_t m_bound;
    std::vector<int32_t> m_owner;
    std::deque<Claim> m_queue;
};

Triangles PlainTriangulation(const std::vector<b2Vec2>& points, float cellSize)
{
    b2Vec2 lower = points.front();
    b2Vec2 upper = points.front();
    for (b2Vec2 p : points)
    {
        lower = b2Min(lower, p);
        upper = b2Max(upper, p);
    }
    const float inverse = 1.0f / cellSize;
    const int32_t width = 1 + int32_t(inverse * (upper.x - lower.x));
    const int32_t height = 1 + int32_t(inverse * (upper.y - lower.y));
    std::vector<b2Vec2> centres;
    for (b2Vec2 p : points)
        centres.push_back(inverse * (p - lower));
    for (int64_t bound : {4 * int64_t(width) * width, int64_t(-1)})
    {
        PlainClaims claims(width, height, centres, bound);
        if (!claims.Flood())
            continue;
        claims.Correct();
        return claims.Corners();
    }
    return {};
}

// Points on a grid of `spacing`, `columns` x `rows`, turned by `degrees`.
std::vector<b2Vec2> TurnedGrid(int32_t columns, int32_t rows, float spacing, float degrees)
{
    const float angle = degrees * b2_pi / 180.0f;
    const b2Rot turn(angle);
    std::vector<b2Vec2> points;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column)
            points.push_back(b2Mul(turn, b2Vec2(spacing * float(column), spacing * float(row))));
    return points;
}

// Scattered points, some repeated and some on whole units, from a fixed
// seed.
std::vector<b2Vec2> Scattered(uint32_t seed, int32_t count, float width, float height)
{
    uint32_t state = seed;
    const auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    std::vector<b2Vec2> points;
    for (int32_t i = 0; i < count; ++i)
    {
        points.push_back(b2Vec2(next() * width, next() * height));
        if (next() < 0.1f)
            points.push_back(points.back());
        if (next() < 0.15f)
            points.push_back(b2Vec2(std::round(points.back().x), std::round(points.back().y)));
    }
    return points;
}

struct PointSet
{
    std::string name;
    std::vector<b2Vec2> points;
    float cellSize;
};

std::vector<PointSet> PointSets()
{
    std::vector<PointSet> sets;
    for (float degrees : {31.0f, 13.0f, 45.0f, 59.0f, 80.0f, 0.0f, 90.0f, 137.0f})
    {
        sets.push_back({"two rows turned " + std::to_string(degrees), TurnedGrid(40, 2, 1.5f, degrees), 0.75f});
        sets.push_back({"block turned " + std::to_string(degrees), TurnedGrid(9, 6, 1.5f, degrees), 0.75f});
    }
    sets.push_back({"one row turned 31", TurnedGrid(60, 1, 1.5f, 31.0f), 0.75f});
    sets.push_back({"one row along the grid", TurnedGrid(30, 1, 1.5f, 0.0f), 0.75f});
    sets.push_back({"a strip of three rows turned 31", TurnedGrid(80, 3, 1.5f, 31.0f), 0.75f});
    // Dense: the corners are searched one by one.
    sets.push_back({"a point in every cell", TurnedGrid(30, 30, 0.25f, 0.0f), 0.25f});
    // Corners at the same distance from two points whose flood owner is a
    // third: which of the two the claims bring decides a triangle.
    sets.push_back({"three points, a tie", {{1.0f, 4.0f}, {2.0f, 5.5f}, {4.5f, 5.0f}}, 0.5f});
    sets.push_back({"four points, ties", {{4.5f, 1.0f}, {5.5f, 2.0f}, {1.0f, 3.0f}, {5.5f, 4.0f}}, 0.5f});
    sets.push_back({"column of three", TurnedGrid(3, 40, 0.3f, 0.0f), 0.15f});
    sets.push_back({"two columns", TurnedGrid(2, 5, 1.0f, 0.0f), 0.5f});
    for (uint32_t seed = 1; seed <= 24; ++seed)
        sets.push_back({"scattered " + std::to_string(seed),
                        Scattered(seed, 20 + int32_t(seed) * 3, 4.0f + float(seed % 5), 2.0f + float(seed % 3)),
                        0.08f + 0.02f * float(seed % 7)});
    return sets;
}

TEST(ParticleTriangulation, TheNearestPointsGiveTheMapTheClaimsSettleInto)
{
    for (const PointSet& set : PointSets())
    {
        SCOPED_TRACE(set.name);
        const Triangles expected = PlainTriangulation(set.points, set.cellSize);
        // One claim a cell runs out on most sets: the map is flooded again
        // before it is read from the nearest points or corrected in full.
        for (int64_t claimsPerCell : {int64_t(0), int64_t(1), kTriangulationClaimsPerCell, int64_t(-1)})
        {
            Triangles triangles;
            ASSERT_TRUE(PhysicsParticles_Triangulate(set.points, set.cellSize, &triangles, claimsPerCell));
            EXPECT_EQ(triangles, expected) << "claims per cell " << claimsPerCell;
        }
    }
}

// The row sweep's nearest points (along the columns of a grid taller than
// wide), against every point's measure at every corner: a corner it
// decides has that point alone at the least measure; a corner where two or
// more share it is left undecided. Point sets whose coordinates are whole
// or half units (distances apart by far more than rounding) are left
// undecided exactly where shared; the others at only a few more corners,
// but for points a rounding apart, undecided wherever they are the
// nearest.
constexpr double kExact = 0.0;
constexpr double kFew = 0.05;
constexpr double kAny = 1.0;

struct RowCase
{
    std::string name;
    std::vector<b2Vec2> points;
    double mostUnshared;       // the share of corners undecided though not shared
    std::vector<int32_t> left; // points left out of the search
};

b2Vec2 Shifted(b2Vec2 p, float by)
{
    return b2Vec2(p.x + by, p.y + by);
}

std::vector<RowCase> RowCases()
{
    std::vector<RowCase> cases;
    cases.push_back({"one point", {{2.5f, 1.5f}}, kExact, {}});
    cases.push_back({"one point on a corner, another out", {{3.0f, 2.0f}, {7.5f, 4.5f}}, kExact, {1}});
    cases.push_back({"two points at one place", {{2.5f, 3.0f}, {2.5f, 3.0f}}, kExact, {}});
    // Equal places along the rows: parabolas of one place, one under the
    // other everywhere or, halfway, the same.
    cases.push_back({"a column", {{3.0f, 1.0f}, {3.0f, 3.0f}, {3.0f, 5.0f}, {3.0f, 6.5f}}, kExact, {}});
    cases.push_back({"a row", {{1.0f, 2.0f}, {3.0f, 2.0f}, {5.0f, 2.0f}, {8.5f, 2.0f}}, kExact, {}});
    cases.push_back({"a diagonal", {{1.0f, 1.0f}, {3.0f, 3.0f}, {5.0f, 5.0f}, {7.0f, 7.0f}}, kExact, {}});
    // A point whose parabola is under none of the row's corners, and one
    // that is lowest over less than a cell.
    cases.push_back(
        {"hidden points", {{5.0f, 1.0f}, {5.5f, 7.0f}, {0.0f, 4.0f}, {9.0f, 4.0f}, {4.75f, 4.0f}}, kExact, {}});
    std::vector<b2Vec2> grid;
    for (b2Vec2 p : TurnedGrid(6, 5, 2.0f, 0.0f))
        grid.push_back(Shifted(p, 1.0f));
    cases.push_back({"a regular grid, ties halfway", grid, kExact, {}});
    const float x = 4.0f;
    cases.push_back(
        {"two points a rounding apart", {{x, 2.0f}, {std::nextafter(x, 5.0f), 2.0f}, {1.0f, 6.0f}}, kAny, {}});
    for (float degrees : {31.0f, 45.0f, 80.0f})
    {
        std::vector<b2Vec2> strip;
        for (b2Vec2 p : TurnedGrid(60, 3, 2.0f, degrees))
            strip.push_back(Shifted(p, 8.0f));
        cases.push_back({"a strip turned " + std::to_string(degrees), strip, kFew, {}});
    }
    for (uint32_t seed = 1; seed <= 6; ++seed)
        cases.push_back({"scattered " + std::to_string(seed), Scattered(seed, 30, 12.0f, 9.0f), kFew, {0, 5}});
    return cases;
}

TEST(ParticleTriangulation, TheRowsGiveEachCornerItsNearestPointOrLeaveItUndecided)
{
    for (const RowCase& c : RowCases())
    {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> points;
        for (int32_t k = 0; k < int32_t(c.points.size()); ++k)
            if (std::find(c.left.begin(), c.left.end(), k) == c.left.end())
                points.push_back(k);
        b2Vec2 upper(0.0f, 0.0f);
        for (b2Vec2 p : c.points)
            upper = b2Max(upper, p);
        const int32_t width = 2 + int32_t(upper.x);
        const int32_t height = 2 + int32_t(upper.y);
        std::vector<int32_t> nearest;
        PhysicsParticles_NearestByRows(width, height, c.points, points, &nearest);
        ASSERT_EQ(nearest.size(), size_t(width) * size_t(height));
        size_t undecided = 0;
        size_t shared = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                float least = INFINITY;
                std::vector<int32_t> at;
                for (int32_t k : points)
                {
                    const float d = PhysicsParticles_CornerDistanceSquared(c.points[size_t(k)], x, y);
                    if (d < least)
                        at.clear();
                    if (d <= least)
                    {
                        least = d;
                        at.push_back(k);
                    }
                }
                const int32_t found = nearest[size_t(y) * size_t(width) + size_t(x)];
                shared += at.size() > 1 ? 1 : 0;
                if (found == kNearestUndecided)
                    ++undecided;
                else
                    EXPECT_EQ(at, std::vector<int32_t>{found}) << "corner " << x << ", " << y;
            }
        EXPECT_GE(undecided, shared);
        EXPECT_LE(double(undecided - shared), c.mostUnshared * double(nearest.size()));
    }
}

} // namespace triangulation_test

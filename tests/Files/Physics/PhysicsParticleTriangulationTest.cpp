// The triangulation's map read from the nearest points is the map its claims
// settle into: on a table of point sets (rows turned on the grid, where the
// claims wander; regular grids, whose corners halfway between points are
// ties; corners whose tie the claims decide; columns whose queue loses
// claims; scattered points with repeats),
// the triangles equal those of a plain run of the claims, pass by pass, in
// one bounded queue as the map's rule has it, whether the map is read from
// the nearest points at once or only after the claims' budget ran out.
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
        for (int64_t claimsPerCell : {int64_t(0), kTriangulationClaimsPerCell, int64_t(-1)})
        {
            Triangles triangles;
            ASSERT_TRUE(PhysicsParticles_Triangulate(set.points, set.cellSize, &triangles, claimsPerCell));
            EXPECT_EQ(triangles, expected) << "claims per cell " << claimsPerCell;
        }
    }
}

} // namespace triangulation_test

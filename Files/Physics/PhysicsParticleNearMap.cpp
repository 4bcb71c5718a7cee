// The triangulation's map read on the cells near the points only
// (PhysicsParticleNearMap.h), for a grid whose cells are many for its
// points: groups joined far apart, or a long group turned on the grid.
//
// Only the triangles a triad can come from are wanted (every side shorter
// than a triad's, and for a join, corners in both groups); the others may
// be left out. The corners of a wanted triangle are one of the "short
// triangles" (three living points closer than the side to each other, in
// both groups of a join), and a block holds it only where, for each two of
// its corners, the block has a corner on each side of their bisector. That
// is close to the points, but for a flat triangle the bisectors run side by
// side and can pass through one block far away, and so can bisectors moved
// by the map's rounding. So the map is read on the near cells, those within
// kNearReach of a corner of a short triangle, and every other block that
// could hold a short triangle is visited (PhysicsParticleShortTriangles.cpp)
// and must show fewer than three owners on its corners.
//
// On the near cells the owners come from PhysicsNearOwners, with the points
// each corner can end on whether the claims or the nearest points make the
// map (which the caller's check that no claim is lost to the queue's bound
// allows). A near block whose corners can end on several points must give
// the same wanted triangles whichever they end on; it then gives the
// triangles of the nearest points' map, whose wanted ones are those of the
// whole grid's map. A check that fails gives false: the whole grid is
// mapped after all.
#include "Files/Physics/PhysicsParticleNearMap.h"

#include <algorithm>
#include <cmath>

namespace
{

// The blocks far from the points visited for the short triangles, at most
// this many per living point and at least this many.
constexpr int64_t kMostFarBlocksPerPoint = 64;
constexpr int64_t kMostFarBlocksAtLeast = 4096;
// The points within this of a short triangle (cell units) are the first to
// cut the blocks that could hold it.
constexpr double kCuttingReach = 8.0;

// The cell the flood starts a point from.
int64_t StartCell(int32_t width, int32_t height, b2Vec2 c)
{
    const int64_t x = std::max(0, std::min(int32_t(c.x), width - 1));
    const int64_t y = std::max(0, std::min(int32_t(c.y), height - 1));
    return y * width + x;
}

// The points first in their own cells, in rising order.
std::vector<int32_t> Living(int32_t width, int32_t height, const std::vector<b2Vec2>& centres)
{
    std::vector<std::pair<int64_t, int32_t>> starts;
    for (int32_t k = 0; k < int32_t(centres.size()); ++k)
        starts.push_back({StartCell(width, height, centres[size_t(k)]), k});
    std::sort(starts.begin(), starts.end());
    std::vector<int32_t> living;
    for (size_t k = 0; k < starts.size(); ++k)
        if (k == 0 || starts[k].first != starts[k - 1].first)
            living.push_back(starts[k].second);
    std::sort(living.begin(), living.end());
    return living;
}

// The living points within `reach` of one of `points`.
std::vector<int32_t> Around(const std::vector<b2Vec2>& centres, const std::vector<int32_t>& living,
                            const std::vector<int32_t>& points, double reach)
{
    const PhysicsPointBuckets buckets(centres, points, reach);
    std::vector<int32_t> around;
    for (int32_t point : living)
        if (buckets.AnyNear(centres[size_t(point)].x, centres[size_t(point)].y, reach))
            around.push_back(point);
    return around;
}

// The corners of the triangles, each once, in rising order.
std::vector<int32_t> CornersOf(const std::vector<PhysicsParticleTriangle>& triangles, size_t points)
{
    std::vector<char> corner(points, 0);
    for (const PhysicsParticleTriangle& t : triangles)
        for (int32_t point : t)
            corner[size_t(point)] = 1;
    std::vector<int32_t> corners;
    for (size_t point = 0; point < points; ++point)
        if (corner[point] != 0)
            corners.push_back(int32_t(point));
    return corners;
}

// The blocks whose corners are all near, read from the near owners.
class NearBlocks
{
  public:
    NearBlocks(const std::vector<b2Vec2>& centres, const PhysicsWantedInCells& wanted, const PhysicsNearOwners& owners)
        : m_centres(centres), m_wanted(wanted), m_owners(owners)
    {
    }

    // The triangles of the blocks whose corners are all near, in the
    // grid's order; false when those of one could change.
    bool Triangles(const PhysicsCellRows& near, std::vector<PhysicsParticleTriangle>* triangles) const
    {
        const std::vector<PhysicsCellRows::Run>& runs = near.Runs();
        for (const PhysicsCellRows::Run& run : runs)
            for (size_t j = near.RowBegin(run.y + 1); j < near.RowEnd(run.y + 1); ++j)
            {
                // Blocks x with x and x + 1 in both rows' runs.
                const int32_t x0 = std::max(run.x0, runs[j].x0);
                const int32_t x1 = std::min(run.x1, runs[j].x1);
                for (int32_t x = x0; x < x1; ++x)
                    if (!Block(x, run.y, triangles))
                        return false;
            }
        return true;
    }

  private:
    // The triangles of block (x, y); false when the points its corners can
    // end on could change its short ones.
    bool Block(int32_t x, int32_t y, std::vector<PhysicsParticleTriangle>* triangles) const
    {
        std::vector<int32_t> choices[4];
        bool several = false;
        for (int32_t k = 0; k < 4; ++k)
        {
            m_owners.Candidates(x + k % 2, y + k / 2, &choices[k]);
            several = several || choices[k].size() > 1;
        }
        if (several && !ShortOnesAgree(choices))
            return false;
        PhysicsParticles_BlockTriangles(m_owners.Owner(x, y), m_owners.Owner(x + 1, y), m_owners.Owner(x, y + 1),
                                        m_owners.Owner(x + 1, y + 1), triangles);
        return true;
    }

    // Whether every choice of the corners' points gives the same wanted
    // triangles.
    bool ShortOnesAgree(const std::vector<int32_t> (&choices)[4]) const
    {
        return PhysicsParticles_ChoicesAgree(choices, [this](const PhysicsParticleTriangle& t)
                                             { return m_wanted.Wants(t, m_centres); });
    }

    const std::vector<b2Vec2>& m_centres;
    const PhysicsWantedInCells& m_wanted;
    const PhysicsNearOwners& m_owners;
};

// Whether the corners of block (x, y) have fewer than three nearest points
// between them.
bool FewerThanThreeOwners(const PhysicsNearOwners& owners, int32_t x, int32_t y)
{
    std::vector<int32_t> all;
    std::vector<int32_t> corner;
    for (int32_t k = 0; k < 4; ++k)
    {
        owners.Nearest(x + k % 2, y + k / 2, &corner);
        all.insert(all.end(), corner.begin(), corner.end());
    }
    std::sort(all.begin(), all.end());
    return std::unique(all.begin(), all.end()) - all.begin() < 3;
}

// Every block that could hold a short triangle away from the near cells
// has fewer than three owners.
bool NoneHeldFarAway(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                     const std::vector<int32_t>& living, const std::vector<PhysicsParticleTriangle>& shortOnes,
                     const PhysicsCellRows& near, const PhysicsNearOwners& owners)
{
    const auto isNear = [&near](int32_t x, int32_t y)
    { return near.Holds(x, y) && near.Holds(x + 1, y) && near.Holds(x, y + 1) && near.Holds(x + 1, y + 1); };
    const auto fewOwners = [&owners](int32_t x, int32_t y) { return FewerThanThreeOwners(owners, x, y); };
    PhysicsFarBudget budget{std::max(kMostFarBlocksAtLeast, kMostFarBlocksPerPoint * int64_t(living.size())),
                            int64_t(width) * height};
    const PhysicsPointBuckets buckets(centres, living, kCuttingReach);
    for (const PhysicsParticleTriangle& t : shortOnes)
        if (!PhysicsParticles_BlocksThatCouldHold(width, height, centres, living, buckets, t, kNearReach, &budget,
                                                  isNear, fewOwners))
            return false;
    return true;
}

} // namespace

bool PhysicsParticles_TriangulateNear(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                      const PhysicsWantedInCells& wanted,
                                      std::vector<PhysicsParticleTriangle>* triangles, int64_t* cells)
{
    triangles->clear();
    *cells = 0;
    const std::vector<int32_t> living = Living(width, height, centres);
    std::vector<PhysicsParticleTriangle> shortOnes;
    if (!PhysicsParticles_ShortTriangles(centres, living, wanted, &shortOnes))
        return false;
    if (shortOnes.empty())
        return true;
    const std::vector<int32_t> corners = CornersOf(shortOnes, centres.size());
    // Every point that can own a mapped cell near a corner, with the cells
    // around its own.
    const std::vector<int32_t> around = Around(centres, living, corners, 2.0 * kMappedReach + 2.0);
    const PhysicsCellRows near(width, height, centres, corners, kNearReach);
    const PhysicsCellRows mapped(width, height, centres, around, kMappedReach);
    *cells = mapped.Count();
    const PhysicsPointBuckets buckets(centres, living, kMappedReach);
    const PhysicsNearOwners owners(width, height, centres, living, buckets, mapped);
    if (owners.FloodFound() && NearBlocks(centres, wanted, owners).Triangles(near, triangles) &&
        NoneHeldFarAway(width, height, centres, living, shortOnes, near, owners))
        return true;
    triangles->clear();
    return false;
}

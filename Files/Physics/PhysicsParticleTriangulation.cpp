// Triangles between neighbouring points, read from a discrete map of the
// nearest point.
//
// Square cells cover the points' box. A flood from each point's own cell
// gives every cell an owner; then owners are corrected until none changes:
// a cell takes the owner of a neighbouring cell when that owner's point lies
// nearer to the cell's corner. Where the cells of three different owners
// meet at a corner of the grid, the three points are neighbours in the
// nearest-point diagram and make a triangle of its dual.
#include "Files/Physics/PhysicsParticlesInternal.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace
{

// A grid beyond this many cells (points spread far apart for their cell
// size) gives no triangles rather than the memory it would take.
constexpr int64_t kTriangulationMaxCells = int64_t{1} << 22;
constexpr int32_t kNoOwner = -1;

// A cell claimed for the point `owner`.
struct CellClaim
{
    int32_t x;
    int32_t y;
    int32_t owner;
};

class OwnerGrid
{
  public:
    OwnerGrid(int32_t width, int32_t height, std::vector<b2Vec2> centres)
        : m_width(width), m_height(height), m_centres(std::move(centres)),
          m_owners(size_t(width) * size_t(height), kNoOwner)
    {
    }

    // Every cell to the first point whose flood reaches it.
    void Flood()
    {
        std::deque<CellClaim> claims;
        for (size_t k = 0; k < m_centres.size(); ++k)
        {
            const int32_t x = std::clamp(int32_t(m_centres[k].x), 0, m_width - 1);
            const int32_t y = std::clamp(int32_t(m_centres[k].y), 0, m_height - 1);
            claims.push_back({x, y, int32_t(k)});
        }
        while (!claims.empty())
        {
            const CellClaim claim = claims.front();
            claims.pop_front();
            if (Owner(claim.x, claim.y) != kNoOwner)
                continue;
            Owner(claim.x, claim.y) = claim.owner;
            ClaimNeighbours(claim, &claims);
        }
    }

    // Each pass lets the owners on both sides of every border claim the
    // other side; a claim by a nearer point wins and spreads. A change can
    // travel across the grid, so at most width + height passes.
    void Correct()
    {
        for (int32_t pass = 0; pass < m_width + m_height; ++pass)
        {
            std::deque<CellClaim> claims;
            ClaimAcrossBorders(&claims);
            bool changed = false;
            while (!claims.empty())
            {
                const CellClaim claim = claims.front();
                claims.pop_front();
                int32_t& owner = Owner(claim.x, claim.y);
                if (owner == claim.owner ||
                    !(DistanceSquared(claim.owner, claim.x, claim.y) < DistanceSquared(owner, claim.x, claim.y)))
                    continue;
                owner = claim.owner;
                ClaimNeighbours(claim, &claims);
                changed = true;
            }
            if (!changed)
                return;
        }
    }

    // Each 2 x 2 block of cells whose owners a b / c d differ across its
    // diagonal b-c holds up to two triangles: a b c and b d c.
    void Triangles(std::vector<PhysicsParticleTriangle>* triangles) const
    {
        for (int32_t y = 0; y + 1 < m_height; ++y)
            for (int32_t x = 0; x + 1 < m_width; ++x)
            {
                const int32_t a = Owner(x, y);
                const int32_t b = Owner(x + 1, y);
                const int32_t c = Owner(x, y + 1);
                const int32_t d = Owner(x + 1, y + 1);
                if (b == c)
                    continue;
                if (a != b && a != c)
                    triangles->push_back({a, b, c});
                if (d != b && d != c)
                    triangles->push_back({b, d, c});
            }
    }

  private:
    int32_t& Owner(int32_t x, int32_t y) { return m_owners[size_t(y) * size_t(m_width) + size_t(x)]; }
    int32_t Owner(int32_t x, int32_t y) const { return m_owners[size_t(y) * size_t(m_width) + size_t(x)]; }

    // From the cell's corner (x, y), in cell units.
    float DistanceSquared(int32_t owner, int32_t x, int32_t y) const
    {
        return (m_centres[size_t(owner)] - b2Vec2(float(x), float(y))).LengthSquared();
    }

    void ClaimNeighbours(const CellClaim& claim, std::deque<CellClaim>* claims) const
    {
        if (claim.x > 0)
            claims->push_back({claim.x - 1, claim.y, claim.owner});
        if (claim.y > 0)
            claims->push_back({claim.x, claim.y - 1, claim.owner});
        if (claim.x + 1 < m_width)
            claims->push_back({claim.x + 1, claim.y, claim.owner});
        if (claim.y + 1 < m_height)
            claims->push_back({claim.x, claim.y + 1, claim.owner});
    }

    void ClaimAcrossBorders(std::deque<CellClaim>* claims) const
    {
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0; x + 1 < m_width; ++x)
                if (Owner(x, y) != Owner(x + 1, y))
                {
                    claims->push_back({x, y, Owner(x + 1, y)});
                    claims->push_back({x + 1, y, Owner(x, y)});
                }
        for (int32_t y = 0; y + 1 < m_height; ++y)
            for (int32_t x = 0; x < m_width; ++x)
                if (Owner(x, y) != Owner(x, y + 1))
                {
                    claims->push_back({x, y, Owner(x, y + 1)});
                    claims->push_back({x, y + 1, Owner(x, y)});
                }
    }

    int32_t m_width;
    int32_t m_height;
    std::vector<b2Vec2> m_centres; // cell units from the box's lower corner
    std::vector<int32_t> m_owners;
};

bool Finite(b2Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

void KeepEachOnce(std::vector<PhysicsParticleTriangle>* triangles)
{
    for (PhysicsParticleTriangle& triangle : *triangles)
        std::sort(triangle.begin(), triangle.end());
    std::sort(triangles->begin(), triangles->end());
    triangles->erase(std::unique(triangles->begin(), triangles->end()), triangles->end());
}

} // namespace

void PhysicsParticles_Triangulate(const std::vector<b2Vec2>& points, float cellSize,
                                  std::vector<PhysicsParticleTriangle>* triangles)
{
    triangles->clear();
    if (points.size() < 3 || !(cellSize > 0.0f) || !std::isfinite(cellSize) ||
        !std::all_of(points.begin(), points.end(), Finite))
        return;
    b2Vec2 lower = points.front();
    b2Vec2 upper = points.front();
    for (b2Vec2 p : points)
    {
        lower = b2Min(lower, p);
        upper = b2Max(upper, p);
    }
    const double width = 1.0 + std::floor(double(upper.x - lower.x) / cellSize);
    const double height = 1.0 + std::floor(double(upper.y - lower.y) / cellSize);
    if (!(width * height <= double(kTriangulationMaxCells)))
        return;
    std::vector<b2Vec2> centres;
    centres.reserve(points.size());
    for (b2Vec2 p : points)
        centres.push_back((1.0f / cellSize) * (p - lower));
    OwnerGrid grid(int32_t(width), int32_t(height), std::move(centres));
    grid.Flood();
    grid.Correct();
    grid.Triangles(triangles);
    KeepEachOnce(triangles);
}

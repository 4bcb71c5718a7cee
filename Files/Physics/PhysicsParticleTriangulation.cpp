// Triangles between neighbouring points, read from a discrete map of the
// nearest point.
//
// Square cells cover the points' box; the cell (x, y) is measured at its
// corner (x, y), in cell units from the box's lower corner. A flood from
// each point's own cell gives every cell an owner; then, pass after pass,
// the owners on both sides of every border claim the other side, and a
// claim by a point nearer to the cell's corner wins and spreads to the
// cell's neighbours. Where the cells of three different owners meet at a
// corner of the grid, the three points are neighbours in the nearest-point
// diagram and make a triangle of its dual.
//
// The claims wait in one first-in first-out queue that holds at most four
// times the grid's width squared: a claim made while it is full is lost.
// That bound shapes the map of a grid much taller than wide (fewer
// corrections get through), and the triangles follow it. A bound so tight
// that the flood leaves cells without an owner gives no map at all; the
// grid is then built again with a queue of no bound.
//
// Far from the points the claims can wander: on a long thin group turned on
// the grid, most cells lie far from every point and pass from one point to
// a nearer one tens of times. So the claims run with a budget of work per
// cell (none at all where the grid has many cells per point); when it runs
// out, the map they would settle into is read from each corner's nearest
// point where that is shown to be the same map
// (PhysicsParticleNearestMap.cpp), and otherwise they run again from the
// flood without a budget.
//
// Such a grid's cells lie mostly far from every point (groups joined far
// apart, a long group turned), where a triad's triangle seldom lies. When
// only those triangles are wanted, the grid has many cells per point and
// the queue's bound is above every claim the flood and a sweep can make (so
// that none is lost), the map is read on the cells near the points only
// (PhysicsParticleNearMap.cpp), where that is shown to give the wanted
// triangles of the whole grid's map; its work then follows the points, not
// the area between them. Otherwise the whole grid is mapped as above.
#include "Files/Physics/PhysicsClaimQueue.h"
#include "Files/Physics/PhysicsParticleNearMap.h"
#include "Files/Physics/PhysicsParticlesInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

// A grid beyond this many cells (points spread far apart for their cell
// size) gives no triangles rather than the memory it would take.
constexpr int64_t kTriangulationMaxCells = int64_t{1} << 22;
// The queue's bound, in squares of the grid's width.
constexpr int64_t kQueueBoundPerWidthSquared = 4;
constexpr int64_t kQueueUnbounded = -1;
// The queue's first size, in claims per cell of the grid, and at most: the
// most a compact group's claims wait at once is under two a cell, and twice
// that leaves the claims few moves down the array. The array's memory is
// not cleared, so a page of it is first touched when the claims reach it;
// growing touches every page of each larger array and copies the claims,
// which on a grid that needs a large queue took as long as the claims
// themselves. So the first array is as large as the grid may need, up to a
// million claims (16 MB, touched only as far as the claims go).
constexpr int64_t kQueueFirstPerCell = 4;
constexpr int64_t kQueueMostFirst = int64_t{1} << 20;
constexpr int32_t kNoOwner = -1;
constexpr int64_t kNoBudget = -1;
// Cells per point beyond which most of the grid lies far from every point
// and the claims wander long: a long group turned on the grid.
constexpr int64_t kSparseCellsPerPoint = 64;
// Cells per point beyond which, when only the triangles of triads are
// wanted, the map is read near the points (which takes about as much work
// per point as the whole grid's map takes for a hundred cells).
constexpr int64_t kNearCellsPerPoint = 128;
// The wanted triangles' longest side, widened beyond any rounding of the
// points into cell units.
constexpr double kSideSpare = 1e-4;

// The queue's first size for a grid of `cells`.
size_t FirstQueueSize(int64_t cells)
{
    return size_t(std::clamp<int64_t>(kQueueFirstPerCell * cells, 1, kQueueMostFirst));
}

class OwnerGrid
{
  public:
    OwnerGrid(int32_t width, int32_t height, const std::vector<b2Vec2>& centres)
        : m_width(width), m_height(height), m_centres(centres), m_owners(size_t(width) * size_t(height))
    {
    }

    // Every cell to the first point whose flood reaches it; false when some
    // cell was reached by none (claims lost to the queue's bound). A map
    // flooded before is flooded again from nothing.
    bool Flood(PhysicsClaimQueue* queue)
    {
        std::fill(m_owners.begin(), m_owners.end(), kNoOwner);
        for (size_t k = 0; k < m_centres.size(); ++k)
        {
            const int32_t x = std::max(0, std::min(int32_t(m_centres[k].x), m_width - 1));
            const int32_t y = std::max(0, std::min(int32_t(m_centres[k].y), m_height - 1));
            queue->Push(x, y, Cell(x, y), int32_t(k));
        }
        int32_t* owners = m_owners.data();
        while (!queue->Empty())
        {
            const PhysicsCellClaim claim = queue->Front();
            queue->Pop();
            if (owners[claim.cell] != kNoOwner)
                continue;
            owners[claim.cell] = claim.owner;
            ClaimNeighbours(claim, queue);
        }
        return std::find(m_owners.begin(), m_owners.end(), kNoOwner) == m_owners.end();
    }

    // A change can travel across the grid, so at most width + height
    // passes; they stop at the first that changes nothing. False, with the
    // queue emptied, when more than `budget` claims (no limit when
    // negative) would be taken.
    bool Correct(PhysicsClaimQueue* queue, int64_t budget)
    {
        const int64_t limit = budget < 0 ? INT64_MAX : budget;
        int64_t taken = 0;
        int32_t* owners = m_owners.data();
        const b2Vec2* centres = m_centres.data();
        for (int32_t pass = 0; pass < m_width + m_height; ++pass)
        {
            ClaimAcrossBorders(queue);
            bool changed = false;
            while (!queue->Empty())
            {
                if (++taken > limit)
                {
                    queue->Clear();
                    return false;
                }
                const PhysicsCellClaim claim = queue->Front();
                queue->Pop();
                int32_t& owner = owners[claim.cell];
                if (owner == claim.owner ||
                    !(PhysicsParticles_CornerDistanceSquared(centres[owner], claim.x, claim.y) >
                      PhysicsParticles_CornerDistanceSquared(centres[claim.owner], claim.x, claim.y)))
                    continue;
                owner = claim.owner;
                ClaimNeighbours(claim, queue);
                changed = true;
            }
            if (!changed)
                return true;
        }
        return true;
    }

    // Each 2 x 2 block of cells whose owners a b / c d (c, d the next row)
    // differ across its diagonal b-c holds up to two triangles: a b c and
    // b d c, in that order and with the corners in that order; blocks row
    // by row from the lower corner.
    void Triangles(std::vector<PhysicsParticleTriangle>* triangles) const
    {
        for (int32_t y = 0; y + 1 < m_height; ++y)
        {
            const int32_t* row = m_owners.data() + Cell(0, y);
            const int32_t* next = row + m_width;
            for (int32_t x = 0; x + 1 < m_width; ++x)
                if (row[x + 1] != next[x])
                    PhysicsParticles_BlockTriangles(row[x], row[x + 1], next[x], next[x + 1], triangles);
        }
    }

    PhysicsScratchVector<int32_t>& Owners() { return m_owners; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

  private:
    int32_t Cell(int32_t x, int32_t y) const { return y * m_width + x; }

    // Left, below, right, above.
    void ClaimNeighbours(const PhysicsCellClaim& claim, PhysicsClaimQueue* queue) const
    {
        if (claim.x > 0)
            queue->Push(claim.x - 1, claim.y, claim.cell - 1, claim.owner);
        if (claim.y > 0)
            queue->Push(claim.x, claim.y - 1, claim.cell - m_width, claim.owner);
        if (claim.x + 1 < m_width)
            queue->Push(claim.x + 1, claim.y, claim.cell + 1, claim.owner);
        if (claim.y + 1 < m_height)
            queue->Push(claim.x, claim.y + 1, claim.cell + m_width, claim.owner);
    }

    // The borders between columns first, then between rows; on each, the
    // left (lower) cell is claimed for the right (upper) owner, then the
    // other way.
    void ClaimAcrossBorders(PhysicsClaimQueue* queue) const
    {
        const int32_t* owners = m_owners.data();
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0, cell = Cell(0, y); x + 1 < m_width; ++x, ++cell)
                if (owners[cell] != owners[cell + 1])
                {
                    queue->Push(x, y, cell, owners[cell + 1]);
                    queue->Push(x + 1, y, cell + 1, owners[cell]);
                }
        for (int32_t y = 0; y + 1 < m_height; ++y)
            for (int32_t x = 0, cell = Cell(0, y); x < m_width; ++x, ++cell)
                if (owners[cell] != owners[cell + m_width])
                {
                    queue->Push(x, y, cell, owners[cell + m_width]);
                    queue->Push(x, y + 1, cell + m_width, owners[cell]);
                }
    }

    int32_t m_width;
    int32_t m_height;
    const std::vector<b2Vec2>& m_centres; // cell units from the box's lower corner
    PhysicsScratchVector<int32_t> m_owners;
};

// The flood's map corrected by the claims; when they would take more than
// `budget`, the flood's map again, read from the nearest points where that
// gives the same map, else corrected without a budget.
void Settle(OwnerGrid* grid, PhysicsClaimQueue* queue, int64_t budget, const std::vector<b2Vec2>& centres,
            int64_t queueBound)
{
    if (budget < 0)
    {
        grid->Correct(queue, kNoBudget);
        return;
    }
    // With no budget the correction would give up at its first claim.
    if (budget > 0)
    {
        if (grid->Correct(queue, budget))
            return;
        // The same claims reach every cell again.
        grid->Flood(queue);
    }
    if (!PhysicsParticles_SettleByNearest(grid->Width(), grid->Height(), centres, queueBound, &grid->Owners()))
        grid->Correct(queue, kNoBudget);
}

bool Finite(b2Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Whether the flood, and each sweep of the claims, of a grid with these
// points cannot lose a claim to the queue's bound: every claim the flood
// makes (one a point, one for each neighbour of each cell) fits in it at
// once.
bool KeepsEveryClaim(int32_t width, int32_t height, size_t points, int64_t queueBound)
{
    const int64_t neighbours = 2 * (int64_t(width - 1) * height + int64_t(width) * (height - 1));
    return int64_t(points) + neighbours <= queueBound;
}

// Cells along one side: one more than the whole cells the points' extent
// spans; 0 when that is beyond the grid's limit.
int32_t CellsAlong(float inverseCellSize, float extent)
{
    const float cells = inverseCellSize * extent;
    if (!(cells < float(kTriangulationMaxCells)))
        return 0;
    return 1 + int32_t(cells);
}

} // namespace

// Compact groups settle in a few claims per cell; a long group turned on the
// grid takes hundreds, where the nearest points are quicker.
bool PhysicsParticles_Triangulate(const std::vector<b2Vec2>& points, float cellSize,
                                  std::vector<PhysicsParticleTriangle>* triangles, int64_t claimsPerCell,
                                  const PhysicsWantedTriangles& wanted, PhysicsTriangulationWork* work)
{
    PhysicsTriangulationWork unused;
    if (work == nullptr)
        work = &unused;
    triangles->clear();
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize) || !std::all_of(points.begin(), points.end(), Finite))
        return false;
    if (points.size() < 3)
        return true;
    b2Vec2 lower = points.front();
    b2Vec2 upper = points.front();
    for (b2Vec2 p : points)
    {
        lower = b2Min(lower, p);
        upper = b2Max(upper, p);
    }
    const float inverseCellSize = 1.0f / cellSize;
    const int32_t width = CellsAlong(inverseCellSize, upper.x - lower.x);
    const int32_t height = CellsAlong(inverseCellSize, upper.y - lower.y);
    if (width == 0 || height == 0 || int64_t(width) * int64_t(height) > kTriangulationMaxCells)
        return false;
    std::vector<b2Vec2> centres;
    centres.reserve(points.size());
    for (b2Vec2 p : points)
        centres.push_back(inverseCellSize * (p - lower));
    const int64_t bound = kQueueBoundPerWidthSquared * int64_t(width) * int64_t(width);
    const int64_t cells = int64_t(width) * int64_t(height);
    const bool sparse = cells >= kSparseCellsPerPoint * int64_t(points.size());
    const bool manyCells = cells >= kNearCellsPerPoint * int64_t(points.size());
    if (manyCells && std::isfinite(wanted.maxSide) && KeepsEveryClaim(width, height, points.size(), bound))
    {
        int64_t near = 0;
        const PhysicsWantedInCells inCells{
            double(inverseCellSize) * double(wanted.maxSide) * (1.0 + kSideSpare) + kSideSpare, wanted.split};
        const bool read = PhysicsParticles_TriangulateNear(width, height, centres, inCells, triangles, &near);
        work->cells += near;
        if (read)
            return true;
    }
    // Points sparse on their grid: the nearest points first.
    if (sparse)
        claimsPerCell = std::min<int64_t>(claimsPerCell, 0);
    const int64_t budget = claimsPerCell < 0 ? kNoBudget : claimsPerCell * cells;
    for (int64_t queueBound : {bound, kQueueUnbounded})
    {
        OwnerGrid grid(width, height, centres);
        work->cells += cells;
        PhysicsClaimQueue queue(queueBound, FirstQueueSize(cells));
        if (!grid.Flood(&queue))
            continue;
        Settle(&grid, &queue, budget, centres, queueBound);
        triangles->reserve(2 * points.size());
        grid.Triangles(triangles);
        return true;
    }
    return false;
}

void PhysicsParticles_BlockTriangles(int32_t a, int32_t b, int32_t c, int32_t d,
                                     std::vector<PhysicsParticleTriangle>* triangles)
{
    if (b == c)
        return;
    if (a != b && a != c)
        triangles->push_back({a, b, c});
    if (d != b && d != c)
        triangles->push_back({b, d, c});
}

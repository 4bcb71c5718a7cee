// The owner map that the triangulation's claims settle into, read from each
// corner's nearest point where that is shown to be the same map, without
// running the claims.
//
// The claims (PhysicsParticleTriangulation.cpp) move a cell only to an owner
// strictly nearer its corner, and only points that own a cell after the
// flood ever claim: call them the living points. A cell whose nearest
// living point is one alone keeps that point once it has it; a cell whose
// nearest living points are several, its flood owner among them, keeps its
// flood owner. Call both kinds settled, on that point. Then the claims end
// on the settled map when
//  - every settled cell is reached from a cell its point held after the
//    flood, or from a cell next to one (which the first sweep claims for
//    it), through settled cells of the same point, in fewer steps than
//    there are passes;
//  - no sweep overfills the queue (each sweep's claims are all handled, so
//    every pass moves each front at least a cell);
//  - every cell that is not settled (nearest points several, its flood
//    owner not among them) has a settled neighbour on one of its nearest
//    points, so that it ends on one of them, and every block it is in
//    gives the same triangles whichever of them that is.
// Then the triangles are those of the settled map, with any one of the
// nearest points on each unsettled cell. When a check fails, false: the
// claims must run.
//
// The nearest point of most corners comes from a sweep along each row
// (PhysicsParticleNearestRows.cpp), which leaves undecided the corners
// where another point comes near the nearest one's distance. Those take
// their nearest points from a tree of the living points
// (PhysicsParticlePointTree.h), which meets every point at the best distance.
#include "Files/Physics/PhysicsParticlePointTree.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

namespace
{

// Blocks with more combinations of open owners than this are not tried.
constexpr size_t kMostCombinations = 64;
constexpr int32_t kUnreached = -1;
// What a search of the tree for one corner costs, in steps of a sweep.
constexpr int64_t kSearchStepsPerCorner = 32;

class SettledMap
{
  public:
    SettledMap(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
               const PhysicsScratchVector<int32_t>& flood)
        : m_width(width), m_height(height), m_centres(centres), m_flood(flood), m_owner(flood.size()),
          m_open(flood.size(), 0), m_living(centres.size(), 0)
    {
        for (int32_t owner : flood)
            m_living[size_t(owner)] = 1;
    }

    // Each cell on its nearest living point; open where that is shared and
    // the flood owner is not among them.
    void Settle()
    {
        std::vector<int32_t> living;
        for (size_t k = 0; k < m_living.size(); ++k)
            if (m_living[k] != 0)
                living.push_back(int32_t(k));
        if (SweepPays(living.size()))
            PhysicsParticles_NearestByRows(m_width, m_height, m_centres, living, &m_owner);
        else
            m_owner.assign(m_owner.size(), kNearestUndecided);
        const PhysicsPointTree tree(m_centres, living);
        PhysicsNearest nearest;
        for (int32_t y = 0; y < m_height; ++y)
        {
            // The last cell's point is a near guess for the next.
            int32_t guess = m_flood[Cell(0, y)];
            for (int32_t x = 0; x < m_width; ++x)
            {
                const size_t cell = Cell(x, y);
                if (m_owner[cell] != kNearestUndecided)
                {
                    guess = m_owner[cell];
                    continue;
                }
                const int32_t flood = m_flood[cell];
                nearest.Start(m_centres, guess, x, y, flood);
                tree.Search(x, y, flood, &nearest);
                if (nearest.shared && nearest.floodAmong)
                    nearest.point = flood;
                else if (nearest.shared)
                {
                    m_open[cell] = 1;
                    m_ties.emplace(cell, nearest.all);
                }
                m_owner[cell] = nearest.point;
                guess = nearest.point;
            }
        }
    }

    // Every settled cell is reached from its point's flood cells within the
    // passes.
    bool Reached(int32_t passes) const
    {
        std::vector<int32_t> steps(m_owner.size(), kUnreached);
        std::vector<uint32_t> queue;
        queue.reserve(m_owner.size());
        for (size_t cell = 0; cell < m_owner.size(); ++cell)
            if (!Open(cell) && m_owner[cell] == m_flood[cell])
                Reach(cell, 0, &steps, &queue);
        // Next to a flood cell of its point: claimed by the first sweep.
        for (size_t cell = 0; cell < m_owner.size(); ++cell)
            if (!Open(cell) && steps[cell] == kUnreached && NextToFloodOf(cell, m_owner[cell]))
                Reach(cell, 1, &steps, &queue);
        const size_t settled = m_owner.size() - m_ties.size();
        for (size_t at = 0; at < queue.size(); ++at)
        {
            const size_t cell = queue[at];
            const int32_t next = steps[cell] + 1;
            for (size_t other : Neighbours(cell))
                if (other != kNoCell && steps[other] == kUnreached && !Open(other) && m_owner[other] == m_owner[cell])
                {
                    if (next >= passes)
                        return false;
                    Reach(other, next, &steps, &queue);
                }
        }
        return queue.size() == settled;
    }

    // Every open cell ends on one of its nearest points, and its blocks give
    // the same triangles whichever.
    bool OpenCellsAgree() const
    {
        for (const auto& [cell, points] : m_ties)
            if (!Anchored(cell) || !BlocksAgree(cell))
                return false;
        return true;
    }

    const std::vector<int32_t>& Owners() const { return m_owner; }

  private:
    static constexpr size_t kNoCell = SIZE_MAX;

    size_t Cell(int32_t x, int32_t y) const { return size_t(y) * size_t(m_width) + size_t(x); }
    // Cells number under 2^22: 32 bits divide them faster.
    int32_t X(size_t cell) const { return int32_t(uint32_t(cell) % uint32_t(m_width)); }
    int32_t Y(size_t cell) const { return int32_t(uint32_t(cell) / uint32_t(m_width)); }
    bool Open(size_t cell) const { return m_open[cell] != 0; }

    // The sweep takes three passes over the points and the corners of each
    // line along the grid's longer side; a dense grid's corners are found
    // quicker one by one.
    bool SweepPays(size_t points) const
    {
        const int64_t lines = std::min(m_width, m_height);
        const int64_t along = std::max(m_width, m_height);
        return 3 * lines * (int64_t(points) + along) <= kSearchStepsPerCorner * int64_t(m_owner.size());
    }

    float Distance(int32_t point, size_t cell) const
    {
        return PhysicsParticles_CornerDistanceSquared(m_centres[size_t(point)], X(cell), Y(cell));
    }

    std::array<size_t, 4> Neighbours(size_t cell) const
    {
        const int32_t x = X(cell);
        const int32_t y = Y(cell);
        return {x > 0 ? cell - 1 : kNoCell, y > 0 ? cell - size_t(m_width) : kNoCell,
                x + 1 < m_width ? cell + 1 : kNoCell, y + 1 < m_height ? cell + size_t(m_width) : kNoCell};
    }

    static void Reach(size_t cell, int32_t step, std::vector<int32_t>* steps, std::vector<uint32_t>* queue)
    {
        (*steps)[cell] = step;
        queue->push_back(uint32_t(cell));
    }

    bool NextToFloodOf(size_t cell, int32_t point) const
    {
        for (size_t other : Neighbours(cell))
            if (other != kNoCell && m_flood[other] == point)
                return true;
        return false;
    }

    // A settled neighbour's point is one of the cell's nearest: its claim
    // puts the cell on one of them.
    bool Anchored(size_t cell) const
    {
        const float best = Distance(m_owner[cell], cell);
        for (size_t other : Neighbours(cell))
            if (other != kNoCell && !Open(other) && Distance(m_owner[other], cell) == best)
                return true;
        return false;
    }

    // The four blocks around the cell's corner give the same triangles for
    // every choice of nearest point on each open cell of the block.
    bool BlocksAgree(size_t cell) const
    {
        const int32_t x = X(cell);
        const int32_t y = Y(cell);
        for (int32_t by = y - 1; by <= y; ++by)
            for (int32_t bx = x - 1; bx <= x; ++bx)
                if (bx >= 0 && by >= 0 && bx + 1 < m_width && by + 1 < m_height && !BlockAgrees(bx, by))
                    return false;
        return true;
    }

    bool BlockAgrees(int32_t bx, int32_t by) const
    {
        const size_t cells[4] = {Cell(bx, by), Cell(bx + 1, by), Cell(bx, by + 1), Cell(bx + 1, by + 1)};
        std::vector<int32_t> choices[4];
        for (int32_t k = 0; k < 4; ++k)
        {
            const auto open = m_ties.find(cells[k]);
            choices[k] = open != m_ties.end() ? open->second : std::vector<int32_t>{m_owner[cells[k]]};
        }
        return PhysicsParticles_ChoicesAgree(choices);
    }

    int32_t m_width;
    int32_t m_height;
    const std::vector<b2Vec2>& m_centres;
    const PhysicsScratchVector<int32_t>& m_flood;
    std::vector<int32_t> m_owner;
    // The open cells, and their nearest points.
    std::vector<char> m_open;
    std::unordered_map<size_t, std::vector<int32_t>> m_ties;
    std::vector<char> m_living;
};

// Twice the grid's borders between neighbouring cells: the most claims a
// sweep can make.
int64_t MostSweepClaims(int32_t width, int32_t height)
{
    return 2 * (int64_t(width - 1) * height + int64_t(width) * (height - 1));
}

} // namespace

bool PhysicsParticles_ChoicesAgree(const std::vector<int32_t> (&choices)[4],
                                   const std::function<bool(const PhysicsParticleTriangle&)>& keep)
{
    size_t combinations = 1;
    for (const std::vector<int32_t>& choice : choices)
    {
        combinations *= choice.size();
        if (combinations > kMostCombinations)
            return false;
    }
    std::vector<PhysicsParticleTriangle> first;
    for (size_t n = 0; n < combinations; ++n)
    {
        int32_t owners[4];
        size_t rest = n;
        for (int32_t k = 0; k < 4; ++k)
        {
            owners[k] = choices[k][rest % choices[k].size()];
            rest /= choices[k].size();
        }
        std::vector<PhysicsParticleTriangle> triangles;
        PhysicsParticles_BlockTriangles(owners[0], owners[1], owners[2], owners[3], &triangles);
        if (keep)
            triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                           [&keep](const PhysicsParticleTriangle& t) { return !keep(t); }),
                            triangles.end());
        if (n == 0)
            first = triangles;
        else if (triangles != first)
            return false;
    }
    return true;
}

bool PhysicsParticles_SettleByNearest(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                      int64_t queueBound, PhysicsScratchVector<int32_t>* owners)
{
    if (queueBound >= 0 && MostSweepClaims(width, height) > queueBound)
        return false;
    SettledMap map(width, height, centres, *owners);
    map.Settle();
    if (!map.Reached(width + height) || !map.OpenCellsAgree())
        return false;
    std::copy(map.Owners().begin(), map.Owners().end(), owners->begin());
    return true;
}

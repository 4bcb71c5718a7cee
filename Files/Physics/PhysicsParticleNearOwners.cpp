// The owners of the cells near the points, as the triangulation's map gives
// them, and the points a corner can end on (PhysicsParticleNearMap.h).
//
// With no claim lost to the queue's bound, the flood's owner of a cell is,
// of the living points' cells at the least grid distance (|dx| + |dy|) from
// it, the first point's, and the living points are those first in their
// own cells. A cell is reached as the map's rules have it
// (PhysicsParticleNearestMap.cpp): from a cell that ends on its flood owner,
// or one next to a cell of its point's flood (both hold their point after
// the flood or the first sweep), through cells that end on the same point,
// in fewer steps than there are passes. Each pass's sweep claims across
// every border, so a reached cell ends on its owner however the claims run;
// and when the claims stop, no neighbour's point is nearer to a cell than
// the cell's own, which bounds where any other cell can end.
#include "Files/Physics/PhysicsParticleNearMap.h"
#include "Files/Physics/PhysicsParticlePointTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace
{

// The grid distance within which a mapped cell finds a living point's cell:
// its nearest point lies within the mapped reach, and that point's cell
// within a cell of it.
constexpr int64_t kFloodReach = int64_t(1.4143 * kMappedReach) + 3;
constexpr int32_t kUnreached = -1;
// A search's bound on the points within a distance, above its rounding.
constexpr double kWithinSpare = 1e-3;

// Left, below, right, above.
constexpr std::array<std::array<int32_t, 2>, 4> kSides{{{-1, 0}, {0, -1}, {1, 0}, {0, 1}}};

} // namespace

class PhysicsNearOwners::Map
{
  private:
    // How a cell's owner is held: the nearest point alone, a tie kept by the
    // flood's owner, or a tie without it (open).
    enum class Hold : uint8_t
    {
        Alone,
        Flood,
        Open,
    };

    struct StartCell
    {
        int32_t x;
        int32_t y;
        int32_t point;
    };

    // The least of (value, point), the point breaking ties.
    struct Best
    {
        int64_t value;
        int32_t point;
        bool operator<(const Best& other) const
        {
            return value != other.value ? value < other.value : point < other.point;
        }
    };

  public:
    Map(int32_t width, int32_t height, const std::vector<b2Vec2>& centres, const std::vector<int32_t>& living,
        const PhysicsPointBuckets& buckets, const PhysicsCellRows& mapped)
        : m_width(width), m_height(height), m_centres(centres), m_living(living), m_buckets(buckets),
          m_tree(centres, living), m_mapped(mapped), m_flood(size_t(mapped.Count()), -1),
          m_owner(size_t(mapped.Count())), m_hold(size_t(mapped.Count()))
    {
        for (int32_t point : living)
            m_starts.push_back(StartOf(point));
        std::sort(m_starts.begin(), m_starts.end(),
                  [](const StartCell& a, const StartCell& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        if (mapped.Runs().empty())
            return;
        for (int32_t y = mapped.Runs().front().y; y <= mapped.Runs().back().y; ++y)
            FloodRow(y);
        for (const PhysicsCellRows::Run& run : mapped.Runs())
            for (int32_t x = run.x0, guess = living.front(); x <= run.x1; ++x)
                guess = Settle(x, run.y, run.first + (x - run.x0), guess);
        m_steps = Steps();
    }

    bool FloodFound() const { return std::find(m_flood.begin(), m_flood.end(), -1) == m_flood.end(); }

    int32_t Owner(int32_t x, int32_t y) const { return m_owner[size_t(m_mapped.Find(x, y))]; }

    void Candidates(int32_t x, int32_t y, std::vector<int32_t>* points) const
    {
        points->clear();
        const int64_t cell = m_mapped.Find(x, y);
        if (m_hold[size_t(cell)] != Hold::Open && m_steps[size_t(cell)] != kUnreached)
        {
            points->push_back(m_owner[size_t(cell)]);
            return;
        }
        if (m_hold[size_t(cell)] == Hold::Open && Anchored(x, y, cell))
        {
            *points = m_ties.at(cell);
            std::sort(points->begin(), points->end());
            return;
        }
        // Every point no farther than a reached neighbour's, or than the
        // flood's owner (the claims only ever move a cell nearer); the
        // nearest point among them.
        float bound = Distance(m_flood[size_t(cell)], x, y);
        for (const auto& [dx, dy] : kSides)
        {
            const int64_t other = m_mapped.Find(x + dx, y + dy);
            if (other >= 0 && m_hold[size_t(other)] != Hold::Open && m_steps[size_t(other)] != kUnreached)
                bound = std::min(bound, Distance(m_owner[size_t(other)], x, y));
        }
        std::vector<int32_t> near;
        m_buckets.Near(x, y, std::sqrt(double(bound)) + kWithinSpare, &near);
        points->push_back(m_owner[size_t(cell)]);
        for (int32_t point : near)
            if (Distance(point, x, y) <= bound)
                points->push_back(point);
        std::sort(points->begin(), points->end());
        points->erase(std::unique(points->begin(), points->end()), points->end());
    }

    void Nearest(int32_t x, int32_t y, std::vector<int32_t>* points) const
    {
        PhysicsNearest& nearest = m_nearest;
        nearest.Start(m_centres, m_living.front(), x, y, -1);
        m_tree.Search(x, y, -1, &nearest);
        const int32_t flood = nearest.shared ? FloodOwner(x, y) : -1;
        if (std::find(nearest.all.begin(), nearest.all.end(), flood) != nearest.all.end())
            points->assign(1, flood);
        else
            *points = nearest.all;
    }

  private:
    StartCell StartOf(int32_t point) const
    {
        const b2Vec2 c = m_centres[size_t(point)];
        return {std::max(0, std::min(int32_t(c.x), m_width - 1)), std::max(0, std::min(int32_t(c.y), m_height - 1)),
                point};
    }

    float Distance(int32_t point, int32_t x, int32_t y) const
    {
        return PhysicsParticles_CornerDistanceSquared(m_centres[size_t(point)], x, y);
    }

    // The living points' cells within kFloodReach rows of row y, by x.
    std::vector<StartCell> StartsNear(int32_t y) const
    {
        const auto first = std::lower_bound(m_starts.begin(), m_starts.end(), int64_t(y) - kFloodReach,
                                            [](const StartCell& s, int64_t at) { return s.y < at; });
        const auto last = std::upper_bound(m_starts.begin(), m_starts.end(), int64_t(y) + kFloodReach,
                                           [](int64_t at, const StartCell& s) { return at < s.y; });
        std::vector<StartCell> near(first, last);
        std::sort(near.begin(), near.end(), [](const StartCell& a, const StartCell& b) { return a.x < b.x; });
        return near;
    }

    // The flood's owner of every mapped cell of row y. Along the row the
    // grid distance to the point k is |x - x_k| + |y - y_k|: the least of
    // (|y - y_k| - x_k, k) over the points' cells on the left, plus x, and of
    // (|y - y_k| + x_k, k) over those on the right, less x. Cells farther
    // than kFloodReach from every point's cell are left without one.
    void FloodRow(int32_t y)
    {
        const std::vector<StartCell> starts = StartsNear(y);
        const std::vector<PhysicsCellRows::Run>& runs = m_mapped.Runs();
        const Best none{INT64_MAX / 4, -1};
        const size_t begin = m_mapped.RowBegin(y);
        const size_t end = m_mapped.RowEnd(y);
        Best left = none;
        size_t next = 0;
        std::vector<Best> fromLeft;
        for (size_t k = begin; k < end; ++k)
            for (int32_t x = runs[k].x0; x <= runs[k].x1; ++x)
            {
                for (; next < starts.size() && starts[next].x <= x; ++next)
                    left = std::min(left,
                                    Best{std::abs(int64_t(y) - starts[next].y) - starts[next].x, starts[next].point});
                fromLeft.push_back(Best{left.value + x, left.point});
            }
        Best right = none;
        size_t back = starts.size();
        size_t at = fromLeft.size();
        for (size_t k = end; k-- > begin;)
            for (int32_t x = runs[k].x1; x >= runs[k].x0; --x)
            {
                for (; back > 0 && starts[back - 1].x >= x; --back)
                    right = std::min(right, Best{std::abs(int64_t(y) - starts[back - 1].y) + starts[back - 1].x,
                                                 starts[back - 1].point});
                const Best best = std::min(fromLeft[--at], Best{right.value - x, right.point});
                if (best.point >= 0 && best.value <= kFloodReach)
                    m_flood[size_t(runs[k].first + (x - runs[k].x0))] = best.point;
            }
    }

    // The flood's owner of any cell, one by one; -1 when no living point's
    // cell lies within kFloodReach, where it is not known.
    int32_t FloodOwner(int32_t x, int32_t y) const
    {
        Best best{INT64_MAX, -1};
        for (const StartCell& start : StartsNear(y))
            best = std::min(best, Best{std::abs(int64_t(start.x) - x) + std::abs(int64_t(start.y) - y), start.point});
        return best.value <= kFloodReach ? best.point : -1;
    }

    // The owner of the mapped cell (x, y) and how it is held, searched from
    // `guess`.
    int32_t Settle(int32_t x, int32_t y, int64_t cell, int32_t guess)
    {
        PhysicsNearest& nearest = m_nearest;
        nearest.Start(m_centres, guess, x, y, -1);
        m_tree.Search(x, y, -1, &nearest);
        const int32_t flood = m_flood[size_t(cell)];
        if (!nearest.shared)
            Keep(cell, nearest.point, Hold::Alone);
        else if (std::find(nearest.all.begin(), nearest.all.end(), flood) != nearest.all.end())
            Keep(cell, flood, Hold::Flood);
        else
        {
            Keep(cell, nearest.point, Hold::Open);
            m_ties.emplace(cell, nearest.all);
        }
        return nearest.point;
    }

    void Keep(int64_t cell, int32_t owner, Hold hold)
    {
        m_owner[size_t(cell)] = owner;
        m_hold[size_t(cell)] = hold;
    }

    // The step at which each mapped cell is reached.
    std::vector<int32_t> Steps() const
    {
        std::vector<int32_t> steps(m_owner.size(), kUnreached);
        std::deque<int64_t> queue;
        const auto reach = [&](int64_t cell, int32_t step)
        {
            steps[size_t(cell)] = step;
            queue.push_back(cell);
        };
        for (size_t cell = 0; cell < m_owner.size(); ++cell)
            if (m_hold[cell] != Hold::Open && m_owner[cell] == m_flood[cell])
                reach(int64_t(cell), 0);
        const std::vector<std::array<int32_t, 2>> places = Places();
        for (size_t cell = 0; cell < m_owner.size(); ++cell)
            if (steps[cell] == kUnreached && m_hold[cell] != Hold::Open && NextToFloodOf(places[cell], m_owner[cell]))
                reach(int64_t(cell), 1);
        const int64_t passes = int64_t(m_width) + m_height;
        for (; !queue.empty(); queue.pop_front())
        {
            const int64_t cell = queue.front();
            const int32_t next = steps[size_t(cell)] + 1;
            if (next >= passes)
                continue;
            for (const auto& [dx, dy] : kSides)
            {
                const int64_t other = m_mapped.Find(places[size_t(cell)][0] + dx, places[size_t(cell)][1] + dy);
                if (other >= 0 && steps[size_t(other)] == kUnreached && Settled(other, m_owner[size_t(cell)]))
                    reach(other, next);
            }
        }
        return steps;
    }

    // Each mapped cell's (x, y).
    std::vector<std::array<int32_t, 2>> Places() const
    {
        std::vector<std::array<int32_t, 2>> places(m_owner.size());
        for (const PhysicsCellRows::Run& run : m_mapped.Runs())
            for (int32_t x = run.x0; x <= run.x1; ++x)
                places[size_t(run.first + (x - run.x0))] = {x, run.y};
        return places;
    }

    bool NextToFloodOf(const std::array<int32_t, 2>& place, int32_t point) const
    {
        for (const auto& [dx, dy] : kSides)
        {
            const int64_t other = m_mapped.Find(place[0] + dx, place[1] + dy);
            if (other >= 0 && m_flood[size_t(other)] == point)
                return true;
        }
        return false;
    }

    bool Settled(int64_t cell, int32_t point) const
    {
        return m_hold[size_t(cell)] != Hold::Open && m_owner[size_t(cell)] == point;
    }

    // A reached neighbour, not open, whose point is at the open cell's
    // nearest distance.
    bool Anchored(int32_t x, int32_t y, int64_t cell) const
    {
        const float best = Distance(m_owner[size_t(cell)], x, y);
        for (const auto& [dx, dy] : kSides)
        {
            const int64_t other = m_mapped.Find(x + dx, y + dy);
            if (other >= 0 && m_hold[size_t(other)] != Hold::Open && m_steps[size_t(other)] != kUnreached &&
                Distance(m_owner[size_t(other)], x, y) == best)
                return true;
        }
        return false;
    }

    int32_t m_width;
    int32_t m_height;
    const std::vector<b2Vec2>& m_centres;
    const std::vector<int32_t>& m_living;
    const PhysicsPointBuckets& m_buckets;
    PhysicsPointTree m_tree;
    // A search's working record, kept so that searches take no memory.
    mutable PhysicsNearest m_nearest;
    std::vector<StartCell> m_starts; // of the living points, by y then x
    const PhysicsCellRows& m_mapped;
    // Per mapped cell: its flood owner, its owner, how that is held, the
    // step at which it is reached; the open cells' nearest points.
    std::vector<int32_t> m_flood;
    std::vector<int32_t> m_owner;
    std::vector<Hold> m_hold;
    std::vector<int32_t> m_steps;
    std::unordered_map<int64_t, std::vector<int32_t>> m_ties;
};

PhysicsNearOwners::PhysicsNearOwners(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                     const std::vector<int32_t>& living, const PhysicsPointBuckets& buckets,
                                     const PhysicsCellRows& mapped)
    : m_map(std::make_unique<Map>(width, height, centres, living, buckets, mapped))
{
}

PhysicsNearOwners::~PhysicsNearOwners() = default;

bool PhysicsNearOwners::FloodFound() const
{
    return m_map->FloodFound();
}

int32_t PhysicsNearOwners::Owner(int32_t x, int32_t y) const
{
    return m_map->Owner(x, y);
}

void PhysicsNearOwners::Candidates(int32_t x, int32_t y, std::vector<int32_t>* points) const
{
    m_map->Candidates(x, y, points);
}

void PhysicsNearOwners::Nearest(int32_t x, int32_t y, std::vector<int32_t>* points) const
{
    m_map->Nearest(x, y, points);
}

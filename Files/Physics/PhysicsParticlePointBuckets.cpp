// Points in square buckets, to find those near a place
// (PhysicsParticleNearMap.h).
#include "Files/Physics/PhysicsParticleNearMap.h"

#include <cmath>

PhysicsPointBuckets::PhysicsPointBuckets(const std::vector<b2Vec2>& centres, const std::vector<int32_t>& points,
                                         double side)
    : m_centres(centres), m_side(side)
{
    // Buckets hold indices into the centres, not positions, and keep the order in which the points
    // were given.
    for (int32_t point : points)
        m_buckets[KeyOf(centres[size_t(point)].x, centres[size_t(point)].y)].push_back(point);
}

void PhysicsPointBuckets::Near(double x, double y, double reach, std::vector<int32_t>* found) const
{
    ForEachNear(x, y, reach,
                [found](int32_t point)
                {
                    found->push_back(point);
                    return true;
                });
}

// The visitor refuses the first point it is given, so ForEachNear stops there and its false means
// that a point was found.
bool PhysicsPointBuckets::AnyNear(double x, double y, double reach) const
{
    return !ForEachNear(x, y, reach, [](int32_t) { return false; });
}

template <typename Visit> bool PhysicsPointBuckets::ForEachNear(double x, double y, double reach, Visit visit) const
{
    // KeyOf never decreases as a coordinate grows, so these two corner keys bound every bucket
    // that can hold a point within reach. With side 2, x = 3 and reach 1.5, the columns run from 0
    // to 2.
    const Key low = KeyOf(x - reach, y - reach);
    const Key high = KeyOf(x + reach, y + reach);
    for (int64_t by = low.y; by <= high.y; ++by)
        for (int64_t bx = low.x; bx <= high.x; ++bx)
        {
            const auto bucket = m_buckets.find({bx, by});
            if (bucket == m_buckets.end())
                continue;
            for (int32_t point : bucket->second)
            {
                const double dx = double(m_centres[size_t(point)].x) - x;
                const double dy = double(m_centres[size_t(point)].y) - y;
                // The buckets cover more than the circle, so each point is measured; one exactly
                // at reach counts.
                if (dx * dx + dy * dy <= reach * reach && !visit(point))
                    return false;
            }
        }
    return true;
}

PhysicsPointBuckets::Key PhysicsPointBuckets::KeyOf(double x, double y) const
{
    // Rounding down keeps buckets equally wide across zero: with side 2, -0.5 goes to bucket -1,
    // where a bare cast would put it in 0.
    return {int64_t(std::floor(x / m_side)), int64_t(std::floor(y / m_side))};
}

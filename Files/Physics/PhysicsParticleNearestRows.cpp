// The nearest point of every corner of a grid, row by row, from the lower
// envelope of the points' distances along the row.
//
// Along row y the squared distance from the corner (x, y) to the point
// (a, py) is (x - a)^2 + b with b = (y - py)^2: parabolas of one shape, one
// per point. Sorted by a, the lowest of them over the whole row is built in
// one sweep, each new parabola taking over from the last at the place where
// the two cross (the parabolas it hides from there on leave the sweep),
// and is then read across the row: time in rows x (points + columns).
//
// The map compares distances in single precision, where two points whose
// distances differ by less than rounding may come out equal or in either
// order. So each corner also gets the least distance of every other point:
// the points sorted before its nearest one and those sorted after it give
// two more envelopes, swept from the left and from the right, that the
// nearest point has not joined yet. A corner is left to a search where
// another point comes within a margin far above every rounding, in single
// precision as in this double-precision sweep.
//
// The sweeps run along the grid's longer side, so that there are fewer of
// them.
#include "Files/Physics/PhysicsParticlesInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{

// Margins beyond which a second point cannot be at the nearest one's
// distance as the map measures it: relative (single-precision rounding of
// both distances is under a millionth of a per cent of it), and absolute in
// squared units of the grid's size (the sweep's own rounding).
constexpr double kRelativeMargin = 1e-6;
constexpr double kAbsoluteMargin = 1e-9;
constexpr double kFar = std::numeric_limits<double>::infinity();

// The points of one row: place a along the row, and b, sorted by a.
struct RowPoints
{
    std::vector<double> a;
    std::vector<double> b;

    double Distance(int32_t k, double x) const
    {
        const double dx = x - a[size_t(k)];
        return dx * dx + b[size_t(k)];
    }
};

// The lower envelope of the parabolas of points added in order of a (or,
// swept from the right, in reverse order), read at places x that move one
// way only: toward larger x (or smaller, from the right). Places are kept
// along the sweep's direction.
class Envelope
{
  public:
    Envelope(const RowPoints& row, double direction) : m_row(row), m_direction(direction) {}

    void Clear(size_t points)
    {
        m_parts.resize(points);
        m_size = 0;
        m_at = 0;
    }

    void Add(int32_t k)
    {
        const double a = m_direction * m_row.a[size_t(k)];
        const double b = m_row.b[size_t(k)];
        while (m_size > 0)
        {
            const Part& top = m_parts[m_size - 1];
            const double da = a - top.a;
            if (da == 0.0 && !(b < top.b))
                return; // as far everywhere as one already in
            const double start = da == 0.0 ? -kFar : 0.5 * ((b - top.b) / da + a + top.a);
            if (start > top.start)
            {
                m_parts[m_size++] = {k, start, a, b};
                return;
            }
            --m_size;
        }
        m_parts[m_size++] = {k, -kFar, a, b};
    }

    bool Empty() const { return m_size == 0; }

    // The point lowest at x.
    int32_t Lowest(double x) { return m_parts[Find(m_direction * x)].point; }

    // The least distance at x.
    double Least(double x)
    {
        if (Empty())
            return kFar;
        const double along = m_direction * x;
        const Part& part = m_parts[Find(along)];
        const double dx = along - part.a;
        return dx * dx + part.b;
    }

  private:
    // A point from `start` on, with its place along the sweep.
    struct Part
    {
        int32_t point;
        double start;
        double a;
        double b;
    };

    size_t Find(double along)
    {
        // Points added since the last reading replace the one it found only
        // with one that starts no later, but for rounding.
        m_at = std::min(m_at, m_size - 1);
        while (m_at > 0 && m_parts[m_at].start > along)
            --m_at;
        while (m_at + 1 < m_size && m_parts[m_at + 1].start <= along)
            ++m_at;
        return m_at;
    }

    const RowPoints& m_row;
    double m_direction;
    std::vector<Part> m_parts;
    size_t m_size = 0;
    size_t m_at = 0;
};

class NearestRows
{
  public:
    NearestRows(int32_t width, int32_t height, const std::vector<b2Vec2>& centres, const std::vector<int32_t>& points)
        : m_width(width), m_centres(centres), m_order(points), m_all(m_row, 1.0), m_before(m_row, 1.0),
          m_after(m_row, -1.0), m_owner(size_t(width)), m_least(size_t(width)), m_other(size_t(width))
    {
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&centres](int32_t p, int32_t q) { return centres[size_t(p)].x < centres[size_t(q)].x; });
        for (int32_t p : m_order)
            m_row.a.push_back(double(centres[size_t(p)].x));
        m_row.b.resize(m_order.size());
        const double size = 1.0 + double(width) + double(height);
        m_absoluteMargin = kAbsoluteMargin * size * size;
    }

    void Row(int32_t y, int32_t* nearest)
    {
        for (size_t k = 0; k < m_order.size(); ++k)
        {
            const double dy = double(y) - double(m_centres[size_t(m_order[k])].y);
            m_row.b[k] = dy * dy;
        }
        Lowest();
        OthersFromTheLeft();
        OthersFromTheRight();
        for (int32_t x = 0; x < m_width; ++x)
        {
            const double least = m_least[size_t(x)];
            const bool alone = m_other[size_t(x)] > least * (1.0 + kRelativeMargin) + m_absoluteMargin;
            nearest[x] = alone ? m_order[size_t(m_owner[size_t(x)])] : kNearestUndecided;
        }
    }

  private:
    void Lowest()
    {
        m_all.Clear(m_order.size());
        for (int32_t k = 0; k < int32_t(m_order.size()); ++k)
            m_all.Add(k);
        for (int32_t x = 0; x < m_width; ++x)
        {
            m_owner[size_t(x)] = m_all.Lowest(double(x));
            m_least[size_t(x)] = m_row.Distance(m_owner[size_t(x)], double(x));
        }
    }

    // The points sorted before each corner's nearest one: the nearest
    // points' places only grow from left to right.
    void OthersFromTheLeft()
    {
        m_before.Clear(m_order.size());
        int32_t added = 0;
        for (int32_t x = 0; x < m_width; ++x)
        {
            for (; added < m_owner[size_t(x)]; ++added)
                m_before.Add(added);
            m_other[size_t(x)] = m_before.Least(double(x));
        }
    }

    void OthersFromTheRight()
    {
        m_after.Clear(m_order.size());
        int32_t added = int32_t(m_order.size()) - 1;
        for (int32_t x = m_width - 1; x >= 0; --x)
        {
            for (; added > m_owner[size_t(x)]; --added)
                m_after.Add(added);
            m_other[size_t(x)] = std::min(m_other[size_t(x)], m_after.Least(double(x)));
        }
    }

    int32_t m_width;
    const std::vector<b2Vec2>& m_centres;
    std::vector<int32_t> m_order;
    RowPoints m_row;
    Envelope m_all;
    Envelope m_before;
    Envelope m_after;
    double m_absoluteMargin = 0.0;
    // Per corner of the row: its nearest point (its place in the order),
    // that point's distance and the least distance of any other.
    std::vector<int32_t> m_owner;
    std::vector<double> m_least;
    std::vector<double> m_other;
};

} // namespace

void PhysicsParticles_NearestByRows(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                    const std::vector<int32_t>& points, std::vector<int32_t>* nearest)
{
    nearest->assign(size_t(width) * size_t(height), kNearestUndecided);
    if (points.empty())
        return;
    if (height <= width)
    {
        NearestRows rows(width, height, centres, points);
        for (int32_t y = 0; y < height; ++y)
            rows.Row(y, nearest->data() + size_t(y) * size_t(width));
        return;
    }
    // A grid taller than wide is swept along its columns, as the rows of
    // the grid turned over its diagonal (the measure is the same).
    std::vector<b2Vec2> turned;
    turned.reserve(centres.size());
    for (b2Vec2 c : centres)
        turned.push_back(b2Vec2(c.y, c.x));
    NearestRows columns(height, width, turned, points);
    std::vector<int32_t> column(static_cast<size_t>(height));
    for (int32_t x = 0; x < width; ++x)
    {
        columns.Row(x, column.data());
        for (int32_t y = 0; y < height; ++y)
            (*nearest)[size_t(y) * size_t(width) + size_t(x)] = column[size_t(y)];
    }
}

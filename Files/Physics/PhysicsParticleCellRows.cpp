// Some cells of the triangulation's grid as runs along its rows
// (PhysicsParticleNearMap.h): the cells within a reach of some points, each
// point's disc taken as one run per row and the runs of a row merged where
// they overlap or touch.
#include "Files/Physics/PhysicsParticleNearMap.h"

#include <algorithm>
#include <cmath>

namespace
{

// The piece of row y within `reach` of c; false when there is none.
bool PieceOf(int32_t width, b2Vec2 c, double reach, int32_t y, PhysicsCellRows::Run* piece)
{
    const double cx = c.x;
    const double dy = double(y) - double(c.y);
    const double half = std::sqrt(std::max(0.0, reach * reach - dy * dy));
    piece->y = y;
    piece->x0 = std::max(0, int32_t(std::ceil(cx - half)));
    piece->x1 = std::min(width - 1, int32_t(std::floor(cx + half)));
    piece->first = 0;
    return piece->x0 <= piece->x1;
}

// The first and last row within `reach` of c.
int32_t LowestRow(b2Vec2 c, double reach)
{
    return std::max(0, int32_t(std::ceil(double(c.y) - reach)));
}

int32_t HighestRow(int32_t height, b2Vec2 c, double reach)
{
    return std::min(height - 1, int32_t(std::floor(double(c.y) + reach)));
}

} // namespace

// Row by row, the pieces of the points whose rows reach it, sorted along
// the row and merged: one row's pieces at a time (fresh memory is slow to
// touch, and all the pieces at once were many times the runs).
PhysicsCellRows::PhysicsCellRows(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                 const std::vector<int32_t>& points, double reach)
{
    // The points by their lowest row.
    std::vector<std::pair<int32_t, int32_t>> byLowest;
    byLowest.reserve(points.size());
    int32_t highest = -1;
    for (int32_t point : points)
    {
        const b2Vec2 c = centres[size_t(point)];
        if (LowestRow(c, reach) <= HighestRow(height, c, reach))
        {
            byLowest.push_back({LowestRow(c, reach), point});
            highest = std::max(highest, HighestRow(height, c, reach));
        }
    }
    if (byLowest.empty())
        return;
    std::sort(byLowest.begin(), byLowest.end());
    m_firstRow = byLowest.front().first;
    m_rowRuns.assign(size_t(highest - m_firstRow + 2), 0);
    // The points whose rows reach the current row, and its pieces.
    std::vector<int32_t> reaching;
    std::vector<Run> pieces;
    size_t next = 0;
    for (int32_t y = m_firstRow; y <= highest; ++y)
    {
        for (; next < byLowest.size() && byLowest[next].first <= y; ++next)
            reaching.push_back(byLowest[next].second);
        pieces.clear();
        size_t kept = 0;
        for (int32_t point : reaching)
        {
            const b2Vec2 c = centres[size_t(point)];
            if (HighestRow(height, c, reach) < y)
                continue;
            reaching[kept++] = point;
            Run piece{};
            if (PieceOf(width, c, reach, y, &piece))
                pieces.push_back(piece);
        }
        reaching.resize(kept);
        std::sort(pieces.begin(), pieces.end(), [](const Run& a, const Run& b) { return a.x0 < b.x0; });
        const size_t rowFirst = m_runs.size();
        for (const Run& piece : pieces)
        {
            if (m_runs.size() > rowFirst && piece.x0 <= m_runs.back().x1 + 1)
                m_runs.back().x1 = std::max(m_runs.back().x1, piece.x1);
            else
                m_runs.push_back(piece);
        }
        m_rowRuns[size_t(y - m_firstRow + 1)] = m_runs.size();
    }
    for (Run& run : m_runs)
    {
        run.first = m_count;
        m_count += run.x1 - run.x0 + 1;
    }
}

size_t PhysicsCellRows::RowBegin(int32_t y) const
{
    if (m_runs.empty() || y < m_firstRow)
        return 0;
    const size_t row = size_t(y - m_firstRow);
    return row + 1 < m_rowRuns.size() ? m_rowRuns[row] : m_runs.size();
}

size_t PhysicsCellRows::RowEnd(int32_t y) const
{
    if (m_runs.empty() || y < m_firstRow)
        return 0;
    const size_t row = size_t(y - m_firstRow);
    return row + 1 < m_rowRuns.size() ? m_rowRuns[row + 1] : m_runs.size();
}

int64_t PhysicsCellRows::Find(int32_t x, int32_t y) const
{
    const auto begin = m_runs.begin() + ptrdiff_t(RowBegin(y));
    const auto end = m_runs.begin() + ptrdiff_t(RowEnd(y));
    // The last run of the row that starts at or before x.
    const auto after = std::upper_bound(begin, end, x, [](int32_t at, const Run& run) { return at < run.x0; });
    if (after == begin)
        return -1;
    const Run& run = *(after - 1);
    return x <= run.x1 ? run.first + (x - run.x0) : -1;
}

// Some cells of the triangulation's grid as runs along its rows
// (PhysicsParticleNearMap.h): the cells within a reach of some points, each
// point's disc taken as one run per row and the runs of a row merged where
// they overlap or touch.
#include "Files/Physics/PhysicsParticleNearMap.h"

#include <algorithm>
#include <cmath>

namespace
{

// Calls `add` with each row's piece of the cells within `reach` of c.
template <typename Add> void ForEachPiece(int32_t width, int32_t height, b2Vec2 c, double reach, Add add)
{
    const double cx = c.x;
    const double cy = c.y;
    const int32_t y0 = std::max(0, int32_t(std::ceil(cy - reach)));
    const int32_t y1 = std::min(height - 1, int32_t(std::floor(cy + reach)));
    for (int32_t y = y0; y <= y1; ++y)
    {
        const double dy = double(y) - cy;
        const double half = std::sqrt(std::max(0.0, reach * reach - dy * dy));
        const int32_t x0 = std::max(0, int32_t(std::ceil(cx - half)));
        const int32_t x1 = std::min(width - 1, int32_t(std::floor(cx + half)));
        if (x0 <= x1)
            add(PhysicsCellRows::Run{y, x0, x1, 0});
    }
}

} // namespace

PhysicsCellRows::PhysicsCellRows(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                 const std::vector<int32_t>& points, double reach)
{
    int32_t lowest = height;
    int32_t highest = -1;
    for (int32_t point : points)
    {
        const double cy = centres[size_t(point)].y;
        lowest = std::min(lowest, std::max(0, int32_t(std::ceil(cy - reach))));
        highest = std::max(highest, std::min(height - 1, int32_t(std::floor(cy + reach))));
    }
    if (lowest > highest)
        return;
    std::vector<Run> pieces;
    std::vector<size_t> perRow(size_t(highest - lowest + 2), 0);
    for (int32_t point : points)
        ForEachPiece(width, height, centres[size_t(point)], reach,
                     [&](const Run& piece)
                     {
                         pieces.push_back(piece);
                         ++perRow[size_t(piece.y - lowest + 1)];
                     });
    // The pieces counted into their rows, then sorted along each.
    for (size_t row = 1; row < perRow.size(); ++row)
        perRow[row] += perRow[row - 1];
    std::vector<Run> byRow(pieces.size());
    std::vector<size_t> next(perRow.begin(), perRow.end() - 1);
    for (const Run& piece : pieces)
        byRow[next[size_t(piece.y - lowest)]++] = piece;
    m_firstRow = lowest;
    m_rowRuns.assign(perRow.size(), 0);
    for (size_t row = 0; row + 1 < perRow.size(); ++row)
    {
        const auto begin = byRow.begin() + ptrdiff_t(perRow[row]);
        const auto end = byRow.begin() + ptrdiff_t(perRow[row + 1]);
        std::sort(begin, end, [](const Run& a, const Run& b) { return a.x0 < b.x0; });
        const size_t rowFirst = m_runs.size();
        for (auto piece = begin; piece != end; ++piece)
        {
            if (m_runs.size() > rowFirst && piece->x0 <= m_runs.back().x1 + 1)
                m_runs.back().x1 = std::max(m_runs.back().x1, piece->x1);
            else
                m_runs.push_back(*piece);
        }
        m_rowRuns[row + 1] = m_runs.size();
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

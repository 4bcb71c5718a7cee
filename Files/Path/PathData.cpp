// One path: its edits and the curve computed from its control points after
// every change.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Path/Path.h"
#include "Files/Path/PathMath.h"
#include "Platform/MemoryManager.h"

namespace
{
// A piece is subdivided further while its control legs are longer than this
// (squared, in pixels).
constexpr float kPieceSplitSquared = 16.0f;

// The length stays 0 here and in the other curve points built below; ComputeLengths fills it in
// once the whole curve is known.
PathCurvePoint CurveOf(const PathPoint& p)
{
    return {p.x, p.y, p.speed, 0.0f};
}

// The speed is averaged like the coordinates, so it blends along a smooth curve together with the
// position.
PathCurvePoint Midpoint(const PathCurvePoint& a, const PathCurvePoint& b)
{
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f, 0.0f};
}

// Left squared to save a root; it is compared with kPieceSplitSquared, so a leg of exactly 4
// pixels (16) is not split.
float DistanceSquared(const PathCurvePoint& a, const PathCurvePoint& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}
} // namespace

CPathData::CPathData()
    : pointCapacity(0), points(nullptr), curveCapacity(0), curvePoints(nullptr), pointCount(0), kind(kPathKindStraight),
      closed(1), precision(kPathDefaultPrecision), curvePointCount(0), totalLength(0.0f)
{
}

CPathData::~CPathData()
{
    ZK_FREE(points);
    ZK_FREE(curvePoints);
}

// Makes room for `needed` points plus `growth` spare ones. The new address goes through a local,
// so a failure leaves the array pointer and the capacity as they were and the caller can simply
// give up its edit.
bool CPathData::ReservePoints(int32_t needed, int32_t growth)
{
    if (needed <= pointCapacity)
        return true;
    const int32_t capacity = needed + growth;
    void* grown = ZK_REALLOC(points, size_t(capacity) * sizeof(PathPoint));
    if (grown == nullptr)
        return false;
    points = static_cast<PathPoint*>(grown);
    pointCapacity = capacity;
    return true;
}

int32_t PathCurve_GrowCapacity(int32_t capacity, int32_t needed)
{
    // Worked in 64 bits so that neither sum can overflow before the cap. Capacity 10 with 11
    // needed gives max(21, 15) = 21; capacity 100 with 101 needed gives max(111, 150) = 150.
    const int64_t byNeed = int64_t(needed) + kPathCurveGrowth;
    const int64_t byHalf = int64_t(capacity) + capacity / 2;
    return int32_t(std::min<int64_t>(std::max(byNeed, byHalf), INT32_MAX));
}

bool CPathData::ReserveCurve(int32_t needed)
{
    if (needed <= curveCapacity)
        return true;
    const int32_t capacity = PathCurve_GrowCapacity(curveCapacity, needed);
    void* grown = ZK_REALLOC(curvePoints, size_t(capacity) * sizeof(PathCurvePoint));
    if (grown == nullptr)
        return false;
    curvePoints = static_cast<PathCurvePoint*>(grown);
    curveCapacity = capacity;
    return true;
}

// Takes plain values rather than a curve point, since growing may move the array. Without memory
// the point is left out and the count stays, so the entries counted are all written ones.
void CPathData::AppendCurvePoint(float x, float y, float speed)
{
    if (!ReserveCurve(curvePointCount + 1))
        return;
    curvePoints[curvePointCount++] = {x, y, speed, 0.0f};
}

// Midpoint subdivision of the quadratic curve A, B, C: each round appends
// the curve's midpoint M, after the left half when its leg is long, and then
// goes on with the right half while its leg is long and depth remains.
void CPathData::AddPiece(const PathCurvePoint& a, const PathCurvePoint& b, const PathCurvePoint& c, int32_t depth)
{
    // Copies, because the loop moves A and B along the curve while C stays the end of the piece.
    PathCurvePoint pa = a;
    PathCurvePoint pb = b;
    const PathCurvePoint pc = c;
    while (depth > 0)
    {
        // The weights 1, 2, 1 over 4 give the quadratic curve at its halfway parameter. With A, B,
        // C at x = 0, 8, 16 and depth 4, M is 8, the left half adds 4 before it and the right half
        // adds 12 after it; their legs of 4 pixels then end the splitting.
        const PathCurvePoint m = {(pa.x + 2.0f * pb.x + pc.x) / 4.0f, (pa.y + 2.0f * pb.y + pc.y) / 4.0f,
                                  (pa.speed + 2.0f * pb.speed + pc.speed) / 4.0f, 0.0f};
        if (DistanceSquared(pa, pb) > kPieceSplitSquared)
            AddPiece(pa, Midpoint(pa, pb), m, depth - 1);
        // Appended between the two halves, which keeps the curve points in path order. A and C
        // themselves are not appended, so one piece makes at most 2^depth - 1 points: 15 at depth
        // 4, 255 at depth 8.
        AppendCurvePoint(m.x, m.y, m.speed);
        if (!(DistanceSquared(pb, pc) > kPieceSplitSquared && depth - 1 > 0))
            return;
        pa = m;
        // The right half is the curve M, midpoint of B and C, C. Looping on it instead of
        // recursing means only left halves use the stack.
        pb = Midpoint(pb, pc);
        depth--;
    }
}

void CPathData::ComputeStraight()
{
    for (int32_t i = 0; i < pointCount; i++)
        AppendCurvePoint(points[i].x, points[i].y, points[i].speed);
    // A closed path repeats its first point so that the closing segment counts in the length. A
    // single point then appears twice and the length is 0.
    if (closed != 0 && pointCount > 0)
        AppendCurvePoint(points[0].x, points[0].y, points[0].speed);
}

void CPathData::ComputeSmooth()
{
    const int32_t n = pointCount;
    if (n == 0)
        return;
    // The game data's precision is stored as read; the subdivision depth is
    // kept within the range the interface allows, so that a corrupt value
    // cannot make the curve grow without bound.
    const int32_t depth = std::clamp(precision, kPathMinPrecision, kPathMaxPrecision);
    // Piece i runs from the midpoint of points i and i + 1 to the midpoint of i + 1 and i + 2,
    // bending towards i + 1. Neighbouring pieces thus share an end and its direction, which makes
    // the joint smooth. The remainder wraps a closed path: with 4 points, piece 3 uses points 3, 0
    // and 1.
    auto piece = [&](int32_t i)
    {
        const PathCurvePoint p0 = CurveOf(points[i % n]);
        const PathCurvePoint p1 = CurveOf(points[(i + 1) % n]);
        const PathCurvePoint p2 = CurveOf(points[(i + 2) % n]);
        AddPiece(Midpoint(p0, p1), p1, Midpoint(p1, p2), depth);
    };
    if (closed == 0)
    {
        AppendCurvePoint(points[0].x, points[0].y, points[0].speed);
        // An open path has n - 2 pieces and must not wrap. With two points there are none, and the
        // curve is the straight line between the ends added before and after this loop.
        for (int32_t i = 0; i + 2 < n; i++)
            piece(i);
        AppendCurvePoint(points[n - 1].x, points[n - 1].y, points[n - 1].speed);
        return;
    }
    for (int32_t i = 0; i < n; i++)
        piece(i);
    // Precision 0 gives no curve point to close the loop with: the curve
    // stays empty.
    if (curvePointCount > 0)
    {
        // The loop is closed with the first curve point, not with control point 0, which a smooth
        // closed curve generally does not pass through.
        const PathCurvePoint first = curvePoints[0];
        AppendCurvePoint(first.x, first.y, first.speed);
    }
}

void CPathData::ComputeLengths()
{
    totalLength = 0.0f;
    if (curvePointCount == 0)
        return;
    curvePoints[0].length = 0.0f;
    // Each length builds on the one before, so the order matters: points (0, 0), (3, 4), (3, 10)
    // get 0, 5 and 11, and 11 becomes the total.
    for (int32_t i = 1; i < curvePointCount; i++)
    {
        const float dx = curvePoints[i].x - curvePoints[i - 1].x;
        const float dy = curvePoints[i].y - curvePoints[i - 1].y;
        curvePoints[i].length = curvePoints[i - 1].length + std::sqrt(dx * dx + dy * dy);
    }
    if (curvePointCount >= 2)
        totalLength = curvePoints[curvePointCount - 1].length;
}

void CPathData::ComputeCurve()
{
    // Only the count is reset; the array is kept and refilled, so repeated edits seldom allocate.
    // Any kind other than smooth is computed as straight, which covers loaded kinds that SetLoaded
    // stores unchecked.
    curvePointCount = 0;
    if (kind == kPathKindSmooth)
        ComputeSmooth();
    else
        ComputeStraight();
    ComputeLengths();
}

void CPathData::SetKind(int32_t newKind)
{
    kind = (newKind == kPathKindStraight || newKind == kPathKindSmooth) ? newKind : kPathKindStraight;
    ComputeCurve();
}

void CPathData::SetClosed(bool newClosed)
{
    closed = newClosed ? 1 : 0;
    ComputeCurve();
}

void CPathData::SetPrecision(int32_t newPrecision)
{
    precision = std::clamp(newPrecision, kPathMinPrecision, kPathMaxPrecision);
    ComputeCurve();
}

int32_t CPathData::AddPoint(float x, float y, float speed)
{
    const int32_t index = pointCount;
    InsertPoint(index, x, y, speed);
    return index;
}

void CPathData::InsertPoint(int32_t i, float x, float y, float speed)
{
    // With a growth of 4 the first point makes room for 5 and the sixth for 10. The reservation
    // has to come before the move below, which writes one entry past the current count.
    if (i < 0 || i > pointCount || !ReservePoints(pointCount + 1, kPathPointGrowth - 1))
        return;
    // The ranges overlap, hence memmove; inserting at the end moves nothing.
    std::memmove(points + i + 1, points + i, size_t(pointCount - i) * sizeof(PathPoint));
    points[i] = {x, y, speed};
    pointCount++;
    ComputeCurve();
}

void CPathData::ChangePoint(int32_t i, float x, float y, float speed)
{
    if (i < 0 || i >= pointCount)
        return;
    points[i] = {x, y, speed};
    ComputeCurve();
}

void CPathData::DeletePoint(int32_t i)
{
    if (i < 0 || i >= pointCount)
        return;
    std::memmove(points + i, points + i + 1, size_t(pointCount - i - 1) * sizeof(PathPoint));
    pointCount--;
    ComputeCurve();
}

void CPathData::Clear()
{
    pointCount = 0;
    ComputeCurve();
}

void CPathData::Reverse()
{
    std::reverse(points, points + pointCount);
    ComputeCurve();
}

void CPathData::Centre(float* cx, float* cy) const
{
    *cx = 0.0f;
    *cy = 0.0f;
    if (pointCount == 0)
        return;
    // The centre is that of the extremes, not the mean: x values 0, 0, 10 give 5.
    float minX = points[0].x;
    float maxX = points[0].x;
    float minY = points[0].y;
    float maxY = points[0].y;
    for (int32_t i = 1; i < pointCount; i++)
    {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    *cx = (minX + maxX) / 2.0f;
    *cy = (minY + maxY) / 2.0f;
}

void CPathData::Mirror()
{
    float cx;
    float cy;
    Centre(&cx, &cy);
    // Reflection swaps the extremes and keeps the bounding box: with x from 2 to 10 the centre is
    // 6, and 2 becomes 10.
    for (int32_t i = 0; i < pointCount; i++)
        points[i].x = 2.0f * cx - points[i].x;
    ComputeCurve();
}

void CPathData::Flip()
{
    float cx;
    float cy;
    Centre(&cx, &cy);
    for (int32_t i = 0; i < pointCount; i++)
        points[i].y = 2.0f * cy - points[i].y;
    ComputeCurve();
}

void CPathData::Rotate(float degrees)
{
    float cx;
    float cy;
    Centre(&cx, &cy);
    const float radians = degrees * kPathDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    for (int32_t i = 0; i < pointCount; i++)
    {
        // Both offsets are taken before either coordinate is written, as each result needs both.
        // By 90 degrees, offset (10, 0) becomes (0, -10), so positive angles turn
        // counter-clockwise where y grows downwards.
        const float x = points[i].x - cx;
        const float y = points[i].y - cy;
        points[i].x = cx + x * c + y * s;
        points[i].y = cy + y * c - x * s;
    }
    ComputeCurve();
}

void CPathData::Scale(float sx, float sy)
{
    float cx;
    float cy;
    Centre(&cx, &cy);
    for (int32_t i = 0; i < pointCount; i++)
    {
        // A factor of -1 mirrors about the centre; 0 puts all points on the centre line of that
        // axis.
        points[i].x = cx + (points[i].x - cx) * sx;
        points[i].y = cy + (points[i].y - cy) * sy;
    }
    ComputeCurve();
}

void CPathData::Shift(float dx, float dy)
{
    for (int32_t i = 0; i < pointCount; i++)
    {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The lengths hardly change, but the curve points hold absolute positions and have to follow.
    ComputeCurve();
}

void CPathData::Append(const CPathData* other)
{
    if (other == nullptr)
        return;
    const int32_t count = other->pointCount;
    if (count == 0 || !ReservePoints(pointCount + count, kPathPointGrowth))
        return;
    // The source may be this path: its points are read only after the array
    // has its final place, and only the first `count` of them.
    std::memmove(points + pointCount, other->points, size_t(count) * sizeof(PathPoint));
    pointCount += count;
    ComputeCurve();
}

void CPathData::Assign(const CPathData* other)
{
    if (other == nullptr || other == this)
        return;
    // Room is made before any field changes, so a failure leaves this path whole.
    if (!ReservePoints(other->pointCount, 0))
        return;
    kind = other->kind;
    closed = other->closed;
    precision = other->precision;
    if (other->pointCount > 0)
        std::memcpy(points, other->points, size_t(other->pointCount) * sizeof(PathPoint));
    pointCount = other->pointCount;
    ComputeCurve();
}

void CPathData::SetLoaded(int32_t newKind, bool newClosed, int32_t newPrecision, const PathPoint* loaded, int32_t count)
{
    kind = newKind;
    closed = newClosed ? 1 : 0;
    precision = newPrecision;
    // Set to empty first, so that a count of 0 or a failed reservation gives a path without points
    // rather than the old ones.
    pointCount = 0;
    if (count > 0 && ReservePoints(count, 0))
    {
        std::memcpy(points, loaded, size_t(count) * sizeof(PathPoint));
        pointCount = count;
    }
    ComputeCurve();
}

const PathPoint& CPathData::GetPoint(int32_t i) const
{
    // Static, because a reference to it is returned. A reference to a real point lasts only until
    // an edit moves or changes the array.
    static const PathPoint kDefaultPoint = {0.0f, 0.0f, 1.0f};
    if (i < 0 || i >= pointCount)
        return kDefaultPoint;
    return points[i];
}

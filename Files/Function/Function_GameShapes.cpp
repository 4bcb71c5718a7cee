// The shape predicates, computed in single precision as scripts have always
// seen them.
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_GameInternal.h"

#include "Files/Code/ArgReaders.h"

#include <algorithm>
#include <cmath>

namespace
{

// Answers whether a point or rectangle lies in another shape. The F_ handlers store the negative
// answer, read their arguments as floats into a fixed array through ReadReals, and call the
// matching predicate. The predicates keep no state and have external linkage, so other code can
// call them without going through script values. Point tests give true or false; rectangle tests
// give kShapeInside, kShapeOverlap or kShapeOutside, with the first rectangle as the one being
// placed. Which edges count as inside differs from test to test, so check each one before reusing
// it.
constexpr int kPointInRectangleArgs = 6;
constexpr int kPointInCircleArgs = 5;
constexpr int kPointInTriangleArgs = 8;
constexpr int kRectangleInRectangleArgs = 8;
constexpr int kRectangleInTriangleArgs = 10;
constexpr int kRectangleInCircleArgs = 7;
// Sizes the handlers' argument arrays. It must stay the largest count above, because ReadReals
// does not compare its count with the array size.
constexpr int kMaxShapeArgs = kRectangleInTriangleArgs;

constexpr int kRectangleCorners = 4;
constexpr int kTriangleCorners = 3;

// Serves both as a point and as a direction, such as a triangle side or a projection axis.
struct Vec2
{
    float x;
    float y;
};

// The four corners in the order the tests take them.
void Rectangle_Corners(float x1, float y1, float x2, float y2, Vec2 (&corners)[kRectangleCorners])
{
    // Walks round the outline without sorting the coordinates, so swapped corners only change the
    // direction of the walk.
    corners[0] = {x1, y1};
    corners[1] = {x2, y1};
    corners[2] = {x2, y2};
    corners[3] = {x1, y2};
}

float Dot(Vec2 a, Vec2 b)
{
    return a.x * b.x + a.y * b.y;
}

// The stretch a shape covers along one axis; Project builds it with low no greater than high.
struct Interval
{
    float low;
    float high;
};

template <size_t N> Interval Project(const Vec2 (&points)[N], Vec2 axis)
{
    // Starts from the first point and not from 0, which would wrongly pull the interval to the
    // origin. The axis need not have length 1, since both shapes are scaled alike. On axis (1, 1)
    // the corners (0,0), (2,0), (2,1), (0,1) give 0, 2, 3, 1, so the interval is 0 to 3.
    Interval interval = {Dot(points[0], axis), Dot(points[0], axis)};
    for (size_t i = 1; i < N; ++i)
    {
        const float d = Dot(points[i], axis);
        interval.low = std::min(interval.low, d);
        interval.high = std::max(interval.high, d);
    }
    return interval;
}

// Intervals that only touch separate too.
bool Separated(Interval a, Interval b)
{
    // For 0 to 2 and 2 to 5, the test 2 <= 2 holds and they count as separate.
    return a.high <= b.low || b.high <= a.low;
}

// Leaves out the square root, so the result must be compared with a squared radius.
float SquaredDistance(float x, float y, float cx, float cy)
{
    const float dx = x - cx;
    const float dy = y - cy;
    return dx * dx + dy * dy;
}

// Reads `count` real arguments; false (nothing read) when fewer were given.
bool ReadReals(int argc, const RValue* args, int count, float (&out)[kMaxShapeArgs])
{
    if (!GameBuiltin_Have(argc, count))
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = ZkGF(args, i);
    return true;
}

} // namespace

bool PointInRectangle(float px, float py, float x1, float y1, float x2, float y2)
{
    // All four edges count as inside. The corners are not sorted: if x1 > x2 or y1 > y2, no point
    // can pass.
    return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

bool PointInCircle(float px, float py, float cx, float cy, float r)
{
    const float dy = py - cy;
    const float dx = px - cx;
    // The rim counts as inside. Since a root is never negative, a negative radius contains no
    // point.
    return std::sqrt(dy * dy + dx * dx) <= r;
}

bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    // Writes the point as corner 1 + u * e + v * f and solves for u and v from dot products. For
    // corners (0,0), (4,0), (0,4) and point (1,1): ee and ff are 16, ef is 0, eg and fg are 4, so
    // u = v = 64 / 256 = 0.25 and the point is inside.
    const Vec2 e = {x3 - x1, y3 - y1};
    const Vec2 f = {x2 - x1, y2 - y1};
    const Vec2 g = {px - x1, py - y1};
    const float ee = Dot(e, e);
    const float ef = Dot(e, f);
    const float eg = Dot(e, g);
    const float ff = Dot(f, f);
    const float fg = Dot(f, g);
    // A degenerate triangle makes the denominator 0: u and v become infinite
    // or NaN, and every comparison below then fails or rejects the point.
    const float inv = 1.0f / (ee * ff - ef * ef);
    const float u = (ff * eg - ef * fg) * inv;
    const float v = (ee * fg - ef * eg) * inv;
    // The two sides that meet at corner 1 are included, but the side opposite it is not: in the
    // triangle above, (2,2) gives u + v = 1 and fails.
    return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

int32_t RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2)
{
    // Sorting first lets either rectangle be given by any two opposite corners.
    const float sLeft = std::min(sx1, sx2);
    const float sRight = std::max(sx1, sx2);
    const float sTop = std::min(sy1, sy2);
    const float sBottom = std::max(sy1, sy2);
    const float dLeft = std::min(dx1, dx2);
    const float dRight = std::max(dx1, dx2);
    const float dTop = std::min(dy1, dy2);
    const float dBottom = std::max(dy1, dy2);
    // Tested before overlap, because a contained rectangle would pass that test too. Shared edges
    // still count as inside.
    if (sLeft >= dLeft && sRight <= dRight && sTop >= dTop && sBottom <= dBottom)
        return kShapeInside;
    // Touching edges count as overlap. A first rectangle that encloses the second also lands here:
    // 0 to 10 around 2 to 4 is overlap, not inside.
    if (sLeft <= dRight && sRight >= dLeft && sTop <= dBottom && sBottom >= dTop)
        return kShapeOverlap;
    return kShapeOutside;
}

int32_t RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r)
{
    // Clamps the centre to the rectangle to find its closest point, which needs sx1 <= sx2 and sy1
    // <= sy2. For rectangle (0,0)-(4,2), centre (6,1) and radius 3, the closest point is (4,1) at
    // squared distance 4, within 9, so the shapes meet; corner (0,0) at 37 then makes it overlap.
    const float nearestX = std::min(sx2, std::max(sx1, cx));
    const float nearestY = std::min(sy2, std::max(sy1, cy));
    const float r2 = r * r;
    if (r2 < SquaredDistance(nearestX, nearestY, cx, cy))
        return kShapeOutside;
    Vec2 corners[kRectangleCorners];
    Rectangle_Corners(sx1, sy1, sx2, sy2, corners);
    for (const Vec2& corner : corners)
    {
        // One corner beyond the rim settles it. The negated form also sends a NaN distance to
        // overlap and not to inside.
        if (!(r2 >= SquaredDistance(corner.x, corner.y, cx, cy)))
            return kShapeOverlap;
    }
    return kShapeInside;
}

int32_t RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                            float x3, float y3)
{
    Vec2 rect[kRectangleCorners];
    Rectangle_Corners(sx1, sy1, sx2, sy2, rect);
    int inside = 0;
    for (const Vec2& corner : rect)
    {
        if (PointInTriangle(corner.x, corner.y, x1, y1, x2, y2, x3, y3))
            ++inside;
    }
    // A triangle is convex, so four contained corners mean the whole rectangle is contained. A
    // corner on the side opposite the triangle's first corner is not counted, which turns inside
    // into overlap.
    if (inside == kRectangleCorners)
        return kShapeInside;
    if (inside > 0)
        return kShapeOverlap;

    // With no corner inside, the rectangle may still cross or enclose the triangle. Two convex
    // shapes are apart exactly when some side's normal separates them, so the candidates are the
    // two rectangle axes and one normal per triangle side.
    const Vec2 tri[kTriangleCorners] = {{x1, y1}, {x2, y2}, {x3, y3}};
    Vec2 axes[2 + kTriangleCorners] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < kTriangleCorners; ++i)
    {
        const Vec2 a = tri[i];
        // The remainder closes the outline: for i = 2 the next corner is 0.
        const Vec2 b = tri[(i + 1) % kTriangleCorners];
        // Turns the side by a right angle: side (4, 0) gives axis (0, 4).
        axes[2 + i] = {-(b.y - a.y), b.x - a.x};
    }
    for (const Vec2& axis : axes)
    {
        // A single separating axis is proof enough; overlap needs all five to fail.
        if (Separated(Project(rect, axis), Project(tri, axis)))
            return kShapeOutside;
    }
    return kShapeOverlap;
}

// ---- Built-ins -------------------------------------------------------------------------------

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays as the answer when too few arguments were given.
    GameBuiltin_SetReal(result, 0.0);
    float a[kMaxShapeArgs];
    if (!ReadReals(argc, args, kPointInRectangleArgs, a))
        return;
    GameBuiltin_SetReal(result, PointInRectangle(a[0], a[1], a[2], a[3], a[4], a[5]) ? 1.0 : 0.0);
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, 0.0);
    float a[kMaxShapeArgs];
    if (!ReadReals(argc, args, kPointInTriangleArgs, a))
        return;
    GameBuiltin_SetReal(result, PointInTriangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]) ? 1.0 : 0.0);
}

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, 0.0);
    float a[kMaxShapeArgs];
    if (!ReadReals(argc, args, kPointInCircleArgs, a))
        return;
    GameBuiltin_SetReal(result, PointInCircle(a[0], a[1], a[2], a[3], a[4]) ? 1.0 : 0.0);
}

void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The default of the rectangle tests is the outside value, which a short call therefore
    // reports.
    GameBuiltin_SetReal(result, kShapeOutside);
    float a[kMaxShapeArgs];
    if (!ReadReals(argc, args, kRectangleInRectangleArgs, a))
        return;
    GameBuiltin_SetReal(result, RectangleInRectangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]));
}

void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kShapeOutside);
    float a[kMaxShapeArgs];
    if (!ReadReals(argc, args, kRectangleInTriangleArgs, a))
        return;
    GameBuiltin_SetReal(result, RectangleInTriangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]));
}

void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kShapeOutside);
    float a[kMaxShapeArgs];
    if (!ReadReals(argc, args, kRectangleInCircleArgs, a))
        return;
    GameBuiltin_SetReal(result, RectangleInCircle(a[0], a[1], a[2], a[3], a[4], a[5], a[6]));
}

// Paths in world space: their curves' points, their lengths, and the point
// and direction at a distance along them.
//
// Curve i runs from point P0 through handles C1 and C2 to P1:
// B(t) = (1-t)^3 P0 + 3(1-t)^2 t C1 + 3(1-t) t^2 C2 + t^3 P1. Without
// constant speed, a distance within a curve maps to t in proportion to
// the curve's length as the editor stored it; with constant speed the
// curve is measured as straight segments, and the distance maps to t in
// proportion along the segment it falls in.
#include <algorithm>
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// Each curve starts where the one before ends: three more points each.
constexpr int32_t kRealsPerCurve = 6;

struct Point
{
    float x, y;
};

Point Bezier(const float* p, float t)
{
    const float u = 1 - t;
    const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return Point{w0 * p[0] + w1 * p[2] + w2 * p[4] + w3 * p[6], w0 * p[1] + w1 * p[3] + w2 * p[5] + w3 * p[7]};
}

Point Derivative(const float* p, float t)
{
    const float u = 1 - t;
    const float w0 = 3 * u * u, w1 = 6 * u * t, w2 = 3 * t * t;
    return Point{w0 * (p[2] - p[0]) + w1 * (p[4] - p[2]) + w2 * (p[6] - p[4]),
                 w0 * (p[3] - p[1]) + w1 * (p[5] - p[3]) + w2 * (p[7] - p[5])};
}

// The curve's direction at t in degrees; where the handles make it
// vanish, the direction from its start to its end.
float Direction(const float* p, float t)
{
    Point d = Derivative(p, t);
    if (std::hypot(d.x, d.y) < kSkelEpsilon)
        d = Point{p[6] - p[0], p[7] - p[1]};
    return std::atan2(d.y, d.x) / kSkelDegRad;
}

float SegmentLength(const float* p, int32_t k)
{
    const Point a = Bezier(p, static_cast<float>(k) / kSkelPathCurveSegments);
    const Point b = Bezier(p, static_cast<float>(k + 1) / kSkelPathCurveSegments);
    return std::hypot(b.x - a.x, b.y - a.y);
}

float CurveLength(const float* p)
{
    float length = 0;
    for (int32_t k = 0; k < kSkelPathCurveSegments; k++)
        length += SegmentLength(p, k);
    return length;
}

// t of the point `along` the measured curve.
float ConstantSpeedT(const float* p, float along)
{
    float start = 0;
    for (int32_t k = 0; k < kSkelPathCurveSegments; k++)
    {
        const float length = SegmentLength(p, k);
        if (along <= start + length || k + 1 == kSkelPathCurveSegments)
        {
            const float within = length > kSkelEpsilon ? std::clamp((along - start) / length, 0.0f, 1.0f) : 0;
            return (static_cast<float>(k) + within) / kSkelPathCurveSegments;
        }
        start += length;
    }
    return 1;
}

// Past an open path's end: straight on along its direction there.
void Beyond(const float* p, float t, float past, float* x, float* y, float* degrees)
{
    *degrees = Direction(p, t);
    const Point at = Bezier(p, t);
    *x = at.x + std::cos(*degrees * kSkelDegRad) * past;
    *y = at.y + std::sin(*degrees * kSkelDegRad) * past;
}

// The curves' points from the path's vertices: the first handle and the
// last are left out, and a closed path's first handle and point come again
// at the end.
bool WorldPoints(SkelPathConstraint* c, const SkelPathAttachment* path, const SkelSlot* slot)
{
    const int32_t reals = path->worldVerticesLength;
    const int32_t used = path->closed ? reals - 2 : reals - 4;
    c->world.resize(static_cast<size_t>(used) + (path->closed ? 4 : 0));
    if (!SkelVertex_ComputeWorldVertices(path, slot, 2, used, c->world.data()))
        return false;
    if (path->closed && !SkelVertex_ComputeWorldVertices(path, slot, 0, 4, c->world.data() + used))
        return false;
    return true;
}

} // namespace

int32_t SkelPath_CurveCount(const SkelPathAttachment* path)
{
    const int32_t points = path->worldVerticesLength / 6;
    return path->closed ? points : points - 1;
}

bool SkelPath_Measure(SkelPathConstraint* c, const SkelPathAttachment* path, const SkelSlot* slot, SkelPathShape* shape)
{
    const int32_t curves = SkelPath_CurveCount(path);
    if (curves < 1 || (!path->constantSpeed && path->lengths.size() < static_cast<size_t>(curves)) ||
        !WorldPoints(c, path, slot))
        return false;
    c->curveLengths.resize(static_cast<size_t>(curves));
    float total = 0;
    for (int32_t i = 0; i < curves; i++)
    {
        total = path->constantSpeed ? total + CurveLength(c->world.data() + i * kRealsPerCurve)
                                    : path->lengths[static_cast<size_t>(i)];
        c->curveLengths[static_cast<size_t>(i)] = total;
    }
    *shape = SkelPathShape{c->world.data(), c->curveLengths.data(), curves, path->closed, path->constantSpeed};
    return true;
}

void SkelPath_PointAt(const SkelPathShape& shape, float distance, float* x, float* y, float* degrees)
{
    const int32_t last = shape.curveCount - 1;
    const float total = shape.curveEnds[last];
    if (shape.closed && total > kSkelEpsilon)
    {
        distance = std::fmod(distance, total);
        if (distance < 0)
            distance += total;
    }
    else if (distance < 0 || distance > total)
    {
        const bool before = distance < 0;
        Beyond(shape.points + (before ? 0 : last * kRealsPerCurve), before ? 0.0f : 1.0f,
               before ? distance : distance - total, x, y, degrees);
        return;
    }
    const float* ends = shape.curveEnds;
    const int32_t curve =
        std::min(last, static_cast<int32_t>(std::lower_bound(ends, ends + shape.curveCount, distance) - ends));
    const float start = curve > 0 ? ends[curve - 1] : 0;
    const float span = ends[curve] - start;
    const float* p = shape.points + curve * kRealsPerCurve;
    float t = 0;
    if (shape.constantSpeed)
        t = ConstantSpeedT(p, distance - start);
    else if (span > kSkelEpsilon)
        t = std::clamp((distance - start) / span, 0.0f, 1.0f);
    const Point at = Bezier(p, t);
    *x = at.x, *y = at.y;
    *degrees = Direction(p, t);
}

// Paths in world space: the places of a path constraint's bones along the
// path of its target slot.
//
// Curve i runs from point P0 through handles C1 and C2 to P1:
// B(t) = (1-t)^3 P0 + 3(1-t)^2 t C1 + 3(1-t) t^2 C2 + t^3 P1. A distance
// along the path falls in the curve whose end it does not pass; within
// it, without constant speed, t is the distance's fraction of the curve's
// length as the editor stored it. With constant speed the path is measured
// from its world vertices: each curve's length as kSkelPathMeasureSegments
// straight segments, and within a curve the distance is placed on
// kSkelPathPlaceSegments straight segments (the fraction along the
// segment it falls in gives t in proportion). A closed path wraps around;
// an open one goes on straight past its ends, along the line from its
// first point to the handle after it, or from the handle before its last
// point to that point. A fixed position on a path of constant speed
// scales with the path: by its measured length over its stored one.
#include <cmath>
#include <cstdint>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// Each curve starts where the one before ends: three more points each.
constexpr size_t kRealsPerCurve = 6;
// Below this t the direction is the first handle's.
constexpr float kStartTangentT = 0.001f;

// The point at t of the curve p (x, y pairs), and with `tangent` its
// direction (radians); at t near 0 (or NaN) the curve's start, heading
// for its first handle.
void CurvePlace(const float* p, float t, bool tangent, float* out)
{
    if (t < kSkelEpsilon || std::isnan(t))
    {
        out[0] = p[0], out[1] = p[1];
        out[2] = std::atan2(p[3] - p[1], p[2] - p[0]);
        return;
    }
    const float tt = t * t, ttt = tt * t, u = 1 - t, uu = u * u, uuu = uu * u;
    const float ut = u * t, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * t;
    const float x = p[0] * uuu + p[2] * uut3 + p[4] * utt3 + p[6] * ttt;
    const float y = p[1] * uuu + p[3] * uut3 + p[5] * utt3 + p[7] * ttt;
    out[0] = x, out[1] = y;
    if (!tangent)
        return;
    if (t < kStartTangentT)
        out[2] = std::atan2(p[3] - p[1], p[2] - p[0]);
    else // from the point of the first three points' quadratic curve at t
        out[2] = std::atan2(y - (p[1] * uu + p[3] * ut * 2 + p[5] * tt), x - (p[0] * uu + p[2] * ut * 2 + p[4] * tt));
}

// `past` beyond the line from (p[0], p[1]) to (p[2], p[3]): before its
// start (past < 0, from the start) or after its end (from the end).
void LinePlace(const float* p, float past, bool fromEnd, float* out)
{
    const float r = std::atan2(p[3] - p[1], p[2] - p[0]);
    const float x = fromEnd ? p[2] : p[0], y = fromEnd ? p[3] : p[1];
    out[0] = x + past * std::cos(r);
    out[1] = y + past * std::sin(r);
    out[2] = r;
}

// The curve that holds `distance` (searched on from `*curve`, as the
// places go forward), and the distance's fraction of that curve.
float FractionOf(const float* ends, size_t count, float distance, size_t* curve)
{
    while (*curve + 1 < count && distance > ends[*curve])
        ++*curve;
    const float start = *curve == 0 ? 0 : ends[*curve - 1];
    return *curve == 0 ? distance / ends[0] : (distance - start) / (ends[*curve] - start);
}

// The path's world vertices, all of them (handles and points); a closed
// path's first handle and point come again at the end, so that its last
// curve runs on back to its start.
bool WorldVertices(SkelPathConstraint* c, const SkelPathAttachment* path)
{
    const int32_t reals = path->worldVerticesLength;
    c->world.resize(static_cast<size_t>(reals) + (path->closed ? 4 : 0));
    if (!SkelVertex_ComputeWorldVertices(path, c->target, 0, reals, c->world.data()))
        return false;
    return !path->closed || SkelVertex_ComputeWorldVertices(path, c->target, 0, 4, c->world.data() + reals);
}

// Curve i's eight reals: its start, its two handles and its end.
const float* Curve(const SkelPathConstraint* c, size_t i)
{
    return c->world.data() + i * kRealsPerCurve + 2;
}

// Lengths of `segments` straight pieces of the curve p, added up: each
// piece's end in ends[0..segments) when `ends` is given; the whole.
float MeasureCurve(const float* p, int32_t segments, float* ends)
{
    SkelBezierSteps steps = SkelBezierSteps_Start(p, 1.0f / static_cast<float>(segments));
    float length = 0;
    for (int32_t k = 0; k < segments; k++)
    {
        length += std::sqrt(steps.dx * steps.dx + steps.dy * steps.dy);
        if (ends != nullptr)
            ends[k] = length;
        SkelBezierSteps_Next(&steps);
    }
    return length;
}

// The curves' ends along the path as measured from its world vertices.
const float* MeasureCurves(SkelPathConstraint* c, size_t curves)
{
    c->curveLengths.resize(curves);
    float total = 0;
    for (size_t i = 0; i < curves; i++)
        c->curveLengths[i] = total += MeasureCurve(Curve(c, i), kSkelPathMeasureSegments, nullptr);
    return c->curveLengths.data();
}

// The pieces of the curve the last place fell in, on a measured path:
// their ends, kept while the places stay in that curve.
struct Pieces
{
    float ends[kSkelPathPlaceSegments] = {};
    size_t curve = SIZE_MAX, piece = 0;
};

// t of the place `fraction` along curve `curve` (p), found on its pieces.
float PieceT(Pieces* pieces, const float* p, size_t curve, float fraction)
{
    if (curve != pieces->curve)
    {
        pieces->curve = curve, pieces->piece = 0;
        MeasureCurve(p, kSkelPathPlaceSegments, pieces->ends);
    }
    const float onPieces = fraction * pieces->ends[kSkelPathPlaceSegments - 1];
    const float t = FractionOf(pieces->ends, kSkelPathPlaceSegments, onPieces, &pieces->piece);
    return (static_cast<float>(pieces->piece) + t) * (1.0f / kSkelPathPlaceSegments);
}

// Places the constraint's bones from `position` on along the path whose
// curves end at `ends` (the last is the path's length).
void Place(SkelPathConstraint* c, const SkelPathAttachment* path, size_t count, bool tangents, const float* ends,
           size_t curves, float position)
{
    const float total = ends[curves - 1];
    if (c->data->spacingMode == SkelSpacingMode::Percent)
        for (size_t i = 1; i < count; i++)
            c->spaces[i] *= total;
    Pieces pieces;
    size_t curve = 0;
    for (size_t i = 0; i < count; i++)
    {
        const float space = c->spaces[i];
        position += space;
        float along = position;
        float* out = &c->points[i * kSkelPathRealsPerPlace];
        if (path->closed)
        {
            along = std::fmod(along, total);
            if (along < 0)
                along += total;
            curve = 0;
        }
        else if (along < 0 || along > total)
        {
            const float* end = Curve(c, along < 0 ? 0 : curves - 1);
            LinePlace(end + (along < 0 ? 0 : 4), along < 0 ? along : along - total, along >= 0, out);
            continue;
        }
        const float fraction = FractionOf(ends, curves, along, &curve);
        const float* p = Curve(c, curve);
        const float t = path->constantSpeed ? PieceT(&pieces, p, curve, fraction) : fraction;
        CurvePlace(p, t, tangents || (i > 0 && space < kSkelEpsilon), out);
    }
}

} // namespace

int32_t SkelPath_CurveCount(const SkelPathAttachment* path)
{
    const int32_t points = path->worldVerticesLength / 6;
    return path->closed ? points : points - 1;
}

SkelBezierSteps SkelBezierSteps_Start(const float* p, float h)
{
    const float first = 3 * h, second = 3 * h * h, third = 6 * h * h * h;
    SkelBezierSteps s{};
    const float tx = (p[0] - p[2] * 2 + p[4]) * second, ty = (p[1] - p[3] * 2 + p[5]) * second;
    s.dddx = ((p[2] - p[4]) * 3 - p[0] + p[6]) * third;
    s.dddy = ((p[3] - p[5]) * 3 - p[1] + p[7]) * third;
    s.ddx = tx * 2 + s.dddx, s.ddy = ty * 2 + s.dddy;
    s.dx = (p[2] - p[0]) * first + tx + s.dddx / 6;
    s.dy = (p[3] - p[1]) * first + ty + s.dddy / 6;
    return s;
}

bool SkelPath_Places(SkelPathConstraint* c, const SkelPathAttachment* path, size_t count, bool tangents)
{
    const int32_t curves = SkelPath_CurveCount(path);
    if (curves < 1 || path->lengths.size() < static_cast<size_t>(curves) || !WorldVertices(c, path))
        return false;
    c->points.assign(count * kSkelPathRealsPerPlace, 0.0f);
    const size_t n = static_cast<size_t>(curves);
    const float* ends = path->constantSpeed ? MeasureCurves(c, n) : path->lengths.data();
    const float total = ends[n - 1], stored = path->lengths[n - 1];
    float position = c->position;
    if (c->data->positionMode == SkelPositionMode::Percent)
        position *= total;
    else if (path->constantSpeed && stored > 0)
        position *= total / stored;
    Place(c, path, count, tangents, ends, n, position);
    return true;
}

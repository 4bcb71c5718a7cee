// Clipping triangles against a clipping attachment's polygon.
//
// The polygon (any simple polygon, either winding) is cut into triangles by
// ear clipping; those convex pieces together cover it without overlap. A
// triangle is clipped against each piece with Sutherland-Hodgman, each
// non-empty result is fanned into triangles, and the texture coordinates
// of the new vertices come from the barycentric coordinates in the original
// triangle.
#include <algorithm>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// Cuts textured triangles down to the part inside a clipping polygon and gathers the result as new
// vertices, texture coordinates and indices in the clipper. SkelClipper_Start builds the convex
// pieces once and marks the clipper active; SkelClipper_ClipTriangles then runs ClipAll, which
// passes each triangle through ClipToPiece and Emit for each piece. Results last until the next
// ClipTriangles or End call, so they have to be used before then. The limit here keeps the highest
// vertex index at 65534, which fits the 16-bit index type.
constexpr size_t kMaxClippedVertices = 65535;

struct Point
{
    float x, y;
};

// Twice the signed area of triangle o, a, b: positive when the turn is counter-clockwise, zero
// when the points are collinear. For (0,0), (1,0), (0,1) it is 1.
float Cross(Point o, Point a, Point b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Shoelace sum over the edges, positive for a counter-clockwise polygon. The unit square (0,0),
// (1,0), (1,1), (0,1) sums to 2 and gives 1.
float SignedArea(const SkelVec<Point>& polygon)
{
    float area = 0;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        area += polygon[j].x * polygon[i].y - polygon[i].x * polygon[j].y;
    return area / 2;
}

// Expects a, b, c counter-clockwise. Points on an edge count as inside, so a ring vertex that
// touches a candidate ear rejects it.
bool InTriangle(Point p, Point a, Point b, Point c)
{
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// Corner k is an ear when it turns left and no other ring vertex lies in the triangle it forms
// with its neighbours. Adding n before subtracting 1 keeps the unsigned index from wrapping below
// zero at k = 0.
bool IsEar(const SkelVec<Point>& points, const SkelVec<size_t>& ring, size_t k)
{
    const size_t n = ring.size();
    const Point a = points[ring[(k + n - 1) % n]], b = points[ring[k]], c = points[ring[(k + 1) % n]];
    if (Cross(a, b, c) <= 0)
        return false;
    for (size_t i = 0; i < n; i++)
    {
        if (i == k || i == (k + n - 1) % n || i == (k + 1) % n)
            continue;
        if (InTriangle(points[ring[i]], a, b, c))
            return false;
    }
    return true;
}

void AddPiece(SkelClipper* clipper, Point a, Point b, Point c)
{
    // A clockwise triangle, which the fallback cut in Triangulate can produce, is dropped here
    // too, because ClipToPiece takes the left side of each edge as the inside.
    if (Cross(a, b, c) <= 0)
        return; // collinear: covers nothing
    clipper->pieces.emplace_back();
    clipper->pieces.back().assign({a.x, a.y, b.x, b.y, c.x, c.y});
}

// Ear clipping of a counter-clockwise polygon. A polygon that is not simple
// can run out of ears: then the first remaining corner is cut off as it is,
// so the loop always ends.
void Triangulate(SkelClipper* clipper, const SkelVec<Point>& points)
{
    SkelVec<size_t> ring(points.size());
    for (size_t i = 0; i < ring.size(); i++)
        ring[i] = i;
    while (ring.size() > 3)
    {
        size_t ear = 0;
        while (ear < ring.size() && !IsEar(points, ring, ear))
            ear++;
        if (ear == ring.size())
            ear = 0;
        const size_t n = ring.size();
        // The piece is added before the corner leaves the ring, since its neighbours are looked up
        // through the ring. A square takes one pass here and leaves three corners for the final
        // piece, two triangles in total.
        AddPiece(clipper, points[ring[(ear + n - 1) % n]], points[ring[ear]], points[ring[(ear + 1) % n]]);
        ring.erase(ring.begin() + static_cast<ptrdiff_t>(ear));
    }
    // Needs at least three points, which SkelClipper_Start ensures by refusing lengths under 6.
    AddPiece(clipper, points[ring[0]], points[ring[1]], points[ring[2]]);
}

// Sutherland-Hodgman: the part of `subject` inside the counter-clockwise
// convex piece.
void ClipToPiece(const SkelVec<float>& piece, SkelVec<Point>* subject, SkelVec<Point>* scratch)
{
    const size_t edges = piece.size() / 2;
    // Each pass keeps what lies left of one edge and feeds it to the next, so after the last pass
    // the subject is inside them all. The caller's subject is overwritten, and an empty one ends
    // the loop early.
    for (size_t e = 0; e < edges && !subject->empty(); e++)
    {
        const Point a{piece[2 * e], piece[2 * e + 1]};
        const Point b{piece[(2 * e + 2) % piece.size()], piece[(2 * e + 3) % piece.size()]};
        scratch->clear();
        for (size_t i = 0; i < subject->size(); i++)
        {
            const Point p = (*subject)[i];
            const Point q = (*subject)[(i + 1) % subject->size()];
            const float dp = Cross(a, b, p), dq = Cross(a, b, q);
            if (dp >= 0)
                scratch->push_back(p);
            if ((dp >= 0) != (dq >= 0))
            {
                // The signs differ here, so dp - dq cannot be zero. With dp = 3 and dq = -1, t is
                // 0.75: the crossing lies three quarters of the way from p to q.
                const float t = dp / (dp - dq);
                scratch->push_back(Point{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
            }
        }
        std::swap(*subject, *scratch);
    }
}

struct SourceTriangle
{
    Point p[3];
    Point uv[3];
    float area2; // twice the signed area
};

void Emit(SkelClipper* clipper, const SourceTriangle& source, const SkelVec<Point>& polygon)
{
    // The limit is checked before anything is written, so a polygon is added whole or not at all
    // and the indices stay consistent with the vertices.
    if (polygon.size() < 3 || clipper->clippedVertices.size() / 2 + polygon.size() > kMaxClippedVertices)
        return;
    const size_t first = clipper->clippedVertices.size() / 2;
    for (const Point& v : polygon)
    {
        // Each weight is the area opposite a corner divided by the whole. At v = p[0] the weights
        // are 1, 0, 0, which returns that corner's texture coordinates. Because area2 is signed,
        // clockwise source triangles get the right weights as well.
        const float w0 = Cross(v, source.p[1], source.p[2]) / source.area2;
        const float w1 = Cross(v, source.p[2], source.p[0]) / source.area2;
        const float w2 = 1 - w0 - w1;
        clipper->clippedVertices.insert(clipper->clippedVertices.end(), {v.x, v.y});
        clipper->clippedUVs.insert(clipper->clippedUVs.end(),
                                   {source.uv[0].x * w0 + source.uv[1].x * w1 + source.uv[2].x * w2,
                                    source.uv[0].y * w0 + source.uv[1].y * w1 + source.uv[2].y * w2});
    }
    // Fans from the first vertex, which works because a triangle clipped to a convex piece stays
    // convex. Five vertices give (0,1,2), (0,2,3) and (0,3,4), each shifted by `first`.
    for (size_t i = 1; i + 1 < polygon.size(); i++)
        clipper->clippedTriangles.insert(
            clipper->clippedTriangles.end(),
            {static_cast<uint16_t>(first), static_cast<uint16_t>(first + i), static_cast<uint16_t>(first + i + 1)});
}

void ClearResults(SkelClipper* clipper)
{
    clipper->clippedVertices.clear();
    clipper->clippedUVs.clear();
    clipper->clippedTriangles.clear();
}

// Returns false at the first index outside the vertex array and may leave partial results behind,
// which the caller clears. One or two leftover indices at the end are ignored.
bool ClipAll(SkelClipper* clipper, const float* vertices, int32_t vertexCount, const uint16_t* triangles,
             int32_t triangleIndexCount, const float* uvs)
{
    SkelVec<Point> polygon, scratch;
    for (int32_t t = 0; t + 2 < triangleIndexCount; t += 3)
    {
        SourceTriangle source{};
        for (int32_t k = 0; k < 3; k++)
        {
            const int32_t index = triangles[t + k];
            if (index >= vertexCount)
                return false;
            source.p[k] = Point{vertices[2 * index], vertices[2 * index + 1]};
            source.uv[k] = Point{uvs[2 * index], uvs[2 * index + 1]};
        }
        source.area2 = Cross(source.p[0], source.p[1], source.p[2]);
        // Also protects Emit, which divides by area2.
        if (source.area2 == 0)
            continue; // covers nothing
        for (const auto& piece : clipper->pieces)
        {
            // Refilled for each piece because ClipToPiece consumes its subject.
            polygon.assign({source.p[0], source.p[1], source.p[2]});
            ClipToPiece(piece, &polygon, &scratch);
            Emit(clipper, source, polygon);
        }
    }
    return true;
}

} // namespace

SkelClipper* SkelClipper_Create()
{
    return SkelKit_Guard([]() -> SkelClipper* { return SkelNew<SkelClipper>(); });
}

void SkelClipper_Dispose(SkelClipper* clipper)
{
    SkelDelete(clipper);
}

// Returns the number of convex pieces, or 0 when clipping did not start. A clipper that is already
// active refuses a second start until SkelClipper_End. The attachment is kept by pointer and has
// to outlive the clipping.
int32_t SkelClipper_Start(SkelClipper* clipper, const SkelSlot* slot, const SkelClippingAttachment* clip)
{
    if (clipper == nullptr || clipper->clip != nullptr || slot == nullptr || clip == nullptr)
        return 0;
    const int32_t length = clip->worldVerticesLength;
    if (length < 6 || length > 2 * kSkelMaxClipVertices)
        return 0;
    try
    {
        clipper->polygon.resize(static_cast<size_t>(length));
        if (!SkelVertex_ComputeWorldVertices(clip, slot, 0, length, clipper->polygon.data()))
            return 0;
        SkelVec<Point> points;
        for (int32_t i = 0; i < length; i += 2)
            points.push_back(
                Point{clipper->polygon[static_cast<size_t>(i)], clipper->polygon[static_cast<size_t>(i + 1)]});
        const float area = SignedArea(points);
        // A zero signed area gives no winding to orient by, so there is nothing to start with.
        if (!(area != 0))
            return 0;
        // IsEar and AddPiece accept left turns only, so a clockwise outline is reversed first. The
        // copy in clipper->polygon keeps the attachment's own order.
        if (area < 0)
            std::reverse(points.begin(), points.end());
        clipper->pieces.clear();
        Triangulate(clipper, points);
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
        clipper->pieces.clear();
    }
    if (clipper->pieces.empty())
        return 0;
    // Set last, so a start that fails at an earlier step leaves the clipper inactive.
    clipper->clip = clip;
    return static_cast<int32_t>(clipper->pieces.size());
}

void SkelClipper_EndAtSlot(SkelClipper* clipper, const SkelSlot* slot)
{
    // Compares the slot's data by address, so slots other than the end slot leave clipping
    // running.
    if (clipper != nullptr && clipper->clip != nullptr && slot != nullptr && clipper->clip->endSlot == slot->data)
        SkelClipper_End(clipper);
}

void SkelClipper_End(SkelClipper* clipper)
{
    if (clipper == nullptr)
        return;
    clipper->clip = nullptr;
    clipper->polygon.clear();
    clipper->pieces.clear();
    ClearResults(clipper);
}

bool SkelClipper_IsClipping(const SkelClipper* clipper)
{
    return clipper != nullptr && clipper->clip != nullptr;
}

// True means the clipping ran, even if nothing of the triangles was inside and the results are
// empty. On false the results are empty as well, never partial.
bool SkelClipper_ClipTriangles(SkelClipper* clipper, const float* vertices, int32_t vertexCount,
                               const uint16_t* triangles, int32_t triangleIndexCount, const float* uvs)
{
    if (clipper == nullptr)
        return false;
    ClearResults(clipper);
    if (clipper->clip == nullptr || vertices == nullptr || triangles == nullptr || uvs == nullptr)
        return false;
    try
    {
        if (ClipAll(clipper, vertices, vertexCount, triangles, triangleIndexCount, uvs))
            return true;
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
    }
    ClearResults(clipper);
    return false;
}

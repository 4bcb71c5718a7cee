// Containment and crossing tests on posed attachments and bounding polygons.
#include "Files/Animation/SkeletonDrawInternal.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr int32_t kRegionCorners = 4;

// The sign tells which side of the edge the point is on, and zero means it is on the edge's line.
// For the edge (0,0) to (10,0), the point (5,5) gives 5 * 0 - 5 * 10 = -50, and (5,-5) gives 50.
float EdgeValue(float x1, float y1, float x2, float y2, float px, float py)
{
    return (px - x1) * (y2 - y1) - (py - y1) * (x2 - x1);
}

// Inside when the point lies strictly on the same side of every edge of the
// convex polygon, taken in vertex order; either winding counts, so a
// mirrored skeleton finds its slots too.
bool ConvexContains(const float* xy, int32_t count, float px, float py)
{
    // Both flags start true and each edge can only clear them. A zero clears both, so a point on
    // the outline counts as outside, and so does every point for a shape collapsed to a line.
    bool negative = true;
    bool positive = true;
    for (int32_t i = 0; i < count; i++)
    {
        // The modulo closes the outline: with four corners, the last edge runs from corner 3 back
        // to corner 0.
        const int32_t j = (i + 1) % count;
        const float e = EdgeValue(xy[i * 2], xy[i * 2 + 1], xy[j * 2], xy[j * 2 + 1], px, py);
        negative = negative && e < 0.0f;
        positive = positive && e > 0.0f;
    }
    return negative || positive;
}

bool RegionContains(const SkelSlot* slot, const SkelRegionAttachment* region, float px, float py)
{
    if (slot->bone == nullptr)
        return false;
    float corners[kRegionCorners * 2];
    // Offset 0 and stride 2 pack the four corners as x, y pairs, which is the layout
    // ConvexContains reads.
    SkelRegion_ComputeWorldVertices(region, slot->bone, corners, 0, 2);
    return ConvexContains(corners, kRegionCorners, px, py);
}

bool MeshContains(const SkelSlot* slot, const SkelMeshAttachment* mesh, float px, float py)
{
    // Counts floats, not vertices: 8 reals are 4 vertices, so the triangle indices 0 to 3 are
    // valid.
    const int32_t reals = mesh->worldVerticesLength;
    if (reals <= 0)
        return false;
    std::vector<float> world(size_t(reals), 0.0f);
    if (!SkelVertex_ComputeWorldVertices(mesh, slot, 0, reals, world.data()))
        return false;
    const size_t vertexCount = size_t(reals) / 2;
    // Comparing t + 2 with the size leaves out an incomplete last triple, and an empty list ends
    // the loop without an unsigned subtraction.
    for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3)
    {
        float triangle[6];
        bool valid = true;
        for (size_t k = 0; k < 3; k++)
        {
            const size_t v = mesh->triangles[t + k];
            // An index past the computed vertices drops only its own triangle; the remaining ones
            // are still tested.
            valid = valid && v < vertexCount;
            if (!valid)
                break;
            triangle[k * 2] = world[v * 2];
            triangle[k * 2 + 1] = world[v * 2 + 1];
        }
        if (valid && ConvexContains(triangle, 3, px, py))
            return true;
    }
    return false;
}

bool BoxContains(const SkelSlot* slot, const SkelBoundingBoxAttachment* box, float px, float py)
{
    const int32_t reals = box->worldVerticesLength;
    // Six reals are three vertices, the fewest that enclose an area.
    if (reals < 6)
        return false;
    std::vector<float> world(size_t(reals), 0.0f);
    if (!SkelVertex_ComputeWorldVertices(box, slot, 0, reals, world.data()))
        return false;
    return SkelPolygon_ContainsPoint(world.data(), reals, px, py);
}

bool SegmentHits(const SkelBounds* bounds, float x1, float y1, float x2, float y2)
{
    return SkelBounds_IntersectsSegment(bounds, x1, y1, x2, y2) != nullptr;
}

// The first vertex of any of the polygons lies in the rectangle.
bool PolygonInRect(const SkelBounds* bounds, float left, float top, float right, float bottom)
{
    // Testing one vertex is enough only because the caller has already ruled out crossing edges: a
    // polygon is then wholly inside the rectangle or has no vertex in it. Polygons without a full
    // vertex are skipped.
    for (const SkelVec<float>& polygon : bounds->polygons)
        if (polygon.size() >= 2 && polygon[0] >= left && polygon[0] <= right && polygon[1] >= top &&
            polygon[1] <= bottom)
            return true;
    return false;
}

// The first vertex of any polygon of `inner` lies in a polygon of `outer`.
bool AnyVertexInside(const SkelBounds* inner, const SkelBounds* outer)
{
    // Like PolygonInRect, this relies on the edges having been tested first, so that one vertex
    // speaks for its whole polygon.
    for (const SkelVec<float>& polygon : inner->polygons)
        if (polygon.size() >= 2 && SkelBounds_ContainsPoint(outer, polygon[0], polygon[1]) != nullptr)
            return true;
    return false;
}

} // namespace

bool SkeletonGeom_SlotContains(const SkelSlot* slot, float px, float py)
{
    if (slot == nullptr || slot->attachment == nullptr)
        return false;
    // The type tag decides which cast is valid, so a new case must pair the tag with its matching
    // attachment class. Types not listed hold no point.
    switch (slot->attachment->type)
    {
    case SkelAttachmentType::Region:
        return RegionContains(slot, static_cast<const SkelRegionAttachment*>(slot->attachment), px, py);
    case SkelAttachmentType::Mesh:
        return MeshContains(slot, static_cast<const SkelMeshAttachment*>(slot->attachment), px, py);
    case SkelAttachmentType::BoundingBox:
        return BoxContains(slot, static_cast<const SkelBoundingBoxAttachment*>(slot->attachment), px, py);
    default:
        return false;
    }
}

void SkeletonGeom_SlotsAt(const SkelSkeleton* skeleton, float px, float py, std::vector<const SkelSlot*>* out)
{
    // Cleared before the null check, so a missing skeleton yields an empty list and not the
    // results of an earlier call. The list itself must not be null.
    out->clear();
    if (skeleton == nullptr)
        return;
    // Walks the draw order backwards because later slots are drawn over earlier ones, which puts
    // the topmost hit first.
    for (auto it = skeleton->drawOrder.rbegin(); it != skeleton->drawOrder.rend(); ++it)
        if (SkeletonGeom_SlotContains(*it, px, py))
            out->push_back(*it);
}

bool SkeletonGeom_RectHits(const SkelBounds* bounds, float x1, float y1, float x2, float y2)
{
    if (bounds == nullptr || bounds->polygons.empty())
        return false;
    // Tries the diagonal first, then the four sides in turn around the rectangle. The corners may
    // come in any order here, since a segment has no required direction.
    if (SegmentHits(bounds, x1, y1, x2, y2) || SegmentHits(bounds, x1, y1, x2, y1) ||
        SegmentHits(bounds, x2, y1, x2, y2) || SegmentHits(bounds, x2, y2, x1, y2) ||
        SegmentHits(bounds, x1, y2, x1, y1))
        return true;
    // No edge crosses: one shape may still lie wholly inside the other.
    if (SkelBounds_ContainsPoint(bounds, x1, y1) != nullptr)
        return true;
    // PolygonInRect needs ordered sides, so corners given as x1 = 10 and x2 = 2 become left 2 and
    // right 10.
    return PolygonInRect(bounds, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

bool SkeletonGeom_BoundsMeet(const SkelBounds* bounds, const SkelBounds* other)
{
    if (bounds == nullptr || other == nullptr || bounds->polygons.empty() || other->polygons.empty())
        return false;
    // Testing the edges of one set against the other is enough, because a crossing involves an
    // edge from both. Containment has no such symmetry, so the final check runs in both
    // directions.
    for (const SkelVec<float>& polygon : other->polygons)
    {
        const size_t count = polygon.size() / 2;
        for (size_t i = 0; i < count; i++)
        {
            const size_t j = (i + 1) % count;
            if (SegmentHits(bounds, polygon[i * 2], polygon[i * 2 + 1], polygon[j * 2], polygon[j * 2 + 1]))
                return true;
        }
    }
    // No edge crosses: one skeleton's polygon may lie wholly inside the other's.
    return AnyVertexInside(other, bounds) || AnyVertexInside(bounds, other);
}

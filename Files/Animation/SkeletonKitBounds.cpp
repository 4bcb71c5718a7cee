// Bounds: the bounding-box attachments of a posed skeleton as world
// polygons, their bounding box, and point and segment tests.
#include <algorithm>
#include <cfloat>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// Turns the bounding-box attachments in a skeleton's slots into world-space polygons and answers
// point and segment queries against them. SkelBounds_Update fills two parallel arrays, boxes and
// polygons, in slot order; the hit tests walk the polygons and return the box at the same index,
// or null. The enclosing box is a cheaper first test, recomputed when updateBox is true and
// otherwise left as it was. Queries read what the last update stored, so a pose changed since then
// needs another update first.
bool SegmentsCross(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4)
{
    const float denom = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    // Parallel segments count as not crossing, even when they lie on one line and overlap; this
    // also keeps the divisions below from dividing by zero.
    if (denom == 0)
        return false;
    // t and u are the crossing's positions along the first and second segment. For (0,0)-(2,2)
    // against (0,2)-(2,0), denom is -8 and both come to -4 / -8 = 0.5, a crossing at the
    // midpoints.
    const float t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / denom;
    const float u = ((x1 - x3) * (y1 - y2) - (y1 - y3) * (x1 - x2)) / denom;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

void UpdateBox(SkelBounds* bounds)
{
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const auto& polygon : bounds->polygons)
        for (size_t i = 0; i + 1 < polygon.size(); i += 2)
        {
            minX = std::min(minX, polygon[i]), maxX = std::max(maxX, polygon[i]);
            minY = std::min(minY, polygon[i + 1]), maxY = std::max(maxY, polygon[i + 1]);
        }
    // With no vertices the limits are still inverted, so the box collapses to the origin instead
    // of keeping the FLT_MAX values.
    if (minX > maxX || minY > maxY)
        minX = minY = maxX = maxY = 0;
    bounds->minX = minX, bounds->minY = minY, bounds->maxX = maxX, bounds->maxY = maxY;
}

} // namespace

SkelBounds* SkelBounds_Create()
{
    return SkelKit_Guard([]() -> SkelBounds* { return SkelNew<SkelBounds>(); });
}

void SkelBounds_Dispose(SkelBounds* bounds)
{
    SkelDelete(bounds);
}

void SkelBounds_Update(SkelBounds* bounds, const SkelSkeleton* skeleton, bool updateBox)
{
    if (bounds == nullptr)
        return;
    bounds->boxes.clear();
    size_t used = 0;
    try
    {
        for (size_t i = 0; skeleton != nullptr && i < skeleton->slots.size(); i++)
        {
            const SkelSlot& slot = skeleton->slots[i];
            if (slot.attachment == nullptr || slot.attachment->type != SkelAttachmentType::BoundingBox)
                continue;
            auto* box = static_cast<SkelBoundingBoxAttachment*>(slot.attachment);
            if (box->worldVerticesLength < 0)
                continue;
            if (bounds->polygons.size() <= used)
                bounds->polygons.emplace_back();
            SkelVec<float>& polygon = bounds->polygons[used];
            polygon.resize(static_cast<size_t>(box->worldVerticesLength));
            // On failure `used` stays put, so the next box overwrites this polygon and the two
            // arrays keep matching indices.
            if (!SkelVertex_ComputeWorldVertices(box, &slot, 0, box->worldVerticesLength, polygon.data()))
                continue;
            bounds->boxes.push_back(box);
            used++;
        }
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
    }
    // Drops polygons left from a larger earlier update, and one whose box was not recorded because
    // its computation failed or memory ran out.
    bounds->polygons.resize(bounds->boxes.size());
    if (updateBox)
        UpdateBox(bounds);
}

bool SkelBounds_BoxContainsPoint(const SkelBounds* bounds, float x, float y)
{
    return x >= bounds->minX && x <= bounds->maxX && y >= bounds->minY && y <= bounds->maxY;
}

bool SkelBounds_BoxIntersectsSegment(const SkelBounds* bounds, float x1, float y1, float x2, float y2)
{
    // A segment wholly inside the box crosses none of its edges, so the end points have to be
    // tested before the outline.
    if (SkelBounds_BoxContainsPoint(bounds, x1, y1) || SkelBounds_BoxContainsPoint(bounds, x2, y2))
        return true;
    const float box[8] = {bounds->minX, bounds->minY, bounds->maxX, bounds->minY,
                          bounds->maxX, bounds->maxY, bounds->minX, bounds->maxY};
    return SkelPolygon_IntersectsSegment(box, 8, x1, y1, x2, y2);
}

SkelBoundingBoxAttachment* SkelBounds_ContainsPoint(const SkelBounds* bounds, float x, float y)
{
    for (size_t i = 0; i < bounds->polygons.size(); i++)
    {
        const SkelVec<float>& p = bounds->polygons[i];
        if (SkelPolygon_ContainsPoint(p.data(), static_cast<int32_t>(p.size()), x, y))
            return bounds->boxes[i];
    }
    return nullptr;
}

SkelBoundingBoxAttachment* SkelBounds_IntersectsSegment(const SkelBounds* bounds, float x1, float y1, float x2,
                                                        float y2)
{
    for (size_t i = 0; i < bounds->polygons.size(); i++)
    {
        const SkelVec<float>& p = bounds->polygons[i];
        if (SkelPolygon_IntersectsSegment(p.data(), static_cast<int32_t>(p.size()), x1, y1, x2, y2))
            return bounds->boxes[i];
    }
    return nullptr;
}

// Even-odd rule: a ray to the right of the point crosses the edges.
bool SkelPolygon_ContainsPoint(const float* vertices, int32_t count, float x, float y)
{
    bool inside = false;
    for (int32_t i = 0, j = count - 2; i + 1 < count; j = i, i += 2)
    {
        const float xi = vertices[i], yi = vertices[i + 1], xj = vertices[j], yj = vertices[j + 1];
        // The strict comparison on one side makes a vertex level with the point count as above it,
        // so a ray through a shared vertex is not counted twice. Horizontal edges fail the first
        // test, which keeps yj - yi from being zero in the division.
        if ((yi < y) != (yj < y) && x < xi + (y - yi) / (yj - yi) * (xj - xi))
            inside = !inside;
    }
    return inside;
}

bool SkelPolygon_IntersectsSegment(const float* vertices, int32_t count, float x1, float y1, float x2, float y2)
{
    // j starts at the last vertex, so the closing edge is tested first. Touching an edge counts as
    // a hit.
    for (int32_t i = 0, j = count - 2; i + 1 < count; j = i, i += 2)
        if (SegmentsCross(x1, y1, x2, y2, vertices[j], vertices[j + 1], vertices[i], vertices[i + 1]))
            return true;
    return false;
}

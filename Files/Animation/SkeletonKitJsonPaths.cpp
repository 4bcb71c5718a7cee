// The skeleton JSON reader's path and point attachments.
#include "Files/Animation/SkeletonKitJsonInternal.h"

namespace
{

// A path point is its handle before, the point and its handle after.
constexpr int32_t kVerticesPerPathPoint = 3;

} // namespace

SkelColor SkelJson_AttachmentColor(json_object* map, const SkelString& where)
{
    const char* color = SkelJson_String(map, "color", where);
    return color != nullptr ? SkelJson_Color(color, true, SkelJson_Key(where, "color")) : SkelColor{};
}

// "vertexCount" counts handles and points alike; "lengths" holds the
// length up to the end of each curve, either one per curve or, as the
// editor writes them, one per path point (an open path's last one then
// ends no curve and is kept unused).
SkelAttachment* SkelJson_ReadPath(const SkelSkeletonData* data, const char* name, json_object* map,
                                  const SkelString& where)
{
    SkelOwned<SkelPathAttachment> path(SkelNew<SkelPathAttachment>());
    path->name = name;
    path->closed = SkelJson_Bool(map, "closed", false, where);
    path->constantSpeed = SkelJson_Bool(map, "constantSpeed", true, where);
    path->color = SkelJson_AttachmentColor(map, where);
    const int32_t vertexCount = SkelJson_ReadVertexCount(map, where);
    if (vertexCount % kVerticesPerPathPoint != 0 || vertexCount < 2 * kVerticesPerPathPoint)
        SkelJson_Fail(SkelJson_Key(where, "vertexCount"), "%d is not two or more whole path points", vertexCount);
    SkelJson_ReadVertices(path.get(), data, map, vertexCount, where);
    path->lengths = SkelJson_RequiredFloats(map, "lengths", where);
    const size_t curves = static_cast<size_t>(SkelPath_CurveCount(path.get()));
    const size_t points = static_cast<size_t>(vertexCount / kVerticesPerPathPoint);
    if (path->lengths.size() != curves && path->lengths.size() != points)
        SkelJson_Fail(SkelJson_Key(where, "lengths"), "%zu lengths for %zu curves of %zu points", path->lengths.size(),
                      curves, points);
    return path.release();
}

SkelAttachment* SkelJson_ReadPoint(const char* name, json_object* map, const SkelString& where)
{
    SkelOwned<SkelPointAttachment> point(SkelNew<SkelPointAttachment>());
    point->name = name;
    point->x = SkelJson_Float(map, "x", 0, where);
    point->y = SkelJson_Float(map, "y", 0, where);
    point->rotation = SkelJson_Float(map, "rotation", 0, where);
    point->color = SkelJson_AttachmentColor(map, where);
    return point.release();
}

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

// "vertexCount" counts handles and points alike; "lengths" holds one
// length per curve, up to the end of that curve.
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
    if (path->lengths.size() != static_cast<size_t>(SkelPath_CurveCount(path.get())))
        SkelJson_Fail(SkelJson_Key(where, "lengths"), "%zu lengths for %d curves", path->lengths.size(),
                      SkelPath_CurveCount(path.get()));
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

// World vertices of attachments, and the attachment whose deform keys move
// one.
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// The slot's deform offsets when they are for the attachment whose deform
// keys move this one and fit `reals` values, else null.
const float* DeformOf(const SkelVertexAttachment* v, const SkelSlot* slot, size_t reals)
{
    const bool fits = slot->deformAttachment == SkelAttachment_DeformKeyed(v) && slot->deform.size() == reals;
    return fits ? slot->deform.data() : nullptr;
}

// Weighted vertices from `start` / 2 on: each the weighted sum of its
// bones' transforms of its (x, y), moved first by the deform offsets (two
// per bone of each vertex). False on any index outside the lists.
bool WeightedVertices(const SkelVertexAttachment* v, const SkelSlot* slot, int32_t start, int32_t count, float* out)
{
    const SkelSkeleton* skeleton = slot->skeleton;
    const float* deform = DeformOf(v, slot, v->vertices.size() / 3 * 2);
    size_t b = 0, f = 0;
    const size_t boneCount = skeleton->bones.size();
    // The bone count of the vertex at b, when its bones and values fit.
    auto fits = [&](size_t* n)
    {
        if (b >= v->bones.size() || v->bones[b] < 0)
            return false;
        *n = static_cast<size_t>(v->bones[b]);
        return *n <= v->bones.size() - b - 1 && f <= v->vertices.size() && *n <= (v->vertices.size() - f) / 3;
    };
    size_t n = 0;
    for (int32_t i = 0; i < start; i += 2)
    {
        if (!fits(&n))
            return false;
        b += n + 1;
        f += n * 3;
    }
    for (int32_t w = 0; w < count; w += 2)
    {
        if (!fits(&n))
            return false;
        b++;
        float wx = 0, wy = 0;
        for (size_t k = 0; k < n; k++, b++, f += 3)
        {
            const int32_t index = v->bones[b];
            if (index < 0 || static_cast<size_t>(index) >= boneCount)
                return false;
            const SkelBone& bone = skeleton->bones[static_cast<size_t>(index)];
            float x = v->vertices[f], y = v->vertices[f + 1];
            const float weight = v->vertices[f + 2];
            if (deform != nullptr)
                x += deform[f / 3 * 2], y += deform[f / 3 * 2 + 1];
            wx += (x * bone.a + y * bone.b + bone.worldX) * weight;
            wy += (x * bone.c + y * bone.d + bone.worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
    return true;
}

} // namespace

const SkelVertexAttachment* SkelAttachment_DeformKeyed(const SkelAttachment* attachment)
{
    if (attachment == nullptr || attachment->type == SkelAttachmentType::Region ||
        attachment->type == SkelAttachmentType::Point)
        return nullptr;
    const auto* v = static_cast<const SkelVertexAttachment*>(attachment);
    return v->deformAttachment != nullptr ? v->deformAttachment : v;
}

void SkelRegion_ComputeWorldVertices(const SkelRegionAttachment* region, const SkelBone* bone, float* out,
                                     int32_t offset, int32_t stride)
{
    for (int32_t i = 0; i < 4; i++)
    {
        const float x = region->offset[2 * i], y = region->offset[2 * i + 1];
        float* at = out + offset + i * stride;
        at[0] = x * bone->a + y * bone->b + bone->worldX;
        at[1] = x * bone->c + y * bone->d + bone->worldY;
    }
}

bool SkelVertex_ComputeWorldVertices(const SkelVertexAttachment* attachment, const SkelSlot* slot, int32_t start,
                                     int32_t count, float* out)
{
    if (attachment == nullptr || slot == nullptr || attachment->worldVerticesLength < 0 || start < 0 || count < 0 ||
        start % 2 != 0 || count % 2 != 0 || start > attachment->worldVerticesLength - count)
        return false;
    if (!attachment->bones.empty())
    {
        return slot->skeleton != nullptr && WeightedVertices(attachment, slot, start, count, out);
    }
    if (attachment->vertices.size() != static_cast<size_t>(attachment->worldVerticesLength))
        return false;
    const SkelBone* bone = slot->bone;
    const float* deform = DeformOf(attachment, slot, attachment->vertices.size());
    for (int32_t i = 0; i < count; i += 2)
    {
        const size_t at = static_cast<size_t>(start + i);
        float x = attachment->vertices[at], y = attachment->vertices[at + 1];
        if (deform != nullptr)
            x += deform[at], y += deform[at + 1];
        out[i] = x * bone->a + y * bone->b + bone->worldX;
        out[i + 1] = x * bone->c + y * bone->d + bone->worldY;
    }
    return true;
}

void SkelPoint_ComputeWorldPosition(const SkelPointAttachment* point, const SkelBone* bone, float* x, float* y)
{
    *x = point->x * bone->a + point->y * bone->b + bone->worldX;
    *y = point->x * bone->c + point->y * bone->d + bone->worldY;
}

// The point's direction taken through the bone's matrix.
float SkelPoint_ComputeWorldRotation(const SkelPointAttachment* point, const SkelBone* bone)
{
    const float cosR = std::cos(point->rotation * kSkelDegRad), sinR = std::sin(point->rotation * kSkelDegRad);
    return std::atan2(cosR * bone->c + sinR * bone->d, cosR * bone->a + sinR * bone->b) / kSkelDegRad;
}

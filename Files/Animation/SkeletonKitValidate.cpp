// The validator of read skeleton data.
#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

bool InRange(int32_t index, size_t size)
{
    return index >= 0 && static_cast<size_t>(index) < size;
}

const char* CheckBonesAndSlots(const SkelSkeletonData* data)
{
    for (size_t i = 0; i < data->bones.size(); i++)
    {
        const SkelBoneData* bone = data->bones[i].get();
        if (bone->index != static_cast<int32_t>(i))
            return "a bone's index is its place";
        if (bone->parent != nullptr && (bone->parent->index >= bone->index ||
                                        data->bones[static_cast<size_t>(bone->parent->index)].get() != bone->parent))
            return "a bone's parent comes before it, in the same data";
    }
    for (size_t i = 0; i < data->slots.size(); i++)
    {
        const SkelSlotData* slot = data->slots[i].get();
        if (slot->index != static_cast<int32_t>(i))
            return "a slot's index is its place";
        if (slot->bone == nullptr || !InRange(slot->bone->index, data->bones.size()) ||
            data->bones[static_cast<size_t>(slot->bone->index)].get() != slot->bone)
            return "a slot's bone is a bone of the data";
    }
    return nullptr;
}

const char* CheckVertices(const SkelSkeletonData* data, const SkelVertexAttachment* v)
{
    if (v->bones.empty())
        return v->vertices.size() == static_cast<size_t>(v->worldVerticesLength)
                   ? nullptr
                   : "plain vertices hold two reals per vertex";
    for (size_t b = 0; b < v->bones.size();)
    {
        const size_t n = static_cast<size_t>(v->bones[b]);
        for (size_t k = 1; k <= n; k++)
            if (b + k >= v->bones.size() || !InRange(v->bones[b + k], data->bones.size()))
                return "weighted vertices name bones of the data";
        b += n + 1;
    }
    return nullptr;
}

const char* CheckAttachment(const SkelSkeletonData* data, const SkelAttachment* a)
{
    if (a->type == SkelAttachmentType::Region)
        return static_cast<const SkelRegionAttachment*>(a)->region != nullptr ? nullptr
                                                                              : "a region attachment has its region";
    const auto* v = static_cast<const SkelVertexAttachment*>(a);
    if (const char* broken = CheckVertices(data, v))
        return broken;
    if (a->type == SkelAttachmentType::Mesh)
    {
        const auto* mesh = static_cast<const SkelMeshAttachment*>(a);
        for (uint16_t index : mesh->triangles)
            if (static_cast<int32_t>(index) * 2 >= mesh->worldVerticesLength)
                return "mesh triangles index the mesh's vertices";
        if (mesh->uvs.size() != static_cast<size_t>(mesh->worldVerticesLength))
            return "a mesh has texture coordinates for each vertex";
    }
    if (a->type == SkelAttachmentType::Clipping)
    {
        const SkelSlotData* end = static_cast<const SkelClippingAttachment*>(a)->endSlot;
        if (end != nullptr && SkelSkeletonData_FindSlot(data, end->name.c_str()) != end)
            return "a clipping end is a slot of the data";
    }
    return nullptr;
}

const char* CheckSkinsAndAnimations(const SkelSkeletonData* data)
{
    for (const auto& skin : data->skins)
        for (const SkelSkinEntry& entry : skin->entries)
        {
            if (!InRange(entry.slotIndex, data->slots.size()) || entry.attachment == nullptr)
                return "skin entries name slots of the data";
            if (const char* broken = CheckAttachment(data, entry.attachment.get()))
                return broken;
        }
    for (const auto& animation : data->animations)
        for (const auto& t : animation->timelines)
        {
            const bool bone = t->type == SkelTimelineType::Rotate || t->type == SkelTimelineType::Translate ||
                              t->type == SkelTimelineType::Scale;
            if (t->type != SkelTimelineType::Event &&
                !InRange(t->index, bone ? data->bones.size() : data->slots.size()))
                return "timelines name bones and slots of the data";
        }
    return nullptr;
}

} // namespace

const char* SkelSkeletonData_Validate(const SkelSkeletonData* data)
{
    if (data == nullptr)
        return nullptr;
    if (const char* broken = CheckBonesAndSlots(data))
        return broken;
    return CheckSkinsAndAnimations(data);
}

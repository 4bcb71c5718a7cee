// The validator of read skeleton data.
#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// Checks skeleton data against the rules that code working by index and pointer relies on,
// changing nothing. SkelSkeletonData_Validate goes through bones and slots, then constraints, then
// skins and animations, and stops at the first broken rule. The result is null when no rule is
// broken, or else a fixed text that states the rule itself rather than the fault. Links between
// objects are mostly tested by looking up the object's own index and comparing pointers, so an
// equal index in other data does not pass.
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
        // A parent's index strictly below its child's rules out cycles and lets one pass in list
        // order meet parents first.
        if (bone->parent != nullptr && (bone->parent->index >= bone->index ||
                                        data->bones[static_cast<size_t>(bone->parent->index)].get() != bone->parent))
            return "a bone's parent comes before it, in the same data";
    }
    for (size_t i = 0; i < data->slots.size(); i++)
    {
        const SkelSlotData* slot = data->slots[i].get();
        if (slot->index != static_cast<int32_t>(i))
            return "a slot's index is its place";
        // The tests run left to right: null, then range, then the lookup that needs both.
        if (slot->bone == nullptr || !InRange(slot->bone->index, data->bones.size()) ||
            data->bones[static_cast<size_t>(slot->bone->index)].get() != slot->bone)
            return "a slot's bone is a bone of the data";
    }
    return nullptr;
}

bool IsBoneOf(const SkelSkeletonData* data, const SkelBoneData* bone)
{
    return bone != nullptr && InRange(bone->index, data->bones.size()) &&
           data->bones[static_cast<size_t>(bone->index)].get() == bone;
}

template <class List> bool BonesOf(const SkelSkeletonData* data, const List& constraints)
{
    for (const auto& c : constraints)
    {
        // An empty list is refused because later code takes the first bone without asking, as
        // Sorter::Ik does with bones[0].
        if (c->bones.empty())
            return false;
        for (const SkelBoneData* bone : c->bones)
            if (!IsBoneOf(data, bone))
                return false;
    }
    return true;
}

const char* CheckConstraints(const SkelSkeletonData* data)
{
    if (!BonesOf(data, data->ikConstraints) || !BonesOf(data, data->transformConstraints) ||
        !BonesOf(data, data->pathConstraints))
        return "constraints name bones of the data";
    // The list is known to be non-empty by now. With two bones the order counts: the second has to
    // be a direct child of the first, not a deeper descendant.
    for (const auto& ik : data->ikConstraints)
        if (!IsBoneOf(data, ik->target) || ik->bones.size() > static_cast<size_t>(kSkelIkMaxBones) ||
            (ik->bones.size() == 2 && ik->bones[1]->parent != ik->bones[0]))
            return "an IK moves a bone or a bone and its child toward a bone of the data";
    for (const auto& t : data->transformConstraints)
        if (!IsBoneOf(data, t->target))
            return "a transform constraint's target is a bone of the data";
    for (const auto& p : data->pathConstraints)
        if (p->target == nullptr || !InRange(p->target->index, data->slots.size()) ||
            data->slots[static_cast<size_t>(p->target->index)].get() != p->target)
            return "a path constraint's target is a slot of the data";
    return nullptr;
}

const char* CheckVertices(const SkelSkeletonData* data, const SkelVertexAttachment* v)
{
    // Without a bone list the vertices are plain, and worldVerticesLength counts reals, not
    // vertices: 4 vertices make 8.
    if (v->bones.empty())
        return v->vertices.size() == static_cast<size_t>(v->worldVerticesLength)
                   ? nullptr
                   : "plain vertices hold two reals per vertex";
    // The list is a run of groups, each a count and then that many bone indices. For 2, 0, 3, 1, 5
    // the walk checks bones 0 and 3, moves b to 3, checks bone 5 and ends at b = 5. A negative
    // count turns into a huge n, so the group is refused at the list's end at the latest, before b
    // moves.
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
    if (a->type == SkelAttachmentType::Point)
        return nullptr;
    // Whatever is neither a region nor a point is taken to have vertices, so a new type without
    // them has to return before this cast.
    const auto* v = static_cast<const SkelVertexAttachment*>(a);
    if (const char* broken = CheckVertices(data, v))
        return broken;
    if (a->type == SkelAttachmentType::Mesh)
    {
        const auto* mesh = static_cast<const SkelMeshAttachment*>(a);
        // Twice the index is the place of the vertex's first real. With a length of 8, index 3
        // gives 6 and passes, while index 4 gives 8 and is refused.
        for (uint16_t index : mesh->triangles)
            if (static_cast<int32_t>(index) * 2 >= mesh->worldVerticesLength)
                return "mesh triangles index the mesh's vertices";
        if (mesh->uvs.size() != static_cast<size_t>(mesh->worldVerticesLength))
            return "a mesh has texture coordinates for each vertex";
    }
    if (a->type == SkelAttachmentType::Clipping)
    {
        const SkelSlotData* end = static_cast<const SkelClippingAttachment*>(a)->endSlot;
        // A null end is allowed. Otherwise the slot found by that name has to be the very same
        // object.
        if (end != nullptr && SkelSkeletonData_FindSlot(data, end->name.c_str()) != end)
            return "a clipping end is a slot of the data";
    }
    return nullptr;
}

// Pairs types with lists as SkelTimeline_TargetCount does, but from the data, before there is a
// skeleton. The default stands for the slot timelines, since CheckTimeline returns for events and
// draw orders before calling this; a new type needs its case in both.
size_t TargetCount(const SkelSkeletonData* data, SkelTimelineType type)
{
    switch (type)
    {
    case SkelTimelineType::Rotate:
    case SkelTimelineType::Translate:
    case SkelTimelineType::Scale:
    case SkelTimelineType::Shear:
        return data->bones.size();
    case SkelTimelineType::IkConstraint:
        return data->ikConstraints.size();
    case SkelTimelineType::TransformConstraint:
        return data->transformConstraints.size();
    case SkelTimelineType::PathPosition:
    case SkelTimelineType::PathSpacing:
    case SkelTimelineType::PathMix:
        return data->pathConstraints.size();
    default:
        return data->slots.size();
    }
}

// A draw order is empty (the setup order) or each slot once.
bool IsOrder(const SkelSkeletonData* data, const SkelVec<int32_t>& order)
{
    if (order.empty())
        return true;
    if (order.size() != data->slots.size())
        return false;
    // The right count, indices in range and no repeats together mean each slot appears once. With
    // three slots 2, 0, 1 passes, while 2, 0, 0 fails at the second 0.
    SkelVec<uint8_t> seen(order.size(), 0);
    for (int32_t index : order)
    {
        if (!InRange(index, order.size()) || seen[static_cast<size_t>(index)] != 0)
            return false;
        seen[static_cast<size_t>(index)] = 1;
    }
    return true;
}

const char* CheckTimeline(const SkelSkeletonData* data, const SkelTimeline* t)
{
    // Events and draw orders have to leave before the index test, which would otherwise measure
    // their index against the slots.
    if (t->type == SkelTimelineType::Event)
        return nullptr;
    if (t->type == SkelTimelineType::DrawOrder)
    {
        for (const auto& order : static_cast<const SkelDrawOrderTimeline*>(t)->orders)
            if (!IsOrder(data, order))
                return "draw-order keys are orders of every slot";
        return nullptr;
    }
    // The choice of text relies on the enum listing the constraint types from IkConstraint on,
    // after the bone and slot types.
    if (!InRange(t->index, TargetCount(data, t->type)))
        return t->type >= SkelTimelineType::IkConstraint ? "constraint timelines name constraints of the data"
                                                         : "timelines name bones and slots of the data";
    if (t->type == SkelTimelineType::Deform)
    {
        const auto* deform = static_cast<const SkelDeformTimeline*>(t);
        const SkelVertexAttachment* a = deform->attachment;
        // A key holds one offset per real of plain vertices, but two for every three reals of
        // weighted ones: 12 reals need 8 offsets.
        const size_t length = a->bones.empty() ? a->vertices.size() : a->vertices.size() / 3 * 2;
        for (const auto& offsets : deform->offsets)
            if (offsets.size() != length)
                return "deform keys fit their attachment";
        // Times, offsets and curves run in parallel, one entry per key.
        if (deform->curves.size() != deform->offsets.size() || deform->offsets.size() != t->times.size())
            return "deform keys fit their attachment";
    }
    return nullptr;
}

const char* CheckSkinsAndAnimations(const SkelSkeletonData* data)
{
    for (const auto& skin : data->skins)
        for (const SkelSkinEntry& entry : skin->entries)
        {
            // The null test comes before CheckAttachment, which reads the attachment's type at
            // once.
            if (!InRange(entry.slotIndex, data->slots.size()) || entry.attachment == nullptr)
                return "skin entries name slots of the data";
            if (const char* broken = CheckAttachment(data, entry.attachment.get()))
                return broken;
        }
    for (const auto& animation : data->animations)
        for (const auto& t : animation->timelines)
            if (const char* broken = CheckTimeline(data, t.get()))
                return broken;
    return nullptr;
}

} // namespace

const char* SkelSkeletonData_Validate(const SkelSkeletonData* data)
{
    // Null data breaks no rule, so a null result does not tell the caller that there is data.
    if (data == nullptr)
        return nullptr;
    // Bones and slots go first because IsBoneOf looks bones up by index; a misplaced bone would
    // otherwise be reported as a constraint's broken rule.
    if (const char* broken = CheckBonesAndSlots(data))
        return broken;
    if (const char* broken = CheckConstraints(data))
        return broken;
    return CheckSkinsAndAnimations(data);
}

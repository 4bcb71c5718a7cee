// A skeleton's constraints and its update cache: the order in which one
// world-transform update computes bones and applies constraints.
//
// The constraints run by their order. Before each one, the bones it reads
// are computed (its target and the target's parents, the parent of the
// bones an IK turns, the bones a transform or path constraint moves, the
// bones a path's vertices follow); after it, the bones that hang from the
// bones it moved are computed again, so they follow the constrained pose.
// The bones a constraint moved are not computed again from their pose
// unless a later constraint moves one of their parents. Every bone not yet
// computed comes last, after its parent.
#include <algorithm>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

bool HangsFrom(const SkelBone* bone, const SkelBone* ancestor)
{
    for (const SkelBone* parent = bone->parent; parent != nullptr; parent = parent->parent)
        if (parent == ancestor)
            return true;
    return false;
}

struct Sorter
{
    SkelSkeleton* skeleton;
    SkelVec<uint8_t> sorted;

    void Bone(const SkelBone* bone)
    {
        const size_t index = static_cast<size_t>(bone->data->index);
        if (sorted[index] != 0)
            return;
        if (bone->parent != nullptr)
            Bone(bone->parent);
        skeleton->updateCache.push_back(SkelUpdateStep{SkelUpdateKind::Bone, bone->data->index});
        sorted[index] = 1;
    }

    // The constraint's step, then its bones count as computed and the bones
    // below them as not.
    void Constraint(SkelUpdateKind kind, size_t index, const SkelVec<SkelBone*>& bones)
    {
        skeleton->updateCache.push_back(SkelUpdateStep{kind, static_cast<int32_t>(index)});
        for (const SkelBone* moved : bones)
            for (const SkelBone& bone : skeleton->bones)
                if (HangsFrom(&bone, moved))
                    sorted[static_cast<size_t>(bone.data->index)] = 0;
        for (const SkelBone* moved : bones)
            sorted[static_cast<size_t>(moved->data->index)] = 1;
    }

    void Ik(size_t index)
    {
        const SkelIkConstraint& ik = skeleton->ikConstraints[index];
        Bone(ik.target);
        if (ik.bones[0]->parent != nullptr)
            Bone(ik.bones[0]->parent);
        Constraint(SkelUpdateKind::Ik, index, ik.bones);
    }

    void Transform(size_t index)
    {
        const SkelTransformConstraint& transform = skeleton->transformConstraints[index];
        Bone(transform.target);
        for (const SkelBone* bone : transform.bones)
            Bone(bone);
        Constraint(SkelUpdateKind::Transform, index, transform.bones);
    }

    // The target slot's bone, the bones of every weighted path the slot
    // can show, and the constrained bones.
    void Path(size_t index)
    {
        const SkelPathConstraint& path = skeleton->pathConstraints[index];
        Bone(path.target->bone);
        for (const auto& skin : skeleton->data->skins)
            for (const SkelSkinEntry& entry : skin->entries)
                if (entry.slotIndex == path.target->data->index && entry.attachment->type == SkelAttachmentType::Path)
                    PathBones(static_cast<const SkelPathAttachment*>(entry.attachment.get()));
        for (const SkelBone* bone : path.bones)
            Bone(bone);
        Constraint(SkelUpdateKind::Path, index, path.bones);
    }

    // Weighted vertices: per vertex a count, then that many bone indices.
    void PathBones(const SkelPathAttachment* attachment)
    {
        const SkelVec<int32_t>& list = attachment->bones;
        for (size_t i = 0; i < list.size(); i += static_cast<size_t>(list[i]) + 1)
            for (size_t k = 1; k <= static_cast<size_t>(list[i]) && i + k < list.size(); k++)
                if (list[i + k] >= 0 && static_cast<size_t>(list[i + k]) < skeleton->bones.size())
                    Bone(&skeleton->bones[static_cast<size_t>(list[i + k])]);
    }
};

struct Ordered
{
    int32_t order;
    SkelUpdateKind kind;
    size_t index;
};

void BuildUpdateCache(SkelSkeleton* skeleton)
{
    SkelVec<Ordered> constraints;
    for (size_t i = 0; i < skeleton->ikConstraints.size(); i++)
        constraints.push_back(Ordered{skeleton->ikConstraints[i].data->order, SkelUpdateKind::Ik, i});
    for (size_t i = 0; i < skeleton->transformConstraints.size(); i++)
        constraints.push_back(Ordered{skeleton->transformConstraints[i].data->order, SkelUpdateKind::Transform, i});
    for (size_t i = 0; i < skeleton->pathConstraints.size(); i++)
        constraints.push_back(Ordered{skeleton->pathConstraints[i].data->order, SkelUpdateKind::Path, i});
    std::stable_sort(constraints.begin(), constraints.end(),
                     [](const Ordered& x, const Ordered& y) { return x.order < y.order; });
    Sorter sorter{skeleton, SkelVec<uint8_t>(skeleton->bones.size(), 0)};
    skeleton->updateCache.clear();
    for (const Ordered& c : constraints)
    {
        if (c.kind == SkelUpdateKind::Ik)
            sorter.Ik(c.index);
        else if (c.kind == SkelUpdateKind::Transform)
            sorter.Transform(c.index);
        else
            sorter.Path(c.index);
    }
    for (const SkelBone& bone : skeleton->bones)
        sorter.Bone(&bone);
}

SkelVec<SkelBone*> BonesOf(SkelSkeleton* skeleton, const SkelVec<SkelBoneData*>& list)
{
    SkelVec<SkelBone*> bones;
    bones.reserve(list.size());
    for (const SkelBoneData* bone : list)
        bones.push_back(&skeleton->bones[static_cast<size_t>(bone->index)]);
    return bones;
}

} // namespace

void SkelSkeleton_MakeConstraints(SkelSkeleton* skeleton)
{
    const SkelSkeletonData* data = skeleton->data;
    for (const auto& ik : data->ikConstraints)
    {
        skeleton->ikConstraints.emplace_back();
        SkelIkConstraint& c = skeleton->ikConstraints.back();
        c.data = ik.get();
        c.bones = BonesOf(skeleton, ik->bones);
        c.target = &skeleton->bones[static_cast<size_t>(ik->target->index)];
    }
    for (const auto& transform : data->transformConstraints)
    {
        skeleton->transformConstraints.emplace_back();
        SkelTransformConstraint& c = skeleton->transformConstraints.back();
        c.data = transform.get();
        c.bones = BonesOf(skeleton, transform->bones);
        c.target = &skeleton->bones[static_cast<size_t>(transform->target->index)];
    }
    for (const auto& path : data->pathConstraints)
    {
        skeleton->pathConstraints.emplace_back();
        SkelPathConstraint& c = skeleton->pathConstraints.back();
        c.data = path.get();
        c.bones = BonesOf(skeleton, path->bones);
        c.target = &skeleton->slots[static_cast<size_t>(path->target->index)];
    }
    BuildUpdateCache(skeleton);
    SkelSkeleton_SetConstraintsToSetupPose(skeleton);
}

void SkelSkeleton_SetConstraintsToSetupPose(SkelSkeleton* skeleton)
{
    for (SkelIkConstraint& c : skeleton->ikConstraints)
    {
        c.mix = c.data->mix, c.softness = c.data->softness, c.bendDirection = c.data->bendDirection;
        c.compress = c.data->compress, c.stretch = c.data->stretch;
    }
    for (SkelTransformConstraint& c : skeleton->transformConstraints)
    {
        c.rotateMix = c.data->rotateMix, c.translateMix = c.data->translateMix;
        c.scaleMix = c.data->scaleMix, c.shearMix = c.data->shearMix;
    }
    for (SkelPathConstraint& c : skeleton->pathConstraints)
    {
        c.position = c.data->position, c.spacing = c.data->spacing;
        c.rotateMix = c.data->rotateMix, c.translateMix = c.data->translateMix;
    }
}

void SkelSkeleton_UpdateWorldTransform(SkelSkeleton* skeleton)
{
    if (skeleton == nullptr)
        return;
    // A bone a constraint turns before it is computed starts from its pose.
    for (SkelBone& bone : skeleton->bones)
    {
        bone.appliedX = bone.x, bone.appliedY = bone.y, bone.appliedRotation = bone.rotation;
        bone.appliedScaleX = bone.scaleX, bone.appliedScaleY = bone.scaleY;
        bone.appliedShearX = bone.shearX, bone.appliedShearY = bone.shearY;
        bone.appliedValid = true;
    }
    for (const SkelUpdateStep& step : skeleton->updateCache)
    {
        const size_t index = static_cast<size_t>(step.index);
        switch (step.kind)
        {
        case SkelUpdateKind::Bone:
            SkelBone_UpdateWorldTransform(&skeleton->bones[index], skeleton);
            break;
        case SkelUpdateKind::Ik:
            SkelIkConstraint_Apply(&skeleton->ikConstraints[index], skeleton);
            break;
        case SkelUpdateKind::Transform:
            SkelTransformConstraint_Apply(&skeleton->transformConstraints[index], skeleton);
            break;
        case SkelUpdateKind::Path:
            SkelPathConstraint_Apply(&skeleton->pathConstraints[index]);
            break;
        }
    }
}

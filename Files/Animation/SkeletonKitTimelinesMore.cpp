// Timelines beyond bones, colours and attachments: deform offsets, draw
// order and constraint values. Each follows the two halves of applying an
// animation: back to the setup value, then the offset from it times the
// weight. Values that cannot be blended (draw order, bend direction,
// compress, stretch) are set, as attachments are, when the weight is
// above 0.
#include <algorithm>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// The attachment whose deform keys move the slot's attachment now, or null
// when it has no vertices.
const SkelVertexAttachment* DeformTarget(const SkelSlot& slot)
{
    const SkelAttachment* a = slot.attachment;
    if (a == nullptr || a->type == SkelAttachmentType::Region || a->type == SkelAttachmentType::Point)
        return nullptr;
    const auto* v = static_cast<const SkelVertexAttachment*>(a);
    return v->deformAttachment != nullptr ? v->deformAttachment : v;
}

// Deform offsets at `time`, blended between the two keys around it. A
// slot may hold deform keys for several attachments: only those of the
// attachment it shows apply, and the slot's offsets become theirs.
void AddDeform(SkelSlot& slot, const SkelDeformTimeline* t, float time, float weight)
{
    if (DeformTarget(slot) != t->attachment || SkelTimeline_BeforeFirst(t, time))
        return;
    const size_t keys = t->times.size();
    const size_t after = SkelTimeline_KeysUpTo(t, time);
    const size_t key = after == 0 ? 0 : after - 1;
    float fraction = 0;
    if (after > 0 && after < keys)
    {
        const float span = t->times[key + 1] - t->times[key];
        fraction = SkelCurve_Apply(t->curves[key], span > 0 ? (time - t->times[key]) / span : 1);
    }
    const SkelVec<float>& from = t->offsets[key];
    const SkelVec<float>& to = t->offsets[std::min(key + 1, keys - 1)];
    if (slot.deformAttachment != t->attachment || slot.deform.size() != from.size())
    {
        slot.deformAttachment = t->attachment;
        slot.deform.assign(from.size(), 0.0f);
    }
    for (size_t i = 0; i < from.size(); i++)
        slot.deform[i] += (from[i] + (to[i] - from[i]) * fraction) * weight;
}

// Before the first key, the setup order.
void SetDrawOrder(SkelSkeleton* skeleton, const SkelDrawOrderTimeline* t, float time)
{
    const size_t keys = SkelTimeline_KeysUpTo(t, time);
    static const SkelVec<int32_t> kSetupOrder;
    const SkelVec<int32_t>& order = keys == 0 ? kSetupOrder : t->orders[keys - 1];
    for (size_t i = 0; i < skeleton->drawOrder.size(); i++)
        skeleton->drawOrder[i] = &skeleton->slots[order.empty() ? i : static_cast<size_t>(order[i])];
}

void AddIk(SkelIkConstraint& c, const SkelIkTimeline* t, float time, float weight)
{
    if (SkelTimeline_BeforeFirst(t, time))
    {
        if (weight > 0)
        {
            c.bendDirection = c.data->bendDirection;
            c.compress = c.data->compress, c.stretch = c.data->stretch;
        }
        return;
    }
    float v[2] = {};
    SkelTimeline_ValuesAt(t, time, false, v);
    c.mix += (v[0] - c.data->mix) * weight;
    c.softness += (v[1] - c.data->softness) * weight;
    const size_t keys = SkelTimeline_KeysUpTo(t, time);
    if (weight > 0)
    {
        const size_t key = keys - 1;
        c.bendDirection = t->bendDirections[key];
        c.compress = t->compress[key] != 0, c.stretch = t->stretch[key] != 0;
    }
}

void AddTransform(SkelTransformConstraint& c, const SkelCurveTimeline* t, float time, float weight)
{
    if (SkelTimeline_BeforeFirst(t, time))
        return;
    float v[4] = {};
    SkelTimeline_ValuesAt(t, time, false, v);
    const SkelTransformConstraintData* d = c.data;
    c.rotateMix += (v[0] - d->rotateMix) * weight;
    c.translateMix += (v[1] - d->translateMix) * weight;
    c.scaleMix += (v[2] - d->scaleMix) * weight;
    c.shearMix += (v[3] - d->shearMix) * weight;
}

void AddPath(SkelPathConstraint& c, const SkelCurveTimeline* t, float time, float weight)
{
    if (SkelTimeline_BeforeFirst(t, time))
        return;
    float v[2] = {};
    SkelTimeline_ValuesAt(t, time, false, v);
    const SkelPathConstraintData* d = c.data;
    if (t->type == SkelTimelineType::PathPosition)
        c.position += (v[0] - d->position) * weight;
    else if (t->type == SkelTimelineType::PathSpacing)
        c.spacing += (v[0] - d->spacing) * weight;
    else
        c.rotateMix += (v[0] - d->rotateMix) * weight, c.translateMix += (v[1] - d->translateMix) * weight;
}

} // namespace

size_t SkelTimeline_TargetCount(SkelTimelineType type, const SkelSkeleton* skeleton)
{
    switch (type)
    {
    case SkelTimelineType::Rotate:
    case SkelTimelineType::Translate:
    case SkelTimelineType::Scale:
    case SkelTimelineType::Shear:
        return skeleton->bones.size();
    case SkelTimelineType::Attachment:
    case SkelTimelineType::Color:
    case SkelTimelineType::TwoColor:
    case SkelTimelineType::Deform:
        return skeleton->slots.size();
    case SkelTimelineType::IkConstraint:
        return skeleton->ikConstraints.size();
    case SkelTimelineType::TransformConstraint:
        return skeleton->transformConstraints.size();
    case SkelTimelineType::PathPosition:
    case SkelTimelineType::PathSpacing:
    case SkelTimelineType::PathMix:
        return skeleton->pathConstraints.size();
    case SkelTimelineType::Event:
    case SkelTimelineType::DrawOrder:
        break;
    }
    return 0;
}

void SkelTimeline_ResetOther(const SkelTimeline* t, SkelSkeleton* skeleton)
{
    const size_t index = static_cast<size_t>(t->index);
    switch (t->type)
    {
    case SkelTimelineType::Deform:
    {
        SkelSlot& slot = skeleton->slots[index];
        const auto* deform = static_cast<const SkelDeformTimeline*>(t);
        if (slot.deformAttachment == deform->attachment)
            slot.deform.assign(deform->offsets.front().size(), 0.0f);
        break;
    }
    case SkelTimelineType::DrawOrder:
        for (size_t i = 0; i < skeleton->drawOrder.size(); i++)
            skeleton->drawOrder[i] = &skeleton->slots[i];
        break;
    case SkelTimelineType::IkConstraint:
    {
        SkelIkConstraint& c = skeleton->ikConstraints[index];
        c.mix = c.data->mix, c.softness = c.data->softness, c.bendDirection = c.data->bendDirection;
        c.compress = c.data->compress, c.stretch = c.data->stretch;
        break;
    }
    case SkelTimelineType::TransformConstraint:
    {
        SkelTransformConstraint& c = skeleton->transformConstraints[index];
        c.rotateMix = c.data->rotateMix, c.translateMix = c.data->translateMix;
        c.scaleMix = c.data->scaleMix, c.shearMix = c.data->shearMix;
        break;
    }
    case SkelTimelineType::PathPosition:
        skeleton->pathConstraints[index].position = skeleton->pathConstraints[index].data->position;
        break;
    case SkelTimelineType::PathSpacing:
        skeleton->pathConstraints[index].spacing = skeleton->pathConstraints[index].data->spacing;
        break;
    case SkelTimelineType::PathMix:
        skeleton->pathConstraints[index].rotateMix = skeleton->pathConstraints[index].data->rotateMix;
        skeleton->pathConstraints[index].translateMix = skeleton->pathConstraints[index].data->translateMix;
        break;
    default:
        break;
    }
}

void SkelTimeline_AddOther(const SkelTimeline* t, SkelSkeleton* skeleton, float time, float weight)
{
    const size_t index = static_cast<size_t>(t->index);
    switch (t->type)
    {
    case SkelTimelineType::Deform:
        AddDeform(skeleton->slots[index], static_cast<const SkelDeformTimeline*>(t), time, weight);
        break;
    case SkelTimelineType::DrawOrder:
        if (weight > 0)
            SetDrawOrder(skeleton, static_cast<const SkelDrawOrderTimeline*>(t), time);
        break;
    case SkelTimelineType::IkConstraint:
        AddIk(skeleton->ikConstraints[index], static_cast<const SkelIkTimeline*>(t), time, weight);
        break;
    case SkelTimelineType::TransformConstraint:
        AddTransform(skeleton->transformConstraints[index], static_cast<const SkelCurveTimeline*>(t), time, weight);
        break;
    case SkelTimelineType::PathPosition:
    case SkelTimelineType::PathSpacing:
    case SkelTimelineType::PathMix:
        AddPath(skeleton->pathConstraints[index], static_cast<const SkelCurveTimeline*>(t), time, weight);
        break;
    default:
        break;
    }
}

// Constraint timelines: IK mix and softness (with the bend direction,
// compress and stretch, which cannot blend and hold from one key to the
// next), transform constraint mixes, and a path constraint's position,
// spacing and mixes. Keys are the values themselves.
#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// Applies one timeline to one constraint of a skeleton. SkelTimeline_ApplyConstraint picks the
// constraint by the timeline's index and hands it to the function for its type, which pairs
// pointers to the constraint's fields with their setup values; MixValues then blends those fields
// in place. An IK's flags are stepped separately from its blended values. SkelTimeline_TargetCount
// gives the size of the list that an index of a given type points into, and the index has to lie
// within that list when the timeline is applied.
constexpr int32_t kMaxConstraintValues = 4;

// Up to kMaxConstraintValues values of a constraint after a timeline,
// `setups` their setup values.
void MixValues(float* const* values, const float* setups, const SkelCurveTimeline* t, float time, const SkelMix& m)
{
    float v[kMaxConstraintValues] = {};
    const bool before = SkelTimeline_BeforeFirst(t, time);
    if (!before)
        SkelTimeline_ValuesAt(t, time, false, v);
    // Before the first key a null stands in for the key's value, leaving SkelMix_Value only the
    // current value, the setup value and the mix. The caller's arrays need an entry for each of
    // the timeline's values, up to four.
    for (int32_t i = 0; i < t->width && i < kMaxConstraintValues; i++)
        *values[i] = SkelMix_Value(*values[i], setups[i], before ? nullptr : &v[i], m);
}

// The bend direction, compress and stretch: the keys' when mixing in; the
// setup's before the first key (unless replacing) and when mixing out from
// the setup pose.
void ApplyIk(SkelIkConstraint& c, const SkelIkTimeline* t, float time, const SkelMix& m)
{
    const SkelIkConstraintData* d = c.data;
    float* values[] = {&c.mix, &c.softness};
    const float setups[] = {d->mix, d->softness};
    MixValues(values, setups, t, time, m);
    const bool before = SkelTimeline_BeforeFirst(t, time);
    // Two cases match neither branch and leave the flags as they were: a time before the first key
    // with Replace, and mixing out after it with a blend other than Setup.
    if ((before && m.blend != SkelMixBlend::Replace) ||
        (!before && m.blend == SkelMixBlend::Setup && m.direction == SkelMixDirection::Out))
    {
        c.bendDirection = d->bendDirection;
        c.compress = d->compress, c.stretch = d->stretch;
    }
    else if (!before && m.direction == SkelMixDirection::In)
    {
        // The first key has been reached here, so the count is at least 1 and the subtraction
        // cannot wrap. With keys at 0, 1 and 2 and a time of 1.5 the count is 2, so key 1 holds.
        const size_t key = SkelTimeline_KeysUpTo(t, time) - 1;
        c.bendDirection = t->bendDirections[key];
        c.compress = t->compress[key] != 0, c.stretch = t->stretch[key] != 0;
    }
}

void ApplyTransform(SkelTransformConstraint& c, const SkelCurveTimeline* t, float time, const SkelMix& m)
{
    const SkelTransformConstraintData* d = c.data;
    // Both arrays follow the order of values within a key, so a change to one needs the same
    // change to the other.
    float* values[] = {&c.rotateMix, &c.translateMix, &c.scaleMix, &c.shearMix};
    const float setups[] = {d->rotateMix, d->translateMix, d->scaleMix, d->shearMix};
    MixValues(values, setups, t, time, m);
}

void ApplyPath(SkelPathConstraint& c, const SkelCurveTimeline* t, float time, const SkelMix& m)
{
    const SkelPathConstraintData* d = c.data;
    if (t->type == SkelTimelineType::PathPosition)
    {
        float* values[] = {&c.position};
        // The setup field's address serves as an array of one, which holds only while the timeline
        // has a width of 1.
        MixValues(values, &d->position, t, time, m);
    }
    else if (t->type == SkelTimelineType::PathSpacing)
    {
        float* values[] = {&c.spacing};
        MixValues(values, &d->spacing, t, time, m);
    }
    else
    {
        float* values[] = {&c.rotateMix, &c.translateMix};
        const float setups[] = {d->rotateMix, d->translateMix};
        MixValues(values, setups, t, time, m);
    }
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
    // These belong to the skeleton as a whole, so no index is in range for them.
    case SkelTimelineType::Event:
    case SkelTimelineType::DrawOrder:
        break;
    }
    return 0;
}

void SkelTimeline_ApplyConstraint(const SkelTimeline* t, SkelSkeleton* skeleton, float time, const SkelMix& mix)
{
    const size_t index = static_cast<size_t>(t->index);
    switch (t->type)
    {
    case SkelTimelineType::IkConstraint:
        ApplyIk(skeleton->ikConstraints[index], static_cast<const SkelIkTimeline*>(t), time, mix);
        break;
    case SkelTimelineType::TransformConstraint:
        ApplyTransform(skeleton->transformConstraints[index], static_cast<const SkelCurveTimeline*>(t), time, mix);
        break;
    case SkelTimelineType::PathPosition:
    case SkelTimelineType::PathSpacing:
    case SkelTimelineType::PathMix:
        ApplyPath(skeleton->pathConstraints[index], static_cast<const SkelCurveTimeline*>(t), time, mix);
        break;
    default:
        break;
    }
}

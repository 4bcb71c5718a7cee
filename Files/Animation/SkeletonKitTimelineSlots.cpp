// Slot timelines: colour and two-colour keys, attachment keys, deform
// offsets and draw order. Colour keys are the slot's colour itself
// (two-colour keys also its dark colour's red, green and blue); a deform
// key holds offsets from the attachment's vertices.
#include <algorithm>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

constexpr int32_t kLightValues = 4;
constexpr int32_t kDarkValues = 3;

// Red, green, blue (and alpha, with `count` 4) of `colour` after a key's
// values (null before the first key).
void MixColour(SkelColor* colour, const SkelColor& setup, const float* key, int32_t count, const SkelMix& m)
{
    float* channels[] = {&colour->r, &colour->g, &colour->b, &colour->a};
    const float setups[] = {setup.r, setup.g, setup.b, setup.a};
    for (int32_t i = 0; i < count; i++)
        *channels[i] = SkelMix_Value(*channels[i], setups[i], key != nullptr ? key + i : nullptr, m);
    SkelColor_Clamp(colour);
}

void ApplyColour(SkelSlot& slot, const SkelCurveTimeline* t, float time, const SkelMix& m)
{
    const bool dark = t->type == SkelTimelineType::TwoColor;
    float v[kSkelTwoColorValues] = {};
    const bool before = SkelTimeline_BeforeFirst(t, time);
    if (!before)
        SkelTimeline_ValuesAt(t, time, false, v);
    MixColour(&slot.color, slot.data->color, before ? nullptr : v, kLightValues, m);
    if (!dark)
        return;
    MixColour(&slot.dark, slot.data->dark, before ? nullptr : v + kLightValues, kDarkValues, m);
    if (m.blend == SkelMixBlend::Setup) // the dark alpha is not keyed: the setup's, or 1 once keyed in full
        slot.dark.a = slot.data->dark.a;
    if (!before && m.alpha == 1)
        slot.dark.a = 1;
}

void ApplyAttachment(const SkelAttachmentTimeline* t, SkelSkeleton* skeleton, float time, const SkelMix& m)
{
    bool set = false;
    SkelAttachment* attachment = SkelTimeline_AttachmentAt(t, skeleton, time, m.blend, &set);
    if (set)
        SkelSlot_SetAttachment(&skeleton->slots[static_cast<size_t>(t->index)], attachment);
}

// The deform keys around `time` (from the first key on) and the fraction
// of the way between them.
struct KeysAround
{
    const float* from;
    const float* to;
    float fraction;
};
KeysAround DeformKeysAround(const SkelDeformTimeline* t, float time)
{
    const size_t keys = t->times.size();
    const size_t key = SkelTimeline_KeysUpTo(t, time) - 1;
    float fraction = 0;
    if (key + 1 < keys)
    {
        const float span = t->times[key + 1] - t->times[key];
        fraction = SkelCurve_Apply(t->curves[key], span > 0 ? (time - t->times[key]) / span : 1);
    }
    return KeysAround{t->offsets[key].data(), t->offsets[std::min(key + 1, keys - 1)].data(), fraction};
}

// A slot may hold deform keys for several attachments: only those of the
// attachment it shows apply, and the slot's offsets become theirs (offsets
// the slot holds for another attachment count as none).
void ApplyDeform(SkelSlot& slot, const SkelDeformTimeline* t, float time, SkelMix m)
{
    if (SkelAttachment_DeformKeyed(slot.attachment) != t->attachment)
        return;
    const size_t count = t->offsets.front().size();
    const bool none = slot.deformAttachment != t->attachment || slot.deform.size() != count;
    if (none)
        m.blend = SkelMixBlend::Setup;
    if (SkelTimeline_BeforeFirst(t, time))
    {
        if (m.blend == SkelMixBlend::Setup || (m.blend == SkelMixBlend::First && m.alpha == 1))
            slot.deform.clear();
        else if (m.blend == SkelMixBlend::First)
            for (float& offset : slot.deform)
                offset *= 1 - m.alpha;
        return;
    }
    if (none)
    {
        slot.deformAttachment = t->attachment;
        slot.deform.assign(count, 0.0f);
    }
    const KeysAround k = DeformKeysAround(t, time);
    for (size_t i = 0; i < count; i++)
    {
        const float target = k.from[i] + (k.to[i] - k.from[i]) * k.fraction;
        slot.deform[i] = SkelMix_Value(slot.deform[i], 0, &target, m); // the setup pose has no offsets
    }
}

void SetupDrawOrder(SkelSkeleton* skeleton)
{
    for (size_t i = 0; i < skeleton->drawOrder.size(); i++)
        skeleton->drawOrder[i] = &skeleton->slots[i];
}

void ApplyDrawOrder(const SkelDrawOrderTimeline* t, SkelSkeleton* skeleton, float time, const SkelMix& m)
{
    const bool before = SkelTimeline_BeforeFirst(t, time);
    if ((m.direction == SkelMixDirection::Out && m.blend == SkelMixBlend::Setup) ||
        (before && m.blend != SkelMixBlend::Replace))
    {
        SetupDrawOrder(skeleton);
        return;
    }
    if (before)
        return;
    const SkelVec<int32_t>& order = t->orders[SkelTimeline_KeysUpTo(t, time) - 1];
    for (size_t i = 0; i < skeleton->drawOrder.size(); i++)
        skeleton->drawOrder[i] = &skeleton->slots[order.empty() ? i : static_cast<size_t>(order[i])];
}

} // namespace

SkelAttachment* SkelTimeline_AttachmentAt(const SkelAttachmentTimeline* t, const SkelSkeleton* skeleton, float time,
                                          SkelMixBlend blend, bool* set)
{
    const SkelSlot& slot = skeleton->slots[static_cast<size_t>(t->index)];
    const size_t keys = SkelTimeline_KeysUpTo(t, time);
    *set = keys > 0 || blend != SkelMixBlend::Replace;
    if (keys == 0)
        return *set ? SkelSlot_SetupAttachment(skeleton, slot) : nullptr;
    return t->hasName[keys - 1] != 0 ? SkelSkeleton_GetAttachment(skeleton, t->index, t->names[keys - 1].c_str())
                                     : nullptr;
}

void SkelTimeline_ApplySlot(const SkelTimeline* t, SkelSkeleton* skeleton, float time, const SkelMix& mix)
{
    switch (t->type)
    {
    case SkelTimelineType::Color:
    case SkelTimelineType::TwoColor:
        ApplyColour(skeleton->slots[static_cast<size_t>(t->index)], static_cast<const SkelCurveTimeline*>(t), time,
                    mix);
        break;
    case SkelTimelineType::Attachment:
        ApplyAttachment(static_cast<const SkelAttachmentTimeline*>(t), skeleton, time, mix);
        break;
    case SkelTimelineType::Deform:
        ApplyDeform(skeleton->slots[static_cast<size_t>(t->index)], static_cast<const SkelDeformTimeline*>(t), time,
                    mix);
        break;
    case SkelTimelineType::DrawOrder:
        ApplyDrawOrder(static_cast<const SkelDrawOrderTimeline*>(t), skeleton, time, mix);
        break;
    default:
        break;
    }
}

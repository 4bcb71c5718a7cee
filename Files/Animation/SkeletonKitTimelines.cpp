// Timelines: key search, curves, and applying animations to a skeleton.
#include <algorithm>
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

size_t KeysUpTo(const SkelTimeline* timeline, float time)
{
    return SkelTimeline_KeysUpTo(timeline, time);
}

void ValuesAt(const SkelCurveTimeline* t, float time, bool angles, float* out)
{
    SkelTimeline_ValuesAt(t, time, angles, out);
}

void ResetBone(SkelBone& bone, SkelTimelineType type)
{
    const SkelBoneData* d = bone.data;
    if (type == SkelTimelineType::Rotate)
        bone.rotation = d->rotation;
    else if (type == SkelTimelineType::Translate)
        bone.x = d->x, bone.y = d->y;
    else if (type == SkelTimelineType::Shear)
        bone.shearX = d->shearX, bone.shearY = d->shearY;
    else
        bone.scaleX = d->scaleX, bone.scaleY = d->scaleY;
}

void AddBone(SkelBone& bone, const SkelCurveTimeline* t, float time, float weight)
{
    if (SkelTimeline_BeforeFirst(t, time))
        return;
    float v[2] = {};
    ValuesAt(t, time, t->type == SkelTimelineType::Rotate, v);
    const SkelBoneData* d = bone.data;
    if (t->type == SkelTimelineType::Rotate)
        bone.rotation += v[0] * weight;
    else if (t->type == SkelTimelineType::Translate)
        bone.x += v[0] * weight, bone.y += v[1] * weight;
    else if (t->type == SkelTimelineType::Shear)
        bone.shearX += v[0] * weight, bone.shearY += v[1] * weight;
    else
        bone.scaleX += d->scaleX * (v[0] - 1) * weight, bone.scaleY += d->scaleY * (v[1] - 1) * weight;
}

} // namespace

bool SkelTimeline_BeforeFirst(const SkelTimeline* timeline, float time)
{
    return timeline->times.empty() || time < timeline->times.front();
}

size_t SkelTimeline_KeysUpTo(const SkelTimeline* timeline, float time)
{
    return static_cast<size_t>(std::upper_bound(timeline->times.begin(), timeline->times.end(), time) -
                               timeline->times.begin());
}

void SkelTimeline_ValuesAt(const SkelCurveTimeline* t, float time, bool angles, float* out)
{
    const size_t width = static_cast<size_t>(t->width);
    const size_t keys = t->times.size();
    const size_t after = KeysUpTo(t, time);
    if (after == 0 || after >= keys)
    {
        const size_t key = after == 0 ? 0 : keys - 1;
        std::copy_n(t->values.begin() + static_cast<ptrdiff_t>(key * width), width, out);
        return;
    }
    const size_t key = after - 1;
    const float span = t->times[key + 1] - t->times[key];
    const float fraction = SkelCurve_Apply(t->curves[key], span > 0 ? (time - t->times[key]) / span : 1);
    for (size_t i = 0; i < width; i++)
    {
        const float from = t->values[key * width + i];
        float change = t->values[(key + 1) * width + i] - from;
        if (angles)
            change = SkelKit_WrapDegrees(change);
        out[i] = from + change * fraction;
    }
}

namespace
{

// Colour keys, and two-colour keys: the light colour as a colour key, the
// dark colour's red, green and blue likewise from the setup dark colour.
void AddColor(SkelSlot& slot, const SkelCurveTimeline* t, float time, float weight)
{
    if (SkelTimeline_BeforeFirst(t, time))
        return;
    float v[kSkelTwoColorValues] = {};
    ValuesAt(t, time, false, v);
    const SkelColor& setup = slot.data->color;
    slot.color.r += (v[0] - setup.r) * weight;
    slot.color.g += (v[1] - setup.g) * weight;
    slot.color.b += (v[2] - setup.b) * weight;
    slot.color.a += (v[3] - setup.a) * weight;
    if (t->type != SkelTimelineType::TwoColor)
        return;
    const SkelColor& dark = slot.data->dark;
    slot.dark.r += (v[4] - dark.r) * weight;
    slot.dark.g += (v[5] - dark.g) * weight;
    slot.dark.b += (v[6] - dark.b) * weight;
}

// Before the first key the slot shows its setup attachment.
void SetAttachment(SkelSkeleton* skeleton, const SkelAttachmentTimeline* t, float time)
{
    const size_t keys = KeysUpTo(t, time);
    SkelSlot& slot = skeleton->slots[static_cast<size_t>(t->index)];
    const bool named = keys == 0 ? slot.data->hasAttachmentName : t->hasName[keys - 1] != 0;
    const char* name = keys == 0 ? slot.data->attachmentName.c_str() : t->names[keys - 1].c_str();
    slot.attachment = named ? SkelSkeleton_GetAttachment(skeleton, t->index, name) : nullptr;
}

bool IsBoneTimeline(SkelTimelineType type)
{
    return type == SkelTimelineType::Rotate || type == SkelTimelineType::Translate || type == SkelTimelineType::Scale ||
           type == SkelTimelineType::Shear;
}

// Timelines index the data the animation was read with; a skeleton of
// other data is refused index by index.
bool Fits(const SkelTimeline* t, const SkelSkeleton* skeleton)
{
    if (t->type == SkelTimelineType::DrawOrder)
        return t->index == 0 && skeleton->drawOrder.size() == skeleton->slots.size();
    return t->index >= 0 && static_cast<size_t>(t->index) < SkelTimeline_TargetCount(t->type, skeleton);
}

} // namespace

// A bezier curve is read from kSkelBezierSegments straight segments
// between its points at s = 0, h, 2h ... 1 (h = 1 / segments), walked by
// forward differences, as the editor's exports are meant to be played:
// the value fraction at time fraction t is interpolated on the segment
// whose x range holds t.
float SkelCurve_Apply(const SkelCurve& curve, float t)
{
    t = std::min(1.0f, std::max(0.0f, t));
    if (curve.kind == SkelCurveKind::Linear)
        return t;
    if (curve.kind == SkelCurveKind::Stepped)
        return t >= 1 ? 1 : 0;
    const float p[8] = {0, 0, curve.cx1, curve.cy1, curve.cx2, curve.cy2, 1, 1};
    SkelBezierSteps steps = SkelBezierSteps_Start(p, 1.0f / kSkelBezierSegments);
    float prevX = 0, prevY = 0, x = steps.dx, y = steps.dy;
    for (int32_t point = 1; point < kSkelBezierSegments; point++)
    {
        if (x >= t)
            return x > prevX ? prevY + (y - prevY) * (t - prevX) / (x - prevX) : y;
        prevX = x, prevY = y;
        SkelBezierSteps_Next(&steps);
        x += steps.dx, y += steps.dy;
    }
    return prevX < 1 ? prevY + (1 - prevY) * (t - prevX) / (1 - prevX) : 1;
}

void SkelAnimation_ResetKeyed(const SkelAnimation* animation, SkelSkeleton* skeleton)
{
    for (const auto& owned : animation->timelines)
    {
        const SkelTimeline* t = owned.get();
        if (t->type == SkelTimelineType::Event || !Fits(t, skeleton))
            continue;
        if (IsBoneTimeline(t->type))
            ResetBone(skeleton->bones[static_cast<size_t>(t->index)], t->type);
        else if (t->type == SkelTimelineType::Color || t->type == SkelTimelineType::TwoColor)
        {
            SkelSlot& slot = skeleton->slots[static_cast<size_t>(t->index)];
            slot.color = slot.data->color;
            if (t->type == SkelTimelineType::TwoColor)
                slot.dark = slot.data->dark;
        }
        else if (t->type != SkelTimelineType::Attachment)
            SkelTimeline_ResetOther(t, skeleton);
    }
}

void SkelAnimation_AddWeighted(const SkelAnimation* animation, SkelSkeleton* skeleton, float time, float weight)
{
    for (const auto& owned : animation->timelines)
    {
        const SkelTimeline* t = owned.get();
        if (t->type == SkelTimelineType::Event || !Fits(t, skeleton))
            continue;
        const size_t index = static_cast<size_t>(t->index);
        if (IsBoneTimeline(t->type))
            AddBone(skeleton->bones[index], static_cast<const SkelCurveTimeline*>(t), time, weight);
        else if (t->type == SkelTimelineType::Color || t->type == SkelTimelineType::TwoColor)
            AddColor(skeleton->slots[index], static_cast<const SkelCurveTimeline*>(t), time, weight);
        else if (t->type != SkelTimelineType::Attachment)
            SkelTimeline_AddOther(t, skeleton, time, weight);
        else if (weight > 0)
            SetAttachment(skeleton, static_cast<const SkelAttachmentTimeline*>(t), time);
    }
}

void SkelAnimation_Apply(const SkelAnimation* animation, SkelSkeleton* skeleton, float time, float alpha)
{
    if (animation == nullptr || skeleton == nullptr)
        return;
    SkelAnimation_ResetKeyed(animation, skeleton);
    SkelAnimation_AddWeighted(animation, skeleton, time, alpha);
}

// Timelines: key search, curves, the bone timelines, and applying an
// animation to a skeleton. Rotate, translate and shear keys are offsets
// from the bone's setup values; scale keys multiply its setup scale.
#include <algorithm>
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// The size of the buffers SkelTimeline_ValuesAt fills for translate, shear and scale. It writes
// the timeline's width of floats unchecked, so those timelines must not be wider than this.
constexpr int32_t kMaxBoneValues = 2;

// Setup blend starts from the setup rotation and First or Replace from the bone's own, moving by
// alpha along the shorter way. Before the first key, Replace leaves the bone as it is.
void ApplyRotate(SkelBone& bone, const SkelCurveTimeline* t, float time, const SkelMix& m)
{
    const float setup = bone.data->rotation;
    if (SkelTimeline_BeforeFirst(t, time))
    {
        if (m.blend == SkelMixBlend::Setup)
            bone.rotation = setup;
        else if (m.blend == SkelMixBlend::First)
            bone.rotation += SkelKit_HalfTurn(setup - bone.rotation) * m.alpha;
        return;
    }
    bool between = false;
    const float r = SkelTimeline_RotationAt(t, time, &between);
    // A value between keys may have run past a half turn, so it is wrapped before scaling: with
    // setup 30 and alpha 0.5, r = 200 gives 30 - 80 = -50. On a held end key r is scaled as
    // written, giving 130.
    if (m.blend == SkelMixBlend::Setup)
        bone.rotation = setup + (between ? SkelKit_HalfTurn(r) : r) * m.alpha;
    else
        bone.rotation += SkelKit_HalfTurn(r + setup - bone.rotation) * m.alpha;
}

// Translate and shear: two offsets from the setup values.
void ApplyOffsets(float* x, float* y, float setupX, float setupY, const SkelCurveTimeline* t, float time,
                  const SkelMix& m)
{
    if (SkelTimeline_BeforeFirst(t, time))
    {
        *x = SkelMix_Value(*x, setupX, nullptr, m), *y = SkelMix_Value(*y, setupY, nullptr, m);
        return;
    }
    float v[kMaxBoneValues] = {};
    SkelTimeline_ValuesAt(t, time, false, v);
    // Keys are offsets, so the setup value is added first and SkelMix_Value gets an absolute
    // target.
    const float targetX = setupX + v[0], targetY = setupY + v[1];
    *x = SkelMix_Value(*x, setupX, &targetX, m), *y = SkelMix_Value(*y, setupY, &targetY, m);
}

// A scale blended from `from` (the setup scale or the bone's own): mixing
// in takes the key's sign at once, mixing out keeps the one blended from.
float MixScale(float value, float setup, float key, const SkelMix& m)
{
    // At full weight the key is taken with its own sign, whichever the direction.
    if (m.alpha == 1)
        return key;
    const float from = m.blend == SkelMixBlend::Setup ? setup : value;
    // From -1 towards key 2 at alpha 0.5, mixing out targets -2 and gives -1.5, while mixing in
    // flips the start to 1 and gives 1.5.
    if (m.direction == SkelMixDirection::Out)
        return from + (std::fabs(key) * SkelKit_Sign(from) - from) * m.alpha;
    const float start = std::fabs(from) * SkelKit_Sign(key);
    return start + (key - start) * m.alpha;
}

void ApplyScale(SkelBone& bone, const SkelCurveTimeline* t, float time, const SkelMix& m)
{
    const SkelBoneData* d = bone.data;
    if (SkelTimeline_BeforeFirst(t, time))
    {
        bone.scaleX = SkelMix_Value(bone.scaleX, d->scaleX, nullptr, m);
        bone.scaleY = SkelMix_Value(bone.scaleY, d->scaleY, nullptr, m);
        return;
    }
    float v[kMaxBoneValues] = {};
    SkelTimeline_ValuesAt(t, time, false, v);
    bone.scaleX = MixScale(bone.scaleX, d->scaleX, v[0] * d->scaleX, m);
    bone.scaleY = MixScale(bone.scaleY, d->scaleY, v[1] * d->scaleY, m);
}

} // namespace

// A timeline with no keys counts as before its first, so callers that return on true never read
// values that do not exist.
bool SkelTimeline_BeforeFirst(const SkelTimeline* timeline, float time)
{
    return timeline->times.empty() || time < timeline->times.front();
}

// Counts the keys at or before `time`, a key exactly on it included: for times 0, 1, 2, time 1
// gives 2 and time 0.5 gives 1. The times must ascend for the binary search, and the key in force
// is the result minus one.
size_t SkelTimeline_KeysUpTo(const SkelTimeline* timeline, float time)
{
    return static_cast<size_t>(std::upper_bound(timeline->times.begin(), timeline->times.end(), time) -
                               timeline->times.begin());
}

// Writes t->width floats to `out` and returns whether they were interpolated. At least one key is
// needed, as the end cases copy a whole key.
bool SkelTimeline_ValuesAt(const SkelCurveTimeline* t, float time, bool angles, float* out)
{
    const size_t width = static_cast<size_t>(t->width);
    const size_t keys = t->times.size();
    const size_t after = SkelTimeline_KeysUpTo(t, time);
    // Outside the keys the nearest end key is held; a time exactly on the last key lands here too.
    if (after == 0 || after >= keys)
    {
        const size_t key = after == 0 ? 0 : keys - 1;
        std::copy_n(t->values.begin() + static_cast<ptrdiff_t>(key * width), width, out);
        return false;
    }
    const size_t key = after - 1;
    const float span = t->times[key + 1] - t->times[key];
    const float fraction = SkelCurve_Apply(t->curves[key], span > 0 ? (time - t->times[key]) / span : 1);
    for (size_t i = 0; i < width; i++)
    {
        const float from = t->values[key * width + i];
        float change = t->values[(key + 1) * width + i] - from;
        // Angles turn the shorter way: from 170 to -170 the change of -340 becomes 20, so halfway
        // is 180. The result can therefore leave the half-turn range.
        if (angles)
            change = SkelKit_HalfTurn(change);
        out[i] = from + change * fraction;
    }
    return true;
}

// `r` is a single float, so the timeline's width must be 1.
float SkelTimeline_RotationAt(const SkelCurveTimeline* t, float time, bool* between)
{
    float r = 0;
    *between = SkelTimeline_ValuesAt(t, time, true, &r);
    return r;
}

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
    // The control points as x, y pairs, with the ends fixed at (0, 0) and (1, 1).
    const float p[8] = {0, 0, curve.cx1, curve.cy1, curve.cx2, curve.cy2, 1, 1};
    SkelBezierSteps steps = SkelBezierSteps_Start(p, 1.0f / kSkelBezierSegments);
    float prevX = 0, prevY = 0, x = steps.dx, y = steps.dy;
    // Only the inner points are walked; the last segment is handled after the loop with its end at
    // exactly (1, 1), free of rounding gathered in the steps.
    for (int32_t point = 1; point < kSkelBezierSegments; point++)
    {
        // A segment with no x extent would divide by zero, so its end value is taken.
        if (x >= t)
            return x > prevX ? prevY + (y - prevY) * (t - prevX) / (x - prevX) : y;
        prevX = x, prevY = y;
        SkelBezierSteps_Next(&steps);
        x += steps.dx, y += steps.dy;
    }
    return prevX < 1 ? prevY + (1 - prevY) * (t - prevX) / (1 - prevX) : 1;
}

// Must hold before SkelTimeline_Apply, which indexes bones and slots without a check. Events never
// fit, so apply loops skip them.
bool SkelTimeline_Fits(const SkelTimeline* t, const SkelSkeleton* skeleton)
{
    if (t->type == SkelTimelineType::Event)
        return false;
    // Applying a draw order fills each of its places from the slots, so the two sizes must match.
    if (t->type == SkelTimelineType::DrawOrder)
        return t->index == 0 && skeleton->drawOrder.size() == skeleton->slots.size();
    // The sign is tested first because a negative index would become a huge size_t.
    return t->index >= 0 && static_cast<size_t>(t->index) < SkelTimeline_TargetCount(t->type, skeleton);
}

void SkelTimeline_Apply(const SkelTimeline* t, SkelSkeleton* skeleton, float time, const SkelMix& mix)
{
    const size_t index = static_cast<size_t>(t->index);
    switch (t->type)
    {
    case SkelTimelineType::Rotate:
        ApplyRotate(skeleton->bones[index], static_cast<const SkelCurveTimeline*>(t), time, mix);
        break;
    case SkelTimelineType::Translate:
    {
        SkelBone& b = skeleton->bones[index];
        ApplyOffsets(&b.x, &b.y, b.data->x, b.data->y, static_cast<const SkelCurveTimeline*>(t), time, mix);
        break;
    }
    case SkelTimelineType::Shear:
    {
        SkelBone& b = skeleton->bones[index];
        ApplyOffsets(&b.shearX, &b.shearY, b.data->shearX, b.data->shearY, static_cast<const SkelCurveTimeline*>(t),
                     time, mix);
        break;
    }
    case SkelTimelineType::Scale:
        ApplyScale(skeleton->bones[index], static_cast<const SkelCurveTimeline*>(t), time, mix);
        break;
    case SkelTimelineType::Event:
        break;
    case SkelTimelineType::Attachment:
    case SkelTimelineType::Color:
    case SkelTimelineType::TwoColor:
    case SkelTimelineType::Deform:
    case SkelTimelineType::DrawOrder:
        SkelTimeline_ApplySlot(t, skeleton, time, mix);
        break;
    case SkelTimelineType::IkConstraint:
    case SkelTimelineType::TransformConstraint:
    case SkelTimelineType::PathPosition:
    case SkelTimelineType::PathSpacing:
    case SkelTimelineType::PathMix:
        SkelTimeline_ApplyConstraint(t, skeleton, time, mix);
        break;
    }
}

// Blends from the setup pose, so alpha 0.5 gives a bone's x halfway between setup and key,
// whatever it held before. Properties without a timeline keep their current values.
void SkelAnimation_Apply(const SkelAnimation* animation, SkelSkeleton* skeleton, float time, float alpha)
{
    if (animation == nullptr || skeleton == nullptr)
        return;
    const SkelMix mix{alpha, SkelMixBlend::Setup, SkelMixDirection::In};
    for (const auto& t : animation->timelines)
        if (SkelTimeline_Fits(t.get(), skeleton))
            SkelTimeline_Apply(t.get(), skeleton, time, mix);
}

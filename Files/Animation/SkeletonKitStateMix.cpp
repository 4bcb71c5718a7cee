// The animation state's apply of a track: its entry alone, or mixing in
// while the entry before it mixes out.
//
// Track 0 plays its entry over what the skeleton holds (First blend);
// higher tracks replace what lower ones left (Replace blend). While an
// entry mixes in over mix = mix time / mix duration, the entry it replaces
// is applied first, then the new one with alpha mix:
// - A property the outgoing entry is the first to key (no lower track
//   keys it) goes from the setup pose toward its value by 1 - mix, or, when
//   the incoming entry keys it too, takes its value in full for the
//   incoming entry to blend from.
// - The outgoing entry's attachment and draw-order keys do not show: the
//   slot keeps the attachment an incoming or lower entry gives it, else
//   its setup attachment; the draw order its setup order.
// - A rotation mixes the short way round from the first mixed apply on,
//   and keeps turning that way while the difference crosses a half turn
//   (per entry and timeline, the turn so far and the last difference).
// - A mix duration of 0 applies the outgoing entry once more at mix 1, so
//   that what only it keyed goes back to the setup pose.
#include <algorithm>
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"
#include "Platform/Assert.h"

namespace
{

// How a timeline of an entry applies while entries mix. Every entry on
// the tracks has one per timeline, planned since the tracks last changed.
enum TimelineMode : uint8_t
{
    kSubsequent, // an entry applied before it keys the property: blend from what that left
    kFirst,      // the first to key it: from the setup pose
    kHold,       // the first to key it, in an outgoing entry whose successor keys it too: in full
};

// Slots' attachment marks during an apply.
enum AttachmentMark : uint8_t
{
    kUnmarked,
    kSetupLater, // only an outgoing entry keyed it: the setup attachment at the end
    kShown,      // an entry playing or mixing in set it
};

constexpr int32_t kRealsPerRotation = 2; // the turn so far, the last difference
constexpr float kHalfTurn = 180, kQuarterTurn = 90, kTurn = 360;

// What a timeline keys: its kind and bone, slot or constraint, and for
// deform keys the attachment.
struct Property
{
    int32_t type, index;
    const void* attachment;
    bool operator<(const Property& o) const
    {
        return type != o.type ? type < o.type : index != o.index ? index < o.index : attachment < o.attachment;
    }
    bool operator==(const Property& o) const
    {
        return type == o.type && index == o.index && attachment == o.attachment;
    }
};

Property PropertyOf(const SkelTimeline* t)
{
    const bool one = t->type == SkelTimelineType::DrawOrder || t->type == SkelTimelineType::Event;
    const void* attachment =
        t->type == SkelTimelineType::Deform ? static_cast<const SkelDeformTimeline*>(t)->attachment : nullptr;
    return Property{static_cast<int32_t>(t->type), one ? 0 : t->index, attachment};
}

bool Keys(const SkelAnimation* animation, const Property& p)
{
    for (const auto& t : animation->timelines)
        if (PropertyOf(t.get()) == p)
            return true;
    return false;
}

// The modes of the entry's timelines; `next` is the entry mixing in over
// it (null: none); `seen` the properties keyed by entries planned before.
void Plan(SkelTrackEntry* entry, const SkelTrackEntry* next, SkelVec<Property>* seen)
{
    const auto& timelines = entry->animation->timelines;
    entry->timelineModes.assign(timelines.size(), kFirst);
    for (size_t i = 0; i < timelines.size(); i++)
    {
        const SkelTimeline* t = timelines[i].get();
        const Property p = PropertyOf(t);
        const auto at = std::lower_bound(seen->begin(), seen->end(), p);
        if (at != seen->end() && *at == p)
        {
            entry->timelineModes[i] = kSubsequent;
            continue;
        }
        seen->insert(at, p);
        const bool held = next != nullptr && t->type != SkelTimelineType::Attachment &&
                          t->type != SkelTimelineType::DrawOrder && t->type != SkelTimelineType::Event &&
                          Keys(next->animation, p);
        entry->timelineModes[i] = held ? kHold : kFirst;
    }
}

float Sign(float value)
{
    return value > 0 ? 1.0f : (value < 0 ? -1.0f : 0.0f);
}

// A rotate timeline mixed in by alpha; `memory` its two reals in the entry.
void MixRotation(const SkelCurveTimeline* t, SkelSkeleton* skeleton, float time, float alpha, SkelMixBlend blend,
                 float* memory, bool firstApply)
{
    if (firstApply)
        memory[0] = 0;
    if (alpha == 1)
    {
        SkelTimeline_Apply(t, skeleton, time, SkelMix{1, blend, SkelMixDirection::In});
        return;
    }
    SkelBone& bone = skeleton->bones[static_cast<size_t>(t->index)];
    const float setup = bone.data->rotation;
    float from = 0, to = 0;
    if (SkelTimeline_BeforeFirst(t, time))
    {
        if (blend == SkelMixBlend::Setup)
            bone.rotation = setup;
        if (blend != SkelMixBlend::First)
            return;
        from = bone.rotation, to = setup;
    }
    else
    {
        from = blend == SkelMixBlend::Setup ? setup : bone.rotation;
        bool between = false;
        const float r = SkelTimeline_RotationAt(t, time, &between);
        to = between ? SkelKit_HalfTurn(r + setup) : setup + r;
    }
    const float diff = SkelKit_HalfTurn(to - from);
    float total = memory[0];
    if (diff != 0)
    {
        float lastTotal = firstApply ? 0 : memory[0];
        const float lastDiff = firstApply ? diff : memory[1];
        const bool positive = diff > 0;
        bool way = lastTotal >= 0;
        // The difference crossed zero (not a half turn): the way follows it;
        // a crossing after a whole turn is a loop.
        if (Sign(lastDiff) != Sign(diff) && std::fabs(lastDiff) <= kQuarterTurn)
        {
            if (std::fabs(lastTotal) > kHalfTurn)
                lastTotal += kTurn * Sign(lastTotal);
            way = positive;
        }
        total = diff + lastTotal - std::fmod(lastTotal, kTurn);
        if (way != positive)
            total += kTurn * Sign(lastTotal);
        memory[0] = total;
    }
    memory[1] = diff;
    bone.rotation = SkelKit_HalfTurn(from + total * alpha);
}

// An attachment timeline of an entry playing or mixing in (`shown`), or
// of one mixing out, whose keys give way at the end of the apply.
void ApplyAttachmentKeys(SkelAnimationState* state, const SkelAttachmentTimeline* t, SkelSkeleton* skeleton, float time,
                         SkelMixBlend blend, bool shown)
{
    bool set = false;
    SkelAttachment* attachment = SkelTimeline_AttachmentAt(t, skeleton, time, blend, &set);
    uint8_t& mark = state->attachmentMarks[static_cast<size_t>(t->index)];
    if (set)
    {
        SkelSlot_SetAttachment(&skeleton->slots[static_cast<size_t>(t->index)], attachment);
        if (shown)
            mark = kShown;
    }
    if (mark == kUnmarked)
        mark = kSetupLater;
}

// One timeline of an entry, its blend chosen by its mode.
void ApplyMixed(SkelAnimationState* state, SkelTrackEntry* entry, size_t i, SkelSkeleton* skeleton, float time,
                const SkelMix& mix, bool firstApply)
{
    const SkelTimeline* t = entry->animation->timelines[i].get();
    if (t->type == SkelTimelineType::Rotate)
        MixRotation(static_cast<const SkelCurveTimeline*>(t), skeleton, time, mix.alpha, mix.blend,
                    &entry->rotationMemory[i * kRealsPerRotation], firstApply);
    else if (t->type == SkelTimelineType::Attachment)
        ApplyAttachmentKeys(state, static_cast<const SkelAttachmentTimeline*>(t), skeleton, time, mix.blend,
                            mix.direction == SkelMixDirection::In);
    else
        SkelTimeline_Apply(t, skeleton, time, mix);
}

bool StartRotations(SkelTrackEntry* entry)
{
    if (!entry->rotationMemory.empty())
        return false;
    entry->rotationMemory.assign(entry->animation->timelines.size() * kRealsPerRotation, 0.0f);
    return true;
}

// The outgoing entry; gives the mix.
float ApplyMixingFrom(SkelAnimationState* state, SkelTrackEntry* to, SkelSkeleton* skeleton, SkelMixBlend blend)
{
    SkelTrackEntry* from = to->mixingFrom.get();
    float mix = 1;
    if (to->mixDuration == 0)
        blend = blend == SkelMixBlend::First ? SkelMixBlend::Setup : blend;
    else
        mix = std::min(1.0f, to->mixTime / to->mixDuration);
    const float time = SkelTrackEntry_AnimationTime(from);
    const bool firstApply = StartRotations(from);
    const auto& timelines = from->animation->timelines;
    ZK_ASSERT(from->timelineModes.size() == timelines.size());
    for (size_t i = 0; i < timelines.size(); i++)
    {
        const SkelTimeline* t = timelines[i].get();
        if (!SkelTimeline_Fits(t, skeleton))
            continue;
        const uint8_t mode = from->timelineModes[i];
        if (mode == kSubsequent && t->type == SkelTimelineType::DrawOrder)
            continue;
        const SkelMix m{mode == kHold ? 1 : 1 - mix, mode == kSubsequent ? blend : SkelMixBlend::Setup,
                        SkelMixDirection::Out};
        ApplyMixed(state, from, i, skeleton, time, m, firstApply);
    }
    return mix;
}

} // namespace

void SkelState_PlanMixes(SkelAnimationState* state)
{
    SkelVec<Property> seen;
    for (auto& entry : state->tracks)
    {
        if (entry == nullptr)
            continue;
        if (entry->mixingFrom != nullptr)
            Plan(entry->mixingFrom.get(), entry.get(), &seen);
        Plan(entry.get(), nullptr, &seen);
    }
    state->plansStale = false;
}

void SkelState_ApplyTrack(SkelAnimationState* state, size_t track, SkelSkeleton* skeleton)
{
    SkelTrackEntry* entry = state->tracks[track].get();
    const SkelMixBlend blend = track == 0 ? SkelMixBlend::First : SkelMixBlend::Replace;
    const float mix = entry->mixingFrom != nullptr ? ApplyMixingFrom(state, entry, skeleton, blend) : 1;
    const float time = SkelTrackEntry_AnimationTime(entry);
    const auto& timelines = entry->animation->timelines;
    const bool alone = track == 0 && mix == 1;
    const bool firstApply = !alone && StartRotations(entry);
    ZK_ASSERT(alone || entry->timelineModes.size() == timelines.size());
    for (size_t i = 0; i < timelines.size(); i++)
    {
        const SkelTimeline* t = timelines[i].get();
        if (!SkelTimeline_Fits(t, skeleton))
            continue;
        if (alone && t->type != SkelTimelineType::Attachment)
            SkelTimeline_Apply(t, skeleton, time, SkelMix{1, blend, SkelMixDirection::In});
        else if (t->type == SkelTimelineType::Attachment)
            ApplyAttachmentKeys(state, static_cast<const SkelAttachmentTimeline*>(t), skeleton, time, blend, true);
        else
        {
            const SkelMixBlend own = entry->timelineModes[i] == kSubsequent ? blend : SkelMixBlend::Setup;
            ApplyMixed(state, entry, i, skeleton, time, SkelMix{mix, own, SkelMixDirection::In}, firstApply);
        }
    }
    if (entry->mixingFrom != nullptr && mix >= 1)
    {
        entry->mixingFrom.reset();
        state->plansStale = true;
    }
}

void SkelState_BeginAttachments(SkelAnimationState* state, const SkelSkeleton* skeleton)
{
    state->attachmentMarks.assign(skeleton->slots.size(), kUnmarked);
}

void SkelState_EndAttachments(SkelAnimationState* state, SkelSkeleton* skeleton)
{
    for (size_t i = 0; i < state->attachmentMarks.size() && i < skeleton->slots.size(); i++)
    {
        if (state->attachmentMarks[i] != kSetupLater)
            continue;
        SkelSlot& slot = skeleton->slots[i];
        const SkelSlotData* d = slot.data;
        SkelSlot_SetAttachment(&slot, d->hasAttachmentName
                                          ? SkelSkeleton_GetAttachment(skeleton, d->index, d->attachmentName.c_str())
                                          : nullptr);
    }
}

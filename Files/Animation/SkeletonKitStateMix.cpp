// The animation state's apply of a track: its entry alone, or mixing in
// while the entries before it mix out.
//
// Track 0 plays its entry over what the skeleton holds (First blend);
// higher tracks replace what lower ones left (Replace blend). While an
// entry mixes in over mix = mix time / mix duration, the entry it replaces
// is applied first (after the one that entry still fades from, if any:
// the oldest first), then the new one with alpha mix:
// - An outgoing entry's timelines weigh w * (1 - mix), w being the fade's
//   weight when the new entry interrupted it (1 when it did not): from the
//   setup pose where the entry is the first to key the property (no lower
//   track or older entry keys it), else from what was left. Held ones
//   (SkeletonKitStatePlan.cpp) weigh w, or w times what is left of the
//   later fade that ends the hold.
// - The outgoing entry's attachment and draw-order keys do not show: the
//   slot keeps the attachment an incoming or lower entry gives it, else
//   its setup attachment; the draw order its setup order.
// - A rotation mixes the short way round from the first mixed apply on,
//   and keeps turning that way while the difference crosses a half turn
//   (per entry and timeline, the turn so far and the last difference).
// - A mix duration of 0 applies the outgoing entry at mix 1 until an
//   update drops it (the second that moves time on), so that what only it
//   keyed goes back to the setup pose.
#include <algorithm>
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"
#include "Platform/Assert.h"

namespace
{

// Slots' attachment marks during an apply.
enum AttachmentMark : uint8_t
{
    kUnmarked,
    kSetupLater, // only an outgoing entry keyed it: the setup attachment at the end
    kShown,      // an entry playing or mixing in set it
};

constexpr int32_t kRealsPerRotation = 2; // the turn so far, the last difference
constexpr float kHalfTurn = 180, kQuarterTurn = 90, kTurn = 360;

// The turn so far of a mixed rotation whose difference from where it blends
// from is now `diff` (a half turn at most either way): `memory` holds the
// turn so far and the last difference (both 0 on the first mixed apply).
// The turn keeps the way it started while the difference crosses a half
// turn.
float TurnSoFar(float diff, float* memory, bool firstApply)
{
    float total = memory[0];
    if (diff != 0)
    {
        float lastTotal = memory[0];
        const float lastDiff = firstApply ? diff : memory[1];
        const bool positive = diff > 0;
        bool way = lastTotal >= 0;
        // The difference crossed zero (not a half turn): the way follows it;
        // a crossing after a whole turn is a loop.
        if (SkelKit_Sign(lastDiff) != SkelKit_Sign(diff) && std::fabs(lastDiff) <= kQuarterTurn)
        {
            if (std::fabs(lastTotal) > kHalfTurn)
                lastTotal += kTurn * SkelKit_Sign(lastTotal);
            way = positive;
        }
        total = diff + lastTotal - std::fmod(lastTotal, kTurn);
        if (way != positive)
            total += kTurn * SkelKit_Sign(lastTotal);
        memory[0] = total;
    }
    memory[1] = diff;
    return total;
}

// A rotate timeline mixed in by alpha; `memory` its two reals in the entry
// (both 0 on its first mixed apply).
void MixRotation(const SkelCurveTimeline* t, SkelSkeleton* skeleton, float time, float alpha, SkelMixBlend blend,
                 float* memory, bool firstApply)
{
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
    bone.rotation = SkelKit_HalfTurn(from + TurnSoFar(SkelKit_HalfTurn(to - from), memory, firstApply) * alpha);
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

// The weight and blend of an outgoing entry's timeline by its mode:
// `hold` is the fade's weight at the interruption, `fading` that times
// what is left of the fade.
SkelMix OutgoingMix(const SkelTrackEntry* from, size_t i, SkelMixBlend blend, float hold, float fading)
{
    switch (from->timelineModes[i])
    {
    case kSkelModeSubsequent:
        return SkelMix{fading, blend, SkelMixDirection::Out};
    case kSkelModeFirst:
        return SkelMix{fading, SkelMixBlend::Setup, SkelMixDirection::Out};
    case kSkelModeHold:
        return SkelMix{hold, SkelMixBlend::Setup, SkelMixDirection::Out};
    default:
    {
        const SkelTrackEntry* next = from->timelineHoldMix[i];
        const float left = next->mixDuration > 0 ? std::max(0.0f, 1 - next->mixTime / next->mixDuration) : 0.0f;
        return SkelMix{hold * left, SkelMixBlend::Setup, SkelMixDirection::Out};
    }
    }
}

// The entry `to` fades out; gives the fade's mix (mix time / duration).
float ApplyMixingFrom(SkelAnimationState* state, SkelTrackEntry* to, SkelSkeleton* skeleton, SkelMixBlend blend)
{
    SkelTrackEntry* from = to->mixingFrom.get();
    float mix = 1;
    if (to->mixDuration == 0)
        blend = blend == SkelMixBlend::First ? SkelMixBlend::Setup : blend;
    else
        mix = std::min(1.0f, to->mixTime / to->mixDuration);
    const float hold = to->interruptAlpha, fading = hold * (1 - mix);
    const float time = SkelTrackEntry_AnimationTime(from);
    const bool firstApply = StartRotations(from);
    const auto& timelines = from->animation->timelines;
    ZK_ASSERT(from->timelineModes.size() == timelines.size());
    from->totalAlpha = 0;
    for (size_t i = 0; i < timelines.size(); i++)
    {
        const SkelTimeline* t = timelines[i].get();
        if (from->timelineModes[i] == kSkelModeSubsequent && t->type == SkelTimelineType::DrawOrder)
            continue;
        const SkelMix m = OutgoingMix(from, i, blend, hold, fading);
        from->totalAlpha += m.alpha;
        if (SkelTimeline_Fits(t, skeleton))
            ApplyMixed(state, from, i, skeleton, time, m, firstApply);
    }
    return mix;
}

} // namespace

void SkelState_ApplyTrack(SkelAnimationState* state, size_t track, SkelSkeleton* skeleton)
{
    SkelTrackEntry* entry = state->tracks[track].get();
    const SkelMixBlend blend = track == 0 ? SkelMixBlend::First : SkelMixBlend::Replace;
    float mix = 1;
    if (entry->mixingFrom != nullptr)
        for (SkelTrackEntry* to = SkelState_LowestFade(entry);; to = to->mixingTo)
        {
            mix = ApplyMixingFrom(state, to, skeleton, blend);
            if (to == entry)
                break;
        }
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
            const SkelMixBlend own = entry->timelineModes[i] == kSkelModeSubsequent ? blend : SkelMixBlend::Setup;
            ApplyMixed(state, entry, i, skeleton, time, SkelMix{mix, own, SkelMixDirection::In}, firstApply);
        }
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
        SkelSlot_SetAttachment(&slot, SkelSlot_SetupAttachment(skeleton, slot));
    }
}

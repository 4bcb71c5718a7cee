// The animation state's plan: how each timeline of each entry on the
// tracks applies while entries fade, worked out after the tracks change.
//
// Entries are planned track by track, and on a track from the oldest entry
// fading out up to the track's own entry, in the order they are applied.
// A timeline whose property an entry planned before keys is Subsequent
// (it blends from what that entry left). The first timeline to key a
// property is First (from the setup pose), unless its entry fades out
// under an entry that keys the property too: then the newer entry blends
// from it, and fading it toward the setup pose would make the property dip
// on the way. It is held instead (Hold) while the entries above it key the
// property; when one of them does not, the hold fades out as that entry
// fades in (HoldMix). Attachment, draw-order and event keys are never held.
#include <algorithm>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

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

bool Holdable(const SkelTimeline* t)
{
    return t->type != SkelTimelineType::Attachment && t->type != SkelTimelineType::DrawOrder &&
           t->type != SkelTimelineType::Event;
}

// A held timeline's mode: Hold while every entry above `to` keys the
// property, else HoldMix with the first that does not (when it fades).
uint8_t HoldMode(const SkelTrackEntry* to, const Property& p, const SkelTrackEntry** holdMix)
{
    for (const SkelTrackEntry* next = to->mixingTo; next != nullptr; next = next->mixingTo)
    {
        if (Keys(next->animation, p))
            continue;
        if (next->mixDuration <= 0)
            break;
        *holdMix = next;
        return kSkelModeHoldMix;
    }
    return kSkelModeHold;
}

// The modes of the entry's timelines; `seen` the properties keyed by
// entries planned before.
void Plan(SkelTrackEntry* entry, SkelVec<Property>* seen)
{
    const SkelTrackEntry* to = entry->mixingTo;
    const auto& timelines = entry->animation->timelines;
    entry->timelineModes.assign(timelines.size(), kSkelModeFirst);
    entry->timelineHoldMix.assign(timelines.size(), nullptr);
    for (size_t i = 0; i < timelines.size(); i++)
    {
        const SkelTimeline* t = timelines[i].get();
        const Property p = PropertyOf(t);
        const auto at = std::lower_bound(seen->begin(), seen->end(), p);
        if (at != seen->end() && *at == p)
        {
            entry->timelineModes[i] = kSkelModeSubsequent;
            continue;
        }
        seen->insert(at, p);
        if (to != nullptr && Holdable(t) && Keys(to->animation, p))
            entry->timelineModes[i] = HoldMode(to, p, &entry->timelineHoldMix[i]);
    }
}

} // namespace

SkelTrackEntry* SkelState_LowestFade(SkelTrackEntry* entry)
{
    while (entry->mixingFrom->mixingFrom != nullptr)
        entry = entry->mixingFrom.get();
    return entry;
}

void SkelState_PlanMixes(SkelAnimationState* state)
{
    SkelVec<Property> seen;
    for (auto& entry : state->tracks)
    {
        if (entry == nullptr)
            continue;
        SkelTrackEntry* oldest = entry.get();
        while (oldest->mixingFrom != nullptr)
            oldest = oldest->mixingFrom.get();
        for (SkelTrackEntry* e = oldest; e != nullptr; e = e->mixingTo)
            Plan(e, &seen);
    }
    state->plansStale = false;
}

// Mix durations and the animation state: tracks, crossfades and events.
#include <algorithm>
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// Plays animations on numbered tracks, fades from one to the next and reports events to a
// listener. SkelAnimationState_Update moves the times on, then SkelAnimationState_Apply poses the
// skeleton and fires the events between an entry's lastTime and trackTime. A track owns its
// current entry, which owns the one it fades from through mixingFrom, and so on down the chain;
// mixingTo points back up without owning. Replacing or clearing entries raises `changes`, which
// tells a running event loop that its entry may be gone. Changes to the chains set plansStale, so
// that the mixes are planned again before the next pose.
const SkelEventTimeline* EventTimeline(const SkelAnimation* animation)
{
    for (const auto& t : animation->timelines)
        if (t->type == SkelTimelineType::Event)
            return static_cast<const SkelEventTimeline*>(t.get());
    return nullptr;
}

// The events whose time falls in (lastTime, trackTime]; a looping entry
// fires each event once per loop passed, from the last
// kSkelMaxEventLoopsPerApply loops only.
void CollectEvents(const SkelTrackEntry* entry, SkelVec<const SkelEvent*>* out)
{
    const SkelEventTimeline* timeline = EventTimeline(entry->animation);
    const double from = entry->lastTime, to = entry->trackTime;
    // Written as a negation so that NaN times also end here. Time that stood still or ran
    // backwards fires nothing.
    if (timeline == nullptr || !(to > from))
        return;
    const double d = entry->animation->duration;
    // Without looping both stay 0, and the loop below makes a single pass at the events' own
    // times.
    double firstLoop = 0, lastLoop = 0;
    if (entry->loop && d > 0)
    {
        // Starting one loop early is a harmless margin, as the window test drops what was already
        // passed. With d = 2, from = 1.5 and to = 4.5, loops 0 to 2 are searched, and an event at
        // time 1 falls at 1, 3 and 5: it fires once, for 3.
        firstLoop = std::max(0.0, std::floor(from / d) - 1);
        lastLoop = std::floor(to / d);
        // Bounds the work after a huge time step over a short animation.
        firstLoop = std::max(firstLoop, lastLoop - kSkelMaxEventLoopsPerApply);
    }
    for (double loop = firstLoop; loop <= lastLoop; loop++)
        for (const auto& event : timeline->events)
        {
            const double at = event->time + loop * d;
            if (at > from && at <= to)
                out->push_back(event.get());
        }
}

void Fire(SkelAnimationState* state, SkelTrackEntry* entry, const SkelVec<const SkelEvent*>& events)
{
    // The listener may set or clear animations, which can free the entry. A changed count
    // therefore drops the remaining events without touching the entry again. The state itself must
    // survive the callback.
    const uint32_t changes = state->changes;
    for (const SkelEvent* event : events)
    {
        if (state->listener == nullptr || state->changes != changes)
            return;
        state->listener(state, kSkelEventKindUser, entry, event);
    }
}

// Poses the track's entry and collects its events; false when out of memory.
bool PoseTrack(SkelAnimationState* state, size_t track, SkelSkeleton* skeleton, SkelVec<const SkelEvent*>* events)
{
    try
    {
        // Checked for each track, not once per apply, because a listener called for an earlier
        // track may have changed the chains.
        if (state->plansStale)
            SkelState_PlanMixes(state);
        SkelState_ApplyTrack(state, track, skeleton);
        CollectEvents(state->tracks[track].get(), events);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
        return false;
    }
}

// An entry never applied gives way: what it was fading from (if anything)
// is what the new entry fades from.
SkelOwned<SkelTrackEntry> TakeFading(SkelOwned<SkelTrackEntry> unapplied)
{
    // The unapplied entry is freed with the parameter. The returned entry's mixingTo still names
    // it until FadeFrom sets it anew, so the two belong together.
    return std::move(unapplied->mixingFrom);
}

// The entry starts fading in over `from`, which keeps the chain it fades
// from; a fade `from` was in is scaled by how far it had come.
void FadeFrom(SkelAnimationState* state, SkelTrackEntry* entry, SkelOwned<SkelTrackEntry> from)
{
    // A negative duration from the table counts as 0, an immediate switch.
    entry->mixDuration = std::max(0.0f, SkelMixTable_Get(state->mixes, from->animation, entry->animation));
    if (from->mixingFrom != nullptr && from->mixDuration > 0)
        entry->interruptAlpha *= std::min(1.0f, from->mixTime / from->mixDuration);
    from->rotationMemory.clear();
    from->mixingTo = entry;
    entry->mixingFrom = std::move(from);
}

// `to` no longer fades from its outgoing entry: it fades from that one's
// predecessor, at that one's interrupted weight.
void DropFading(SkelTrackEntry* to)
{
    // Held in a local so that its fields can still be read below; it is freed when the function
    // returns.
    SkelOwned<SkelTrackEntry> dropped = std::move(to->mixingFrom);
    to->mixingFrom = std::move(dropped->mixingFrom);
    if (to->mixingFrom != nullptr)
        to->mixingFrom->mixingTo = to;
    to->interruptAlpha = dropped->interruptAlpha;
}

// Advances the fades under the track's entry, the oldest first. A fade
// whose time has moved on and reached its duration stops; the entry it fades
// out is dropped once it weighs nothing (or the fade had no duration).
// True when every fade of the chain is over.
bool UpdateFades(SkelAnimationState* state, SkelTrackEntry* current, float delta)
{
    bool over = true;
    // Climbs from the oldest fade to the current entry by mixingTo. The caller makes sure that
    // current has a mixingFrom, as the loop reads through it unchecked.
    for (SkelTrackEntry* to = SkelState_LowestFade(current);; to = to->mixingTo)
    {
        SkelTrackEntry* from = to->mixingFrom.get();
        // The end is noticed one update after the time reaches the duration, so an apply can still
        // pose the final mix. With a duration of 0.2 and steps of 0.1, the third call finds the
        // fade over. The test for mixTime > 0 gives even a fade of no duration one such round.
        if (to->mixTime > 0 && to->mixTime >= to->mixDuration)
        {
            if (from->totalAlpha == 0 || to->mixDuration == 0)
            {
                // Frees `from`, which must not be used after this; `to` stays alive, so the climb
                // can go on.
                DropFading(to);
                state->plansStale = true;
            }
        }
        else
        {
            // The outgoing animation keeps playing while it fades.
            from->trackTime += delta;
            to->mixTime = std::max(0.0f, to->mixTime + delta);
            over = false;
        }
        if (to == current)
            return over;
    }
}

} // namespace

SkelMixTable* SkelMixTable_Create(const SkelSkeletonData* data)
{
    return SkelKit_Guard(
        [&]() -> SkelMixTable*
        {
            SkelMixTable* mixes = SkelNew<SkelMixTable>();
            // Only the pointer is kept; names are later looked up in this data, so it must outlive
            // the table.
            mixes->data = data;
            return mixes;
        });
}

void SkelMixTable_Dispose(SkelMixTable* mixes)
{
    SkelDelete(mixes);
}

bool SkelMixTable_SetByName(SkelMixTable* mixes, const char* from, const char* to, float duration)
{
    if (mixes == nullptr)
        return false;
    const SkelAnimation* a = SkelSkeletonData_FindAnimation(mixes->data, from);
    const SkelAnimation* b = SkelSkeletonData_FindAnimation(mixes->data, to);
    // An unknown animation leaves the table as it was.
    if (a == nullptr || b == nullptr)
        return false;
    SkelMixTable_Set(mixes, a, b, duration);
    return true;
}

void SkelMixTable_Set(SkelMixTable* mixes, const SkelAnimation* from, const SkelAnimation* to, float duration)
{
    if (mixes == nullptr || from == nullptr || to == nullptr)
        return;
    // The pair has a direction: a mix from walk to run says nothing about run to walk. Overwriting
    // an existing pair keeps one entry per pair, so SkelMixTable_Get may stop at its first match.
    for (SkelMixEntry& entry : mixes->entries)
        if (entry.from == from && entry.to == to)
        {
            entry.duration = duration;
            return;
        }
    try
    {
        mixes->entries.push_back(SkelMixEntry{from, to, duration});
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
    }
}

float SkelMixTable_Get(const SkelMixTable* mixes, const SkelAnimation* from, const SkelAnimation* to)
{
    if (mixes == nullptr)
        return 0;
    for (const SkelMixEntry& entry : mixes->entries)
        if (entry.from == from && entry.to == to)
            return entry.duration;
    // Pairs without an entry of their own share the default.
    return mixes->defaultMix;
}

SkelAnimationState* SkelAnimationState_Create(const SkelMixTable* mixes)
{
    return SkelKit_Guard(
        [&]() -> SkelAnimationState*
        {
            SkelAnimationState* state = SkelNew<SkelAnimationState>();
            // Not owned. It may be null: animations then switch without a fade, and setting them
            // by name returns null.
            state->mixes = mixes;
            return state;
        });
}

void SkelAnimationState_Dispose(SkelAnimationState* state)
{
    SkelDelete(state);
}

// Starts an animation on a track, fading from what played there. The returned entry belongs to the
// state and is freed once it is cleared or has faded out, so callers shouldn't keep it for long.
SkelTrackEntry* SkelAnimationState_SetAnimation(SkelAnimationState* state, int32_t track,
                                                const SkelAnimation* animation, bool loop)
{
    if (state == nullptr || track < 0 || animation == nullptr)
        return nullptr;
    return SkelKit_Guard(
        [&]() -> SkelTrackEntry*
        {
            // The allocations come first, so running out of memory here leaves the track's current
            // entry playing.
            SkelOwned<SkelTrackEntry> entry(SkelNew<SkelTrackEntry>());
            if (state->tracks.size() <= static_cast<size_t>(track))
                state->tracks.resize(static_cast<size_t>(track) + 1);
            entry->animation = animation;
            entry->trackIndex = track;
            entry->loop = loop;
            // Taken after the resize, which would have invalidated the reference.
            SkelOwned<SkelTrackEntry>& slot = state->tracks[static_cast<size_t>(track)];
            SkelOwned<SkelTrackEntry> from = std::move(slot);
            // An entry that never posed the skeleton has nothing to fade out. If A was applied and
            // then B and C are set with no apply between, B is dropped and C fades from A.
            if (from != nullptr && !from->applied)
                from = TakeFading(std::move(from));
            if (from != nullptr)
                FadeFrom(state, entry.get(), std::move(from));
            slot = std::move(entry);
            state->changes++;
            state->plansStale = true;
            return slot.get();
        });
}

SkelTrackEntry* SkelAnimationState_SetAnimationByName(SkelAnimationState* state, int32_t track, const char* name,
                                                      bool loop)
{
    if (state == nullptr || state->mixes == nullptr)
        return nullptr;
    return SkelAnimationState_SetAnimation(state, track, SkelSkeletonData_FindAnimation(state->mixes->data, name),
                                           loop);
}

SkelTrackEntry* SkelAnimationState_GetCurrent(const SkelAnimationState* state, int32_t track)
{
    // Null also comes back for a track in range that has been cleared or never used.
    if (state == nullptr || track < 0 || static_cast<size_t>(track) >= state->tracks.size())
        return nullptr;
    return state->tracks[static_cast<size_t>(track)].get();
}

void SkelAnimationState_Update(SkelAnimationState* state, float delta)
{
    // One NaN or infinite step would stay in the track times for good, so it is ignored whole.
    if (state == nullptr || !std::isfinite(delta))
        return;
    for (auto& entry : state->tracks)
    {
        if (entry == nullptr)
            continue;
        if (entry->mixingFrom != nullptr && UpdateFades(state, entry.get(), delta))
        {
            // Frees the rest of the chain at once, even entries UpdateFades kept because they
            // still had weight.
            entry->mixingFrom.reset();
            state->plansStale = true;
        }
        entry->trackTime += delta;
    }
}

void SkelAnimationState_Apply(SkelAnimationState* state, SkelSkeleton* skeleton)
{
    if (state == nullptr || skeleton == nullptr)
        return;
    try
    {
        SkelState_BeginAttachments(state, skeleton);
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
        return;
    }
    // Tracks go in ascending order. The size and the entry are read afresh each round, because a
    // listener may have added, replaced or cleared tracks.
    for (size_t track = 0; track < state->tracks.size(); track++)
    {
        SkelTrackEntry* entry = state->tracks[track].get();
        if (entry == nullptr)
            continue;
        SkelVec<const SkelEvent*> events;
        if (!PoseTrack(state, track, skeleton, &events))
            return;
        // Both are set before the events fire, since the listener may free the entry. Moving
        // lastTime up also keeps the next apply from firing the same events again.
        entry->lastTime = entry->trackTime;
        entry->applied = true;
        Fire(state, entry, events);
    }
    SkelState_EndAttachments(state, skeleton);
}

void SkelAnimationState_ClearTrack(SkelAnimationState* state, int32_t track)
{
    if (state == nullptr || track < 0 || static_cast<size_t>(track) >= state->tracks.size())
        return;
    // Frees the entry with its whole chain of fades but leaves the empty place, so the other
    // tracks keep their numbers.
    state->tracks[static_cast<size_t>(track)].reset();
    state->changes++;
    state->plansStale = true;
}

void SkelAnimationState_ClearTracks(SkelAnimationState* state)
{
    if (state == nullptr)
        return;
    state->tracks.clear();
    state->changes++;
    state->plansStale = true;
}

float SkelTrackEntry_AnimationTime(const SkelTrackEntry* entry)
{
    const float d = entry->animation->duration;
    const float t = entry->trackTime;
    // Without looping the time holds at the animation's ends. A looping animation of no length
    // goes this way too, as fmod by 0 would give NaN.
    if (!entry->loop || d <= 0)
        return std::min(d, std::max(0.0f, t));
    float wrapped = std::fmod(t, d);
    // fmod keeps the sign of t: with d = 2, a time of 5 gives 1, and -0.5 stays -0.5 until d is
    // added, which makes 1.5.
    if (wrapped < 0)
        wrapped += d;
    return wrapped < d ? wrapped : 0.0f; // a sliver below zero may round up to d
}

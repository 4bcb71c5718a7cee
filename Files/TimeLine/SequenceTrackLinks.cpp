// Track tags and links: the tag map, visibility and enabling, and the walk
// along link chains.
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"

namespace
{

TagLink* LinkTagOf(const CSequenceBaseTrack* track)
{
    return static_cast<TagLink*>(track->FindTag(kTrackTagLink));
}

// The last track of the link chain from `start`, following `step` (one link
// at a time). A chain may come back to a track it passed (a track linked,
// through others, to itself): it is cut where it would repeat, and the track
// whose link leads back counts as unlinked. Floyd's two walkers find the
// loop without remembering the tracks passed.
template <typename Step> CSequenceBaseTrack* ChainEnd(CSequenceBaseTrack* start, Step step)
{
    CSequenceBaseTrack* slow = start;
    CSequenceBaseTrack* fast = start;
    for (;;)
    {
        CSequenceBaseTrack* one = step(fast);
        if (one == nullptr)
            return fast;
        CSequenceBaseTrack* two = step(one);
        if (two == nullptr)
            return one;
        fast = two;
        slow = step(slow);
        if (slow == fast)
            break;
    }
    // A loop: walking from the start and from the meeting point in step
    // meets at the first track of the loop; the loop's last track is the
    // one whose link leads back to it.
    CSequenceBaseTrack* loopStart = start;
    while (loopStart != slow)
    {
        loopStart = step(loopStart);
        slow = step(slow);
    }
    CSequenceBaseTrack* last = loopStart;
    while (step(last) != loopStart)
        last = step(last);
    return last;
}

} // namespace

// ---- Tags ------------------------------------------------------------------------------------

TrackTag* CSequenceBaseTrack::FindTag(int32_t tagType) const
{
    if (tags == nullptr)
        return nullptr;
    const TrackTagMap::Entry* entry = tags->Find(tagType);
    return entry != nullptr ? entry->value : nullptr;
}

bool CSequenceBaseTrack::AddTag(TrackTag* tag)
{
    if (tag == nullptr)
        return false;
    if (tags == nullptr)
        tags = TrackTagMap::Create(kTrackTagMapInitialCapacity);
    if (tags == nullptr)
    {
        delete tag;
        return false;
    }
    TrackTag* replaced = FindTag(tag->type);
    if (replaced == tag)
        return true;
    if (!tags->Insert(tag->type, tag))
    {
        delete tag;
        return false;
    }
    delete replaced;
    return true;
}

bool CSequenceBaseTrack::SetFlagTag(int32_t tagType, bool present)
{
    TrackTag* current = FindTag(tagType);
    if ((current != nullptr) == present)
        return true;
    if (!present)
    {
        tags->Remove(tagType);
        delete current;
        return true;
    }
    TrackTag* tag = tagType == kTrackTagInvisible ? static_cast<TrackTag*>(new TagInvisible())
                                                  : static_cast<TrackTag*>(new TagDisable());
    return AddTag(tag);
}

bool CSequenceBaseTrack::SetVisible(bool visible)
{
    return SetFlagTag(kTrackTagInvisible, !visible);
}

bool CSequenceBaseTrack::SetEnabled(bool enabled)
{
    return SetFlagTag(kTrackTagDisable, !enabled);
}

// ---- Links -----------------------------------------------------------------------------------

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack()
{
    TagLink* link = LinkTagOf(this);
    if (link == nullptr)
        return nullptr;
    if (link->track == nullptr)
    {
        link->track = g_SequenceManager.FindTrack(link->trackId);
        // The reference is now held by this track.
        GC_WriteBarrier(this, link->track);
    }
    return link->track;
}

CSequenceBaseTrack* CSequenceBaseTrack::PeekLinkedTrack() const
{
    const TagLink* link = LinkTagOf(this);
    if (link == nullptr)
        return nullptr;
    return link->track != nullptr ? link->track : g_SequenceManager.FindTrack(link->trackId);
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkChainEnd()
{
    return ChainEnd(this, [](CSequenceBaseTrack* track) { return track->GetLinkedTrack(); });
}

CSequenceBaseTrack* CSequenceBaseTrack::PeekLinkChainEnd() const
{
    return ChainEnd(const_cast<CSequenceBaseTrack*>(this),
                    [](CSequenceBaseTrack* track) { return track->PeekLinkedTrack(); });
}

IKeyframeStore* CSequenceBaseTrack::GetLinkedKeyframeStore()
{
    return GetLinkChainEnd()->GetKeyframeStore();
}

int32_t CSequenceBaseTrack::GetNumKeyframes()
{
    IKeyframeStore* store = GetLinkedKeyframeStore();
    return store != nullptr ? store->GetKeyframeCount() : 0;
}

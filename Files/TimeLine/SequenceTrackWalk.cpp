// The shared track-tree walk and the sequence's object list.
#include "Files/TimeLine/SequenceTrackWalk.h"

#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceManager.h"

#include <algorithm>

namespace
{

// Declared ahead because the walk is recursive through both functions: WalkList calls WalkOne for
// each track, and WalkOne calls WalkList for the sub-tracks.
void WalkOne(CSequenceBaseTrack* track, const TrackWalkVisitor& visit);

void WalkList(CSequenceBaseTrack* first, const TrackWalkVisitor& visit)
{
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->next)
        WalkOne(track, visit);
}

// Into the sequence each key names, unless that sequence is on the path.
void WalkNested(CSequenceBaseTrack* track, const TrackWalkVisitor& visit)
{
    // The keys come from the end of the link chain, while the path keeps the linking track itself.
    auto* store = dynamic_cast<CKeyFrameStore<CSequenceTrackKey*>*>(track->GetLinkedKeyframeStore());
    if (store == nullptr)
        return;
    for (int32_t i = 0; i < store->count; ++i)
    {
        Keyframe<int>* keyframe = store->At(i);
        auto* key = keyframe != nullptr ? dynamic_cast<CSequenceTrackKey*>(keyframe->FirstChannelData()) : nullptr;
        if (key == nullptr)
            continue;
        CSequence* nested = g_SequenceManager.GetSequence(key->sequence);
        // This test must come before nestedScope pushes the sequence, or it would find the
        // sequence just pushed. If sequence A names B and B names A, the walk enters B once and
        // skips the second A.
        if (nested == nullptr || TrackPathStack_Contains(nested))
            continue;
        TrackPathScope keyframeScope(keyframe);
        TrackPathScope keyScope(key);
        TrackPathScope nestedScope(nested);
        if (keyframeScope.Pushed() && keyScope.Pushed() && nestedScope.Pushed())
            WalkList(nested->firstTrack, visit);
    }
}

void WalkOne(CSequenceBaseTrack* track, const TrackWalkVisitor& visit)
{
    // Only the current path is checked, not everything visited, so a track reached by two separate
    // routes is visited once for each.
    if (TrackPathStack_Contains(track))
        return;
    TrackPathScope scope(track);
    if (!scope.Pushed())
        return;
    visit(track);
    if (auto* clip = dynamic_cast<CSequenceClipMaskTrack*>(track))
    {
        // WalkOne rather than WalkList, so the siblings of the mask and subject tracks are not
        // drawn in.
        if (clip->maskTrack != nullptr)
            WalkOne(clip->maskTrack, visit);
        if (clip->subjectTrack != nullptr)
            WalkOne(clip->subjectTrack, visit);
    }
    else if (track->type == kTrackTypeSequence)
        WalkNested(track, visit);
    WalkList(track->firstChild, visit);
}

} // namespace

void SequenceTrackWalk(CSequenceBaseTrack* firstTrack, const TrackWalkVisitor& visit)
{
    WalkList(firstTrack, visit);
}

void CSequence::GetObjects(std::vector<int32_t>* objects)
{
    if (objects == nullptr)
        return;
    // Cleared before the push, so a failed push leaves an empty list and not the caller's old
    // contents.
    objects->clear();
    // The sequence goes on the path first, so that a nested key naming it does not walk it again.
    TrackPathScope scope(this);
    if (!scope.Pushed())
        return;
    SequenceTrackWalk(firstTrack,
                      [objects](CSequenceBaseTrack* track)
                      {
                          if (track->type != kTrackTypeInstance)
                              return;
                          SequenceTrackWalk_ForEachKey<CInstanceTrackKey>(
                              track,
                              [objects](int32_t, Keyframe<CInstanceTrackKey*>*, CInstanceTrackKey* key)
                              {
                                  const int32_t object = key->objectIndex;
                                  // Several keys, or a nested sequence walked more than once, can
                                  // name the same object; the search keeps each object once, in
                                  // the order first met.
                                  if (object != -1 &&
                                      std::find(objects->begin(), objects->end(), object) == objects->end())
                                      objects->push_back(object);
                              });
                      });
}

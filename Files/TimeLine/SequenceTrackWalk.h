// The walk over a sequence's track tree that spawning, emitter creation and
// the object list share, and the per-key loop of instance and audio tracks.
//
// The walk enters each track of a list (through the next links): it pushes
// the track on the track-path stack, hands it to the visitor, goes into the
// mask and subject tracks of a clip mask and into the sequences the keys of
// a sequence track name (pushing keyframe, key data and sequence), then into
// the sub-tracks, and pops what it pushed. A sequence or track already on
// the stack is not entered again, so a sequence that names itself, or a
// track made its own ancestor, ends the walk there.
//
// Main thread only; the visitor must not run script code (the tree and the
// channel maps are walked while it runs).
#pragma once

#include "Files/TimeLine/KeyframeStore.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Files/TimeLine/TrackPathStack.h"

#include <cstdint>
#include <functional>

using TrackWalkVisitor = std::function<void(CSequenceBaseTrack* track)>;

// Walks the list from `firstTrack`; the caller has pushed the sequence.
void SequenceTrackWalk(CSequenceBaseTrack* firstTrack, const TrackWalkVisitor& visit);

// For every keyframe of the track's (linked) store of key class K and every
// channel data of that class: pushes the keyframe and the data, calls
// fn(keyframe index, keyframe, data) with the key's path on the stack, pops.
// Keyframes and data of another class are passed over.
template <typename K, typename F> void SequenceTrackWalk_ForEachKey(CSequenceBaseTrack* track, F&& fn)
{
    auto* store = dynamic_cast<CKeyFrameStore<K*>*>(track->GetLinkedKeyframeStore());
    if (store == nullptr)
        return;
    for (int32_t i = 0; i < store->count; ++i)
    {
        Keyframe<K*>* keyframe = store->KeyframeAt(i);
        if (keyframe == nullptr || keyframe->channels == nullptr)
            continue;
        for (auto& channel : *keyframe->channels)
        {
            K* data = dynamic_cast<K*>(channel.value);
            if (data == nullptr)
                continue;
            TrackPathScope keyframeScope(keyframe);
            TrackPathScope dataScope(data);
            if (keyframeScope.Pushed() && dataScope.Pushed())
                fn(i, keyframe, data);
        }
    }
}

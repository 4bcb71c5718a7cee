// The accessors of the track properties that work through a track's tags
// and links (name, visible, enabled, linked, linkedTrack, keyframes); the
// track tables of SequencePropertiesTracks.cpp list them with the others.
#pragma once

#include "Files/TimeLine/SequenceProperties.h"

// The track a track accessor was called on; null for any other object.
CSequenceBaseTrack* TrackProp_Track(ZkObjectBase* self);

void TrackProp_GetName(ZkObjectBase* self, RValue* out, int64_t index);
// Stores a copy of the text and derives the subType again from it.
void TrackProp_SetName(ZkObjectBase* self, const RValue* value, int64_t index);
void TrackProp_GetVisible(ZkObjectBase* self, RValue* out, int64_t index);
void TrackProp_SetVisible(ZkObjectBase* self, const RValue* value, int64_t index);
void TrackProp_GetEnabled(ZkObjectBase* self, RValue* out, int64_t index);
void TrackProp_SetEnabled(ZkObjectBase* self, const RValue* value, int64_t index);
void TrackProp_GetLinked(ZkObjectBase* self, RValue* out, int64_t index);
void TrackProp_GetLinkedTrack(ZkObjectBase* self, RValue* out, int64_t index);
// The keyframes of the store at the end of the track's link chain; -1 when
// that track has no store. Writes replace the store's keyframes whole.
void TrackProp_GetKeyframes(ZkObjectBase* self, RValue* out, int64_t index);
void TrackProp_SetKeyframes(ZkObjectBase* self, const RValue* value, int64_t index);

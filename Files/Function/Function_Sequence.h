// The sequence and animation-curve built-ins: finding, making, reading,
// changing and destroying sequences, tracks, keyframes, key data, curves,
// channels and points. The resource registrar enters them (newer data only)
// in its fixed order.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
class CSequenceBaseTrack;

#define ZK_SEQUENCE_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// ---- Sequences (Function_Sequence.cpp) --------------------------------------------
ZK_SEQUENCE_HANDLER(F_SequenceCreate);
ZK_SEQUENCE_HANDLER(F_SequenceExists);
ZK_SEQUENCE_HANDLER(F_SequenceGet);
ZK_SEQUENCE_HANDLER(F_SequenceDestroy);
ZK_SEQUENCE_HANDLER(F_SequenceName);
ZK_SEQUENCE_HANDLER(F_SequenceLength);
ZK_SEQUENCE_HANDLER(F_SequenceFps);
ZK_SEQUENCE_HANDLER(F_SequenceLoopmode);
ZK_SEQUENCE_HANDLER(F_SequenceGetName);
ZK_SEQUENCE_HANDLER(F_SequenceGetLength);
ZK_SEQUENCE_HANDLER(F_SequenceGetFps);
ZK_SEQUENCE_HANDLER(F_SequenceGetLoopmode);
ZK_SEQUENCE_HANDLER(F_SequenceGetTracks);

// ---- What a sequence's instance tracks use (Function_SequenceObjects.cpp) -----------
ZK_SEQUENCE_HANDLER(F_SequenceGetObjects);
ZK_SEQUENCE_HANDLER(F_SequenceInstanceOverrideObject);

// ---- Tracks, keyframes and key data (Function_SequenceTracks.cpp) -------------------
ZK_SEQUENCE_HANDLER(F_SequenceTrackNew);
ZK_SEQUENCE_HANDLER(F_SequenceTrackGetType);
ZK_SEQUENCE_HANDLER(F_SequenceTrackGetName);
ZK_SEQUENCE_HANDLER(F_SequenceTrackGetTracks);
ZK_SEQUENCE_HANDLER(F_SequenceTrackGetAnimcurves);
ZK_SEQUENCE_HANDLER(F_SequenceTrackGetNumKeyframes);
ZK_SEQUENCE_HANDLER(F_SequenceKeyframeNew);
ZK_SEQUENCE_HANDLER(F_SequenceKeyframeDataNew);

// ---- A keyframe as a ds_map (Function_SequenceKeyframeMap.cpp) ----------------------
ZK_SEQUENCE_HANDLER(F_SequenceTrackGetKeyframe);

// ---- Animation curves (Function_AnimCurve.cpp) ---------------------------------------
ZK_SEQUENCE_HANDLER(F_AnimCurveCreate);
ZK_SEQUENCE_HANDLER(F_AnimCurveDestroy);
ZK_SEQUENCE_HANDLER(F_AnimCurveExists);
ZK_SEQUENCE_HANDLER(F_AnimCurveGet);
ZK_SEQUENCE_HANDLER(F_AnimCurveGetChannel);
ZK_SEQUENCE_HANDLER(F_AnimCurveGetChannelIndex);
ZK_SEQUENCE_HANDLER(F_AnimCurveChannelEvaluate);
ZK_SEQUENCE_HANDLER(F_AnimCurveChannelNew);
ZK_SEQUENCE_HANDLER(F_AnimCurvePointNew);

#undef ZK_SEQUENCE_HANDLER

// One entry of the map sequence_track_get_keyframe makes: a real, or a text
// when `text` is not null.
struct SequenceKeyframeMapEntry
{
    const char* key;
    double real;
    const char* text;
};
// Most entries a keyframe map has (a text key's).
constexpr int32_t kSequenceKeyframeMapMaxEntries = 9;

// The entries, in map order, of keyframe `index` of `track`: the keyframe's
// frame, length, stretch and disabled, then the fields of the key data of
// its first channel entry by the track's type. 0 (no map) for a negative
// index, an index past the keyframes, a keyframe without channel entries,
// key data of another class than the track type's, or a type without a map
// (8 to 13, 15, 16). Texts point into the key data.
int32_t SequenceKeyframe_MapEntries(CSequenceBaseTrack* track, int32_t index,
                                    SequenceKeyframeMapEntry entries[kSequenceKeyframeMapMaxEntries]);

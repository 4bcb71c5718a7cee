// The script properties of the sequence family: the accessor rows each class
// installs through SequenceClass_Apply, and the rules every accessor shares.
//
// Accessors are called with the object, the value and an index, where
// kWholeValueIndex means the whole property. Scalar properties refuse an
// index; list properties give one element when read with an index and are
// replaced only whole. Every array a getter returns is new. Setters check the
// whole value before they change anything.
#pragma once

#include "Files/Code/Array.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/ZkObjectBase.h"

#include <cstdint>

class CSequenceBaseTrack;
class IKeyframeStore;

// ---- Property tables ---------------------------------------------------------------

struct SequencePropertyTable
{
    const ObjectPropertyRow* rows;
    int32_t count;
};

SequencePropertyTable SequenceProperties_Sequence();
SequencePropertyTable SequenceProperties_Instance();
SequencePropertyTable SequenceProperties_Keyframe();
SequencePropertyTable SequenceProperties_AnimCurve();
SequencePropertyTable SequenceProperties_AnimCurveChannel();
SequencePropertyTable SequenceProperties_CurvePoint();
// The table of a key data class (SequenceClass of a key), empty for others.
SequencePropertyTable SequenceProperties_KeyData(int32_t sequenceClass);
SequencePropertyTable SequenceProperties_EvalNode();
// The table of a track class (SequenceClass of a track), empty for others.
SequencePropertyTable SequenceProperties_Track(int32_t sequenceClass);

// ---- Shared rules --------------------------------------------------------------------

// True when `index` asks for the whole property; else raises "trying to index
// a property which is not an array" and gives false.
bool SeqProp_WholeValue(int64_t index);
// True when `index` is in [0, count); else raises "trying to access index %d
// from an array with %d elements" and gives false.
bool SeqProp_ListIndex(int64_t index, int32_t count);
// The error of an indexed write to a list property ("Can't currently set an
// individual element of the <name> property"); true when `index` is whole.
bool SeqProp_WholeList(int64_t index, const char* name);

// Replaces `out` (dropping what it held) with `value` (taking its reference),
// a real, a struct value or a
// string copy (an empty string for null).
void SeqProp_Set(RValue* out, RValue value);
void SeqProp_SetReal(RValue* out, double value);
void SeqProp_SetObject(RValue* out, ZkObjectBase* object);
void SeqProp_SetText(RValue* out, const char* text);
// A new empty array value; SeqProp_Push appends one element to it.
RValue SeqProp_NewArray();
void SeqProp_Push(RValue* arrayValue, RValue element);

// The object of a struct value, else null.
ZkObjectBase* SeqProp_ObjectOf(const RValue* value);
// The array a list setter replaces with: null for a value that is not an
// array (the write is ignored). A non-empty array without element storage
// raises "Invalid array passed to <name> property" and also gives null.
RefDynamicArrayOfRValue* SeqProp_ListArray(const RValue* value, const char* name);

// ---- Keyframe stores -------------------------------------------------------------

// Gives `store` its "keyframes" member, an accessor over its keyframe list.
void SeqProp_AddStoreKeyframesMember(IKeyframeStore* store);
// Reads the keyframes of `store` (a new array, or the indexed keyframe).
void SeqProp_GetStoreKeyframes(IKeyframeStore* store, RValue* out, int64_t index);
// Replaces the keyframes of `store` with the array in `value`, in array
// order. Every element must be a keyframe of the store's key class, else
// "Invalid value found in keyframe array passed to keyframes property" and
// nothing changes. The store is marked changed.
void SeqProp_SetStoreKeyframes(IKeyframeStore* store, const RValue* value, int64_t index);

// ---- Track lists -------------------------------------------------------------------

// Checks the array of tracks that is to become the children of `parent`
// (null for a sequence's top-level list): every element must be a track,
// appear once, and be neither `parent` nor one of its ancestors. Raises the
// error for the first bad entry ("Entry %d in array passed to tracks property
// is not a track", "... would create a cycle") and gives false. Then
// SeqProp_CheckTrackTree.
bool SeqProp_CheckTrackArray(const CSequenceBaseTrack* parent, RefDynamicArrayOfRValue* array);
// For an array of distinct tracks: false, with "Entry %d in array passed to
// tracks property would create a cycle" raised for the first entry from
// which it happens, when after linking them in (as the children of
// `parent`, or as a sequence's top-level list for a null parent) a walk down
// the child lists would come back to a track it passed.
bool SeqProp_CheckTrackTree(const CSequenceBaseTrack* parent, RefDynamicArrayOfRValue* array);

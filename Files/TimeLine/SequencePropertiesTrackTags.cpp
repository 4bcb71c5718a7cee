// Track properties served by the track's name, tags and links: the name
// (with its parameter id), visibility and enabling (the invisible and
// disable tags), the linked track and the keyframes of the link chain's
// store.
#include "Files/TimeLine/SequencePropertiesTrack.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/TimeLine/SequenceTrack.h"

namespace
{

// Translates between script values and the methods of a track, keeping no state of its own. Each
// accessor narrows the object through TrackProp_Track and leaves the output alone when it is not a
// track. Flags go out as 1 or 0, and a missing link or store as -1. Keyframes are read and written
// in the store found through the link chain, so a write through a linked track reaches the keys of
// the track it resolves to.
constexpr const char* kCorrupted = "Track data is corrupted";
// Stands in for an absent object in reads; being a number, it can be told apart from a track or a
// keyframe array.
constexpr double kNone = -1.0;

double Flag(bool on)
{
    return on ? 1.0 : 0.0;
}

} // namespace

// Null and objects of another kind both give null, and the kind test has to come before the
// unchecked cast.
CSequenceBaseTrack* TrackProp_Track(ZkObjectBase* self)
{
    return self != nullptr && self->kind == kObjectKindSequenceTrack ? static_cast<CSequenceBaseTrack*>(self) : nullptr;
}

void TrackProp_GetName(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetText(out, t->name);
}

void TrackProp_SetName(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    // Goes through the method instead of assigning the field, because the subType has to follow
    // the name.
    if (t != nullptr && SeqProp_WholeValue(index))
        t->SetName(ZkGS(value, 0));
}

void TrackProp_GetVisible(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, Flag(t->IsVisible()));
}

void TrackProp_SetVisible(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        t->SetVisible(RValue_ToBool(value));
}

void TrackProp_GetEnabled(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, Flag(t->IsEnabled()));
}

void TrackProp_SetEnabled(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        t->SetEnabled(RValue_ToBool(value));
}

void TrackProp_GetLinked(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    // Worked out from the link on each read, so it cannot disagree with what linkedTrack returns.
    if (t != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, Flag(t->GetLinkedTrack() != nullptr));
}

void TrackProp_GetLinkedTrack(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t == nullptr || !SeqProp_WholeValue(index))
        return;
    if (CSequenceBaseTrack* linked = t->GetLinkedTrack())
        SeqProp_SetObject(out, linked);
    else
        SeqProp_SetReal(out, kNone);
}

void TrackProp_GetKeyframes(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t == nullptr)
        return;
    // The store is looked up before the index is considered, so a track without one reads as -1
    // for any index.
    IKeyframeStore* store = t->GetLinkedKeyframeStore();
    if (store == nullptr)
        SeqProp_SetReal(out, kNone);
    else
        SeqProp_GetStoreKeyframes(store, out, index);
}

// The store's own rules apply: keyframes of another key class are refused,
// and the store is marked changed so its readers sample the new keys.
void TrackProp_SetKeyframes(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t == nullptr || !SeqProp_WholeList(index, "keyframes"))
        return;
    IKeyframeStore* store = t->GetLinkedKeyframeStore();
    // A read can answer -1 here, but a write has nowhere to put the keys, so it raises an error
    // instead of dropping them silently.
    if (store == nullptr)
    {
        RaiseRuntimeError("%s", kCorrupted);
        return;
    }
    SeqProp_SetStoreKeyframes(store, value, index);
}

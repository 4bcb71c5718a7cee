// sequence_track_get_keyframe: one keyframe of a track, with the key data of
// its first channel entry, as a new ds_map of named entries.
#include "Files/Function/Function_Sequence.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_SequenceInternal.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/SequenceArgs.h"
#include "Files/TimeLine/SequenceKeyData.h"
#include "Files/TimeLine/SequenceKeyframe.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Files/TimeLine/SequenceTrack.h"

namespace
{

// A track and an index become a flat list of named entries, which then becomes a ds_map.
// F_SequenceTrackGetKeyframe resolves the arguments and supplies a fixed array;
// SequenceKeyframe_MapEntries finds the keyframe, writes four common entries and lets
// AddKeyEntries append those of the track's type. A count of 0 means that no map is to be made,
// and the script then gets the preset -1. The array size, the longest list and the arguments of
// the map call have to agree.
constexpr int kArgTrack = 0;
constexpr int kArgIndex = 1;
constexpr const char* kGetKeyframeCount = "sequence_track_get_keyframe() - wrong number of arguments";
constexpr int32_t kNoCurve = -1;

// Appends entries to a list of known room.
struct EntryList
{
    // This points at the caller's array and owns nothing. Neither append method checks the room:
    // the longest list is a text key's, four common entries plus five of its own, which exactly
    // fills the nine slots.
    SequenceKeyframeMapEntry* entries;
    int32_t count;

    void Real(const char* key, double real) { entries[count++] = {key, real, nullptr}; }
    // Null text is replaced by an empty string because a null text field marks an entry as a real.
    // Without this, a string key with no text would show up as the number 0.
    void Text(const char* key, const char* text) { entries[count++] = {key, 0.0, text != nullptr ? text : ""}; }
};

double Flag(bool value)
{
    return value ? 1.0 : 0.0;
}

// The id of a real key's curve: the track's own curve of that id for an
// embedded key, else the curve table's; -1 when there is none.
int32_t CurveIndexOf(const CSequenceBaseTrack* track, const CRealTrackKey* key)
{
    // A key without a curve is answered here, before either lookup is tried with -1.
    if (key->curve == kNoCurve)
        return kNoCurve;
    // An id is looked up, not simply passed on, so a key that refers to a curve no longer found
    // yields -1. The embedded flag decides which of the two places is searched, and the other is
    // not tried as a fallback.
    const CAnimCurve* curve =
        key->embedded != 0 ? track->FindOwnCurve(key->curve) : g_AnimCurveManager.GetCurve(key->curve);
    return curve != nullptr ? curve->id : kNoCurve;
}

// The key's own entries by track type; false for a type without a map or
// key data of another class (a script may put any key data in a channel).
bool AddKeyEntries(EntryList* list, const CSequenceBaseTrack* track, CTrackKeyBase* key)
{
    // The track's type selects both the entry names and the class the key must have. dynamic_cast
    // gives null for a mismatch, so that case returns false before anything is appended.
    switch (track->type)
    {
    case kTrackTypeGraphic:
        if (auto* k = dynamic_cast<CGraphicTrackKey*>(key))
        {
            list->Real("sprite_index", k->spriteIndex);
            return true;
        }
        return false;
    case kTrackTypeAudio:
        if (auto* k = dynamic_cast<CAudioTrackKey*>(key))
        {
            list->Real("sound_index", k->soundIndex);
            list->Real("emitter_index", k->emitterIndex);
            list->Real("mode", k->playbackMode);
            return true;
        }
        return false;
    case kTrackTypeReal:
        if (auto* k = dynamic_cast<CRealTrackKey*>(key))
        {
            list->Real("value", k->value);
            list->Real("curve_index", CurveIndexOf(track, k));
            return true;
        }
        return false;
    case kTrackTypeColour:
        if (auto* k = dynamic_cast<CColorTrackKey*>(key))
        {
            list->Real("value", k->colour);
            return true;
        }
        return false;
    case kTrackTypeBool:
        if (auto* k = dynamic_cast<CBoolTrackKey*>(key))
        {
            // A bool is given to the script as 1 or 0, since map entries hold only reals and
            // texts.
            list->Real("value", Flag(k->value));
            return true;
        }
        return false;
    case kTrackTypeString:
        if (auto* k = dynamic_cast<CStringTrackKey*>(key))
        {
            list->Text("value", k->value);
            return true;
        }
        return false;
    case kTrackTypeSequence:
        if (auto* k = dynamic_cast<CSequenceTrackKey*>(key))
        {
            list->Real("sequence_index", k->sequence);
            return true;
        }
        return false;
    case kTrackTypeInstance:
        if (auto* k = dynamic_cast<CInstanceTrackKey*>(key))
        {
            list->Real("object_index", k->objectIndex);
            return true;
        }
        return false;
    case kTrackTypeText:
        if (auto* k = dynamic_cast<CTextTrackKey*>(key))
        {
            list->Text("text", k->text);
            list->Real("wrap", Flag(k->wrap));
            // Both alignments are packed into one integer. The vertical part is shifted down and
            // then masked, the horizontal part only masked; casting to unsigned first makes the
            // shift bring in zeros even if the stored value is negative.
            list->Real("alignmentV", (uint32_t(k->alignment) >> kTextKeyAlignVShift) & kTextKeyAlignHMask);
            list->Real("alignmentH", uint32_t(k->alignment) & kTextKeyAlignHMask);
            list->Real("font_index", k->fontIndex);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The keyframe at `index` of the track's (linked) store, or null.
Keyframe<int>* KeyframeAt(CSequenceBaseTrack* track, int32_t index)
{
    if (index < 0 || index >= track->GetNumKeyframes())
        return nullptr;
    IKeyframeStore* store = track->GetLinkedKeyframeStore();
    // The store is checked separately from GetNumKeyframes because At reads the store itself: it
    // must exist, have an array and hold more than index keyframes.
    if (store == nullptr || store->keyframes == nullptr || index >= store->count)
        return nullptr;
    return store->At(index);
}

} // namespace

int32_t SequenceKeyframe_MapEntries(CSequenceBaseTrack* track, int32_t index,
                                    SequenceKeyframeMapEntry entries[kSequenceKeyframeMapMaxEntries])
{
    const Keyframe<int>* keyframe = track != nullptr ? KeyframeAt(track, index) : nullptr;
    CTrackKeyBase* key = keyframe != nullptr ? keyframe->FirstChannelData() : nullptr;
    // A null track, a bad index and a keyframe without channel data all end up here, before any
    // entry is written.
    if (key == nullptr)
        return 0;
    EntryList list{entries, 0};
    list.Real("key", keyframe->frame);
    list.Real("length", keyframe->length);
    list.Real("stretch", Flag(keyframe->stretch));
    list.Real("disabled", Flag(keyframe->disabled));
    // The four common entries are already in the array when AddKeyEntries fails, so returning 0 is
    // what discards them. On success a real key gives 4 + 2 = 6 entries and a graphic key 4 + 1 =
    // 5.
    return AddKeyEntries(&list, track, key) ? list.count : 0;
}

void F_SequenceTrackGetKeyframe(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgIndex + 1, kGetKeyframeCount))
        return;
    // A null track needs no test of its own here, as SequenceKeyframe_MapEntries answers it with
    // 0.
    CSequenceBaseTrack* track = Track_FromValue(&args[kArgTrack]);
    const int32_t index = ZkGI32(args, kArgIndex);
    // Zero-initialising matters because all nine entries are passed to the map call whatever the
    // count: the unused ones go in as null keys, 0.0 and null texts.
    SequenceKeyframeMapEntry e[kSequenceKeyframeMapMaxEntries] = {};
    const int32_t count = SequenceKeyframe_MapEntries(track, index, e);
    if (count == 0)
        return;
    // Entries past `count` are not read.
    const int32_t map = DsMap_CreateWithValues(
        count, e[0].key, e[0].real, e[0].text, e[1].key, e[1].real, e[1].text, e[2].key, e[2].real, e[2].text, e[3].key,
        e[3].real, e[3].text, e[4].key, e[4].real, e[4].text, e[5].key, e[5].real, e[5].text, e[6].key, e[6].real,
        e[6].text, e[7].key, e[7].real, e[7].text, e[8].key, e[8].real, e[8].text);
    SeqProp_SetReal(&result, map);
}

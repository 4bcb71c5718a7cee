// The track built-ins (a new track of a type, its type, name, sub-tracks,
// own curves and keyframe count) and the constructors of keyframes and key
// data. A value that names no track leaves the preset result.
#include "Files/Function/Function_Sequence.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_SequenceInternal.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/SequenceArgs.h"
#include "Files/TimeLine/SequenceKeyData.h"
#include "Files/TimeLine/SequenceKeyframe.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <vector>

namespace
{

// Tracks are read here, and new tracks, keyframes and key data are made from a type number. Every
// handler presets the result to -1 and checks for exactly one argument. Readers do so through
// TrackArg and then copy a field, a count or a list of ids into the result. The constructors pass
// the type to a factory function, raise an error if it gives null, and otherwise return the new
// object. Two readers replace the preset with 0 when the argument names no track.
constexpr int kArgTrack = 0;
constexpr int kArgType = 0;
// sequence_track_get_tracks answers a value that names no track with 0.
constexpr double kNoTrackChildren = 0.0;

constexpr const char* kTrackNewCount = "sequencetrack_new() - requires a type parameter";
constexpr const char* kTrackTypeUnsupported = "Unsupported track type";
constexpr const char* kKeyframeNewCount = "sequencekeyframe_new() - requires a type parameter";
constexpr const char* kKeyDataNewCount = "sequencekeyframedata_new() - requires a type parameter";
constexpr const char* kKeyframeTypeUnsupported = "Unsupported keyframe type";
constexpr const char* kGetTypeCount = "sequence_track_get_type() - wrong number of arguments";
constexpr const char* kGetNameCount = "sequence_track_get_name() - wrong number of arguments";
constexpr const char* kGetTracksCount = "sequence_track_get_tracks() - wrong number of arguments";
constexpr const char* kGetCurvesCount = "sequence_track_get_animcurves() - wrong number of arguments";
constexpr const char* kGetNumKeysCount = "sequence_track_get_numkeyframes() - wrong number of arguments";

// The track the first argument names once the count is right; null
// otherwise (the count error raised).
CSequenceBaseTrack* TrackArg(int argc, const RValue* args, const char* countMessage)
{
    // A wrong count and a value that is no track both come back as null, but only the first has
    // raised an error here. Callers that answer the two differently have to look at argc again.
    if (!SeqBuiltin_Count(argc, kArgTrack + 1, countMessage))
        return nullptr;
    return Track_FromValue(&args[kArgTrack]);
}

} // namespace

void F_SequenceTrackNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgType + 1, kTrackNewCount))
        return;
    CSequenceBaseTrack* track = SequenceTrack_New(ZkGI32(args, kArgType));
    // The factory's null is the only check on the type number; there is no range test before the
    // call.
    if (track == nullptr)
    {
        RaiseRuntimeError("%s", kTrackTypeUnsupported);
        return;
    }
    SeqProp_SetObject(&result, track);
}

void F_SequenceTrackGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    const CSequenceBaseTrack* track = TrackArg(argc, args, kGetTypeCount);
    // The answer is the same type number that SequenceTrack_New takes and that the keyframe map
    // code switches on.
    if (track != nullptr)
        SeqProp_SetReal(&result, track->type);
}

void F_SequenceTrackGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    const CSequenceBaseTrack* track = TrackArg(argc, args, kGetNameCount);
    if (track != nullptr)
        SeqProp_SetText(&result, track->name);
}

void F_SequenceTrackGetTracks(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    const CSequenceBaseTrack* track = TrackArg(argc, args, kGetTracksCount);
    if (track == nullptr)
    {
        // Looking at argc again separates the two reasons for null: one argument that names no
        // track answers 0, while a call with two arguments keeps -1 after its error.
        if (argc == kArgTrack + 1)
            SeqProp_SetReal(&result, kNoTrackChildren);
        return;
    }
    std::vector<double> ids;
    // Only direct children are listed, in chain order. A script reaches deeper levels by calling
    // again with one of the children.
    for (const CSequenceBaseTrack* child = track->firstChild; child != nullptr; child = child->next)
        ids.push_back(child->id);
    // A track without children gives an empty array here, not the 0 used for a value that is no
    // track.
    SeqBuiltin_SetRealArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

void F_SequenceTrackGetAnimcurves(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    const CSequenceBaseTrack* track = TrackArg(argc, args, kGetCurvesCount);
    if (track == nullptr)
        return;
    std::vector<double> ids;
    // Empty slots are skipped, so the array can be shorter than ownCurveCount, and a position in
    // it need not match the slot. Three slots with the middle one null give two ids, the second
    // coming from slot 2.
    for (int32_t i = 0; i < track->ownCurveCount; ++i)
        if (track->ownCurves[i] != nullptr)
            ids.push_back(track->ownCurves[i]->id);
    SeqBuiltin_SetRealArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

void F_SequenceTrackGetNumKeyframes(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    CSequenceBaseTrack* track = TrackArg(argc, args, kGetNumKeysCount);
    // With the right count, a value that names no track answers 0, just like a track without
    // keyframes. The -1 is left only for a wrong count, where TrackArg has already raised the
    // error.
    if (argc == kArgTrack + 1)
        SeqProp_SetReal(&result, track != nullptr ? track->GetNumKeyframes() : 0);
}

void F_SequenceKeyframeNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgType + 1, kKeyframeNewCount))
        return;
    // The type is needed even though the result is declared as Keyframe<int>: the factory decides
    // from it whether a keyframe can be made, and null means it can't.
    Keyframe<int>* keyframe = Keyframe_New(ZkGI32(args, kArgType));
    if (keyframe == nullptr)
    {
        RaiseRuntimeError("%s", kKeyframeTypeUnsupported);
        return;
    }
    SeqProp_SetObject(&result, keyframe);
}

void F_SequenceKeyframeDataNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgType + 1, kKeyDataNewCount))
        return;
    // Key data is made on its own and is not attached to a keyframe or track here. An unsupported
    // type raises the same message as in F_SequenceKeyframeNew, so the text alone doesn't tell
    // which constructor failed.
    CTrackKeyBase* key = TrackKey_New(ZkGI32(args, kArgType));
    if (key == nullptr)
    {
        RaiseRuntimeError("%s", kKeyframeTypeUnsupported);
        return;
    }
    SeqProp_SetObject(&result, key);
}

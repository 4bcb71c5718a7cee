// The sequence built-ins: making, finding and destroying sequences, and
// their name, length, speed, loop mode and top-level tracks. The setters and
// getters answer a value that names no sequence with their preset result.
#include "Files/Function/Function_Sequence.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_SequenceInternal.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceArgs.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <vector>

namespace
{

// Sequence values from scripts are resolved here, either to a CSequence whose fields are then read
// or written, or to an answer about the sequence itself. Each handler first sets the result to
// kSequenceBuiltinNone, then checks the argument count, and only then touches the sequence. The
// name, length, speed, loop mode and track handlers share SequenceArg for the last two steps and
// end quietly on null. Getting and destroying resolve the value themselves, because there an
// unresolved sequence is a runtime error. Creation, destruction and the existence test go through
// g_SequenceManager.
constexpr int kArgSequence = 0;
constexpr int kArgValue = 1;

constexpr const char* kCreateFailed = "sequence_create() - could not create new sequence";
constexpr const char* kExistsCount = "sequence_exists() - requires a sequence ID or struct";
constexpr const char* kGetCount = "sequence_get() - requires a sequence ID";
constexpr const char* kGetInvalid = "sequence_get() - specified sequence not valid";
constexpr const char* kDestroyCount = "sequence_destroy() - requires a sequence ID or object";
constexpr const char* kDestroyInvalid = "sequence_destroy() - specified sequence not valid";
constexpr const char* kDestroyFromData = "sequence_destroy() - can't delete a sequence created in the IDE";
constexpr const char* kNameCount = "sequence_name() - wrong number of arguments";
constexpr const char* kLengthCount = "sequence_length() - wrong number of arguments";
constexpr const char* kFpsCount = "sequence_fps() - wrong number of arguments";
constexpr const char* kLoopmodeCount = "sequence_loopmode() - wrong number of arguments";
constexpr const char* kGetNameCount = "sequence_get_name() - wrong number of arguments";
constexpr const char* kGetLengthCount = "sequence_get_length() - wrong number of arguments";
constexpr const char* kGetFpsCount = "sequence_get_fps() - wrong number of arguments";
constexpr const char* kGetLoopmodeCount = "sequence_get_loopmode() - wrong number of arguments";
constexpr const char* kGetTracksCount = "sequence_get_tracks() - wrong number of arguments";

// The sequence the first argument names once the count is right; null
// otherwise (the count error raised).
CSequence* SequenceArg(int argc, const RValue* args, int needed, const char* countMessage)
{
    // The count is tested before args is indexed, so a call without arguments does not read
    // args[0]. A wrong count has already raised its error when null comes back, whereas an
    // unresolved value comes back as null with no error raised here.
    if (!SeqBuiltin_Count(argc, needed, countMessage))
        return nullptr;
    return Sequence_FromValue(&args[kArgSequence]);
}

} // namespace

void F_SequenceCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    // A null return is the manager's failure signal. The result is still -1 at that point, so no
    // object is handed out along with the error.
    CSequence* sequence = g_SequenceManager.NewSequence();
    if (sequence == nullptr)
    {
        RaiseRuntimeError("%s", kCreateFailed);
        return;
    }
    SeqProp_SetObject(&result, sequence);
}

void F_SequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Three answers are possible: -1 for a wrong argument count, 0 for a value that names no
    // sequence, and 1 for one that does.
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgSequence + 1, kExistsCount))
        return;
    const RValue* value = &args[kArgSequence];
    bool exists = false;
    // Objects and numbers need separate routes: an object is checked by its kind and then looked
    // up by pointer, while anything else is read as an integer id.
    if (RValue_Kind(value) == kRValueObject)
    {
        ZkObjectBase* object = SequenceArg_ObjectOfKind(value, kObjectKindSequence);
        // Being of the sequence kind is not enough, since the manager must also recognise the
        // object. The null test comes first so that IsSequence is not asked about an object of
        // another kind.
        exists = object != nullptr && g_SequenceManager.IsSequence(object);
    }
    else
        exists = g_SequenceManager.GetSequence(ZkGI32(args, kArgSequence)) != nullptr;
    SeqProp_SetReal(&result, exists ? 1.0 : 0.0);
}

void F_SequenceGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgSequence + 1, kGetCount))
        return;
    CSequence* sequence = Sequence_FromValue(&args[kArgSequence]);
    // Unlike the getters further down, which keep their preset result in silence, this handler
    // reports an unresolved sequence as an error.
    if (sequence == nullptr)
    {
        RaiseRuntimeError("%s", kGetInvalid);
        return;
    }
    SeqProp_SetObject(&result, sequence);
}

void F_SequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgSequence + 1, kDestroyCount))
        return;
    CSequence* sequence = Sequence_FromValue(&args[kArgSequence]);
    if (sequence == nullptr)
    {
        RaiseRuntimeError("%s", kDestroyInvalid);
        return;
    }
    // This check must stay ahead of DestroySequence: sequences flagged fromGameData are refused
    // with an error and remain in place.
    if (sequence->fromGameData)
    {
        RaiseRuntimeError("%s", kDestroyFromData);
        return;
    }
    // The result is not written again, so a successful destroy also answers -1. A script can't use
    // the return value to tell success from failure.
    g_SequenceManager.DestroySequence(sequence);
}

void F_SequenceName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    CSequence* sequence = SequenceArg(argc, args, kArgValue + 1, kNameCount);
    // As with the other setters, success leaves the result at -1, and only the sequence changes.
    if (sequence != nullptr)
        sequence->SetName(ZkGS(args, kArgValue));
}

void F_SequenceLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    CSequence* sequence = SequenceArg(argc, args, kArgValue + 1, kLengthCount);
    if (sequence == nullptr)
        return;
    const int32_t length = ZkGI32(args, kArgValue);
    // Negative lengths become 0, so -5 is stored as 0.0 and 30 as 30.0. The field is a float,
    // which holds whole numbers exactly only up to 16777216; 16777217 would be stored as 16777216.
    sequence->length = static_cast<float>(length < 0 ? 0 : length);
}

void F_SequenceFps(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    CSequence* sequence = SequenceArg(argc, args, kArgValue + 1, kFpsCount);
    if (sequence == nullptr)
        return;
    // Speed is read as a float, so fractions such as 29.97 survive, unlike the length, which is
    // read as an integer.
    const float fps = ZkGF(args, kArgValue);
    // NaN is not above 0 either.
    sequence->playbackSpeed = fps > 0.0f ? fps : 0.0f;
}

void F_SequenceLoopmode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    CSequence* sequence = SequenceArg(argc, args, kArgValue + 1, kLoopmodeCount);
    if (sequence == nullptr)
        return;
    sequence->loopmode = ZkGI32(args, kArgValue);
}

void F_SequenceGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    const CSequence* sequence = SequenceArg(argc, args, kArgSequence + 1, kGetNameCount);
    // The fallback for an unresolved sequence is the number -1, so this getter can answer with
    // either a real or a text.
    if (sequence != nullptr)
        SeqProp_SetText(&result, sequence->name);
}

void F_SequenceGetLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    const CSequence* sequence = SequenceArg(argc, args, kArgSequence + 1, kGetLengthCount);
    if (sequence != nullptr)
        SeqProp_SetReal(&result, sequence->length);
}

void F_SequenceGetFps(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    const CSequence* sequence = SequenceArg(argc, args, kArgSequence + 1, kGetFpsCount);
    if (sequence != nullptr)
        SeqProp_SetReal(&result, sequence->playbackSpeed);
}

void F_SequenceGetLoopmode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    const CSequence* sequence = SequenceArg(argc, args, kArgSequence + 1, kGetLoopmodeCount);
    if (sequence != nullptr)
        SeqProp_SetReal(&result, sequence->loopmode);
}

void F_SequenceGetTracks(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    const CSequence* sequence = SequenceArg(argc, args, kArgSequence + 1, kGetTracksCount);
    if (sequence == nullptr)
        return;
    std::vector<double> ids;
    // Following next from firstTrack stays on the top level, so tracks nested under these are not
    // listed. The order is that of the chain, and the array gets track ids, not track objects.
    for (const CSequenceBaseTrack* track = sequence->firstTrack; track != nullptr; track = track->next)
        ids.push_back(track->id);
    // A sequence without tracks reaches this call with a count of 0 and answers an empty array,
    // which differs from the -1 given for no sequence.
    SeqBuiltin_SetRealArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

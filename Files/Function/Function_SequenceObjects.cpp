// What a sequence's instance tracks use: the object indices they name, and
// making their instances again for a playing sequence instance with one
// object replaced.
#include "Files/Function/Function_Sequence.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_SequenceInternal.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceArgs.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Files/TimeLine/TrackPathStack.h"

#include <vector>

namespace
{

constexpr int kArgSequence = 0;
constexpr int kArgInstance = 0;
constexpr int kArgObject = 1;
constexpr int kArgReplacement = 2;
// The layer the override's instances go on: none (depth 0).
constexpr int32_t kNoLayer = -1;

constexpr const char* kGetObjectsCount = "sequence_get_objects() - wrong number of arguments";
constexpr const char* kOverrideCount = "sequence_instance_override_object() - wrong number of arguments";
constexpr const char* kOverrideBadInstance =
    "sequence_instance_override_object() - specified sequence instance is not valid";

} // namespace

void F_SequenceGetObjects(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgSequence + 1, kGetObjectsCount))
        return;
    CSequence* sequence = Sequence_FromValue(&args[kArgSequence]);
    if (sequence == nullptr)
        return;
    std::vector<int32_t> objects;
    sequence->GetObjects(&objects);
    std::vector<double> reals(objects.begin(), objects.end());
    SeqBuiltin_SetRealArray(result, reals.data(), static_cast<int32_t>(reals.size()));
}

void F_SequenceInstanceOverrideObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgReplacement + 1, kOverrideCount))
        return;
    auto* instance =
        dynamic_cast<CSequenceInstance*>(SequenceArg_ObjectOfKind(&args[kArgInstance], kObjectKindSequenceInstance));
    if (instance == nullptr)
    {
        RaiseRuntimeError("%s", kOverrideBadInstance);
        return;
    }
    CSequence* sequence = g_SequenceManager.GetSequence(instance->sequence);
    if (sequence == nullptr)
        return;
    const int32_t object = ZkGI32(args, kArgObject);
    const int32_t replacement = ZkGI32(args, kArgReplacement);
    // The instances made may run Create events; the scope pops on every way
    // out.
    const TrackPathScope path(sequence);
    instance->SpawnTrackInstances(sequence->firstTrack, object, replacement, kNoLayer);
}

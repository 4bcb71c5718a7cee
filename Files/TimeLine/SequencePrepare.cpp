// The binding of the game data's function names at game preparation: a
// sequence's event handlers (event index -> function id, from the loader)
// and each moment key's function name become method values made by the
// built-in "method", which scripts and the sequence player call.
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceLookup.h"
#include "Files/TimeLine/SequenceManager.h"

#include <cstring>

namespace
{

constexpr const char* kMethodBuiltin = "method";
// Event indices 0 to 6 name the members the event map may bind; the last
// event member (the broadcast message) is never bound from it.
constexpr int32_t kBindableEventCount = 7;
static_assert(kBindableEventCount < kSequenceEventMemberCount);
constexpr int32_t kMethodArgumentCount = 2;
constexpr uint32_t kMemberFlags = 0;
constexpr double kUnbound = -1.0;

// The built-in of that name itself (a script of the same name does not hide
// it); null when there is none.
const BuiltinRecord* FindBuiltin(const char* name)
{
    for (int32_t id = 0; id < Builtin_Count(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        if (Builtin_Get(id, &entry, nullptr, nullptr) && std::strcmp(entry->name, name) == 0)
            return entry;
    }
    return nullptr;
}

// method(null object, function): true with `out` an object value when it
// made one.
bool MakeMethod(const BuiltinRecord* method, int32_t function, RValue* out)
{
    *out = RValue_MakeUndefined();
    if (method == nullptr)
        return false;
    RValue args[kMethodArgumentCount] = {RValue_MakeKind(kRValueObject), RValue_MakeReal(double(function))};
    args[0].ptr = nullptr;
    Builtin_Call(method, *out, nullptr, nullptr, kMethodArgumentCount, args);
    if (RValue_Kind(out) == kRValueObject && out->ptr != nullptr)
        return true;
    RValue_DropRef(out);
    *out = RValue_MakeUndefined();
    return false;
}

void BindEventHandlers(CSequence* sequence, const BuiltinRecord* method)
{
    for (const SequenceEventHandlerMap::Entry& entry : sequence->eventHandlers)
    {
        if (entry.key < 0 || entry.key >= kBindableEventCount)
            continue;
        RValue value;
        if (MakeMethod(method, entry.value, &value))
            sequence->SetMemberValue(kSequenceEventMembers[entry.key], &value, kMemberFlags);
    }
}

void BindMoment(CMomentEventKey* key, const BuiltinRecord* method)
{
    if (key->functionName == nullptr)
        return;
    int32_t function = kFunctionIdNone;
    if (Function_FindByName(key->functionName, &function))
    {
        key->SetMemberReal(kMomentEventMemberName, kUnbound, kMemberFlags);
        RValue value;
        if (MakeMethod(method, function, &value))
            key->SetMemberValue(kMomentEventMemberName, &value, kMemberFlags);
    }
    key->SetFunctionName(nullptr);
}

void BindMoments(CSequence* sequence, const BuiltinRecord* method)
{
    IKeyframeStore* store = sequence->momentKeyframes;
    if (store == nullptr)
        return;
    for (int32_t i = 0; i < store->count; ++i)
    {
        Keyframe<int>* keyframe = store->At(i);
        // A keyframe a script left without channels has nothing to bind.
        auto* key = keyframe != nullptr ? dynamic_cast<CMomentEventKey*>(keyframe->FirstChannelData()) : nullptr;
        if (key != nullptr)
            BindMoment(key, method);
    }
}

} // namespace

bool Sequence_PrepareEvents()
{
    const BuiltinRecord* method = FindBuiltin(kMethodBuiltin);
    for (int32_t id = 0; id < g_SequenceManager.sequenceCapacity; ++id)
    {
        CSequence* sequence = g_SequenceManager.GetSequence(id);
        if (sequence == nullptr)
            continue;
        BindEventHandlers(sequence, method);
        BindMoments(sequence, method);
    }
    return true;
}

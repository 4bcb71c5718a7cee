// The instances a with-block runs for, by instance code: collected once, at
// the block's start, skipping deactivated and destroyed instances and taking
// none twice.
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/VMWithInternal.h"
#include "Files/Code/Variables.h"

#include <algorithm>

namespace
{

// Negative codes name special targets. From 0 up to 99999 a code is an object index, and from
// 100000 on it is an instance id.
constexpr int32_t kCodeSelf = -1;
constexpr int32_t kCodeOther = -2;
constexpr int32_t kCodeAll = -3;
constexpr int32_t kCodeNoOne = -4;
constexpr int32_t kCodeGlobal = -5;
constexpr int32_t kCodeBuiltin = -6;
constexpr int32_t kCodeLocal = -7;
constexpr int32_t kFirstInstanceId = 100000;

constexpr uint32_t kInactiveBits = kInstanceFlagDestroyed | kInstanceFlagDeactivated;

bool IsLive(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & kInactiveBits) == 0;
}

// Context handed through the walk's void pointer. Two collectors may share one `out`, as in
// CollectObject, so the duplicate test also covers what an earlier walk added.
struct Collector
{
    std::vector<CInstance*>* out;
    int32_t objectIndex; // -1: any object
};

// Answers true on every path: a skipped instance must not end the walk before the rest are seen.
bool Take(CInstance* instance, void* context)
{
    auto* collector = static_cast<Collector*>(context);
    if (!IsLive(instance))
        return true;
    if (collector->objectIndex >= 0 && instance->objectIndex != collector->objectIndex)
        return true;
    std::vector<CInstance*>& out = *collector->out;
    // A linear search keeps the first occurrence, so the block runs in the order of first meeting.
    if (std::find(out.begin(), out.end(), instance) == out.end())
        out.push_back(instance);
    return true;
}

void CollectAll(std::vector<CInstance*>* out)
{
    const VariableTargetServices& targets = Variable_TargetServices();
    Collector collector{out, -1};
    if (targets.forEachRoomInstance != nullptr)
        targets.forEachRoomInstance(Take, &collector);
}

// The object's list (descendants included), then the run-time lists'
// instances of exactly that object.
void CollectObject(int32_t objectIndex, std::vector<CInstance*>* out)
{
    const VariableTargetServices& targets = Variable_TargetServices();
    Collector listed{out, -1};
    if (targets.forEachObjectInstance != nullptr)
        targets.forEachObjectInstance(objectIndex, Take, &listed);
    // This walk takes no object index, so the filter has to be in the collector. The walk above
    // already selects by object and uses -1.
    Collector pending{out, objectIndex};
    if (targets.forEachActivationInstance != nullptr)
        targets.forEachActivationInstance(Take, &pending);
}

} // namespace

// Expects a fresh `out`, since only the fields of the chosen case are written. No-one leaves it
// empty without an error.
void WithTargets_Collect(VMExecState* state, int32_t code, WithTargets* out)
{
    switch (code)
    {
    case kCodeSelf:
    case kCodeBuiltin:
        out->single = state->self;
        return;
    case kCodeOther:
        out->single = state->other;
        return;
    case kCodeAll:
        CollectAll(&out->instances);
        return;
    case kCodeNoOne:
        return;
    case kCodeLocal:
        VM_ReportError(state, "Cannot use local in with statement");
        out->failed = true;
        return;
    case kCodeGlobal:
        VM_ReportError(state, "Cannot use global in with statement");
        out->failed = true;
        return;
    default:
        break;
    }
    // Code 100003 is looked up as an id, and a missing or inactive instance leaves `out` empty
    // without an error. Code 5 collects object 5, while -8 is reported as invalid.
    if (code >= kFirstInstanceId)
    {
        CInstance* instance = g_InstanceIdMap.Find(code);
        if (IsLive(instance))
            out->single = instance;
    }
    else if (code >= 0)
        CollectObject(code, &out->instances);
    else
    {
        VM_ReportError(state, "invalid with reference");
        out->failed = true;
    }
}

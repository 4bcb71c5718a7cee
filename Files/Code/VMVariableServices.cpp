// The interpreter's side of the variable accesses: the target read with its
// reports, and what VariableInterpreterServices asks of the current state.
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variables.h"

namespace
{

// Reads a variable from a target for the interpreter, reports why a read failed, and answers
// questions about the running code. The VM_ functions fetch the current state and pass it to their
// VMVar_ counterparts or read it directly.
constexpr const char* kIndexText = "Variable Index [%d] out of range [%d] - %d.%d(%d,%d)";
constexpr const char* kNoInstanceText = "Unable to find any instance for object index '%d' name '%s'";
constexpr const char* kGetText = "Variable Get %d (%d, %d)";

} // namespace

// A failure gets one report, the most specific first: index error, then missing instance, then the
// general message.
bool VMVar_GetFromTarget(VMExecState* state, int32_t target, int32_t id, int32_t index, RValue* out)
{
    ArrayIndexError_Clear();
    if (Variable_GetFromTarget(target, id, index, out, false, false))
        return true;
    if (g_ArrayIndexError.flag != 0)
    {
        // Copied before the clear, since the report needs the index and length, and no record may
        // linger for later accesses.
        const ArrayIndexError error = g_ArrayIndexError;
        ArrayIndexError_Clear();
        VM_ReportError(state, kIndexText, error.index, error.length, target, id, id, index);
    }
    else if (g_VariableNoInstance)
        VM_ReportError(state, kNoInstanceText, target, VMVar_ObjectName(target));
    else
    {
        CInstance* self = state != nullptr ? state->self : nullptr;
        // For self the report shows its object index: with an index of 7 it prints 7, not the self
        // code.
        const int32_t shown = target == kTargetSelf && self != nullptr ? self->objectIndex : target;
        VM_ReportError(state, kGetText, shown, id, index);
    }
    return false;
}

bool VM_GetFromTarget(int32_t target, int32_t id, int32_t index, RValue* out)
{
    return VMVar_GetFromTarget(VM_CurrentState(), target, id, index, out);
}

ZkObjectBase* VM_RunningCodeStatics()
{
    VMExecState* state = VM_CurrentState();
    return state != nullptr ? VMVar_StaticStruct(state) : nullptr;
}

CInstance* VM_RunningSelf()
{
    VMExecState* state = VM_CurrentState();
    return state != nullptr ? state->self : nullptr;
}

// Object values resolve even when no state is running; numbers then give null.
ZkObjectBase* VM_ResolveTarget(const RValue* target)
{
    return VMVar_ResolveTarget(VM_CurrentState(), target);
}

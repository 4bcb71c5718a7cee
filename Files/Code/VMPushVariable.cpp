// The variable form of "push" and "pushv": decode the reference, take the
// target values for -9 and -10, read by instance code and report what could
// not be read.
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/VMPlainPaths.h"
#include "Files/Code/VMPush.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variables.h"

namespace
{

// A plain argument or local is copied straight to the stack. Anything else is decoded into a
// reference, its target and key are popped, VMVar_Read fills a held result, and that result moves
// to the stack. When a read fails, the message is chosen from what the read left in
// g_ArrayIndexError and g_VariableNoInstance, so no other read may run before the report.
constexpr const char* kNotSetText = "Variable %s.%s(%d, %d) not set before reading it.";
constexpr const char* kPushIndexText = "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)";
constexpr const char* kNoInstanceText = "Unable to find any instance for object index '%d' name '%s'";
constexpr const char* kPushGetText = "Push :: Execution Error - Variable Get %d.%s(%d, %d)";

void ReportFailedRead(VMExecState* state, const VMVarRefAccess& ref)
{
    const char* name = VMVar_Name(ref.id);
    if (g_ArrayIndexError.flag != 0)
    {
        // Copied and cleared first, because the report returns only while errors are suppressed
        // and the error must not outlive this read.
        const ArrayIndexError error = g_ArrayIndexError;
        ArrayIndexError_Clear();
        VM_ReportError(state, kPushIndexText, error.index, error.length, ref.scope, name, ref.id, ref.index);
        return;
    }
    if (g_VariableNoInstance)
    {
        VM_ReportError(state, kNoInstanceText, ref.scope, VMVar_ObjectName(ref.scope));
        return;
    }
    int32_t shown = ref.scope;
    // For the self scope the message shows the object index of the running instance instead of the
    // scope number.
    if (shown == kVMScopeSelf && state->self != nullptr)
        shown = state->self->objectIndex;
    VM_ReportError(state, kPushGetText, shown, name, ref.id, ref.index);
}

// Moves a popped stack value into `held`, which then owns its reference.
uint8_t* PopValue(uint8_t* sp, HeldValue* held)
{
    held->value = VMStack_LoadValue(sp);
    return sp + sizeof(RValue);
}

} // namespace

void VMVar_ReportUnreadable(VMExecState* state, const VMVarRefAccess& ref, const RValue* target, bool readOk,
                            RValue* value)
{
    if (!readOk)
        ReportFailedRead(state, ref);
    else if (RValue_Kind(value) == kRValueUnset)
    {
        // Without a popped target, the scope number is wrapped as a real so that the type name can
        // be taken from a value.
        const RValue scope = RValue_MakeReal(ref.scope);
        VM_ReportError(state, kNotSetText, Variable_TargetTypeName(target != nullptr ? target : &scope),
                       VMVar_Name(ref.id), ref.id, ref.index);
    }
    // Reached only while errors are suppressed: the slot reads undefined.
    if (RValue_Kind(value) == kRValueUnset)
        *value = RValue_MakeUndefined();
}

// A read stores into no object: a null root-stack entry for the whole
// instruction makes the barrier of any copy it makes parentless.
uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* state)
{
    // Growing the stack moves state->arguments, so it must happen before `plain` can point into
    // them.
    sp = VM_EnsureStack(state, sp, sizeof(RValue));
    if (VM_OpcodeByte(word) == kVMOpPush)
    {
        const uint32_t plainRef = VM_ReadWord(operand);
        const RValue* plain = VMPlain_Argument(word, plainRef, state->arguments, state->argumentCount);
        if (plain == nullptr)
            plain = VMPlain_Local(word, plainRef, state->locals);
        if (plain != nullptr)
        {
            // This path skips VMVar_Read, which would otherwise clear the errors of an earlier
            // read.
            VMPlain_ResetReadErrors();
            sp -= sizeof(RValue);
            VMStack_StoreValue(sp, *plain);
            return sp;
        }
    }
    GCRootScope noParent(nullptr);
    VMVarRefAccess ref;
    if (VM_OpcodeByte(word) == kVMOpPushv)
        ref = VMVarRefAccess{-1, kArrayWholeValueIndex, VM_Field16(word), false};
    else
        sp = VM_PopVarRef(word, VM_ReadWord(operand), sp, &ref);
    HeldValue target;
    HeldValue key;
    const bool hasTarget = ref.scope == kVMScopeStackTarget || ref.scope == kVMScopeStackTargetKey;
    // The target lies above the key, so it is popped first; the key is there only for the keyed
    // scope.
    if (hasTarget)
        sp = PopValue(sp, &target);
    if (ref.scope == kVMScopeStackTargetKey)
        sp = PopValue(sp, &key);
    HeldValue result;
    result.value = RValue_MakeKind(kRValueUnset);
    const bool ok = VMVar_Read(state, ref, &target.value, &key.value, &result.value);
    if (!ok || RValue_Kind(&result.value) == kRValueUnset)
        VMVar_ReportUnreadable(state, ref, hasTarget ? &target.value : nullptr, ok, &result.value);
    // No new room is needed: it was reserved at the start, and the pops since then only raised sp.
    sp -= sizeof(RValue);
    VMStack_StoreValue(sp, result.value);
    // The reference now belongs to the stack slot, so the holder gives it up.
    result.value = RValue_MakeUndefined();
    return sp;
}

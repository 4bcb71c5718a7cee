// The variable reads of "push" and "pushv", by instance code.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variables.h"

#include <cstdio>
#include <cstring>

namespace
{

// Carries out a read once its reference is decoded. VMVar_Read clears the failure flags, sends
// scopes from 0 up to Variable_GetFromTarget and negative ones to a switch, whose larger cases
// have their own helpers. `out` arrives unset, and the result has two parts: false means the read
// failed, while true with `out` still unset means that it ran but found no value. The caller words
// those two reports differently, so each helper must choose its return value with care.
constexpr const char* kNoInstanceText = "Unable to find instance for object index %d";
constexpr const char* kNoObjectText = "Unable to get object for index %d\n";

void SetUnset(RValue* out)
{
    // A counted reference must be dropped before the kind is overwritten, or it would leak.
    if (RValue_IsRefKind(RValue_Kind(out)))
        RValue_DropRef(out);
    *out = RValue_MakeKind(kRValueUnset);
}

// These kinds can stand for an instance or object number; a string is not converted.
bool IsTargetNumber(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    return kind == kRValueReal || kind == kRValueInt32 || kind == kRValueInt64 || kind == kRValueBool;
}

// Only object values are objects: a pointer value may point at anything, and
// is never taken for an object.
ZkObjectBase* ObjectOf(const RValue* value)
{
    return RValue_Kind(value) == kRValueObject ? static_cast<ZkObjectBase*>(value->ptr) : nullptr;
}

// An undefined or unset target: reported (undefined is a runtime error,
// unset a ReferenceError) unless bad references are ignored, when the read
// gives undefined.
bool ReadOfBadTarget(const RValue* target, int32_t id, int32_t index, RValue* out)
{
    if (VMVar_IgnoreBadRefs())
    {
        SetUnset(out);
        *out = RValue_MakeUndefined();
        // True with an undefined value is a finished read, so the caller reports nothing more.
        return true;
    }
    char text[kRuntimeErrorMessageSize];
    snprintf(text, sizeof(text), kVMCannotResolveText, Variable_TargetTypeName(target), VMVar_Name(id), id, index);
    if (RValue_Kind(target) == kRValueUndefined)
        JS_ReportError(text);
    else
        JS_ThrowReferenceError(text);
    return false;
}

bool ReadStackTarget(VMExecState* state, const VMVarRefAccess& ref, const RValue* target, RValue* out)
{
    const uint32_t kind = RValue_Kind(target);
    if (kind == kRValueUndefined || kind == kRValueUnset)
        return ReadOfBadTarget(target, ref.id, ref.index, out);
    ZkObjectBase* object = ObjectOf(target);
    // A number is resolved to the first instance it names. A target that is neither object nor
    // number goes on to the read with a null object.
    if (object == nullptr && IsTargetNumber(target))
    {
        const int32_t number = RValue_ToInt32(target);
        object = VMVar_FirstInstanceOf(state, number);
        if (object == nullptr)
        {
            VM_ReportError(state, kNoInstanceText, number);
            return false;
        }
    }
    return Variable_GetValue(object, ref.id, ref.index, out, false, false);
}

// The element of an array target, or a member of an object target, by key.
bool ReadByKey(VMExecState* state, const VMVarRefAccess& ref, const RValue* target, const RValue* key, RValue* out)
{
    const uint32_t kind = RValue_Kind(target);
    if (kind == kRValueUndefined || kind == kRValueUnset)
        return ReadOfBadTarget(target, ref.id, ref.index, out);
    if (kind == kRValueArray)
    {
        // An uncounted copy, needed because the slot parameter is not const; the target keeps its
        // reference.
        RValue slot = *target;
        // The key is cut toward zero, so 2.9 reads element 2.
        return Variable_GetSlot(out, &slot, nullptr, static_cast<int32_t>(RValue_ToReal(key)), false, false);
    }
    ZkObjectBase* object = ObjectOf(target);
    if (object == nullptr && !IsTargetNumber(target))
    {
        VM_ReportError(state, kVMCannotResolveText, Variable_TargetTypeName(target), VMVar_Name(ref.id), ref.id,
                       ref.index);
        SetUnset(out);
        *out = RValue_MakeUndefined();
        // Reached only when the report returned; the read then counts as done, with an undefined
        // result.
        return true;
    }
    if (object == nullptr)
    {
        const int32_t number = RValue_ToInt32(target);
        object = Target_FirstInstance(state->self, state->other, number);
        if (object == nullptr)
        {
            VM_ReportError(state, kNoObjectText, number);
            SetUnset(out);
            *out = RValue_MakeUndefined();
            return true;
        }
    }
    SetUnset(out);
    // Borrows the object for the lookup without adding a reference.
    RValue objectValue = RValue_MakeKind(kRValueObject);
    objectValue.ptr = object;
    // Objects of the array class are looked up by the key value itself; for all others the key
    // becomes a member name.
    if (object->className != nullptr && strcmp(object->className, kClassNameArray) == 0)
    {
        if (JS_GetByKey(&objectValue, key, out) == 0)
            *out = RValue_MakeKind(kRValueUnset);
    }
    else
    {
        // Must outlive the lookup, which uses the text held inside it.
        HeldValue name;
        JS_ToString(&name.value, key);
        JS_GetProperty(object, out, RValue_StringText(&name.value));
    }
    // A missing member reads as undefined without an error, unlike a plain variable, whose unset
    // value the caller reports.
    if (RValue_Kind(out) == kRValueUnset)
        *out = RValue_MakeUndefined();
    return true;
}

bool ReadBuiltinScope(VMExecState* state, const VMVarRefAccess& ref, RValue* out)
{
    // The order matters: global built-ins are settled first, then ids below the instance count or
    // above the limit are read as variables of self, and only the rest use the getter of their
    // row. A row without a getter fails the read.
    if (Variable_GlobalFlags(ref.id) != 0)
    {
        Variable_GetGlobalOrFunction(ref.id, ref.index, out, false, false);
        return true;
    }
    if (ref.id < BuiltinVariable_InstanceCount() || ref.id > kBuiltinVariableIdLimit)
        return Variable_GetValue(state->self, ref.id, ref.index, out, ref.arrayVariant, false);
    const BuiltinVariableRecord* row = BuiltinVariable_Row(ref.id);
    return row != nullptr && row->getter != nullptr && row->getter(state->self, ref.index, out);
}

bool ReadLocal(VMExecState* state, const VMVarRefAccess& ref, RValue* out)
{
    ZkObjectBase* locals = state->locals;
    if (locals == nullptr || locals->slotCount <= 0)
        return false;
    RValue* cell = VMVar_LocalsCell(locals, ref.id, ref.arrayVariant);
    if (cell == nullptr)
        return false;
    // An element write needs an array here, so any other value is dropped and replaced by a new
    // array.
    if (ref.arrayVariant && RValue_Kind(cell) != kRValueArray)
    {
        SetUnset(cell);
        RefDynamicArrayOfRValue* array = Array_New();
        cell->ptr = array;
        cell->kind = kRValueArray;
        // The array was stored directly into the cell, so the collector has to be told that the
        // locals now refer to it.
        GC_WriteBarrier(locals, array);
    }
    VMSlotOwnerScope owner(locals);
    return Variable_GetSlot(out, cell, locals, ref.index, ref.arrayVariant, ref.arrayVariant);
}

bool ReadLocalsChain(VMExecState* state, const VMVarRefAccess& ref, RValue* out)
{
    ZkObjectBase* locals = nullptr;
    // Also yields the struct that holds the cell, which may not be the running code's own locals
    // but must be the owner for the read.
    RValue* cell = VMVar_LocalsChainCell(state, ref.id, &locals);
    // True with `out` unset, so the caller reports a variable not set instead of a failed read.
    if (cell == nullptr)
        return true;
    VMSlotOwnerScope owner(locals);
    return Variable_GetSlot(out, cell, locals, ref.index, false, false);
}

bool ReadScopedArgument(VMExecState* state, const VMVarRefAccess& ref, RValue* out)
{
    VMArgumentCell cell;
    int32_t depth = 0;
    int32_t argument = 0;
    if (!VMVar_FindScopedArgument(state, ref.id, ref.index, &cell, &depth, &argument))
    {
        VM_ReportError(state, kVMArgumentScopeText, depth, argument);
        return false;
    }
    // The scope was found but has no slot for the argument; the report is left to the caller.
    if (cell.slot == nullptr)
        return false;
    VMSlotOwnerScope owner(cell.owner);
    return Variable_GetSlot(out, cell.slot, cell.owner, cell.index, false, false);
}

bool ReadArgument(VMExecState* state, const VMVarRefAccess& ref, RValue* out)
{
    // A copy, since finding the argument number can change the index and `ref` is const.
    int32_t index = ref.index;
    const int32_t number = VMVar_ArgumentNumber(ref.id, &index);
    if (number < 0)
        return true;
    // With 2 arguments, numbers 0 and 1 are valid and 2 fails.
    if (number >= state->argumentCount || state->arguments == nullptr)
    {
        *out = RValue_MakeUndefined();
        return false;
    }
    // Arguments lie on the VM stack and not in an object, so there is no owner to pass.
    return Variable_GetSlot(out, &state->arguments[number], nullptr, index, false, false);
}

bool ReadStatic(VMExecState* state, const VMVarRefAccess& ref, RValue* out)
{
    ZkObjectBase* statics = VMVar_StaticStruct(state);
    // The cell is looked for first, because a name missing from the unit's own statics must fall
    // through to the prototype of self.
    if (statics != nullptr && Variable_FindCell(statics, ref.id) != nullptr)
        return Variable_GetValue(statics, ref.id, ref.index, out, false, false);
    ZkObjectBase* prototype = state->self != nullptr ? state->self->prototype : nullptr;
    return Variable_GetValue(prototype, ref.id, ref.index, out, false, false);
}

// Reads for an element write (bit 28 of the reference) make the variable an
// array and grow it to the index.
bool ReadNegativeScope(VMExecState* state, const VMVarRefAccess& ref, const RValue* target, const RValue* key,
                       RValue* out)
{
    switch (ref.scope)
    {
    case kVMScopeSelf:
        // Self, other and local reads pass on the array flag; the remaining cases of this switch
        // read without it, apart from one path for built-ins.
        return Variable_GetValue(state->self, ref.id, ref.index, out, ref.arrayVariant, ref.arrayVariant);
    case kVMScopeOther:
        return Variable_GetValue(state->other, ref.id, ref.index, out, ref.arrayVariant, ref.arrayVariant);
    case kVMScopeAll:
        return Variable_GetFromTarget(kTargetAll, ref.id, ref.index, out, false, false);
    case kVMScopeNoone:
        // This flag makes the caller report that no instance was found.
        g_VariableNoInstance = true;
        return false;
    case kVMScopeGlobal:
        Variable_GetGlobalOrFunction(ref.id, ref.index, out, false, false);
        return true;
    case kVMScopeBuiltin:
        return ReadBuiltinScope(state, ref, out);
    case kVMScopeLocal:
        return ReadLocal(state, ref, out);
    case kVMScopeLocalOrSelf:
        // The result of the local read is ignored: an `out` that is still unset is the sign to go
        // on to self. Ids below the user base skip the locals.
        if (ref.id >= kUserVariableIdBase && state->locals != nullptr)
            ReadLocal(state, ref, out);
        if (RValue_Kind(out) != kRValueUnset)
            return true;
        return Variable_GetValue(state->self, ref.id, ref.index, out, false, false);
    case kVMScopeStackTarget:
        return ReadStackTarget(state, ref, target, out);
    case kVMScopeStackTargetKey:
        return ReadByKey(state, ref, target, key, out);
    case kVMScopeChain:
        return Variable_GetFromScopeChain(ref.id, ref.index, out);
    case kVMScopeLocalsChain:
        return ReadLocalsChain(state, ref, out);
    case kVMScopeEnclosingArgument:
        return ReadScopedArgument(state, ref, out);
    case kVMScopeNothing:
        // Leaves `out` unset, which the caller reports as a variable not set.
        return true;
    case kVMScopeArgument:
        return ReadArgument(state, ref, out);
    case kVMScopeStatic:
        return ReadStatic(state, ref, out);
    default:
        return false;
    }
}

} // namespace

bool VMVar_Read(VMExecState* state, const VMVarRefAccess& ref, const RValue* target, const RValue* key, RValue* out)
{
    // Both flags are cleared before any read, so that a later report describes this read and not
    // an earlier one.
    g_VariableNoInstance = false;
    ArrayIndexError_Clear();
    // Such a scope is an object or instance number, and its reads never turn the variable into an
    // array.
    if (ref.scope >= 0)
        return Variable_GetFromTarget(ref.scope, ref.id, ref.index, out, false, false);
    return ReadNegativeScope(state, ref, target, key, out);
}

// The variable writes of "pop" and "popv", by instance code.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variables.h"

namespace
{

// Stores a popped value in the place its reference names. VMVar_Write clears the index error
// record, gives scopes of 0 or more to Variable_SetOnTargets and passes the rest to
// WriteNegativeScope, which picks a route by instance code. The routes find a cell or object
// through the scope lookups and leave the storing to the shared variable, property and array
// functions. A true result does not prove that a value was stored: it also covers writes that were
// dropped on purpose or whose failure was already reported.
constexpr const char* kKeyNotTextText = "could not convert array-style access key to a string";
constexpr const char* kKeyCannotResolveText = "Variable %s[%s](%d, %d) cannot be resolved.";
constexpr const char* kBuiltinReadOnlyText = "unable to set built in variable %s\n";
constexpr const char* kInvalidObjectText = "Pop :: Execution Error - Variable references invalid object (%d).%s";

// Strings are not target numbers here, so WriteStackTarget answers false for a string target.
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

// Stores into a cell of `holder`, which stays on the root stack meanwhile.
bool StoreIntoCell(ZkObjectBase* holder, RValue* cell, const RValue* value, int32_t index)
{
    GCRootScope root(holder);
    // The holder is the current slot owner only during the store; both guards are undone on
    // return, the owner first and then the root.
    VMSlotOwnerScope owner(holder);
    return Variable_SetSlot(cell, value, holder, index);
}

bool WriteBuiltinScope(VMExecState* state, const VMVarRefAccess& ref, RValue* value)
{
    // Variables with global flags are taken out first, so the id ranges below never decide for
    // them.
    if (Variable_GlobalFlags(ref.id) != 0)
    {
        Variable_SetGlobal(ref.id, ref.index, value);
        return true;
    }
    // Ids outside the span from the instance count to the limit are plain variables of self; those
    // inside it are looked up as built-in rows.
    if (ref.id < BuiltinVariable_InstanceCount() || ref.id > kBuiltinVariableIdLimit)
        return Variable_SetValue(state->self, ref.id, ref.index, value);
    const BuiltinVariableRecord* row = BuiltinVariable_Row(ref.id);
    // The setter's own answer is passed on. A row without a setter cannot be written.
    if (row != nullptr && row->setter != nullptr)
        return row->setter(state->self, ref.index, value);
    VM_ReportError(state, kBuiltinReadOnlyText, row != nullptr && row->name != nullptr ? row->name : "");
    return false;
}

bool WriteLocal(VMExecState* state, const VMVarRefAccess& ref, const RValue* value)
{
    // With create set, a locals object that uses a member map gains the variable on its first
    // write. One with a slot array cannot grow, so an id outside it makes the write fail.
    RValue* cell = VMVar_LocalsCell(state->locals, ref.id, true);
    return cell != nullptr && StoreIntoCell(state->locals, cell, value, ref.index);
}

// Answers true on both paths, since the write has been either dropped or reported by then.
bool WriteBadTarget(VMExecState* state, const VMVarRefAccess& ref, const RValue* target)
{
    if (VMVar_IgnoreBadRefs())
        return true;
    VM_ReportError(state, kVMCannotResolveText, Variable_TargetTypeName(target), VMVar_Name(ref.id), ref.id, ref.index);
    return true;
}

// Undefined and unset targets are sorted out first because they have a report of their own. A
// number may stand for several instances, while an object value is written directly.
bool WriteStackTarget(VMExecState* state, const VMVarRefAccess& ref, const RValue* target, RValue* value)
{
    const uint32_t kind = RValue_Kind(target);
    if (kind == kRValueUndefined || kind == kRValueUnset)
        return WriteBadTarget(state, ref, target);
    if (IsTargetNumber(target))
        return Variable_SetOnTargets(RValue_ToInt32(target), ref.id, ref.index, value);
    if (ZkObjectBase* object = ObjectOf(target))
        return Variable_SetValue(object, ref.id, ref.index, value);
    // Other kinds, such as strings and arrays, fail without a report here, which leaves the
    // message to the caller.
    return false;
}

// An accessor member of `object` named `name`, or null.
RValue* AccessorMember(ZkObjectBase* object, const char* name)
{
    RValue* member = object->FindMemberByName(name);
    ZkObjectBase* held = member != nullptr ? ObjectOf(member) : nullptr;
    // Returns the member's cell and not the object in it, since JS_CallSetter takes the cell. An
    // object of another kind gives null, so WriteByKey treats it as an ordinary property.
    return held != nullptr && held->kind == kObjectKindAccessor ? member : nullptr;
}

// The target's kind decides what the key means: an index for an array, a property name for an
// object. Once an object or a bad target is reached the answer is true, whatever became of the
// value.
bool WriteByKey(VMExecState* state, const VMVarRefAccess& ref, RValue* target, const RValue* key, RValue* value)
{
    const uint32_t kind = RValue_Kind(target);
    if (kind == kRValueUndefined || kind == kRValueUnset)
        return WriteBadTarget(state, ref, target);
    // The store goes through the target value itself, which is why it is not const. The key loses
    // its fraction: 2.7 writes element 2.
    if (kind == kRValueArray)
        return Variable_SetSlot(target, value, nullptr, static_cast<int32_t>(RValue_ToReal(key)));
    ZkObjectBase* object = kind == kRValueObject ? ObjectOf(target) : nullptr;
    HeldValue name;
    name.value = RValue_MakeKind(kRValueUnset);
    if (object == nullptr)
    {
        // With no object to write to, the key is converted only so that the report can show it.
        JS_ToString(&name.value, key);
        VM_ReportError(state, kKeyCannotResolveText, Variable_TargetTypeName(target), RValue_StringText(&name.value),
                       ref.id, ref.index);
        return true;
    }
    JS_ToString(&name.value, key);
    // The conversion may leave something other than a string, so the kind is checked before the
    // text is read.
    if (RValue_Kind(&name.value) != kRValueString)
    {
        VM_ReportError(state, kKeyNotTextText);
        return true;
    }
    // The object stays rooted through the member lookup and the setter call or property store that
    // follow.
    GCRootScope root(object);
    const char* text = RValue_StringText(&name.value);
    // An accessor has its setter called; a plain store under the same name would bypass it.
    if (RValue* accessor = AccessorMember(object, text))
        JS_CallSetter(object, value, accessor);
    else
        JS_PutProperty(object, value, text, false);
    return true;
}

bool WriteLocalsChain(VMExecState* state, const VMVarRefAccess& ref, const RValue* value)
{
    ZkObjectBase* locals = nullptr;
    // Only a variable that is already set somewhere in the chain can be written. The nearest
    // holder wins, and nothing is created when there is none.
    RValue* cell = VMVar_LocalsChainCell(state, ref.id, &locals);
    return cell != nullptr && StoreIntoCell(locals, cell, value, ref.index);
}

bool WriteScopedArgument(VMExecState* state, const VMVarRefAccess& ref, const RValue* value)
{
    VMArgumentCell cell;
    int32_t depth = 0;
    int32_t argument = 0;
    if (!VMVar_FindScopedArgument(state, ref.id, ref.index, &cell, &depth, &argument))
    {
        VM_ReportError(state, kVMArgumentScopeText, depth, argument);
        // The failure has been reported, so true keeps the caller from reporting it again.
        return true;
    }
    // The owner is null at depth 0, where the arguments belong to the running state and not to an
    // object. The index comes from the lookup, which may have replaced the one in the reference.
    return cell.slot != nullptr && StoreIntoCell(cell.owner, cell.slot, value, cell.index);
}

bool WriteArgument(VMExecState* state, const VMVarRefAccess& ref, const RValue* value)
{
    // A copy, because the lookup may take the index as the argument number and reset it, and the
    // reference is const.
    int32_t index = ref.index;
    const int32_t number = VMVar_ArgumentNumber(ref.id, &index);
    // Writing cannot add arguments: in a call with two, numbers 0 and 1 are accepted and 2 fails.
    // A negative number means that the id names no argument.
    if (number < 0 || number >= state->argumentCount || state->arguments == nullptr)
        return false;
    return Variable_SetSlot(&state->arguments[number], value, nullptr, index);
}

bool WriteStatic(VMExecState* state, const VMVarRefAccess& ref, RValue* value)
{
    ZkObjectBase* statics = VMVar_StaticStruct(state);
    if (statics == nullptr)
        return false;
    // Keeps the static struct rooted while the value is stored in it.
    GCRootScope root(statics);
    return Variable_SetValue(statics, ref.id, ref.index, value);
}

bool WriteNegativeScope(VMExecState* state, const VMVarRefAccess& ref, RValue* target, const RValue* key, RValue* value)
{
    switch (ref.scope)
    {
    case kVMScopeSelf:
        return Variable_SetValue(state->self, ref.id, ref.index, value);
    case kVMScopeOther:
        return Variable_SetValue(state->other, ref.id, ref.index, value);
    case kVMScopeGlobal:
        Variable_SetGlobal(ref.id, ref.index, value);
        return true;
    case kVMScopeBuiltin:
        return WriteBuiltinScope(state, ref, value);
    case kVMScopeLocal:
        return WriteLocal(state, ref, value);
    // Locals are not consulted for this code: the variable's global flags alone choose between
    // self and the global store.
    case kVMScopeLocalOrSelf:
        if (Variable_GlobalFlags(ref.id) == 0)
            return Variable_SetValue(state->self, ref.id, ref.index, value);
        Variable_SetGlobal(ref.id, ref.index, value);
        return true;
    case kVMScopeStackTarget:
        return WriteStackTarget(state, ref, target, value);
    case kVMScopeStackTargetKey:
        return WriteByKey(state, ref, target, key, value);
    case kVMScopeChain:
        ScopeChain_SetVariable(ref.id, ref.index, value);
        return true;
    case kVMScopeLocalsChain:
        return WriteLocalsChain(state, ref, value);
    case kVMScopeEnclosingArgument:
        return WriteScopedArgument(state, ref, value);
    case kVMScopeArgument:
        return WriteArgument(state, ref, value);
    case kVMScopeStatic:
        return WriteStatic(state, ref, value);
    // Codes -3, -4 and -14 end up here, as does anything below -16.
    default:
        VM_ReportError(state, kInvalidObjectText, ref.scope, VMVar_Name(ref.id));
        return true;
    }
}

} // namespace

bool VMVar_Write(VMExecState* state, const VMVarRefAccess& ref, RValue* target, const RValue* key, RValue* value)
{
    // Has to come before the write: an index error left by an earlier access would otherwise be
    // taken for the cause of this one's failure.
    ArrayIndexError_Clear();
    if (ref.scope >= 0)
        return Variable_SetOnTargets(ref.scope, ref.id, ref.index, value);
    return WriteNegativeScope(state, ref, target, key, value);
}

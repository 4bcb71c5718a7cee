// The delete form of "pop": which scopes can lose a variable, and the bool
// value it pushes.
#include "Files/Code/Conversions.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variables.h"

namespace
{

constexpr const char* kNothingToDeleteText = "Cannot find variable to delete";

// The first delete callback from `object` up its prototype chain.
ObjectDeleteCallback DeleteCallbackOf(ZkObjectBase* object)
{
    // The nearest callback wins, so one set on the object itself hides those of its prototypes.
    // The caller still passes the original object to it, not the prototype where it was found.
    for (; object != nullptr; object = object->prototype)
    {
        if (object->deleteMember != nullptr)
            return object->deleteMember;
    }
    return nullptr;
}

bool DeleteByKey(const RValue* target, const RValue* key)
{
    if (RValue_Kind(target) != kRValueObject)
        return false;
    auto* object = static_cast<ZkObjectBase*>(target->ptr);
    ObjectDeleteCallback callback = DeleteCallbackOf(object);
    if (callback == nullptr)
        return false;
    HeldValue name;
    name.value = RValue_MakeKind(kRValueUnset);
    JS_ToString(&name.value, key);
    HeldValue answer;
    // Starting as unset separates a callback that wrote no answer from one that did; no answer
    // counts as not deleted.
    answer.value = RValue_MakeKind(kRValueUnset);
    callback(object, &answer.value, RValue_StringText(&name.value), false);
    return RValue_Kind(&answer.value) != kRValueUnset && JS_ToBoolean(&answer.value);
}

// Deletes the first set slot of the locals chain when its bits allow it.
bool DeleteFromLocalsChain(VMExecState* state, int32_t id)
{
    ZkObjectBase* locals = nullptr;
    RValue* cell = VMVar_LocalsChainCell(state, id, &locals);
    // A name found nowhere in the chain counts as deleted, as with JavaScript's delete.
    if (cell == nullptr)
        return true;
    if ((cell->flags & kMemberConfigurable) == 0)
        return false;
    // The reference must be dropped before the cell is overwritten, or its count would never come
    // down. The slot itself stays in place, holding undefined.
    if (RValue_IsRefKind(RValue_Kind(cell)))
        RValue_DropRef(cell);
    *cell = RValue_MakeUndefined();
    return true;
}

// Removes nothing: the answer is true only when the local has a cell that already holds undefined.
bool LocalHoldsUndefined(VMExecState* state, int32_t id)
{
    const RValue* cell = VMVar_LocalsCell(state->locals, id, false);
    return cell != nullptr && RValue_Kind(cell) == kRValueUndefined;
}

// Scopes without a case answer false and leave the variable alone. That includes
// kVMScopeStackTarget, although its target has been popped by then.
bool Delete(VMExecState* state, const VMVarRefAccess& ref, const RValue* target, const RValue* key)
{
    switch (ref.scope)
    {
    case kVMScopeStackTargetKey:
        return DeleteByKey(target, key);
    case kVMScopeLocalsChain:
        return DeleteFromLocalsChain(state, ref.id);
    case kVMScopeLocal:
        return LocalHoldsUndefined(state, ref.id);
    case kVMScopeChain:
        return ScopeChain_DeleteVariable(ref.id, ref.index);
    default:
        return false;
    }
}

} // namespace

uint8_t* VM_PopDelete(VMExecState* state, uint8_t* sp, const VMVarRefAccess* ref, const RValue* target,
                      const RValue* key)
{
    const bool needsTarget = ref->scope == kVMScopeStackTarget || ref->scope == kVMScopeStackTargetKey;
    if (needsTarget && RValue_Kind(target) == kRValueUnset)
        JS_ThrowReferenceError(kNothingToDeleteText);
    const bool deleted = Delete(state, *ref, target, key);
    // The target and key are already off the stack, so the result may need room again. sp is
    // replaced by the returned pointer before it moves down by one RValue, and whatever Delete
    // answered, exactly one bool is pushed.
    sp = VM_EnsureStack(state, sp, sizeof(RValue));
    sp -= sizeof(RValue);
    VMStack_StoreValue(sp, RValue_MakeBool(deleted));
    return sp;
}

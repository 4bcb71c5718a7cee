// Scope lookups of the variable instructions: locals cells, argument
// variables, the arguments of enclosing calls, static structs and the
// instances and objects that target values designate.
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/Instance.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Object/Object.h"

// Finds where a variable reference lives and hands back cells, objects or instances, leaving the
// reading and storing to its callers. Searches start from the execution state's locals, arguments,
// self, other or code unit, and enclosing calls are reached by following prototype links from the
// locals object. A null answer means that nothing was found. The slot-owner scope swaps a global
// pointer for as long as it lives.
bool VMVar_IgnoreBadRefs()
{
    return g_DebugSwitches.ignoreBadReferences;
}

// Scopes nest: each keeps the previous owner and puts it back, so they have to end in the reverse
// order of their creation, as block locals do.
VMSlotOwnerScope::VMSlotOwnerScope(ZkObjectBase* object) : m_saved(g_pCurrentSlotOwner)
{
    g_pCurrentSlotOwner = object;
}

VMSlotOwnerScope::~VMSlotOwnerScope()
{
    g_pCurrentSlotOwner = m_saved;
}

const char* VMVar_Name(int32_t id)
{
    const char* name = Variable_GetName(nullptr, nullptr, id);
    return name != nullptr ? name : kUnknownVariableName;
}

const char* VMVar_ObjectName(int32_t objectIndex)
{
    const VariableTargetServices& targets = Variable_TargetServices();
    const char* name = targets.objectName != nullptr ? targets.objectName(objectIndex) : nullptr;
    return name != nullptr ? name : "(null)";
}

RValue* VMVar_LocalsChainCell(VMExecState* state, int32_t id, ZkObjectBase** holder)
{
    const int64_t slot = int64_t(id) - kUserVariableIdBase;
    for (ZkObjectBase* locals = state->locals; locals != nullptr; locals = locals->prototype)
    {
        // An object with no slot array, or one too short for the id, is passed over and its parent
        // is tried next.
        if (locals->slots == nullptr || slot < 0 || slot >= locals->slotCount)
            continue;
        RValue* cell = &locals->slots[slot];
        // An unset cell counts as absent, so an outer object can still supply the variable.
        if (RValue_Kind(cell) != kRValueUnset)
        {
            *holder = locals;
            return cell;
        }
    }
    return nullptr;
}

RValue* VMVar_LocalsCell(ZkObjectBase* locals, int32_t id, bool create)
{
    if (locals == nullptr)
        return nullptr;
    if (locals->slots != nullptr)
    {
        const int32_t slot = id >= kUserVariableIdBase ? id - kUserVariableIdBase : id;
        // create has no effect on a slot array: a slot outside it gives null either way.
        return slot >= 0 && slot < locals->slotCount ? &locals->slots[slot] : nullptr;
    }
    return create ? locals->FindOrAddMember(id) : locals->FindMember(id);
}

int32_t VMVar_ArgumentNumber(int32_t id, int32_t* index)
{
    const int32_t instanceCount = BuiltinVariable_InstanceCount();
    if (id <= instanceCount)
        return -1;
    // Example: with an instance count of 100, id 101 with index 3 gives argument 3, id 101 without
    // an index gives argument 0, and ids 102 and 103 give 0 and 1.
    if (id == instanceCount + 1)
    {
        const int32_t number = *index == kArrayWholeValueIndex ? 0 : *index;
        *index = kArrayWholeValueIndex;
        return number;
    }
    return id - instanceCount - 2;
}

namespace
{

ZkObjectBase* ObjectOf(const RValue* value)
{
    if (value == nullptr || RValue_Kind(value) != kRValueObject)
        return nullptr;
    return static_cast<ZkObjectBase*>(value->ptr);
}

} // namespace

// Example: id 0x0203 is argument 3 at depth 2, found two prototype links above the current locals.
// Depth 0 is the running call itself.
bool VMVar_FindScopedArgument(VMExecState* state, int32_t id, int32_t index, VMArgumentCell* cell, int32_t* depth,
                              int32_t* argument)
{
    *argument = id & kVMArgumentScopeMask;
    *depth = (id >> kVMArgumentScopeDepthShift) & kVMArgumentScopeMask;
    *cell = VMArgumentCell{nullptr, nullptr, index};
    if (*depth == 0)
    {
        if (*argument < state->argumentCount && state->arguments != nullptr)
            cell->slot = &state->arguments[*argument];
        // Still true when the argument was not passed: the scope exists, and the null slot tells
        // the caller that the argument does not.
        return true;
    }
    ZkObjectBase* scope = state->locals;
    for (int32_t step = 0; step < *depth && scope != nullptr; ++step)
        scope = scope->prototype;
    if (scope == nullptr)
        return false;
    // The record and its arguments are checked before anything is indexed:
    // a scope of another shape is no argument scope.
    ZkObjectBase* record = ObjectOf(Variable_FindCell(scope, kVMArgumentScopeRecordMember));
    if (record == nullptr)
        return false;
    RValue* arguments = Variable_FindCell(record, kVMArgumentScopeArrayMember);
    if (arguments != nullptr && RValue_Kind(arguments) == kRValueArray)
    {
        // In the array form the slot is the cell of the whole array, so the argument number
        // becomes the index into it.
        cell->slot = arguments;
        cell->owner = record;
        cell->index = *argument;
        return true;
    }
    // The outer call's "Arguments" object: element A of its element store.
    ZkObjectBase* store = ElementStore_Of(record);
    if (store == nullptr)
        return false;
    cell->owner = store;
    cell->index = kArrayWholeValueIndex;
    // Here each argument has a cell of its own, hence the whole-value index. An argument past the
    // end leaves the slot null.
    if (store->slots != nullptr && *argument < store->slotCount)
        cell->slot = &store->slots[*argument];
    return true;
}

ZkObjectBase* VMVar_StaticStruct(VMExecState* state)
{
    return state->code != nullptr ? state->code->GetStaticStruct() : nullptr;
}

CInstance* VMVar_FirstInstanceOf(VMExecState* state, int32_t target)
{
    CWithIterator iterator;
    iterator.Init(target, state->self, state->other, false);
    return iterator.Current();
}

ZkObjectBase* VMVar_ResolveTarget(VMExecState* state, const RValue* target)
{
    if (ZkObjectBase* object = ObjectOf(target))
        return object;
    double number = 0.0;
    // The state is needed for numbers only; an object value has already been resolved without it.
    if (state == nullptr || !RValue_NumberOf(target, &number))
        return nullptr;
    // The cast drops the fraction, so -1.5 becomes -1 and means self.
    const auto code = static_cast<int32_t>(number);
    if (code == kVMScopeSelf)
        return state->self;
    if (code == kVMScopeOther)
        return state->other;
    // Negative codes other than self, other and all, such as -4, designate nothing.
    return code >= 0 || code == kVMScopeAll ? VMVar_FirstInstanceOf(state, code) : nullptr;
}

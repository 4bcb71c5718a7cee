// The data handlers preparation installs for the most frequent shapes: a
// value popped into a local, and a 32-bit integer widened to a real value.
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/VMVariables.h"

// "pop.v.v" into instance -7: the value goes straight into the locals slot.
ZK_VM_HANDLER(VM_OpPopToLocal)
{
    VMVarRefAccess ref;
    sp = VM_PopVarRef(word, VM_ReadWord(operand), sp, &ref);
    ref.scope = kVMScopeLocal;
    HeldValue value;
    value.value = VMStack_LoadValue(sp);
    sp += sizeof(RValue);
    ZkObjectBase* locals = state->locals;
    if (locals == nullptr)
        return sp;
    ArrayIndexError_Clear();
    GCRootScope root(locals);
    VMSlotOwnerScope owner(locals);
    RValue* cell = VMVar_LocalsCell(locals, ref.id, true);
    if (cell == nullptr || !Variable_SetSlot(cell, &value.value, locals, ref.index))
        VMVar_ReportFailedWrite(state, ref);
    return sp;
}

// "conv.i.v": the 4-byte integer on top becomes a 16-byte real in place.
ZK_VM_HANDLER(VM_OpWidenIntToReal)
{
    constexpr int32_t kGrowth = int32_t(sizeof(RValue) - sizeof(int32_t));
    sp = VM_EnsureStack(state, sp, kGrowth);
    const auto value = VMStack_Load<int32_t>(sp);
    sp -= kGrowth;
    VMStack_StoreValue(sp, RValue_MakeReal(double(value)));
    return sp;
}

// "popz" drops the top value by its type, releasing what it holds; handler
// 30/31 serves it and the 0xFF family, told apart by the opcode byte.
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/VMEnvInternal.h"

uint8_t* VM_Popz(uint32_t word, uint8_t* sp, VMExecState* state)
{
    const uint32_t type = VM_FirstType(word);
    const int32_t size = VM_StackSlotSizes[type];
    if (size == 0 || !VM_StackHolds(state, sp, size))
        return sp;
    if (type == kVMTypeVariable)
    {
        RValue value = VMStack_LoadValue(sp);
        sp += size;
        if (RValue_Kind(&value) == kRValueUnset)
            JS_ThrowReferenceError(kVMPopNullText);
        else
            RValue_DropRef(&value);
        return sp;
    }
    if (type == kVMTypeString)
        VM_StringSlot_Release(VMStack_Load<uint32_t>(sp));
    return sp + size;
}

ZK_VM_HANDLER(VM_OpPopzOrSpecial)
{
    if (VM_OpcodeByte(word) == kVMOpSpecial)
        return VM_Special(word, sp, state);
    return VM_Popz(word, sp, state);
}

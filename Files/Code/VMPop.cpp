// "pop" and "popv": the destination forms (a variable; a value popped before
// its reference), the stack rearrangement, and the delete and clearing forms.
#include "Files/Code/Array.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variables.h"

namespace
{

constexpr const char* kMalformedText = "Pop :: Execution Error - Instruction malformed";
constexpr const char* kValueTypeText = "Pop :: Execution Engine";
constexpr const char* kPopIndexText = "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)";
constexpr const char* kSetFailedText = "Pop :: Execution Error - Variable set failed %s - read only variable?";
// Second types of a variable destination that take no value.
constexpr uint32_t kPopDeleteType = kVMTypeNone;
constexpr uint32_t kPopClearType = kVMTypeUndefined;

// The reference and the target values a variable destination takes.
struct PopReference
{
    VMVarRefAccess ref;
    HeldValue target;
    HeldValue key;
};

uint8_t* PopReferenceOf(uint32_t word, uint8_t* sp, const uint8_t* operand, PopReference* out)
{
    if (VM_HasOperand(word))
        sp = VM_PopVarRef(word, VM_ReadWord(operand), sp, &out->ref);
    else
        out->ref = VMVarRefAccess{-1, kArrayWholeValueIndex, VM_Field16(word), false};
    const int32_t scope = out->ref.scope;
    if (scope == kVMScopeStackTarget || scope == kVMScopeStackTargetKey)
    {
        out->target.value = VMStack_LoadValue(sp);
        sp += sizeof(RValue);
    }
    if (scope == kVMScopeStackTargetKey)
    {
        out->key.value = VMStack_LoadValue(sp);
        sp += sizeof(RValue);
    }
    return sp;
}

// Pops a value of `type` into `out` (fresh); false for a type that holds no
// value a variable can take (its slot, if any, is dropped).
bool PopTypedValue(uint32_t type, uint32_t destination, uint8_t** sp, RValue* out)
{
    uint8_t* at = *sp;
    *sp += VM_StackSlotSizes[type];
    switch (type)
    {
    case kVMTypeDouble:
        *out = RValue_MakeReal(VMStack_Load<double>(at));
        return true;
    case kVMTypeInt:
        *out = RValue_MakeReal(VMStack_Load<int32_t>(at));
        return true;
    case kVMTypeLong:
    {
        const auto value = VMStack_Load<int64_t>(at);
        *out = destination == kVMTypeInt ? RValue_MakeReal(double(value)) : RValue_MakeInt64(value);
        return true;
    }
    case kVMTypeBool:
        *out = RValue_MakeBool(VMStack_Load<int32_t>(at) != 0);
        return true;
    case kVMTypeVariable:
        *out = VMStack_LoadValue(at);
        return true;
    case kVMTypeString:
        *out = RValue_MakeKind(kRValueString);
        out->pString = VM_StringSlot_Take(VMStack_Load<uint32_t>(at));
        return true;
    default:
        return false;
    }
}

void Assign(VMExecState* state, PopReference* reference, RValue* value)
{
    if (!VMVar_Write(state, reference->ref, &reference->target.value, &reference->key.value, value))
        VMVar_ReportFailedWrite(state, reference->ref);
}

uint8_t* PopIntoVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* state)
{
    const uint32_t valueType = VM_SecondType(word);
    PopReference reference;
    sp = PopReferenceOf(word, sp, operand, &reference);
    if (valueType == kPopDeleteType)
        return VM_PopDelete(state, sp, &reference.ref, &reference.target.value, &reference.key.value);
    HeldValue value;
    if (valueType == kPopClearType)
        value.value = RValue_MakeKind(reference.ref.scope == kVMScopeLocalsChain ? kRValueUndefined : kRValueUnset);
    else if (!PopTypedValue(valueType, kVMTypeVariable, &sp, &value.value))
    {
        VM_ReportError(state, kValueTypeText);
        return sp;
    }
    Assign(state, &reference, &value.value);
    return sp;
}

uint8_t* PopValueFirst(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* state)
{
    HeldValue value;
    if (!PopTypedValue(VM_SecondType(word), kVMTypeInt, &sp, &value.value))
    {
        VM_ReportError(state, kValueTypeText);
        return sp;
    }
    PopReference reference;
    sp = PopReferenceOf(word, sp, operand, &reference);
    Assign(state, &reference, &value.value);
    return sp;
}

// The top slot (of the second type's size) moves the low byte of the field
// (signed) times 4 bytes further down; the bytes it passes move up by its
// size. Then the stack pointer moves by bits 8-15 of the field times 4.
uint8_t* Rearrange(uint32_t word, uint8_t* sp, VMExecState* state)
{
    const int32_t size = VM_StackSlotSizes[VM_SecondType(word)];
    const int32_t distance = static_cast<int8_t>(word & 0xFFu) * 4;
    const int32_t move = static_cast<int8_t>((word >> 8) & 0xFFu) * 4;
    const uint8_t* end = state->stackBlock + state->stackSize;
    if (distance < 0 || sp + size + distance > end || sp + move > end || sp + move < state->stackBlock)
    {
        VM_ReportError(state, kMalformedText);
        return sp;
    }
    uint8_t saved[sizeof(RValue)];
    std::memcpy(saved, sp, size_t(size));
    std::memmove(sp, sp + size, size_t(distance));
    std::memcpy(sp + distance, saved, size_t(size));
    return sp + move;
}

} // namespace

void VMVar_ReportFailedWrite(VMExecState* state, const VMVarRefAccess& ref)
{
    if (g_ArrayIndexError.flag != 0)
    {
        const ArrayIndexError error = g_ArrayIndexError;
        ArrayIndexError_Clear();
        VM_ReportError(state, kPopIndexText, error.index, error.length, ref.scope, VMVar_Name(ref.id), ref.id,
                       ref.index);
        return;
    }
    VM_ReportError(state, kSetFailedText, VMVar_Name(ref.id));
}

ZK_VM_HANDLER(VM_OpPop)
{
    switch (VM_FirstType(word))
    {
    case kVMTypeVariable:
        return PopIntoVariable(word, sp, operand, state);
    case kVMTypeInt:
        return PopValueFirst(word, sp, operand, state);
    case kVMTypeImmediate:
        return Rearrange(word, sp, state);
    default:
        VM_ReportError(state, kMalformedText);
        return sp;
    }
}

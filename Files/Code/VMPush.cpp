// "push" of constants, "push.l", "push.g", "push.b" and "push.i".
#include "Files/Code/VMPush.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variables.h"

#include <cstring>

namespace
{

// Each handler puts one value on a stack that grows downward: make room, lower sp, store at the
// new top. Constants come from the operand bytes, the string table or the instruction word itself;
// locals and globals are looked up by the id in the operand and pushed as copies; built-ins are
// read through the getter of their row. Callers must go on with the returned sp, since making room
// can move the stack to another block.
constexpr const char* kLocalNotSetText = "local variable %s(%d) not set before reading it.";
constexpr const char* kGlobalNotSetText = "global variable name '%s' index (%d) not set before reading it.";
constexpr const char* kBuiltinRangeText = "DoPushBuiltin :: variable index is out of range %d max is %d";

// A new string record holding a copy of string-table entry `index`; null
// for an entry without text.
SharedString* StringTableCopy(int32_t index)
{
    const char* text = VM_StringText(index);
    if (text == nullptr)
        return nullptr;
    RValue value;
    RValue_InitString(&value, text);
    // `value` is a plain RValue and is not dropped here, so the reference to the new record passes
    // to the caller.
    return RValue_Kind(&value) == kRValueString ? value.pString : nullptr;
}

// The size of T is the size of the slot. The bits are stored as they are, so a reference inside
// `value` changes hands without being counted.
template <typename T> uint8_t* PushRaw(uint8_t* sp, VMExecState* state, const T& value)
{
    sp = VM_EnsureStack(state, sp, sizeof(T));
    sp -= sizeof(T);
    VMStack_Store(sp, value);
    return sp;
}

uint8_t* PushOperandBytes(uint8_t* sp, VMExecState* state, const uint8_t* operand, int32_t bytes)
{
    sp = VM_EnsureStack(state, sp, bytes);
    sp -= bytes;
    std::memcpy(sp, operand, size_t(bytes));
    return sp;
}

// A 16-byte copy of `cell`; undefined for none or an unset one (reached
// only while errors are suppressed).
uint8_t* PushCopy(uint8_t* sp, VMExecState* state, const RValue* cell)
{
    RValue copy = RValue_MakeUndefined();
    if (cell != nullptr && RValue_Kind(cell) != kRValueUnset)
        RValue_CopyFresh(&copy, cell);
    return PushRaw(sp, state, copy);
}

// The bits outside the mask belong to the rest of the reference and must not reach a lookup by id.
int32_t OperandId(const uint8_t* operand)
{
    return static_cast<int32_t>(VM_ReadWord(operand) & kVMVarIdMask);
}

} // namespace

ZK_VM_HANDLER(VM_OpPush)
{
    // "pushv" carries its variable id in the word, so it is split off before the type field is
    // used.
    if (VM_OpcodeByte(word) == kVMOpPushv)
        return VM_PushVariable(word, sp, operand, state);
    switch (VM_FirstType(word))
    {
    case kVMTypeDouble:
    case kVMTypeLong:
        return PushOperandBytes(sp, state, operand, 8);
    case kVMTypeFloat:
    case kVMTypeInt:
    case kVMTypeBool:
        return PushOperandBytes(sp, state, operand, 4);
    case kVMTypeString:
        // Room first: the handle owns a new reference from the moment it exists.
        sp = VM_EnsureStack(state, sp, sizeof(uint32_t));
        // An entry without text still pushes 4 bytes: the null record becomes kVMNullStringSlot.
        return PushRaw(sp, state, VM_StringSlot_Put(StringTableCopy(VMStack_Load<int32_t>(operand))));
    case kVMTypeDynString:
        // The runtime text table is empty: every entry is null.
        return PushRaw(sp, state, kVMNullStringSlot);
    case kVMTypeImmediate:
        return PushRaw(sp, state, VM_Field16(word));
    case kVMTypeVariable:
        return VM_PushVariable(word, sp, operand, state);
    default:
        return sp;
    }
}

ZK_VM_HANDLER(VM_OpPushLocal)
{
    const int32_t id = OperandId(operand);
    const RValue* cell = VMVar_LocalsCell(state->locals, id, false);
    if (cell == nullptr || RValue_Kind(cell) == kRValueUnset)
        VM_ReportError(state, kLocalNotSetText, VMVar_Name(id), id);
    return PushCopy(sp, state, cell);
}

ZK_VM_HANDLER(VM_OpPushGlobal)
{
    const int32_t id = OperandId(operand);
    ZkObjectBase* global = g_pGlobalObject;
    // A missing global object is treated like a variable that was never set.
    const RValue* cell = global != nullptr ? Variable_FindCell(global, id) : nullptr;
    if (cell == nullptr || RValue_Kind(cell) == kRValueUnset)
        VM_ReportError(state, kGlobalNotSetText, VMVar_Name(id), id);
    return PushCopy(sp, state, cell);
}

ZK_VM_HANDLER(VM_OpPushBuiltin)
{
    const int32_t id = OperandId(operand);
    const int32_t rows = BuiltinVariable_Count();
    HeldValue value;
    value.value = RValue_MakeKind(kRValueUnset);
    if (id >= rows)
        VM_ReportError(state, kBuiltinRangeText, id, rows);
    else if (const BuiltinVariableRecord* row = BuiltinVariable_Row(id); row != nullptr && row->getter != nullptr)
        row->getter(nullptr, kArrayWholeValueIndex, &value.value);
    sp = PushRaw(sp, state, value.value);
    // The stack slot now owns the reference; clearing the holder keeps its cleanup from dropping
    // it as well.
    value.value = RValue_MakeUndefined();
    return sp;
}

ZK_VM_HANDLER(VM_OpPushImmediate)
{
    return PushRaw(sp, state, VM_Field16(word));
}

// The byte-code verifier. Byte code comes from a file and the handlers trust
// it, so nothing runs before its buffer has been walked once here: the walk
// ends exactly at the length; every branch and with-block offset lands on the
// start of an instruction (or the end); every opcode byte is in the table and
// its type fields fit its form; string indexes lie below the string table's
// count; call ids name a built-in, a script, the script-from-argument id or
// an extension; "push.b" ids lie below the built-in variable rows; 0xFF
// sub-codes are -1 to -10 (the break word, sub-code 0, is only ever planted
// by a debugger: in the data it would run itself again without end).
#include "Files/Code/VM.h"

#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/VMOpcodeInfo.h"
#include "Files/Code/Variables.h"

#include <vector>

namespace
{

constexpr int32_t kWordBytes = 4;
constexpr int32_t kSpecialLowest = kVMSpecialIsNullish;
constexpr int32_t kSpecialHighest = kVMSpecialChkIndex;
constexpr uint32_t kSetKindLowest = 1;
constexpr uint32_t kPopEnvMarkShift = 16;
constexpr uint32_t kPopEnvMarkMask = 0xFFu;

int32_t OperandInt(const uint8_t* operand)
{
    int32_t value;
    std::memcpy(&value, operand, sizeof(value));
    return value;
}

bool CallIdNamesFunction(int32_t id)
{
    if (id < 0)
        return false;
    if (id < kFunctionIdBuiltinLimit)
        return id < Builtin_Count();
    if (id < kFunctionIdScriptFromArgument)
        return id - kVMScriptIdBase < Script_Count();
    // The script-from-argument id, and extension ids, which the extension
    // layer checks when it is called.
    return true;
}

bool StringIndexValid(int32_t index)
{
    return index >= 0 && index < VM_StringCount();
}

// "pop" and "popv": the value types that may follow each destination type.
bool PopTypesFit(uint32_t destination, uint32_t value)
{
    if (destination == kVMTypeImmediate)
        return VM_TypeAllowed(kVMSlotTypes, value);
    VMTypeSet values = kVMSlotTypes & ~VM_TypeBit(kVMTypeFloat);
    if (destination == kVMTypeVariable)
        values |= VM_TypeBit(kVMTypeNone) | VM_TypeBit(kVMTypeUndefined);
    return VM_TypeAllowed(values, value);
}

// The checks of one instruction that need nothing but its own bytes.
bool InstructionFits(uint32_t word, const uint8_t* operand)
{
    const uint32_t opcode = VM_OpcodeByte(word);
    const VMOpcodeInfo* info = VM_FindOpcode(opcode);
    if (info == nullptr)
        return false;
    const uint32_t first = VM_FirstType(word);
    if (!VM_IsBranchOpcode(opcode) &&
        (!VM_TypeAllowed(info->firstTypes, first) || !VM_TypeAllowed(info->secondTypes, VM_SecondType(word))))
        return false;
    switch (opcode)
    {
    case kVMOpPop:
    case kVMOpPopv:
        return PopTypesFit(first, VM_SecondType(word));
    case kVMOpSet:
        return VM_Mode(word) >= kSetKindLowest;
    case kVMOpPush:
        return first != kVMTypeString || StringIndexValid(OperandInt(operand));
    case kVMOpPushB:
        return static_cast<int32_t>(OperandInt(operand) & kVMVarIdMask) < BuiltinVariable_Count();
    case kVMOpCall:
        return CallIdNamesFunction(OperandInt(operand));
    case kVMOpSpecial:
        return VM_Field16(word) >= kSpecialLowest && VM_Field16(word) <= kSpecialHighest;
    default:
        return true;
    }
}

bool IsPopEnvExit(uint32_t word)
{
    return VM_OpcodeByte(word) == kVMOpPopEnv && ((word >> kPopEnvMarkShift) & kPopEnvMarkMask) == kVMPopEnvExitMark;
}

// One walk over a buffer: the instruction starts it met (one flag per word,
// plus the end) and the first instruction that failed its own checks.
struct Walk
{
    const uint8_t* code;
    int32_t length;
    std::vector<uint8_t> starts;
    int32_t firstBad;
};

void Walk_Instructions(Walk* walk)
{
    int32_t position = 0;
    while (position < walk->length)
    {
        if (walk->length - position < kWordBytes)
            break;
        const uint32_t word = VM_CodeWord(walk->code + position);
        const int32_t size = VM_InstructionLength(word);
        if (size > walk->length - position || !InstructionFits(word, walk->code + position + kWordBytes))
            break;
        walk->starts[position / kWordBytes] = 1;
        position += size;
    }
    if (position < walk->length)
        walk->firstBad = position;
    else
        walk->starts[walk->length / kWordBytes] = 1;
}

// Whether a jump target is the start of an instruction or the end; targets
// past a failure point the walk never reached are left to that failure.
bool TargetLands(const Walk& walk, int64_t target)
{
    if (target < 0 || target > walk.length || target % kWordBytes != 0)
        return false;
    if (target >= walk.firstBad)
        return true;
    return walk.starts[static_cast<size_t>(target / kWordBytes)] != 0;
}

int32_t Walk_FirstBadBranch(const Walk& walk)
{
    const int32_t end = walk.firstBad;
    for (int32_t position = 0; position < end;)
    {
        const uint32_t word = VM_CodeWord(walk.code + position);
        if (VM_IsBranchOpcode(VM_OpcodeByte(word)) && !IsPopEnvExit(word) &&
            !TargetLands(walk, int64_t(position) + VM_BranchByteOffset(word)))
            return position;
        position += VM_InstructionLength(word);
    }
    return end;
}

} // namespace

bool VM_VerifyBuffer(const VMBuffer* buffer, int32_t* badPosition)
{
    int32_t bad = 0;
    if (buffer != nullptr && buffer->length == 0)
        return true;
    if (buffer != nullptr && buffer->length > 0 && buffer->code != nullptr)
    {
        Walk walk = {buffer->code, buffer->length, {}, buffer->length};
        walk.starts.assign(static_cast<size_t>(buffer->length / kWordBytes) + 1, 0);
        Walk_Instructions(&walk);
        bad = Walk_FirstBadBranch(walk);
        if (bad == buffer->length)
            return true;
    }
    if (badPosition != nullptr)
        *badPosition = bad;
    return false;
}

// The opcode table, the mnemonics of the 0xFF family and the type suffixes.
#include "Files/Code/VMOpcodeInfo.h"

#include "Files/Code/VM.h"

#include <iterator>

namespace
{

// Names opcode bytes and type codes, and tells which types an instruction's two type fields may
// hold, using constant tables alone. VM_FindOpcode searches the opcode table and gives null for a
// byte that is not listed. VM_OpcodeName builds on it, except for the kVMOpSpecial byte, whose
// name depends on the 16-bit field of the whole word. VM_TypeSuffix is a plain index by type code.
constexpr VMTypeSet kIntOrVariable = VM_TypeBit(kVMTypeInt) | VM_TypeBit(kVMTypeVariable);
constexpr VMTypeSet kVariable = VM_TypeBit(kVMTypeVariable);
// "pop" writes a variable (5), an integer-typed variable form (2) or
// rearranges the stack (15); which value types may follow is the verifier's.
constexpr VMTypeSet kPopDestinations = VM_TypeBit(kVMTypeInt) | kVariable | VM_TypeBit(kVMTypeImmediate);
// "push" constants carry an operand of types 0 to 7, or the 16-bit field.
constexpr VMTypeSet kPushTypes = 0xFFu | VM_TypeBit(kVMTypeImmediate);

// Each row holds the opcode byte, its mnemonic and the types allowed in the first and second
// field. Rows need no order, but the search stops at the first match, so a byte must be listed
// once. Mnemonics are not unique: two opcodes print as "call". Operators with a single operand,
// such as "neg" and "not", leave the second field open.
const VMOpcodeInfo kOpcodes[] = {
    {kVMOpPopv, "popv", kPopDestinations, kVMAnyType},
    {kVMOpConv, "conv", kVMSlotOrUndefinedTypes, kVMSlotTypes},
    {kVMOpMul, "mul", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpDiv, "div", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpRem, "rem", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpMod, "mod", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpAdd, "add", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpSub, "sub", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpAnd, "and", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpOr, "or", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpXor, "xor", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpNeg, "neg", kVMSlotOrUndefinedTypes, kVMAnyType},
    {kVMOpNot, "not", kVMSlotOrUndefinedTypes, kVMAnyType},
    {kVMOpShl, "shl", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpShr, "shr", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpSet, "set", kVMSlotOrUndefinedTypes, kVMSlotOrUndefinedTypes},
    {kVMOpPop, "pop", kPopDestinations, kVMAnyType},
    {kVMOpPushv, "pushv", kVMAnyType, kVMAnyType},
    {kVMOpPushI, "push.i", kVMAnyType, kVMAnyType},
    {kVMOpDup, "dup", kVMSlotTypes, kVMAnyType},
    {kVMOpCallv, "call", kVMAnyType, kVMAnyType},
    {kVMOpRet, "ret", kVMAnyType, kVMAnyType},
    {kVMOpExit, "exit", kVMAnyType, kVMAnyType},
    {kVMOpPopz, "popz", kVMAnyType, kVMAnyType},
    {kVMOpB, "b", kVMAnyType, kVMAnyType},
    {kVMOpBt, "bt", kVMAnyType, kVMAnyType},
    {kVMOpBf, "bf", kVMAnyType, kVMAnyType},
    {kVMOpPushEnv, "pushenv", kVMAnyType, kVMAnyType},
    {kVMOpPopEnv, "popenv", kVMAnyType, kVMAnyType},
    {kVMOpPush, "push", kPushTypes, kVMAnyType},
    {kVMOpPushL, "push.l", kVariable, kVMAnyType},
    {kVMOpPushG, "push.g", kVariable, kVMAnyType},
    {kVMOpPushB, "push.b", kVariable, kVMAnyType},
    {kVMOpCall, "call", kIntOrVariable, kVMAnyType},
    {kVMOpSpecial, "break", kVMAnyType, kVMAnyType},
};

// The 0xFF family's mnemonics by negated sub-code (-1 to -9).
const char* const kSpecialNames[] = {"chkindex",   "pushaf",    "popaf",    "pushac",     "setowner",
                                     "isstaticok", "setstatic", "savearef", "restorearef"};

// The position is the type code, so entries cannot be moved: ".i" is at 2, ".v" at 5, ".u" at 9
// and ".e" at 15, with places 10 to 14 kept between them.
const char* const kTypeSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                       ".~", ".u", "",   "",   "",   "",   "",   ".e"};

} // namespace

const VMOpcodeInfo* VM_FindOpcode(uint32_t opcodeByte)
{
    for (const VMOpcodeInfo& info : kOpcodes)
    {
        if (info.opcode == opcodeByte)
            return &info;
    }
    return nullptr;
}

const char* VM_OpcodeName(uint32_t opcodeByte, uint32_t word)
{
    if (opcodeByte == kVMOpSpecial)
    {
        // Sub-code -1 gives index 0, "chkindex", and -9 gives 8, "restorearef". Sub-code 0 gives
        // -1 and -10 gives 9; both fall outside the names and print as "break".
        const int32_t index = -VM_Field16(word) - 1;
        if (index >= 0 && index < static_cast<int32_t>(std::size(kSpecialNames)))
            return kSpecialNames[index];
        return "break";
    }
    const VMOpcodeInfo* info = VM_FindOpcode(opcodeByte);
    // A byte outside the table still gets a text, so the result can be printed without a null
    // check.
    return info != nullptr ? info->mnemonic : "unknown";
}

const char* VM_TypeSuffix(uint32_t type)
{
    // Only the type bits choose the entry, so bits above them in the argument do no harm.
    return kTypeSuffixes[type & kVMTypeMask];
}

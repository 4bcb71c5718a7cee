// Typed bitwise operators and shifts: and, or, xor, shl, shr.
#include "Files/Code/RuntimeError.h"
#include "Files/Code/VMOps.h"
#include "Files/Code/VMOpsDynamic.h"

namespace
{

enum class Logic
{
    And,
    Or,
    Xor,
};

// Works on 64 bits for both widths: 32-bit operands are sign-extended on the way in, and LogicOp
// cuts their result back to 32 bits.
int64_t Combine(Logic logic, int64_t a, int64_t b)
{
    switch (logic)
    {
    case Logic::And:
        return a & b;
    case Logic::Or:
        return a | b;
    case Logic::Xor:
        return a ^ b;
    }
    return 0;
}

// A bool met with a real: "and" takes the 32-bit integer it holds, "or" only
// its bit 0 when it is 1.
int64_t BoolBits(Logic logic, const VMOperand& operand)
{
    // A bool slot holding 2 therefore counts as 2 under "and" but as 0 under "or".
    if (logic == Logic::Or)
        return operand.i32 == 1 ? 1 : 0;
    return operand.i32;
}

bool LogicOp(Logic logic, const char* error, VMOperand& left, VMOperand& right, VMResult* out, VMExecState* state)
{
    uint32_t pair = VMOp_Pair(left, right);
    bool mixedBool = logic != Logic::Xor && (pair == 0x04 || pair == 0x40);
    // Two bools meet as truth values, not bit by bit: 2 and 1 are both true and give true, where 2
    // & 1 would be 0.
    if (pair == 0x44)
    {
        bool l = left.i32 != 0;
        bool r = right.i32 != 0;
        *out = VMResult_Bool(logic == Logic::And ? (l && r) : logic == Logic::Or ? (l || r) : (l != r));
    }
    else if (mixedBool)
    {
        // Only the bool side goes through BoolBits; the other is read as a 64-bit integer. Xor
        // does not get here, since mixedBool leaves it out.
        int64_t l = pair == 0x40 ? BoolBits(logic, left) : VMOp_Int64(left);
        int64_t r = pair == 0x04 ? BoolBits(logic, right) : VMOp_Int64(right);
        *out = VMResult_Real(double(Combine(logic, l, r)));
    }
    else if (VMOp_IsRealPair(pair))
        *out = VMResult_Real(double(Combine(logic, VMOp_Int64(left), VMOp_Int64(right))));
    else if (pair == 0x22)
        *out = VMResult_Int32(int32_t(Combine(logic, left.i32, right.i32)));
    else if (VMOp_IsInt64Pair(pair))
        *out = VMResult_Int64(Combine(logic, VMOp_Int64(left), VMOp_Int64(right)));
    else
    {
        // The text goes in as an argument, so a % in it would not be read as a format.
        VM_ReportError(state, "%s", error);
        return false;
    }
    return true;
}

bool AndOp(VMOperand& left, VMOperand& right, uint32_t, VMResult* out, VMExecState* state)
{
    return LogicOp(Logic::And, "DoAnd :: Execution Error", left, right, out, state);
}
bool OrOp(VMOperand& left, VMOperand& right, uint32_t, VMResult* out, VMExecState* state)
{
    return LogicOp(Logic::Or, "DoOr :: Execution Error", left, right, out, state);
}
bool XorOp(VMOperand& left, VMOperand& right, uint32_t, VMResult* out, VMExecState* state)
{
    return LogicOp(Logic::Xor, "DoXor :: Execution Error", left, right, out, state);
}

// The shift count: only the low 8 bits of the right operand count.
uint32_t ShiftCount(const VMOperand& right)
{
    // The mask works on the unsigned pattern, so 257 gives 1 and -1 gives 255, which is past
    // either width.
    if (right.type == kVMTypeDouble)
        return uint32_t(uint64_t(VMOp_TruncInt64(right.real))) & 0xFFu;
    return uint32_t(uint64_t(VMOp_Int64(right))) & 0xFFu;
}

uint32_t Shl32(uint32_t value, uint32_t count)
{
    // C++ leaves a shift by the full width or more undefined, so such counts are given 0 directly.
    return count >= 32 ? 0u : value << count;
}
uint64_t Shl64(uint64_t value, uint32_t count)
{
    return count >= 64 ? 0u : value << count;
}
// Arithmetic shifts; past the width only the sign fill is left.
uint32_t Sar32(int32_t value, uint32_t count)
{
    // Capping the count keeps the shift defined: -8 by 40 is shifted by 31 and gives -1, while 8
    // by 40 gives 0.
    return uint32_t(value >> (count >= 32 ? 31 : count));
}
uint64_t Sar64(int64_t value, uint32_t count)
{
    return uint64_t(value >> (count >= 64 ? 63 : count));
}

bool ShlOp(VMOperand& left, VMOperand& right, uint32_t, VMResult* out, VMExecState* state)
{
    uint32_t pair = VMOp_Pair(left, right);
    uint32_t count = ShiftCount(right);
    // An integer with a real count keeps its 32-bit width though the result is a real: 1 by 32.0
    // gives 0.0, while 1.0 by 32.0 is shifted in 64 bits and gives 4294967296.0.
    if (pair == 0x20)
        *out = VMResult_Real(double(int32_t(Shl32(uint32_t(left.i32), count))));
    else if (VMOp_IsRealPair(pair))
        *out = VMResult_Real(double(int64_t(Shl64(uint64_t(VMOp_Int64(left)), count))));
    else if (pair == 0x22)
        *out = VMResult_Int32(int32_t(Shl32(uint32_t(left.i32), count)));
    else if (VMOp_IsInt64Pair(pair))
        *out = VMResult_Int64(int64_t(Shl64(uint64_t(VMOp_Int64(left)), count)));
    else
    {
        VM_ReportError(state, "DoShl :: Execution Error");
        return false;
    }
    return true;
}

// Bit 15 of the word masks the shifted pattern's top bit away.
struct ShrMask
{
    // The first mask goes with 32-bit shifts, the second with 64-bit ones.
    uint32_t low;
    uint64_t wide;
};

ShrMask MaskOf(uint32_t word)
{
    // The count plays no part in the mask: -8 by 1 is 0xFFFFFFFC after the shift and 0x7FFFFFFC,
    // or 2147483644, after the mask. Without bit 15 both masks keep every bit.
    if (word & 0x8000u)
        return {0x7FFFFFFFu, 0x7FFFFFFFFFFFFFFFull};
    return {0xFFFFFFFFu, ~0ull};
}

bool ShrOp(VMOperand& left, VMOperand& right, uint32_t word, VMResult* out, VMExecState* state)
{
    ShrMask mask = MaskOf(word);
    uint32_t pair = VMOp_Pair(left, right);
    uint32_t count = ShiftCount(right);
    if (pair == 0x20)
        *out = VMResult_Real(double(Sar32(left.i32, count) & mask.low));
    else if (VMOp_IsRealPair(pair))
        *out = VMResult_Real(double(Sar64(VMOp_Int64(left), count) & mask.wide));
    else if (pair == 0x22)
        *out = VMResult_Int32(int32_t(Sar32(left.i32, count) & mask.low));
    else if (VMOp_IsInt64Pair(pair))
        *out = VMResult_Int64(int64_t(Sar64(VMOp_Int64(left), count) & mask.wide));
    else
    {
        VM_ReportError(state, "DoShr :: Execution Error");
        return false;
    }
    return true;
}

const VMBinaryOp kAnd = {"DoAnd", VMKindStyle::Sided, true, false, AndOp};
const VMBinaryOp kOr = {"DoOr", VMKindStyle::Sided, true, false, OrOp};
const VMBinaryOp kXor = {"DoXor", VMKindStyle::Sided, true, false, XorOp};
const VMBinaryOp kShl = {"DoShl", VMKindStyle::ShlSided, true, false, ShlOp};
const VMBinaryOp kShr = {"DoShr", VMKindStyle::Sided, true, false, ShrOp};

} // namespace

ZK_VM_HANDLER(DoAnd)
{
    // Every mode but 0 goes to the dynamic operator, which converts the operands itself and gives
    // a real.
    if (VM_Mode(word) != 0)
        return VMDyn_Bitwise(word, sp, state, VMDynBitwise::And);
    return VMOp_RunTyped(word, sp, state, kAnd);
}

ZK_VM_HANDLER(DoOr)
{
    if (VM_Mode(word) != 0)
        return VMDyn_Bitwise(word, sp, state, VMDynBitwise::Or);
    return VMOp_RunTyped(word, sp, state, kOr);
}

ZK_VM_HANDLER(DoXor)
{
    if (VM_Mode(word) != 0)
        return VMDyn_Bitwise(word, sp, state, VMDynBitwise::Xor);
    return VMOp_RunTyped(word, sp, state, kXor);
}

ZK_VM_HANDLER(DoShl)
{
    // The two paths treat large counts differently: 33 shifts a 32-bit integer out to 0 on the
    // typed path but counts as 1 on the dynamic one.
    if (VM_Mode(word) != 0)
        return VMDyn_Bitwise(word, sp, state, VMDynBitwise::Shl);
    return VMOp_RunTyped(word, sp, state, kShl);
}

ZK_VM_HANDLER(DoShr)
{
    // Bit 15 of the word matters on both paths: ShrOp masks the top bit with it, while
    // VMDyn_Bitwise shifts an unsigned value.
    if (VM_Mode(word) != 0)
        return VMDyn_Bitwise(word, sp, state, VMDynBitwise::Shr);
    return VMOp_RunTyped(word, sp, state, kShr);
}

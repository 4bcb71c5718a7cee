// Typed arithmetic: add, sub, mul, div, rem and mod.
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StringParse.h"
#include "Files/Code/VMOps.h"
#include "Files/Code/VMOpsDynamic.h"

#include <cmath>
#include <cstring>

namespace
{

// The sum is done on unsigned values because signed overflow is undefined in C++. It wraps modulo
// 2^64: the largest int64_t plus 1 gives the smallest.
int64_t WrapAdd64(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) + uint64_t(b));
}
int64_t WrapMul64(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) * uint64_t(b));
}
// Quotients and remainders truncate toward zero; the most negative value by
// -1 wraps to itself (remainder 0).
int64_t Quot64(int64_t a, int64_t b)
{
    // Division by -1 is done as 0 - a, since the smallest int64_t divided by -1 overflows, which
    // is undefined. The caller must have turned away a b of 0.
    return b == -1 ? VMOp_WrapSub64(0, a) : a / b;
}
int32_t Quot32(int32_t a, int32_t b)
{
    return b == -1 ? VMOp_WrapSub32(0, a) : a / b;
}
int64_t Rem64(int64_t a, int64_t b)
{
    // Every whole number leaves 0 against -1, so the shortcut changes no result and keeps the
    // overflowing case away from the % operator.
    return b == -1 ? 0 : a % b;
}
int32_t Rem32(int32_t a, int32_t b)
{
    return b == -1 ? 0 : a % b;
}

int64_t ReadInt64Text(const VMOperand& operand)
{
    bool failed = false;
    return String_ToInt64(operand.Text(), true, &failed);
}

bool AddOp(VMOperand& left, VMOperand& right, uint32_t, VMResult* out, VMExecState* state)
{
    // The pair code holds the left type in its high four bits and the right type in its low four:
    // 0x26 is a 32-bit integer on the left and a text on the right.
    uint32_t pair = VMOp_Pair(left, right);
    switch (pair)
    {
    // Only the whole part of the text's number is added, cut to 32 bits: 1.5 + "2.9" gives 1.5 + 2
    // = 3.5.
    case 0x06:
    {
        bool failed = false;
        double x = String_ToReal(right.Text(), true, &failed);
        *out = VMResult_Real(left.real + double(VMOp_TruncInt32(x)));
        return true;
    }
    case 0x22:
        *out = VMResult_Int32(VMOp_WrapAdd32(left.i32, right.i32));
        return true;
    // The text is read as 64 bits and its low 32 are kept before the wrapping sum: 5 +
    // "4294967297" becomes 5 + 1 = 6.
    case 0x26:
        *out = VMResult_Int32(VMOp_WrapAdd32(left.i32, int32_t(uint32_t(uint64_t(ReadInt64Text(right))))));
        return true;
    case 0x36:
        *out = VMResult_Int64(WrapAdd64(left.i64, ReadInt64Text(right)));
        return true;
    // The joined buffer is freed here only after VMResult_String has made its own record from it;
    // a null buffer gives the empty text.
    case 0x66:
    {
        char* text = String_Concat(left.Text(), right.Text());
        *out = VMResult_String(text != nullptr ? text : "");
        Code_MemFree(text);
        return true;
    }
    default:
        break;
    }
    if (VMOp_IsRealPair(pair))
        *out = VMResult_Real(VMOp_Real(left) + VMOp_Real(right));
    else if (VMOp_IsInt64Pair(pair))
        *out = VMResult_Int64(WrapAdd64(VMOp_Int64(left), VMOp_Int64(right)));
    else
    {
        VM_ReportError(state, "DoAdd :: Execution Error");
        return false;
    }
    return true;
}

bool SubOp(VMOperand& left, VMOperand& right, uint32_t, VMResult* out, VMExecState* state)
{
    uint32_t pair = VMOp_Pair(left, right);
    if (VMOp_IsRealPair(pair))
        *out = VMResult_Real(VMOp_Real(left) - VMOp_Real(right));
    else if (pair == 0x22)
        *out = VMResult_Int32(VMOp_WrapSub32(left.i32, right.i32));
    else if (VMOp_IsInt64Pair(pair))
        *out = VMResult_Int64(VMOp_WrapSub64(VMOp_Int64(left), VMOp_Int64(right)));
    else
    {
        VM_ReportError(state, "DoSub:: Execution Error");
        return false;
    }
    return true;
}

// The right-hand text `count` times (the run-time's repetition: a count of 0
// or less gives the empty text); the empty text when no memory is left.
VMResult Repeat(const VMOperand& count, const VMOperand& text)
{
    // The value goes in as the count and comes back as the repeated text, so another kind after
    // the call means there is no text to hand on.
    HeldValue times;
    times.value = count.type == kVMTypeInt ? RValue_MakeInt32(count.i32) : RValue_MakeReal(count.real);
    RValue piece = RValue_MakeKind(kRValueString);
    piece.pString = text.string; // borrowed: the operand keeps its reference
    RValue_RepeatString(&times.value, &piece);
    if (RValue_Kind(&times.value) != kRValueString)
        return VMResult_String("");
    // The record's reference moves into the result. The held value is then set to undefined so
    // that it does not release what the result now owns.
    VMResult result;
    result.type = kVMTypeString;
    result.string = times.value.pString;
    times.value = RValue_MakeUndefined();
    return result;
}

bool MulOp(VMOperand& left, VMOperand& right, uint32_t, VMResult* out, VMExecState* state)
{
    uint32_t pair = VMOp_Pair(left, right);
    // A text is repeated only with the count on the left, as a real or a 32-bit integer: 3 * "ab"
    // gives "ababab".
    if (pair == 0x06 || pair == 0x26)
        *out = Repeat(left, right);
    else if (VMOp_IsRealPair(pair))
        *out = VMResult_Real(VMOp_Real(left) * VMOp_Real(right));
    else if (pair == 0x22)
        *out = VMResult_Int32(VMOp_WrapMul32(left.i32, right.i32));
    else if (VMOp_IsInt64Pair(pair))
        *out = VMResult_Int64(WrapMul64(VMOp_Int64(left), VMOp_Int64(right)));
    else
    {
        VM_ReportError(state, "DoMul :: Execution Error");
        return false;
    }
    return true;
}

bool DivOp(VMOperand& left, VMOperand& right, uint32_t, VMResult* out, VMExecState* state)
{
    uint32_t pair = VMOp_Pair(left, right);
    // Real division has no zero check: under IEEE 754, 1.0 / 0.0 is infinity and 0.0 / 0.0 is NaN.
    // Integer division by 0 is undefined, so integer pairs go on to the check below.
    if (VMOp_IsRealPair(pair))
    {
        *out = VMResult_Real(VMOp_Real(left) / VMOp_Real(right));
        return true;
    }
    if (pair != 0x22 && !VMOp_IsInt64Pair(pair))
    {
        VM_ReportError(state, "DoDiv :: Execution Error");
        return false;
    }
    int64_t divisor = VMOp_Int64(right);
    if (divisor == 0)
    {
        VM_ReportError(state, "DoDiv :: Divide by zero");
        return false;
    }
    if (pair == 0x22)
        *out = VMResult_Int32(Quot32(left.i32, right.i32));
    else
        *out = VMResult_Int64(Quot64(VMOp_Int64(left), divisor));
    return true;
}

// A real divisor below 1 in magnitude counts as zero.
bool RemDivisorZero(const VMOperand& right)
{
    // RemOp divides by the whole part of a real divisor, so 0.5 would become 0; the test is made
    // on the cut value.
    if (right.type == kVMTypeDouble)
        return VMOp_TruncInt32(std::fabs(right.real)) == 0;
    return VMOp_Int64(right) == 0;
}

// Gives the whole quotient, not what is left over: 7 and 2 give 3, -7 and 2 give -3. Real pairs
// are divided as integers too, and the quotient is written back as a real.
bool RemOp(VMOperand& left, VMOperand& right, uint32_t, VMResult* out, VMExecState* state)
{
    uint32_t pair = VMOp_Pair(left, right);
    if (!VMOp_IsRealPair(pair) && pair != 0x22 && !VMOp_IsInt64Pair(pair))
    {
        VM_ReportError(state, "DoRem :: Execution Error");
        return false;
    }
    if (RemDivisorZero(right))
    {
        VM_ReportError(state, "DoRem :: Divide by zero");
        return false;
    }
    // An integer by a real (0x20) is picked out ahead of the other real pairs so that it divides
    // in 32 bits; those use 64.
    if (pair == 0x22)
        *out = VMResult_Int32(Quot32(left.i32, right.i32));
    else if (pair == 0x20)
        *out = VMResult_Real(double(Quot32(left.i32, VMOp_TruncInt32(right.real))));
    else if (VMOp_IsRealPair(pair))
        *out = VMResult_Real(double(Quot64(VMOp_Int64(left), VMOp_Int64(right))));
    else
        *out = VMResult_Int64(Quot64(VMOp_Int64(left), VMOp_Int64(right)));
    return true;
}

// Gives the remainder with the sign of the left operand: -7 and 3 give -1. Reals keep their
// fraction, so 5.25 and 0.5 give 0.25, although RemOp refuses that divisor.
bool ModOp(VMOperand& left, VMOperand& right, uint32_t, VMResult* out, VMExecState* state)
{
    uint32_t pair = VMOp_Pair(left, right);
    bool realPair = VMOp_IsRealPair(pair);
    if (!realPair && pair != 0x22 && !VMOp_IsInt64Pair(pair))
    {
        VM_ReportError(state, "DoMod :: Execution Error");
        return false;
    }
    // A real divisor counts as zero only below 1e-10 in magnitude, since fmod works with
    // fractions.
    bool zero = right.type == kVMTypeDouble ? std::fabs(right.real) < 1e-10 : VMOp_Int64(right) == 0;
    if (zero)
    {
        VM_ReportError(state, "DoMod :: Divide by zero");
        return false;
    }
    if (realPair)
        *out = VMResult_Real(std::fmod(VMOp_Real(left), VMOp_Real(right)));
    else if (pair == 0x22)
        *out = VMResult_Int32(Rem32(left.i32, right.i32));
    else
        *out = VMResult_Int64(Rem64(VMOp_Int64(left), VMOp_Int64(right)));
    return true;
}

const VMBinaryOp kAdd = {"DoAdd", VMKindStyle::Sided, false, false, AddOp};
const VMBinaryOp kSub = {"DoSub", VMKindStyle::Sided, true, false, SubOp};
const VMBinaryOp kMul = {"DoMul", VMKindStyle::Plain, false, false, MulOp};
const VMBinaryOp kDiv = {"DoDiv", VMKindStyle::Sided, true, true, DivOp};
const VMBinaryOp kRem = {"DoRem", VMKindStyle::Sided, true, true, RemOp};
const VMBinaryOp kMod = {"DoMod", VMKindStyle::Sided, true, false, ModOp};

// The typed operator over a pair that meets as reals, written as the general
// path writes it; else the general path.
template <typename Apply>
uint8_t* RunTypedReal(uint32_t word, uint8_t* sp, VMExecState* state, const VMBinaryOp& op, Apply apply)
{
    // Room is made first because sp may change, and both paths must read from the new one. The
    // apply function has to compute what op's own function does for two reals, or the fast and
    // general paths would differ.
    sp = VMOp_MakeRoom(state, sp);
    VMFastPair pair;
    if (VMOp_TakeFastRealPair(word, sp, &pair))
        return VMOp_WriteFastReal(pair, apply(pair.left.real, pair.right.real));
    return VMOp_RunTyped(word, sp, state, op);
}

} // namespace

ZK_VM_HANDLER(DoAdd)
{
    // Mode 1 joins when either side turns into a text, mode 2 adds as numbers without that choice,
    // and the other modes go by the slot types.
    switch (VM_Mode(word))
    {
    case 1:
        return VMDyn_Add(word, sp, state);
    case 2:
        return VMDyn_AddNumeric(word, sp, state);
    default:
        return RunTypedReal(word, sp, state, kAdd, [](double l, double r) { return l + r; });
    }
}

ZK_VM_HANDLER(DoSub)
{
    if (VM_Mode(word) == 1)
        return VMDyn_Arith(word, sp, state, VMDynArith::Sub);
    return RunTypedReal(word, sp, state, kSub, [](double l, double r) { return l - r; });
}

ZK_VM_HANDLER(DoMul)
{
    if (VM_Mode(word) == 1)
        return VMDyn_Arith(word, sp, state, VMDynArith::Mul);
    return RunTypedReal(word, sp, state, kMul, [](double l, double r) { return l * r; });
}

ZK_VM_HANDLER(DoDiv)
{
    if (VM_Mode(word) == 1)
        return VMDyn_Arith(word, sp, state, VMDynArith::Div);
    return RunTypedReal(word, sp, state, kDiv, [](double l, double r) { return l / r; });
}

ZK_VM_HANDLER(DoRem)
{
    // No fast path here or for DoMod's typed form: apply can only return a double, while RemOp and
    // ModOp must be able to report a zero divisor.
    return VMOp_RunTyped(word, sp, state, kRem);
}

ZK_VM_HANDLER(DoMod)
{
    return VM_Mode(word) == 1 ? VMDyn_Arith(word, sp, state, VMDynArith::Mod) : VMOp_RunTyped(word, sp, state, kMod);
}

/*
 * Applies the add, arithmetic, bitwise and unary operators to operands converted by the JS_*
 * functions rather than by their slot types alone. The two-operand functions make room, take both
 * operands as a pair, refuse unset ones, convert left before right and write the result at the
 * pair's end pointer. When an operand is unset or a conversion fails, that end pointer is returned
 * as it is: the operands are popped and no result takes their place. Numeric results are written
 * as reals, even those of bitwise operators.
 */
#include "Files/Code/VMOpsDynamic.h"

#include "Files/Code/Conversions.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VMOps.h"

#include <cmath>
#include <cstring>

namespace
{

// The NaN every dynamic operator gives.
double OperatorNaN()
{
    // All bits but the sign are set, which IEEE 754 reads as a NaN. Copying with memcpy carries
    // the pattern over without breaking the aliasing rules.
    double x;
    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    std::memcpy(&x, &bits, sizeof(x));
    return x;
}

double NumberOf(const RValue& number)
{
    return RValue_Kind(&number) == kRValueInt64 ? double(number.v64) : number.val;
}

// Runs a conversion: true when done; status 1 reports `message`; any other
// status stops without one.
bool Converted(int status, const char* message)
{
    if (status == kJSStatusDone)
        return true;
    if (status == kJSStatusNotConvertible)
        JS_ReportError(message);
    return false;
}

// The output is written only on success, so callers must stop on false; ToInt32 and ToUint32 keep
// the same rule.
bool ToNumber(const RValue& value, double* out, const char* message)
{
    HeldValue number;
    if (!Converted(JS_ToNumber(&number.value, &value, false), message))
        return false;
    *out = NumberOf(number.value);
    return true;
}

bool ToInt32(const RValue& value, int32_t* out, const char* message)
{
    HeldValue number;
    if (!Converted(JS_ToInt32(&number.value, &value), message))
        return false;
    *out = int32_t(number.value.val);
    // The converted integer comes back in the real field. It must already be in range, since
    // casting a double outside int32_t is undefined.
    return true;
}

bool ToUint32(const RValue& value, uint32_t* out, const char* message)
{
    HeldValue number;
    if (!Converted(JS_ToUint32(&number.value, &value), message))
        return false;
    *out = uint32_t(number.value.val);
    return true;
}

uint8_t* WriteReal(uint8_t* end, double x)
{
    return VMOp_WriteValue(end, RValue_MakeReal(x));
}

// Messages for one operator: the first two for an unset operand, the last two for one that cannot
// become a number.
struct ArithTexts
{
    const char* unsetLeft;
    const char* unsetRight;
    const char* convertLeft;
    const char* convertRight;
};

// Indexed by int(op), so the rows must stay in the order of the VMDynArith values: Sub, Mul, Div,
// Mod.
const ArithTexts kArithTexts[] = {
    {"could not find variable before '-'", "could not find variable after '-'",
     "Could not convert left-hand-side of subtraction operator to a number",
     "Could not convert right-hand-side of subtraction operator to a number"},
    {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
     "Could not convert left-hand-side of '*' operator to a number",
     "Could not convert right-hand-side of '*' operator to a number"},
    {"could not find lhs variable on div", "could not find lhs variable on div",
     "Could not convert left-hand-side of division to a number",
     "Could not convert right-hand-side of division to a number"},
    {"could not find lhs variable on mod", "could not find lhs variable on mod",
     "Could not convert left-hand-side of '%' operator to a number",
     "Could not convert right-hand-side of '%' operator to a number"},
};

// Indexed in the same way by VMDynBitwise: And, Or, Xor, Shl, Shr.
const ArithTexts kBitwiseTexts[] = {
    {"could not find variable before '&'", "could not find variable after '&'",
     "DoAnd - could not convert lhs expr to a number", "DoAnd - could not convert rhs expr to a number"},
    {"could not find variable before '|'", "could not find variable after '|'",
     "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"},
    {"could not find variable before '^'", "could not find variable after '^'",
     "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"},
    {"could not find variable before '<<'", "could not find variable after '<<'",
     "DoShl - could not convert lhs expr to a number", "DoShl - could not convert rhs expr to a number"},
    {"could not find variable before '>>'", "could not find variable after '>>'",
     "DoShr - could not convert lhs expr to a number", "DoShr - could not convert rhs expr to a number"},
};
// Takes the place of the Shr row when bit 15 of the word is set.
const ArithTexts kUnsignedShrTexts = {"could not find variable before '>>'", "could not find variable after '>>'",
                                      "DoShr - could not convert lhs expr to an unsigned number",
                                      "DoShr - could not convert rhs expr to an unsigned number"};

} // namespace

double VMDyn_Remainder(double left, double right)
{
    // These cases are settled by hand so that they give one fixed NaN pattern rather than whatever
    // fmod would make.
    if (std::isnan(left) || std::isnan(right) || std::isinf(left) || right == 0.0)
        return OperatorNaN();
    // Returning left itself keeps the sign of -0.0. In the remaining cases fmod follows the sign
    // of left: -7 and 3 give -1.
    if (std::isinf(right) || left == 0.0)
        return left;
    return std::fmod(left, right);
}

// Both sides are made primitive before the choice between joining and adding. One text is enough
// to join, so 1 + "2" gives "12"; only without a text are both turned into numbers.
uint8_t* VMDyn_Add(uint32_t word, uint8_t* sp, VMExecState* state)
{
    sp = VMOp_MakeRoom(state, sp);
    VMDynamicPair pair;
    VMOp_TakeDynamic(word, sp, &pair);
    if (!VMOp_BothSet(pair, "could not find variable before '+' operator",
                      "could not find variable after '+' operator"))
        return pair.end;
    HeldValue pl;
    HeldValue pr;
    // The test stops at the first failure, so the right side is not converted after the left one
    // failed and at most one message is reported here.
    if (!Converted(F_JS_ToPrimitive(&pl.value, &pair.left.value, kJSHintNumber),
                   "Could not convert left-hand-side of add operator to a primitive") ||
        !Converted(F_JS_ToPrimitive(&pr.value, &pair.right.value, kJSHintNumber),
                   "Could not convert right-hand-side of add operator to a primitive"))
        return pair.end;
    if (RValue_Kind(&pl.value) == kRValueString || RValue_Kind(&pr.value) == kRValueString)
    {
        HeldValue ls;
        HeldValue rs;
        if (!Converted(JS_ToString(&ls.value, &pl.value), "Could not convert left-hand-side of add operator") ||
            !Converted(JS_ToString(&rs.value, &pr.value), "Could not convert right-hand-side of add operator"))
            return pair.end;
        // The result is a plain RValue, not a held one, because its reference goes to the stack.
        // The buffer is freed only after RValue_InitString has used it.
        char* text = String_Concat(RValue_StringText(&ls.value), RValue_StringText(&rs.value));
        RValue result = RValue_MakeUndefined();
        RValue_InitString(&result, text != nullptr ? text : "");
        Code_MemFree(text);
        return VMOp_WriteValue(pair.end, result);
    }
    double l = 0.0;
    double r = 0.0;
    if (!ToNumber(pl.value, &l, "Could not convert left-hand-side of add operator to a number") ||
        !ToNumber(pr.value, &r, "Could not convert right-hand-side of add operator to a number"))
        return pair.end;
    return WriteReal(pair.end, l + r);
}

// Leaves out the primitive and text steps of VMDyn_Add: two texts are converted to numbers and
// summed, not joined.
uint8_t* VMDyn_AddNumeric(uint32_t word, uint8_t* sp, VMExecState* state)
{
    sp = VMOp_MakeRoom(state, sp);
    VMDynamicPair pair;
    VMOp_TakeDynamic(word, sp, &pair);
    if (!VMOp_BothSet(pair, "could not find variable before '+'", "could not find variable after '+'"))
        return pair.end;
    double l = 0.0;
    double r = 0.0;
    if (!ToNumber(pair.left.value, &l, "Could not convert left-hand-side of add operator to a number # 2") ||
        !ToNumber(pair.right.value, &r, "Could not convert right-hand-side of add operator to a number # 2"))
        return pair.end;
    return WriteReal(pair.end, l + r);
}

uint8_t* VMDyn_Arith(uint32_t word, uint8_t* sp, VMExecState* state, VMDynArith op)
{
    sp = VMOp_MakeRoom(state, sp);
    const ArithTexts& texts = kArithTexts[int(op)];
    VMDynamicPair pair;
    VMOp_TakeDynamic(word, sp, &pair);
    if (!VMOp_BothSet(pair, texts.unsetLeft, texts.unsetRight))
        return pair.end;
    double l = 0.0;
    double r = 0.0;
    if (!ToNumber(pair.left.value, &l, texts.convertLeft) || !ToNumber(pair.right.value, &r, texts.convertRight))
        return pair.end;
    switch (op)
    {
    case VMDynArith::Sub:
        return WriteReal(pair.end, l - r);
    case VMDynArith::Mul:
        return WriteReal(pair.end, l * r);
    // A zero divisor is not refused: IEEE 754 gives an infinity or NaN.
    case VMDynArith::Div:
        return WriteReal(pair.end, l / r);
    // A zero divisor gives NaN here, where the typed ModOp reports an error.
    case VMDynArith::Mod:
        return WriteReal(pair.end, VMDyn_Remainder(l, r));
    }
    return pair.end;
}

uint8_t* VMDyn_Bitwise(uint32_t word, uint8_t* sp, VMExecState* state, VMDynBitwise op)
{
    sp = VMOp_MakeRoom(state, sp);
    // Bit 15 counts only for Shr; it selects the messages, the conversion of the left side and the
    // kind of shift.
    bool unsignedShift = op == VMDynBitwise::Shr && (word & 0x8000u) != 0;
    const ArithTexts& texts = unsignedShift ? kUnsignedShrTexts : kBitwiseTexts[int(op)];
    VMDynamicPair pair;
    VMOp_TakeDynamic(word, sp, &pair);
    if (!VMOp_BothSet(pair, texts.unsetLeft, texts.unsetRight))
        return pair.end;
    int32_t l = 0;
    uint32_t ul = 0;
    int32_t r = 0;
    uint32_t ur = 0;
    // Just one of l and ul is filled, and the final switch must read the same one.
    bool leftDone = unsignedShift ? ToUint32(pair.left.value, &ul, texts.convertLeft)
                                  : ToInt32(pair.left.value, &l, texts.convertLeft);
    if (!leftDone)
        return pair.end;
    bool shift = op == VMDynBitwise::Shl || op == VMDynBitwise::Shr;
    // The right side of Shr is read as unsigned with or without bit 15.
    bool rightDone = op == VMDynBitwise::Shr ? ToUint32(pair.right.value, &ur, texts.convertRight)
                                             : ToInt32(pair.right.value, &r, texts.convertRight);
    if (!rightDone)
        return pair.end;
    // Five bits are kept, so the count stays below 32 and the shifts stay defined: 33 shifts by 1,
    // and -1 by 31.
    uint32_t count = (shift && op == VMDynBitwise::Shr ? ur : uint32_t(r)) & 31u;
    switch (op)
    {
    case VMDynBitwise::And:
        return WriteReal(pair.end, double(l & r));
    case VMDynBitwise::Or:
        return WriteReal(pair.end, double(l | r));
    case VMDynBitwise::Xor:
        return WriteReal(pair.end, double(l ^ r));
    case VMDynBitwise::Shl:
        // Shifted as unsigned to avoid signed overflow, then read as signed: 1 by 31 gives
        // -2147483648.
        return WriteReal(pair.end, double(int32_t(uint32_t(l) << count)));
    case VMDynBitwise::Shr:
        // For -8 by 1 the unsigned shift starts from 4294967288 and gives 2147483644; the signed
        // one keeps the sign and gives -4.
        if (unsignedShift)
            return WriteReal(pair.end, double(ul >> count));
        return WriteReal(pair.end, double(l >> count));
    }
    return pair.end;
}

// Mode 2 is the unary plus: it converts to a number and leaves the sign as it is.
uint8_t* VMDyn_Neg(uint32_t word, uint8_t* sp, VMExecState*)
{
    bool plus = VM_Mode(word) == 2;
    HeldValue value;
    // The value starts as unset, so the check below also holds if the slot gives no value.
    value.value = RValue_MakeKind(kRValueUnset);
    uint8_t* end = const_cast<uint8_t*>(VM_ReadTypedSlot(VM_FirstType(word), sp, &value.value));
    if (VMOp_Unset(value.value))
    {
        JS_ThrowReferenceError(plus ? "could not find lhs variable in unary - #2"
                                    : "could not find lhs variable in unary-");
        return end;
    }
    double x = 0.0;
    if (!ToNumber(value.value, &x, "Unary - could not convert expr to a number"))
        return end;
    if (plus)
        return WriteReal(end, x);
    // Negating a NaN would flip its sign bit, so the fixed NaN is written instead. A zero becomes
    // -0.0.
    return WriteReal(end, std::isnan(x) ? OperatorNaN() : -x);
}

// Mode 2 flips the bits of a 32-bit integer and writes a real: 5 gives -6. The other modes write a
// bool and have no conversion failure to handle, since JS_ToBoolean gives its answer directly.
uint8_t* VMDyn_Not(uint32_t word, uint8_t* sp, VMExecState*)
{
    bool bitwise = VM_Mode(word) == 2;
    HeldValue value;
    value.value = RValue_MakeKind(kRValueUnset);
    uint8_t* end = const_cast<uint8_t*>(VM_ReadTypedSlot(VM_FirstType(word), sp, &value.value));
    if (VMOp_Unset(value.value))
    {
        JS_ThrowReferenceError(bitwise ? "could not find lhs variable in binary not"
                                       : "could not find lhs variable in logical not");
        return end;
    }
    if (!bitwise)
        return VMOp_WriteBool(end, !JS_ToBoolean(&value.value));
    int32_t n = 0;
    if (!ToInt32(value.value, &n, "Unary ~ could not convert expr to a number"))
        return end;
    return WriteReal(end, double(~n));
}

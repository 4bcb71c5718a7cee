// Shared machinery of the operator, comparison and conversion handlers:
// operands read from typed stack slots, their effective types, and result
// slots. Used by the VMOps*.cpp family and the plain loop.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/VM.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// Effective types beyond the stack types: a reference (array, pointer,
// object) and undefined, as the comparison sees them.
constexpr uint32_t kVMEffReference = 10;
constexpr uint32_t kVMEffUndefined = 15;

// One operand taken off the stack. It owns the references it holds (a string
// record, or the reference of a whole value) until it is destroyed.
struct VMOperand
{
    VMOperand() = default;
    VMOperand(const VMOperand&) = delete;
    VMOperand& operator=(const VMOperand&) = delete;
    ~VMOperand();

    uint32_t declared = kVMTypeNone; // the instruction's type
    uint32_t type = kVMTypeNone;     // the effective type
    double real = 0.0;
    float f = 0.0f;
    int32_t i32 = 0;
    int64_t i64 = 0;
    SharedString* string = nullptr;        // type 6: owned reference
    RValue value = RValue_MakeUndefined(); // type 5: owned copy
    uint32_t kindWord = 0;                 // type 5: the value's whole kind word

    const char* Text() const; // the string's text; "" for a null string
    bool NullText() const;
};

// Takes the operand of `declared` at `at` (stack bytes are left as they are)
// and returns the address past its slot. Types 7 and above take no slot.
const uint8_t* VMOp_Take(uint32_t declared, const uint8_t* at, VMOperand* out);
// The byte size of a type's stack slot.
int32_t VMOp_SlotSize(uint32_t type);

// How the kind messages of a failed variable operand are worded.
enum class VMKindStyle
{
    Sided,    // "DoAdd :1: illegal array use"
    Plain,    // "illegal array use" ("Variable is malformed"; left arrays too)
    ShlSided, // "DoShl :: ..." for the right operand, "DoShl :2: ..." for the left
};
// A variable operand holding a real, bool, integer or string takes that
// effective type (a string's record moves to the operand); false for any
// other kind, which is left as it is.
bool VMOp_TakeScalar(VMOperand* operand);
// Resolves a variable operand for the arithmetic and bitwise operators.
// side: 1 right-hand, 2 left-hand. False after a fatal message.
bool VMOp_ResolveArith(VMOperand* operand, const char* name, int side, VMKindStyle style, VMExecState* state);
// Turns a string operand into a real (declared strings count as declared
// reals afterwards). False after the messages; `sidedFailure` words the
// fatal message of a right-hand string variable with ":1:".
bool VMOp_StringToReal(VMOperand* operand, const char* name, bool sidedFailure, VMExecState* state);

// Numbers of an operand by its effective type.
double VMOp_Real(const VMOperand& operand);
int64_t VMOp_Int64(const VMOperand& operand);
// Truncation toward zero that never leaves the target's range (NaN gives 0).
int32_t VMOp_TruncInt32(double x);
int64_t VMOp_TruncInt64(double x);

// A result of an operator.
struct VMResult
{
    uint32_t type = kVMTypeDouble; // 0 real, 2 int32, 3 int64, 4 bool, 6 string
    double real = 0.0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    SharedString* string = nullptr; // owned until written
};
inline VMResult VMResult_Real(double x)
{
    VMResult r;
    r.type = kVMTypeDouble;
    r.real = x;
    return r;
}
inline VMResult VMResult_Int32(int32_t x)
{
    VMResult r;
    r.type = kVMTypeInt;
    r.i32 = x;
    return r;
}
inline VMResult VMResult_Int64(int64_t x)
{
    VMResult r;
    r.type = kVMTypeLong;
    r.i64 = x;
    return r;
}
inline VMResult VMResult_Bool(bool x)
{
    VMResult r;
    r.type = kVMTypeBool;
    r.i32 = x ? 1 : 0;
    return r;
}
// A string result holding a new record of `text` (null: a null string).
VMResult VMResult_String(const char* text);
// Writes the result to end where `end` is, as a whole value or in its own
// slot; returns the new stack pointer.
uint8_t* VMOp_WriteResult(uint8_t* end, bool asValue, VMResult* result);
// Writes a whole value (taking over its reference) ending at `end`.
uint8_t* VMOp_WriteValue(uint8_t* end, const RValue& value);
uint8_t* VMOp_WriteBool(uint8_t* end, bool value);

// The signature of a typed two-operand operation: false after a fatal
// message.
using VMTypedOp = bool (*)(VMOperand& left, VMOperand& right, uint32_t word, VMResult* out, VMExecState* state);
struct VMBinaryOp
{
    const char* name;
    VMKindStyle style;
    bool convertStrings;
    bool sidedRightStringFailure;
    VMTypedOp apply;
};
// Takes both operands, resolves them (right first), applies and writes.
uint8_t* VMOp_RunTyped(uint32_t word, uint8_t* sp, VMExecState* state, const VMBinaryOp& op);

// The dynamic modes read their operands as values; the value owns its
// reference. Types that take no slot read as unset.
struct VMDynamicPair
{
    HeldValue left;
    HeldValue right;
    uint8_t* end;
};
void VMOp_TakeDynamic(uint32_t word, uint8_t* sp, VMDynamicPair* pair);
inline bool VMOp_Unset(const RValue& value)
{
    return RValue_Kind(&value) == kRValueUnset;
}
// Throws the reference error of the first side never set; false then.
bool VMOp_BothSet(const VMDynamicPair& pair, const char* leftMessage, const char* rightMessage);

// An operand of the commonest shapes read straight from its slot: a
// declared real or 32-bit integer, or a whole value holding a real, a bool
// or a 32-bit integer (its whole kind word, as the resolution reads it).
struct VMFastNumber
{
    double real;
    bool isInt; // a 32-bit integer (type 2), `real` its value
};
// The slot's byte size, or 0 when the operand is of another shape.
inline int32_t VMOp_TakeFastNumber(uint32_t declared, const uint8_t* at, VMFastNumber* out)
{
    switch (declared)
    {
    case kVMTypeDouble:
        out->real = VMStack_Load<double>(at);
        out->isInt = false;
        return 8;
    case kVMTypeInt:
        out->real = double(VMStack_Load<int32_t>(at));
        out->isInt = true;
        return 4;
    case kVMTypeVariable:
    {
        const auto kind = VMStack_Load<uint32_t>(at + offsetof(RValue, kind));
        if (kind == kRValueReal || kind == kRValueBool)
            out->real = VMStack_Load<double>(at);
        else if (kind == kRValueInt32)
            out->real = double(VMStack_Load<int32_t>(at));
        else
            return 0;
        out->isInt = kind == kRValueInt32;
        return 16;
    }
    default:
        return 0;
    }
}

// Both operands of a typed operator when they meet as reals (at least one
// side a real): `end` is past the left slot, `asValue` whether the result is
// a whole value. False when the operator takes the general path.
struct VMFastPair
{
    VMFastNumber left;
    VMFastNumber right;
    uint8_t* end;
    bool asValue;
};
inline bool VMOp_TakeFastRealPair(uint32_t word, uint8_t* sp, VMFastPair* out)
{
    const int32_t rightSize = VMOp_TakeFastNumber(VM_FirstType(word), sp, &out->right);
    if (rightSize == 0)
        return false;
    const int32_t leftSize = VMOp_TakeFastNumber(VM_SecondType(word), sp + rightSize, &out->left);
    if (leftSize == 0 || (out->left.isInt && out->right.isInt))
        return false;
    out->end = sp + rightSize + leftSize;
    out->asValue = VM_FirstType(word) == kVMTypeVariable || VM_SecondType(word) == kVMTypeVariable;
    return true;
}
// Writes a real result as the general path writes it.
inline uint8_t* VMOp_WriteFastReal(const VMFastPair& pair, double x)
{
    if (pair.asValue)
    {
        VMStack_StoreValue(pair.end - sizeof(RValue), RValue_MakeReal(x));
        return pair.end - sizeof(RValue);
    }
    VMStack_Store<double>(pair.end - sizeof(double), x);
    return pair.end - sizeof(double);
}

// Both operands of a typed operator when they meet as 32-bit integers (a
// declared int or a whole value holding one, on both sides); as
// VMOp_TakeFastRealPair otherwise.
inline bool VMOp_TakeFastIntPair(uint32_t word, uint8_t* sp, VMFastPair* out)
{
    const int32_t rightSize = VMOp_TakeFastNumber(VM_FirstType(word), sp, &out->right);
    if (rightSize == 0 || !out->right.isInt)
        return false;
    const int32_t leftSize = VMOp_TakeFastNumber(VM_SecondType(word), sp + rightSize, &out->left);
    if (leftSize == 0 || !out->left.isInt)
        return false;
    out->end = sp + rightSize + leftSize;
    out->asValue = VM_FirstType(word) == kVMTypeVariable || VM_SecondType(word) == kVMTypeVariable;
    return true;
}
// The 32-bit integers of such a pair.
inline int32_t VMOp_FastInt(const VMFastNumber& number)
{
    return static_cast<int32_t>(number.real);
}
// Writes a 32-bit integer result as the general path writes it.
inline uint8_t* VMOp_WriteFastInt(const VMFastPair& pair, int32_t x)
{
    if (pair.asValue)
    {
        VMStack_StoreValue(pair.end - sizeof(RValue), RValue_MakeInt32(x));
        return pair.end - sizeof(RValue);
    }
    VMStack_Store<int32_t>(pair.end - sizeof(int32_t), x);
    return pair.end - sizeof(int32_t);
}
// The wrapping 32-bit arithmetic of the typed operators.
inline int32_t VMOp_WrapAdd32(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t VMOp_WrapSub32(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}
inline int32_t VMOp_WrapMul32(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}

// The difference of two reals as the typed comparison sees it: two
// infinities compare equal, two NaNs unequal.
inline double VMOp_RealDifference(double l, double r, double epsilon)
{
    const double d = l - r;
    if (!std::isnan(d))
        return d;
    if (std::isinf(l) && std::isinf(r))
        return 0.0;
    if (std::isnan(l) && std::isnan(r))
        return epsilon * 2.0;
    return d;
}

// The typed comparison kinds of "set" (the operator mode).
constexpr uint32_t kVMSetLess = 1;
constexpr uint32_t kVMSetLessEqual = 2;
constexpr uint32_t kVMSetEqual = 3;
constexpr uint32_t kVMSetNotEqual = 4;
constexpr uint32_t kVMSetGreaterEqual = 5;
constexpr uint32_t kVMSetGreater = 6;

// The answer of a typed comparison kind for a difference `d`.
inline bool VMOp_DecideSet(uint32_t kind, double d, double epsilon)
{
    if (std::isnan(d))
        return false;
    switch (kind)
    {
    case kVMSetLess:
        return d < -epsilon;
    case kVMSetLessEqual:
        return d <= epsilon;
    case kVMSetEqual:
        return -epsilon <= d && d <= epsilon;
    case kVMSetNotEqual:
        return d < -epsilon || d > epsilon;
    case kVMSetGreaterEqual:
        return d >= -epsilon;
    case kVMSetGreater:
        return d > epsilon;
    default:
        return false;
    }
}

// Makes room for the largest growth of one instruction of this family (a
// whole value in place of two 4-byte slots, or of none); returns the stack
// pointer, which moves when the stack grows.
constexpr int32_t kVMOpMaxGrowth = 16;
inline uint8_t* VMOp_MakeRoom(VMExecState* state, uint8_t* sp)
{
    return VM_EnsureStack(state, sp, kVMOpMaxGrowth);
}

// The instruction's fields.
inline uint32_t VMOp_RightType(uint32_t word)
{
    return VM_FirstType(word);
}
inline uint32_t VMOp_LeftType(uint32_t word)
{
    return VM_SecondType(word);
}
inline uint32_t VMOp_Pair(const VMOperand& left, const VMOperand& right)
{
    return left.type << 4 | right.type;
}
// Pairs that meet as reals, and pairs with a 64-bit integer side.
inline bool VMOp_IsRealPair(uint32_t pair)
{
    return pair == 0x00 || pair == 0x02 || pair == 0x03 || pair == 0x20 || pair == 0x30;
}
inline bool VMOp_IsInt64Pair(uint32_t pair)
{
    return pair == 0x23 || pair == 0x32 || pair == 0x33;
}
inline int64_t VMOp_WrapSub64(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) - uint64_t(b));
}

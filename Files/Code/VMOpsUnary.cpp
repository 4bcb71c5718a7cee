// Typed negation and not, on the top slot in place.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StringParse.h"
#include "Files/Code/VMOps.h"
#include "Files/Code/VMOpsDynamic.h"

#include <cstring>

namespace
{

// Negates or complements the top stack slot. DoNeg and DoNot send modes 1 and 2 to the dynamic
// handlers and the rest to NegTyped and NotTyped, which switch on the declared type and pass
// variables on to NegVariable and NotVariable for a second switch on the kind. Results are stored
// so that they end where the operand ended, mostly in the operand's own size. Strings are read as
// reals first and yield a 16-byte value.
double FlipSign(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    bits ^= 1ull << 63;
    std::memcpy(&x, &bits, sizeof(x));
    return x;
}

// Flips the sign bit in the 32-bit pattern, so 0 becomes -0, which 0 - x would not give, and the
// other bits stay as they were.
float FlipSignF(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    bits ^= 1u << 31;
    std::memcpy(&x, &bits, sizeof(x));
    return x;
}

// Complements as an int64 and converts back: 5.0 becomes ~5, which is -6.0.
double Complement(double x)
{
    return double(~Double_ToInt64Saturated(x));
}

// The text of a string read as a real; false after the messages.
bool StringReal(const VMOperand& operand, const char* name, double* out, VMExecState* state)
{
    bool failed = false;
    *out = String_ToReal(operand.Text(), true, &failed);
    // On failure `*out` must not be used; the callers return without writing a result.
    if (failed)
    {
        VM_ReportError(state, "%s :: Execution Engine - Cannot operate on string type", name);
        return false;
    }
    return true;
}

// Reads the operand of `type` at `sp` (a string or variable operand gives up
// its reference to the operand).
struct Unary
{
    VMOperand operand;
    // Just past the operand's slot. The result is stored downward from here, whatever its size.
    uint8_t* end;
};

void TakeUnary(uint32_t word, uint8_t* sp, Unary* unary)
{
    unary->end = const_cast<uint8_t*>(VMOp_Take(VM_FirstType(word), sp, &unary->operand));
}

uint8_t* WriteDouble(uint8_t* end, double x)
{
    VMStack_Store<double>(end - 8, x);
    return end - 8;
}

uint8_t* NegVariable(Unary& u, VMExecState* state)
{
    RValue& v = u.operand.value;
    switch (u.operand.kindWord)
    {
    case kRValueReal:
    case kRValueBool:
        // Changes the number inside the value and writes the whole value back, so its kind is
        // kept.
        v.val = FlipSign(v.val);
        return VMOp_WriteValue(u.end, v);
    case kRValueInt32:
        // Unsigned subtraction wraps, where negating the smallest int32 would be signed overflow:
        // -2147483648 stays -2147483648.
        return VMOp_WriteValue(u.end, RValue_MakeInt32(int32_t(0u - uint32_t(v.v32))));
    case kRValueInt64:
        return VMOp_WriteValue(u.end, RValue_MakeInt64(int64_t(0ull - uint64_t(v.v64))));
    case kRValueString:
    {
        double x = 0.0;
        // The string moves to the operand so that Text() can read it and the destructor releases
        // it; `v` is cleared next so that it is not given up twice.
        u.operand.string = v.pString;
        v = RValue_MakeUndefined();
        if (!StringReal(u.operand, "DoNeg", &x, state))
            return u.end - 16;
        return VMOp_WriteValue(u.end, RValue_MakeReal(-x));
    }
    case kRValueArray:
        VM_ReportError(state, "DoNeg :1: illegal array use");
        break;
    case kRValuePtr:
        VM_ReportError(state, "DoNeg :1: illegal pointer use");
        break;
    case kRValueUndefined:
        VM_ReportError(state, "DoNeg :1: undefined value");
        break;
    default:
        VM_ReportError(state, "DoNeg :1: Malformed variable");
        break;
    }
    // A variable slot is 16 bytes, so this is the address the operand was read from.
    return u.end - 16;
}

uint8_t* NegTyped(uint32_t word, uint8_t* sp, VMExecState* state)
{
    Unary u;
    TakeUnary(word, sp, &u);
    switch (u.operand.declared)
    {
    case kVMTypeDouble:
        return WriteDouble(u.end, FlipSign(u.operand.real));
    case kVMTypeFloat:
        // Uses `f`, not the widened `real`, so the result stays a 4-byte float.
        VMStack_Store<float>(u.end - 4, FlipSignF(u.operand.f));
        return u.end - 4;
    case kVMTypeInt:
    case kVMTypeBool:
        VMStack_Store<int32_t>(u.end - 4, int32_t(0u - uint32_t(u.operand.i32)));
        return u.end - 4;
    case kVMTypeLong:
        VMStack_Store<int64_t>(u.end - 8, int64_t(0ull - uint64_t(u.operand.i64)));
        return u.end - 8;
    case kVMTypeVariable:
        return NegVariable(u, state);
    case kVMTypeString:
    {
        double x = 0.0;
        if (!StringReal(u.operand, "DoNeg", &x, state))
            return sp;
        // The 4-byte string handle becomes a 16-byte value, reaching 12 bytes below the old sp.
        // The VMOp_MakeRoom call in DoNeg has to come first for this.
        return VMOp_WriteValue(u.end, RValue_MakeReal(-x));
    }
    default:
        return sp;
    }
}

uint8_t* NotVariable(Unary& u, VMExecState* state)
{
    RValue& v = u.operand.value;
    switch (u.operand.kindWord)
    {
    case kRValueReal:
    case kRValueBool:
        v.val = Complement(v.val);
        return VMOp_WriteValue(u.end, v);
    case kRValueInt32:
        return VMOp_WriteValue(u.end, RValue_MakeInt32(~v.v32));
    case kRValueInt64:
        return VMOp_WriteValue(u.end, RValue_MakeInt64(~v.v64));
    case kRValueString:
    {
        double x = 0.0;
        u.operand.string = v.pString;
        v = RValue_MakeUndefined();
        if (!StringReal(u.operand, "DoNot", &x, state))
            return u.end - 16;
        return VMOp_WriteValue(u.end, RValue_MakeReal(Complement(x)));
    }
    case kRValueArray:
        VM_ReportError(state, "DoNot :: illegal array use");
        break;
    // Pointers and undefined values share this message, while NegVariable names them separately.
    default:
        VM_ReportError(state, "DoNot :: Malformed variable");
        break;
    }
    return u.end - 16;
}

uint8_t* NotTyped(uint32_t word, uint8_t* sp, VMExecState* state)
{
    Unary u;
    TakeUnary(word, sp, &u);
    switch (u.operand.declared)
    {
    case kVMTypeDouble:
        return WriteDouble(u.end, Complement(u.operand.real));
    case kVMTypeFloat:
        // Floats are complemented through an int32, doubles through an int64: 3.0f becomes -4.0f.
        VMStack_Store<float>(u.end - 4, float(~Double_ToInt32Saturated(double(u.operand.f))));
        return u.end - 4;
    case kVMTypeInt:
        VMStack_Store<int32_t>(u.end - 4, ~u.operand.i32);
        return u.end - 4;
    case kVMTypeBool:
        // A typed bool gets a logical not. A bitwise one would turn 1 into -2, which is still
        // non-zero.
        VMStack_Store<int32_t>(u.end - 4, u.operand.i32 == 0 ? 1 : 0);
        return u.end - 4;
    case kVMTypeLong:
        VMStack_Store<int64_t>(u.end - 8, ~u.operand.i64);
        return u.end - 8;
    case kVMTypeVariable:
        return NotVariable(u, state);
    case kVMTypeString:
    {
        double x = 0.0;
        if (!StringReal(u.operand, "DoNot", &x, state))
            return sp;
        return VMOp_WriteValue(u.end, RValue_MakeReal(Complement(x)));
    }
    default:
        return sp;
    }
}

} // namespace

ZK_VM_HANDLER(DoNeg)
{
    // sp may change here, so the operand is read afterwards, through the returned pointer.
    sp = VMOp_MakeRoom(state, sp);
    uint32_t mode = VM_Mode(word);
    if (mode == 1 || mode == 2)
        return VMDyn_Neg(word, sp, state);
    return NegTyped(word, sp, state);
}

ZK_VM_HANDLER(DoNot)
{
    // Needed for the same reason as in DoNeg: a string operand grows from 4 to 16 bytes when its
    // result is written.
    sp = VMOp_MakeRoom(state, sp);
    uint32_t mode = VM_Mode(word);
    if (mode == 1 || mode == 2)
        return VMDyn_Not(word, sp, state);
    return NotTyped(word, sp, state);
}

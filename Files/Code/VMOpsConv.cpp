// The conversion instruction: the top value from its first type to its
// second, typed or through the run-time's bool and number conversions.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StringParse.h"
#include "Files/Code/VMOps.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{

// These are bits, not mode numbers: DoConv tests the bool bit first, so a mode with both set
// converts to a bool.
constexpr uint32_t kConvBoolMode = 1;
constexpr uint32_t kConvNumberMode = 2;

// Converts by the run-time's rules and ignores the second type. On an unset value or a failed
// number conversion nothing is written, and the returned end, just past the source slot, leaves
// the source popped without a result.
uint8_t* ConvDynamic(uint32_t word, uint8_t* sp, bool toBool)
{
    HeldValue value;
    value.value = RValue_MakeKind(kRValueUnset);
    uint8_t* end = const_cast<uint8_t*>(VM_ReadTypedSlot(VM_FirstType(word), sp, &value.value));
    if (VMOp_Unset(value.value))
    {
        JS_ThrowReferenceError("could not find lhs variable on conv");
        return end;
    }
    if (toBool)
        return VMOp_WriteBool(end, JS_ToBoolean(&value.value));
    HeldValue number;
    int status = JS_ToNumber(&number.value, &value.value, false);
    if (status != kJSStatusDone)
    {
        if (status == kJSStatusNotConvertible)
            JS_ReportError("DoConv - could not convert expr to a number");
        return end;
    }
    // The number may come back as a 64-bit integer, held in another field than a real; beyond 2^53
    // the cast can round.
    double x = RValue_Kind(&number.value) == kRValueInt64 ? double(number.value.v64) : number.value.val;
    return VMOp_WriteValue(end, RValue_MakeReal(x));
}

// The converted value in each representation a target may take.
struct Converted
{
    // Only the field that fits the target is filled, and WriteConverted reads that same field, so
    // it and the functions that fill this record must agree on the target.
    double real = 0.0;
    float f = 0.0f;
    int32_t i32 = 0;
    int64_t i64 = 0;
    RValue value = RValue_MakeUndefined(); // target 5, owning its reference
    SharedString* string = nullptr;        // target 6, owned
};

// The stack grows downward: the result is stored just below end, and its address becomes the new
// stack pointer. Reals and longs take 8 bytes; floats, ints, bools and string handles take 4.
uint8_t* WriteConverted(uint8_t* end, uint32_t target, Converted* c)
{
    switch (target)
    {
    case kVMTypeDouble:
        VMStack_Store<double>(end - 8, c->real);
        return end - 8;
    case kVMTypeFloat:
        VMStack_Store<float>(end - 4, c->f);
        return end - 4;
    case kVMTypeInt:
    case kVMTypeBool:
        VMStack_Store<int32_t>(end - 4, c->i32);
        return end - 4;
    case kVMTypeLong:
        VMStack_Store<int64_t>(end - 8, c->i64);
        return end - 8;
    case kVMTypeVariable:
        return VMOp_WriteValue(end, c->value);
    default:
    {
        uint32_t handle = VM_StringSlot_Put(c->string);
        c->string = nullptr;
        VMStack_Store<uint32_t>(end - 4, handle);
        return end - 4;
    }
    }
}

// A double as a float; out of the float's range it becomes an infinity.
float ToFloat(double x)
{
    // Casting a finite double beyond the float range is undefined, so 1e39 is turned into infinity
    // by hand; NaN and infinities go through the plain cast.
    if (std::isfinite(x) && std::fabs(x) > double(FLT_MAX))
        return x > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(x);
}

SharedString* NumberText(const char* format, double x)
{
    // With the "%g" that FromNumber passes, at most six significant digits appear: 1234567.0
    // becomes "1.23457e+06", well within the buffer.
    char text[64];
    snprintf(text, sizeof(text), format, x);
    return VMResult_String(text).string;
}

// A string source read for `target`.
void FromString(uint32_t target, VMOperand& source, Converted* c)
{
    bool failed = false;
    const char* text = source.Text();
    switch (target)
    {
    case kVMTypeDouble:
        c->real = String_ToReal(text, true, &failed);
        break;
    case kVMTypeFloat:
        c->f = ToFloat(String_ToReal(text, true, &failed));
        break;
    // Read as 64 bits and cut to the low 32: "4294967298" gives 2.
    case kVMTypeInt:
        c->i32 = int32_t(uint32_t(uint64_t(String_ToInt64(text, true, &failed))));
        break;
    case kVMTypeLong:
        c->i64 = String_ToInt64(text, true, &failed);
        break;
    case kVMTypeBool:
        c->i32 = String_ToBool(text, true, &failed);
        break;
    // The record moves to the result without a copy; clearing source.string keeps the operand from
    // still holding it. The string target below does the same.
    case kVMTypeVariable:
        c->value = RValue_MakeKind(kRValueString);
        c->value.pString = source.string;
        source.string = nullptr;
        break;
    default:
        c->string = source.string;
        source.string = nullptr;
        break;
    }
}

// A numeric or bool source for `target`; `x` is the source as a real.
void FromNumber(uint32_t target, const VMOperand& source, Converted* c)
{
    uint32_t from = source.type;
    double x = VMOp_Real(source);
    bool isInt = from == kVMTypeInt || from == kVMTypeLong;
    switch (target)
    {
    // A float source goes through a 32-bit truncation, so 2.75 becomes 2.0. A bool becomes 0 or 1
    // even if its slot holds another number.
    case kVMTypeDouble:
        c->real = from == kVMTypeFloat ? double(VMOp_TruncInt32(x)) : from == kVMTypeBool ? (x != 0 ? 1.0 : 0.0) : x;
        break;
    // A long is cast straight to float, since going through the double x could round twice.
    case kVMTypeFloat:
        c->f = from == kVMTypeBool ? (x != 0 ? 1.0f : 0.0f) : from == kVMTypeLong ? float(source.i64) : ToFloat(x);
        break;
    case kVMTypeInt:
        c->i32 = from == kVMTypeBool ? (source.i32 != 0 ? 1 : 0)
                 : isInt             ? int32_t(uint32_t(uint64_t(VMOp_Int64(source))))
                                     : VMOp_TruncInt32(x);
        break;
    case kVMTypeLong:
        c->i64 = from == kVMTypeBool ? (source.i32 != 0 ? 1 : 0) : VMOp_Int64(source);
        break;
    // Whole numbers are true above 0 and reals above 0.5, so -1, 0.5 and NaN all give false.
    case kVMTypeBool:
        c->i32 = from == kVMTypeBool ? (source.i32 != 0) : isInt ? VMOp_Int64(source) > 0 : x > 0.5;
        break;
    // Ints, floats and doubles all become a real; longs and bools keep their kind.
    case kVMTypeVariable:
        c->value = from == kVMTypeLong   ? RValue_MakeInt64(source.i64)
                   : from == kVMTypeBool ? RValue_MakeBool(source.i32 != 0)
                                         : RValue_MakeReal(x);
        break;
    default:
        if (from == kVMTypeBool)
            c->string = VMResult_String(source.i32 != 0 ? "true" : "false").string;
        else if (from == kVMTypeInt)
        {
            // The longest case, "-2147483648", needs 12 bytes with its terminator; the longest
            // 64-bit one needs 21 of the 32 below.
            char text[16];
            snprintf(text, sizeof(text), "%d", source.i32);
            c->string = VMResult_String(text).string;
        }
        else if (from == kVMTypeLong)
        {
            char text[32];
            snprintf(text, sizeof(text), "%" PRId64, source.i64);
            c->string = VMResult_String(text).string;
        }
        else
            c->string = NumberText("%g", x);
        break;
    }
}

// A variable whose value the typed conversion cannot take: the argument
// readers convert it once the fatal message has been given.
void FromReader(uint32_t target, const VMOperand& source, Converted* c)
{
    // The readers take an argument list, so the one value is passed as a list of length 1 and read
    // at index 0.
    const RValue* args = &source.value;
    switch (target)
    {
    case kVMTypeDouble:
        c->real = ZkGR(args, 0);
        break;
    case kVMTypeFloat:
        c->f = ZkGF(args, 0);
        break;
    case kVMTypeInt:
        c->i32 = ZkGI32(args, 0);
        break;
    case kVMTypeLong:
        c->i64 = ZkGI64(args, 0);
        break;
    // This is the bool target: ConvTyped deals with the variable and string targets before it
    // calls here.
    default:
        c->i32 = ZkGB(args, 0) ? 1 : 0;
        break;
    }
}

// A variable source into a string: a string shares its record, anything
// else becomes its text.
SharedString* VariableText(VMOperand& source)
{
    RValue& v = source.value;
    if (RValue_Kind(&v) == kRValueString)
    {
        SharedString* record = v.pString;
        // The operand gives up its reference, so the record now belongs to the caller alone as far
        // as this conversion goes.
        v = RValue_MakeUndefined();
        return record;
    }
    int position = 0;
    int capacity = 16;
    char* base = static_cast<char*>(Code_MemAlloc(size_t(capacity)));
    if (base == nullptr)
        return nullptr;
    base[0] = '\0';
    // All three go in by address so that the buffer can be replaced by a larger one; base must
    // therefore be freed as it stands after the call.
    RValue_ToText(&position, &base, &capacity, &v);
    SharedString* record = VMResult_String(base).string;
    Code_MemFree(base);
    return record;
}

enum class Resolved
{
    Done,
    Reader,  // converted by the argument readers
    Nothing, // nothing to convert
};

// Rewrites the operand as a plain typed one that FromString or FromNumber can take, going by the
// kind found on the stack. Only the type changes; the declared type still says variable
// afterwards.
Resolved ResolveVariable(VMOperand* source, uint32_t target, VMExecState* state)
{
    RValue& v = source->value;
    switch (source->kindWord)
    {
    case kRValueReal:
    case kRValueBool:
        source->type = kVMTypeDouble;
        source->real = v.val;
        return Resolved::Done;
    case kRValueString:
        source->type = kVMTypeString;
        source->string = v.pString;
        v = RValue_MakeUndefined();
        return Resolved::Done;
    case kRValueInt32:
        source->type = kVMTypeInt;
        source->i32 = v.v32;
        return Resolved::Done;
    // Pointers and objects are taken as the 64 bits in v64, just like an integer.
    case kRValuePtr:
    case kRValueObject:
    case kRValueInt64:
        source->type = kVMTypeLong;
        source->i64 = v.v64;
        return Resolved::Done;
    case kRValueUndefined:
    case kRValueNull:
        // Undefined and null become false without an error; for other targets the error is
        // reported and a reader supplies the value.
        if (target == kVMTypeBool)
        {
            source->type = kVMTypeBool;
            source->i32 = 0;
            return Resolved::Done;
        }
        VM_ReportError(state, "DoConv :1: illegal undefined/null use");
        return Resolved::Reader;
    case kRValueArray:
        VM_ReportError(state, "DoConv :1: illegal array use");
        return Resolved::Reader;
    case kRValueUnset:
        VM_ReportError(state, "DoConv :1: Could not find variable");
        return Resolved::Nothing;
    default:
        VM_ReportError(state, "DoConv :1: Malformed variable");
        return Resolved::Reader;
    }
}

uint8_t* ConvTyped(uint32_t word, uint8_t* sp, VMExecState* state)
{
    uint32_t target = VM_SecondType(word);
    VMOperand source;
    uint8_t* end = const_cast<uint8_t*>(VMOp_Take(VM_FirstType(word), sp, &source));
    Converted c;
    bool variable = source.declared == kVMTypeVariable;
    // Types from kVMTypeDynString up must be stopped here, because the default branches further on
    // would take them for strings. Returning sp leaves the source in its place.
    if (target >= kVMTypeDynString || source.declared >= kVMTypeDynString || (variable && target == kVMTypeVariable))
    {
        VM_ReportError(state, "DoConv :: Execution Error");
        return sp;
    }
    // Text comes ahead of ResolveVariable because VariableText also writes out kinds that
    // ResolveVariable reports as errors, such as arrays and undefined.
    if (variable && target == kVMTypeString)
    {
        if (source.kindWord == kRValueUnset)
        {
            VM_ReportError(state, "DoConv :1: Could not find variable");
            return sp;
        }
        c.string = VariableText(source);
        return WriteConverted(end, target, &c);
    }
    if (variable)
    {
        Resolved resolved = ResolveVariable(&source, target, state);
        if (resolved == Resolved::Nothing)
            return sp;
        if (resolved == Resolved::Reader)
        {
            FromReader(target, source, &c);
            return WriteConverted(end, target, &c);
        }
    }
    if (source.type == kVMTypeString)
        FromString(target, source, &c);
    else
        FromNumber(target, source, &c);
    return WriteConverted(end, target, &c);
}

} // namespace

ZK_VM_HANDLER(DoConv)
{
    // A 4-byte int can become an 8-byte real, so the result may need more stack than the source
    // gave up.
    sp = VMOp_MakeRoom(state, sp);
    uint32_t mode = VM_Mode(word);
    if (mode & kConvBoolMode)
        return ConvDynamic(word, sp, true);
    if (mode & kConvNumberMode)
        return ConvDynamic(word, sp, false);
    return ConvTyped(word, sp, state);
}

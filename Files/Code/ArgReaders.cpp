/*
 * Converts script values to C++ numbers, text, pointers and hashes. The ZkG readers take the
 * argument array and an index, and blame the running built-in and the argument when the kind does
 * not fit; the RValue_To conversions take a single value and parse strings more freely. Both
 * groups lean on the same saturating casts from double. Text is appended to a growable buffer by
 * RValue_ToText, which calls itself for array elements and calls a struct's own method, while a
 * global set of open containers and two global counters stop cycles and decide on quoting. The
 * last functions look up members, call methods by name and find assets through a hook that has to
 * be set first.
 */
#include "Files/Code/ArgReaders.h"

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/NumberParse.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StringParse.h"
#include "Files/Code/StructText.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Support/Checksum.h"
#include "Platform/MemoryManager.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// RaiseTypeError puts this name at the front of its message, so it has to name the built-in that
// is running when a reader is called.
const char* g_pCurrentBuiltinName = kNoCurrentBuiltinName;

namespace
{

// Result of ZkGNumberOrPtr on a type error.
constexpr int32_t kNumberOrPtrDefault = -1;
// Hash of undefined.
constexpr int32_t kUndefinedHash = 1;
// Room the visited set starts with.
constexpr int kVisitedSetInitialCapacity = 10;

// First capacity of the text builder ZkGS formats a non-string value into.
constexpr int kReaderTextBuilderSize = 16;
// Room for any real printed with "%.2f" (the largest has 309 integer digits).
constexpr int kNumberTextSize = 400;
// 2^63 as a double: the first value above the int64 range.
constexpr double kTwoPow63 = 9223372036854775808.0;
// This value is exact in a double, so the comparison against it involves no rounding.
constexpr double kUint32Max = 4294967295.0;

// The index counts from 0 and the message from 1: index 0 is reported as argument 1.
void RaiseTypeError(int index, const RValue* arg, const char* ending)
{
    RaiseRuntimeError("%s argument %d incorrect type (%s) %s", g_pCurrentBuiltinName, index + 1, RValue_KindName(arg),
                      ending);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number reader accepts a string only when its text starts with a digit
// (and, where `allowMinus`, with a minus sign and a digit), and any struct;
// such a value is converted by the language run-time's rules into
// `converted`, which stays the number 0 when the conversion fails.
bool StringAsNumber(const RValue* arg, bool allowMinus, bool wantInt64, RValue* converted)
{
    if (RValue_Kind(arg) == kRValueObject)
    {
        *converted = RValue_MakeReal(0.0);
        // The outcome of the conversion is not looked at. The caller goes on with `converted` in
        // either case, and so does not report the struct itself as a wrong type.
        JS_ToNumber(converted, arg, wantInt64);
        return true;
    }
    // A string without text counts as not numeric. The reader then sees the original value and
    // reports a string in its type error.
    if (RValue_Kind(arg) != kRValueString || arg->pString == nullptr || arg->pString->m_pText == nullptr)
        return false;
    const char* text = arg->pString->m_pText;
    // "12abc" passes this test and is left to JS_ToNumber, while "", " 5" and ".5" are refused.
    // Reading text[1] stays inside the string because text[0] is known to be a minus sign, so at
    // least the NUL follows.
    if (!IsDigit(text[0]) && !(allowMinus && text[0] == '-' && IsDigit(text[1])))
        return false;
    *converted = RValue_MakeReal(0.0);
    JS_ToNumber(converted, arg, wantInt64);
    return true;
}

// A struct's number for the general conversions (0 when it has none).
RValue StructAsNumber(const RValue* value)
{
    RValue converted = RValue_MakeReal(0.0);
    JS_ToNumber(&converted, value, false);
    return converted;
}

// The number readers share one shape: the argument, or its conversion from
// text, read as a double or as an integer.
const RValue* ResolveNumberArg(const RValue* arg, bool allowMinus, bool wantInt64, RValue* converted)
{
    // The result may point at the caller's `converted`, which therefore has to live as long as the
    // result is used.
    return StringAsNumber(arg, allowMinus, wantInt64, converted) ? converted : arg;
}

// The kind is not checked here: the value must be a string, or pString is not the member in use.
const char* NullableText(const RValue* value)
{
    return value->pString != nullptr ? value->pString->m_pText : nullptr;
}

void Builder_Append(int* position, char** base, int* capacity, const char* text, int length)
{
    // The sum is made in 64 bits so that large lengths cannot overflow it; the extra 1 is for the
    // NUL.
    int64_t needed = int64_t(*position) + length + 1;
    if (*capacity < needed)
    {
        // Doubling keeps the number of reallocations low over many small appends, and a long piece
        // gets exactly what it needs. With capacity 16, position 10 and length 30, 41 bytes are
        // needed, 32 is too small, and the buffer becomes 41.
        int64_t grown = int64_t(*capacity) * 2;
        if (grown < needed)
            grown = needed;
        // When no block is returned, the base, position and capacity stay as they were and this
        // piece of text is left out.
        auto* block = static_cast<char*>(ZK_REALLOC(*base, size_t(grown)));
        if (block == nullptr)
            return;
        *base = block;
        *capacity = int(grown);
    }
    memcpy(*base + *position, text, size_t(length));
    *position += length;
    (*base)[*position] = '\0';
}

void Builder_AppendText(int* position, char** base, int* capacity, const char* text)
{
    Builder_Append(position, base, capacity, text, int(strlen(text)));
}

// Whole numbers print without decimals and others with two: 3.0 gives 3, 2.5 gives 2.50. The range
// test stands before the cast because converting a double outside the int64 range is undefined, so
// 1e20 falls through to the two-decimal form.
void FormatReal(double x, char* out, size_t size)
{
    if (std::isnan(x))
        snprintf(out, size, "NaN");
    else if (std::isinf(x))
        snprintf(out, size, "%sinf", x < 0 ? "-" : "");
    else if (x >= -kTwoPow63 && x < kTwoPow63 && double(int64_t(x)) == x)
        snprintf(out, size, "%lld", static_cast<long long>(int64_t(x)));
    else
        snprintf(out, size, "%.2f", x);
}

} // namespace

// A plain cast is undefined for NaN and for values out of range, so those are settled first. The
// lower test is strict because -2^63 itself fits in an int64; the upper one is not, because 2^63
// does not fit.
int64_t Double_ToInt64Saturated(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= kTwoPow63)
        return std::numeric_limits<int64_t>::max();
    if (x < -kTwoPow63)
        return std::numeric_limits<int64_t>::min();
    return int64_t(x);
}

// Values in range are cut towards zero: 2.9 gives 2 and -2.9 gives -2. Both limits are exact in a
// double.
int32_t Double_ToInt32Saturated(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(x);
}

// Negative numbers become 0 here instead of wrapping. ZkGU32 depends on this and sends its
// negative reals another way.
uint32_t Double_ToUint32Saturated(double x)
{
    if (std::isnan(x) || x <= 0.0)
        return 0;
    if (x >= kUint32Max)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(x);
}

// A real must be above 0.5 to be true, so 0.5 and -1 are both false, and negative integers are
// false as well. Strings are refused, unlike in RValue_ToBool.
bool ZkGB(const RValue* args, int index)
{
    const RValue* arg = &args[index];
    switch (RValue_Kind(arg))
    {
    case kRValueReal:
        return arg->val > 0.5;
    case kRValueBool:
        return arg->val != 0.0;
    case kRValuePtr:
    case kRValueObject:
        return arg->ptr != nullptr;
    case kRValueInt32:
        return arg->v32 > 0;
    case kRValueInt64:
        return arg->v64 > 0;
    case kRValueUndefined:
        return false;
    default:
        RaiseTypeError(index, arg, "expecting a Boolean (ZkGB)");
        return false;
    }
}

// Numbers out of range wrap here, where RValue_ToInt32 saturates reals: the real 4294967297 gives
// 1 from this reader and 2147483647 from that one.
int32_t ZkGI32(const RValue* args, int index)
{
    RValue converted;
    const RValue* arg = ResolveNumberArg(&args[index], false, false, &converted);
    switch (RValue_Kind(arg))
    {
    case kRValueReal:
    case kRValueBool:
        // Truncated to 64 bits first, then wrapped: 4294967297 reads as 1.
        return int32_t(uint32_t(uint64_t(Double_ToInt64Saturated(arg->val))));
    case kRValueInt32:
        return arg->v32;
    case kRValueInt64:
        return int32_t(uint32_t(uint64_t(arg->v64)));
    // A string that does not look like a number arrives here unconverted, so the message names its
    // real kind.
    default:
        RaiseTypeError(index, arg, "expecting a Number (ZkGI32)");
        return 0;
    }
}

uint32_t ZkGU32(const RValue* args, int index)
{
    RValue converted;
    const RValue* arg = ResolveNumberArg(&args[index], false, false, &converted);
    switch (RValue_Kind(arg))
    {
    case kRValueReal:
    case kRValueBool:
        // A negative real goes through the signed conversion so that it keeps its bit pattern: -1
        // reads as 4294967295, where the unsigned conversion would give 0. Anything below
        // -2147483648 stops at that limit and reads as 2147483648.
        if (arg->val < 0.0)
            return uint32_t(Double_ToInt32Saturated(arg->val));
        return Double_ToUint32Saturated(arg->val);
    case kRValueInt32:
        return uint32_t(arg->v32);
    case kRValueInt64:
        return uint32_t(uint64_t(arg->v64));
    default:
        RaiseTypeError(index, arg, "expecting a Number (ZkGU32)");
        return 0;
    }
}

int64_t ZkGI64(const RValue* args, int index)
{
    RValue converted;
    // Unlike the other readers, this one asks JS_ToNumber for a 64-bit integer. The switch still
    // takes each numeric kind, so it does not matter in which of them the number comes back.
    const RValue* arg = ResolveNumberArg(&args[index], false, true, &converted);
    switch (RValue_Kind(arg))
    {
    case kRValueReal:
    case kRValueBool:
        return Double_ToInt64Saturated(arg->val);
    case kRValueInt32:
        return arg->v32;
    case kRValueInt64:
        return arg->v64;
    default:
        RaiseTypeError(index, arg, "expecting a Number");
        return 0;
    }
}

double ZkGR(const RValue* args, int index)
{
    RValue converted;
    // No minus sign is allowed in text here, so the string "-3" is a type error for this reader
    // although ZkGF accepts it.
    const RValue* arg = ResolveNumberArg(&args[index], false, false, &converted);
    double x = 0.0;
    if (!RValue_NumberOf(arg, &x))
        RaiseTypeError(index, arg, "expecting a Number (ZkGR)");
    return x;
}

float ZkGF(const RValue* args, int index)
{
    RValue converted;
    // This is the one reader that lets text begin with a minus sign: "-3" is converted, but "-"
    // and "-.5" are refused because a digit must follow the sign.
    const RValue* arg = ResolveNumberArg(&args[index], true, false, &converted);
    double x = 0.0;
    if (!RValue_NumberOf(arg, &x))
        RaiseTypeError(index, arg, "expecting a Number (ZkGF)");
    return float(x);
}

// A string argument gives a pointer to its own text with no copy made. The numeric kinds and
// structs are formatted into scratch memory. In neither case does the caller own the result, so it
// must not free it.
const char* ZkGS(const RValue* args, int index)
{
    const RValue* arg = &args[index];
    switch (RValue_Kind(arg))
    {
    case kRValueString:
        return RValue_StringText(arg);
    case kRValueReal:
    case kRValueBool:
    case kRValueInt32:
    case kRValueInt64:
    case kRValueObject:
    {
        int position = 0;
        int capacity = kReaderTextBuilderSize;
        auto* base = static_cast<char*>(ZK_ALLOC(size_t(capacity)));
        if (base == nullptr)
            return "";
        base[0] = '\0';
        try
        {
            // A struct's text may run its "toString", which may raise.
            RValue_ToText(&position, &base, &capacity, arg);
        }
        catch (...)
        {
            // The builder is a raw block that no destructor frees, so it has to be released before
            // the error travels on. RValue_ToText may have moved it, and `base` follows such
            // moves.
            ZK_FREE(base);
            throw;
        }
        // The scratch copy takes the builder's whole capacity, which always
        // covers the text and its NUL.
        auto* text = static_cast<char*>(Scratch_Alloc(size_t(capacity)));
        // The copy is position + 1 bytes long so that the NUL comes along. Without scratch memory
        // the reader returns an empty text, not null.
        if (text != nullptr)
            memcpy(text, base, size_t(position) + 1);
        ZK_FREE(base);
        return text != nullptr ? text : "";
    }
    default:
        RaiseTypeError(index, arg, "expecting a String (ZkGS)");
        return "";
    }
}

// No other kind is converted to a pointer. A pointer value that holds null is accepted and
// returned, so a null result alone does not mean an error.
void* ZkGPtr(const RValue* args, int index)
{
    const RValue* arg = &args[index];
    if (RValue_Kind(arg) == kRValuePtr)
        return arg->ptr;
    RaiseTypeError(index, arg, "expecting a Pointer");
    return nullptr;
}

// Reals saturate but pointers and integers keep their low 32 bits: the real 5000000000 gives
// 2147483647, while the 64-bit integer 4294967297 gives 1. Text is not converted.
int32_t ZkGNumberOrPtr(const RValue* args, int index)
{
    const RValue* arg = &args[index];
    switch (RValue_Kind(arg))
    {
    case kRValueReal:
        return Double_ToInt32Saturated(arg->val);
    case kRValuePtr:
    case kRValueInt32:
    case kRValueInt64:
        return int32_t(uint32_t(uint64_t(arg->v64)));
    default:
        RaiseTypeError(index, arg, "expecting a Number or Pointer");
        return kNumberOrPtrDefault;
    }
}

double RValue_ToReal(const RValue* value)
{
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueBool:
        return value->val;
    case kRValueInt32:
        return double(value->v32);
    case kRValueInt64:
        return double(value->v64);
    case kRValueString:
    {
        // A string with no text at all counts as 0 without an error; text that String_ParseReal
        // rejects raises one.
        const char* text = NullableText(value);
        if (text == nullptr)
            return 0.0;
        double x = 0.0;
        if (!String_ParseReal(text, &x))
            RaiseRuntimeError("unable to convert string \"%s\" to number", text);
        return x;
    }
    case kRValueObject:
    {
        // The converted number goes through this same function again, so whichever numeric kind
        // JS_ToNumber leaves behind is read by the matching case.
        const RValue number = StructAsNumber(value);
        return RValue_ToReal(&number);
    }
    case kRValueUnset:
        RaiseRuntimeError("REAL argument is unset");
        return 0.0;
    default:
        RaiseRuntimeError("REAL argument incorrect type %s", RValue_KindName(value));
        return 0.0;
    }
}

// Reals saturate, while pointers and 64-bit integers are cut to their low 32 bits. Unlike ZkGI32,
// this also takes pointers and hands the whole text of a string to the parser, with no test of its
// first character.
int32_t RValue_ToInt32(const RValue* value)
{
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueBool:
        return Double_ToInt32Saturated(value->val);
    case kRValueString:
    {
        const char* text = NullableText(value);
        if (text == nullptr)
            return 0;
        int32_t n = 0;
        if (!String_ParseInt32(text, &n))
            RaiseRuntimeError("unable to convert string \"%s\" to integer", text);
        return n;
    }
    case kRValuePtr:
    case kRValueInt32:
    case kRValueInt64:
        return int32_t(uint32_t(uint64_t(value->v64)));
    case kRValueObject:
    {
        const RValue number = StructAsNumber(value);
        return RValue_ToInt32(&number);
    }
    case kRValueArray:
        RaiseRuntimeError("I32 argument is array");
        return 0;
    case kRValueUndefined:
        RaiseRuntimeError("I32 argument is undefined");
        return 0;
    case kRValueUnset:
        RaiseRuntimeError("I32 argument is unset");
        return 0;
    default:
        RaiseRuntimeError("I32 argument incorrect type %d", int(RValue_Kind(value)));
        return 0;
    }
}

int64_t RValue_ToInt64(const RValue* value)
{
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueBool:
        return Double_ToInt64Saturated(value->val);
    case kRValueString:
    {
        const char* text = NullableText(value);
        if (text == nullptr)
            return 0;
        int64_t n = 0;
        if (!String_ParseInt64(text, &n))
            RaiseRuntimeError("unable to convert string \"%s\" to int64", text);
        return n;
    }
    case kRValuePtr:
        // The address is kept at full width here, where RValue_ToInt32 keeps its low 32 bits.
        return int64_t(reinterpret_cast<intptr_t>(value->ptr));
    case kRValueInt32:
        return value->v32;
    case kRValueInt64:
        return value->v64;
    case kRValueObject:
    {
        const RValue number = StructAsNumber(value);
        return RValue_ToInt64(&number);
    }
    case kRValueArray:
        RaiseRuntimeError("INT64 argument is array");
        return 0;
    case kRValueUndefined:
        RaiseRuntimeError("I64 argument is undefined");
        return 0;
    case kRValueUnset:
        RaiseRuntimeError("I64 argument is unset");
        return 0;
    default:
        RaiseRuntimeError("I64 argument incorrect type %d", int(RValue_Kind(value)));
        return 0;
    }
}

// The number rules are those of ZkGB for reals and integers, so 0.5 and -1 are false. Strings are
// accepted too when String_ParseBool understands them, and a string without text is false.
bool RValue_ToBool(const RValue* value)
{
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueBool:
        return value->val > 0.5;
    case kRValueString:
    {
        const char* text = NullableText(value);
        if (text == nullptr)
            return false;
        bool truth = false;
        if (!String_ParseBool(text, &truth))
            RaiseRuntimeError("unable to convert string \"%s\" to bool", text);
        return truth;
    }
    case kRValueUndefined:
        return false;
    case kRValuePtr:
    case kRValueObject:
        return value->ptr != nullptr;
    case kRValueInt32:
        return value->v32 > 0;
    case kRValueInt64:
        return value->v64 > 0;
    case kRValueArray:
        RaiseRuntimeError("bool argument is array");
        return false;
    case kRValueUnset:
        RaiseRuntimeError("bool argument is unset");
        return false;
    default:
        RaiseRuntimeError("bool argument incorrect type %d", int(RValue_Kind(value)));
        return false;
    }
}

intptr_t RValue_ToPointer(const RValue* value)
{
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueBool:
        return intptr_t(Double_ToInt64Saturated(value->val));
    case kRValueString:
    {
        const char* text = NullableText(value);
        // Text is read as hexadecimal with or without a 0x prefix: "ff" gives 255 and "0x1F" gives
        // 31. strtoll stops at the first character that does not fit, so text with no hexadecimal
        // digits gives 0 and raises no error.
        return text != nullptr ? intptr_t(strtoll(text, nullptr, 16)) : 0;
    }
    case kRValuePtr:
    case kRValueObject:
        return reinterpret_cast<intptr_t>(value->ptr);
    case kRValueInt32:
        return intptr_t(value->v32);
    case kRValueInt64:
        return intptr_t(value->v64);
    case kRValueArray:
        RaiseRuntimeError("PTR argument is array");
        return 0;
    case kRValueUndefined:
        RaiseRuntimeError("PTR argument is undefined");
        return 0;
    case kRValueUnset:
        RaiseRuntimeError("PTR argument is unset");
        return 0;
    default:
        RaiseRuntimeError("PTR argument incorrect type %d", int(RValue_Kind(value)));
        return 0;
    }
}

// Different values may share a hash, so equal hashes do not prove equal values: the reals 1.2 and
// 1.9 both give 1. Strings hash by their text.
int32_t RValue_Hash(const RValue* value)
{
    switch (RValue_Kind(value))
    {
    case kRValueReal:
        return Double_ToInt32Saturated(value->val);
    case kRValueString:
        if (value->pString == nullptr)
            return 0;
        return int32_t(Crc32_StringChecked(value->pString->m_pText));
    case kRValueArray:
    {
        // An array hashes by where its elements are stored and not by what they are, so two arrays
        // with equal contents normally differ. A missing array gives 0.
        RefDynamicArrayOfRValue* array = RValue_GetArray(value);
        // The element block's address, cut to its low 32 bits.
        return array != nullptr ? int32_t(uint32_t(reinterpret_cast<uintptr_t>(array->elements))) : 0;
    }
    case kRValueUndefined:
        return kUndefinedHash;
    case kRValueUnset:
        RaiseRuntimeError("HASH argument is unset");
        return 0;
    default:
        return int32_t(uint32_t(uint64_t(value->v64)));
    }
}

// ---- Visited set -----------------------------------------------------------------

namespace
{

// This holds the arrays and structs whose text is being built at the moment. The block is kept
// between conversions and reused, since clearing the set only resets the count.
struct VisitedSet
{
    const void** items; // sorted by address
    int count;
    int capacity;
};

VisitedSet g_Visited = {nullptr, 0, 0};

// First position whose item is not below `object`.
int VisitedSet_LowerBound(const void* object)
{
    // Addresses are compared as integers because the built-in < on pointers to unrelated objects
    // promises no consistent order.
    auto key = reinterpret_cast<uintptr_t>(object);
    int low = 0;
    int high = g_Visited.count;
    // The answer lies in [low, high] throughout. With items at 10, 20 and 30, looking for 20 gives
    // 1, 25 gives 2 and 40 gives 3, which equals the count and must not be used to read an item.
    while (low < high)
    {
        int middle = low + (high - low) / 2;
        if (reinterpret_cast<uintptr_t>(g_Visited.items[middle]) < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool VisitedSet_Reserve()
{
    if (g_Visited.count < g_Visited.capacity)
        return true;
    // The room grows by half each time: 10, 15, 22, 33. The starting capacity must be at least 2,
    // because half of 1 rounds down to no growth.
    int capacity = g_Visited.capacity == 0 ? kVisitedSetInitialCapacity : g_Visited.capacity + g_Visited.capacity / 2;
    auto* items = static_cast<const void**>(ZK_REALLOC(g_Visited.items, size_t(capacity) * sizeof(void*)));
    // The fields are updated only after this test, so a failed growth leaves the set as it was and
    // VisitedSet_Insert reports -1.
    if (items == nullptr)
        return false;
    g_Visited.items = items;
    g_Visited.capacity = capacity;
    return true;
}

} // namespace

// A duplicate is not refused, so callers ask VisitedSet_Contains first. The returned position
// holds only until an object with a lower address is inserted or removed.
int VisitedSet_Insert(const void* object)
{
    int position = VisitedSet_LowerBound(object);
    if (!VisitedSet_Reserve())
        return -1;
    // The source and target overlap, which memmove allows and memcpy does not.
    memmove(static_cast<void*>(g_Visited.items + position + 1), g_Visited.items + position,
            size_t(g_Visited.count - position) * sizeof(void*));
    g_Visited.items[position] = object;
    ++g_Visited.count;
    return position;
}

// Entries have to be removed in the reverse order of insertion for their positions to be right. If
// 200 goes in at position 0 and then 100 also at 0, 200 moves to 1; removing 100 first brings 200
// back to 0. A position that does not match is reported on the console and nothing is removed.
void VisitedSet_Remove(int position, const void* object)
{
    if (position < 0 || position >= g_Visited.count || g_Visited.items[position] != object)
    {
        g_pConsole->Output("This should not happen\n");
        return;
    }
    memmove(static_cast<void*>(g_Visited.items + position), g_Visited.items + position + 1,
            size_t(g_Visited.count - position - 1) * sizeof(void*));
    --g_Visited.count;
}

bool VisitedSet_Contains(const void* object)
{
    int position = VisitedSet_LowerBound(object);
    // The count is tested first because the lower bound may lie one past the last item, and
    // because an empty set may have no block yet.
    return position < g_Visited.count && g_Visited.items[position] == object;
}

void VisitedSet_Clear()
{
    g_Visited.count = 0;
}

int VisitedSet_Count()
{
    return g_Visited.count;
}

// ---- Text of a value ---------------------------------------------------------------

namespace
{

// Nesting of RValue_ToText calls (the set is emptied on the outermost entry)
// and the depth inside arrays and structs, where strings are quoted.
int g_TextNesting = 0;
int g_TextQuoteDepth = 0;

constexpr const char kRecursiveArrayText[] = "\"Warning: recursive array found\"";

// Both counters and the visited entry are restored when an error leaves a
// nested conversion, so the next conversion starts clean.
struct TextNestingScope
{
    // Only the outermost conversion empties the set. A nested one must leave it alone, since the
    // entries of the containers around it are what reveal a cycle.
    TextNestingScope()
    {
        if (g_TextNesting++ == 0)
            VisitedSet_Clear();
    }
    ~TextNestingScope() { --g_TextNesting; }
    TextNestingScope(const TextNestingScope&) = delete;
    TextNestingScope& operator=(const TextNestingScope&) = delete;
};

// The depth is lowered by a destructor so that it also comes back when an error is thrown out of a
// nested conversion; otherwise later top-level strings would be quoted.
struct QuoteScope
{
    QuoteScope() { ++g_TextQuoteDepth; }
    ~QuoteScope() { --g_TextQuoteDepth; }
    QuoteScope(const QuoteScope&) = delete;
    QuoteScope& operator=(const QuoteScope&) = delete;
};

// An entry lives exactly as long as the conversion of its container. The set therefore holds the
// containers that are open now, not all those seen so far, and nested scopes give the reverse
// removal order that VisitedSet_Remove needs.
struct VisitScope
{
    explicit VisitScope(const void* object) : m_object(object), m_position(VisitedSet_Insert(object)) {}
    ~VisitScope()
    {
        // A set that could not grow holds no entry to take back.
        if (m_position >= 0)
            VisitedSet_Remove(m_position, m_object);
    }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;
    const void* m_object;
    int m_position;
};

// Holds an element read for its text and releases it afterwards.
struct ElementValue
{
    // Starting as undefined gives the destructor a valid kind to look at even when nothing was
    // ever written here.
    RValue value = RValue_MakeUndefined();
    ElementValue() = default;
    ElementValue(const ElementValue&) = delete;
    ElementValue& operator=(const ElementValue&) = delete;
    ~ElementValue()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
};

// The elements 1 and 2 give "[ 1,2 ]", and an empty array gives the two brackets with two spaces
// between them.
void ArrayToText(int* position, char** base, int* capacity, const RValue* value)
{
    QuoteScope quotes;
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    // This test has to come before the array enters the set, or each array would find itself. The
    // same array twice side by side is printed twice, because its first visit has ended by then;
    // the warning text is for an array inside itself and for a value with no array.
    if (array == nullptr || VisitedSet_Contains(array))
    {
        Builder_AppendText(position, base, capacity, kRecursiveArrayText);
        return;
    }
    VisitScope visit(array);
    Builder_AppendText(position, base, capacity, "[ ");
    // The element read takes the slot by address and never writes it on a
    // read; the value itself stays as it is.
    auto* slot = const_cast<RValue*>(value);
    // The length is read again on each pass, because the text of a struct element may run script
    // code that changes it.
    for (int32_t i = 0; i < array->length; ++i)
    {
        if (i > 0)
            Builder_AppendText(position, base, capacity, ",");
        // Declared inside the loop so that each element's reference is released before the next
        // one is read, and also when its conversion raises an error.
        ElementValue element;
        Variable_GetSlot(&element.value, slot, nullptr, i, false, false);
        RValue_ToText(position, base, capacity, &element.value);
    }
    Builder_AppendText(position, base, capacity, " ]");
}

constexpr const char kToStringMemberName[] = "toString";

// The text of a struct is what its callable "toString" member (own, the
// prototype's or the running code's statics) returns when that is a string.
void StructToText(int* position, char** base, int* capacity, const RValue* value)
{
    auto* object = static_cast<ZkObjectBase*>(value->ptr);
    // This must come before the set is used, as a null struct has nothing to visit.
    if (object == nullptr)
    {
        Builder_AppendText(position, base, capacity, "null");
        return;
    }
    QuoteScope quotes;
    if (VisitedSet_Contains(object))
    {
        Builder_AppendText(position, base, capacity, kRecursiveStructText);
        return;
    }
    // The entry stays in place while the method runs. A "toString" that converts its own struct to
    // text again then gets the recursion text instead of calling itself without end.
    VisitScope visit(object);
    const int32_t id = Variable_FindUserId(kToStringMemberName);
    if (id < 0)
        return;
    ElementValue method;
    Variable_GetValue(object, id, kArrayWholeValueIndex, &method.value, false, false);
    // A struct whose member is missing or cannot be called adds no text and raises no error.
    if (!JS_IsCallable(&method.value))
        return;
    ElementValue result;
    JS_CallIfFunction(object, &result.value, &method.value, 0, nullptr);
    // The returned string is appended without quotes even inside an array, where a plain string
    // element would get them. A result of another kind adds nothing.
    if (RValue_Kind(&result.value) == kRValueString && NullableText(&result.value) != nullptr)
        Builder_AppendText(position, base, capacity, NullableText(&result.value));
}

} // namespace

// Null tells the caller to build the text with RValue_ToText instead. A string without text gives
// "" so that it is not mistaken for that answer. Inside an array or struct the borrowed text would
// lack its quotes, so it is not offered there.
const char* RValue_BorrowText(const RValue* value)
{
    if (RValue_Kind(value) != kRValueString || g_TextQuoteDepth > 0)
        return nullptr;
    const char* text = NullableText(value);
    return text != nullptr ? text : "";
}

// Text is added at *position, and the block may move as it grows, so the caller must use *base
// afresh after the call. The block stays the caller's, to be freed also when an error is raised,
// as ZkGS does.
void RValue_ToText(int* position, char** base, int* capacity, const RValue* value)
{
    TextNestingScope nesting;
    char text[kNumberTextSize];
    switch (RValue_Kind(value))
    {
    case kRValueReal:
        FormatReal(value->val, text, sizeof(text));
        Builder_AppendText(position, base, capacity, text);
        break;
    case kRValueString:
        // A string without text adds nothing, not even the quotes it would get inside an array.
        if (NullableText(value) == nullptr)
            break;
        // At the top level the string a prints bare; as an array element it prints as "a" with the
        // quotes. Quotes inside the text are not escaped.
        if (g_TextQuoteDepth > 0)
            Builder_AppendText(position, base, capacity, "\"");
        Builder_AppendText(position, base, capacity, NullableText(value));
        if (g_TextQuoteDepth > 0)
            Builder_AppendText(position, base, capacity, "\"");
        break;
    case kRValueArray:
        ArrayToText(position, base, capacity, value);
        break;
    case kRValuePtr:
        // Null is written out by hand because what "%p" prints for it differs between C libraries.
        if (value->ptr == nullptr)
            snprintf(text, sizeof(text), "null");
        else
            snprintf(text, sizeof(text), "%p", value->ptr);
        Builder_AppendText(position, base, capacity, text);
        break;
    case kRValueUndefined:
        Builder_AppendText(position, base, capacity, "undefined");
        break;
    case kRValueObject:
        StructToText(position, base, capacity, value);
        break;
    case kRValueInt32:
        snprintf(text, sizeof(text), "%d", value->v32);
        Builder_AppendText(position, base, capacity, text);
        break;
    case kRValueInt64:
        snprintf(text, sizeof(text), "%lld", static_cast<long long>(value->v64));
        Builder_AppendText(position, base, capacity, text);
        break;
    case kRValueBool:
        // A bool prints as a digit, so its text is the same as that of the numbers 1 and 0.
        Builder_AppendText(position, base, capacity, value->val != 0.0 ? "1" : "0");
        break;
    case kRValueUnset:
        RaiseRuntimeError("STRING argument is unset");
        break;
    case kRValueVec3:
    case kRValueVec4:
    case kRValueVec44:
    case kRValueAccessor:
    case kRValueNull:
    case kRValueIterator:
    default:
        // These kinds have no text.
        break;
    }
}

// ---- Object and asset helpers -----------------------------------------------------------

RValue* Object_TryGetMember(ZkObjectBase* object, const char* name, bool* found)
{
    RValue* member = object != nullptr ? object->FindMemberByName(name) : nullptr;
    // A member that exists but is unset is treated as absent, so callers need only test for null.
    if (member != nullptr && RValue_Kind(member) == kRValueUnset)
        member = nullptr;
    // Callers that do not need the flag may pass null for it, as Object_CallMethodByName does.
    if (found != nullptr)
        *found = member != nullptr;
    return member;
}

void Object_CallMethodByName(ZkObjectBase* object, const char* name, int32_t argc, RValue* args)
{
    RValue* member = Object_TryGetMember(object, name, nullptr);
    // The kind is tested before the pointer is used as an object. A missing member, or one that is
    // not a function, makes the whole call do nothing, without an error.
    if (member == nullptr || RValue_Kind(member) != kRValueObject || member->ptr == nullptr ||
        !Object_IsFunction(static_cast<ZkObjectBase*>(member->ptr)))
        return;
    // The member is copied first: the call may change the member map.
    const RValue method = *member;
    // The return value is not passed on. Holding it here releases its reference when the function
    // is left, even by an error.
    ElementValue result;
    JS_CallIfFunction(object, &result.value, &method, argc, args);
}

namespace
{

// Until Asset_SetFindByName supplies a function, each lookup fails with -1.
AssetFindByNameFn g_pAssetFindByName = nullptr;

} // namespace

void Asset_SetFindByName(AssetFindByNameFn find)
{
    g_pAssetFindByName = find;
}

bool Asset_GetIndexValue(const char* name, RValue* out)
{
    // The old contents of `out` are examined and released, so it must hold a valid value on entry
    // and not raw memory.
    if (RValue_IsRefKind(RValue_Kind(out)))
        RValue_DropRef(out);
    *out = RValue_MakeReal(-1.0);
    if (g_pAssetFindByName == nullptr)
        return false;
    int32_t type = 0;
    int32_t index = g_pAssetFindByName(name, &type);
    // Index 0 is a valid asset; a negative one means not found, and `out` then keeps its -1.
    if (index < 0)
        return false;
    // Only the number is replaced, because the assignment of -1 above has already made `out` a
    // real.
    out->val = double(index);
    return true;
}

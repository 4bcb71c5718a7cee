/*
 * Converts a script value to a number, writing the result over the caller's output value.
 * JS_ToNumber picks the rule by kind: plain kinds convert in place, strings go through
 * ParseNumberText, and objects through ObjectToNumber, which calls JS_ToNumber again on the
 * object's primitive. For text, ParseNumberAt reports where the number stopped, and
 * ParseNumberText turns anything but white space after that point into NaN.
 */
#include "Files/Code/NumberParse.h"

#include "Files/Code/Conversions.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/Utf8.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utf8proc.h>

namespace
{

// The NaN a text with characters left after its number converts to.
constexpr uint64_t kNumberTextNaNBits = 0x7FFFFFFFFFFFFFFFull;
// Hexadecimal texts from this value up convert to an int64.
constexpr uint64_t kHexInt64Threshold = 0x80000000ull;
// Code points below this are white space only by the fixed list.
constexpr int32_t kFirstCategorisedCodePoint = 161;
constexpr int32_t kLastCodePoint = 0x10FFFF;
// U+00A0 lies just below the category cutoff of 161, so it has to be tested by name.
constexpr int32_t kNoBreakSpace = 160;
constexpr int32_t kLineSeparator = 0x2028;

constexpr const char kInfinityWord[] = "Infinity";
constexpr size_t kInfinityWordLength = sizeof(kInfinityWord) - 1;

// The decoder advances a copy of the pointer, so the first character that is not white space stays
// unread for the caller.
const char* SkipWhiteSpace(const char* p)
{
    while (*p != '\0')
    {
        const char* next = p;
        if (!JS_IsNumberWhiteSpace(Utf8_DecodeChar(&next)))
            break;
        p = next;
    }
    return p;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

RValue NaNNumber()
{
    RValue v = RValue_MakeReal(0.0);
    v.val = std::bit_cast<double>(kNumberTextNaNBits);
    return v;
}

// Case-sensitive and a prefix test only: "Infinityx" matches here, and the leftover "x" makes
// ParseNumberText return NaN.
bool StartsWithInfinity(const char* p)
{
    return strncmp(p, kInfinityWord, kInfinityWordLength) == 0;
}

// Parses the number at `p` (white space already skipped); *end is left where
// the number stopped, or at `p` when there is none.
RValue ParseNumberAt(const char* p, bool wantInt64, const char** end)
{
    *end = p;
    // Only unsigned texts come this way; "-0x10" falls through to strtod, which reads hexadecimal
    // itself and gives the real -16.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        const char* q = p + 2;
        if (HexDigitValue(*q) < 0)
            return NaNNumber();
        uint64_t accumulator = 0;
        for (int digit = HexDigitValue(*q); digit >= 0; digit = HexDigitValue(*++q))
            accumulator = accumulator * 16u + uint64_t(digit);
        *end = q;
        // "0x7FFFFFFF" gives the real 2147483647, while "0x80000000" gives an int64 2147483648.
        // With all 64 bits set the int64 is -1.
        if (accumulator >= kHexInt64Threshold || wantInt64)
            return RValue_MakeInt64(int64_t(accumulator));
        return RValue_MakeReal(double(accumulator));
    }
    if (StartsWithInfinity(p))
    {
        *end = p + kInfinityWordLength;
        return RValue_MakeReal(std::numeric_limits<double>::infinity());
    }
    if ((p[0] == '-' || p[0] == '+') && StartsWithInfinity(p + 1))
    {
        *end = p + 1 + kInfinityWordLength;
        double inf = std::numeric_limits<double>::infinity();
        return RValue_MakeReal(p[0] == '-' ? -inf : inf);
    }
    if (p[0] == '.' || (p[0] >= '0' && p[0] <= '9') || p[0] == '-' || p[0] == '+')
    {
        // With no digits to read, as in a lone "-", strtod sets stop back to p, and the caller
        // then sees leftover text.
        char* stop = nullptr;
        double x = strtod(p, &stop);
        *end = stop;
        return RValue_MakeReal(x);
    }
    // This zero never leaves ParseNumberText: *end still points at the unread character, so the
    // result becomes NaN.
    return RValue_MakeReal(0.0);
}

// Null, empty and blank texts give 0; " 12 " gives 12 and "12px" gives NaN.
RValue ParseNumberText(const char* text, bool wantInt64)
{
    if (text == nullptr)
        return RValue_MakeReal(0.0);
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0')
        return RValue_MakeReal(0.0);
    const char* end = p;
    RValue number = ParseNumberAt(p, wantInt64, &end);
    if (*SkipWhiteSpace(end) != '\0')
        return NaNNumber();
    return number;
}

} // namespace

bool JS_IsNumberWhiteSpace(int32_t cp)
{
    if ((cp >= 9 && cp <= 13) || cp == ' ' || cp == kNoBreakSpace || cp == kLineSeparator)
        return true;
    // Without the lower bound, control characters such as U+0001 would pass through the CC
    // category below.
    if (cp < kFirstCategorisedCodePoint || cp > kLastCodePoint)
        return false;
    // Wider than Unicode white space: the CF category, for one, lets a byte order mark (U+FEFF)
    // surround a number.
    switch (utf8proc_category(cp))
    {
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
        return true;
    default:
        return false;
    }
}

namespace
{

// Objects: an instance is its id; any other object converts through its
// primitive (a null object as null does).
int ObjectToNumber(RValue* out, const RValue* value, bool wantInt64)
{
    auto* object = static_cast<ZkObjectBase*>(value->ptr);
    if (object != nullptr && object->kind == kObjectKindInstance)
    {
        // The id is read before the old content of out is released, because out may be the same
        // value that refers to this instance.
        const RValue id = RValue_MakeReal(double(static_cast<CInstance*>(object)->id));
        if (RValue_IsRefKind(RValue_Kind(out)))
            RValue_DropRef(out);
        *out = id;
        return kJSStatusDone;
    }
    RValue primitive = RValue_MakeUndefined();
    int status = F_JS_ToPrimitive(&primitive, value, kJSHintNumber);
    // Any failure of the nested conversion is reported as not convertible, even a thrown one; a
    // failure of F_JS_ToPrimitive itself keeps its own status.
    if (status == kJSStatusDone && JS_ToNumber(out, &primitive, wantInt64) != kJSStatusDone)
        status = kJSStatusNotConvertible;
    if (RValue_IsRefKind(RValue_Kind(&primitive)))
        RValue_DropRef(&primitive);
    return status;
}

} // namespace

int JS_ToNumber(RValue* out, const RValue* value, bool wantInt64)
{
    RValue result;
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueBool:
        result = RValue_MakeReal(value->val);
        break;
    case kRValueInt32:
        result = RValue_MakeReal(double(value->v32));
        break;
    // Above 2^53 the double cannot hold every integer: 9007199254740993 becomes 9007199254740992.
    case kRValueInt64:
        result = RValue_MakeReal(double(value->v64));
        break;
    case kRValueNull:
        result = RValue_MakeReal(0.0);
        break;
    case kRValueUndefined:
        result = RValue_MakeReal(std::numeric_limits<double>::quiet_NaN());
        break;
    case kRValueString:
        result = ParseNumberText(value->pString != nullptr ? value->pString->m_pText : nullptr, wantInt64);
        break;
    case kRValueObject:
        // Returns directly because ObjectToNumber writes out itself and its status may be a
        // failure.
        return ObjectToNumber(out, value, wantInt64);
    default:
        return kJSStatusDone;
    }
    // Released only now: `out` may be the value that was just read.
    if (RValue_IsRefKind(RValue_Kind(out)))
        RValue_DropRef(out);
    *out = result;
    return kJSStatusDone;
}

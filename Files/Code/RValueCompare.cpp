/*
 * Holds the engine's comparison epsilon and orders two dynamic values by their kinds.
 * RValue_Compare first rejects certain pairs with an unset value, then dispatches on the left kind
 * to helpers that pick a rule by the right kind. When a string or array stands on the right, the
 * helpers swap the operands, and string comparisons carry a flag for the side so that the sign
 * still comes out right. Number pairs that involve a real use the epsilon passed in, while
 * strings, addresses and integer pairs are ordered exactly. Many pairs without a natural order
 * give 1, so swapping operands does not always negate the result.
 */
#include "Files/Code/RValueCompare.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StringParse.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

double Math_Epsilon = kMathEpsilonDefault;

void Math_SetEpsilon(double epsilon)
{
    // The negated test also refuses NaN.
    if (!(epsilon >= 0.0 && epsilon < kMathEpsilonLimit))
        return;
    // Storing a tiny positive number keeps the epsilon above zero, which the NaN rule in
    // CompareReals relies on.
    Math_Epsilon = epsilon == 0.0 ? kMathEpsilonZero : epsilon;
}

double Math_GetEpsilon()
{
    return Math_Epsilon;
}

namespace
{

constexpr int kCompareLess = -1;
constexpr int kCompareEqual = 0;
constexpr int kCompareGreater = 1;

// Exact three-way order. A NaN would come out as equal, so the caller with doubles filters NaN out
// first.
template <typename T> int Order(T a, T b)
{
    if (a < b)
        return kCompareLess;
    return a > b ? kCompareGreater : kCompareEqual;
}

// The bound is inclusive: with 1e-05, a difference of 0.000001 is equal and 0.001 is greater. A
// NaN difference fails both tests and gives greater.
int EpsilonTest(double difference, double epsilon)
{
    if (std::fabs(difference) <= epsilon)
        return kCompareEqual;
    return difference < 0.0 ? kCompareLess : kCompareGreater;
}

// Narrowing that gives an infinity for a double beyond the float range
// instead of relying on the conversion's out-of-range behaviour.
float ToFloat(double x)
{
    // NaN fails both range tests and stays NaN through the cast.
    if (x > double(FLT_MAX))
        return HUGE_VALF;
    if (x < -double(FLT_MAX))
        return -HUGE_VALF;
    return float(x);
}

bool IsRealOrBool(uint32_t kind)
{
    return kind == kRValueReal || kind == kRValueBool;
}

// The kinds against which an array is "illegal" and undefined incomparable.
bool IsNumberOrObject(uint32_t kind)
{
    switch (kind)
    {
    case kRValueReal:
    case kRValueObject:
    case kRValueInt32:
    case kRValueInt64:
    case kRValueBool:
        return true;
    default:
        return false;
    }
}

// The kinds whose comparison with unset is an error.
bool ComparesWithUnset(uint32_t kind)
{
    return IsNumberOrObject(kind) || kind == kRValueArray || kind == kRValueUnset;
}

// Two reals (or bools): the difference in double precision, with its NaN rule.
int CompareReals(double l, double r, double epsilon)
{
    double d = l - r;
    if (std::isnan(d))
    {
        // Two infinities give a NaN difference only when their signs match, so they count as equal
        // here.
        if (std::isinf(l) && std::isinf(r))
            return epsilon >= 0.0 ? kCompareEqual : kCompareGreater;
        // At least one operand is NaN. Twice a positive epsilon lies just outside the tolerance,
        // so the result is greater whichever side holds the NaN: 2e-05 against 1e-05 gives 1.
        d = epsilon * 2.0;
    }
    return EpsilonTest(d, epsilon);
}

// A real and an int32 compare as 32-bit floats.
int CompareAsFloats(double l, double r, double epsilon)
{
    // Floats carry 24 significant bits, so int32 16777217 rounds to 16777216 and equals the real
    // 16777216.0.
    float d = ToFloat(l) - ToFloat(r);
    return EpsilonTest(double(d), epsilon);
}

void ReportUnconverted(bool report, const char* text, const char* target)
{
    if (report)
        RaiseRuntimeError("unable to convert string \"%s\" to %s", text, target);
}

// A string against a real. `stringLeft` tells which side the string is on.
int CompareStringReal(const char* text, double real, bool stringLeft, bool report)
{
    double parsed = 0.0;
    if (!String_ParseReal(text, &parsed))
    {
        ReportUnconverted(report, text, "float");
        // The result is greater on either side, so a string that does not convert never equals a
        // number.
        return kCompareGreater;
    }
    // No epsilon applies to strings: a parsed 1.000001 is above the real 1, though two such reals
    // would be equal under 1e-05.
    double d = stringLeft ? parsed - real : real - parsed;
    if (std::isnan(d))
        return std::isinf(parsed) && std::isinf(real) ? kCompareEqual : kCompareGreater;
    return Order(d, 0.0);
}

// A string against an integer or a bool: the string's integer (or truth
// value) is ordered against `other`. `bits32` orders the low 32 bits only.
int CompareStringInteger(const char* text, int64_t other, bool stringLeft, bool bits32, bool report)
{
    int64_t parsed = 0;
    if (!String_ParseInt64(text, &parsed))
    {
        ReportUnconverted(report, text, "int64");
        return kCompareGreater;
    }
    if (bits32)
    {
        // Only the low half counts against an int32, so a parsed 4294967297 (2^32 + 1) equals 1.
        auto s = int32_t(uint32_t(uint64_t(parsed)));
        auto o = int32_t(other);
        return stringLeft ? Order(s, o) : Order(o, s);
    }
    return stringLeft ? Order(parsed, other) : Order(other, parsed);
}

int CompareStringBool(const char* text, double boolValue, bool stringLeft, bool report)
{
    bool parsed = false;
    if (!String_ParseBool(text, &parsed))
    {
        ReportUnconverted(report, text, "bool");
        return kCompareGreater;
    }
    int64_t truth = parsed ? 1 : 0;
    // A bool's payload can be other than 0 or 1, because compound assignments change the double
    // and keep the kind. A true string against a bool holding 2.0 orders 1 below 2.
    int64_t b = Double_ToInt64Saturated(boolValue);
    return stringLeft ? Order(truth, b) : Order(b, truth);
}

// A string on one side (`stringLeft` says which) against any value.
int CompareWithString(const RValue* string, const RValue* other, bool stringLeft, bool report)
{
    const char* text = RValue_StringText(string);
    switch (RValue_Kind(other))
    {
    case kRValueString:
    {
        // Only the sign of strcmp is defined. Order reduces it to -1, 0 or 1, which also keeps a
        // raw -2 from being taken for kCompareIncomparable.
        int c = strcmp(text, RValue_StringText(other));
        return stringLeft ? Order(c, 0) : Order(0, c);
    }
    case kRValueReal:
        return CompareStringReal(text, other->val, stringLeft, report);
    case kRValueInt32:
        return CompareStringInteger(text, other->v32, stringLeft, true, report);
    case kRValueInt64:
        return CompareStringInteger(text, other->v64, stringLeft, false, report);
    case kRValueBool:
        return CompareStringBool(text, other->val, stringLeft, report);
    default:
        // Any other pair: -1 only when the left side is a real, which it is
        // not here (the string is on the left, or the left side is a kind
        // handled above).
        return kCompareGreater;
    }
}

// Compares identity, not contents. It is called with the array on either side and does not mirror
// its result. Two null arrays are unequal, yet a null array equals undefined.
int CompareArray(const RValue* array, const RValue* other, bool report)
{
    uint32_t kind = RValue_Kind(other);
    if (kind == kRValueArray)
        return array->ptr != nullptr && array->ptr == other->ptr ? kCompareEqual : kCompareGreater;
    if (kind == kRValueUndefined)
        return array->ptr != nullptr ? kCompareGreater : kCompareEqual;
    if (IsNumberOrObject(kind) && report)
        RaiseRuntimeError("Illegal array use");
    return kCompareGreater;
}

int CompareAddresses(const void* l, const void* r)
{
    return Order(reinterpret_cast<uintptr_t>(l), reinterpret_cast<uintptr_t>(r));
}

// Left operand a real or a bool.
int CompareRealOrBool(const RValue* lhs, const RValue* rhs, bool report, double epsilon)
{
    bool leftReal = RValue_Kind(lhs) == kRValueReal;
    uint32_t r = RValue_Kind(rhs);
    if (IsRealOrBool(r))
        return CompareReals(lhs->val, rhs->val, epsilon);
    switch (r)
    {
    case kRValueInt64:
        // Above 2^53 the int64 is rounded by the conversion, so 9007199254740993 equals the real
        // 9007199254740992.0.
        if (leftReal)
            return EpsilonTest(lhs->val - double(rhs->v64), epsilon);
        return Order(Double_ToInt64Saturated(lhs->val), rhs->v64);
    case kRValueInt32:
        if (leftReal)
            return CompareAsFloats(lhs->val, double(rhs->v32), epsilon);
        return Order(Double_ToInt32Saturated(lhs->val), rhs->v32);
    case kRValueString:
        // The string goes first, and false records that it was the right operand.
        return CompareWithString(rhs, lhs, false, report);
    case kRValueArray:
        return CompareArray(rhs, lhs, report);
    case kRValueUndefined:
        return kCompareIncomparable;
    default:
        // Pointers, objects and the other remaining kinds rank above a real but below a bool.
        return leftReal ? kCompareLess : kCompareGreater;
    }
}

// Left operand an int32 or an int64.
int CompareInteger(const RValue* lhs, const RValue* rhs, bool report, double epsilon)
{
    bool left32 = RValue_Kind(lhs) == kRValueInt32;
    // Widening keeps the sign, so an int32 and an int64 are ordered in 64 bits without narrowing
    // either.
    int64_t l = left32 ? int64_t(lhs->v32) : lhs->v64;
    switch (RValue_Kind(rhs))
    {
    case kRValueInt32:
        return Order(l, int64_t(rhs->v32));
    case kRValueInt64:
        return Order(l, rhs->v64);
    case kRValueReal:
        if (left32)
            return CompareAsFloats(double(l), rhs->val, epsilon);
        return EpsilonTest(double(l) - rhs->val, epsilon);
    case kRValueBool:
        // The bool is converted to the integer's own width, matching what CompareRealOrBool does
        // when the bool is on the left.
        if (left32)
            return Order(int32_t(l), Double_ToInt32Saturated(rhs->val));
        return Order(l, Double_ToInt64Saturated(rhs->val));
    case kRValueString:
        return CompareWithString(rhs, lhs, false, report);
    case kRValueArray:
        return CompareArray(rhs, lhs, report);
    case kRValueUndefined:
        return kCompareIncomparable;
    default:
        return kCompareGreater;
    }
}

// Against a non-null array this gives 1, the same as CompareArray gives with the array on the
// left.
int CompareUndefined(const RValue* rhs)
{
    uint32_t r = RValue_Kind(rhs);
    if (r == kRValueUndefined)
        return kCompareEqual;
    if (r == kRValueArray)
        return rhs->ptr != nullptr ? kCompareGreater : kCompareEqual;
    return IsNumberOrObject(r) ? kCompareIncomparable : kCompareGreater;
}

int CompareObject(const RValue* lhs, const RValue* rhs, bool report)
{
    switch (RValue_Kind(rhs))
    {
    case kRValueObject:
        // Objects are equal only when they are the same instance; otherwise their addresses decide
        // the order.
        return CompareAddresses(lhs->ptr, rhs->ptr);
    case kRValueArray:
        return CompareArray(rhs, lhs, report);
    case kRValueUndefined:
        return kCompareIncomparable;
    default:
        return kCompareGreater;
    }
}

} // namespace

int RValue_Compare(const RValue* lhs, const RValue* rhs, bool reportErrors, double epsilon)
{
    uint32_t l = RValue_Kind(lhs);
    uint32_t r = RValue_Kind(rhs);
    // This runs before the dispatch and ignores reportErrors. Unset against a string, pointer or
    // undefined does not raise and falls through to a result of 1.
    if ((l == kRValueUnset && ComparesWithUnset(r)) || (r == kRValueUnset && ComparesWithUnset(l)))
    {
        RaiseRuntimeError("Cannot compare unset variables");
        return kCompareEqual;
    }
    switch (l)
    {
    case kRValueReal:
    case kRValueBool:
        return CompareRealOrBool(lhs, rhs, reportErrors, epsilon);
    case kRValueInt32:
    case kRValueInt64:
        return CompareInteger(lhs, rhs, reportErrors, epsilon);
    case kRValueString:
        return CompareWithString(lhs, rhs, true, reportErrors);
    case kRValueArray:
        return CompareArray(lhs, rhs, reportErrors);
    case kRValuePtr:
        return r == kRValuePtr ? CompareAddresses(lhs->ptr, rhs->ptr) : kCompareGreater;
    case kRValueObject:
        return CompareObject(lhs, rhs, reportErrors);
    case kRValueUndefined:
        return CompareUndefined(rhs);
    // The remaining kinds, such as vec3 and null, have no order of their own and give 1 whatever
    // stands on the right.
    default:
        return kCompareGreater;
    }
}

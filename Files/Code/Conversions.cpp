/*
 * Converts runtime values to primitives, numbers, strings and truth values by JavaScript's rules,
 * and builds the equality and ordering operators on those conversions. Objects are reduced to
 * primitives first by calling their "toString" and "valueOf" methods, so a conversion can run
 * script code and can throw. Functions that can fail this way return a status, which callers must
 * check before they trust the output. Intermediate values sit in scratch holders that release
 * themselves, and results are moved into the output, whose old content is released at that moment.
 * The text cursor at the end serves the string ordering.
 */
#include "Files/Code/Conversions.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/NumberText.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Support/Utf8.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// All eleven exponent bits of a double; they are all set only in infinities and NaNs.
constexpr uint64_t kDoubleExponentBits = 0x7FF0000000000000ull;
constexpr double kTwoPow32 = 4294967296.0;
constexpr double kTwoPow31 = 2147483648.0;
constexpr const char kDateClassName[] = "Date";
// Surrogate pairs: the high unit carries (c >> 10) - 64 over 0xD800.
constexpr int32_t kFirstSupplementaryCodePoint = 0x10000;
constexpr int32_t kHighSurrogateBase = 0xD800;
constexpr int32_t kLowSurrogateBase = 0xDC00;
constexpr int32_t kSurrogatePlaneOffset = 64;
constexpr int32_t kLowSurrogateMask = 0x3FF;

// A value this file made and releases on every exit, errors included.
struct ScratchValue
{
    RValue value = RValue_MakeUndefined();
    ScratchValue() = default;
    // Takes over the reference `initial` holds, without adding one.
    explicit ScratchValue(const RValue& initial) : value(initial) {}
    // Copying is barred because two holders of one reference would both drop it.
    ScratchValue(const ScratchValue&) = delete;
    ScratchValue& operator=(const ScratchValue&) = delete;
    ~ScratchValue() { Release(); }
    void Release()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
        // Resetting to undefined makes a second release harmless, as when the destructor runs
        // after an explicit Release.
        value = RValue_MakeUndefined();
    }
};

// Releases `out`'s old content and moves `result` (whose reference `out`
// takes over) into it.
void MoveInto(RValue* out, RValue* result)
{
    // The kind of `out` is read here, so `out` must hold a valid value on entry, never raw
    // storage.
    if (RValue_IsRefKind(RValue_Kind(out)))
        RValue_DropRef(out);
    *out = *result;
    *result = RValue_MakeUndefined();
}

bool IsNumericKind(uint32_t kind)
{
    // Bools count as numbers here, which lets strict equality compare them with the other numeric
    // kinds by value.
    return kind == kRValueReal || kind == kRValueInt32 || kind == kRValueInt64 || kind == kRValueBool;
}

// The number a numeric value (kinds 0, 7, 10, 13) stands for.
double NumericValue(const RValue* value)
{
    // Callers check the kind first: the default branch reads `val`, which is right for reals and
    // bools only. An int64 beyond 2^53 may be rounded on its way to double.
    switch (RValue_Kind(value))
    {
    case kRValueInt32:
        return double(value->v32);
    case kRValueInt64:
        return double(value->v64);
    default:
        return value->val;
    }
}

const char* StringText(const RValue* value)
{
    return RValue_StringText(value);
}

void SetNumber(RValue* out, double x)
{
    RValue number = RValue_MakeReal(x);
    MoveInto(out, &number);
}

void SetTruth(RValue* out, bool truth)
{
    // Truth results are stored as the reals 1.0 and 0.0, not as the bool kind.
    SetNumber(out, truth ? 1.0 : 0.0);
}

// ---- Number text ------------------------------------------------------------------

void NumberToString(RValue* out, double x)
{
    // The special values are settled before Number_ToText sees the number. The test against 0.0
    // also matches negative zero, so its text is "0" without a sign.
    char text[kJSNumberTextSize];
    if (std::isnan(x))
        strcpy(text, "NaN");
    else if (std::isinf(x))
        strcpy(text, x > 0 ? "Infinity" : "-Infinity");
    else if (x == 0.0)
        strcpy(text, "0");
    else if (Number_ToText(text, x, 0, sizeof(text)) == nullptr)
        strcpy(text, "NaN");
    RValue_InitString(out, text);
}

} // namespace

// ---- Predicates --------------------------------------------------------------------

bool JS_IsPrimitiveKind(uint32_t kind)
{
    // Unset is not in the list, so callers that may meet an unset value have to handle it
    // themselves.
    switch (kind)
    {
    case kRValueReal:
    case kRValueString:
    case kRValueUndefined:
    case kRValueInt32:
    case kRValueInt64:
    case kRValueNull:
    case kRValueBool:
        return true;
    default:
        return false;
    }
}

bool JS_IsPrimitive(const RValue* value)
{
    return JS_IsPrimitiveKind(RValue_Kind(value));
}

bool JS_TypesDiffer(uint32_t kindA, uint32_t kindB)
{
    if (kindA == kindB)
        return false;
    // Two different numeric kinds do not differ in type: an int32 and a bool pass as alike, an
    // int32 and a string do not.
    return !(IsNumericKind(kindA) && IsNumericKind(kindB));
}

bool Double_IsNonFinite(double x)
{
    // The test works on the bits: 1.0 has exponent bits 0x3FF and fails, infinity has 0x7FF and
    // passes, and so does NaN whatever its fraction.
    return (std::bit_cast<uint64_t>(x) & kDoubleExponentBits) == kDoubleExponentBits;
}

bool Object_IsFunction(const ZkObjectBase* object)
{
    // Reads through the pointer without a test, so callers rule out null first.
    return object->kind == kObjectKindScriptRef;
}

bool JS_IsCallable(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    // Unset is answered quietly with false, while the other kinds that are neither primitive nor
    // object raise an error below.
    if (JS_IsPrimitiveKind(kind) || kind == kRValueUnset)
        return false;
    if (kind == kRValueObject)
        return value->ptr != nullptr && Object_IsFunction(static_cast<const ZkObjectBase*>(value->ptr));
    RaiseRuntimeError("unhandled type for JS_IsCallable %d", int(kind));
    return false;
}

void JS_ReportError(const char* message)
{
    // The message goes in as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    RaiseRuntimeError("%s", message);
}

// ---- Primitives ------------------------------------------------------------------------

namespace
{

constexpr const char kToStringName[] = "toString";
constexpr const char kValueOfName[] = "valueOf";

bool IsKnownKind(uint32_t kind)
{
    // Kinds outside this range are reported as errors by TryMethod; known ones that cannot be
    // called are just passed over.
    return kind <= kRValueIterator || kind == kRValueUnset;
}

// The method's value along the prototype chain, an accessor answering
// through its getter. A getter's result is counted (`*counted`); a data
// property is a plain copy that holds no reference of its own.
int ReadMethod(ZkObjectBase* object, const char* name, RValue* method, bool* counted)
{
    *counted = false;
    *method = RValue_MakeKind(kRValueUnset);
    JS_GetMember(object, method, name, 0);
    if (!JS_IsAccessorProperty(method))
        return kJSStatusDone;
    // The accessor is copied aside because the getter writes its result into the same `method`
    // variable.
    const RValue property = *method;
    *method = RValue_MakeUndefined();
    *counted = true;
    // `*counted` is already true at this point, so the caller releases what the getter left even
    // when it threw.
    return JS_CallGetter(object, method, &property) == kCallThrown ? kJSStatusThrown : kJSStatusDone;
}

// kJSStatusDone with `out` set when the method gave a primitive;
// kJSStatusNotConvertible to try the next method.
int TryMethod(ZkObjectBase* object, RValue* out, const char* name)
{
    bool counted = false;
    RValue method;
    const int status = ReadMethod(object, name, &method, &counted);
    // Only a getter's result holds a reference to give back.
    ScratchValue owned(counted ? method : RValue_MakeUndefined());
    // The holder above is built before this check, so an early return still gives back the
    // getter's result.
    if (status != kJSStatusDone)
        return status;
    const uint32_t kind = RValue_Kind(&method);
    if (kind == kRValueObject && method.ptr != nullptr && Object_IsFunction(static_cast<ZkObjectBase*>(method.ptr)))
    {
        ScratchValue result;
        // The method runs on the object itself, with no arguments.
        if (JS_CallFunction(object, object, &result.value, static_cast<ZkObjectBase*>(method.ptr), 0, nullptr) ==
            kCallThrown)
            return kJSStatusThrown;
        // A method that returns another object does not count as a conversion; its result is
        // released and the caller goes on to the next method.
        if (!JS_IsPrimitive(&result.value))
            return kJSStatusNotConvertible;
        MoveInto(out, &result.value);
        return kJSStatusDone;
    }
    if (!IsKnownKind(kind))
        RaiseRuntimeError("unhandled type for JS_IsCallable %d", int(kind));
    return kJSStatusNotConvertible;
}

bool StringMethodFirst(const ZkObjectBase* object, int32_t hint)
{
    // An explicit hint decides the order. Without one, only objects of class "Date" try "toString"
    // first. The int32 and int64 kinds are accepted as hints too and mean the same as the number
    // hint.
    if (hint == kJSHintString)
        return true;
    if (hint == kJSHintNumber || hint == int32_t(kRValueInt32) || hint == int32_t(kRValueInt64))
        return false;
    return object->className != nullptr && strcmp(object->className, kDateClassName) == 0;
}

} // namespace

int JS_Object_DefaultValue(ZkObjectBase* object, RValue* out, int32_t hint)
{
    const bool stringFirst = StringMethodFirst(object, hint);
    // With the number hint a plain struct is asked for "valueOf" first; if that gives no
    // primitive, the "toString" of its shared prototype can still answer.
    const char* const order[] = {stringFirst ? kToStringName : kValueOfName,
                                 stringFirst ? kValueOfName : kToStringName};
    for (const char* name : order)
    {
        const int status = TryMethod(object, out, name);
        // A throw ends the search as surely as a success does, so the second method does not run
        // after an exception.
        if (status != kJSStatusNotConvertible)
            return status;
    }
    return kJSStatusNotConvertible;
}

int F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint)
{
    const uint32_t kind = RValue_Kind(value);
    if (JS_IsPrimitiveKind(kind))
    {
        // The copy is complete before `out` is released, so `out` may be the same value as the
        // input.
        RValue copy;
        RValue_CopyFresh(&copy, value);
        MoveInto(out, &copy);
        return kJSStatusDone;
    }
    if (kind == kRValueObject)
    {
        // An object value without an object converts as null does.
        if (value->ptr == nullptr)
        {
            RValue null = RValue_MakeKind(kRValueNull);
            MoveInto(out, &null);
            return kJSStatusDone;
        }
        return JS_Object_DefaultValue(static_cast<ZkObjectBase*>(value->ptr), out, hint);
    }
    // The remaining kinds, unset among them, have no primitive form; `out` keeps its old content.
    RaiseRuntimeError("unhandled type for F_JS_ToPrimitive (%d)", int(kind));
    return kJSStatusNotConvertible;
}

// ---- Numbers ----------------------------------------------------------------------------

double JS_ToInteger(const RValue* value)
{
    // The status is not passed on: a result that is not numeric counts as 0, so callers cannot
    // tell a failed conversion from a real zero.
    ScratchValue number(RValue_MakeReal(0.0));
    JS_ToNumber(&number.value, value, false);
    const double x = IsNumericKind(RValue_Kind(&number.value)) ? NumericValue(&number.value) : 0.0;
    if (std::isnan(x))
        return 0.0;
    // Zeros and infinities are returned as they are, which keeps the sign of negative zero.
    if (x == 0.0 || std::isinf(x))
        return x;
    // Rounds toward zero by flooring the magnitude: -3.7 becomes -floor(3.7) = -3, where a plain
    // floor would give -4.
    return x < 0 ? -std::floor(-x) : std::floor(x);
}

namespace
{

// The low 32 bits of the number truncated toward zero, unsigned; 0 for NaN,
// zeros and infinities.
int ToUint32Bits(const RValue* value, uint32_t* bits)
{
    ScratchValue number(RValue_MakeReal(0.0));
    const int status = JS_ToNumber(&number.value, value, false);
    // On failure `*bits` is left untouched, so the status has to be checked first.
    if (status != kJSStatusDone)
        return status;
    *bits = 0;
    // An int64 gives its low word directly; going through double could round a large value and
    // change those low bits.
    if (RValue_Kind(&number.value) == kRValueInt64)
    {
        *bits = uint32_t(uint64_t(number.value.v64));
        return kJSStatusDone;
    }
    // For example -1.5 is truncated to -1, whose low word is 0xFFFFFFFF, and 4294967297.0 wraps to
    // 1.
    const double x = IsNumericKind(RValue_Kind(&number.value)) ? NumericValue(&number.value) : 0.0;
    if (std::isnan(x) || std::isinf(x) || x == 0.0)
        return kJSStatusDone;
    // Truncated to 64 bits (saturating: the cast is only defined in range),
    // then the low word.
    *bits = uint32_t(uint64_t(Double_ToInt64Saturated(x)));
    return kJSStatusDone;
}

} // namespace

int JS_ToUint32(RValue* out, const RValue* value)
{
    // `out` is only written once the conversion has succeeded, so it keeps its old content when
    // the status is not kJSStatusDone.
    uint32_t bits = 0;
    const int status = ToUint32Bits(value, &bits);
    if (status != kJSStatusDone)
        return status;
    SetNumber(out, double(bits));
    return kJSStatusDone;
}

int JS_ToInt32(RValue* out, const RValue* value)
{
    uint32_t bits = 0;
    const int status = ToUint32Bits(value, &bits);
    if (status != kJSStatusDone)
        return status;
    const double u = double(bits);
    // Maps the upper half of the unsigned range to negatives: 4294967295 becomes -1 and 2147483648
    // becomes -2147483648, while 2147483647 stays as it is.
    SetNumber(out, u >= kTwoPow31 ? u - kTwoPow32 : u);
    return kJSStatusDone;
}

// ---- Strings and truth ------------------------------------------------------------------------

int JS_ToString(RValue* out, const RValue* value)
{
    // The text is built apart and moved at the end, so the input is fully read before `out`
    // changes.
    ScratchValue result(RValue_MakeKind(kRValueUnset));
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueInt32:
    case kRValueInt64:
        NumberToString(&result.value, NumericValue(value));
        break;
    case kRValueString:
        RValue_CopyFresh(&result.value, value);
        break;
    case kRValueUndefined:
        RValue_InitString(&result.value, "undefined");
        break;
    case kRValueNull:
        RValue_InitString(&result.value, "null");
        break;
    case kRValueBool:
        // A bool keeps its truth in the real field, hence the comparison with 0.0.
        RValue_InitString(&result.value, value->val == 0.0 ? "false" : "true");
        break;
    case kRValueObject:
    {
        ScratchValue primitive;
        int status = F_JS_ToPrimitive(&primitive.value, value, kJSHintString);
        // The recursion is one level deep: a successful F_JS_ToPrimitive gives a primitive, which
        // cannot reach the object case again.
        if (status == kJSStatusDone && JS_ToString(&result.value, &primitive.value) != kJSStatusDone)
            status = kJSStatusNotConvertible;
        if (status != kJSStatusDone)
        {
            // No text: `out` is left unset.
            result.Release();
            // Release leaves undefined behind, which would look like a real value; unset marks
            // that there is no text.
            result.value = RValue_MakeKind(kRValueUnset);
            MoveInto(out, &result.value);
            return status;
        }
        break;
    }
    default:
        // The other kinds get a placeholder text and count as success, without raising an error.
        RValue_InitString(&result.value, "[[unknown]]");
        break;
    }
    MoveInto(out, &result.value);
    return kJSStatusDone;
}

bool JS_ToBoolean(const RValue* value)
{
    switch (RValue_Kind(value))
    {
    case kRValueReal:
        // NaN needs its own test because it does not equal 0.0 and would otherwise count as true.
        return !(value->val == 0.0 || std::isnan(value->val));
    case kRValueInt32:
        return value->v32 != 0;
    case kRValueInt64:
        return value->v64 != 0;
    case kRValueString:
        // Only emptiness matters, not what the text says: "0" and "false" are both true.
        return value->pString != nullptr && value->pString->m_pText != nullptr && value->pString->m_pText[0] != '\0';
    case kRValueUndefined:
    case kRValueNull:
        return false;
    case kRValueObject:
        // True even when the object pointer is null, although F_JS_ToPrimitive turns such a value
        // into null.
        return true;
    case kRValueBool:
        return value->val != 0.0;
    default:
        RaiseRuntimeError("unhandled type (%d) for JS_ToBoolean", int(RValue_Kind(value)));
        return false;
    }
}

// ---- Equality ------------------------------------------------------------------------------

bool JS_StrictEquals(const RValue* a, const RValue* b)
{
    const uint32_t kindA = RValue_Kind(a);
    const uint32_t kindB = RValue_Kind(b);
    // Nothing is converted here: the number 1 and the string "1" differ in type and are unequal at
    // once.
    if (JS_TypesDiffer(kindA, kindB))
        return false;
    if (kindA == kRValueUndefined || kindA == kRValueNull)
        return true;
    // `b` is numeric too once the type check has passed, so mixed numeric kinds compare by value.
    // NaN is unequal even to itself.
    if (IsNumericKind(kindA))
        return NumericValue(a) == RValue_ToReal(b);
    if (kindA == kRValueString)
        return strcmp(StringText(a), StringText(b)) == 0;
    // Objects are equal only when they are the same object; their members are not compared.
    if (kindA == kRValueObject)
        return a->ptr == b->ptr;
    return false;
}

namespace
{

constexpr const char kRightToNumberMessage[] = "Failed to convert right-hand-side of == to a number.";
constexpr const char kLeftToNumberMessage[] = "Failed to convert left-hand-side of == to a number.";
constexpr const char kRightToPrimitiveMessage[] = "Failed to convert right-hand-side of == to a primitive.";
constexpr const char kLeftToPrimitiveMessage[] = "Failed to convert left-hand-side of == to a primitive.";

// Equal kinds: the first step of "==".
bool EqualKindsEqual(const RValue* a, const RValue* b)
{
    switch (RValue_Kind(a))
    {
    case kRValueUndefined:
    case kRValueNull:
        return true;
    case kRValueReal:
        return a->val == b->val;
    case kRValueBool:
        return a->val == b->val;
    case kRValueString:
        // Two strings are compared as text, so "1" and "1.0" are unequal even under "==".
        return strcmp(StringText(a), StringText(b)) == 0;
    case kRValueObject:
        return a->ptr == b->ptr;
    default:
        return false;
    }
}

bool IsNullish(uint32_t kind)
{
    return kind == kRValueUndefined || kind == kRValueNull;
}

bool IsNumberOrString(uint32_t kind)
{
    return kind == kRValueReal || kind == kRValueString;
}

// Runs one conversion of a side; a failure raises `message`. Returns the
// status to pass on, or kJSStatusDone to go on comparing.
int ConvertSide(int status, const char* message)
{
    // A thrown status passes through without a new error, so the script's own exception is not
    // covered by this message.
    if (status == kJSStatusNotConvertible)
        RaiseRuntimeError("%s", message);
    return status;
}

int AbstractEquals(bool* equal, const RValue* a, const RValue* b)
{
    // Each unequal pair is handled by converting one side and comparing again. For true == "1" the
    // bool becomes a number, the next round converts the string, and the last one compares two
    // numbers.
    const uint32_t kindA = RValue_Kind(a);
    const uint32_t kindB = RValue_Kind(b);
    *equal = false;
    if (kindA == kindB)
    {
        *equal = EqualKindsEqual(a, b);
        return kJSStatusDone;
    }
    // Null and undefined equal each other but not 0: null against the real 0 matches none of the
    // branches below and ends as false.
    if (IsNullish(kindA) && IsNullish(kindB))
    {
        *equal = true;
        return kJSStatusDone;
    }
    // Holds the converted side while the recursive call reads it, and releases it afterwards.
    ScratchValue converted(RValue_MakeReal(0.0));
    if (kindA == kRValueReal && kindB == kRValueString)
    {
        int status = ConvertSide(JS_ToNumber(&converted.value, b, false), kRightToNumberMessage);
        return status != kJSStatusDone ? status : AbstractEquals(equal, a, &converted.value);
    }
    if (kindA == kRValueString && kindB == kRValueReal)
    {
        int status = ConvertSide(JS_ToNumber(&converted.value, a, false), kLeftToNumberMessage);
        return status != kJSStatusDone ? status : AbstractEquals(equal, &converted.value, b);
    }
    // Bools are converted before objects are looked at, so an object facing a bool meets a number
    // in the next round.
    if (kindA == kRValueBool)
    {
        int status = ConvertSide(JS_ToNumber(&converted.value, a, false), kLeftToNumberMessage);
        return status != kJSStatusDone ? status : AbstractEquals(equal, &converted.value, b);
    }
    if (kindB == kRValueBool)
    {
        int status = ConvertSide(JS_ToNumber(&converted.value, b, false), kRightToNumberMessage);
        return status != kJSStatusDone ? status : AbstractEquals(equal, a, &converted.value);
    }
    // The number hint makes the object answer through "valueOf" first. An object value with a null
    // pointer becomes null and so equals no number or string.
    if (IsNumberOrString(kindA) && kindB == kRValueObject)
    {
        int status = ConvertSide(F_JS_ToPrimitive(&converted.value, b, kJSHintNumber), kRightToPrimitiveMessage);
        return status != kJSStatusDone ? status : AbstractEquals(equal, a, &converted.value);
    }
    if (kindA == kRValueObject && IsNumberOrString(kindB))
    {
        int status = F_JS_ToPrimitive(&converted.value, a, kJSHintNumber);
        if (status == kJSStatusNotConvertible)
            status = ConvertSide(F_JS_ToPrimitive(&converted.value, a, kJSHintNumber), kLeftToPrimitiveMessage);
        return status != kJSStatusDone ? status : AbstractEquals(equal, &converted.value, b);
    }
    return kJSStatusDone;
}

} // namespace

int JS_AbstractEquals(RValue* out, const RValue* a, const RValue* b)
{
    bool equal = false;
    const int status = AbstractEquals(&equal, a, b);
    // A failed comparison also stores 0.0, so only the returned status tells it from a plain "not
    // equal". `out` is written after both operands have been read.
    SetTruth(out, status == kJSStatusDone && equal);
    return status;
}

// ---- Relational comparison ----------------------------------------------------------------------

namespace
{

constexpr const char kComparePrimitiveMessage[] = "Comparison failed to convert left argument to primitive value.";

bool StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool StringLess(const char* x, const char* y)
{
    // The prefix tests settle strings where one runs out first. Equal strings stop at this one as
    // "not less", and so does "abc" against "ab"; "ab" against "abc" is less by the next test.
    if (StartsWith(x, y))
        return false;
    if (StartsWith(y, x))
        return true;
    // Neither string is a prefix of the other now, so the first differing code point decides: in
    // "abc" and "abd" it is 99 against 100, which is less.
    Utf8Cursor cx;
    Utf8Cursor cy;
    Utf8Cursor_Init(&cx, x);
    Utf8Cursor_Init(&cy, y);
    for (;;)
    {
        const int32_t a = Utf8Cursor_Next(&cx);
        const int32_t b = Utf8Cursor_Next(&cy);
        if (a != b)
            return a < b;
        // Different bytes may decode alike; never walk past both ends.
        if (a == 0)
            return false;
    }
}

double NumberOf(const RValue* value)
{
    ScratchValue number(RValue_MakeReal(0.0));
    JS_ToNumber(&number.value, value, false);
    // A result that is not numeric becomes NaN, which JS_Compare then reports as undefined.
    return IsNumericKind(RValue_Kind(&number.value)) ? NumericValue(&number.value)
                                                     : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

int JS_Compare(RValue* out, const RValue* x, const RValue* y, bool leftFirst)
{
    // `out` is overwritten before the operands are read, so it must be a different value from `x`
    // and `y`.
    SetNumber(out, 0.0);
    ScratchValue px;
    ScratchValue py;
    // Conversions can run script code, so their order can be noticed. `leftFirst` lets a caller
    // that swapped its operands keep the order of the source expression. Only the order changes:
    // `px` belongs to `x` and `py` to `y` either way.
    const RValue* firstIn = leftFirst ? x : y;
    const RValue* secondIn = leftFirst ? y : x;
    RValue* firstOut = leftFirst ? &px.value : &py.value;
    RValue* secondOut = leftFirst ? &py.value : &px.value;
    int status = F_JS_ToPrimitive(firstOut, firstIn, kJSHintNumber);
    // The second operand is not converted when the first has failed, so its methods do not run.
    if (status == kJSStatusDone)
        status = F_JS_ToPrimitive(secondOut, secondIn, kJSHintNumber);
    // The exception is handed on without a further error, with `out` still holding 0.0.
    if (status == kJSStatusThrown)
        return status;
    if (status != kJSStatusDone)
    {
        RaiseRuntimeError("%s", kComparePrimitiveMessage);
        return kJSStatusNotConvertible;
    }
    // Text order applies only when both sides are strings: "10" is less than "9" as text, but "10"
    // against the number 9 is compared as numbers and is not less.
    if (RValue_Kind(&px.value) == kRValueString && RValue_Kind(&py.value) == kRValueString)
    {
        SetTruth(out, StringLess(StringText(&px.value), StringText(&py.value)));
        return kJSStatusDone;
    }
    const double nx = NumberOf(&px.value);
    const double ny = NumberOf(&py.value);
    // Undefined is kept apart from false so that a caller deriving "<=" from a swapped, negated
    // "<" can still give false for NaN.
    if (std::isnan(nx) || std::isnan(ny))
    {
        RValue undefined = RValue_MakeUndefined();
        MoveInto(out, &undefined);
        return kJSStatusDone;
    }
    SetTruth(out, nx < ny);
    return kJSStatusDone;
}

// ---- Text walks ------------------------------------------------------------------------------

void Utf8Cursor_Init(Utf8Cursor* cursor, const char* text)
{
    // The cursor points into the caller's text and makes no copy, so the text must outlive it;
    // null is not accepted.
    cursor->start = text;
    cursor->position = text;
    // The length is in bytes, not in characters.
    cursor->length = int32_t(strlen(text));
}

void Utf8Cursor_Reset(Utf8Cursor* cursor)
{
    // Rewinds without measuring again, so the text must not have changed its length since
    // Utf8Cursor_Init.
    cursor->position = cursor->start;
}

int32_t Utf8Cursor_Next(Utf8Cursor* cursor)
{
    // The shared lenient decoder: never steps past the terminator.
    return Utf8_DecodeChar(&cursor->position);
}

int Utf16_FromCodePoint(int32_t codePoint, uint16_t* unit1, uint16_t* unit2)
{
    // Code points below 0x10000 fit one unit and leave `*unit2` untouched, so callers read it only
    // when 2 is returned. For 0x1F600 the high unit is 0xD800 + (125 - 64) = 0xD83D and the low
    // unit is 0xDC00 + 0x200 = 0xDE00.
    if (codePoint < kFirstSupplementaryCodePoint)
    {
        *unit1 = uint16_t(codePoint);
        return 1;
    }
    *unit1 = uint16_t(kHighSurrogateBase + ((codePoint >> 10) - kSurrogatePlaneOffset));
    *unit2 = uint16_t(kLowSurrogateBase + (codePoint & kLowSurrogateMask));
    return 2;
}

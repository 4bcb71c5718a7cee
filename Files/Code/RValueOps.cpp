// Compound assignments and integer comparisons that compiled game code calls
// on values.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"

#include <cstring>
#include <limits>

namespace
{

// First size of the scratch text a value is formatted into for a type error.
constexpr int kAppendScratchSize = 256;

// Frees a builder's text when the scope ends, also when an error leaves.
struct BuilderGuard
{
    // Starts empty, so the first append allocates unless the user installs a block of its own.
    TextBuilder builder = {nullptr, 0, 0};
    BuilderGuard() = default;
    BuilderGuard(const BuilderGuard&) = delete;
    BuilderGuard& operator=(const BuilderGuard&) = delete;
    ~BuilderGuard() { Code_MemFree(builder.text); }
    // A builder that nothing was appended to has a null text; the empty string keeps it valid for
    // a %s argument.
    const char* Text() const { return builder.text != nullptr ? builder.text : ""; }
};

// The right operand as a number: its double when it is a number, else the
// general conversion.
double AsNumber(const RValue* value)
{
    return RValue_Kind(value) == kRValueReal ? value->val : RValue_ToReal(value);
}

bool IsRealOrBool(uint32_t kind)
{
    return kind == kRValueReal || kind == kRValueBool;
}

// Replaces a value's content by a number. The value may hold a reference.
void SetReal(RValue* value, double x)
{
    // The payload holds the reference, so it must be released before the number overwrites it.
    // Callers compute x beforehand, since it often derives from the old content.
    if (RValue_IsRefKind(RValue_Kind(value)))
        RValue_DropRef(value);
    value->v64 = 0;
    value->val = x;
    value->kind = kRValueReal;
}

// Releases nothing, so the value must not hold a reference. Both callers pass an int32 value.
void SetInt64(RValue* value, int64_t x)
{
    value->v64 = x;
    value->kind = kRValueInt64;
}

// Wrap-around integer arithmetic without signed overflow.
int32_t Add32(int32_t a, int32_t b)
{
    // Unsigned addition wraps: 2147483647 + 1 becomes -2147483648.
    return int32_t(uint32_t(a) + uint32_t(b));
}

int64_t Add64(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) + uint64_t(b));
}

int32_t Sub32(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

int64_t Sub64(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) - uint64_t(b));
}

int32_t Mul32(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}

int64_t Mul64(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) * uint64_t(b));
}

// Truncated quotients; the one quotient that overflows (the minimum divided
// by -1) wraps to the minimum. The caller has refused a zero divisor.
int32_t Div32(int32_t a, int32_t b)
{
    // Negating through unsigned gives the same result as dividing by -1 for other inputs and
    // avoids the overflow for the minimum. Other quotients truncate toward zero: -7 / 2 is -3.
    return b == -1 ? int32_t(0u - uint32_t(a)) : a / b;
}

int64_t Div64(int64_t a, int64_t b)
{
    return b == -1 ? int64_t(0u - uint64_t(a)) : a / b;
}

// Integer division by zero is refused with a runtime error rather than
// stopping the process; the left operand stays as it was.
bool RefuseZeroDivisor(int64_t divisor)
{
    // Callers test this before they write anything, and a true result means the division must be
    // skipped.
    if (divisor != 0)
        return false;
    RaiseRuntimeError("Divide by zero");
    return true;
}

void AppendBytes(TextBuilder* builder, const char* text, int n)
{
    // Counts the terminating NUL as well as the new bytes.
    int needed = builder->length + n + 1;
    if (needed >= builder->capacity)
    {
        // Capacity grows by half of the old size, or to one and a half times the need if that is
        // larger. Ten bytes into an empty builder need 11 and allocate 16; ten more need 21, where
        // 16 would grow to 24 but the need asks for 31.
        int base = builder->text == nullptr ? n + 1 : builder->capacity;
        int capacity = base + base / 2;
        if (needed + needed / 2 > capacity)
            capacity = needed + needed / 2;
        auto* block = static_cast<char*>(Code_MemRealloc(builder->text, size_t(capacity)));
        // Without a block nothing is appended, and the builder's fields keep their old values.
        if (block == nullptr)
            return;
        builder->text = block;
        builder->capacity = capacity;
    }
    // Starts at the old terminator, which the new bytes overwrite; the NUL is then written again
    // at the new end.
    memcpy(builder->text + builder->length, text, size_t(n));
    builder->length += n;
    builder->text[builder->length] = '\0';
}

// Runs a compound assignment on a fresh copy of `source`; an error leaving
// the operation releases the destination first.
template <typename Operation> void OnFreshCopy(RValue* destination, const RValue* source, Operation operation)
{
    // The copy comes first, so the operation changes only the destination and the source keeps its
    // value.
    RValue_CopyFresh(destination, source);
    try
    {
        operation(destination);
    }
    catch (...)
    {
        // The copy may hold its own reference, for example a string that the operation refused. It
        // is dropped and the value set to undefined, so a later release by the caller cannot drop
        // it twice.
        if (RValue_IsRefKind(RValue_Kind(destination)))
            RValue_DropRef(destination);
        *destination = RValue_MakeUndefined();
        throw;
    }
}

} // namespace

void RValue_AppendText(TextBuilder* builder, const RValue* value)
{
    if (RValue_Kind(value) == kRValueUndefined)
    {
        RaiseRuntimeError("unable to add undefined to a string");
        return;
    }
    // The text is formatted in a block of its own, so an error during formatting leaves the
    // caller's builder untouched and the guard frees the scratch text.
    BuilderGuard scratch;
    scratch.builder.text = static_cast<char*>(Code_MemAlloc(kAppendScratchSize));
    if (scratch.builder.text == nullptr)
        return;
    scratch.builder.text[0] = '\0';
    scratch.builder.capacity = kAppendScratchSize;
    // Length, text and capacity are passed by address, so if the block is replaced the guard frees
    // the current one.
    RValue_ToText(&scratch.builder.length, &scratch.builder.text, &scratch.builder.capacity, value);
    AppendBytes(builder, scratch.Text(), scratch.builder.length);
}

// Both texts are built before the error is raised. An undefined operand raises the message of
// RValue_AppendText first. The guards free both texts when the error leaves.
void RValue_OperatorTypeError(const char* op, const RValue* left, const RValue* right)
{
    BuilderGuard lhs;
    BuilderGuard rhs;
    RValue_AppendText(&lhs.builder, left);
    RValue_AppendText(&rhs.builder, right);
    RaiseRuntimeError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, lhs.Text(), int(RValue_Kind(left)),
                      rhs.Text(), int(RValue_Kind(right)));
}

// The left kind decides the rule. A bool keeps its kind, so true += 1 holds 2.0 as a bool. An
// integer turns into a real only when the right side is a real; otherwise the right side is
// converted to the left's width and the sum wraps.
RValue* RValue_AddAssign(RValue* left, const RValue* right)
{
    switch (RValue_Kind(left))
    {
    case kRValueReal:
    case kRValueBool:
        left->val += AsNumber(right);
        break;
    case kRValueString:
    {
        // Strings join only with strings; numbers are not formatted into text here.
        if (RValue_Kind(right) != kRValueString)
        {
            RaiseRuntimeError("unable to add a number to string");
            break;
        }
        // The joined text is a separate block, built before left changes, so adding a string to
        // itself works. If it is null, left keeps its old text.
        char* text = String_Concat(RValue_StringText(left), RValue_StringText(right));
        if (text != nullptr)
            RValue_SetString(left, text);
        Code_MemFree(text);
        break;
    }
    case kRValueInt32:
        if (RValue_Kind(right) == kRValueReal)
            SetReal(left, double(left->v32) + right->val);
        else
            left->v32 = Add32(left->v32, RValue_ToInt32(right));
        break;
    case kRValueInt64:
        if (RValue_Kind(right) == kRValueReal)
            SetReal(left, double(left->v64) + right->val);
        else
            left->v64 = Add64(left->v64, RValue_ToInt64(right));
        break;
    default:
        RValue_OperatorTypeError("+=", left, right);
        break;
    }
    return left;
}

// Follows the integer rules of RValue_AddAssign, but a string on the left is converted to a number
// and the result is a real.
RValue* RValue_SubAssign(RValue* left, const RValue* right)
{
    switch (RValue_Kind(left))
    {
    case kRValueReal:
    case kRValueBool:
        left->val -= AsNumber(right);
        break;
    case kRValueString:
    {
        // Both operands are read before SetReal drops left's text, which also matters when left
        // and right are the same value.
        double l = RValue_ToReal(left);
        double r = AsNumber(right);
        SetReal(left, l - r);
        break;
    }
    case kRValueInt32:
        if (RValue_Kind(right) == kRValueReal)
            SetReal(left, double(left->v32) - right->val);
        else
            left->v32 = Sub32(left->v32, RValue_ToInt32(right));
        break;
    case kRValueInt64:
        if (RValue_Kind(right) == kRValueReal)
            SetReal(left, double(left->v64) - right->val);
        else
            left->v64 = Sub64(left->v64, RValue_ToInt64(right));
        break;
    default:
        RValue_OperatorTypeError("-=", left, right);
        break;
    }
    return left;
}

void RValue_RepeatString(RValue* left, const RValue* right)
{
    // The count must be read first, because left is replaced by the result.
    int32_t count = RValue_ToInt32(left);
    const char* piece = RValue_StringText(right);
    size_t pieceLength = strlen(piece);
    // A count of zero or less gives an empty string. With "ab" and 3 the total is 6, and the
    // pieces land at offsets 0, 2 and 4.
    size_t total = count > 0 ? size_t(count) * pieceLength : 0;
    auto* text = static_cast<char*>(Code_MemAlloc(total + 1));
    if (text == nullptr)
        return;
    // An empty piece makes the total 0, so the loop does not run with a step of zero.
    for (size_t at = 0; at < total; at += pieceLength)
        memcpy(text + at, piece, pieceLength);
    text[total] = '\0';
    RValue_SetString(left, text);
    Code_MemFree(text);
}

RValue* RValue_MulAssign(RValue* left, const RValue* right)
{
    uint32_t l = RValue_Kind(left);
    uint32_t r = RValue_Kind(right);
    bool leftNumeric = IsRealOrBool(l) || l == kRValueInt32 || l == kRValueInt64;
    // Repetition needs the number on the left. A string on the left ends in the type error below.
    if (leftNumeric && r == kRValueString)
    {
        RValue_RepeatString(left, right);
        return left;
    }
    switch (l)
    {
    case kRValueReal:
    case kRValueBool:
        left->val *= AsNumber(right);
        break;
    case kRValueInt32:
        // An int64 on the right widens the result: 65536 * 65536 gives 4294967296 as int64, while
        // two int32 operands wrap to 0. Kinds other than the two integers, bool included, give a
        // real.
        if (r == kRValueInt64)
            SetInt64(left, Mul64(left->v32, right->v64));
        else if (r == kRValueInt32)
            left->v32 = Mul32(left->v32, right->v32);
        else
            SetReal(left, double(left->v32) * AsNumber(right));
        break;
    case kRValueInt64:
        if (r == kRValueInt64 || r == kRValueInt32)
            left->v64 = Mul64(left->v64, r == kRValueInt64 ? right->v64 : int64_t(right->v32));
        else
            SetReal(left, double(left->v64) * AsNumber(right));
        break;
    default:
        RValue_OperatorTypeError("*=", left, right);
        break;
    }
    return left;
}

// Two integers divide with truncation and refuse a zero divisor, while other numeric pairs divide
// as doubles: int32 7 / 2 is 3, but 7 / 2.0 is 3.5. A real zero divisor raises nothing and follows
// floating-point rules, giving an infinity or NaN.
RValue* RValue_DivAssign(RValue* left, const RValue* right)
{
    uint32_t r = RValue_Kind(right);
    switch (RValue_Kind(left))
    {
    case kRValueReal:
    case kRValueBool:
        if (r == kRValuePtr)
            RValue_OperatorTypeError("/=", left, right);
        else
            left->val /= AsNumber(right);
        break;
    case kRValueString:
    {
        double l = RValue_ToReal(left);
        // The divisor is converted before left's text is released, as in RValue_SubAssign.
        double divisor = AsNumber(right);
        SetReal(left, l / divisor);
        break;
    }
    case kRValueInt32:
        if (r == kRValueInt64)
        {
            // The check precedes the write, so a refused division leaves both the kind and the
            // payload of left as they were. Otherwise the result widens to int64.
            if (!RefuseZeroDivisor(right->v64))
                SetInt64(left, Div64(left->v32, right->v64));
        }
        else if (r == kRValueInt32)
        {
            if (!RefuseZeroDivisor(right->v32))
                left->v32 = Div32(left->v32, right->v32);
        }
        else
        {
            SetReal(left, double(left->v32) / AsNumber(right));
        }
        break;
    case kRValueInt64:
        if (r == kRValueInt64 || r == kRValueInt32)
        {
            int64_t divisor = r == kRValueInt64 ? right->v64 : int64_t(right->v32);
            if (!RefuseZeroDivisor(divisor))
                left->v64 = Div64(left->v64, divisor);
        }
        else if (r == kRValuePtr)
        {
            RValue_OperatorTypeError("/=", left, right);
        }
        else
        {
            SetReal(left, double(left->v64) / AsNumber(right));
        }
        break;
    default:
        RValue_OperatorTypeError("/=", left, right);
        break;
    }
    return left;
}

// Integers stay integers and wrap, unlike RValue_AddAssign with a real on the right, which would
// turn them into reals.
void RValue_AddInt(RValue* value, int32_t n)
{
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueBool:
        value->val += double(n);
        break;
    case kRValueString:
        RaiseRuntimeError("unable to add a number to string");
        break;
    case kRValueInt32:
        value->v32 = Add32(value->v32, n);
        break;
    case kRValueInt64:
        value->v64 = Add64(value->v64, n);
        break;
    default:
    {
        // The type message needs a second value to print, so n is wrapped as a real and shows up
        // as type 0.
        RValue number = RValue_MakeReal(double(n));
        RValue_OperatorTypeError("+=", value, &number);
        break;
    }
    }
}

// The amount is passed as a real, so an integer source gives a real result: int32 5 minus 2 is
// 3.0.
void RValue_MinusInt(RValue* destination, const RValue* source, int32_t n)
{
    RValue number = RValue_MakeReal(double(n));
    OnFreshCopy(destination, source, [&](RValue* d) { RValue_SubAssign(d, &number); });
}

// With a real factor an integer source becomes a real and does not wrap. A string source raises
// the type error, and OnFreshCopy then clears the destination.
void RValue_TimesInt(RValue* destination, const RValue* source, int32_t n)
{
    RValue number = RValue_MakeReal(double(n));
    OnFreshCopy(destination, source, [&](RValue* d) { RValue_MulAssign(d, &number); });
}

// The factor stays an int64, so an integer source gives a wrapping int64 product instead of a
// rounded double.
void RValue_TimesInt64(RValue* destination, const RValue* source, int64_t n)
{
    RValue number = RValue_MakeInt64(n);
    OnFreshCopy(destination, source, [&](RValue* d) { RValue_MulAssign(d, &number); });
}

// The divisor is a real, so an x of 0 does not raise the integer division error: int32 7 divided
// by 0.0 gives infinity.
void RValue_DivideReal(RValue* destination, const RValue* source, double x)
{
    RValue number = RValue_MakeReal(x);
    OnFreshCopy(destination, source, [&](RValue* d) { RValue_DivAssign(d, &number); });
}

namespace
{

// Since n becomes a real, an int32 value is compared as a 32-bit float and an int64 as a double,
// both with the current epsilon. Large int32 values can therefore match a neighbour, as 16777217
// does 16777216.
int CompareWithInt(const RValue* value, int32_t n, bool reportErrors)
{
    RValue number = RValue_MakeReal(double(n));
    return RValue_Compare(value, &number, reportErrors, Math_Epsilon);
}

} // namespace

bool RValue_LessThanInt(const RValue* value, int32_t n)
{
    int c = CompareWithInt(value, n, true);
    // Incomparable is -2 and would pass as less, so it is excluded: undefined < 5 is false.
    return c < 0 && c != kCompareIncomparable;
}

bool RValue_LessEqualInt(const RValue* value, int32_t n)
{
    int c = CompareWithInt(value, n, true);
    // The same exclusion applies here, so undefined is neither at most n nor above it.
    return c <= 0 && c != kCompareIncomparable;
}

bool RValue_GreaterThanInt(const RValue* value, int32_t n)
{
    // Incomparable is negative and fails this test without a separate check.
    return CompareWithInt(value, n, true) > 0;
}

bool RValue_GreaterEqualInt(const RValue* value, int32_t n)
{
    return CompareWithInt(value, n, true) >= 0;
}

bool RValue_EqualsInt(const RValue* value, int32_t n)
{
    // Errors are not reported, so a string that does not convert is merely unequal. An unset value
    // still raises.
    return CompareWithInt(value, n, false) == 0;
}

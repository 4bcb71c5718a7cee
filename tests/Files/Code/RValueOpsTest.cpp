/*
 * Runs the compound assignment operators over pairs of value kinds, then the variants that take a
 * plain integer or write to a separate destination, the integer comparisons and the text builder.
 * Check does the repeated work: it gives both operands their own references, applies the operator
 * and compares the outcome with an Expect, either a kind and value or an error text. In general
 * the left operand's kind steers what happens, so the order within a pair matters. The last test
 * repeats a few failures with errors suppressed, where the raised flag replaces the exception.
 */
#include "Files/Code/RValue.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace
{

std::string ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<none>";
}

// An operand that releases its string at the end of a case.
struct Operand
{
    RValue value;
    // Takes over the value as passed without adding a reference, so a string given here is
    // released when the operand dies.
    Operand(RValue v) : value(v) {}
    Operand(const char* text) : value(RValue_MakeUndefined()) { RValue_InitString(&value, text); }
    // Not copyable, because each operand gives back exactly one reference.
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;
    ~Operand()
    {
        if (RValue_Kind(&value) == kRValueString)
            RValue_DropRef(&value);
    }
    // The built-in & cannot be applied to a temporary. This overload makes &Operand(...) legal as
    // a call argument, and the temporary lives until that call's full expression ends.
    RValue* operator&() { return &value; }
};

using CompoundOp = RValue* (*)(RValue*, const RValue*);

// Expected outcome of one compound assignment: the result's kind and its
// double, int32, int64 or text; or the error text, with the left operand
// unchanged.
struct Expect
{
    uint32_t kind;
    double real = 0;
    int64_t integer = 0;
    const char* text = nullptr;
    const char* error = nullptr;
};

// The builders fill Expect by position, so reordering its fields would silently put values in the
// wrong place. The integer builders pass 0 for the unused real first.
Expect Real(double x)
{
    return {kRValueReal, x};
}
Expect Bool(double x)
{
    return {kRValueBool, x};
}
Expect I32(int32_t x)
{
    return {kRValueInt32, 0, x};
}
Expect I64(int64_t x)
{
    return {kRValueInt64, 0, x};
}
Expect Text(const char* t)
{
    return {kRValueString, 0, 0, t};
}
Expect Error(const char* e)
{
    return {0, 0, 0, nullptr, e};
}

// Runs one case on private copies, so the operator may change or replace its left operand while
// the caller's strings stay intact for the next case.
void Check(const char* name, CompoundOp op, RValue left, RValue right, const Expect& expected)
{
    SCOPED_TRACE(name);
    Operand l(RValue_MakeUndefined());
    // Assigning into an undefined value gives the operand its own reference, which its destructor
    // later returns.
    RValue_Assign(&l.value, &left);
    Operand r(RValue_MakeUndefined());
    RValue_Assign(&r.value, &right);
    if (expected.error != nullptr)
    {
        // A bitwise snapshot of kind and payload is enough: for a string it proves that the
        // operand still points at the same record, not merely at equal text.
        RValue before = l.value;
        EXPECT_EQ(ErrorOf([&] { op(&l.value, &r.value); }), expected.error);
        EXPECT_EQ(l.value.kind, before.kind);
        EXPECT_EQ(l.value.v64, before.v64) << "the left operand stays as it was";
        return;
    }
    // The operators return their left operand, so a result can be used directly in a larger
    // expression.
    EXPECT_EQ(op(&l.value, &r.value), &l.value);
    // Must stop the case on a mismatch, because the switch reads the payload field that belongs to
    // the expected kind.
    ASSERT_EQ(RValue_Kind(&l.value), expected.kind);
    switch (expected.kind)
    {
    case kRValueReal:
    // A bool keeps its payload as a double, which is why results such as 2 or 3 can be checked
    // here.
    case kRValueBool:
        EXPECT_DOUBLE_EQ(l.value.val, expected.real);
        break;
    case kRValueInt32:
        EXPECT_EQ(l.value.v32, int32_t(expected.integer));
        break;
    case kRValueInt64:
        EXPECT_EQ(l.value.v64, expected.integer);
        break;
    case kRValueString:
        EXPECT_STREQ(RValue_StringText(&l.value), expected.text);
        break;
    default:
        break;
    }
}

// Operands are built from these; strings are made per case by Check.
struct Str
{
    RValue value;
    explicit Str(const char* text) : value(RValue_MakeUndefined()) { RValue_InitString(&value, text); }
    Str(const Str&) = delete;
    Str& operator=(const Str&) = delete;
    ~Str() { RValue_DropRef(&value); }
    // Lets a test pass the string where Check wants an RValue. Check takes a reference of its own,
    // so this object remains responsible only for the one it created.
    operator RValue() const { return value; }
};

const RValue kUndefined = RValue_MakeUndefined();
const RValue kVec3 = RValue_MakeKind(kRValueVec3);

} // namespace

TEST(CompoundAssign, Add)
{
    Str a("a");
    Str b("b");
    Str two("2");
    Check("string + string", RValue_AddAssign, a, b, Text("ab"));
    // The order decides: a string on the left accepts only text, while a number on the left
    // converts "2" and gives 3.
    Check("string + number", RValue_AddAssign, a, RValue_MakeReal(1), Error("unable to add a number to string"));
    Check("number + string", RValue_AddAssign, RValue_MakeReal(1), two, Real(3));
    // The sum is not cut back to 0 or 1: true + 1 is a bool that holds 2.
    Check("bool + 1 stays bool", RValue_AddAssign, RValue_MakeBool(true), RValue_MakeReal(1), Bool(2));
    Check("int32 + real", RValue_AddAssign, RValue_MakeInt32(1), RValue_MakeReal(1.5), Real(2.5));
    Check("int32 + int32 wraps", RValue_AddAssign, RValue_MakeInt32(INT32_MAX), RValue_MakeInt32(1), I32(INT32_MIN));
    // The left int32 keeps its kind, so only the low word of 0x100000002, which is 2, is added to
    // 1. A real on the right does change the kind, as the int32 + real case shows.
    Check("int32 + int64 low word", RValue_AddAssign, RValue_MakeInt32(1), RValue_MakeInt64(0x100000002LL), I32(3));
    Check("int64 + int32", RValue_AddAssign, RValue_MakeInt64(1LL << 40), RValue_MakeInt32(-1), I64((1LL << 40) - 1));
    Check("int64 + int64 wraps", RValue_AddAssign, RValue_MakeInt64(INT64_MAX), RValue_MakeInt64(1), I64(INT64_MIN));
    Check("int64 + real", RValue_AddAssign, RValue_MakeInt64(2), RValue_MakeReal(0.5), Real(2.5));
    Check("undefined + 1", RValue_AddAssign, kUndefined, RValue_MakeReal(1),
          Error("unable to add undefined to a string"));
    Check("vec3 + 1", RValue_AddAssign, kVec3, RValue_MakeReal(1),
          Error("invalid type for += lhs= (type=4), rhs=1 (type=0)"));
    Check("ptr + string", RValue_AddAssign, RValue_MakePtr(nullptr), a,
          Error("invalid type for += lhs=null (type=3), rhs=a (type=1)"));
}

TEST(CompoundAssign, Subtract)
{
    Str ten("10");
    Str word("abc");
    // Unlike +, subtraction has no meaning for text, so a string on the left is converted to a
    // number first, and one without a number is an error.
    Check("string - number", RValue_SubAssign, ten, RValue_MakeReal(3), Real(7));
    Check("string that is no number", RValue_SubAssign, word, RValue_MakeReal(1),
          Error("unable to convert string \"abc\" to number"));
    Check("bool - 1", RValue_SubAssign, RValue_MakeBool(true), RValue_MakeReal(1), Bool(0));
    Check("int32 - int32 wraps", RValue_SubAssign, RValue_MakeInt32(INT32_MIN), RValue_MakeInt32(1), I32(INT32_MAX));
    Check("int32 - real", RValue_SubAssign, RValue_MakeInt32(1), RValue_MakeReal(0.25), Real(0.75));
    // The string is converted and the result stays an int64, following the left operand.
    Check("int64 - string", RValue_SubAssign, RValue_MakeInt64(20), ten, I64(10));
    Check("undefined - 1", RValue_SubAssign, kUndefined, RValue_MakeReal(1),
          Error("unable to add undefined to a string"));
    Check("vec3 - 1", RValue_SubAssign, kVec3, RValue_MakeInt32(1),
          Error("invalid type for -= lhs= (type=4), rhs=1 (type=7)"));
}

TEST(CompoundAssign, Multiply)
{
    Str ab("ab");
    // A number on the left is the repeat count for the text, and zero or less gives an empty
    // string. With the text on the left the operation is an error.
    Check("number * string repeats", RValue_MulAssign, RValue_MakeReal(2), ab, Text("abab"));
    Check("int64 * string repeats", RValue_MulAssign, RValue_MakeInt64(3), ab, Text("ababab"));
    Check("zero * string", RValue_MulAssign, RValue_MakeReal(0), ab, Text(""));
    Check("negative * string", RValue_MulAssign, RValue_MakeInt32(-2), ab, Text(""));
    Check("string * number", RValue_MulAssign, ab, RValue_MakeReal(2),
          Error("invalid type for *= lhs=ab (type=1), rhs=2 (type=0)"));
    Check("bool * 3 stays bool", RValue_MulAssign, RValue_MakeBool(true), RValue_MakeReal(3), Bool(3));
    // 0x10000 squared is 2^32, whose low 32 bits are all zero.
    Check("int32 * int32 wraps", RValue_MulAssign, RValue_MakeInt32(0x10000), RValue_MakeInt32(0x10000), I32(0));
    // Here the int32 widens to int64, whereas adding an int64 to an int32 keeps 32 bits.
    Check("int32 * int64", RValue_MulAssign, RValue_MakeInt32(-3), RValue_MakeInt64(1LL << 40), I64(-(3LL << 40)));
    Check("int32 * real", RValue_MulAssign, RValue_MakeInt32(3), RValue_MakeReal(0.5), Real(1.5));
    // The -1 has to be widened with its sign. Filled with zeros instead, it would become
    // 4294967295 and give a large positive product.
    Check("int64 * int32 sign-extended", RValue_MulAssign, RValue_MakeInt64(1LL << 33), RValue_MakeInt32(-1),
          I64(-(1LL << 33)));
    // A bool on the right turns the integer product into a real.
    Check("int64 * bool", RValue_MulAssign, RValue_MakeInt64(4), RValue_MakeBool(true), Real(4));
}

TEST(CompoundAssign, Divide)
{
    Str nine("9");
    Check("real / real", RValue_DivAssign, RValue_MakeReal(1), RValue_MakeReal(4), Real(0.25));
    Check("real / ptr", RValue_DivAssign, RValue_MakeReal(1), RValue_MakePtr(nullptr),
          Error("invalid type for /= lhs=1 (type=0), rhs=null (type=3)"));
    Check("string / number", RValue_DivAssign, nine, RValue_MakeReal(2), Real(4.5));
    // The quotient is cut toward zero: 7 / -2 gives -3 and, in the next case, -7 / 2 gives -3 and
    // not -4.
    Check("int32 / int32 truncates", RValue_DivAssign, RValue_MakeInt32(7), RValue_MakeInt32(-2), I32(-3));
    Check("int32 / int64", RValue_DivAssign, RValue_MakeInt32(-7), RValue_MakeInt64(2), I64(-3));
    Check("int32 / real", RValue_DivAssign, RValue_MakeInt32(7), RValue_MakeReal(2), Real(3.5));
    Check("int64 / int32", RValue_DivAssign, RValue_MakeInt64(1LL << 40), RValue_MakeInt32(1 << 20), I64(1LL << 20));
    Check("int64 / ptr", RValue_DivAssign, RValue_MakeInt64(1), RValue_MakePtr(nullptr),
          Error("invalid type for /= lhs=1 (type=10), rhs=null (type=3)"));
    Check("vec3 / 1", RValue_DivAssign, kVec3, RValue_MakeReal(1),
          Error("invalid type for /= lhs= (type=4), rhs=1 (type=0)"));
    // Integer division by zero is an error, and the one overflowing quotient
    // wraps instead of stopping the process.
    Check("int32 / 0", RValue_DivAssign, RValue_MakeInt32(5), RValue_MakeInt32(0), Error("Divide by zero"));
    Check("int64 / 0", RValue_DivAssign, RValue_MakeInt64(5), RValue_MakeInt32(0), Error("Divide by zero"));
    // The true quotient, 2^31, does not fit in an int32 and wraps back to the minimum.
    Check("int32 min / -1", RValue_DivAssign, RValue_MakeInt32(INT32_MIN), RValue_MakeInt32(-1), I32(INT32_MIN));
    Check("int64 min / -1", RValue_DivAssign, RValue_MakeInt64(INT64_MIN), RValue_MakeInt64(-1), I64(INT64_MIN));
    // A real on the left makes this a floating-point division, so the zero yields infinity and no
    // error, even though the divisor is an integer.
    Check("real / 0", RValue_DivAssign, RValue_MakeReal(1), RValue_MakeInt32(0),
          Real(std::numeric_limits<double>::infinity()));
}

TEST(CompoundAssign, AddInt)
{
    // The kind of the operand survives in each case: real, bool, int32 and int64 all add in place,
    // and the int32 wraps at its maximum.
    RValue r = RValue_MakeReal(1.5);
    RValue_AddInt(&r, 2);
    EXPECT_EQ(r.val, 3.5);
    RValue b = RValue_MakeBool(false);
    RValue_AddInt(&b, 1);
    EXPECT_EQ(RValue_Kind(&b), uint32_t(kRValueBool));
    EXPECT_EQ(b.val, 1.0);
    RValue i = RValue_MakeInt32(INT32_MAX);
    RValue_AddInt(&i, 1);
    EXPECT_EQ(i.v32, INT32_MIN);
    RValue l = RValue_MakeInt64(-5);
    RValue_AddInt(&l, -1);
    EXPECT_EQ(l.v64, -6);
    Operand s("s");
    EXPECT_EQ(ErrorOf([&] { RValue_AddInt(&s.value, 1); }), "unable to add a number to string");
    RValue v = kVec3;
    // The added integer shows up in the message as type=0, the same number that reals have, so it
    // is treated as a real once it reaches the general path.
    EXPECT_EQ(ErrorOf([&] { RValue_AddInt(&v, 7); }), "invalid type for += lhs= (type=4), rhs=7 (type=0)");
}

TEST(CompoundAssign, IntoAFreshDestination)
{
    RValue d;
    // n travels as a number, so an int32 source gives a number.
    RValue_MinusInt(&d, &Operand(RValue_MakeInt32(10)), 3);
    EXPECT_EQ(RValue_Kind(&d), uint32_t(kRValueReal));
    EXPECT_EQ(d.val, 7.0);
    RValue_TimesInt(&d, &Operand(RValue_MakeReal(1.5)), 4);
    EXPECT_EQ(d.val, 6.0);
    // This variant keeps its factor as an int64, so 3 times 2^40 stays an exact integer, unlike
    // the two calls before it.
    RValue_TimesInt64(&d, &Operand(RValue_MakeInt32(3)), 1LL << 40);
    EXPECT_EQ(RValue_Kind(&d), uint32_t(kRValueInt64));
    EXPECT_EQ(d.v64, 3LL << 40);
    RValue_DivideReal(&d, &Operand(RValue_MakeInt64(7)), 2.0);
    EXPECT_EQ(d.val, 3.5);

    // The destination takes its own reference to a string source and gives
    // it back, whether the result replaces it or the operation raises.
    Operand ten("10");
    RValue_MinusInt(&d, &ten.value, 3);
    EXPECT_EQ(RValue_Kind(&d), uint32_t(kRValueReal));
    EXPECT_EQ(d.val, 7.0);
    // Back to 1 means the reference taken during the operation has been returned and only ten
    // itself still holds the string.
    EXPECT_EQ(ten.value.pString->m_RefCount.load(), 1);
    Operand word("word");
    EXPECT_EQ(ErrorOf([&] { RValue_MinusInt(&d, &word.value, 1); }), "unable to convert string \"word\" to number");
    // After a failure the destination is undefined: the 7 it held before is gone and the source
    // string has not been left in it.
    EXPECT_EQ(RValue_Kind(&d), uint32_t(kRValueUndefined));
    EXPECT_EQ(word.value.pString->m_RefCount.load(), 1);
    EXPECT_EQ(ErrorOf([&] { RValue_TimesInt(&d, &word.value, 2); }),
              "invalid type for *= lhs=word (type=1), rhs=2 (type=0)");
    EXPECT_EQ(word.value.pString->m_RefCount.load(), 1);
}

TEST(IntegerComparisons, AgainstNumbers)
{
    Operand two(RValue_MakeReal(2));
    EXPECT_TRUE(RValue_LessThanInt(&two.value, 3));
    EXPECT_FALSE(RValue_LessThanInt(&two.value, 2));
    EXPECT_TRUE(RValue_LessEqualInt(&two.value, 2));
    EXPECT_TRUE(RValue_GreaterThanInt(&two.value, 1));
    EXPECT_TRUE(RValue_GreaterEqualInt(&two.value, 2));
    Operand near(RValue_MakeReal(3.000001));
    EXPECT_TRUE(RValue_EqualsInt(&near.value, 3)) << "within the comparison epsilon";
    // Zero is stored as 1e-11, which is still far below the 1e-6 between the two numbers, so they
    // now differ.
    Math_SetEpsilon(0.0);
    EXPECT_FALSE(RValue_EqualsInt(&near.value, 3));
    // These tests have no fixture to put the global back, so it is restored by hand before later
    // tests compare anything.
    Math_Epsilon = kMathEpsilonDefault;
    Operand i64(RValue_MakeInt64(-4));
    EXPECT_TRUE(RValue_LessThanInt(&i64.value, -3));
}

TEST(IntegerComparisons, UndefinedIsNeverOrderedAndArraysReport)
{
    Operand u(RValue_MakeUndefined());
    // All four orderings answer false, so for undefined "not less than" does not imply "greater or
    // equal", and it does not equal 0 either.
    EXPECT_FALSE(RValue_LessThanInt(&u.value, 0));
    EXPECT_FALSE(RValue_LessEqualInt(&u.value, 0));
    EXPECT_FALSE(RValue_GreaterThanInt(&u.value, 0));
    EXPECT_FALSE(RValue_GreaterEqualInt(&u.value, 0));
    EXPECT_FALSE(RValue_EqualsInt(&u.value, 0));

    int standIn = 0;
    RValue array = RValue_MakeKind(kRValueArray);
    array.ptr = &standIn; // compared by address only
    EXPECT_EQ(ErrorOf([&] { RValue_LessThanInt(&array, 0); }), "Illegal array use");
    EXPECT_EQ(ErrorOf([&] { RValue_GreaterEqualInt(&array, 0); }), "Illegal array use");
    // Equality with an array is a quiet false, whereas the ordering comparisons above raise an
    // error for the same operand.
    EXPECT_EQ(ErrorOf([&] { EXPECT_FALSE(RValue_EqualsInt(&array, 0)); }), "<none>");
}

TEST(AppendText, GrowsByHalvesAndNamesUndefined)
{
    // A builder may start with no buffer at all, and the first append allocates one.
    TextBuilder builder = {nullptr, 0, 0};
    Operand hello("hello");
    RValue_AppendText(&builder, &hello.value);
    EXPECT_STREQ(builder.text, "hello");
    EXPECT_EQ(builder.length, 5);
    // "hello" needs 6 bytes with its terminator, and 6 * 3 / 2 is 9.
    EXPECT_EQ(builder.capacity, 9); // 3/2 of the text's length + 1
    RValue_AppendText(&builder, &Operand(RValue_MakeInt32(42)));
    EXPECT_STREQ(builder.text, "hello42");
    EXPECT_EQ(builder.capacity, 9) << "8 bytes fit";
    RValue_AppendText(&builder, &hello.value);
    EXPECT_STREQ(builder.text, "hello42hello");
    // 12 characters need 13 bytes. 13 * 3 / 2 is 19 after rounding down, and growing the old 9 by
    // half would give only 13.
    EXPECT_EQ(builder.capacity, 19); // 3/2 of the 13 bytes needed beats 3/2 of 9
    EXPECT_EQ(ErrorOf([&] { RValue_AppendText(&builder, &Operand(RValue_MakeUndefined())); }),
              "unable to add undefined to a string");
    // The failed append has changed nothing, so the text collected so far can still be used.
    EXPECT_STREQ(builder.text, "hello42hello");
    // The builder has no destructor that would do this, and the buffer has to go back through
    // Code_MemFree.
    Code_MemFree(builder.text);
}

namespace
{

// Runs a case with runtime errors suppressed, restoring both flags after.
struct SuppressedErrors
{
    // The initializers run before the constructor body, so the old flags are saved before they are
    // overwritten.
    bool wasSuppressed = Error_IsSuppressed();
    bool wasRaised = Error_IsRaised();
    SuppressedErrors()
    {
        Error_SetSuppressed(true);
        Error_SetRaised(false);
    }
    ~SuppressedErrors()
    {
        Error_SetSuppressed(wasSuppressed);
        Error_SetRaised(wasRaised);
    }
};

} // namespace

TEST(CompoundAssign, SuppressedErrorsLeaveTheLeftOperand)
{
    // Has to live until the end of the test, since the operations below would throw without it.
    SuppressedErrors suppressed;
    Operand s("text");
    RValue_AddAssign(&s.value, &Operand(RValue_MakeReal(1)));
    EXPECT_STREQ(RValue_StringText(&s.value), "text");
    // With exceptions off, this flag and the unchanged operand are the only signs that the
    // addition failed.
    EXPECT_TRUE(Error_IsRaised());
    RValue v = kVec3;
    RValue_MulAssign(&v, &Operand(RValue_MakeReal(2)));
    EXPECT_EQ(RValue_Kind(&v), uint32_t(kRValueVec3));
    RValue i = RValue_MakeInt32(9);
    RValue_DivAssign(&i, &Operand(RValue_MakeInt32(0)));
    EXPECT_EQ(i.v32, 9);
    RValue unset = RValue_MakeKind(kRValueUnset);
    RValue one = RValue_MakeReal(1);
    // Comparing an unset value would normally raise. With errors suppressed the call returns 0,
    // the same answer as for equal values, so a caller has to look at the raised flag to tell them
    // apart.
    EXPECT_EQ(RValue_Compare(&unset, &one, true, 0.0), 0);
}

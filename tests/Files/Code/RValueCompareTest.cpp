/*
 * Pins down the result of RValue_Compare for pairs of value kinds, mostly through tables of
 * operands, tolerance and expected answer. The answers are -1, 0 and 1, plus kCompareIncomparable
 * for some pairs with undefined. The call's third argument decides whether failed conversions and
 * array misuse are raised, so tables that contain such pairs pass false and separate tests check
 * the messages. The last test covers the setter of the global epsilon, which the fixture restores
 * after every test.
 */
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDsPrecision = 1e-08;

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

// A value for a comparison case; strings own their record. Array and object
// values here point at stand-ins and hold nothing.
struct V
{
    RValue value;
    // The constructors are implicit so that table rows can name plain values and string literals.
    // This one takes the value over as it is: a string passed in would be released by the
    // destructor.
    V(RValue v) : value(v) {}
    V(const char* text) : value(RValue_MakeUndefined()) { RValue_InitString(&value, text); }
    // A copy would hold the same string record, and both destructors would then release it.
    V(const V&) = delete;
    V& operator=(const V&) = delete;
    ~V()
    {
        // Only strings are released. The array and object values point at plain ints, which have
        // no reference count to lower.
        if (RValue_Kind(&value) == kRValueString)
            RValue_DropRef(&value);
    }
};

// Array and object values are compared by address only, so any distinct
// addresses stand in for them here.
int g_arrayA = 0;
int g_arrayB = 0;
int g_object = 0;

// Builds a pointer-like value of the given kind without touching what p points to, so any address
// will do, including null.
RValue Ref(uint32_t kind, void* p)
{
    RValue v = RValue_MakeKind(kind);
    v.ptr = p;
    return v;
}

// One row of a table: the tolerance is handed to the comparison with the row, so the global
// epsilon plays no part in these results.
struct Case
{
    V lhs;
    V rhs;
    double epsilon;
    int expected;
};

class CompareTest : public ::testing::Test
{
  protected:
    // Writes the variable directly and so returns to the exact default that the epsilon test
    // expects to find at its start.
    void TearDown() override { Math_Epsilon = kMathEpsilonDefault; }
};

} // namespace

TEST_F(CompareTest, NumbersAndBools)
{
    // A difference within the tolerance counts as equal: 1.000000001 and 1.0 are 1e-9 apart, under
    // 1e-8, while 1.00002 misses 1.0 by 2e-5, over 1e-5. NaN against 5 gives 1 with a positive
    // tolerance but 0 with a tolerance of zero. 16777217 is 2^24 + 1, which a 32-bit float rounds
    // to 16777216, so it equals that int32 but is greater than the same int64.
    const Case cases[] = {
        {RValue_MakeReal(1.000000001), RValue_MakeReal(1.0), kDsPrecision, 0},
        {RValue_MakeReal(0.1 + 0.2), RValue_MakeReal(0.3), kMathEpsilonDefault, 0},
        {RValue_MakeReal(1.0), RValue_MakeReal(1.00002), kMathEpsilonDefault, -1},
        {RValue_MakeReal(2.0), RValue_MakeReal(1.0), kMathEpsilonDefault, 1},
        {RValue_MakeReal(kNaN), RValue_MakeReal(5), kDsPrecision, 1},
        {RValue_MakeReal(kNaN), RValue_MakeReal(5), 0.0, 0},
        {RValue_MakeReal(kInf), RValue_MakeReal(kInf), kDsPrecision, 0},
        {RValue_MakeReal(kInf), RValue_MakeReal(kInf), -1.0, 1},
        {RValue_MakeBool(true), RValue_MakeReal(1.0), kDsPrecision, 0},
        {RValue_MakeReal(0.0), RValue_MakeBool(true), kDsPrecision, -1},
        // A real against an int32: both as 32-bit floats.
        {RValue_MakeReal(16777217.0), RValue_MakeInt32(16777216), kDsPrecision, 0},
        {RValue_MakeInt32(16777216), RValue_MakeReal(16777217.0), kDsPrecision, 0},
        {RValue_MakeReal(1e300), RValue_MakeInt32(1), kDsPrecision, 1},
        // A real against an int64: in double precision.
        {RValue_MakeReal(16777217.0), RValue_MakeInt64(16777216), kDsPrecision, 1},
        {RValue_MakeInt64(3), RValue_MakeReal(3.000001), kMathEpsilonDefault, 0},
        // Integers among themselves, and against bools.
        {RValue_MakeInt32(-1), RValue_MakeInt32(1), 0.0, -1},
        {RValue_MakeInt32(-1), RValue_MakeInt64(0x100000000LL), 0.0, -1},
        {RValue_MakeInt64(5), RValue_MakeInt32(5), 0.0, 0},
        {RValue_MakeInt32(1), RValue_MakeBool(true), 0.0, 0},
        {RValue_MakeBool(true), RValue_MakeInt64(2), 0.0, -1},
        {RValue_MakeInt64(2), RValue_MakeBool(true), 0.0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RValue_Compare(&c.lhs.value, &c.rhs.value, true, c.epsilon), c.expected)
            << RValue_KindName(&c.lhs.value) << " " << c.lhs.value.val << " vs " << RValue_KindName(&c.rhs.value);
}

TEST_F(CompareTest, Strings)
{
    // A leading number is enough, so "12abc" equals 12. Text with no number gives 1 from either
    // side, so swapping operands does not flip the sign. 4294967297 is 2^32 + 1: against an int32
    // only the low word 1 is left and the two are equal, against an int64 the whole number counts.
    // Bool words ignore case, and null text equals empty text.
    const Case cases[] = {
        {"12abc", RValue_MakeReal(12), 0.0, 0},
        {RValue_MakeReal(12), "12abc", 0.0, 0},
        {"abc", RValue_MakeReal(0), 0.0, 1},
        {RValue_MakeReal(0), "abc", 0.0, 1},
        {"1.00000001", RValue_MakeReal(1), kMathEpsilonDefault, 1}, // exact, no epsilon
        {RValue_MakeReal(1), "2", kMathEpsilonDefault, -1},
        {RValue_MakeReal(kInf), "inf", 0.0, 0},
        {RValue_MakeReal(kNaN), "5", 0.0, 1},
        {"10", RValue_MakeInt32(10), 0.0, 0},
        {"10", RValue_MakeInt64(10), 0.0, 0},
        {RValue_MakeInt32(11), "10", 0.0, 1},
        {"4294967297", RValue_MakeInt32(1), 0.0, 0}, // low 32 bits
        {"4294967297", RValue_MakeInt64(1), 0.0, 1},
        {"TrUe", RValue_MakeBool(true), 0.0, 0},
        {"false", RValue_MakeBool(true), 0.0, -1},
        {RValue_MakeBool(true), "0.7", 0.0, 0},
        {"a", "b", 0.0, -1},
        {"b", "a", 0.0, 1},
        {"same", "same", 0.0, 0},
        {nullptr, "", 0.0, 0},
        {"", nullptr, 0.0, 0},
        {RValue_MakeUndefined(), "x", 0.0, 1},
        {"x", RValue_MakeUndefined(), 0.0, 1},
    };
    // Reporting is off, since rows such as "abc" against 0 would otherwise raise instead of
    // returning the 1 under test.
    for (const Case& c : cases)
        EXPECT_EQ(RValue_Compare(&c.lhs.value, &c.rhs.value, false, c.epsilon), c.expected)
            << RValue_StringText(&c.lhs.value) << " vs " << RValue_StringText(&c.rhs.value);
}

TEST_F(CompareTest, StringsThatDoNotConvertReportOnlyWhenAsked)
{
    V word("abc");
    V real(RValue_MakeReal(1));
    V i32(RValue_MakeInt32(1));
    V i64(RValue_MakeInt64(1));
    V b(RValue_MakeBool(true));
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&word.value, &real.value, true, 0); }),
              "unable to convert string \"abc\" to float");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&real.value, &word.value, true, 0); }),
              "unable to convert string \"abc\" to float");
    // Int32 and int64 operands share one message that names int64, and the side on which the
    // string stands makes no difference to the text.
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&word.value, &i32.value, true, 0); }),
              "unable to convert string \"abc\" to int64");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&i64.value, &word.value, true, 0); }),
              "unable to convert string \"abc\" to int64");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&word.value, &b.value, true, 0); }),
              "unable to convert string \"abc\" to bool");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&word.value, &b.value, false, 0); }), "<none>");
}

TEST_F(CompareTest, UndefinedArraysPointersObjects)
{
    // Undefined against a number, bool or object cannot be ordered, whichever side it is on.
    // Arrays only know same or not: two different ones give 1 in both orders, and two null arrays
    // also give 1. A null array on the right of undefined counts as equal to it.
    const Case cases[] = {
        {RValue_MakeUndefined(), RValue_MakeReal(0), 0.0, kCompareIncomparable},
        {RValue_MakeReal(0), RValue_MakeUndefined(), 0.0, kCompareIncomparable},
        {RValue_MakeUndefined(), RValue_MakeBool(false), 0.0, kCompareIncomparable},
        {RValue_MakeInt64(0), RValue_MakeUndefined(), 0.0, kCompareIncomparable},
        {RValue_MakeUndefined(), Ref(kRValueObject, &g_object), 0.0, kCompareIncomparable},
        {RValue_MakeUndefined(), RValue_MakeUndefined(), 0.0, 0},
        {Ref(kRValueArray, &g_arrayA), Ref(kRValueArray, &g_arrayA), 0.0, 0},
        {Ref(kRValueArray, &g_arrayA), Ref(kRValueArray, &g_arrayB), 0.0, 1},
        {Ref(kRValueArray, &g_arrayB), Ref(kRValueArray, &g_arrayA), 0.0, 1},
        {Ref(kRValueArray, nullptr), Ref(kRValueArray, nullptr), 0.0, 1},
        {Ref(kRValueArray, &g_arrayA), RValue_MakeUndefined(), 0.0, 1},
        {RValue_MakeUndefined(), Ref(kRValueArray, nullptr), 0.0, 0},
        {Ref(kRValueArray, &g_arrayA), RValue_MakeReal(0), 0.0, 1},
        {RValue_MakeInt32(0), Ref(kRValueArray, &g_arrayA), 0.0, 1},
        {Ref(kRValuePtr, &g_arrayA), Ref(kRValuePtr, &g_arrayA), 0.0, 0},
        {Ref(kRValueObject, &g_object), Ref(kRValueObject, &g_object), 0.0, 0},
        // Any other pair: -1 when the left side is a real, else 1.
        {RValue_MakeReal(0), Ref(kRValuePtr, &g_arrayA), 0.0, -1},
        {Ref(kRValuePtr, &g_arrayA), RValue_MakeReal(0), 0.0, 1},
        {RValue_MakeReal(0), RValue_MakeKind(kRValueNull), 0.0, -1},
        {RValue_MakeKind(kRValueVec3), RValue_MakeReal(0), 0.0, 1},
        {RValue_MakeKind(kRValueUnset), "text", 0.0, 1},
        {RValue_MakeKind(kRValueUnset), RValue_MakeUndefined(), 0.0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RValue_Compare(&c.lhs.value, &c.rhs.value, false, c.epsilon), c.expected)
            << RValue_KindName(&c.lhs.value) << " vs " << RValue_KindName(&c.rhs.value);

    // Two addresses order the same way from both sides.
    RValue low = Ref(kRValuePtr, &g_arrayA < &g_arrayB ? &g_arrayA : &g_arrayB);
    RValue high = Ref(kRValuePtr, &g_arrayA < &g_arrayB ? &g_arrayB : &g_arrayA);
    // Which int lies lower in memory is not fixed, so low and high are chosen at run time. Unlike
    // arrays, plain pointers do get an order, and swapping them flips the sign.
    EXPECT_EQ(RValue_Compare(&low, &high, false, 0), -1);
    EXPECT_EQ(RValue_Compare(&high, &low, false, 0), 1);
}

TEST_F(CompareTest, IllegalArrayUseAndUnsetAreErrors)
{
    RValue array = Ref(kRValueArray, &g_arrayA);
    RValue real = RValue_MakeReal(1);
    RValue object = Ref(kRValueObject, &g_object);
    RValue unset = RValue_MakeKind(kRValueUnset);
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&array, &real, true, 0); }), "Illegal array use");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&object, &array, true, 0); }), "Illegal array use");
    // Array misuse is raised only on request, and the same pair is silent here.
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&array, &real, false, 0); }), "<none>");
    // Unset raises even with reporting off, and it takes precedence over the array on the other
    // side. The table above shows the exceptions: unset against a text or undefined just returns
    // 1.
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&unset, &real, false, 0); }), "Cannot compare unset variables");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&array, &unset, false, 0); }), "Cannot compare unset variables");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&unset, &unset, false, 0); }), "Cannot compare unset variables");
}

TEST_F(CompareTest, EpsilonSetterAcceptsOnlyZeroToOne)
{
    EXPECT_EQ(Math_GetEpsilon(), 1e-05);
    Math_SetEpsilon(0.5);
    EXPECT_EQ(Math_GetEpsilon(), 0.5);
    // The upper bound is exclusive, so 1.0 itself is refused. A refused value is ignored without
    // an error and the earlier 0.5 stays.
    for (double refused : {1.0, -0.5, kNaN, kInf})
    {
        Math_SetEpsilon(refused);
        EXPECT_EQ(Math_GetEpsilon(), 0.5) << refused;
    }
    Math_SetEpsilon(0.0);
    // Zero is accepted but stored as 1e-11, so the comparison always keeps a small tolerance after
    // this call.
    EXPECT_EQ(Math_GetEpsilon(), 1e-11);
}

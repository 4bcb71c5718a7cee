// The math family through the registry, as compiled code calls it: the
// family's row order, random draws, rounding, trigonometry with its epsilon
// snapping, aggregates and the float geometry helpers.
#include "Files/Function/Function_Math.h"

#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/Random.h"

#include "GameBuiltinCall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

namespace
{

// Calls the math builtins by name and checks their results, their error messages and their places
// in the registry. Num reads a call's numeric result and ErrorOf catches its runtime error, so
// most tests are tables of arguments and expected values. Calls share the generator state and
// Math_Epsilon: tests of random draws set the seed again to replay a sequence, and tests of the
// epsilon change it for the calls that follow. The last test compares the direct C++ functions
// with the builtins under equal seeds.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The registry holds the math family alone; the generator and the epsilon
// start from their start-up state and are put back afterwards.
class MathBuiltinsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Emptied first because ids are row positions: rows left from an earlier test would shift
        // the family's ids and spoil the count check.
        Builtin_FreeAll();
        Math_RegisterBuiltins();
        Random_SetSeed(0);
        Math_Epsilon = kMathEpsilonDefault;
    }
    void TearDown() override
    {
        Builtin_FreeAll();
        Random_SetSeed(0);
        Math_Epsilon = kMathEpsilonDefault;
    }

    // Meant for builtins that give a number, since the result is read and not released.
    static double Num(const char* name, Args&& args) { return RealOf(GameCall(name, static_cast<Args&&>(args))); }

    // The message of the runtime error the call raises ("" when none).
    static std::string ErrorOf(const char* name, Args&& args)
    {
        try
        {
            // A call that succeeds may return a value holding a reference, such as a string, so it
            // is dropped; a call that throws leaves nothing to drop.
            RValue result = GameCall(name, static_cast<Args&&>(args));
            RValue_DropRef(&result);
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "";
    }
};

// ---- The family's rows -------------------------------------------------------------------------

// Every row of the family, in registration order.
const char* const kFamilyRows[] = {"is_bool",
                                   "is_real",
                                   "is_numeric",
                                   "is_string",
                                   "is_array",
                                   "is_undefined",
                                   "is_int32",
                                   "is_int64",
                                   "is_ptr",
                                   "is_vec3",
                                   "is_vec4",
                                   "is_matrix",
                                   "is_struct",
                                   "zkAsm",
                                   "method",
                                   "method_get_index",
                                   "method_get_self",
                                   "is_method",
                                   "is_nan",
                                   "is_infinity",
                                   "typeof",
                                   "instanceof",
                                   "array_length",
                                   "array_length_1d",
                                   "array_length_2d",
                                   "array_height_2d",
                                   "array_get",
                                   "array_set",
                                   "array_set_pre",
                                   "array_set_post",
                                   "array_get_2D",
                                   "array_set_2D",
                                   "array_set_2D_pre",
                                   "array_set_2D_post",
                                   "array_equals",
                                   "array_create",
                                   "array_copy",
                                   "array_resize",
                                   "array_push",
                                   "array_pop",
                                   "array_insert",
                                   "array_delete",
                                   "array_sort",
                                   "@@array_set_owner@@",
                                   "random",
                                   "random_range",
                                   "irandom",
                                   "irandom_range",
                                   "random_set_seed",
                                   "random_get_seed",
                                   "randomize",
                                   "randomise",
                                   "abs",
                                   "round",
                                   "floor",
                                   "ceil",
                                   "sign",
                                   "frac",
                                   "sqrt",
                                   "sqr",
                                   "exp",
                                   "ln",
                                   "log2",
                                   "log10",
                                   "sin",
                                   "cos",
                                   "tan",
                                   "arcsin",
                                   "arccos",
                                   "arctan",
                                   "arctan2",
                                   "dsin",
                                   "dcos",
                                   "dtan",
                                   "darcsin",
                                   "darccos",
                                   "darctan",
                                   "darctan2",
                                   "degtorad",
                                   "radtodeg",
                                   "power",
                                   "logn",
                                   "min",
                                   "max",
                                   "mean",
                                   "median",
                                   "choose",
                                   "clamp",
                                   "lerp",
                                   "real",
                                   "bool",
                                   "string",
                                   "int64",
                                   "ptr",
                                   "string_format",
                                   "chr",
                                   "ansi_char",
                                   "ord",
                                   "string_length",
                                   "string_pos",
                                   "string_pos_ext",
                                   "string_last_pos",
                                   "string_last_pos_ext",
                                   "string_copy",
                                   "string_char_at",
                                   "string_ord_at",
                                   "string_byte_length",
                                   "string_byte_at",
                                   "string_set_byte_at",
                                   "string_delete",
                                   "string_insert",
                                   "string_lower",
                                   "string_upper",
                                   "string_repeat",
                                   "string_letters",
                                   "string_digits",
                                   "string_lettersdigits",
                                   "string_replace",
                                   "string_replace_all",
                                   "string_count",
                                   "string_hash_to_newline",
                                   "point_distance",
                                   "point_direction",
                                   "lengthdir_x",
                                   "lengthdir_y",
                                   "point_distance_3d",
                                   "dot_product",
                                   "dot_product_normalised",
                                   "dot_product_normalized",
                                   "dot_product_3d",
                                   "dot_product_3d_normalised",
                                   "dot_product_3d_normalized",
                                   "math_set_epsilon",
                                   "math_get_epsilon",
                                   "angle_difference",
                                   "weak_ref_create",
                                   "weak_ref_alive",
                                   "weak_ref_any_alive"};

BuiltinHandler HandlerOf(int32_t id)
{
    // Starts as null, so a lookup that fills in nothing reads as no handler. The null arguments
    // are the outputs not wanted here.
    BuiltinHandler handler = nullptr;
    Builtin_Get(id, nullptr, &handler, nullptr);
    return handler;
}

TEST_F(MathBuiltinsTest, RowsFollowTheFamilyOrderSoIdsAreFixed)
{
    const int32_t count = int32_t(sizeof(kFamilyRows) / sizeof(kFamilyRows[0]));
    // Has to hold before the loop, which uses the id as an index into the table; it also catches
    // extra rows at the end that the loop would not visit.
    ASSERT_EQ(Builtin_Count(), count);
    for (int32_t id = 0; id < count; ++id)
    {
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        // The position in kFamilyRows is the expected id: is_bool is 0, is_real is 1. A row added
        // in the middle moves the ids of all rows after it, so both lists must change together.
        EXPECT_STREQ(entry->name, kFamilyRows[id]) << "row " << id;
        EXPECT_NE(entry->handler, nullptr) << kFamilyRows[id];
    }
}

TEST_F(MathBuiltinsTest, ArgumentCountsAndSharedHandlers)
{
    struct Row
    {
        const char* name;
        int32_t count;
    };
    // A count of -1 marks a row that takes any number of arguments, as min and choose do; the
    // others state an exact count.
    const Row rows[] = {{"method", 2},
                        {"random_get_seed", 0},
                        {"min", -1},
                        {"choose", -1},
                        {"clamp", 3},
                        {"point_distance_3d", 6},
                        {"weak_ref_any_alive", -1},
                        {"arctan2", 2}};
    for (const Row& row : rows)
    {
        int32_t id = -1;
        ASSERT_TRUE(Function_FindByName(row.name, &id));
        EXPECT_EQ(Builtin_GetArgCount(id), row.count) << row.name;
    }
    // Two spellings of one builtin: each has its own row and id, but both rows must lead to the
    // same handler.
    const std::pair<const char*, const char*> shared[] = {{"randomize", "randomise"},
                                                          {"dot_product_normalised", "dot_product_normalized"},
                                                          {"dot_product_3d_normalised", "dot_product_3d_normalized"}};
    for (const auto& [a, b] : shared)
    {
        int32_t idA = -1;
        int32_t idB = -1;
        ASSERT_TRUE(Function_FindByName(a, &idA));
        ASSERT_TRUE(Function_FindByName(b, &idB));
        EXPECT_EQ(HandlerOf(idA), HandlerOf(idB)) << a;
        EXPECT_NE(idA, idB);
    }
}

// ---- Random ------------------------------------------------------------------------------------

TEST_F(MathBuiltinsTest, UnseededGeneratorGivesTheSameSequenceEveryRun)
{
    // SetUp has already set seed 0, so these five draws are the start of that sequence.
    std::vector<double> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(Num("random", Args{R(100)}));
    // The same seed brings the generator back to its start, so the next five draws must equal the
    // stored ones exactly.
    Random_SetSeed(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Num("random", Args{R(100)}), first[size_t(i)]);
    for (double x : first)
    {
        EXPECT_GE(x, 0.0);
        // The upper bound is excluded, unlike in the integer draws.
        EXPECT_LT(x, 100.0);
    }
}

TEST_F(MathBuiltinsTest, IntegerDrawsUseTwoDrawsAsA63BitValue)
{
    Random_SetSeed(7);
    // The expected value is built by hand from the same two draws the builtin uses. Their order
    // matters: the first gives the low 32 bits, the second the high part, masked to 31 bits so
    // that the 63-bit result stays positive in a signed 64-bit integer.
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next() & 0x7FFFFFFFu;
    const uint64_t r = (high << 32) | low;
    // Set again before each call, so that every call below consumes the two draws combined above.
    Random_SetSeed(7);
    // The divisor is 1001 for an argument of 1000, so the results run from 0 to 1000 with both
    // ends included.
    EXPECT_EQ(Num("irandom", Args{R(1000)}), double(r % 1001));
    Random_SetSeed(7);
    // A negative argument uses the same divisor and negates the result, giving -1000 to 0.
    EXPECT_EQ(Num("irandom", Args{R(-1000)}), -double(r % 1001));
    Random_SetSeed(7);
    // The bounds come in reverse order. The draw starts at the smaller one, -10, and the span
    // holds 10 - (-10) + 1 = 21 values.
    EXPECT_EQ(Num("irandom_range", Args{R(10), R(-10)}), -10.0 + double(r % 21));
}

TEST_F(MathBuiltinsTest, IntegerDrawsStayInsideTheirInclusiveRanges)
{
    struct Case
    {
        const char* name;
        std::vector<double> args;
        double lo;
        double hi;
    };
    // Fractions are cut toward zero before the range is formed: 2.9 gives 0 to 2, and -2.7 with 1
    // gives -2 to 1. An argument of 0 leaves 0 as the single result.
    const Case cases[] = {
        {"irandom", {0}, 0, 0},
        {"irandom", {-3}, -3, 0},
        {"irandom", {2.9}, 0, 2},
        {"irandom_range", {5, 2}, 2, 5},
        {"irandom_range", {-2.7, 1}, -2, 1},
    };
    for (const Case& c : cases)
    {
        std::set<double> seen;
        // The widest case has four values, so 400 draws are ample to meet each one, and the fixed
        // seed makes the outcome the same on every run.
        for (int i = 0; i < 400; ++i)
        {
            std::vector<RValue> values;
            for (double a : c.args)
                values.push_back(R(a));
            const double v = Num(c.name, Args(values));
            EXPECT_GE(v, c.lo) << c.name;
            EXPECT_LE(v, c.hi) << c.name;
            EXPECT_EQ(v, std::trunc(v));
            seen.insert(v);
        }
        // Counting distinct values shows that neither end is left out: for 5 and 2 that is 5 - 2 +
        // 1 = 4.
        EXPECT_EQ(seen.size(), size_t(c.hi - c.lo + 1)) << c.name << ": every value is reachable";
    }
}

TEST_F(MathBuiltinsTest, ExtremeIntegerRangesDoNotOverflow)
{
    // These bounds lie far outside the signed 64-bit range, which ends near 9.2e18, so a plain
    // conversion or subtraction would not be valid. The exact draw is left open; it must be finite
    // here, and on the right side of zero below.
    const double v = Num("irandom_range", Args{R(-1e30), R(1e30)});
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(Num("irandom", Args{R(-1e30)}), 0.0);
    EXPECT_GE(Num("irandom", Args{R(1e30)}), 0.0);
}

TEST_F(MathBuiltinsTest, RandomRangeIsOrderIndependent)
{
    for (int i = 0; i < 50; ++i)
    {
        // The larger bound comes first, yet the draw still lies from 5 up to but not including 10.
        const double v = Num("random_range", Args{R(10), R(5)});
        EXPECT_GE(v, 5.0);
        EXPECT_LT(v, 10.0);
    }
}

TEST_F(MathBuiltinsTest, SeedsAreStoredAsUnsigned32BitValues)
{
    // -1 wraps to 4294967295, the largest unsigned 32-bit value, and is read back as that and not
    // as -1.
    GameCall("random_set_seed", Args{R(-1)});
    EXPECT_EQ(Num("random_get_seed", Args{}), 4294967295.0);
    GameCall("random_set_seed", Args{R(12345)});
    EXPECT_EQ(Num("random_get_seed", Args{}), 12345.0);
    // The seed picked here is not known beforehand, so the test checks that the returned value is
    // the one now stored, through the builtin and through Random_GetSeed.
    const double seed = Num("randomize", Args{});
    EXPECT_EQ(Num("random_get_seed", Args{}), seed);
    EXPECT_EQ(double(Random_GetSeed()), seed);
    const double again = Num("randomise", Args{});
    EXPECT_EQ(Num("random_get_seed", Args{}), again);
}

TEST_F(MathBuiltinsTest, ChooseCopiesOneArgumentOfAnyKind)
{
    // With nothing to choose from, the result is the number 0 and no error.
    EXPECT_EQ(Num("choose", Args{}), 0.0);
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
    {
        RValue v = GameCall("choose", Args{S("a"), S("b"), S("c")});
        // Stops before the text is read, since RValue_StringText needs a string.
        ASSERT_EQ(RValue_Kind(&v), kRValueString);
        seen.insert(RValue_StringText(&v));
        RValue_DropRef(&v);
    }
    // A hundred draws must have met all three arguments; seed 0 from SetUp keeps this repeatable.
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
}

// ---- Rounding, powers and errors ---------------------------------------------------------------

TEST_F(MathBuiltinsTest, RoundingAndPowers)
{
    struct Case
    {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // Round sends halves to the even neighbour, so 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2 again.
    // Frac keeps the sign of its argument, and sign counts NaN as -1. Logn takes the base first: 2
    // and 8 give 3. With clamp's bounds reversed the upper one wins, so 5 with 10 and 0 gives 0.
    const Case cases[] = {
        {"round", {0.5}, 0},
        {"round", {1.5}, 2},
        {"round", {2.5}, 2},
        {"round", {3.5}, 4},
        {"round", {-2.5}, -2},
        {"floor", {-1.5}, -2},
        {"ceil", {-1.5}, -1},
        {"frac", {-2.5}, -0.5},
        {"frac", {3.25}, 0.25},
        {"abs", {-3}, 3},
        {"sign", {-0.1}, -1},
        {"sign", {0}, 0},
        {"sign", {kNaN}, -1},
        {"sign", {7}, 1},
        {"sqr", {-3}, 9},
        {"sqrt", {16}, 4},
        {"log2", {8}, 3},
        {"log10", {1000}, 3},
        {"logn", {2, 8}, 3},
        {"power", {2, 10}, 1024},
        {"exp", {0}, 1},
        {"ln", {1}, 0},
        {"clamp", {5, 0, 3}, 3},
        {"clamp", {5, 10, 0}, 0},
        {"clamp", {-1, 0, 3}, 0},
        {"lerp", {10, 20, 0.25}, 12.5},
        {"degtorad", {180}, 3.141592653589793},
        {"radtodeg", {3.141592653589793}, 180},
    };
    for (const Case& c : cases)
    {
        std::vector<RValue> values;
        for (double a : c.args)
            values.push_back(R(a));
        EXPECT_DOUBLE_EQ(Num(c.name, Args(values)), c.expected) << c.name << "(" << c.args[0] << ")";
    }
    // Stands outside the table because NaN equals nothing, itself included, so a comparison with
    // an expected value would fail.
    EXPECT_TRUE(std::isnan(Num("clamp", Args{R(kNaN), R(0), R(1)})));
    // The logarithm of zero gives minus infinity and raises no error, unlike the square root of a
    // negative number.
    EXPECT_EQ(Num("ln", Args{R(0)}), -std::numeric_limits<double>::infinity());
}

TEST_F(MathBuiltinsTest, DomainErrorsOfSqrtAndTheInverseFunctions)
{
    EXPECT_EQ(ErrorOf("sqrt", Args{R(-1)}), "Cannot apply sqrt to negative number.");
    EXPECT_EQ(ErrorOf("sqrt", Args{R(kNaN)}), "Cannot apply sqrt to NaN");
    EXPECT_EQ(ErrorOf("arcsin", Args{R(1.1)}), "Error in function arcsin().");
    // The degree form reports the name of the radian form, so darcsin's message says arcsin;
    // darccos does the same with arccos below.
    EXPECT_EQ(ErrorOf("darcsin", Args{R(kNaN)}), "Error in function arcsin().");
    EXPECT_EQ(ErrorOf("arccos", Args{R(-2)}), "Error in function arccos().");
    EXPECT_EQ(ErrorOf("darccos", Args{R(1.1)}), "Error in function arccos().");
    // Exactly 1 is still inside the domain, so no error is raised.
    EXPECT_EQ(ErrorOf("arcsin", Args{R(1)}), "");
}

TEST_F(MathBuiltinsTest, SuppressedDomainErrorLeavesTheResultZero)
{
    // While errors are suppressed the call returns where it would otherwise throw, and its result
    // stays at 0.
    Error_SetSuppressed(true);
    const double sqrtResult = Num("sqrt", Args{R(-4)});
    const double arccosResult = Num("arccos", Args{R(3)});
    // Both flags outlive the calls and TearDown does not touch them, so they are put back here;
    // left set, they would change how later tests see errors.
    Error_SetSuppressed(false);
    Error_SetRaised(false);
    EXPECT_EQ(sqrtResult, 0.0);
    EXPECT_EQ(arccosResult, 0.0);
}

TEST_F(MathBuiltinsTest, MissingArgumentsReadAsUndefinedAndNameTheirPosition)
{
    // Positions in the message count from 1: with two arguments given, the first one missing is
    // argument 3. The test searches for that part and leaves the rest of the text open.
    EXPECT_NE(ErrorOf("point_distance", Args{R(1), R(2)}).find("point_distance argument 3"), std::string::npos);
    EXPECT_NE(ErrorOf("irandom_range", Args{R(1)}).find("irandom_range argument 2"), std::string::npos);
    EXPECT_NE(ErrorOf("sqrt", Args{}).find("sqrt argument 1"), std::string::npos);
}

// ---- Trigonometry and the epsilon --------------------------------------------------------------

TEST_F(MathBuiltinsTest, TrigonometrySnapsResultsBelowTheEpsilon)
{
    // In double precision the sine of this value is about 1.2e-16 and not zero; the snap makes it
    // exactly 0.
    EXPECT_EQ(Num("sin", Args{R(3.141592653589793)}), 0.0);
    EXPECT_EQ(Num("sin", Args{R(0.00001)}), 0.0);
    EXPECT_EQ(Num("dcos", Args{R(90)}), 0.0);
    // A result well above the epsilon must pass through unchanged, hence the exact comparison.
    EXPECT_EQ(Num("dsin", Args{R(30)}), std::sin(30 * 3.141592653589793 / 180));
    GameCall("math_set_epsilon", Args{R(0)});
    // Setting 0 does not turn snapping off: the epsilon becomes 1e-11. The sine of 0.00001 is
    // about 1e-5, far above that, so the same call that gave 0 before now keeps its value.
    EXPECT_EQ(Num("math_get_epsilon", Args{}), 1e-11);
    EXPECT_EQ(Num("sin", Args{R(0.00001)}), std::sin(0.00001));
}

TEST_F(MathBuiltinsTest, CosIsSinglePrecisionWhileDcosIsDouble)
{
    // This is the float nearest to the cosine of 1, about 3e-8 away from the double result below.
    // The exact comparison would fail if cos were computed in double.
    EXPECT_EQ(Num("cos", Args{R(1)}), 0.5403022766113281);
    // The argument is one radian in degrees, so both calls measure the same angle.
    EXPECT_NEAR(Num("dcos", Args{R(57.29577951308232)}), 0.5403023058681398, 1e-15);
}

TEST_F(MathBuiltinsTest, InverseFunctionsAcceptTheEpsilonBeyondOne)
{
    // The excess of 0.000001 is within the epsilon, so the argument counts as 1 and gives 90
    // degrees. The domain test above shows that 1.1 is too far out and raises an error.
    EXPECT_EQ(Num("darcsin", Args{R(1.000001)}), 90.0);
    EXPECT_EQ(Num("darccos", Args{R(-1.000001)}), 180.0);
    EXPECT_DOUBLE_EQ(Num("arctan2", Args{R(1), R(1)}), 3.141592653589793 / 4);
    // The first argument is y: -1 with an x of 0 points along the negative y axis, hence -90.
    EXPECT_DOUBLE_EQ(Num("darctan2", Args{R(-1), R(0)}), -90.0);
    EXPECT_DOUBLE_EQ(Num("darctan", Args{R(1)}), 45.0);
}

TEST_F(MathBuiltinsTest, EpsilonRefusesValuesOutsideZeroToOne)
{
    // 1 itself is refused, so the accepted range ends below it. NaN is in the list because it
    // fails ordinary range comparisons in either direction.
    for (double refused : {1.0, -0.5, kNaN, 2.0})
    {
        GameCall("math_set_epsilon", Args{R(refused)});
        // A refused value leaves the old epsilon in place, so each round still finds the default.
        EXPECT_EQ(Num("math_get_epsilon", Args{}), kMathEpsilonDefault) << refused;
    }
    GameCall("math_set_epsilon", Args{R(0.25)});
    EXPECT_EQ(Num("math_get_epsilon", Args{}), 0.25);
}

// ---- Aggregates --------------------------------------------------------------------------------

TEST_F(MathBuiltinsTest, AggregatesOverAnyNumberOfArguments)
{
    // An even count takes the upper of the two middle values and not their average: in 1, 2, 3, 4
    // the element at index 4 / 2 = 2 is 3, where an average would give 2.5.
    EXPECT_EQ(Num("median", Args{R(1), R(2), R(3), R(4)}), 3.0);
    EXPECT_EQ(Num("median", Args{R(5), R(1), R(3)}), 3.0);
    // Sorted as 1, 2, NaN, so the middle element is 2.
    EXPECT_EQ(Num("median", Args{R(kNaN), R(1), R(2)}), 2.0) << "NaN sorts above every number";
    EXPECT_EQ(Num("mean", Args{R(1), R(2), R(6)}), 3.0);
    // An empty argument list gives 0 in all four, so mean does not divide by a count of zero.
    for (const char* name : {"min", "max", "mean", "median"})
        EXPECT_EQ(Num(name, Args{}), 0.0) << name;
    EXPECT_EQ(Num("min", Args{R(3), R(-1), R(2)}), -1.0);
    EXPECT_EQ(Num("max", Args{R(3), R(-1), R(7)}), 7.0);
    EXPECT_TRUE(std::isnan(Num("min", Args{R(kNaN), R(1)}))) << "NaN never loses a comparison";
    // The position of NaN decides the result: the first argument is kept until a later one
    // compares smaller. NaN in front is never replaced, and NaN further back never replaces a
    // number.
    EXPECT_EQ(Num("min", Args{R(1), R(kNaN)}), 1.0);
}

TEST_F(MathBuiltinsTest, MinAndMaxCopyTheChosenArgumentItself)
{
    // The string is compared by its numeric value, 10 against 5, but the result is the string
    // argument and not a number made from it. It holds a reference, so it is dropped below.
    RValue v = GameCall("max", Args{S("10"), R(5)});
    ASSERT_EQ(RValue_Kind(&v), kRValueString);
    EXPECT_STREQ(RValue_StringText(&v), "10");
    RValue_DropRef(&v);
    // The first of equal values wins.
    RValue first = GameCall("min", Args{R(1), S("1")});
    // The number 1 and the string "1" compare equal, so the kind of the result tells which of them
    // was kept.
    EXPECT_EQ(RValue_Kind(&first), kRValueReal);
    RValue_DropRef(&first);
}

// ---- Geometry ----------------------------------------------------------------------------------

TEST_F(MathBuiltinsTest, PointDirectionMeasuresWithYPointingDown)
{
    struct Case
    {
        double x2, y2, expected;
    };
    // Angles grow counterclockwise on a screen whose y grows downward: a point below the start
    // lies at 270, one above it at 90, and (1, 1), to the lower right, at 360 - 45 = 315. Two
    // equal points have no direction and give 0.
    const Case cases[] = {{0, 10, 270}, {-5, 0, 180}, {10, 0, 0}, {0, -10, 90}, {0, 0, 0}, {1, 1, 315}, {-1, -1, 135}};
    for (const Case& c : cases)
        EXPECT_NEAR(Num("point_direction", Args{R(0), R(0), R(c.x2), R(c.y2)}), c.expected, 1e-4)
            << c.x2 << "," << c.y2;
}

TEST_F(MathBuiltinsTest, AngleDifferenceLiesInMinus180To180)
{
    struct Case
    {
        double a, b, expected;
    };
    // The result is a - b brought into range by full turns: 10 - 350 = -340, plus 360, is 20. A
    // half turn comes out as -180, and two full turns as 0.
    const Case cases[] = {{10, 350, 20}, {350, 10, -20}, {0, 180, -180}, {720, 0, 0}, {-90, 90, -180}, {45, -45, 90}};
    for (const Case& c : cases)
        EXPECT_EQ(Num("angle_difference", Args{R(c.a), R(c.b)}), c.expected) << c.a << "," << c.b;
}

TEST_F(MathBuiltinsTest, LengthdirSnapsOnlyJustBeyondAnInteger)
{
    EXPECT_EQ(Num("lengthdir_x", Args{R(10), R(90)}), 0.0);
    // Negative because y grows downward, so 90 degrees points up.
    EXPECT_EQ(Num("lengthdir_y", Args{R(10), R(90)}), -10.0);
    EXPECT_EQ(Num("lengthdir_x", Args{R(10), R(180)}), -10.0);
    // The length exceeds 4 by 0.00003 and snaps back to it. The snap works on one side: 3.99997
    // below keeps its single-precision value. For negative results it mirrors, so -4.00003 becomes
    // -4.
    EXPECT_EQ(Num("lengthdir_x", Args{R(4.00003), R(0)}), 4.0);
    EXPECT_EQ(Num("lengthdir_x", Args{R(3.99997), R(0)}), double(3.99997f)) << "just below stays";
    EXPECT_EQ(Num("lengthdir_x", Args{R(-4.00003), R(0)}), -4.0);
}

TEST_F(MathBuiltinsTest, DistancesAndDotProducts)
{
    // The legs are 4 - 1 = 3 and 5 - 1 = 4, which give 5.
    EXPECT_EQ(Num("point_distance", Args{R(1), R(1), R(4), R(5)}), 5.0);
    EXPECT_EQ(Num("point_distance_3d", Args{R(0), R(0), R(0), R(1), R(2), R(2)}), 3.0);
    // The arguments are two whole vectors in turn, not pairs of components: (1, 2) and (3, 4) give
    // 1 * 3 + 2 * 4 = 11. The 3D form gives 4 + 10 + 18 = 32.
    EXPECT_EQ(Num("dot_product", Args{R(1), R(2), R(3), R(4)}), 11.0);
    EXPECT_EQ(Num("dot_product_3d", Args{R(1), R(2), R(3), R(4), R(5), R(6)}), 32.0);
    EXPECT_NEAR(Num("dot_product_normalised", Args{R(2), R(0), R(0), R(3)}), 0.0, 1e-7);
    // The lengths divide out: 2 * 5 = 10 over 2 * 5 is 1 for parallel vectors. Perpendicular ones
    // give 0 and opposite ones -1, compared with a small tolerance for rounding.
    EXPECT_NEAR(Num("dot_product_normalized", Args{R(2), R(0), R(5), R(0)}), 1.0, 1e-7);
    EXPECT_NEAR(Num("dot_product_3d_normalised", Args{R(1), R(0), R(0), R(-3), R(0), R(0)}), -1.0, 1e-7);
    // A vector of length zero makes this 0 / 0, which is NaN and not an error.
    EXPECT_TRUE(std::isnan(Num("dot_product_normalised", Args{R(0), R(0), R(1), R(0)}))) << "zero vectors unguarded";
}

// ---- Entry points of compiled code --------------------------------------------------------------

TEST_F(MathBuiltinsTest, EntryPointsMatchTheBuiltins)
{
    Random_SetSeed(3);
    const double viaBuiltin = Num("irandom", Args{R(50)});
    // The seed is set again before each draw, so that every variant starts from the same generator
    // state and can be compared exactly.
    Random_SetSeed(3);
    EXPECT_EQ(Math_IRandom(50), viaBuiltin);
    Random_SetSeed(3);
    EXPECT_EQ(Math_IRandomReal(50.7), viaBuiltin) << "the divisor is trunc(|n|) + 1";
    Random_SetSeed(3);
    // -50.2 is cut to a size of 50, so it uses the same divisor, 51, and differs from the
    // builtin's result in sign alone.
    EXPECT_EQ(Math_IRandomReal(-50.2), -viaBuiltin);
    EXPECT_EQ(Math_Sin(3.141592653589793), 0.0);
    EXPECT_EQ(Math_Cos(3.141592653589793 / 2), 0.0);
    EXPECT_EQ(Math_Sign(kNaN), -1.0);
    EXPECT_EQ(Math_PointDirection(0, 0, 0, 10), 270.0);
    EXPECT_EQ(Math_LengthdirX(10, 90), 0.0);

    RValue a = R(4);
    RValue b = S("9");
    RValue c = R(-2);
    // The aggregates take pointers to their arguments. The list mixes numbers with a string so
    // that the kind of the result shows which argument was copied.
    RValue* values[] = {&a, &b, &c};
    RValue out = RValue_MakeUndefined();
    Math_Max(out, 3, values);
    // "9" counts as 9 and beats 4 and -2, so out now holds a string reference of its own, dropped
    // apart from the one in b.
    EXPECT_EQ(RValue_Kind(&out), kRValueString);
    RValue_DropRef(&out);
    // Made undefined again after the drop, so the next call does not receive a value whose
    // reference is already gone.
    out = RValue_MakeUndefined();
    Math_Min(out, 3, values);
    EXPECT_EQ(RealOf(out), -2.0);
    out = RValue_MakeUndefined();
    // With a count of 0 the list is not needed, so null is accepted and the result is 0, as with
    // the builtin.
    Math_Choose(out, 0, nullptr);
    EXPECT_EQ(RealOf(out), 0.0);
    // The test still owns its own string: copying b into out did not take over this reference.
    RValue_DropRef(&b);
}

} // namespace

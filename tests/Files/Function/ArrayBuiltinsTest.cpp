// The array built-ins, called by name through the registry.
#include "tests/Files/Code/ObjectTestSupport.h"
#include "tests/Files/Function/GameBuiltinCall.h"

#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Array.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

using gamebuiltins::GameCall;

namespace
{

// Runs the array built-ins on small arrays and checks results, contents and the exact error texts.
// SetUp empties the registry and registers the array family alone; GameCall then finds each
// function by name. An argument list releases its values, so tests pass Share(a) and keep their
// own reference in m_held, which TearDown drops. Arrays are shared by reference, so a change made
// by a call is read back through the test's own value. The owner token is global and is set to 0
// before and after each test.
class ArrayBuiltinsTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        // Ids start from 0 again, which the test of the registration order depends on.
        Builtin_FreeAll();
        Array_RegisterBuiltins();
        g_ArrayOwnerToken = 0;
    }
    void TearDown() override
    {
        // References are dropped before the base class takes its environment down.
        for (RValue& value : m_held)
            RValue_DropRef(&value);
        m_held.clear();
        Builtin_FreeAll();
        g_ArrayOwnerToken = 0;
        objtest::ObjectTest::TearDown();
    }

    // A new array of numbers, held by the test.
    RValue& Numbers(std::initializer_list<double> numbers)
    {
        RValue value = RValue_MakeKind(kRValueArray);
        value.ptr = Array_New();
        for (double x : numbers)
        {
            RValue number = RValue_MakeReal(x);
            RValue_ArrayPush(&value, &number);
        }
        // One reference is handed to m_held here, so a test must not drop the value itself.
        m_held.push_back(value);
        return m_held.back();
    }

    // A result the test keeps until it ends.
    RValue& Keep(const RValue& value)
    {
        // Takes over the caller's reference; without it the test would have to drop the result
        // itself, as some tests below do.
        m_held.push_back(value);
        return m_held.back();
    }

  private:
    std::deque<RValue> m_held; // stable addresses: tests hold references
};

// A second reference to a value, for an argument list (which releases it).
RValue Share(const RValue& value)
{
    RValue copy;
    RValue_CopyFresh(&copy, &value);
    return copy;
}

RValue True()
{
    return RValue_MakeBool(true);
}

// Null for a value that is not an array. The pointer is borrowed and lasts only while some value
// holds the array.
RefDynamicArrayOfRValue* ArrayIn(const RValue& value)
{
    return RValue_GetArray(&value);
}

// The elements as numbers; NaN for an element that is not a real.
std::vector<double> NumbersOf(const RValue& value)
{
    // A value that is not an array gives an empty list, just like an empty array. Tests that
    // expect an empty array therefore check its length instead.
    std::vector<double> out;
    RefDynamicArrayOfRValue* array = ArrayIn(value);
    for (int32_t i = 0; array != nullptr && i < array->length; ++i)
        out.push_back(gamebuiltins::RealOf(array->elements[i]));
    return out;
}

// The message of the runtime error the call raises; empty when none.
std::string ErrorOf(const std::function<void()>& call)
{
    // Only the runtime's own error type is caught; another exception passes through and fails the
    // test.
    try
    {
        call();
    }
    catch (const ZkVLSException& error)
    {
        return error.Message();
    }
    return "";
}

// Gives an empty text instead of null for a value that is no string. The text belongs to the
// value, so it has to be read before the value is dropped.
const char* TextOf(const RValue& value)
{
    const char* text = RValue_Kind(&value) == kRValueString ? RValue_StringText(&value) : nullptr;
    return text != nullptr ? text : "";
}

// ---- Lengths and element access ------------------------------------------------------------

TEST_F(ArrayBuiltinsTest, LengthsOfArraysAndOfOtherValues)
{
    RValue& a = Numbers({1, 2, 3});
    EXPECT_EQ(GameCall("array_length", Args{Share(a)}).val, 3.0);
    EXPECT_EQ(GameCall("array_length_1d", Args{Share(a)}).val, 3.0);
    // For a number array_length answers undefined, while array_height_2d below answers 0.
    EXPECT_EQ(RValue_Kind(&Keep(GameCall("array_length", Args{R(4)}))), kRValueUndefined);
    EXPECT_EQ(GameCall("array_height_2d", Args{Share(a)}).val, 3.0);
    EXPECT_EQ(GameCall("array_height_2d", Args{R(1)}).val, 0.0);

    // Element 1 was the number 2 and becomes a row of five, columns 0 to 4. Row 0 is still a
    // number, and -1 and 10 lie outside; all three have length 0 and raise nothing.
    GameCall("array_set_2D", Args{Share(a), R(1), R(4), R(7)});
    EXPECT_EQ(GameCall("array_length_2d", Args{Share(a), R(1)}).val, 5.0);
    for (double i : {0.0, -1.0, 10.0})
        EXPECT_EQ(GameCall("array_length_2d", Args{Share(a), R(i)}).val, 0.0) << i;
}

TEST_F(ArrayBuiltinsTest, GetReadsAndReportsIndicesOutOfRange)
{
    RValue& a = Numbers({1, 2, 3});
    EXPECT_EQ(GameCall("array_get", Args{Share(a), R(2)}).val, 3.0);
    EXPECT_EQ(ErrorOf([&] { GameCall("array_get", Args{Share(a), R(5)}); }), "array_get :: Index [5] out of range [3]");
    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_get", Args{R(1), R(0)});
                  }),
              "array_get :: argument 0 is not an array 0(00000000)");
}

// The lowest int32 index names the variable itself, not an element, in the
// variable layer: every element built-in refuses it as it refuses any
// negative index, and the arrays stay as they were.
TEST_F(ArrayBuiltinsTest, TheLowestInt32IndexIsRefusedLikeAnyNegativeIndex)
{
    RValue& a = Numbers({1, 2, 3});
    RValue& grid = Numbers({});
    GameCall("array_set_2D", Args{Share(grid), R(0), R(1), R(4)}); // one row of two
    // A double holds each int32 exactly, so the index arrives unchanged.
    const double low = double(INT32_MIN);
    struct Case
    {
        const char* name;
        bool onGrid;               // the 2D array, else the flat one
        std::vector<double> after; // the arguments after the array
        std::string message;
    };
    // The range in brackets shows which index was refused: the grid has 1 row, and that row has 2
    // columns.
    const Case cases[] = {
        {"array_get", false, {low}, "array_get :: Index [-2147483648] out of range [3]"},
        {"array_set", false, {low, 9}, "array_set :: variable Index [-2147483648] out of range [3]"},
        {"array_set_pre", false, {low, 9}, "array_set_pre :: variable Index [-2147483648] out of range [3]"},
        {"array_set_post", false, {low, 9}, "array_set_post :: variable Index [-2147483648] out of range [3]"},
        {"array_get_2D", true, {low, 0}, "array_get_2d :: variable Index [-2147483648] out of range [1]"},
        {"array_get_2D", true, {0, low}, "array_get_2d :: variable Index [-2147483648] out of range [2]"},
        {"array_set_2D", true, {low, 0, 9}, "array_set_2d :: variable Index [-2147483648] out of range [1]"},
        {"array_set_2D", true, {0, low, 9}, "array_set_2d :: variable Index [-2147483648] out of range [2]"},
    };
    for (const Case& c : cases)
    {
        // Arguments are built anew for each case, because the call releases the reference it is
        // given.
        std::vector<RValue> args = {Share(c.onGrid ? grid : a)};
        for (double x : c.after)
            args.push_back(R(x));
        EXPECT_EQ(ErrorOf([&] { GameCall(c.name, Args(args)); }), c.message) << c.name;
    }

    // Refused writes must not grow or change anything, neither the flat array nor the grid and its
    // row.
    EXPECT_EQ(NumbersOf(a), (std::vector<double>{1, 2, 3}));
    ASSERT_EQ(ArrayIn(grid)->length, 1);
    EXPECT_EQ(NumbersOf(ArrayIn(grid)->elements[0]), (std::vector<double>{0, 4}));
}

TEST_F(ArrayBuiltinsTest, GetThroughASlotPointerAndForWrite)
{
    RValue& a = Numbers({1, 2});
    // A pointer to the variable that holds the array works like the array itself.
    RValue slot = RValue_MakePtr(&a);
    EXPECT_EQ(GameCall("array_get", Args{slot, R(1)}).val, 2.0);

    // The third argument asks for the element to write into. The result is then a pointer to the
    // slot in the array and no copy of its value.
    RValue element = GameCall("array_get", Args{Share(a), R(0), True()});
    ASSERT_EQ(RValue_Kind(&element), kRValuePtr);
    EXPECT_EQ(element.ptr, &ArrayIn(a)->elements[0]);
    // The element became an array of its own.
    EXPECT_NE(ArrayIn(ArrayIn(a)->elements[0]), nullptr);
}

TEST_F(ArrayBuiltinsTest, SetGrowsWithZerosAndRefusesNegativeIndices)
{
    RValue& a = Numbers({1, 2, 3});
    // Index 10 makes the length 11, and the gap from 3 to 9 is filled with zeros.
    GameCall("array_set", Args{Share(a), R(10), R(9)});
    std::vector<double> expected = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 9};
    EXPECT_EQ(NumbersOf(a), expected);

    RValue& b = Numbers({1, 2, 3});
    EXPECT_EQ(ErrorOf(
                  [&] {
                      // Growing works only upwards; a negative index is an error and gives the
                      // current length.
                      GameCall("array_set", Args{Share(b), R(-1), R(9)});
                  }),
              "array_set :: variable Index [-1] out of range [3]");
    EXPECT_EQ(ErrorOf([&] { GameCall("array_set", Args{Share(b), R(0)}); }), "array_set :: takes 3 arguments");
    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_set", Args{R(0), R(0), R(1)});
                  }),
              "array_set :: argument 0 is not an array");
}

TEST_F(ArrayBuiltinsTest, SetIntoAnEmptyArrayGrowsIt)
{
    RValue& a = Numbers({});
    GameCall("array_set", Args{Share(a), R(0), R(5)});
    EXPECT_EQ(NumbersOf(a), std::vector<double>{5});
}

TEST_F(ArrayBuiltinsTest, ImmutableArraysRefuseWrites)
{
    RValue& a = Numbers({1});
    // The flag sits on the array and not on the test's value, so the shared references passed
    // below see it too.
    ArrayIn(a)->arrayFlags |= kArrayFlagImmutable;
    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_set", Args{Share(a), R(0), R(2)});
                  }),
              "Unable to write to immutable array");
    // The same three arguments serve all four functions, since the refusal is the only answer
    // expected from them.
    for (const char* name : {"array_pop", "array_resize", "array_delete", "array_insert"})
    {
        std::string message = ErrorOf([&] { GameCall(name, Args{Share(a), R(0), R(0)}); });
        EXPECT_EQ(message, "Unable to resize an immutable array") << name;
    }
    // Sorting is refused with the resize message although it would not change the length.
    EXPECT_EQ(ErrorOf([&] { GameCall("array_sort", Args{Share(a), True()}); }), "Unable to resize an immutable array");
    EXPECT_EQ(NumbersOf(a), std::vector<double>{1});
}

TEST_F(ArrayBuiltinsTest, PreAndPostForms)
{
    RValue& a = Numbers({1, 2, 3});
    // The pre form returns the value just stored, 7; the post form returns the one it replaced, 2.
    EXPECT_EQ(GameCall("array_set_pre", Args{Share(a), R(0), R(7)}).val, 7.0);
    EXPECT_EQ(GameCall("array_set_post", Args{Share(a), R(1), R(8)}).val, 2.0);
    EXPECT_EQ(NumbersOf(a), (std::vector<double>{7, 8, 3}));

    EXPECT_EQ(ErrorOf(
                  [&] {
                      // Unlike array_set, the post form does not grow the array: index 10 is
                      // refused and the contents stay the same.
                      GameCall("array_set_post", Args{Share(a), R(10), R(1)});
                  }),
              "array_set_post :: variable Index [10] out of range [3]");
    EXPECT_EQ(NumbersOf(a), (std::vector<double>{7, 8, 3}));
    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_set_post", Args{R(1), R(0), R(1)});
                  }),
              "trying to index a variable which is not an array");
}

// ---- 2D forms ---------------------------------------------------------------------------------

TEST_F(ArrayBuiltinsTest, Set2DOnAnEmptyArrayBuildsTheRow)
{
    RValue& a = Numbers({});
    // Both levels grow at once. Row 2 makes the outer length 3 with zeros in 0 and 1, and column 1
    // makes the new row 2 long.
    GameCall("array_set_2D", Args{Share(a), R(2), R(1), S("v")});
    RefDynamicArrayOfRValue* array = ArrayIn(a);
    ASSERT_EQ(array->length, 3);
    EXPECT_EQ(gamebuiltins::RealOf(array->elements[0]), 0.0);
    EXPECT_EQ(gamebuiltins::RealOf(array->elements[1]), 0.0);
    RefDynamicArrayOfRValue* row = ArrayIn(array->elements[2]);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->length, 2);
    EXPECT_STREQ(TextOf(row->elements[1]), "v");

    RValue got = GameCall("array_get_2D", Args{Share(a), R(2), R(1)});
    EXPECT_STREQ(TextOf(got), "v");
    // The result carries its own reference and was not given to Keep, so it is dropped here, after
    // its text was read.
    RValue_DropRef(&got);
}

TEST_F(ArrayBuiltinsTest, TwoDimensionalPreAndPostAndTheirErrors)
{
    RValue& a = Numbers({});
    GameCall("array_set_2D", Args{Share(a), R(0), R(0), R(4)});
    EXPECT_EQ(GameCall("array_set_2D_pre", Args{Share(a), R(0), R(0), R(5)}).val, 5.0);
    // The post form returns 5, stored by the call before it, and leaves 6 for the read that
    // follows.
    EXPECT_EQ(GameCall("array_set_2D_post", Args{Share(a), R(0), R(0), R(6)}).val, 5.0);
    EXPECT_EQ(GameCall("array_get_2D", Args{Share(a), R(0), R(0)}).val, 6.0);

    struct Case
    {
        const char* name;
        int argc;
        std::string message;
    };
    // The number of arguments is checked before the indices: with three arguments the setters
    // complain about the count although row -1 is wrong as well. For array_get_2D three arguments
    // are complete, so there the row is reported.
    const Case cases[] = {
        {"array_set_2D", 3, "array_set_2d :: takes 4 arguments"},
        {"array_set_2D_pre", 3, "array_set_2d_pre :: takes 4 arguments"},
        {"array_set_2D_post", 3, "array_set_2d_post :: takes 4 arguments"},
        {"array_set_2D", 4, "array_set_2d :: variable Index [-1] out of range [1]"},
        {"array_set_2D_post", 4, "array_set_2d_post :: variable Index [-1] out of range [1]"},
        {"array_get_2D", 3, "array_get_2d :: variable Index [-1] out of range [1]"},
    };
    for (const Case& c : cases)
    {
        std::string message = ErrorOf(
            [&]
            {
                if (c.argc == 3)
                    GameCall(c.name, Args{Share(a), R(-1), R(0)});
                else
                    GameCall(c.name, Args{Share(a), R(-1), R(0), R(1)});
            });
        EXPECT_EQ(message, c.message) << c.name;
    }
    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_set_2D", Args{R(1), R(0), R(0), R(1)});
                  }),
              "array_set_2d :: argument 0 is not an array");

    // Element 0 exists but is a number, so the row index passes and the missing row is what is
    // reported.
    RValue& flat = Numbers({1});
    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_get_2D", Args{Share(flat), R(0), R(0)});
                  }),
              "array_get_2D :: first referenced entry is not an array");
    EXPECT_EQ(ErrorOf([&] { GameCall("array_get_2D", Args{Share(flat), R(0)}); }), "array_get_2D :: takes 3 arguments");
}

// ---- Building and reshaping ----------------------------------------------------------------------

TEST_F(ArrayBuiltinsTest, CreateFillsWithZerosOrSharedCopies)
{
    RValue& three = Keep(GameCall("array_create", Args{R(3), S("x")}));
    RefDynamicArrayOfRValue* array = ArrayIn(three);
    ASSERT_EQ(array->length, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(TextOf(array->elements[i]), "x");
    // Shared by reference, not duplicated.
    EXPECT_EQ(array->elements[0].pString, array->elements[2].pString);

    // Without a fill value the elements are zeros.
    EXPECT_EQ(NumbersOf(Keep(GameCall("array_create", Args{R(4)}))), (std::vector<double>{0, 0, 0, 0}));
    // A size of 0, a negative size and no size at all give an empty array and no error.
    for (double size : {0.0, -2.0})
        EXPECT_EQ(ArrayIn(Keep(GameCall("array_create", Args{R(size)})))->length, 0) << size;
    EXPECT_EQ(ArrayIn(Keep(GameCall("array_create", Args{})))->length, 0);

    // A new array takes the token that is current when it is created.
    g_ArrayOwnerToken = 77;
    EXPECT_EQ(ArrayIn(Keep(GameCall("array_create", Args{R(1)})))->owner, 77);
}

TEST_F(ArrayBuiltinsTest, CopyHandlesOverlapBothWays)
{
    RValue& a = Numbers({1, 2, 3, 4});
    // The arguments are destination, its position, source, its position and count. Elements 0 to 2
    // move up by one; a plain copy from the front would overwrite 2 before reading it and end with
    // {1, 1, 1, 1}.
    GameCall("array_copy", Args{Share(a), R(1), Share(a), R(0), R(3)});
    EXPECT_EQ(NumbersOf(a), (std::vector<double>{1, 1, 2, 3}));

    RValue& b = Numbers({1, 2, 3, 4});
    // Here elements move down by one, and a copy from the back would end with {4, 4, 4, 4}.
    GameCall("array_copy", Args{Share(b), R(0), Share(b), R(1), R(3)});
    EXPECT_EQ(NumbersOf(b), (std::vector<double>{2, 3, 4, 4}));
}

TEST_F(ArrayBuiltinsTest, CopySkipsOutsidePositionsAndGrowsTheDestination)
{
    RValue& src = Numbers({1, 2, 3});
    RValue& dest = Numbers({9});
    // Source position -1 is skipped but still uses up destination 2, which becomes a zero.
    // Positions 0 to 2 land in 3 to 5, and those past the source's end neither store nor grow, so
    // the length is 6 and not 12.
    GameCall("array_copy", Args{Share(dest), R(2), Share(src), R(-1), R(10)});
    EXPECT_EQ(NumbersOf(dest), (std::vector<double>{9, 0, 0, 1, 2, 3}));
    // A negative destination position stores nothing and raises nothing.
    RValue& other = Numbers({5});
    EXPECT_EQ(ErrorOf([&] { GameCall("array_copy", Args{Share(other), R(-5), Share(src), R(0), R(3)}); }), "");
    EXPECT_EQ(NumbersOf(other), std::vector<double>{5});

    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_copy", Args{Share(dest), R(0), Share(src), R(0)});
                  }),
              "array_copy :: takes 5 arguments");
    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_copy", Args{Share(dest), R(0), R(1), R(0), R(1)});
                  }),
              "array_copy :: argument 2 is not an array");
}

TEST_F(ArrayBuiltinsTest, ChangesAreSeenByEveryHolderOfTheArray)
{
    RValue& a = Numbers({3, 1, 2});
    // A second reference to one array, not a copy of it.
    RValue& alias = Keep(Share(a));
    GameCall("array_push", Args{Share(a), R(0), R(5)});
    EXPECT_EQ(NumbersOf(alias), (std::vector<double>{3, 1, 2, 0, 5}));
    GameCall("array_sort", Args{Share(a), True()});
    EXPECT_EQ(NumbersOf(alias), (std::vector<double>{0, 1, 2, 3, 5}));
    // Cutting to 2 drops the rest for good: growing to 4 again brings zeros, not the old 2 and 3.
    // A negative size counts as 0.
    GameCall("array_resize", Args{Share(a), R(2)});
    EXPECT_EQ(NumbersOf(alias), (std::vector<double>{0, 1}));
    GameCall("array_resize", Args{Share(a), R(4)});
    EXPECT_EQ(NumbersOf(alias), (std::vector<double>{0, 1, 0, 0}));
    GameCall("array_resize", Args{Share(a), R(-3)});
    EXPECT_EQ(ArrayIn(alias)->length, 0);
}

TEST_F(ArrayBuiltinsTest, PopReturnsTheLastElement)
{
    RValue& a = Numbers({1, 2});
    EXPECT_EQ(GameCall("array_pop", Args{Share(a)}).val, 2.0);
    EXPECT_EQ(NumbersOf(a), std::vector<double>{1});
    EXPECT_EQ(GameCall("array_pop", Args{Share(a)}).val, 1.0);
    // Popping an empty array gives undefined and no error.
    EXPECT_EQ(RValue_Kind(&Keep(GameCall("array_pop", Args{Share(a)}))), kRValueUndefined);
    EXPECT_EQ(ArrayIn(a)->length, 0);
    EXPECT_EQ(ErrorOf([&] { GameCall("array_pop", Args{R(1)}); }), "array_pop :: argument 0 is not an array");
}

TEST_F(ArrayBuiltinsTest, PoppedAndDeletedStringsKeepTheirOwnReferences)
{
    RValue& a = Numbers({});
    GameCall("array_push", Args{Share(a), S("first"), S("second"), S("third")});
    // The popped string must outlive its array. The other elements are removed in two ways before
    // its text is read, so a reference lost on the way would show.
    RValue popped = GameCall("array_pop", Args{Share(a)});
    GameCall("array_delete", Args{Share(a), R(0), R(1)});
    GameCall("array_resize", Args{Share(a), R(0)});
    EXPECT_EQ(ArrayIn(a)->length, 0);
    EXPECT_STREQ(TextOf(popped), "third");
    RValue_DropRef(&popped);
}

TEST_F(ArrayBuiltinsTest, CompiledCodeEntryPoints)
{
    RValue number = R(3);
    RValue result = RValue_MakeUndefined();
    // On a value that is no array this entry point gives undefined, where array_get raises an
    // error.
    Array_CodeGet(&result, &number, 0, false);
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);

    RValue& a = Numbers({1, 2});
    RValue slot = RValue_MakePtr(&a);
    Array_CodeGet(&result, &slot, 1, false);
    EXPECT_EQ(result.val, 2.0);
    // The array is accepted directly as well as through a pointer to its variable.
    EXPECT_EQ(ErrorOf([&] { Array_CodeGet(&result, &a, 4, false); }), "array_get :: Index [4] out of range [2]");

    const RValue seven = R(7);
    // Index 2 is one past the end, so the array grows to 3, the length the next error reports.
    Array_CodeSet(&slot, 2, &seven);
    EXPECT_EQ(NumbersOf(a), (std::vector<double>{1, 2, 7}));
    EXPECT_EQ(ErrorOf([&] { Array_CodeSet(&a, -3, &seven); }), "array_set :: variable Index [-3] out of range [3]");
    // The number in element 0 is replaced by a new row, whose column 0 is filled with a zero.
    Array_CodeSet2D(&slot, 0, 1, &seven);
    RefDynamicArrayOfRValue* row = ArrayIn(ArrayIn(a)->elements[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(NumbersOf(ArrayIn(a)->elements[0]), (std::vector<double>{0, 7}));
}

TEST_F(ArrayBuiltinsTest, InsertShiftsOrPadsWithZeros)
{
    RValue& a = Numbers({1, 2, 3});
    // All values after the index are inserted in their order, and the old 2 and 3 move up by two.
    GameCall("array_insert", Args{Share(a), R(1), R(8), R(9)});
    EXPECT_EQ(NumbersOf(a), (std::vector<double>{1, 8, 9, 2, 3}));

    RValue& b = Numbers({1, 2});
    // Index 5 lies beyond the length of 2, so 2 to 4 become zeros and the new value ends up at 5.
    GameCall("array_insert", Args{Share(b), R(5), S("x")});
    RefDynamicArrayOfRValue* array = ArrayIn(b);
    ASSERT_EQ(array->length, 6);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(gamebuiltins::RealOf(array->elements[i]), 0.0);
    EXPECT_STREQ(TextOf(array->elements[5]), "x");

    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_insert", Args{Share(b), R(-1), R(0)});
                  }),
              "array_insert :: base index cannot be negative");
    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_insert", Args{R(0), R(0), R(0)});
                  }),
              "array_insert :: argument 0 is not an array");
}

TEST_F(ArrayBuiltinsTest, DeleteCutsTheCountAndChecksItsBounds)
{
    RValue& a = Numbers({1, 2, 3});
    // Only one element follows index 2, so the count of 10 is cut to 1.
    GameCall("array_delete", Args{Share(a), R(2), R(10)});
    EXPECT_EQ(NumbersOf(a), (std::vector<double>{1, 2}));
    GameCall("array_delete", Args{Share(a), R(2), R(1)}); // at the end: nothing
    EXPECT_EQ(NumbersOf(a), (std::vector<double>{1, 2}));

    RValue& b = Numbers({1, 2, 3, 4});
    GameCall("array_delete", Args{Share(b), R(1), R(2)});
    EXPECT_EQ(NumbersOf(b), (std::vector<double>{1, 4}));

    RValue& c = Numbers({1, 2, 3});
    // An index equal to the length is allowed, as above, but 4 is past it. The middle rows pass a
    // number as the array and still get the messages for index and count, so those are checked
    // first. Each row is passed once, because the call releases its values.
    const std::pair<std::vector<RValue>, std::string> cases[] = {
        {{Share(c), R(4), R(1)}, "array_delete :: index is not within the array bounds"},
        {{R(0), R(-1), R(1)}, "array_delete :: base index cannot be negative"},
        {{R(0), R(0), R(-1)}, "array_delete :: count delete cannot be negative"},
        {{R(0), R(0), R(1)}, "array_delete :: argument 0 is not an array"},
    };
    for (const auto& [values, message] : cases)
        EXPECT_EQ(ErrorOf([&] { GameCall("array_delete", Args(values)); }), message);
    EXPECT_EQ(NumbersOf(c), (std::vector<double>{1, 2, 3}));
}

// ---- Sorting and comparison ----------------------------------------------------------------------

RValue* Descending(CInstance*, CInstance*, RValue* result, int32_t, RValue** args)
{
    *result = RValue_MakeReal(args[1]->val - args[0]->val);
    return result;
}

// Shrinks the array it sorts on every call and answers at random.
RValue* g_SortTarget = nullptr;
// The answer depends on the first argument alone: 0 gives -1, 1 gives 1 and 2 gives 0. The
// comparisons therefore contradict each other, and the sort cannot rely on a consistent order.
RValue* Meddling(CInstance*, CInstance*, RValue* result, int32_t, RValue** args)
{
    RefDynamicArrayOfRValue* array = RValue_GetArray(g_SortTarget);
    // The last element is kept, so the array never becomes empty.
    if (array->length > 1)
        GameCall("array_pop", Args{Share(*g_SortTarget)});
    *result = RValue_MakeReal((int64_t(args[0]->val * 7919) % 3) - 1);
    return result;
}

// Wraps a C++ function in a script reference, the form in which array_sort takes a comparator. The
// new object is handed on with the value and is not kept by the test.
RValue Comparator(ScriptRefCompiledFunction function)
{
    auto* ref = new CScriptRef(0, kRValueUnset);
    ref->compiledFunction = function;
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = ref;
    return value;
}

TEST_F(ArrayBuiltinsTest, SortByOrderOrByComparator)
{
    RValue& a = Numbers({5, 3, 9, 1, 7, 2, 8, 6, 4, 0, 11, 15, 13, 12, 14, 10});
    GameCall("array_sort", Args{Share(a), True()});
    EXPECT_EQ(NumbersOf(a), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // The second argument selects ascending when true and descending when false.
    GameCall("array_sort", Args{Share(a), RValue_MakeBool(false)});
    EXPECT_EQ(NumbersOf(a), (std::vector<double>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));

    RValue& b = Numbers({2, 9, 4, 1, 3});
    // Descending subtracts the first value from the second: for 9 and 2 it answers -7, and a
    // negative answer puts 9 first.
    GameCall("array_sort", Args{Share(b), Comparator(Descending)});
    EXPECT_EQ(NumbersOf(b), (std::vector<double>{9, 4, 3, 2, 1}));

    EXPECT_EQ(ErrorOf([&] { GameCall("array_sort", Args{R(1), True()}); }), "array_sort :: argument 0 is not an array");
}

TEST_F(ArrayBuiltinsTest, AComparatorThatChangesTheArrayLeavesItWhole)
{
    std::vector<double> numbers;
    // 17 and 40 share no factor, so this gives each number from 0 to 39 once, in mixed order: 0,
    // 17, 34, 11 and so on.
    for (int i = 0; i < 40; ++i)
        numbers.push_back(double((i * 17) % 40));
    RValue& a = Numbers({});
    for (double x : numbers)
    {
        RValue number = RValue_MakeReal(x);
        RValue_ArrayPush(&a, &number);
    }
    // The comparator is given only two elements, so it finds the array through this global.
    g_SortTarget = &a;
    GameCall("array_sort", Args{Share(a), Comparator(Meddling)});
    // How many elements remain depends on the number of comparisons, so only their values are
    // checked. An element that is not a number reads as NaN and fails both bounds.
    g_SortTarget = nullptr;
    // Every element left is still one of the numbers.
    for (double x : NumbersOf(a))
        EXPECT_TRUE(x >= 0 && x < 40) << x;
}

TEST_F(ArrayBuiltinsTest, EqualsComparesNestedArraysByContent)
{
    RValue& inner1 = Numbers({2, 3});
    RValue& inner2 = Numbers({2, 3});
    RValue& a = Numbers({1});
    RValue& b = Numbers({1});
    // The inner arrays are separate objects with equal contents, so comparing their addresses
    // would call a and b different.
    RValue_ArrayPush(&a, &inner1);
    RValue_ArrayPush(&b, &inner2);
    EXPECT_EQ(GameCall("array_equals", Args{Share(a), Share(b)}).val, 1.0);
    EXPECT_EQ(RValue_Kind(&Keep(GameCall("array_equals", Args{Share(a), Share(b)}))), kRValueBool);

    // The shorter array matches the start of the longer one, so the lengths have to be compared
    // too.
    RValue& one = Numbers({1});
    RValue& two = Numbers({1, 1});
    EXPECT_EQ(GameCall("array_equals", Args{Share(one), Share(two)}).val, 0.0);
    EXPECT_EQ(ErrorOf([&] { GameCall("array_equals", Args{Share(one)}); }), "array_equals :: takes 2 arguments");
    EXPECT_EQ(ErrorOf(
                  [&] {
                      GameCall("array_equals", Args{Share(one), R(1)});
                  }),
              "array_equals :: argument 1 is not an array");
}

TEST_F(ArrayBuiltinsTest, EqualsEndsOnArraysThatHoldThemselves)
{
    RValue& a = Numbers({1});
    RValue& b = Numbers({1});
    // Element 1 of each array is the array itself. A comparison that only followed the elements
    // would go down forever.
    RValue_ArrayPush(&a, &a);
    RValue_ArrayPush(&b, &b);
    EXPECT_EQ(GameCall("array_equals", Args{Share(a), Share(b)}).val, 1.0);
    EXPECT_TRUE(Array_Equals(ArrayIn(a), ArrayIn(a)));
}

TEST_F(ArrayBuiltinsTest, SetOwnerSetsTheCurrentOwner)
{
    // The value does not fit in 32 bits, so a narrowing on the way would show.
    GameCall("@@array_set_owner@@", Args{RValue_MakeInt64(int64_t(1) << 40)});
    EXPECT_EQ(g_ArrayOwnerToken, int64_t(1) << 40);
}

TEST_F(ArrayBuiltinsTest, RowsAreRegisteredInTheFamilyOrder)
{
    const char* names[] = {"array_length", "array_length_1d",    "array_length_2d",  "array_height_2d",
                           "array_get",    "array_set",          "array_set_pre",    "array_set_post",
                           "array_get_2D", "array_set_2D",       "array_set_2D_pre", "array_set_2D_post",
                           "array_equals", "array_create",       "array_copy",       "array_resize",
                           "array_push",   "array_pop",          "array_insert",     "array_delete",
                           "array_sort",   "@@array_set_owner@@"};
    // A different count ends the test here, before the loop could read past the end of the names.
    ASSERT_EQ(Builtin_Count(), int32_t(std::size(names)));
    for (int32_t id = 0; id < Builtin_Count(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        // Ids run from 0 in the order of registration, so a function added or moved in the family
        // needs the same change in this list.
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        EXPECT_STREQ(entry->name, names[id]);
    }
}

} // namespace

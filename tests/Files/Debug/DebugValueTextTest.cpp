// The text form of values that the instance dump writes through the
// debugger's formatter: every kind, the real's two forms, arrays cut after
// thirty elements, and an array that holds itself.
#include "Files/Code/Array.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/RValue.h"
#include "Files/Code/SharedString.h"
#include "Files/Debug/DebugGameData.h"
#include "Files/Run/Wiring.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace
{

// A new console for each call keeps the text of one value from running into the next.
std::string TextOf(const RValue& value)
{
    CapturingConsole printer;
    Debug_FormatRValue(&value, &printer);
    return printer.text;
}

// Replaces the kind word and leaves the real payload alone, which allows pairs such as a bool
// holding 0.25 or a real with a flag bit set.
RValue WithKind(uint32_t kind, double real = 0.0)
{
    RValue value = RValue_MakeReal(real);
    value.kind = kind;
    return value;
}

// An array value of `count` reals 0, 1, 2, ...
void MakeCountingArray(RValue* value, int32_t count)
{
    RValue_MakeRealArray(value, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        // Pushing in order makes each element equal its index, so a cut in the printed text shows
        // exactly where it fell.
        const RValue element = RValue_MakeReal(i);
        Array_PushValue(RValue_GetArray(value), &element);
    }
}

// The end is exclusive and the separator goes before each number but the first: Counting(0, 3)
// gives "0 ,1 ,2", and an empty range gives no text.
std::string Counting(int32_t from, int32_t to)
{
    std::string text;
    for (int32_t i = from; i < to; ++i)
        text += (i > from ? " ," : "") + std::to_string(i);
    return text;
}

// One row of the table below; `what` only labels a failure.
struct ScalarCase
{
    const char* what;
    RValue value;
    const char* text;
};

} // namespace

// The formatter is expected to compare the kind word unmasked: 3.0 prints as "3", yet the same
// real with 0x01000000 added to its kind is an unknown type.
TEST(DebugValueText, EveryScalarKindByItsWholeKindWord)
{
    // Whole reals print without decimals only within int32 range, so 1e10, above 2147483647, takes
    // the %f form. Negative zero loses its sign through the integer form.
    const ScalarCase cases[] = {
        {"whole real through %d", RValue_MakeReal(3.0), "3"},
        {"negative whole real", RValue_MakeReal(-17.0), "-17"},
        {"negative zero", RValue_MakeReal(-0.0), "0"},
        {"fraction through %f", RValue_MakeReal(2.5), "2.500000"},
        {"whole real beyond int32", RValue_MakeReal(1e10), "10000000000.000000"},
        {"infinity", RValue_MakeReal(std::numeric_limits<double>::infinity()), "inf"},
        {"int32", RValue_MakeInt32(-42), "-42"},
        {"int64", RValue_MakeInt64(INT64_MIN), "-9223372036854775808"},
        {"bool set", RValue_MakeBool(true), "true"},
        {"bool of any non-zero", WithKind(kRValueBool, 0.25), "true"},
        {"bool clear", RValue_MakeBool(false), "false"},
        {"undefined", RValue_MakeUndefined(), "undefined"},
        {"iterator", RValue_MakeKind(kRValueIterator), "iterator"},
        {"unset", RValue_MakeKind(kRValueUnset), "unset"},
        {"vec3", RValue_MakeKind(kRValueVec3), "UNKNOWN TYPE!!!"},
        {"vec4", RValue_MakeKind(kRValueVec4), "UNKNOWN TYPE!!!"},
        {"vec44", RValue_MakeKind(kRValueVec44), "UNKNOWN TYPE!!!"},
        {"accessor", RValue_MakeKind(kRValueAccessor), "UNKNOWN TYPE!!!"},
        {"null", RValue_MakeKind(kRValueNull), "UNKNOWN TYPE!!!"},
        {"real with a flag bit in the kind word", WithKind(kRValueReal | 0x01000000u, 3.0), "UNKNOWN TYPE!!!"},
        {"unset with a flag bit", WithKind(kRValueUnset | 0x80000000u), "UNKNOWN TYPE!!!"},
    };
    for (const ScalarCase& c : cases)
        EXPECT_EQ(TextOf(c.value), c.text) << c.what;
}

TEST(DebugValueText, PointersObjectsAndStrings)
{
    int target = 0;
    char expected[64];
    // The spelling of %p depends on the platform, so the expected text is made with the same
    // conversion instead of being written out.
    std::snprintf(expected, sizeof(expected), "%p", static_cast<void*>(&target));
    EXPECT_EQ(TextOf(RValue_MakePtr(&target)), expected);

    // Only the kind changes and the payload is still the address of an int, so this case relies on
    // the formatter printing the address without following it.
    RValue object = RValue_MakePtr(&target);
    object.kind = kRValueObject;
    EXPECT_EQ(TextOf(object), std::string("[[Object ") + expected + "]]");

    HeldValue text;
    RValue_InitString(&text.value, "hello");
    EXPECT_EQ(TextOf(text.value), "\"hello\"");
    HeldValue missing;
    RValue_InitString(&missing.value, nullptr);
    EXPECT_EQ(TextOf(missing.value), "\"\"") << "a string record without text reads as the empty text";
}

TEST(DebugValueText, ArraysShowThirtyElementsThenAnEllipsis)
{
    struct ArrayCase
    {
        int32_t length;
        std::string text;
    };
    // 30 is the longest array shown whole and 31 the shortest one cut. 31 and 200 give the same
    // text, as the real length is not shown; the two spaces before the closing brace are part of
    // the format.
    const ArrayCase cases[] = {
        {0, "{  }"},
        {1, "{ 0 }"},
        {30, "{ " + Counting(0, 30) + " }"},
        {31, "{ " + Counting(0, 30) + " ...  }"},
        {200, "{ " + Counting(0, 30) + " ...  }"},
    };
    for (const ArrayCase& c : cases)
    {
        HeldValue array;
        MakeCountingArray(&array.value, c.length);
        EXPECT_EQ(TextOf(array.value), c.text) << c.length << " elements";
    }
}

TEST(DebugValueText, NestedArraysAndMixedElements)
{
    // Elements follow the same rules as single values, so 1.5 prints with six decimals and 2.0 as
    // "2".
    HeldValue inner;
    RValue_MakeRealArray(&inner.value, 2, 1.5, 2.0);
    HeldValue outer;
    RValue_MakeRealArray(&outer.value, 0);
    HeldValue word;
    RValue_InitString(&word.value, "w");
    Array_PushValue(RValue_GetArray(&outer.value), &word.value);
    Array_PushValue(RValue_GetArray(&outer.value), &inner.value);
    const RValue none = RValue_MakeUndefined();
    Array_PushValue(RValue_GetArray(&outer.value), &none);
    EXPECT_EQ(TextOf(outer.value), "{ \"w\" ,{ 1.500000 ,2 } ,undefined }");
}

// Formatting must end although the value has no end.
TEST(DebugValueText, AnArrayHoldingItselfEnds)
{
    HeldValue array;
    RValue_MakeRealArray(&array.value, 1, 7.0);
    RefDynamicArrayOfRValue* self = RValue_GetArray(&array.value);
    // The array is now 7 followed by itself, so each level prints "{ 7 ," and opens the next.
    Array_PushValue(self, &array.value);

    const std::string text = TextOf(array.value);
    // rfind from position 0 is a starts-with test. Together with the search for "{ ... }" it shows
    // that nesting is followed and then cut, without fixing the depth.
    EXPECT_EQ(text.rfind("{ 7 ,{ 7 ,{ 7 ,", 0), 0u) << text;
    EXPECT_NE(text.find("{ ... }"), std::string::npos) << text;

    // Break the cycle so the array can go.
    RValue* inner = Array_ElementAt(self, 1);
    // The drop comes before the overwrite, because the slot must still hold the array when its
    // reference is released.
    RValue_DropRef(inner);
    *inner = RValue_MakeUndefined();
}

TEST(DebugValueText, TheInstanceDumpFormatsThroughIt)
{
    // The service table is shared, so it is copied before the wiring and put back at the end. The
    // check between is an EXPECT, which lets the restore run even when it fails.
    const InstanceLoopServices saved = InstanceLoop_Services();
    Wire_InstanceLoopServices();
    EXPECT_EQ(InstanceLoop_Services().debugFormatValue, &Debug_FormatRValue);
    InstanceLoop_SetServices(&saved);
}

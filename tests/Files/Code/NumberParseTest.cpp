/*
 * Checks how JS_ToNumber turns values into numbers, first for strings and then for other kinds. A
 * string loses its surrounding white space and is read as hexadecimal after 0x or as decimal
 * otherwise, and characters left over make it NaN. The result is a real, except that hexadecimal
 * texts above 0x7FFFFFFF, or any for which the caller asks, give an int64.
 */
#include "Files/Code/NumberParse.h"
#include "Files/Code/SharedString.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace
{

// The input string can be released before returning, because the number produced does not refer to
// it.
RValue ToNumberOfText(const char* text, bool wantInt64 = false)
{
    RValue in = RValue_MakeUndefined();
    RValue_SetString(&in, text);
    RValue out = RValue_MakeReal(0.0);
    EXPECT_EQ(JS_ToNumber(&out, &in, wantInt64), kJSStatusDone);
    RValue_DropRef(&in);
    return out;
}

// NaN compares unequal even to itself, so the table test looks for it with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(JSToNumberText, ConvertsByTheTextRules)
{
    // Some texts are split into adjacent literals because a hex escape takes in every hex digit
    // that follows: "\xA0" and "7" written together would be read as one escape.
    const struct
    {
        const char* text;
        double expected; // NaN means NaN
    } cases[] = {
        {"12", 12},
        {"  12  ", 12},
        {"\t\n\v\f\r12\r\n", 12},
        {"12px", kNaN},
        {"", 0},
        {"   ", 0},
        {"0x1F", 31},
        {"0X1f", 31},
        {"  0x10  ", 16},
        {"0x", kNaN},
        {"0X", kNaN},
        {"0xg", kNaN},
        {"0x1G", kNaN},
        {"Infinity", kInf},
        {"-Infinity", -kInf},
        {"+Infinity", kInf},
        {"infinity", kNaN},
        {"Infinityx", kNaN},
        {" Infinity ", kInf},
        {"-1.5e3", -1500},
        {"+2", 2},
        {".5", 0.5},
        {"-", kNaN},
        {".", kNaN},
        {"abc", kNaN},
        {"1 2", kNaN},
        {"\xC2\xA0"
         "7\xE2\x80\xA8",
         7}, // no-break space, line separator
        {"\xE3\x80\x80"
         "8",
         8}, // ideographic space (Zs)
        {"\xE2\x80\x8B"
         "9",
         9}, // zero-width space (Cf)
        {"\xC3\x80"
         "9",
         kNaN}, // a letter is not white space
    };
    for (const auto& c : cases)
    {
        RValue out = ToNumberOfText(c.text);
        // The kind comes first, since an int64 result keeps its payload in v64 and val would then
        // be meaningless.
        ASSERT_EQ(RValue_Kind(&out), uint32_t(kRValueReal)) << c.text;
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(out.val)) << c.text;
        else
            EXPECT_EQ(out.val, c.expected) << c.text;
    }
}

TEST(JSToNumberText, LeftoverCharactersGiveTheAllOnesNaN)
{
    RValue out = ToNumberOfText("12px");
    // The bits are compared, as isnan would accept any NaN, including the usual quiet one.
    EXPECT_EQ(std::bit_cast<uint64_t>(out.val), 0x7FFFFFFFFFFFFFFFull);
}

TEST(JSToNumberText, LargeHexTextsBecomeInt64)
{
    RValue big = ToNumberOfText("0x80000000");
    ASSERT_EQ(RValue_Kind(&big), uint32_t(kRValueInt64));
    // 0x80000000 is 2147483648, one more than the largest int32; the text one below it stays a
    // real.
    EXPECT_EQ(big.v64, 2147483648LL);

    RValue small = ToNumberOfText("0x7FFFFFFF");
    ASSERT_EQ(RValue_Kind(&small), uint32_t(kRValueReal));
    EXPECT_EQ(small.val, 2147483647.0);

    RValue asked = ToNumberOfText("0x1", true);
    ASSERT_EQ(RValue_Kind(&asked), uint32_t(kRValueInt64));
    EXPECT_EQ(asked.v64, 1);

    // The accumulator wraps modulo 2^64.
    RValue wrapped = ToNumberOfText("0x1FFFFFFFFFFFFFFFF");
    ASSERT_EQ(RValue_Kind(&wrapped), uint32_t(kRValueInt64));
    // The leading 1 is shifted out above bit 63, which leaves the 64 one bits of the remaining
    // digits.
    EXPECT_EQ(uint64_t(wrapped.v64), 0xFFFFFFFFFFFFFFFFull);
}

TEST(JSToNumberText, NullStringRecordGivesZero)
{
    RValue in = RValue_MakeUndefined();
    RValue_SetString(&in, nullptr);
    // Starting from 5 shows that the 0 was really written.
    RValue out = RValue_MakeReal(5.0);
    JS_ToNumber(&out, &in, false);
    EXPECT_EQ(out.val, 0.0);
    RValue_DropRef(&in);
}

TEST(JSToNumberKinds, ConvertsScalarKinds)
{
    RValue out;
    RValue in = RValue_MakeUndefined();
    JS_ToNumber(&out, &in, false);
    EXPECT_TRUE(std::isnan(out.val));

    in = RValue_MakeKind(kRValueNull);
    JS_ToNumber(&out, &in, false);
    EXPECT_EQ(out.val, 0.0);

    in = RValue_MakeBool(true);
    JS_ToNumber(&out, &in, false);
    EXPECT_EQ(RValue_Kind(&out), uint32_t(kRValueReal));
    EXPECT_EQ(out.val, 1.0);

    in = RValue_MakeInt32(-4);
    JS_ToNumber(&out, &in, false);
    EXPECT_EQ(out.val, -4.0);

    in = RValue_MakeInt64(1LL << 40);
    JS_ToNumber(&out, &in, false);
    // 2^40 is a power of two, so the conversion to double is exact.
    EXPECT_EQ(out.val, double(1LL << 40));
}

TEST(JSToNumberKinds, OtherKindsLeaveTheOutputAlone)
{
    RValue out = RValue_MakeReal(42.0);
    RValue in = RValue_MakePtr(&out);
    // The status is still done for a pointer, so a caller cannot tell from it that nothing was
    // written.
    EXPECT_EQ(JS_ToNumber(&out, &in, false), kJSStatusDone);
    EXPECT_EQ(out.val, 42.0);
}

TEST(JSToNumberKinds, ConvertsAStringInPlace)
{
    // No DropRef follows, because the conversion releases the string as it overwrites the value.
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, " 3 ");
    JS_ToNumber(&v, &v, false); // the string is read before it is released
    EXPECT_EQ(RValue_Kind(&v), uint32_t(kRValueReal));
    EXPECT_EQ(v.val, 3.0);
}

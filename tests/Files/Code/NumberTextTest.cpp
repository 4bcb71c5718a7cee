/*
 * These tests pin down how a double becomes text in a buffer the caller supplies. Three helpers
 * run the conversion or the layout step alone and turn the result into a std::string, with
 * "<null>" standing for a refused buffer, so that the cases compare plain strings. The cases cover
 * the choice of digits, the switch between plain and exponential form, the room the buffer must
 * have, and the reading of digits in a given radix.
 */
#include "Files/Code/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace
{

constexpr int kTextSize = 256;

// A count of 0 asks for the shortest digits. The returned pointer must be the terminator's
// position, so its distance from the buffer equals strlen. After a refusal the buffer may hold
// nothing readable, hence the early return.
std::string ShortestText(double x)
{
    char buffer[kTextSize];
    char* end = Number_ToText(buffer, x, 0, kTextSize);
    EXPECT_NE(end, nullptr) << x;
    if (end == nullptr)
        return "<null>";
    EXPECT_EQ(size_t(end - buffer), strlen(buffer));
    return buffer;
}

std::string CountedText(double x, int count)
{
    char buffer[kTextSize];
    return Number_ToText(buffer, x, count, kTextSize) != nullptr ? std::string(buffer) : "<null>";
}

// The digits stand for 0.DIGITS times ten to the decimalPoint: "25" gives 0.25 at 0, 2.5 at 1 and
// 2500 at 4.
std::string Layout(const char* digits, int decimalPoint, bool negative)
{
    char buffer[kTextSize];
    const char* end = Number_Layout(buffer, digits, digits + strlen(digits), decimalPoint, negative, kTextSize);
    return end != nullptr ? std::string(buffer) : "<null>";
}

} // namespace

TEST(NumberText, ShortestDigitsInPlainAndExponentialLayout)
{
    // The pairs 1e20 and 1e21, and 1e-6 and 1e-7, sit on either side of the switches to
    // exponential form. 5e-324 and 1.7976931348623157e+308 are the smallest and largest positive
    // doubles.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {123.0, "123"},
        {0.5, "0.5"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {-2.5e-10, "-2.5e-10"},
        {1.2345e30, "1.2345e+30"},
        {0.1, "0.1"},
        {123.456, "123.456"},
        {-1.5, "-1.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123456789012345680000.0, "123456789012345680000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortestText(c.value), c.text) << c.value;
}

TEST(NumberText, NonFiniteAndZero)
{
    EXPECT_EQ(ShortestText(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(ShortestText(-std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(ShortestText(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(ShortestText(-std::numeric_limits<double>::infinity()), "-Infinity");
    EXPECT_EQ(ShortestText(0.0), "0");
    EXPECT_EQ(ShortestText(-0.0), "-0");
    // "Infinity" and its terminator fill exactly nine bytes, yet the call refuses them: the room
    // demanded does not follow from the length of the text.
    char small[9];
    EXPECT_EQ(Number_ToText(small, std::numeric_limits<double>::infinity(), 0, sizeof(small)), nullptr);
}

TEST(NumberText, ShortestDigitsReadBackToTheSameDouble)
{
    // A fixed seed repeats the same values on each run with the same C library.
    srand(7);
    for (int i = 0; i < 2000; ++i)
    {
        // The fraction lies within -0.5 to 0.5 and the exponent runs from -30 to 29, so both
        // layouts occur. The comparison is exact, since shortest digits are only right if they
        // give back the same bits.
        const double x = (double(rand()) / RAND_MAX - 0.5) * std::pow(10.0, rand() % 60 - 30);
        const std::string text = ShortestText(x);
        EXPECT_EQ(strtod(text.c_str(), nullptr), x) << text;
    }
}

TEST(NumberText, CountedDigitsAreCorrectlyRounded)
{
    EXPECT_EQ(CountedText(1.0 / 3.0, 5), "0.33333");
    // The count is of significant digits, not decimals: 123456 keeps 12 and zeros fill the other
    // four places.
    EXPECT_EQ(CountedText(123456.0, 2), "120000");
    // Trailing zeros of the digit string are dropped.
    EXPECT_EQ(CountedText(0.5, 6), "0.5");
    EXPECT_EQ(CountedText(2.0 / 3.0, 3), "0.667");
    // An exact tie rounds to even.
    EXPECT_EQ(CountedText(0.125, 2), "0.12");
    EXPECT_EQ(CountedText(1e25, 3), "1e+25");
    // A negative count asks for the shortest digits.
    EXPECT_EQ(CountedText(0.1, -4), "0.1");
}

TEST(NumberText, BufferLimits)
{
    char buffer[kTextSize];
    // The count + 9 is too small, the count + 10 enough.
    EXPECT_EQ(Number_ToText(buffer, 1.5, 5, 14), nullptr);
    ASSERT_NE(Number_ToText(buffer, 1.5, 5, 15), nullptr);
    EXPECT_STREQ(buffer, "1.5");
    // The plain forms never write past a buffer that holds the digits and
    // their slack but not the zeros.
    char tight[8];
    memset(tight, 'x', sizeof(tight));
    const char* one = "1";
    const char* twelve = "12";
    EXPECT_EQ(Number_Layout(tight, one, one + 1, 21, false, int(sizeof(tight))), nullptr);
    EXPECT_EQ(Number_Layout(tight, twelve, twelve + 2, -4, true, int(sizeof(tight))), nullptr);
    // The digit count + 6 must fit whatever the layout.
    EXPECT_EQ(Number_Layout(tight, twelve, twelve + 2, 1, true, 7), nullptr);
    ASSERT_NE(Number_Layout(tight, twelve, twelve + 2, 1, true, int(sizeof(tight))), nullptr);
    EXPECT_STREQ(tight, "-1.2");
}

TEST(NumberText, LayoutSwitchesToExponentialPastTwentyZeros)
{
    // With 17 digits, a decimal point of 37 leaves 20 zeros to fill, the most allowed. At 38 it
    // would be 21, so the exponent form takes over with the exponent 38 - 1 = 37.
    const char* digits = "12345678901234567";
    EXPECT_EQ(Layout(digits, 37, false), std::string(digits) + std::string(20, '0'));
    EXPECT_EQ(Layout(digits, 38, false), "1.2345678901234567e+37");
    EXPECT_EQ(Layout("5", -5, false), "0.000005");
    EXPECT_EQ(Layout("5", -6, true), "-5e-7");
    EXPECT_EQ(Layout("25", 0, false), "0.25");
    EXPECT_EQ(Layout("25", 1, false), "2.5");
    EXPECT_EQ(Layout("25", 2, false), "25");
    EXPECT_EQ(Layout("25", 4, false), "2500");
    EXPECT_EQ(Layout("7", 1, false), "7");
    EXPECT_EQ(Layout("7", 123, false), "7e+122");
}

// Letters count from 10 in either case, and a digit whose value is not below the radix yields -1,
// as does a character that is no digit at all.
TEST(NumberText, RadixDigits)
{
    EXPECT_EQ(Radix_DigitValue('Z', 36), 35);
    EXPECT_EQ(Radix_DigitValue('z', 36), 35);
    EXPECT_EQ(Radix_DigitValue('Z', 16), -1);
    EXPECT_EQ(Radix_DigitValue('a', 16), 10);
    EXPECT_EQ(Radix_DigitValue('F', 16), 15);
    EXPECT_EQ(Radix_DigitValue('9', 10), 9);
    EXPECT_EQ(Radix_DigitValue('9', 8), -1);
    EXPECT_EQ(Radix_DigitValue('-', 36), -1);
    EXPECT_TRUE(Radix_IsDigit('1', 2));
    EXPECT_FALSE(Radix_IsDigit('2', 2));
}

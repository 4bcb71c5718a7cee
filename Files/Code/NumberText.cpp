#include "Files/Code/NumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace
{

constexpr const char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr const char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
static_assert(sizeof(kLowerDigits) - 1 == kRadixMax && sizeof(kUpperDigits) - 1 == kRadixMax);

// Room the non-finite texts need ("-Infinity" and its NUL, with slack).
constexpr int kNonFiniteTextSize = 10;
// The exponent bits of a double.
constexpr uint64_t kDoubleExponentMask = 0x7FF0000000000000ull;
constexpr uint64_t kDoubleMantissaMask = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kDoubleSignBit = 0x8000000000000000ull;
// A double has at most 17 significant digits in its shortest form; the
// fixed-count form may ask for more. Enough for "d.<digits>e-324".
constexpr int kDigitScratchSize = 1200;
// Largest count of significant digits handed to the digit generator: every
// double is exactly representable in this many decimal digits.
constexpr int kMaxSignificantDigits = 767;
// Plain notation reaches this far past the digits before exponential takes
// over, and this far before the first digit.
constexpr int kPlainTrailingZerosMax = 20;
constexpr int kPlainLeadingPositionMin = -5;

// The decimal digits of |x| (x finite, not zero) without leading or trailing
// zeros, and the decimal point position k: x = 0.d1d2... x 10^k.
struct Digits
{
    char text[kDigitScratchSize];
    int count;
    int decimalPoint;
};

bool Digits_Generate(Digits* digits, double magnitude, int significantDigits)
{
    char scientific[kDigitScratchSize];
    std::to_chars_result written =
        significantDigits > 0
            ? std::to_chars(scientific, scientific + sizeof(scientific) - 1, magnitude, std::chars_format::scientific,
                            significantDigits - 1)
            : std::to_chars(scientific, scientific + sizeof(scientific) - 1, magnitude, std::chars_format::scientific);
    if (written.ec != std::errc())
        return false;
    *written.ptr = '\0';
    // "d[.ddd]e<sign><exponent>"
    const char* exponentMark = strchr(scientific, 'e');
    if (exponentMark == nullptr)
        return false;
    int count = 0;
    for (const char* p = scientific; p < exponentMark; ++p)
    {
        if (*p != '.')
            digits->text[count++] = *p;
    }
    while (count > 1 && digits->text[count - 1] == '0')
        --count;
    digits->text[count] = '\0';
    digits->count = count;
    int exponent = 0;
    std::from_chars(exponentMark + (exponentMark[1] == '+' ? 2 : 1), written.ptr, exponent);
    digits->decimalPoint = exponent + 1;
    return true;
}

// Bytes Number_Layout writes, its NUL included.
int Layout_Length(int count, int k, bool negative)
{
    int length = negative ? 1 : 0;
    if (k < kPlainLeadingPositionMin || k > count + kPlainTrailingZerosMax)
    {
        int exponent = k - 1 < 0 ? 1 - k : k - 1;
        int exponentDigits = 1;
        for (; exponent >= 10; exponent /= 10)
            ++exponentDigits;
        length += 1 + (count > 1 ? count : 0) + 2 + exponentDigits;
    }
    else if (k <= 0)
        length += 2 - k + count;
    else if (k < count)
        length += count + 1;
    else
        length += k;
    return length + 1;
}

char* AppendText(char* out, const char* text, int length)
{
    memcpy(out, text, size_t(length));
    return out + length;
}

char* AppendRepeated(char* out, char c, int count)
{
    memset(out, c, size_t(count));
    return out + count;
}

} // namespace

char* Number_Layout(char* buffer, const char* digits, const char* digitsEnd, int k, bool negative, int bufferSize)
{
    const int n = int(digitsEnd - digits);
    if (n + kNumberLayoutSlack > bufferSize)
        return nullptr;
    // The plain forms may reach beyond the digit count's slack; never write
    // past the buffer.
    if (Layout_Length(n, k, negative) > bufferSize)
        return nullptr;
    char* out = buffer;
    if (negative)
        *out++ = '-';
    if (k < kPlainLeadingPositionMin || k > n + kPlainTrailingZerosMax)
    {
        *out++ = digits[0];
        if (n > 1)
        {
            *out++ = '.';
            out = AppendText(out, digits + 1, n - 1);
        }
        *out++ = 'e';
        const int exponent = k - 1;
        *out++ = exponent < 0 ? '-' : '+';
        std::to_chars_result written = std::to_chars(out, buffer + bufferSize, exponent < 0 ? -exponent : exponent);
        out = written.ptr;
    }
    else if (k <= 0)
    {
        out = AppendText(out, "0.", 2);
        out = AppendRepeated(out, '0', -k);
        out = AppendText(out, digits, n);
    }
    else if (k < n)
    {
        out = AppendText(out, digits, k);
        *out++ = '.';
        out = AppendText(out, digits + k, n - k);
    }
    else
    {
        out = AppendText(out, digits, n);
        out = AppendRepeated(out, '0', k - n);
    }
    *out = '\0';
    return out;
}

char* Number_ToText(char* buffer, double number, int significantDigits, int bufferSize)
{
    if (significantDigits < 0)
        significantDigits = 0;
    if (bufferSize < significantDigits + kNumberTextSlack)
        return nullptr;
    if (significantDigits > kMaxSignificantDigits)
        significantDigits = kMaxSignificantDigits;
    const uint64_t bits = std::bit_cast<uint64_t>(number);
    const bool negative = (bits & kDoubleSignBit) != 0;
    if ((bits & kDoubleExponentMask) == kDoubleExponentMask)
    {
        if (bufferSize < kNonFiniteTextSize)
            return nullptr;
        const char* text = (bits & kDoubleMantissaMask) != 0 ? "NaN" : (negative ? "-Infinity" : "Infinity");
        const size_t length = strlen(text);
        memcpy(buffer, text, length + 1);
        return buffer + length;
    }
    if (number == 0.0)
    {
        char* out = buffer;
        if (negative)
            *out++ = '-';
        *out++ = '0';
        *out = '\0';
        return out;
    }
    Digits digits;
    if (!Digits_Generate(&digits, std::fabs(number), significantDigits))
        return nullptr;
    return Number_Layout(buffer, digits.text, digits.text + digits.count, digits.decimalPoint, negative, bufferSize);
}

int Radix_DigitValue(int character, int radix)
{
    if (radix > kRadixMax)
        radix = kRadixMax;
    for (int i = 0; i < radix; ++i)
    {
        if (character == kLowerDigits[i] || character == kUpperDigits[i])
            return i;
    }
    return -1;
}

bool Radix_IsDigit(int character, int radix)
{
    return Radix_DigitValue(character, radix) >= 0;
}

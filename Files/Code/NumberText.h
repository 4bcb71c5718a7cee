// Text of a number: the shortest digits that read back to the same double
// (or a count of correctly rounded significant digits), laid out in plain or
// exponential notation by the language's rules. Also the digit alphabet of a
// radix.
#pragma once

#include <cstdint>

// Room Number_ToText needs beyond the significant-digit count.
constexpr int kNumberTextSlack = 10;
// Room Number_Layout needs beyond the digit count.
constexpr int kNumberLayoutSlack = 6;
// Largest radix the digit alphabet covers.
constexpr int kRadixMax = 36;

// Writes `number` into `buffer` (`bufferSize` bytes). `significantDigits` 0
// or less asks for the shortest round-trip digits, a positive count for that
// many digits. Returns the terminating NUL written, or null when the buffer is
// too small (below the count + kNumberTextSlack).
char* Number_ToText(char* buffer, double number, int significantDigits, int bufferSize);
// Lays out the digits [digits, digitsEnd) whose value is 0.d1d2... x
// 10^decimalPoint. Returns the terminating NUL, or null when the digit count
// + kNumberLayoutSlack exceeds `bufferSize`.
char* Number_Layout(char* buffer, const char* digits, const char* digitsEnd, int decimalPoint, bool negative,
                    int bufferSize);

// The character's digit value in `radix` (either case), or -1.
int Radix_DigitValue(int character, int radix);
bool Radix_IsDigit(int character, int radix);

// interface settled

// What the call-shape entry points of the test library compute, shared with
// the tests that check them: every entry returns a checksum of its arguments
// in which each argument counts with the weight of its position, so a swapped
// or dropped argument changes the sum.
#pragma once

#include <cstddef>

// A text counts as the sum of its bytes (0 for a null text).
inline double ZkShape_TextValue(const char* text)
{
    double sum = 0;
    for (const char* c = text; c != nullptr && *c != '\0'; c++)
        sum += static_cast<unsigned char>(*c);
    return sum;
}

// Argument i (from 0) counts (i + 1) times.
inline double ZkShape_Weighted(size_t position, double value)
{
    return static_cast<double>(position + 1) * value;
}

// Text results are the checksum written with this format.
constexpr const char* kZkShapeTextFormat = "%.17g";

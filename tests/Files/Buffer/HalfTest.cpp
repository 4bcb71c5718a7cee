/*
 * Checks conversion between 32-bit floats and 16-bit halves: narrowing against a table of rounding
 * and range edges, widening against exact values, then both chained over the 16-bit patterns that
 * are not NaNs.
 */
#include "Files/Buffer/Half.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

TEST(Half, FromFloatVectors)
{
    // 65504 is the largest finite half and the next step would be 65536, so 65520 is the tie
    // between them; rounded away from zero it leaves the range and becomes infinity, 0x7C00.
    const struct
    {
        float value;
        uint16_t expected;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},
        {100000.0f, 0x7C00},
        {-100000.0f, 0xFC00},
        {1.0f + 0x1p-11f, 0x3C01}, // a tie goes away from zero
        {0x1p-24f, 0x0001},
        {3.0f * 0x1p-26f, 0x0000}, // subnormal results are cut, not rounded
        {0x1p-14f, 0x0400},        // smallest normal
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7E00},
        {-std::numeric_limits<float>::quiet_NaN(), 0xFE00},
        {1e-30f, 0x0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Half_FromFloat(c.value), c.expected) << c.value;
}

TEST(Half, ToFloatIsExact)
{
    EXPECT_EQ(Half_ToFloat(0x3C00), 1.0f);
    EXPECT_EQ(Half_ToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(Half_ToFloat(0x0001), 0x1p-24f);
    EXPECT_EQ(Half_ToFloat(0x03FF), 1023.0f * 0x1p-24f);
    // Compared as bits because -0.0f == 0.0f: a lost sign would pass a float comparison.
    EXPECT_EQ(std::bit_cast<uint32_t>(Half_ToFloat(0x8000)), 0x80000000u);
    EXPECT_EQ(Half_ToFloat(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Half_ToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    // A NaN keeps its mantissa, shifted up.
    EXPECT_EQ(std::bit_cast<uint32_t>(Half_ToFloat(0x7E01)), 0x7FC02000u);
}

TEST(Half, EveryFiniteHalfSurvivesARoundTrip)
{
    // The counter is wider than 16 bits so that h <= 0xFFFF can become false; a uint16_t would
    // wrap to 0.
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
    {
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0)
            continue; // NaNs collapse to one pattern
        EXPECT_EQ(Half_FromFloat(Half_ToFloat(uint16_t(h))), h) << std::hex << h;
    }
}

/*
 * Checks the conversions between packed 24-bit colours and HSV floats, along with clamping,
 * blending and packing. Red sits in the low byte and blue in bits 16 to 23, so 0x0000FF is red.
 * Hue runs over 0 to 255 like saturation and value, which is why the tables scale degrees by
 * 255/360. The tests call free functions and depend on no order between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Files/Support/Colour.h"

namespace
{

constexpr float kTolerance = 1e-3f;

} // namespace

TEST(Colour, ToHSVTable)
{
    struct Case
    {
        uint32_t colour;
        float hue, saturation, value;
    };
    // Green shows the hue scale: 120 * 255 / 360 = 85. Saturation is relative to the brightest
    // channel, so the half-bright red 0x000080 still has 255 while its value drops to 128.
    const Case cases[] = {
        {0x0000FF, 0, 255, 255},                  // red
        {0x00FF00, 120 * 255.0f / 360, 255, 255}, // green
        {0xFF0000, 240 * 255.0f / 360, 255, 255}, // blue
        {0xFF00FF, 300 * 255.0f / 360, 255, 255}, // magenta: negative hue wraps
        {0x000000, 0, 0, 0},
        {0xFFFFFF, 0, 0, 255},
        {0x808080, 0, 0, 128},
        {0xFF0000FF, 0, 255, 255}, // the top byte is ignored
        {0x000080, 0, 255, 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.colour);
        const ColourHSV hsv = Colour_ToHSV(c.colour);
        EXPECT_NEAR(hsv.hue, c.hue, kTolerance);
        EXPECT_NEAR(hsv.saturation, c.saturation, kTolerance);
        EXPECT_NEAR(hsv.value, c.value, kTolerance);
    }
}

TEST(Colour, FromHSVTable)
{
    struct Case
    {
        float hue, saturation, value;
        uint32_t colour;
    };
    // Hue converts back to degrees by 360/255: 42.5 gives 60 and 297.5 gives 420.
    const Case cases[] = {
        {0, 255, 255, 0x0000FF},      {255, 255, 255, 0x0000FF}, // hue 360 degrees counts as 0
        {85, 255, 255, 0x00FF00},                                // 120 degrees
        {170, 255, 255, 0xFF0000},                               // 240 degrees
        {42.5f, 255, 255, 0x00FFFF},                             // 60 degrees: yellow
        {0, 0, 128, 0x808080},                                   // no saturation: grey
        {0, 0, 0, 0x000000},          {0, 255, 0, 0x000000},
        {297.5f, 255, 255, 0xFF00FF}, // 420 degrees: past the last sector, (v, p, q)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hue);
        EXPECT_EQ(Colour_FromHSV(c.hue, c.saturation, c.value), c.colour);
    }
}

TEST(Colour, HSVRoundTripsPrimaryAndMixedColours)
{
    for (uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x336699u, 0xC0FFEEu, 0x102030u})
    {
        const ColourHSV hsv = Colour_ToHSV(colour);
        const uint32_t back = Colour_FromHSV(hsv.hue, hsv.saturation, hsv.value);
        // Channels are compared one by one with a tolerance of 1, because going through floats and
        // back to bytes can shift a channel by one step.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((back >> shift) & 0xFF), static_cast<int>((colour >> shift) & 0xFF), 1)
                << std::hex << colour;
    }
}

TEST(Colour, FromHSVClampsOutOfRangeAndNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With saturation 0 the result is grey, so a value cut to 255 must come out as pure white.
    EXPECT_EQ(Colour_FromHSV(0, 0, 1000), 0xFFFFFFu);
    EXPECT_EQ(Colour_FromHSV(0, 0, -50), 0u);
    EXPECT_EQ(Colour_FromHSV(0, 0, nan), 0u);
    // Whatever hue comes in, every channel stays within 8 bits.
    for (float hue : {-1e9f, -10.0f, 1e9f, nan})
        EXPECT_EQ(Colour_FromHSV(hue, 255, 255) & 0xFF000000u, 0u);
}

TEST(Colour, ClampRGB)
{
    float a = -1, b = 300, c = 12.5f;
    Colour_ClampRGB(&a, &b, &c);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 255.0f);
    EXPECT_EQ(c, 12.5f);
    // NaN compares false with everything, so a clamp could let it through; it must become 0. The
    // bounds 0 and 255 themselves stay as they are.
    float n = std::numeric_limits<float>::quiet_NaN(), x = 0, y = 255;
    Colour_ClampRGB(&n, &x, &y);
    EXPECT_EQ(n, 0.0f);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 255.0f);
}

TEST(Colour, Merge)
{
    // Half of 255 is 127.5 and must give 0x80, so the blend rounds instead of truncating.
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
    EXPECT_EQ(Colour_Merge(0x0000FF, 0xFF0000, 0.0f), 0x0000FFu);
    EXPECT_EQ(Colour_Merge(0x0000FF, 0xFF0000, 1.0f), 0xFF0000u);
    // Per channel: 0x10 + 0.25 * 0x20 = 0x18, 0x20 stays, and 0x30 - 0.25 * 0x20 = 0x28.
    EXPECT_EQ(Colour_Merge(0x102030, 0x302010, 0.25f), 0x182028u);
    // Top bytes are not part of either colour or of the result.
    EXPECT_EQ(Colour_Merge(0xAA000000, 0xBB000000, 0.5f), 0u);
    // Results beyond a channel are cut to 8 bits.
    EXPECT_EQ(Colour_Merge(0x000000, 0x0000FF, 2.0f), 0x0000FEu);
}

TEST(Colour, Pack)
{
    EXPECT_EQ(Colour_Pack(0x12, 0x34, 0x56), 0x123456u);
    // Each argument is masked to its low byte: 0x1FF and -1 give 0xFF, 0x100 gives 0.
    EXPECT_EQ(Colour_Pack(0x1FF, -1, 0x100), 0xFFFF00u);
    EXPECT_EQ(Colour_PackBytes(0xAB, 0xCD, 0xEF), 0xABCDEFu);
}

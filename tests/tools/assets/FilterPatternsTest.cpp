// The filter's pattern textures: sizes, determinism and the shape each pass
// relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tools/assets/FilterPatterns.h"

namespace
{

// n & (n - 1) clears the lowest set bit, so it leaves 0 when there was only one: 64 & 63 is 0, but
// 96 & 95 is 64. Zero would pass that test too, hence the n > 0.
bool IsPowerOfTwo(int32_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Rows follow one another with four bytes per texel. At width 64, channel 1 of texel (3, 2) is
// byte (2 * 64 + 3) * 4 + 1 = 525. Coordinates are not checked, so callers must stay inside the
// image.
uint8_t Channel(const FilterPattern& p, int32_t x, int32_t y, int c)
{
    return p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + size_t(c)];
}

// The average of one channel on the 0 to 255 scale.
double Mean(const FilterPattern& p, int c)
{
    double sum = 0;
    for (int32_t y = 0; y < p.height; y++)
        for (int32_t x = 0; x < p.width; x++)
            sum += Channel(p, x, y, c);
    return sum / (double(p.width) * p.height);
}

TEST(FilterPatterns, TheTableNamesTheSpritesTheFilterSamples)
{
    // Listed in table order and indexed by the loop below, so a sprite added to the table needs
    // its index added here as well.
    const int32_t expected[] = {0, 20, 29, 32, 34};
    std::set<std::string> names;
    for (int i = 0; i < kFilterPatternSpriteCount; i++)
    {
        EXPECT_EQ(kFilterPatternSprites[i].spriteIndex, expected[i]);
        ASSERT_NE(kFilterPatternSprites[i].make, nullptr);
        names.insert(kFilterPatternSprites[i].name);
    }
    // A set drops duplicates, so the sizes agree only if every sprite has its own name.
    EXPECT_EQ(names.size(), size_t(kFilterPatternSpriteCount));
}

TEST(FilterPatterns, EveryPatternIsAnOpaquePowerOfTwoImageMadeTheSameEveryTime)
{
    for (const FilterPatternSprite& sprite : kFilterPatternSprites)
    {
        SCOPED_TRACE(sprite.name);
        const FilterPattern a = sprite.make();
        // A second call must give the same bytes, so a generator may not carry state from one call
        // to the next.
        const FilterPattern b = sprite.make();
        EXPECT_TRUE(IsPowerOfTwo(a.width));
        EXPECT_TRUE(IsPowerOfTwo(a.height));
        ASSERT_EQ(a.rgba.size(), size_t(a.width) * size_t(a.height) * 4);
        EXPECT_EQ(a.rgba, b.rgba);
        // Starts at byte 3, the first alpha, and steps a texel at a time. ASSERT stops at the
        // first bad texel instead of reporting thousands.
        for (size_t i = 3; i < a.rgba.size(); i += 4)
            ASSERT_EQ(a.rgba[i], 255) << "pixel " << i / 4;
    }
}

TEST(FilterPatterns, TheScanlineIsOnePeriodDarkAtItsEdgesAndTheSameInEveryColumn)
{
    const FilterPattern p = FilterPattern_Scanline();
    const int32_t last = p.height - 1;
    // Every colour channel is compared with the red of column 0 in the same row. That proves the
    // image grey and equal across columns, so the checks after it read only column 0.
    for (int32_t y = 0; y < p.height; y++)
        for (int32_t x = 0; x < p.width; x++)
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(Channel(p, x, y, c), Channel(p, 0, y, 0)) << x << "," << y;
    EXPECT_LT(Channel(p, 0, 0, 0), 80);
    EXPECT_LT(Channel(p, 0, last, 0), 80);
    EXPECT_GT(Channel(p, 0, p.height / 2, 0), 240);
    // Symmetric, so the period tiles without a step.
    for (int32_t y = 0; y < p.height; y++)
        EXPECT_EQ(Channel(p, 0, y, 0), Channel(p, 0, last - y, 0));
}

TEST(FilterPatterns, TheChromaticShiftsRedOutAndBlueInMoreTowardsTheBorder)
{
    const FilterPattern p = FilterPattern_Chromatic();
    const int32_t mid = p.width / 2;
    // A step of 7 samples the image instead of visiting each texel. 128 stands for no shift: red
    // must lie above it, blue below it and green within 8 of it.
    for (int32_t y = 0; y < p.height; y += 7)
    {
        for (int32_t x = 0; x < p.width; x += 7)
        {
            EXPECT_GT(Channel(p, x, y, 0), 128);
            EXPECT_LT(Channel(p, x, y, 2), 128);
            EXPECT_NEAR(Channel(p, x, y, 1), 128, 8);
        }
    }
    // The corner must differ from the centre by more than 60 levels, so a constant shift over the
    // whole image would fail.
    EXPECT_GT(Channel(p, 0, 0, 0), Channel(p, mid, mid, 0) + 60);
    EXPECT_LT(Channel(p, 0, 0, 2), Channel(p, mid, mid, 2) - 60);
}

TEST(FilterPatterns, TheTubeMaskIsLitInTheMiddleAndBlackAtTheBorderAndCorners)
{
    const FilterPattern p = FilterPattern_TubeMask();
    const int32_t mid = p.width / 2;
    const int32_t last = p.width - 1;
    EXPECT_GT(Channel(p, mid, mid, 0), 250);
    // The four corners and the middles of three sides must be fully black, not just dark.
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}, {mid, 0}, {0, mid}, {last, mid}})
        EXPECT_EQ(Channel(p, x, y, 0), 0) << x << "," << y;
    // Rounded: along the diagonal the face ends well before the square corner.
    const int32_t inset = p.width / 40;
    // Together with the next check this shows the rounding: at width 256 the texel (6, 6) is still
    // black, while (16, 128) on the straight side is already above 200.
    EXPECT_EQ(Channel(p, inset, inset, 0), 0);
    EXPECT_GT(Channel(p, p.width / 16, mid, 0), 200) << "the straight edge is lit that far out";
    // Darker towards the corners of the face.
    EXPECT_LT(Channel(p, p.width / 8, p.width / 8, 0), Channel(p, mid, mid, 0));
}

TEST(FilterPatterns, StaticIsMostlyBlackWithHorizontalStreaks)
{
    const FilterPattern p = FilterPattern_Static();
    int lit = 0;
    int runs = 0;
    for (int32_t y = 0; y < p.height; y++)
    {
        for (int32_t x = 0; x < p.width; x++)
        {
            const bool on = Channel(p, x, y, 0) > 40;
            lit += on;
            // Counts lit texels that have another lit one three places to the right. The bounds
            // test comes first, so the lookup never runs into the next row.
            if (on && x + 3 < p.width && Channel(p, x + 3, y, 0) > 40)
                runs++;
        }
    }
    const int total = p.width * p.height;
    EXPECT_GT(lit, total / 50);
    EXPECT_LT(lit, total / 3);
    // A run of 8 lit texels gives 5 such pairs, a run of 4 only 1. Scattered dots would match at
    // about the lit share, which is under a third, so passing half takes long streaks.
    EXPECT_GT(runs, lit / 2) << "lit texels come in horizontal runs";
}

TEST(FilterPatterns, NoiseIsCentredGrainAndDirtIsSparse)
{
    const FilterPattern p = FilterPattern_Noise();
    // 127.5 is the middle of 0 to 255, so the red grain brightens about as much as it darkens.
    EXPECT_NEAR(Mean(p, 0), 127.5, 4.0);
    std::set<uint8_t> values;
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        values.insert(p.rgba[i]);
    EXPECT_GT(values.size(), 250u) << "the grain uses the whole range";
    // Green and blue must be dark on average but not empty: the upper limits keep the marks
    // sparse, and the lower ones reject a channel left black.
    EXPECT_LT(Mean(p, 1), 40.0);
    EXPECT_GT(Mean(p, 1), 1.0);
    EXPECT_LT(Mean(p, 2), 20.0);
    EXPECT_GT(Mean(p, 2), 0.1);
}

} // namespace

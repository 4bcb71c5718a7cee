// The draw colour and alpha, the circle precision and its table, and the
// corner colours textured quads take from the draw-colour module.
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/DrawPrimitivesInternal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Checks the draw colour state by setting it through one call and reading the packed colour word,
// its channels or its float alpha back through another. That state outlives a single test, so the
// fixture resets it and removes the installed services both before and after each body. The tests
// follow a value through clamping, truncation and packing, then through the blend and the circle
// table. The last test installs a callback that decides whether quad corners carry ids.
class DrawColourTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Draw_ResetState();
        DrawColour_SetServices(nullptr);
    }
    void TearDown() override
    {
        Draw_ResetState();
        DrawColour_SetServices(nullptr);
    }
};

TEST_F(DrawColourTest, StartsOpaqueBlackWithPrecision24)
{
    EXPECT_EQ(Draw_GetColour(), 0xFF000000u);
    EXPECT_EQ(Draw_GetAlpha(), 1.0f);
    EXPECT_EQ(Draw_GetCirclePrecision(), 24);
    EXPECT_EQ(Draw_GetDefaultColour(), 0xFFFFFFFFu);
}

TEST_F(DrawColourTest, AlphaIsClampedTruncatedAndFollowedByTheColourWord)
{
    struct Case
    {
        float alpha;
        uint32_t byte;
    };
    const Case cases[] = {{0.5f, 127}, {2.0f, 255}, {1.0f, 255}, {-1.0f, 0}, {0.0f, 0}, {0.999f, 254}};
    for (const Case& c : cases)
    {
        Draw_SetColour(0x123456);
        Draw_SetAlpha(c.alpha);
        EXPECT_EQ(Draw_GetColour(), (c.byte << 24) | 0x123456u) << c.alpha;
        EXPECT_FLOAT_EQ(Draw_GetAlpha(), static_cast<float>(c.byte) / 255.0f) << c.alpha;
    }
}

TEST_F(DrawColourTest, SettingTheColourKeepsTheAlphaAndDropsTheTopByte)
{
    Draw_SetAlpha(0.5f);
    Draw_SetColour(0xAB102030u);
    EXPECT_EQ(Draw_GetColour(), 0x7F102030u);
    EXPECT_EQ(Draw_GetColourRed(), 0x30u);
    EXPECT_EQ(Draw_GetColourGreen(), 0x20u);
    EXPECT_EQ(Draw_GetColourBlue(), 0x10u);
}

TEST_F(DrawColourTest, RGBSettersPutTheFirstComponentInTheThirdByte)
{
    Draw_SetColourRGB(0x11, 0x22, 0x33);
    EXPECT_EQ(Draw_GetColour(), 0xFF112233u);
    Draw_SetColourRGBAlpha(0x11, 0x22, 0x33, 0.0f);
    EXPECT_EQ(Draw_GetColour(), 0x00112233u);
    // Unlike the setters above, this packs its first argument into the lowest byte, and each
    // component keeps just eight bits, so 0x101 becomes 0x01.
    EXPECT_EQ(Colour_FromRGB(0x101, 0x02, 0x03), 0x030201u);
}

TEST_F(DrawColourTest, TheDefaultColourSetsAndRestoresTheWholeWord)
{
    Draw_SetDefaultColour(0x80FF0000u);
    EXPECT_EQ(Draw_GetColour(), 0x80FF0000u);
    Draw_SetColour(0x00FF00);
    Draw_RestoreDefaultColour();
    EXPECT_EQ(Draw_GetColour(), 0x80FF0000u);
}

TEST_F(DrawColourTest, BlendRoundsEachChannelToNearest)
{
    // Halfway between 0 and 255 is 127.5: rounded up, not truncated.
    EXPECT_EQ(Colour_Blend(0x000000u, 0xFFFFFFu, 0.5f), 0x808080u);
    EXPECT_EQ(Colour_Blend(0x0000FFu, 0xFF0000u, 0.0f), 0x0000FFu);
    EXPECT_EQ(Colour_Blend(0x0000FFu, 0xFF0000u, 1.0f), 0xFF0000u);
}

// The range is 4 to 64 in steps of four: 30 drops to 28 and 63 to 60, while 2 and -5 are raised to
// 4.
TEST_F(DrawColourTest, CirclePrecisionIsClampedAndRoundedDownToFours)
{
    const int32_t cases[][2] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}, {4, 4}, {64, 64}, {7, 4}, {-5, 4}, {63, 60}};
    for (const auto& c : cases)
    {
        Draw_SetCirclePrecision(c[0]);
        EXPECT_EQ(Draw_GetCirclePrecision(), c[1]) << c[0];
    }
}

TEST_F(DrawColourTest, TheCircleTableIsRebuiltForTheNewPrecision)
{
    Draw_SetCirclePrecision(8);
    EXPECT_FLOAT_EQ(Draw_CircleCos(0), 1.0f);
    EXPECT_FLOAT_EQ(Draw_CircleSin(0), 0.0f);
    // With eight steps, index 2 is a quarter turn. Index 8 must also be readable and repeat index
    // 0, so that shapes can close.
    EXPECT_NEAR(Draw_CircleCos(2), 0.0f, 1e-6);
    EXPECT_NEAR(Draw_CircleSin(2), 1.0f, 1e-6);
    EXPECT_NEAR(Draw_CircleCos(8), 1.0f, 1e-6);
    EXPECT_NEAR(Draw_CircleSin(8), 0.0f, 1e-6);
}

// The callback takes no arguments, so the test passes its choice through this variable, which has
// to be put back to false at the end.
bool s_cornerIds = false;
bool CornerIds()
{
    return s_cornerIds;
}

TEST_F(DrawColourTest, QuadColoursCarryTheAlphaAndOptionalCornerIds)
{
    const DrawColourServices services = {CornerIds};
    DrawColour_SetServices(&services);
    struct Case
    {
        uint32_t colour;
        float alpha;
        bool ids;
        // An id replaces the lowest bit of the first byte with the corner's low bit, and bit 16
        // with its high bit. For 0x112131, corner 0 becomes 0x102130 and corner 2 becomes
        // 0x112130; the alpha byte is untouched.
        uint32_t corners[4];
    };
    const Case cases[] = {
        {0x102030u, 1.0f, false, {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u}},
        {0x102030u, 2.0f, false, {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u}},
        {0x102030u, -1.0f, false, {0x00102030u, 0x00102030u, 0x00102030u, 0x00102030u}},
        {0x112131u, 1.0f, true, {0xFF102130u, 0xFF102131u, 0xFF112130u, 0xFF112131u}},
        {0xFFFFFFu, 0.5f, false, {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu}},
        // The cached white set must follow a change of alpha.
        {0xFFFFFFu, 1.0f, false, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {0xFFFFFFu, 1.0f, true, {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}},
        {0xFFFFFFu, 0.5f, true, {0x7FFEFFFEu, 0x7FFEFFFFu, 0x7FFFFFFEu, 0x7FFFFFFFu}},
    };
    for (const Case& c : cases)
    {
        s_cornerIds = c.ids;
        uint32_t out[4] = {};
        Draw_GetQuadColours(c.colour, c.alpha, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.corners[i]) << std::hex << c.colour << " alpha " << c.alpha << " corner " << i;
    }
    s_cornerIds = false;
}

} // namespace

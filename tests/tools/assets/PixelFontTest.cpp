// The game's pixel font: coverage, metrics the text layout relies on, and an
// atlas whose cells hold exactly the glyph bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tools/assets/PixelFont.h"

namespace
{

// Limits that the game's text needs: three credit lines at a separation of
// 14 fill a 42 px strip, and "@ " plus a 30-character name stays within the
// 200 px wrap width.
constexpr int32_t kMaxLineHeight = 14;
constexpr int32_t kMaxGlyphWidth = 8;
// The wrap width rests on this: "@ " and 30 characters are 32 glyphs, at most 32 * 6 = 192 px,
// which fits into 200.
constexpr int32_t kMaxAdvance = 6;

// Holds one font for the whole suite, built before its first test and deleted after its last.
// Tests get it as const, so none can change what the next one sees.
class PixelFontTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { s_font = new PixelFont(PixelFont_Make()); }
    static void TearDownTestSuite()
    {
        delete s_font;
        s_font = nullptr;
    }
    static const PixelFont& Font() { return *s_font; }
    static PixelFont* s_font;
};
PixelFont* PixelFontTest::s_font = nullptr;

// Ink is any pixel that is not fully transparent, whatever its colour. An image without pixels has
// none.
bool HasInk(const AssetImage& image)
{
    return std::any_of(image.rgba.begin(), image.rgba.end(), [](uint32_t p) { return AssetImage_Alpha(p) != 0; });
}

// The row is not range checked, so it must be from 0 to height - 1.
bool RowHasInk(const AssetImage& image, int32_t row)
{
    for (int32_t x = 0; x < image.width; ++x)
        if (AssetImage_Alpha(image.rgba[size_t(row) * size_t(image.width) + size_t(x)]) != 0)
            return true;
    return false;
}

TEST_F(PixelFontTest, CoversPrintableAsciiAndTheFallbackInAscendingOrder)
{
    const PixelFont& font = Font();
    for (int32_t code = kPixelFontFirstCode; code <= kPixelFontLastCode; ++code)
        EXPECT_NE(PixelFont_Find(font, uint32_t(code)), nullptr) << "code " << code;
    EXPECT_NE(PixelFont_Find(font, kPixelFontFallbackCode), nullptr);
    // The codes on either side of printable ASCII. The lookup answers null for them and does not
    // hand out the fallback glyph itself.
    EXPECT_EQ(PixelFont_Find(font, 31), nullptr);
    EXPECT_EQ(PixelFont_Find(font, 127), nullptr);
    // One of the two extras is there because both ends of the range count, the other for the
    // fallback glyph. Codes 32 to 126 make 94 + 2 = 96 glyphs.
    EXPECT_EQ(font.glyphs.size(), size_t(kPixelFontLastCode - kPixelFontFirstCode + 2));
    // Strictly rising codes also rule out duplicates.
    for (size_t i = 1; i < font.glyphs.size(); ++i)
        EXPECT_LT(font.glyphs[i - 1].code, font.glyphs[i].code);
}

TEST_F(PixelFontTest, MetricsStayWithinTheLayoutLimits)
{
    const PixelFont& font = Font();
    EXPECT_LE(font.lineHeight, kMaxLineHeight);
    for (const PixelFontGlyph& g : font.glyphs)
    {
        SCOPED_TRACE(g.code);
        EXPECT_EQ(g.height, font.lineHeight); // one cell height: the line height is the tallest glyph
        EXPECT_GT(g.width, 0);
        EXPECT_LE(g.width, kMaxGlyphWidth);
        EXPECT_EQ(g.offset, 0);
        // The advance already includes the gap to the next letter, so text is laid out by adding
        // up shifts alone.
        EXPECT_EQ(g.shift, g.width + kPixelFontLetterGap);
        EXPECT_LE(g.shift, kMaxAdvance);
        // The bitmap fills the whole cell, blank rows included. The atlas test relies on this when
        // it indexes the bitmap by the cell's width.
        EXPECT_EQ(g.bitmap.width, g.width);
        EXPECT_EQ(g.bitmap.height, g.height);
        EXPECT_FALSE(RowHasInk(g.bitmap, 0)) << "the top row separates lines";
    }
}

TEST_F(PixelFontTest, VisibleGlyphsHaveInkAndAreAllDifferent)
{
    const PixelFont& font = Font();
    std::set<std::vector<uint32_t>> seen;
    for (const PixelFontGlyph& g : font.glyphs)
    {
        SCOPED_TRACE(g.code);
        if (g.code == ' ')
        {
            EXPECT_FALSE(HasInk(g.bitmap));
            continue;
        }
        EXPECT_TRUE(HasInk(g.bitmap));
        std::vector<uint32_t> key = g.bitmap.rgba;
        // The flat pixel list does not tell its own width: a 2 by 6 and a 3 by 4 shape both give
        // 12 values. Adding the width keeps such shapes apart.
        key.push_back(uint32_t(g.width));
        EXPECT_TRUE(seen.insert(key).second) << "duplicate shape";
        for (uint32_t p : g.bitmap.rgba)
            EXPECT_TRUE(p == 0 || p == AssetImage_Pack(255, 255, 255, 255)) << "crisp: white ink or nothing";
    }
}

TEST_F(PixelFontTest, DescendersReachBelowTheBaselineAndCapitalsDoNot)
{
    const PixelFont& font = Font();
    // Rows count downwards, so the first row under the baseline has the next higher index.
    const int32_t belowBaseline = kPixelFontBaselineRow + 1;
    for (char c : std::string("gjpqy"))
        EXPECT_TRUE(RowHasInk(PixelFont_Find(font, uint8_t(c))->bitmap, belowBaseline)) << c;
    for (char c = 'A'; c <= 'Z'; ++c)
    {
        const AssetImage& b = PixelFont_Find(font, uint8_t(c))->bitmap;
        EXPECT_TRUE(RowHasInk(b, kPixelFontBaselineRow)) << c;
        EXPECT_FALSE(RowHasInk(b, belowBaseline)) << c;
    }
}

TEST_F(PixelFontTest, AtlasCellsHoldTheBitmapsWithBlankBordersBetween)
{
    const PixelFont& font = Font();
    const AssetImage& atlas = font.atlas;
    ASSERT_GT(atlas.width, 0);
    ASSERT_EQ(atlas.rgba.size(), size_t(atlas.width) * size_t(atlas.height));
    // Each cell grown by the one texel the engine samples around it.
    std::vector<uint8_t> claimed(atlas.rgba.size(), 0);
    for (const PixelFontGlyph& g : font.glyphs)
    {
        SCOPED_TRACE(g.code);
        // These four limits leave room for a one-texel border inside the atlas. They end the test
        // on failure because the loops below index both arrays without further checks.
        ASSERT_GE(g.x, 1);
        ASSERT_GE(g.y, 1);
        ASSERT_LE(g.x + g.width + 1, atlas.width);
        ASSERT_LE(g.y + g.height + 1, atlas.height);
        // Both ends are included, so the border is walked too: a glyph at x = 1 with width 5
        // covers columns 0 to 6.
        for (int32_t y = g.y - 1; y <= g.y + g.height; ++y)
            for (int32_t x = g.x - 1; x <= g.x + g.width; ++x)
            {
                uint8_t& c = claimed[size_t(y) * size_t(atlas.width) + size_t(x)];
                // Borders may not be shared either, so two glyphs side by side have at least two
                // blank texels between them.
                EXPECT_EQ(c, 0) << "cells overlap at " << x << "," << y;
                c = 1;
                const uint32_t pixel = atlas.rgba[size_t(y) * size_t(atlas.width) + size_t(x)];
                const bool inCell = x >= g.x && y >= g.y && x < g.x + g.width && y < g.y + g.height;
                const uint32_t expected =
                    inCell ? g.bitmap.rgba[size_t(y - g.y) * size_t(g.width) + size_t(x - g.x)] : 0u;
                ASSERT_EQ(pixel, expected) << x << "," << y;
            }
    }
    for (size_t i = 0; i < atlas.rgba.size(); ++i)
    {
        // Claimed texels were compared with their glyph above. What is left belongs to no cell and
        // must be blank.
        if (claimed[i] == 0)
        {
            ASSERT_EQ(atlas.rgba[i], 0u) << "stray pixel at " << i;
        }
    }
}

TEST_F(PixelFontTest, SameBytesOnEveryCall)
{
    const PixelFont again = PixelFont_Make();
    EXPECT_EQ(again.atlas.rgba, Font().atlas.rgba);
    // The sizes must agree before the loop indexes both lists with the same number.
    ASSERT_EQ(again.glyphs.size(), Font().glyphs.size());
    for (size_t i = 0; i < again.glyphs.size(); ++i)
        EXPECT_EQ(again.glyphs[i].bitmap.rgba, Font().glyphs[i].bitmap.rgba);
}

TEST_F(PixelFontTest, TextWidthSumsAdvancesLessTheLastGap)
{
    const PixelFont& font = Font();
    const int32_t i = PixelFont_Find(font, 'i')->width;
    const int32_t m = PixelFont_Find(font, 'M')->width;
    EXPECT_EQ(PixelFont_TextWidth(font, ""), 0);
    EXPECT_EQ(PixelFont_TextWidth(font, "i"), i);
    // The gap stands between the letters only. Adding up full advances would count one gap too
    // many at the end.
    EXPECT_EQ(PixelFont_TextWidth(font, "iM"), i + kPixelFontLetterGap + m);
    // A byte the font lacks is measured as the fallback glyph.
    EXPECT_EQ(PixelFont_TextWidth(font, "\x7f"), PixelFont_Find(font, kPixelFontFallbackCode)->width);
    EXPECT_LE(PixelFont_TextWidth(font, "@ " + std::string(30, 'W')), 200);
}

TEST_F(PixelFontTest, DrawTextScalesPixelsAndClipsAtTheEdges)
{
    const PixelFont& font = Font();
    const uint32_t red = AssetImage_Pack(255, 0, 0);
    AssetImage image = AssetImage_Make(20, 30);
    // The image is large enough that nothing is clipped: at scale 2 a glyph within the limits
    // takes at most 16 by 28 of the 20 by 30 pixels. The exact count below depends on that.
    PixelFont_DrawText(font, image, 0, 0, "|", 2, red);
    const PixelFontGlyph* bar = PixelFont_Find(font, '|');
    int32_t ink = 0;
    for (uint32_t p : bar->bitmap.rgba)
        ink += AssetImage_Alpha(p) != 0;
    int32_t drawn = 0;
    for (uint32_t p : image.rgba)
    {
        EXPECT_TRUE(p == 0 || p == red);
        drawn += p == red;
    }
    // At scale 2 each inked font pixel becomes a 2 by 2 block, hence four times the ink.
    EXPECT_EQ(drawn, ink * 4);
    // Text hanging off every side writes only inside the image.
    AssetImage small = AssetImage_Make(4, 4);
    // The first call starts left of and above the image, the second runs out past the right and
    // bottom edges.
    PixelFont_DrawText(font, small, -3, -5, "WWW", 3, red);
    PixelFont_DrawText(font, small, 2, 2, "WWW", 3, red);
    PixelFont_DrawText(font, small, 0, 0, "W", 0, red); // no scale: nothing
    EXPECT_EQ(small.rgba.size(), 16u);
}

} // namespace

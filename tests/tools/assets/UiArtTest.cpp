// The interface pictures: the sprite table the game-data builder reads, the
// geometry the game's layout depends on, and that each picture is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tools/assets/UiArt.h"

namespace
{

// Draws each interface picture and checks its size, transparency and shape from single pixels and
// counts. The sprite table ties the pictures together: one test compares its rows with the
// expected layout, and others call the row's make function to get the picture. The remaining tests
// call the drawing functions directly and look for what marks each shape, such as an arrow that
// widens to the right or a hole in the overlay. Every test makes its own pictures, so they share
// no state.
uint32_t Pixel(const AssetImage& image, int32_t x, int32_t y)
{
    return image.rgba[size_t(y) * size_t(image.width) + size_t(x)];
}

uint32_t Alpha(const AssetImage& image, int32_t x, int32_t y)
{
    return AssetImage_Alpha(Pixel(image, x, y));
}

// Whole pixels are compared, alpha included, so one colour at two opacities counts as two, and a
// transparent corner adds one as well.
size_t DistinctColours(const AssetImage& image)
{
    return std::set<uint32_t>(image.rgba.begin(), image.rgba.end()).size();
}

// An unknown name fails the test but still returns the first sprite, so the caller has a valid
// reference and runs on. The reference points into the table itself.
const UiArtSprite& SpriteNamed(const std::string& name)
{
    for (const UiArtSprite& s : kUiArtSprites)
        if (name == s.name)
            return s;
    ADD_FAILURE() << "no sprite " << name;
    return kUiArtSprites[0];
}

TEST(UiArt, SpriteTableMatchesTheGameLayout)
{
    struct Expected
    {
        int32_t index;
        const char* name;
        int32_t w, h, ox, oy;
    };
    // Rows are matched by position, so they must stand in the same order as the table. The sprite
    // indices have gaps and cannot serve as array positions.
    const Expected expected[] = {
        {2, "spr_title", 256, 96, 128, 48},        {3, "spr_namebox", 216, 32, 0, 0},
        {4, "spr_btn_fullscreen", 24, 24, 12, 12}, {5, "spr_btn_filter", 24, 24, 12, 12},
        {6, "spr_btn_info", 24, 24, 12, 12},       {7, "spr_btn_mapchange", 24, 24, 12, 12},
        {9, "spr_btn_entry", 16, 16, 8, 8},        {10, "spr_arrow", 12, 24, 6, 12},
        {16, "spr_btn_music_on", 24, 24, 12, 12},  {26, "spr_overlay", 480, 270, 0, 0},
        {35, "spr_btn_music_off", 24, 24, 12, 12},
    };
    // The loop walks both arrays with one index, so a sprite added on one side only has to stop
    // the build.
    static_assert(sizeof(expected) / sizeof(expected[0]) == kUiArtSpriteCount);
    for (int i = 0; i < kUiArtSpriteCount; ++i)
    {
        const UiArtSprite& s = kUiArtSprites[i];
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.spriteIndex, expected[i].index);
        EXPECT_STREQ(s.name, expected[i].name);
        EXPECT_EQ(s.width, expected[i].w);
        EXPECT_EQ(s.height, expected[i].h);
        EXPECT_EQ(s.originX, expected[i].ox);
        EXPECT_EQ(s.originY, expected[i].oy);
        // Ends the test on a missing function, since the next step calls through the pointer.
        ASSERT_NE(s.make, nullptr);
        const AssetImage image = s.make();
        // The table's size is a promise about the picture, so the drawn image is checked against
        // it as well.
        EXPECT_EQ(image.width, s.width);
        EXPECT_EQ(image.height, s.height);
        EXPECT_EQ(image.rgba.size(), size_t(s.width) * size_t(s.height));
    }
}

TEST(UiArt, EveryPictureIsDrawnAndTheSameOnEveryCall)
{
    for (const UiArtSprite& s : kUiArtSprites)
    {
        SCOPED_TRACE(s.name);
        const AssetImage a = s.make();
        const AssetImage b = s.make();
        EXPECT_EQ(a.rgba, b.rgba);
        EXPECT_GE(DistinctColours(a), 3u) << "not a flat fill";
    }
}

TEST(UiArt, OverlayIsTransparentExactlyOverTheCurrentScreen)
{
    const AssetImage overlay = UiArt_Overlay();
    ASSERT_EQ(overlay.width, kUiOverlayWidth);
    ASSERT_EQ(overlay.height, kUiOverlayHeight);
    EXPECT_EQ(kUiOverlayHoleRight - kUiOverlayHoleLeft, 256);
    EXPECT_EQ(kUiOverlayHoleBottom - kUiOverlayHoleTop, 176);
    for (int32_t y = 0; y < overlay.height; ++y)
        for (int32_t x = 0; x < overlay.width; ++x)
        {
            // Right and bottom are exclusive, which is why their differences from left and top
            // give 256 and 176 directly.
            const bool hole = x >= kUiOverlayHoleLeft && x < kUiOverlayHoleRight && y >= kUiOverlayHoleTop &&
                              y < kUiOverlayHoleBottom;
            if (hole)
            {
                // The whole pixel must be zero, not just its alpha, so no colour is left behind in
                // the hole.
                ASSERT_EQ(Pixel(overlay, x, y), 0u) << x << "," << y;
            }
            else
            {
                ASSERT_GT(Alpha(overlay, x, y), 0u) << x << "," << y;
            }
        }
    // The frame hugs the hole opaquely; the surround lets the neighbours show.
    EXPECT_EQ(Alpha(overlay, kUiOverlayHoleLeft - 1, 100), 255u);
    // The exclusive right edge is itself the first column of the frame, while on the left the
    // frame ends one column before the hole.
    EXPECT_EQ(Alpha(overlay, kUiOverlayHoleRight, 100), 255u);
    EXPECT_EQ(Alpha(overlay, 200, kUiOverlayHoleTop - 1), 255u);
    EXPECT_EQ(Alpha(overlay, 200, kUiOverlayHoleBottom), 255u);
    // Half way down the 270 rows and well away from the hole, once on each side.
    EXPECT_LT(Alpha(overlay, 40, 135), 255u);
    EXPECT_LT(Alpha(overlay, 440, 135), 255u);
}

TEST(UiArt, ButtonsAreDistinctSolidFacesWithRoundedCorners)
{
    const UiButtonIcon icons[] = {UiButtonIcon::Fullscreen, UiButtonIcon::Filter,  UiButtonIcon::Info,
                                  UiButtonIcon::MapArt,     UiButtonIcon::MusicOn, UiButtonIcon::MusicOff};
    // Keeps the full pixels of the buttons seen so far, so any two identical ones are caught, not
    // only neighbours in the list.
    std::set<std::vector<uint32_t>> faces;
    for (UiButtonIcon icon : icons)
    {
        SCOPED_TRACE(int(icon));
        const AssetImage b = UiArt_Button(icon);
        ASSERT_EQ(b.width, kUiButtonSize);
        ASSERT_EQ(b.height, kUiButtonSize);
        EXPECT_TRUE(faces.insert(b.rgba).second) << "two buttons look the same";
        EXPECT_EQ(Alpha(b, 0, 0), 0u);
        EXPECT_EQ(Alpha(b, kUiButtonSize - 1, kUiButtonSize - 1), 0u);
        // Solid across the middle (box collision covers the whole sprite,
        // but the face should read as a button everywhere a click lands).
        for (int32_t i = 0; i < kUiButtonSize; ++i)
        {
            EXPECT_EQ(Alpha(b, i, kUiButtonSize / 2), 255u);
            EXPECT_EQ(Alpha(b, kUiButtonSize / 2, i), 255u);
        }
        EXPECT_GE(DistinctColours(b), 6u) << "a face with an icon";
    }
}

// Count of opaque pixels in a column.
int32_t ColumnInk(const AssetImage& image, int32_t x)
{
    // Any alpha above zero counts in full, so soft edge pixels are included.
    int32_t n = 0;
    for (int32_t y = 0; y < image.height; ++y)
        n += Alpha(image, x, y) != 0;
    return n;
}

TEST(UiArt, ArrowPointsLeftAndIsMirroredTopToBottom)
{
    const AssetImage arrow = UiArt_Arrow();
    // The tip: the leftmost column is ink only around the middle rows.
    EXPECT_GT(ColumnInk(arrow, kUiArrowWidth - 1), ColumnInk(arrow, 0));
    EXPECT_GT(ColumnInk(arrow, 0), 0);
    // Each column holds at least as much ink as the one to its left. Together with the strict
    // comparison of the first and last columns, this makes the shape widen away from the tip.
    for (int32_t x = 1; x < kUiArrowWidth; ++x)
        EXPECT_GE(ColumnInk(arrow, x), ColumnInk(arrow, x - 1)) << x;
    EXPECT_NE(Alpha(arrow, 0, kUiArrowHeight / 2), 0u);
    EXPECT_EQ(Alpha(arrow, 0, 0), 0u);
    // Row y is paired with its mirror: of 24 rows, 0 goes with 23 and 11 with 12. Only ink or no
    // ink is compared, so shading may differ between the halves.
    for (int32_t y = 0; y < kUiArrowHeight; ++y)
        for (int32_t x = 0; x < kUiArrowWidth; ++x)
            EXPECT_EQ(Alpha(arrow, x, y) != 0, Alpha(arrow, x, kUiArrowHeight - 1 - y) != 0) << x << "," << y;
}

TEST(UiArt, EntryButtonPointsDownSoHalfATurnPointsUp)
{
    const AssetImage entry = UiArt_EntryButton();
    // Width of the dark mark in a row, inside the disc's rim.
    auto markWidth = [&](int32_t y)
    {
        int32_t n = 0;
        // Eight columns in the middle of the 16, which leaves out the rim. A pixel belongs to the
        // mark when its red is below 80.
        for (int32_t x = 4; x < 12; ++x)
            n += AssetImage_Red(Pixel(entry, x, y)) < 80;
        return n;
    };
    // A mark that is wider in the upper row than in the lower one points down.
    EXPECT_GT(markWidth(5), markWidth(10));
    EXPECT_GT(markWidth(10), 0);
    EXPECT_EQ(Alpha(entry, 0, 0), 0u);
    EXPECT_EQ(Alpha(entry, 8, 8), 255u);
    // Mirrored left to right, column 0 with 15. Unlike the arrow's check, this compares colours as
    // well.
    for (int32_t y = 0; y < kUiEntryButtonSize; ++y)
        for (int32_t x = 0; x < kUiEntryButtonSize; ++x)
            EXPECT_EQ(Pixel(entry, x, y), Pixel(entry, kUiEntryButtonSize - 1 - x, y)) << x << "," << y;
}

TEST(UiArt, NameBoxIsAFaintStrip)
{
    const AssetImage box = UiArt_NameBox();
    uint32_t most = 0;
    for (uint32_t p : box.rgba)
        most = std::max(most, AssetImage_Alpha(p));
    // Without this, a fully transparent strip would pass the upper limit below.
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, 96u) << "faint enough for the map's name text to stay readable";
    // The middle row is covered from edge to edge, so the strip has no gaps.
    for (int32_t x = 0; x < kUiNameBoxWidth; ++x)
        EXPECT_GT(Alpha(box, x, kUiNameBoxHeight / 2), 0u);
}

TEST(UiArt, TitleIsAnOpaquePanelWithLettering)
{
    // Fetched through the table, so this also covers the function that the title's row names.
    const AssetImage title = SpriteNamed("spr_title").make();
    EXPECT_EQ(Alpha(title, 0, 0), 0u) << "rounded corner";
    int32_t opaque = 0;
    int32_t gold = 0;
    for (uint32_t p : title.rgba)
    {
        opaque += AssetImage_Alpha(p) == 255;
        // The lettering's warm fill: strong red, weaker blue.
        gold += AssetImage_Alpha(p) == 255 && AssetImage_Red(p) > 200 && AssetImage_Blue(p) < 160;
    }
    // Multiplying before dividing keeps the share in whole numbers, where 95 / 100 alone would be
    // 0. For 256 by 96 pixels the limit is 24576 * 95 / 100 = 23347.
    EXPECT_GT(opaque, kUiTitleWidth * kUiTitleHeight * 95 / 100);
    EXPECT_GT(gold, 1500) << "the title's name is drawn";
    EXPECT_GE(DistinctColours(title), 20u);
}

} // namespace

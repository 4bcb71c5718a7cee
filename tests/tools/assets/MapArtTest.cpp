// The overworld art sets and the boss pictures: geometry, determinism, the
// screen markers, and that every picture is drawn art (smooth areas, many
// colours) rather than a flat fill or noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tools/assets/BossArt.h"
#include "tools/assets/MapArt.h"

namespace
{

// Builds the overworld art sets and boss rooms and judges them by their pixels alone, with no
// reference pictures. Whole() generates both overworld pictures once and the tests share them
// read-only, so the order of the tests does not matter. Screens are addressed by column and row,
// turned into pixel offsets by the screen size, then read through Pixel, Luma, Measure or
// ScreenDigest. Measure gives the two numbers that tell drawn art from a fill or noise, and a
// control test feeds it noise to show that the limit separates them.
constexpr MapArtSet kSets[] = {MapArtSet::Artist, MapArtSet::Original};
// Share of alike neighbours above which a picture reads as drawn areas;
// uniform noise scores far below it (see the control case).
constexpr double kDrawnAlikeShare = 0.6;

// Generated once per set for the whole binary: each set takes a moment.
const AssetImage& Whole(MapArtSet set)
{
    // Both pictures are built on the first call, whichever set is asked for. They live until the
    // program ends, so tests may keep the returned reference.
    static const AssetImage artist = MapArt_MakeWhole(MapArtSet::Artist);
    static const AssetImage original = MapArt_MakeWhole(MapArtSet::Original);
    return set == MapArtSet::Artist ? artist : original;
}

// Rows are stored top to bottom without padding. Nothing checks the range, so callers must keep x
// and y inside the image.
uint32_t Pixel(const AssetImage& image, int32_t x, int32_t y)
{
    return image.rgba[size_t(y) * size_t(image.width) + size_t(x)];
}

// Weighted grey in whole numbers. The weights 3, 6 and 1 add up to 10, so white gives 255 * 10 /
// 10 = 255 and pure red gives 765 / 10 = 76. The result is signed so that two of them can be
// subtracted.
int32_t Luma(uint32_t p)
{
    return int32_t(AssetImage_Red(p) * 3 + AssetImage_Green(p) * 6 + AssetImage_Blue(p)) / 10;
}

// Drawn art is made of areas: most neighbouring pixels are alike, yet the
// picture is not one colour. Measured over a rectangle.
struct Texture
{
    double alikeShare; // neighbours within a small colour distance
    // Stops at kColourCap, so only lower limits below 32 can be tested on it.
    size_t colours;
};

// Distinct RGB values (alpha is checked on its own).
size_t CountColours(const std::vector<uint32_t>& pixels)
{
    // One byte for each of the 2^24 RGB values, 16 MiB in all. This makes the count exact and a
    // single pass, however many colours the picture has.
    std::vector<uint8_t> seen(size_t(1) << 24, 0);
    size_t count = 0;
    for (uint32_t p : pixels)
    {
        uint8_t& s = seen[p & 0xFFFFFFu];
        count += s == 0 ? 1 : 0;
        s = 1;
    }
    return count;
}

// Counts distinct colours up to kColourCap (enough to tell art from a fill)
// and alike neighbours on every other row (enough to tell art from noise).
constexpr size_t kColourCap = 32;

// The rectangle must lie inside the image and be at least two pixels wide and one high, or there
// are no pairs to divide by.
Texture Measure(const AssetImage& image, int32_t x0, int32_t y0, int32_t w, int32_t h)
{
    size_t alike = 0, pairs = 0;
    uint32_t colours[kColourCap];
    size_t colourCount = 0;
    for (int32_t y = y0; y < y0 + h; y += 2)
    {
        const uint32_t* row = image.rgba.data() + size_t(y) * size_t(image.width);
        for (int32_t x = x0; x < x0 + w; x++)
        {
            const uint32_t p = row[x];
            // The cap is tested first: once the array is full, neither the search nor the write
            // runs, which keeps the index in bounds and large pictures quick.
            if (colourCount < kColourCap && std::find(colours, colours + colourCount, p) == colours + colourCount)
                colours[colourCount++] = p;
            // The right neighbour of the last column lies outside the rectangle, and for a map
            // screen it would belong to the next screen.
            if (x + 1 < x0 + w)
            {
                pairs++;
                // Only brightness is compared, so two hues of about equal luma count as alike. A
                // step from 100 to 124 is alike, one from 100 to 125 is not.
                alike += std::abs(Luma(p) - Luma(row[x + 1])) <= 24 ? 1 : 0;
            }
        }
    }
    return {double(alike) / double(pairs), colourCount};
}

// 64-bit FNV-1a of a screen's art, the marker block left out.
uint64_t ScreenDigest(const AssetImage& whole, int32_t column, int32_t row)
{
    // A whole 32-bit pixel is folded in at each step, not one byte at a time, so the value serves
    // for comparing screens with each other here.
    uint64_t h = 14695981039346656037ull;
    for (int32_t y = 0; y < kMapArtScreenHeight; y++)
        for (int32_t x = 0; x < kMapArtScreenWidth; x++)
        {
            // The marker encodes the screen's own position, so including it would make digests
            // differ even where the art is identical.
            if (x < kMapArtMarkerSize && y < kMapArtMarkerSize)
                continue;
            h = (h ^ Pixel(whole, column * kMapArtScreenWidth + x, row * kMapArtScreenHeight + y)) * 1099511628211ull;
        }
    return h;
}

TEST(MapArt, FramesTileTheWholePictureWithTheGamesSplit)
{
    for (MapArtSet set : kSets)
    {
        const AssetImage& whole = Whole(set);
        ASSERT_EQ(whole.width, 4096);
        ASSERT_EQ(whole.height, 1408);
        ASSERT_EQ(whole.rgba.size(), size_t(4096) * 1408);
        const MapArtFrames frames = MapArt_Split(whole);
        // The frame widths add up to the whole: 1280 + 256 + 2560 = 4096. The left edge x0
        // therefore runs 0, 1280, 1536 and must end at 4096, leaving no gap or overlap.
        const int32_t widths[] = {1280, 256, 2560};
        int32_t x0 = 0;
        for (int32_t f = 0; f < kMapArtFrameCount; f++)
        {
            const AssetImage& frame = frames.frames[f];
            ASSERT_EQ(frame.width, widths[f]);
            ASSERT_EQ(frame.height, 1408);
            ASSERT_EQ(frame.rgba.size(), size_t(frame.width) * size_t(frame.height));
            for (int32_t y : {0, 700, 1407})
                for (int32_t x : {0, frame.width / 2, frame.width - 1})
                    EXPECT_EQ(Pixel(frame, x, y), Pixel(whole, x0 + x, y)) << "frame " << f;
            x0 += frame.width;
        }
        EXPECT_EQ(x0, 4096);
    }
}

TEST(MapArt, EveryPixelIsOpaque)
{
    // An assertion that ends the test, since the loop visits 4096 * 1408 pixels a set and a wrong
    // fill would otherwise report millions of failures.
    for (MapArtSet set : kSets)
        for (uint32_t p : Whole(set).rgba)
            ASSERT_EQ(AssetImage_Alpha(p), 255u);
}

TEST(MapArt, SameBytesOnEveryRun)
{
    // The cached picture is compared with a second full generation, so state carried over from one
    // run to the next would show up here.
    for (MapArtSet set : kSets)
        EXPECT_TRUE(MapArt_MakeWhole(set).rgba == Whole(set).rgba);
    // Making the frames directly must agree with splitting the whole picture. The widest frame
    // stands for the three.
    const MapArtFrames frames = MapArt_Make(MapArtSet::Original);
    EXPECT_TRUE(frames.frames[2].rgba == MapArt_Split(Whole(MapArtSet::Original)).frames[2].rgba);
}

TEST(MapArt, EveryScreenCarriesItsDecodableMarker)
{
    for (MapArtSet set : kSets)
    {
        const AssetImage& whole = Whole(set);
        for (int32_t row = 0; row < kMapArtRows; row++)
        {
            for (int32_t column = 0; column < kMapArtColumns; column++)
            {
                for (int32_t y = 0; y < kMapArtMarkerSize; y++)
                {
                    for (int32_t x = 0; x < kMapArtMarkerSize; x++)
                    {
                        const MapArtMarker m = MapArt_DecodeMarker(
                            Pixel(whole, column * kMapArtScreenWidth + x, row * kMapArtScreenHeight + y));
                        ASSERT_TRUE(m.valid);
                        EXPECT_EQ(m.set, set);
                        EXPECT_EQ(m.column, column);
                        EXPECT_EQ(m.row, row);
                    }
                }
            }
        }
    }
}

TEST(MapArt, MarkerDecodingToleratesSmallErrorsAndRejectsOthers)
{
    for (MapArtSet set : kSets)
    {
        // The first, a middle and the last column and row, so that the nudges below are also tried
        // at both ends of the encoded range.
        for (int32_t column : {0, 7, 15})
        {
            for (int32_t row : {0, 3, 7})
            {
                const uint32_t p = MapArt_MarkerColour(set, column, row);
                // Red is pushed up by 7 here and down by 8 in the next colour, green down and up
                // by 15, and blue by 60 in a direction that depends on the set. The decoder has to
                // absorb all of these and still name the same screen.
                const uint32_t nudged = AssetImage_Pack(AssetImage_Red(p) + 7, AssetImage_Green(p) - 15,
                                                        AssetImage_Blue(p) + (set == MapArtSet::Artist ? 60 : -60));
                const uint32_t lowered =
                    AssetImage_Pack(AssetImage_Red(p) - 8, AssetImage_Green(p) + 15, AssetImage_Blue(p));
                for (uint32_t q : {nudged, lowered})
                {
                    const MapArtMarker m = MapArt_DecodeMarker(q);
                    ASSERT_TRUE(m.valid);
                    EXPECT_EQ(m.set, set);
                    EXPECT_EQ(m.column, column);
                    EXPECT_EQ(m.row, row);
                }
            }
        }
    }
    // A marker is always opaque.
    EXPECT_FALSE(MapArt_DecodeMarker(AssetImage_Pack(8, 16, 40, 0)).valid);
    EXPECT_FALSE(MapArt_DecodeMarker(AssetImage_Pack(8, 16, 40, 128)).valid);
}

TEST(MapArt, ScreensDifferFromEachOtherAndBetweenSets)
{
    for (MapArtSet set : kSets)
    {
        // A fresh set for each art set, so screens are compared only within their own set. An
        // insert that reports false means a repeated digest.
        std::set<uint64_t> seen;
        for (int32_t row = 0; row < kMapArtRows; row++)
            for (int32_t column = 0; column < kMapArtColumns; column++)
                EXPECT_TRUE(seen.insert(ScreenDigest(Whole(set), column, row)).second)
                    << "screen " << column << ", " << row;
    }
    // Compares pixels at the same position in both sets. Some may agree by chance or by design,
    // but fewer than half.
    size_t same = 0;
    const AssetImage& a = Whole(MapArtSet::Artist);
    const AssetImage& o = Whole(MapArtSet::Original);
    for (size_t i = 0; i < a.rgba.size(); i++)
        same += a.rgba[i] == o.rgba[i] ? 1 : 0;
    EXPECT_LT(double(same) / double(a.rgba.size()), 0.5);
}

TEST(MapArt, EveryScreenIsDrawnArtNotAFlatFillOrNoise)
{
    for (MapArtSet set : kSets)
    {
        for (int32_t row = 0; row < kMapArtRows; row++)
        {
            for (int32_t column = 0; column < kMapArtColumns; column++)
            {
                const Texture t = Measure(Whole(set), column * kMapArtScreenWidth, row * kMapArtScreenHeight,
                                          kMapArtScreenWidth, kMapArtScreenHeight);
                EXPECT_GT(t.alikeShare, kDrawnAlikeShare) << int(set) << " screen " << column << ", " << row;
                // The marker block lies inside the measured area, so its colour is part of this
                // count.
                EXPECT_GE(t.colours, 6u) << "screen " << column << ", " << row;
            }
        }
    }
}

TEST(MapArt, TheDrawnArtMeasureRejectsNoise)
{
    AssetImage noise = AssetImage_Make(kMapArtScreenWidth, kMapArtScreenHeight);
    // A fixed seed gives the same noise on every run, so the control cannot fail now and then.
    uint32_t state = 12345;
    for (uint32_t& p : noise.rgba)
    {
        // A linear congruential step that wraps at 32 bits. The low bits of such a generator
        // repeat quickly, so the shift drops the lowest eight, which also frees the top byte for
        // full alpha.
        state = state * 1664525u + 1013904223u;
        p = (state >> 8) | 0xFF000000u;
    }
    // Half the limit, 0.3, leaves a wide margin between noise and what passes as drawn.
    EXPECT_LT(Measure(noise, 0, 0, noise.width, noise.height).alikeShare, kDrawnAlikeShare / 2);
}

TEST(MapArt, ArtistScreensUseVariedPalettesOriginalOneSmallPalette)
{
    // The art's own palette plus one marker colour per screen.
    EXPECT_LE(CountColours(Whole(MapArtSet::Original).rgba), size_t(32 + kMapArtScreenCount));
    // More than 640 colours, which twenty palettes of 32 could not supply even if they shared
    // none.
    EXPECT_GT(CountColours(Whole(MapArtSet::Artist).rgba), size_t(20 * 32));
}

TEST(MapArt, NineEntrancesShowADarkDoorwayOnBothSets)
{
    // Stops the test before the loop when the count changes, because the loop indexes the nine
    // expected rows with it.
    ASSERT_EQ(kMapArtEntranceCount, 9);
    const int32_t expected[9][2] = {{7, 3}, {12, 3}, {4, 7}, {5, 4}, {11, 0}, {2, 2}, {2, 4}, {13, 6}, {5, 0}};
    for (int32_t n = 0; n < kMapArtEntranceCount; n++)
    {
        EXPECT_EQ(kMapArtEntrances[n].dungeon, n + 1);
        EXPECT_EQ(kMapArtEntrances[n].column, expected[n][0]);
        EXPECT_EQ(kMapArtEntrances[n].row, expected[n][1]);
    }
    // The centre of the doorway, measured from the screen's top left corner. Each screen's own
    // offset is added below.
    const int32_t doorX = kMapArtDoorX + kMapArtDoorWidth / 2, doorY = kMapArtDoorY + kMapArtDoorHeight / 2;
    for (MapArtSet set : kSets)
    {
        const AssetImage& whole = Whole(set);
        for (const MapArtEntrance& e : kMapArtEntrances)
        {
            const int32_t x = e.column * kMapArtScreenWidth + doorX, y = e.row * kMapArtScreenHeight + doorY;
            EXPECT_LT(Luma(Pixel(whole, x, y)), 40) << "dungeon " << e.dungeon;
            // The doorway stands out from what is around it.
            EXPECT_GT(Luma(Pixel(whole, x, e.row * kMapArtScreenHeight + kMapArtDoorY + kMapArtDoorHeight + 3)), 60)
                << "dungeon " << e.dungeon;
        }
        // A screen without an entrance has no doorway at that spot.
        EXPECT_GE(Luma(Pixel(whole, 0 * kMapArtScreenWidth + doorX, 5 * kMapArtScreenHeight + doorY)), 40);
    }
}

TEST(MapArt, StyleKeysGroupScreensOfOneContributor)
{
    // Every screen keyed to one contributor: one theme, so far fewer colours
    // than with a style of its own per screen.
    std::vector<int32_t> keys(kMapArtScreenCount, 3);
    MapArtOptions options;
    // The options hold a bare pointer, so the vector needs one key for each screen and must stay
    // alive until the picture is made.
    options.styleKeys = keys.data();
    const AssetImage shared = MapArt_MakeWhole(MapArtSet::Artist, options);
    // One palette (about 30 colours) plus the markers.
    EXPECT_LE(CountColours(shared.rgba), size_t(32 + kMapArtScreenCount));
    // The default picture passes the opposite limit, which shows that the shared key is what
    // brings the colour count down.
    EXPECT_GT(CountColours(Whole(MapArtSet::Artist).rgba), size_t(20 * 32));
    EXPECT_FALSE(shared.rgba == Whole(MapArtSet::Artist).rgba);
}

// ---- boss rooms ----

TEST(BossArt, NineDistinctRoomsOfTheSpriteSize)
{
    std::set<std::vector<uint32_t>> seen;
    for (int32_t n = 1; n <= kBossArtCount; n++)
    {
        const AssetImage room = BossArt_Make(n);
        ASSERT_EQ(room.width, 240);
        ASSERT_EQ(room.height, 176);
        ASSERT_EQ(room.rgba.size(), size_t(240) * 176);
        // The room is made a second time to prove it repeatable, then put in the set to prove it
        // unlike the rooms before it.
        EXPECT_TRUE(BossArt_Make(n).rgba == room.rgba) << "room " << n;
        EXPECT_TRUE(seen.insert(room.rgba).second) << "room " << n;
        const Texture t = Measure(room, 0, 0, room.width, room.height);
        EXPECT_GT(t.alikeShare, kDrawnAlikeShare) << "room " << n;
        EXPECT_GE(t.colours, 12u) << "room " << n;
        for (uint32_t p : room.rgba)
            ASSERT_EQ(AssetImage_Alpha(p), 255u);
        // Rooms count from 1 but the name table from 0: room 1 reads entry 0, which must be
        // "spr_boss1".
        EXPECT_EQ(std::string(kBossArtNames[n - 1]), "spr_boss" + std::to_string(n));
    }
}

TEST(BossArt, NumbersOutsideOneToNineGiveNoPicture)
{
    // The values just outside both ends, a negative one and one far beyond. The answer is an empty
    // image of size 0 by 0.
    for (int32_t n : {0, -1, 10, 1000})
    {
        const AssetImage room = BossArt_Make(n);
        EXPECT_EQ(room.width, 0);
        EXPECT_EQ(room.height, 0);
        EXPECT_TRUE(room.rgba.empty());
    }
}

} // namespace

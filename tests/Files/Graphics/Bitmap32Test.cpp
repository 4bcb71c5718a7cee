// CBitmap32 construction and pixel operations, the colour packers, the BMP
// maker and the PNG writers.
#include <gtest/gtest.h>

#include "Files/Base/Console.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Platform/Bitmap.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"

#include "PngReadback.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Pixel words carry alpha in the top byte, then red, green and blue, while script colours carry
// red in the low byte and no alpha. A constructor given kScriptRed must therefore swap the outer
// bytes and add full alpha: 0x0000FF becomes 0xFFFF0000.
constexpr uint32_t kOpaqueRed = 0xFFFF0000u; // pixel words: blue lowest
constexpr uint32_t kOpaqueGreen = 0xFF00FF00u;
constexpr uint32_t kOpaqueBlue = 0xFF0000FFu;
constexpr uint32_t kScriptRed = 0x0000FFu; // script colours: red lowest
constexpr uint32_t kScriptBlue = 0xFF0000u;

// Rows are packed without padding, so a pixel's index is y * width + x. Nothing is range-checked:
// the bitmap must be valid, because an invalid one has a null buffer, and x and y must lie inside
// it.
uint32_t At(const CBitmap32& bitmap, int x, int y)
{
    return bitmap.GetBuffer()[size_t(y) * size_t(bitmap.GetWidth()) + size_t(x)];
}

// Replaces the whole word, alpha included, so a test can plant a transparent pixel by writing a
// word whose top byte is 0. The same preconditions hold as for At.
void Put(CBitmap32& bitmap, int x, int y, uint32_t pixel)
{
    bitmap.GetBuffer()[size_t(y) * size_t(bitmap.GetWidth()) + size_t(x)] = pixel;
}

// A platform bitmap of `format` whose rows are filled from `bytes`.
TBitmap* PlatformBitmap(int format, int width, int height, const std::vector<uint8_t>& bytes)
{
    // The caller owns the returned bitmap and has to delete it.
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(format);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    // The row length comes from the data rather than from the format: 12 bytes over 2 rows give 6
    // bytes, which is two 24-bit pixels. The height must not be 0, and the bytes must divide
    // evenly among the rows.
    const size_t rowBytes = bytes.size() / size_t(height);
    for (int row = 0; row < height; ++row)
    {
        uint8_t* out = nullptr;
        int stride = 0;
        // Each row is locked by its own number, so the copy does not depend on the stride or on
        // the order in which rows lie in memory. One unlock after the loop ends the access.
        EXPECT_NE(bitmap->LockBits(row, &out, &stride), nullptr);
        std::memcpy(out, bytes.data() + size_t(row) * rowBytes, rowBytes);
    }
    bitmap->UnlockBits();
    return bitmap;
}

// GetOpaqueBounds hands over an allocated block of four floats, so the values are copied out
// before the block is released with ZK_FREE. Returning a vector lets a test compare all four at
// once.
std::vector<float> Bounds(const CBitmap32& bitmap)
{
    float* bounds = bitmap.GetOpaqueBounds();
    std::vector<float> out(bounds, bounds + 4);
    ZK_FREE(bounds);
    return out;
}

} // namespace

TEST(Bitmap32, FilledBitmapsAreAtLeastOnePixelAndSwapRedAndBlue)
{
    // A zero width and height are raised to 1 by this constructor, so the result is valid and
    // holds one filled pixel.
    const CBitmap32 tiny(0, 0, kScriptRed);
    ASSERT_TRUE(tiny.IsValid());
    EXPECT_EQ(tiny.GetWidth(), 1);
    EXPECT_EQ(tiny.GetHeight(), 1);
    EXPECT_EQ(At(tiny, 0, 0), kOpaqueRed);

    const CBitmap32 wide(3, 2, kScriptBlue);
    EXPECT_EQ(wide.GetByteLength(), 3 * 2 * 4);
    // Column 2 of row 1 is the last of the six pixels, so this also shows that the fill reaches
    // the end of the buffer.
    EXPECT_EQ(At(wide, 2, 1), kOpaqueBlue);
}

TEST(Bitmap32, CopiesAndRectanglesDuplicatePixels)
{
    // Each pixel's low byte is y * 16 + x, so a word tells where it came from: 0x11 is column 1 of
    // row 1, and 0x23 is column 3 of row 2.
    CBitmap32 source(4, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            Put(source, x, y, 0xFF000000u | uint32_t(y * 16 + x));

    CBitmap32 copy(source);
    // Changing the source after the copy exposes a shared buffer: the copy would then read 0 here
    // too.
    Put(source, 0, 0, 0);
    EXPECT_EQ(At(copy, 0, 0), 0xFF000000u) << "the copy must own its pixels";

    // The rectangle starts at (1, 1) and is 3 wide and 2 high. Its first pixel is therefore the
    // source's 0x11, and its last, at (2, 1), is the source's (3, 2), 0x23.
    const CBitmap32 part(copy, 1, 1, 3, 2);
    ASSERT_TRUE(part.IsValid());
    EXPECT_EQ(At(part, 0, 0), 0xFF000011u);
    EXPECT_EQ(At(part, 2, 1), 0xFF000023u);

    // The target starts as 1 x 1, so the assignment has to replace its size and buffer as well as
    // its pixels.
    CBitmap32 assigned(1, 1, 0);
    assigned = part;
    EXPECT_EQ(assigned.GetWidth(), 3);
    EXPECT_EQ(At(assigned, 2, 1), 0xFF000023u);

    struct Case
    {
        int x, y, width, height;
    };
    // Rectangles are refused, not clipped. In the 4 x 3 copy the first reaches column 2 + 3 = 5,
    // the second reaches row 2 + 2 = 4, the next two start at a negative coordinate, and the last
    // has no width.
    const Case refused[] = {{2, 0, 3, 1}, {0, 2, 1, 2}, {-1, 0, 2, 2}, {0, -1, 2, 2}, {0, 0, 0, 1}};
    for (const Case& c : refused)
    {
        const CBitmap32 bad(copy, c.x, c.y, c.width, c.height);
        EXPECT_FALSE(bad.IsValid()) << c.x << "," << c.y << " " << c.width << "x" << c.height;
        EXPECT_EQ(bad.GetBuffer(), nullptr);
    }
    // An invalid source has no pixels to take, so even a 1 x 1 rectangle at its origin gives an
    // invalid bitmap.
    const CBitmap32 invalid;
    EXPECT_FALSE(CBitmap32(invalid, 0, 0, 1, 1).IsValid());
}

TEST(Bitmap32, PlatformBitmapsConvert)
{
    // One row: a half-transparent blue pixel and an opaque green one.
    TBitmap* rows32 = PlatformBitmap(kBitmapFormat32, 2, 1, {0xFF, 0, 0, 0x80, 0, 0xFF, 0, 0xFF});
    // Without the fourth argument the source's alpha is kept: the bytes FF 00 00 80 read as the
    // word 0x800000FF.
    const CBitmap32 kept(rows32, false, false);
    ASSERT_TRUE(kept.IsValid());
    EXPECT_EQ(At(kept, 0, 0), 0x800000FFu);
    EXPECT_EQ(At(kept, 1, 0), kOpaqueGreen);
    // Passing false as the fourth argument forces alpha to 0xFF, so the half-transparent blue
    // comes out opaque.
    const CBitmap32 opaque(rows32, false, false, false);
    EXPECT_EQ(At(opaque, 0, 0), kOpaqueBlue);

    // The twelve bytes make two rows of two pixels. Pixel (1, 0) takes bytes 4, 5, 6 with the
    // first as blue, giving 0xFF060504, and row 1 starts at byte 7.
    TBitmap* rows24 = PlatformBitmap(kBitmapFormat24, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const CBitmap32 from24(rows24, false, false, false);
    ASSERT_TRUE(from24.IsValid());
    EXPECT_EQ(At(from24, 1, 0), 0xFF060504u);
    EXPECT_EQ(At(from24, 0, 1), 0xFF090807u);
    EXPECT_FALSE(CBitmap32(rows24, false, false).IsValid()) << "the row copier takes 32-bit bitmaps only";

    TBitmap* rows8 = PlatformBitmap(kBitmapFormat8, 4, 1, {1, 2, 3, 4});
    // An 8-bit bitmap and a null pointer both give an invalid bitmap, even by the path that
    // accepts 24-bit rows.
    EXPECT_FALSE(CBitmap32(rows8, false, false, false).IsValid());
    EXPECT_FALSE(CBitmap32(nullptr, false, false, false).IsValid());

    // Back to a platform bitmap and in again.
    TBitmap* back = kept.CreateIBitmap();
    // CreateIBitmap makes a new 32-bit bitmap which the caller deletes. Reading it in again proves
    // that the 0x80 alpha survives both directions.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFormat(), kBitmapFormat32);
    const CBitmap32 again(back, false, false);
    EXPECT_EQ(At(again, 0, 0), 0x800000FFu);
    EXPECT_EQ(CBitmap32().CreateIBitmap(), nullptr);
    // The CBitmap32 objects built from these are still alive here and are destroyed later, so they
    // must hold their own pixels and not reach back into a platform bitmap.
    delete back;
    delete rows8;
    delete rows24;
    delete rows32;
}

TEST(Bitmap32, RemovingTheBackgroundClearsItsColourAndBleedsNeighbours)
{
    // Row 0: red, green, red; row 1: red (bottom-left), red, blue.
    CBitmap32 bitmap(3, 2, 0);
    Put(bitmap, 0, 0, kOpaqueRed);
    Put(bitmap, 1, 0, kOpaqueGreen);
    Put(bitmap, 2, 0, kOpaqueRed);
    Put(bitmap, 0, 1, kOpaqueRed);
    Put(bitmap, 1, 1, kOpaqueRed);
    Put(bitmap, 2, 1, kOpaqueBlue);
    // The bottom-left pixel supplies the background colour, red here, and pixels equal to it lose
    // their alpha wherever they lie, not only those connected to the corner.
    bitmap.RemoveBackground();

    // Every red pixel is transparent and took the colour of its first opaque
    // neighbour in the order left, right, above, below.
    EXPECT_EQ(At(bitmap, 0, 0), 0x0000FF00u); // right: green
    EXPECT_EQ(At(bitmap, 2, 0), 0x0000FF00u); // left: green
    // Its neighbours are (1, 1) and (0, 0), both cleared. The colour they took from elsewhere does
    // not count, because their alpha is 0.
    EXPECT_EQ(At(bitmap, 0, 1), 0x00FF0000u) << "no opaque neighbour: it keeps its own colour";
    // The green pixel above is opaque as well, but right is looked at before above, so blue wins.
    EXPECT_EQ(At(bitmap, 1, 1), 0x000000FFu); // right: blue
    EXPECT_EQ(At(bitmap, 1, 0), kOpaqueGreen);
    EXPECT_EQ(At(bitmap, 2, 1), kOpaqueBlue);
}

TEST(Bitmap32, SofteningTakesAlphaFromPixelsNextToTransparentOnes)
{
    // 4 x 1: opaque, transparent, alpha 40, alpha 200.
    CBitmap32 bitmap(4, 1, 0);
    Put(bitmap, 0, 0, 0xFF112233u);
    Put(bitmap, 1, 0, 0x00000000u);
    Put(bitmap, 2, 0, 0x28000000u);
    Put(bitmap, 3, 0, 0xC8000000u);
    bitmap.SoftenEdges();
    // An opaque pixel beside a transparent one loses 0x20 of alpha, 0xFF to 0xDF, and keeps its
    // colour bits.
    EXPECT_EQ(At(bitmap, 0, 0), 0xDF112233u);
    // 40 -> 8 from the pixel left of it; 8 is not transparent, so the last
    // pixel keeps its alpha.
    EXPECT_EQ(At(bitmap, 2, 0) >> 24, 8u);
    // Its left neighbour ended at alpha 8, and only an alpha of exactly 0 triggers the reduction.
    EXPECT_EQ(At(bitmap, 3, 0) >> 24, 200u);

    // A pixel brought to 0 acts as transparent for the pixels after it.
    CBitmap32 chain(3, 1, 0);
    Put(chain, 0, 0, 0x00000000u);
    Put(chain, 1, 0, 0x20000000u);
    Put(chain, 2, 0, 0xFF000000u);
    // The pass works in place from left to right. The middle pixel falls from 0x20 to 0, and the
    // last one then sees a transparent neighbour and drops from 0xFF to 0xDF. Reading from an
    // untouched copy would leave it at 0xFF.
    chain.SoftenEdges();
    EXPECT_EQ(At(chain, 1, 0), 0u);
    EXPECT_EQ(At(chain, 2, 0) >> 24, 0xDFu);
}

TEST(Bitmap32, AlphaOperations)
{
    // The script colour 0x123456 has red 0x56, green 0x34 and blue 0x12, so its word is
    // 0xFF563412. SetAlpha then replaces the top byte only.
    CBitmap32 bitmap(2, 2, 0x123456);
    bitmap.SetAlpha(0x40);
    EXPECT_EQ(At(bitmap, 1, 1), 0x40563412u);

    CBitmap32 target(3, 1, 0);
    CBitmap32 mask(2, 2, 0);
    Put(mask, 0, 0, 0xFF030609u);  // mean 6
    Put(mask, 1, 0, 0xFFFFFFFFu);  // mean 255
    Put(target, 1, 0, 0x80000000u);
    // Each target alpha becomes the smaller of itself and the mean of the mask pixel's red, green
    // and blue. Pixel 0 goes from 255 to (3 + 6 + 9) / 3 = 6, while pixel 1 stays at 0x80 against
    // 255. Only the overlap is visited, since the mask is narrower and taller than the target.
    target.SetAlphaFromBitmap(mask);
    EXPECT_EQ(At(target, 0, 0) >> 24, 6u);
    EXPECT_EQ(At(target, 1, 0) >> 24, 0x80u) << "the alpha never rises";
    EXPECT_EQ(At(target, 2, 0) >> 24, 0xFFu) << "outside the mask nothing changes";
}

TEST(Bitmap32, ResizeIsNearestNeighbour)
{
    CBitmap32 bitmap(2, 2, 0);
    Put(bitmap, 0, 0, 1);
    Put(bitmap, 1, 0, 2);
    Put(bitmap, 0, 1, 3);
    Put(bitmap, 1, 1, 4);
    bitmap.Resize(4, 3);
    ASSERT_EQ(bitmap.GetWidth(), 4);
    ASSERT_EQ(bitmap.GetHeight(), 3);
    EXPECT_EQ(bitmap.GetByteLength(), 4 * 3 * 4);
    // Source positions are rounded down: columns 0 to 3 map to x * 2 / 4 = 0, 0, 1, 1 and rows 0
    // to 2 map to y * 2 / 3 = 0, 0, 1. That is why the first source row appears twice and the
    // second once.
    const uint32_t expected[3][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(bitmap, x, y), expected[y][x]) << x << "," << y;

    // Shrinking to one pixel keeps the top-left one instead of averaging.
    bitmap.Resize(1, 1);
    EXPECT_EQ(At(bitmap, 0, 0), 1u);
    bitmap.Resize(0, 5);
    EXPECT_EQ(bitmap.GetWidth(), 1) << "an empty size leaves the bitmap as it was";
}

TEST(Bitmap32, OpaqueBounds)
{
    CBitmap32 bitmap(8, 8, 0);
    bitmap.SetAlpha(0);
    // The order is left, top, right, bottom. With no opaque pixel the result is inverted, the
    // minimum at the last index and the maximum at 0, so a caller can recognise it by left being
    // greater than right.
    EXPECT_EQ(Bounds(bitmap), (std::vector<float>{7, 7, 0, 0}));
    // An alpha of 1 is already enough to count, and the bounds are inclusive, so a single pixel
    // gives equal minimum and maximum.
    Put(bitmap, 3, 5, 0x01000000u);
    EXPECT_EQ(Bounds(bitmap), (std::vector<float>{3, 5, 3, 5}));
    // The second pixel moves the top to 1 and the right to 6, while the left of 3 and the bottom
    // of 5 still come from the first.
    Put(bitmap, 6, 1, 0xFF000000u);
    EXPECT_EQ(Bounds(bitmap), (std::vector<float>{3, 1, 6, 5}));
    // An invalid bitmap still yields a block of four values, all zero, rather than the inverted
    // bounds of an empty one.
    EXPECT_EQ(Bounds(CBitmap32()), (std::vector<float>{0, 0, 0, 0}));
}

TEST(Bitmap32, Gradients)
{
    const uint32_t black = 0x000000;
    const uint32_t white = 0xFFFFFF;
    // The blend factor is x / width, so column 2 of 4 is halfway, 0x80, and the last column is at
    // 3/4, 0xBF. The second colour is not reached at the right edge.
    const CBitmap32 horizontal(4, 1, black, white, kGradientHorizontal);
    EXPECT_EQ(At(horizontal, 0, 0), 0xFF000000u);
    EXPECT_EQ(At(horizontal, 2, 0), 0xFF808080u);
    EXPECT_EQ(At(horizontal, 3, 0), 0xFFBFBFBFu);

    const CBitmap32 vertical(1, 2, kScriptRed, kScriptBlue, kGradientVertical);
    EXPECT_EQ(At(vertical, 0, 0), kOpaqueRed);
    // Row 1 of 2 is halfway, so red has fallen to 0x80 and blue has risen to 0x80.
    EXPECT_EQ(At(vertical, 0, 1), 0xFF800080u);

    const CBitmap32 doubled(5, 1, black, white, kGradientDoubleHorizontal);
    EXPECT_EQ(At(doubled, 0, 0), At(doubled, 4, 0));
    // Five columns have a true middle one, which reaches the second colour in full, and the two
    // ends match.
    EXPECT_EQ(At(doubled, 2, 0), 0xFFFFFFFFu);

    const CBitmap32 rectangle(5, 5, black, white, kGradientRectangle);
    EXPECT_EQ(At(rectangle, 0, 3), 0xFF000000u);
    // The blend follows the distance to the nearest edge. Of the two steps to the centre, (0, 3)
    // is at 0, (1, 1) at one half and (2, 2) at the full second colour.
    EXPECT_EQ(At(rectangle, 1, 1), 0xFF808080u);
    EXPECT_EQ(At(rectangle, 2, 2), 0xFFFFFFFFu);

    // The ellipse: colour1 outside the largest ellipse, the deepest inset
    // ellipse (k = 3 of 4) in the centre.
    const CBitmap32 ellipse(8, 8, black, white, kGradientEllipse);
    EXPECT_EQ(At(ellipse, 0, 0), 0xFF000000u);
    EXPECT_EQ(At(ellipse, 3, 3), 0xFFBFBFBFu);
    EXPECT_EQ(At(ellipse, 4, 4), 0xFFBFBFBFu);
    EXPECT_EQ(At(ellipse, 0, 4), 0xFF000000u);

    // Unlike the plain fill, a gradient with an empty side is refused and not raised to one pixel.
    EXPECT_FALSE(CBitmap32(0, 4, black, white, kGradientHorizontal).IsValid());
}

TEST(Bitmap32, ColourPacking)
{
    struct Case
    {
        float x;
        uint8_t byte;
    };
    // The value is clamped to 0 to 1, scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and
    // so 127. NaN fails ordinary comparisons, so it needs its own row to pin it to 0.
    const Case cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {7.0f, 255}, {__builtin_nanf(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToByte(c.x), c.byte) << c.x;
    // Each channel keeps only its low 8 bits, 0x1AB becoming 0xAB, so an oversized value cannot
    // spill into its neighbour.
    EXPECT_EQ(MakeColour32(0x1AB, 0x2CD, 0x3EF, 0x80), 0x80ABCDEFu);
}

TEST(Bitmap32, MakeBmpWritesBottomRowFirst)
{
    // 2 x 2 words, row 0 then row 1.
    const uint32_t pixels[4] = {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu};
    int length = 0;
    uint8_t* bmp = Bitmap_MakeBMP(reinterpret_cast<const uint8_t*>(pixels), 2, 2, &length, 4);
    ASSERT_NE(bmp, nullptr);
    // 14 bytes of file header and 40 of info header make 54, followed by four pixels of 3 bytes.
    ASSERT_EQ(length, 54 + 12);
    // The header's numbers are little-endian and some start at offsets not divisible by four, so
    // they are put together from single bytes instead of through a cast pointer.
    auto u32 = [&](int at) { return uint32_t(bmp[at]) | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t(bmp[at + 3]) << 24; };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(2), 66u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 2u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(bmp[26], 1);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(u32(34), 12u);
    // Row 1 comes first, each pixel as blue, green, red with alpha dropped: 0xFF070809 becomes 9,
    // 8, 7. Row 0 follows with 3, 2, 1 for 0xFF010203.
    const uint8_t rows[12] = {9, 8, 7, 0x0C, 0x0B, 0x0A, 3, 2, 1, 6, 5, 4};
    EXPECT_EQ(std::memcmp(bmp + 54, rows, sizeof(rows)), 0);
    ZK_FREE(bmp);

    EXPECT_EQ(Bitmap_MakeBMP(reinterpret_cast<const uint8_t*>(pixels), 0, 2, &length, 4), nullptr);
    // The length still held 66 from the call above, so this shows that a refusal writes 0 to it.
    EXPECT_EQ(length, 0);
}

// Gives each test its own file areas and a console that records text. Tests can then check both
// what reached the disk and what was or was not reported.
class PngWriting : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("pngwriter"));
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override
    {
        // The recording console is a member of the fixture, so the global pointer must be put back
        // before the fixture is destroyed.
        g_pConsole = m_oldConsole;
        m_areas.Leave();
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
};

TEST_F(PngWriting, WritesRgbaIntoTheSaveArea)
{
    // 3 x 2 RGBA bytes with distinct alpha.
    const uint8_t rgba[24] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                              1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The name is relative, and the writer places it in the save area. The return value is 1 on
    // success and 0 on failure.
    ASSERT_EQ(write_png_file("shots/picture.png", rgba, 3, 2), 1);
    const PngPicture picture = ReadPngFile((m_areas.SaveDir() / "shots" / "picture.png").string());
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    // The third pixel is blue with alpha 0. Comparing all 24 bytes requires its colour to survive,
    // so the writer may neither premultiply nor clear transparent pixels.
    EXPECT_EQ(std::memcmp(picture.rgba.data(), rgba, sizeof(rgba)), 0);
    // The file layer may log its own set-up; the writer itself says nothing.
    EXPECT_EQ(m_console.text.find("[write_png_file]"), std::string::npos) << m_console.text;
}

TEST_F(PngWriting, RefusedNamesAndUnopenableFilesWriteNothingSilently)
{
    const uint8_t rgba[4] = {1, 2, 3, 4};
    // The name climbs out of the save area. The next check looks in the parent directory, where
    // the file would have landed.
    EXPECT_EQ(write_png_file("../escape.png", rgba, 1, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(m_areas.SaveDir().parent_path() / "escape.png"));
    // A file where a directory should be: nothing can open below it.
    TestFileAreas::WriteFile(m_areas.SaveDir() / "blocker", "x");
    EXPECT_EQ(write_png_file("blocker/picture.png", rgba, 1, 1), 0);
    // A picture without width is refused, and no empty file is left behind.
    EXPECT_EQ(write_png_file("empty.png", rgba, 0, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(m_areas.SaveDir() / "empty.png"));
    // The file layer may log its own set-up; the writer itself says nothing.
    EXPECT_EQ(m_console.text.find("[write_png_file]"), std::string::npos) << m_console.text;
}

TEST_F(PngWriting, BitmapWriterKeepsColoursAndReportsUnopenablePaths)
{
    // Bitmap words hold blue lowest but PNG stores red first, so the writer has to reorder. Opaque
    // red, 0xFFFF0000 in the bitmap, reads back as 0xFF0000FF because Pixel puts red in the low
    // byte.
    CBitmap32 bitmap(2, 1, kScriptRed);
    Put(bitmap, 1, 0, 0x80FF0000u); // half-transparent red
    const std::string path = (m_areas.Root() / "direct.png").string();
    // This writer takes a full path and is used here outside the save area, unlike write_png_file.
    ASSERT_EQ(Bitmap32_WritePNG(&bitmap, path.c_str()), 1);
    const PngPicture picture = ReadPngFile(path);
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(picture.Pixel(1, 0), 0x800000FFu);

    const std::string bad = (m_areas.Root() / "missing" / "dir" / "x.png").string();
    EXPECT_EQ(Bitmap32_WritePNG(&bitmap, bad.c_str()), 0);
    // The whole console text is compared, so the successful write before must have logged nothing.
    // Missing directories are reported and not created.
    EXPECT_EQ(m_console.text, "[write_png_file] File " + bad + " could not be opened for writing\n");
    const CBitmap32 invalid;
    EXPECT_EQ(Bitmap32_WritePNG(&invalid, path.c_str()), 0);
}

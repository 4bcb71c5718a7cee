/*
 * Builds texture pages and PNG images in memory, decodes them and compares the pixels, sizes and
 * console messages with known values. Page blobs are put together byte by byte, and each table
 * case runs once plain and once wrapped in bzip2. The PNG images are written with libpng, so the
 * decoder is fed real files of several colour types and bit depths. PNG decoding depends on global
 * state: the console, g_TextureScale and a decoder that stays alive until PNG_Free. The fixture
 * resets all three around each test, and a decode has to be freed before the next one starts.
 */
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"

#include "Files/Base/Console.h"
#include "support/CapturingConsole.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>; // 0xAABBGGRR, as the bytes R, G, B, A read little-endian

// The pixel that counts as previous before the first op. Cases that open with a run or a
// difference start from it.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // The casts come before the shifts because a uint8_t promotes to signed int, where an alpha of
    // 128 or more shifted by 24 would not fit.
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(a) << 24);
}

// Here count is in pixels, so bytes must hold four times as many.
Pixels ToPixels(const uint8_t* bytes, int count)
{
    Pixels out;
    for (int i = 0; i < count; i++)
        out.push_back(Rgba(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]));
    return out;
}

// Writes the four magic bytes, then width and height as 16 bits each, low byte first: 300 becomes
// 0x2C 0x01. The size is 12 for a "fioq" page and 8 for a "2zoq" one; a larger value leaves 0xEE
// bytes where the payload would be, which the bad-input tests use as garbage.
Bytes Header(const char* magic, int width, int height, size_t headerSize)
{
    Bytes out(magic, magic + 4);
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(width >> 8));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(static_cast<uint8_t>(height >> 8));
    out.resize(headerSize, 0xEE); // the unread word
    return out;
}

// The ops start at offset 12, right after the header, and the truncation cases count from there.
Bytes Plain(int width, int height, const Bytes& ops)
{
    Bytes out = Header("fioq", width, height, 12);
    out.insert(out.end(), ops.begin(), ops.end());
    return out;
}

// Wraps a whole plain page, its own header included, as a bzip2 stream behind an 8-byte outer
// header. The size is thus stored twice, and the bad-blob cases make the two disagree.
Bytes Packed(int width, int height, const Bytes& inner)
{
    // bzip2 can make small input larger; its worst case is 1% more plus 600 bytes, which this
    // covers.
    std::vector<char> compressed(inner.size() * 2 + 600);
    // Goes in as the capacity of the buffer and comes back as the compressed size, which decides
    // how much is copied below.
    unsigned int length = static_cast<unsigned int>(compressed.size());
    std::vector<char> source(inner.begin(), inner.end());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(compressed.data(), &length, source.data(),
                                       static_cast<unsigned int>(source.size()), 9, 0, 0),
              BZ_OK);
    Bytes out = Header("2zoq", width, height, 8);
    out.insert(out.end(), compressed.begin(), compressed.begin() + length);
    return out;
}

// Decodes a page; `ok` tells whether pixels came back.
struct PageResult
{
    bool ok = false;
    int width = 0;
    int height = 0;
    Pixels pixels;
};

PageResult DecodePage(const Bytes& blob)
{
    PageResult r;
    uint8_t* p = TexturePage_Decode(blob.data(), static_cast<int>(blob.size()), &r.width, &r.height);
    if (p != nullptr)
    {
        r.ok = true;
        // Copied out before the page is freed, so the result owns its pixels.
        r.pixels = ToPixels(p, r.width * r.height);
        TexturePage_Free(p);
    }
    return r;
}

struct PageCase
{
    const char* name;
    int width;
    int height;
    // The top bits of a byte choose the op and the rest is its data. 0x92 is 10 01 00 10: a small
    // difference whose two-bit signed steps +1, 0 and -2 turn (0, 0, 0, 255) into (1, 0, 254,
    // 255). 0x61 0x0B is 011 followed by the 13-bit count 267, a run of 267 + 33 = 300.
    Bytes ops;
    // Needs width * height pixels, row after row, as the whole vector is compared.
    Pixels expected;
};

Pixels Repeat(uint32_t pixel, int count)
{
    return Pixels(static_cast<size_t>(count), pixel);
}

Pixels Join(Pixels a, const Pixels& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Slot of (10, 20, 30, 40) is (10 ^ 20 ^ 30 ^ 40) & 63 = 40 = 0x28.
const PageCase kPageCases[] = {
    {"long run of the start pixel", 33, 1, {0x60, 0x00}, Repeat(kOpaqueBlack, 33)},
    {"long run uses both count bytes", 300, 1, {0x61, 0x0B}, Repeat(kOpaqueBlack, 300)}, // 33 + 256 + 11
    {"short runs of 1 and 32", 33, 1, {0x40, 0x5F}, Repeat(kOpaqueBlack, 33)},
    {"explicit all channels then index", 2, 1, {0xFF, 10, 20, 30, 40, 0x28}, Repeat(Rgba(10, 20, 30, 40), 2)},
    {"index of an unwritten slot", 1, 1, {0x05}, {0x00000000u}},
    {"small difference wraps below zero", 1, 1, {0xBF}, {Rgba(255, 255, 255, 255)}},
    {"small difference +1 0 -2", 1, 1, {0x92}, {Rgba(1, 0, 254, 255)}},
    {"medium difference -16 +7 -8", 1, 1, {0xD0, 0x78}, {Rgba(240, 7, 248, 255)}},
    {"medium difference +15 -1 +1", 1, 1, {0xCF, 0xF1}, {Rgba(15, 255, 1, 255)}},
    // red -16 (10000), green +15 (01111), blue -1 (11111), alpha +1 (00001)
    {"large difference wraps alpha", 1, 1, {0xE8, 0x3F, 0xE1}, {Rgba(240, 15, 255, 0)}},
    {"large difference after explicit",
     2,
     1,
     {0xFF, 100, 100, 100, 100, 0xE0, 0x00, 0x1F},
     {Rgba(100, 100, 100, 100), Rgba(100, 100, 100, 99)}},
    {"explicit red only", 1, 1, {0xF8, 7}, {Rgba(7, 0, 0, 255)}},
    {"explicit green only", 1, 1, {0xF4, 7}, {Rgba(0, 7, 0, 255)}},
    {"explicit blue only", 1, 1, {0xF2, 7}, {Rgba(0, 0, 7, 255)}},
    {"explicit alpha only", 1, 1, {0xF1, 7}, {Rgba(0, 0, 0, 7)}},
    {"explicit red and alpha", 1, 1, {0xF9, 1, 2}, {Rgba(1, 0, 0, 2)}},
    {"explicit green and blue", 1, 1, {0xF6, 3, 4}, {Rgba(0, 3, 4, 255)}},
    {"explicit with no channel", 1, 1, {0xF0}, {kOpaqueBlack}},
    // (1,0,0,255) goes to slot 1 ^ 255 & 63 = 62; index 62 brings it back after a change.
    {"differences fill the table",
     3,
     1,
     {0xF8, 1, 0xF8, 2, 0x3E},
     {Rgba(1, 0, 0, 255), Rgba(2, 0, 0, 255), Rgba(1, 0, 0, 255)}},
    {"index and run leave the table alone", 2, 2, {0x40, 0x3F, 0x41}, Join(Repeat(kOpaqueBlack, 1), Repeat(0u, 3))},
    {"run past the end fills what is left", 2, 2, {0x5F}, Repeat(kOpaqueBlack, 4)},
};

class TexturePageDecode : public ::testing::TestWithParam<PageCase>
{
};

// The packed blob holds the very bytes of the plain one, so a case that fails only in its second
// round points at the unpacking and not at the ops.
TEST_P(TexturePageDecode, PlainAndPackedGiveThePixels)
{
    const PageCase& c = GetParam();
    const Bytes plain = Plain(c.width, c.height, c.ops);
    for (const Bytes& blob : {plain, Packed(c.width, c.height, plain)})
    {
        const PageResult r = DecodePage(blob);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.pixels, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Ops, TexturePageDecode, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase>& info)
                         {
                             // googletest allows only letters, digits and underscores here, and
                             // names must differ. "small difference +1 0 -2" becomes
                             // small_difference__1_0__2, so two cases must not differ in
                             // punctuation alone.
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; p++)
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(TexturePage, GetSizeReadsTheHeader)
{
    // All four size bytes differ (0x34 0x12 0x02 0x01), so a swapped byte order or swapped fields
    // would show. The blob ends after the header: reading the size needs no payload.
    const Bytes blob = Header("2zoq", 0x1234, 0x0102, 8);
    int width = 0;
    int height = 0;
    TexturePage_GetSize(blob.data(), &width, &height);
    EXPECT_EQ(width, 0x1234);
    EXPECT_EQ(height, 0x0102);
}

Bytes Truncate(Bytes b, size_t size)
{
    b.resize(size);
    return b;
}

// Leaves the first bytes alone, so that the decoder gets past the magic. With 20, the packed page
// keeps its 8-byte header and the first 12 bytes of the bzip2 stream, and fails on what follows.
Bytes Damage(Bytes b, size_t from)
{
    for (size_t i = from; i < b.size(); i++)
        b[i] ^= 0x5A;
    return b;
}

TEST(TexturePage, BadBlobsGiveNull)
{
    // The cut points below follow from this layout: header 0 to 11, explicit pixel 12 to 16, large
    // difference 17 to 19, run of two at 20. Cutting at 15 ends inside the explicit pixel, at 19
    // inside the difference, and at 20 between ops with two of the four pixels still to come.
    const Bytes good = Plain(4, 1, {0xFF, 1, 2, 3, 4, 0xE0, 0x00, 0x00, 0x41});
    const Bytes packed = Packed(4, 1, good);
    // Both must decode as they are, or the failures below would prove nothing about the change
    // made to them.
    ASSERT_TRUE(DecodePage(good).ok);
    ASSERT_TRUE(DecodePage(packed).ok);
    // The inner page of a packed blob must match the outer size exactly, be neither larger nor
    // smaller, carry the "fioq" magic and not be packed again. A size of 0xFFFF by 0xFFFF would
    // take about 17 GB at four bytes per pixel, far more than an int can count.
    const struct
    {
        const char* name;
        Bytes blob;
    } cases[] = {
        {"empty", {}},
        {"header only", Truncate(good, 11)},
        {"no ops", Truncate(good, 12)},
        {"inside explicit", Truncate(good, 15)},
        {"inside large difference", Truncate(good, 19)},
        {"before last run", Truncate(good, 20)},
        {"inside long run", Plain(40, 1, {0x60})},
        {"inside medium difference", Plain(1, 1, {0xC0})},
        {"zero width", Plain(0, 1, {0x40})},
        {"zero height", Plain(1, 0, {0x40})},
        {"wrong magic", Header("fiox", 1, 1, 12)},
        {"packed wrong magic", Header("2zox", 1, 1, 12)},
        {"packed truncated", Truncate(packed, packed.size() - 5)},
        {"packed damaged", Damage(packed, 20)},
        {"packed garbage", Header("2zoq", 1, 1, 40)},
        {"packed inner larger", Packed(1, 1, Plain(2, 1, {0x41}))},
        {"packed inner smaller", Packed(4, 4, Plain(1, 1, {0x40}))},
        {"packed inner zero", Packed(1, 1, Plain(0, 0, {0x40}))},
        {"packed inner not a page", Packed(1, 1, Header("xxxx", 1, 1, 13))},
        {"packed inner packed", Packed(1, 1, Packed(1, 1, Plain(1, 1, {0x40})))},
        {"packed too big to unpack", Header("2zoq", 0xFFFF, 0xFFFF, 12)},
    };
    for (const auto& c : cases)
    {
        // 77 is a marker: a failed page decode must leave the caller's width as it was, unlike
        // PNG_Decode, which sets -1.
        int width = 77;
        int height = 77;
        uint8_t* p = TexturePage_Decode(c.blob.data(), static_cast<int>(c.blob.size()), &width, &height);
        EXPECT_EQ(p, nullptr) << c.name;
        EXPECT_EQ(width, 77) << c.name;
        TexturePage_Free(p);
    }
}

// ---- PNG ----

struct PngLayout
{
    int width;
    int height;
    int colourType;
    // Together with the colour type this fixes how many bytes a row takes: two 1-bit grey pixels
    // share one byte, while one 16-bit RGBA pixel takes eight.
    int bitDepth;
    std::vector<png_color> palette;
    Bytes paletteAlpha; // tRNS entries for a palette image
    // A separate flag, because 0 is itself a grey value that could be marked transparent.
    bool greyTransparent = false;
    png_uint_16 transparentGrey = 0;
};

// Called by libpng for each piece of output; the io pointer is the vector given to
// png_set_write_fn.
void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Must be passed even though it does nothing: given a null flush function, libpng falls back to
// its own, which would treat the vector as a FILE.
void FlushNothing(png_structp) {}

// A PNG of `layout` whose rows are `rows` (already in the file's sample layout).
Bytes MakePng(const PngLayout& layout, const std::vector<Bytes>& rows)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point with a non-zero value. It has to be set
    // before the first call that can fail, and the error path frees the write struct itself.
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng write failed";
        return {};
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height), layout.bitDepth,
                 layout.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette, then transparency, and both before png_write_info, which writes the chunks that
    // stand before the image data. A palette image passes an alpha for each entry, a grey one a
    // single grey value.
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    if (!layout.paletteAlpha.empty())
        png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
    if (layout.greyTransparent)
    {
        png_color_16 colour = {};
        colour.gray = layout.transparentGrey;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    // libpng is told no row length, so each row must hold all the bytes that the width, colour
    // type and bit depth call for, and there must be as many rows as the height says.
    for (const Bytes& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

class PngDecode : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        // A scale of 1 means no halving; the tests that want some raise it themselves.
        g_TextureScale = 1;
    }
    void TearDown() override
    {
        // Frees a decoder that a failed ASSERT left alive. Otherwise the next test would get this
        // test's image back.
        PNG_Free();
        g_TextureScale = 1;
        g_pConsole = m_saved;
    }

    // Decodes and frees; `ok` tells whether pixels came back.
    PageResult Decode(const Bytes& png, bool halve = false)
    {
        PageResult r;
        uint8_t* p = PNG_Decode(png.data(), static_cast<int>(png.size()), &r.width, &r.height, halve);
        if (p != nullptr)
        {
            r.ok = true;
            r.pixels = ToPixels(p, r.width * r.height);
        }
        // Comes after the pixels are copied and also after a failed decode. Without it the next
        // PNG_Decode would return this image again, whatever bytes it was given.
        PNG_Free(p);
        return r;
    }

    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(PngDecode, ColourTypesBecomeRGBA)
{
    const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}};
    // In the 1-bit case 0x40 is 01 followed by unused bits, and the leftmost pixel sits in the
    // highest bit: black, then white. The 16-bit samples are stored high byte first and keep that
    // byte, so 0xABCD becomes 0xAB and 0x0001 becomes 0. Palette rows hold indices, so {1, 0}
    // gives the second colour first.
    const struct
    {
        const char* name;
        PngLayout layout;
        std::vector<Bytes> rows;
        Pixels expected;
    } cases[] = {
        {"rgba",
         {2, 1, PNG_COLOR_TYPE_RGBA, 8, {}, {}},
         {{1, 2, 3, 4, 250, 251, 252, 253}},
         {Rgba(1, 2, 3, 4), Rgba(250, 251, 252, 253)}},
        {"rgb gets alpha filler",
         {1, 2, PNG_COLOR_TYPE_RGB, 8, {}, {}},
         {{1, 2, 3}, {4, 5, 6}},
         {Rgba(1, 2, 3, 255), Rgba(4, 5, 6, 255)}},
        {"grey", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {}, {}}, {{7, 200}}, {Rgba(7, 7, 7, 255), Rgba(200, 200, 200, 255)}},
        {"grey 1 bit",
         {2, 1, PNG_COLOR_TYPE_GRAY, 1, {}, {}},
         {{0x40}},
         {Rgba(0, 0, 0, 255), Rgba(255, 255, 255, 255)}},
        {"grey alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {}, {}}, {{9, 99}}, {Rgba(9, 9, 9, 99)}},
        {"palette expanded",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, palette, {}},
         {{1, 0}},
         {Rgba(40, 50, 60, 255), Rgba(10, 20, 30, 255)}},
        {"palette with transparency",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, palette, {0, 128}},
         {{0, 1}},
         {Rgba(10, 20, 30, 0), Rgba(40, 50, 60, 128)}},
        {"16-bit rgba reduced",
         {1, 1, PNG_COLOR_TYPE_RGBA, 16, {}, {}},
         {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0x00, 0x01}},
         {Rgba(0x12, 0xAB, 0xFF, 0x00)}},
        {"grey with transparent value",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, {}, {}, true, 5},
         {{5, 6}},
         {Rgba(5, 5, 5, 0), Rgba(6, 6, 6, 255)}},
    };
    for (const auto& c : cases)
    {
        const PageResult r = Decode(MakePng(c.layout, c.rows));
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.width, c.layout.width) << c.name;
        EXPECT_EQ(r.height, c.layout.height) << c.name;
        EXPECT_EQ(r.pixels, c.expected) << c.name;
    }
    // Nothing may be printed by a decode that works.
    EXPECT_EQ(m_console.text, "");
}

// Grey values count up from 0 in reading order, so 4 x 2 gives 0 to 7. They wrap after 255, which
// is harmless for the large images, where only the size is compared.
Bytes GreyRamp(int width, int height)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < height; y++)
    {
        Bytes row;
        for (int x = 0; x < width; x++)
            row.push_back(static_cast<uint8_t>(x + y * width));
        rows.push_back(row);
    }
    return MakePng({width, height, PNG_COLOR_TYPE_GRAY, 8, {}, {}}, rows);
}

TEST_F(PngDecode, HalvingAveragesEachBlock)
{
    // 4 x 2 grey 0..7: blocks {0,1,4,5} -> 2 (10/4), {2,3,6,7} -> 4 (18/4).
    g_TextureScale = 2;
    const PageResult r = Decode(GreyRamp(4, 2), true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 1);
    EXPECT_EQ(r.pixels, (Pixels{Rgba(2, 2, 2, 255), Rgba(4, 4, 4, 255)}));
}

TEST_F(PngDecode, HalvingFollowsTheScaleAndStopsAtEdges)
{
    // A scale of 4 asks for two halvings: 256 x 128, 128 x 64, 64 x 32. Halving stops once either
    // side is 1, so 1 x 64 stays whole and 8 x 2 ends at 4 x 1 even with scale 8. Odd sizes round
    // down, 3 x 5 to 1 x 2. With halve false, or a scale of 1, the size is kept.
    const struct
    {
        int scale;
        int width;
        int height;
        bool halve;
        int expectedWidth;
        int expectedHeight;
    } cases[] = {
        {4, 256, 128, true, 64, 32}, {4, 1, 64, true, 1, 64},        {8, 8, 2, true, 4, 1},
        {4, 3, 5, true, 1, 2},       {4, 256, 128, false, 256, 128}, {1, 16, 16, true, 16, 16},
    };
    for (const auto& c : cases)
    {
        g_TextureScale = c.scale;
        const PageResult r = Decode(GreyRamp(c.width, c.height), c.halve);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.width, c.expectedWidth) << c.width << "x" << c.height << " scale " << c.scale;
        EXPECT_EQ(r.height, c.expectedHeight) << c.width << "x" << c.height << " scale " << c.scale;
    }
}

// While a decoder is alive the new input is ignored: the second call gives the first image's
// pointer and its 2 x 2 size. Only after PNG_Free is the 3 x 1 image decoded.
TEST_F(PngDecode, ALiveDecoderIsReturnedAgain)
{
    const Bytes first = GreyRamp(2, 2);
    const Bytes second = GreyRamp(3, 1);
    int width = 0;
    int height = 0;
    uint8_t* a = PNG_Decode(first.data(), static_cast<int>(first.size()), &width, &height, false);
    ASSERT_NE(a, nullptr);
    uint8_t* b = PNG_Decode(second.data(), static_cast<int>(second.size()), &width, &height, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    PNG_Free();
    const PageResult r = Decode(second);
    EXPECT_EQ(r.width, 3);
}

TEST_F(PngDecode, BadInputFailsWithAMessage)
{
    const Bytes good = GreyRamp(8, 8);
    Bytes damaged = good;
    // Bytes 0 to 32 are the signature and the IHDR chunk, so the header stays intact and the
    // damage starts in the image data chunk.
    for (size_t i = 40; i < damaged.size(); i++)
        damaged[i] ^= 0x33;
    Bytes garbage(good.begin(), good.begin() + 8);
    garbage.resize(200, 0xAB);
    // Input without the PNG signature gets its own message; once the signature is there, what
    // libpng rejects gives the general one.
    const struct
    {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "Not a PNG\n"},
        {"wrong signature", Header("fioq", 1, 1, 40), "Not a PNG\n"},
        {"signature only", Truncate(good, 8), "ReadPNG :: a PNG error occured\n"},
        {"truncated", Truncate(good, good.size() / 2), "ReadPNG :: a PNG error occured\n"},
        {"damaged", damaged, "ReadPNG :: a PNG error occured\n"},
        {"garbage after signature", garbage, "ReadPNG :: a PNG error occured\n"},
    };
    for (const auto& c : cases)
    {
        // The console adds up its text, so it is emptied for each case before the message is
        // compared in full.
        m_console.text.clear();
        const PageResult r = Decode(c.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        // Start values in PageResult are 0, so -1 shows that the decoder wrote the size itself on
        // failure.
        EXPECT_EQ(r.width, -1) << c.name;
        EXPECT_EQ(r.height, -1) << c.name;
        EXPECT_EQ(m_console.text, c.message) << c.name;
    }
    // The failed decodes left no decoder behind.
    EXPECT_TRUE(Decode(good).ok);
}

TEST_F(PngDecode, ReadInfoTakesTheHeaderOnly)
{
    const Bytes good = GreyRamp(5, 3);
    int width = 0;
    int height = 0;
    int format = 0;
    ASSERT_TRUE(PNG_ReadInfo(good.data(), static_cast<int>(good.size()), &width, &height, &format));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(format, kTexturePixelFormatPNG);
    EXPECT_EQ(m_console.text, "");
    // No bytes at all, the signature alone, and a cut inside the IHDR chunk, which ends at byte
    // 33. All three give the same message, and the width keeps its 0 instead of turning into the
    // -1 of PNG_Decode.
    for (size_t size : {size_t{0}, size_t{8}, size_t{20}})
    {
        m_console.text.clear();
        width = 0;
        EXPECT_FALSE(PNG_ReadInfo(good.data(), static_cast<int>(size), &width, &height, &format));
        EXPECT_EQ(width, 0);
        EXPECT_EQ(m_console.text, "getTextureInfo :: a PNG error occured\n");
    }
}

} // namespace

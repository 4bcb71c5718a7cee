/*
 * Encodes small images in memory, feeds the bytes to ReadJPEG or ReadGIF, and compares the pixels
 * and the console text with what is expected. Builder functions make the streams, and others patch
 * finished streams so that they claim false sizes or lack a part. Decode runs the chosen reader
 * and copies its result into a plain value that the tests compare. Two tables, one of images that
 * decode and one of input that is refused, drive the parameterised tests, and separate tests cut
 * files short or flip their bytes. The fixture swaps g_pConsole for a capturing one, so messages
 * from the readers end up in m_console.
 */
#include "Files/Graphics_API/JPEG_Main/ImageDecode.h"

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "tools/assets/ImageEncode.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

enum class Format
{
    Jpeg,
    Gif
};

// 0xAABBGGRR: the bytes R, G, B, A read little-endian.
uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // The arguments are not masked, so each must lie in 0 to 255 or it spills into the next
    // channel. Rgba(1, 2, 3, 255) gives 0xFF030201.
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Channel 0 is red and channel 3 alpha: Channel(0xFF030201, 1) shifts right by 8 and gives 0x02.
uint32_t Channel(uint32_t pixel, int channel)
{
    return (pixel >> (8 * channel)) & 0xFFu;
}

// When ok is false the sizes stay 0 and pixels stays empty, so a test has to check ok before it
// indexes.
struct Decoded
{
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

Decoded Decode(Format format, const Bytes& bytes)
{
    Decoded d;
    // No image has a size of -1, so a reader that returned pixels without storing a size would
    // fail the size checks in the tests.
    int width = -1;
    int height = -1;
    const int size = static_cast<int>(bytes.size());
    uint8_t* p = format == Format::Jpeg ? ReadJPEG(bytes.data(), size, &width, &height)
                                        : ReadGIF(bytes.data(), size, &width, &height);
    if (p == nullptr)
        return d;
    d.ok = true;
    d.width = width;
    d.height = height;
    // The reader's buffer holds four bytes per pixel, row after row with no padding. The casts
    // make the product a size_t before it is multiplied out.
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); i++)
        d.pixels.push_back(Rgba(p[i * 4], p[i * 4 + 1], p[i * 4 + 2], p[i * 4 + 3]));
    // The caller owns the buffer a reader returns. It can go now because the pixels have been
    // copied.
    MemoryManager_Free(p);
    return d;
}

class ImageDecodeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The saved pointer goes back in TearDown, since m_console dies with the fixture object
        // and g_pConsole must not outlive it.
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override { g_pConsole = m_saved; }

    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

// ---- Inputs ------------------------------------------------------------------------

Bytes Flat(int width, int height, std::initializer_list<uint8_t> sample)
{
    // The length of sample is the number of components per pixel, so the result holds width *
    // height * sample.size() bytes.
    Bytes out;
    for (int i = 0; i < width * height; i++)
        out.insert(out.end(), sample);
    return out;
}

// The length of sample picks the kind of JPEG: one value for grey, three for colour, four for
// CMYK. The temporary from Flat lives until the encoder call has ended, so its data() stays valid.
// A failed encode is recorded but does not stop the test.
Bytes Jpeg(int width, int height, std::initializer_list<uint8_t> sample, JpegEncodeOptions options = {})
{
    Bytes out;
    EXPECT_TRUE(ImageEncode_Jpeg(Flat(width, height, sample).data(), width, height, static_cast<int>(sample.size()),
                                 options, &out));
    return out;
}

// A 16 x 16 grey ramp: several blocks of real scan data.
Bytes RampJpeg(JpegEncodeOptions options = {})
{
    Bytes samples;
    // Value i lands at (i % 16, i / 16), so the image holds each grey level from 0 to 255 once.
    for (int i = 0; i < 256; i++)
        samples.push_back(static_cast<uint8_t>(i));
    Bytes out;
    EXPECT_TRUE(ImageEncode_Jpeg(samples.data(), 16, 16, 1, options, &out));
    return out;
}

const std::vector<ImageRgb> kColours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};

// The colour a GIF pixel of index i gets from kColours.
uint32_t ColourOf(uint8_t index, int transparent = -1)
{
    // The index must be below 4 and is not checked. A transparent pixel keeps its colour and loses
    // only its alpha: with index 0 transparent, red becomes 0x000000FF. The default of -1 matches
    // no index.
    const ImageRgb& c = kColours[index];
    return Rgba(c.red, c.green, c.blue, index == transparent ? 0 : 255);
}

// Index (x + 2y) % 4: every index on every row.
uint8_t PatternAt(int x, int y)
{
    // Row 0 reads 0 1 2 3 and row 1 reads 2 3 0 1, so exchanging neighbouring rows changes the
    // picture, while rows two apart are equal.
    return static_cast<uint8_t>((x + 2 * y) % 4);
}

// The index function gets coordinates within the frame, not on the screen, so an expected pixel of
// a moved frame has to subtract left and top first.
GifFrameSpec Frame(int left, int top, int width, int height, uint8_t (*index)(int, int) = PatternAt)
{
    GifFrameSpec frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            frame.indices.push_back(index(x, y));
    return frame;
}

Bytes Gif(const GifSpec& spec)
{
    Bytes out;
    EXPECT_TRUE(ImageEncode_Gif(spec, &out));
    return out;
}

Bytes Gif(int screenWidth, int screenHeight, std::vector<GifFrameSpec> frames, std::vector<ImageRgb> colours = kColours)
{
    GifSpec spec;
    spec.screenWidth = screenWidth;
    spec.screenHeight = screenHeight;
    spec.colours = std::move(colours);
    spec.frames = std::move(frames);
    return Gif(spec);
}

// This helper and the next two take the frame by value and return the changed copy, so they can be
// nested inside one expression.
GifFrameSpec Transparent(GifFrameSpec frame, int index)
{
    frame.transparentIndex = index;
    return frame;
}

// The indices stay in display order here, and the flag asks for them to be stored in the four GIF
// passes. For the 11 rows used below the stored order is 0 8, then 4, then 2 6 10, then 1 3 5 7 9,
// so each pass has a row.
GifFrameSpec Interlaced(GifFrameSpec frame)
{
    frame.interlaced = true;
    return frame;
}

GifFrameSpec WithLocalColours(GifFrameSpec frame, std::vector<ImageRgb> colours)
{
    frame.localColours = std::move(colours);
    return frame;
}

// A GIF opens with a 6 byte signature and a 7 byte screen descriptor: width at offset 6, height at
// 8 and the flags at 10. The global colour table, if there is one, starts at 13.
constexpr size_t kGifScreenFlagsAt = 10;
constexpr size_t kGifHeaderSize = 13;

// Writes the low byte first, as GIF stores its 16 bit numbers: 10000 (0x2710) becomes 0x10, 0x27.
// Bits above the 16th are dropped, and at + 1 must lie inside the vector.
void PutWord(Bytes* bytes, size_t at, uint32_t value)
{
    (*bytes)[at] = static_cast<uint8_t>(value);
    (*bytes)[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Bit 7 says that a table is present, and the low three bits n mean 2^(n + 1) entries of 3 bytes.
// Flags of 0x81 give 3 << 2 = 12 bytes, the size of a table of four colours.
size_t ColourTableBytes(uint8_t flags)
{
    return (flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0;
}

// Sub-blocks are a length byte followed by that many bytes, and a length of 0 ends the chain. The
// result is the offset just past that zero. Running off the end throws from at() instead of
// looping on.
size_t SkipSubBlocks(const Bytes& gif, size_t at)
{
    while (gif.at(at) != 0)
        at += gif[at] + 1u;
    return at + 1;
}

// Offsets of the image separators of a whole GIF.
std::vector<size_t> ImagesOf(const Bytes& gif)
{
    std::vector<size_t> images;
    size_t at = kGifHeaderSize + ColourTableBytes(gif.at(kGifScreenFlagsAt));
    while (gif.at(at) != 0x3B)
    {
        // An extension is the byte 0x21, a label byte and then sub-blocks, hence the step of 2.
        if (gif[at] == 0x21)
        {
            at = SkipSubBlocks(gif, at + 2);
            continue;
        }
        EXPECT_EQ(gif[at], 0x2C);
        images.push_back(at);
        // The image descriptor takes 10 bytes with its flags in the last one. An optional local
        // colour table follows, then one byte with the LZW code size, then the sub-blocks of the
        // raster.
        at = SkipSubBlocks(gif, at + 10 + ColourTableBytes(gif.at(at + 9)) + 1);
    }
    return images;
}

// The GIF with the size of each image descriptor changed.
Bytes WithImageSizes(Bytes gif, uint32_t width, uint32_t height)
{
    // The offsets are collected once, before the first write, and stay valid because the patches
    // never change the length. From the separator, width is at 5 and height at 7. The raster
    // itself is left as it was.
    for (size_t image : ImagesOf(gif))
    {
        PutWord(&gif, image + 5, width);
        PutWord(&gif, image + 7, height);
    }
    return gif;
}

// The GIF with its global colour table taken out.
Bytes WithoutGlobalColours(Bytes gif)
{
    // The table bit is not checked, so the GIF must have a global table, or the erase would remove
    // the blocks behind the header. With four colours, bytes 13 to 24 go.
    const size_t tableBytes = 3u << ((gif[kGifScreenFlagsAt] & 7) + 1);
    // The flag has to be cleared along with the erase, or a reader would take the following blocks
    // for colours.
    gif[kGifScreenFlagsAt] &= 0x7F;
    gif.erase(gif.begin() + kGifHeaderSize, gif.begin() + static_cast<long>(kGifHeaderSize + tableBytes));
    return gif;
}

// The JPEG with its frame header claiming another size.
Bytes WithJpegSize(Bytes jpeg, uint32_t width, uint32_t height)
{
    // Looks for the first baseline (0xC0) or progressive (0xC2) frame marker after the two opening
    // bytes. Behind the marker come a two byte length and one byte of precision, then height
    // before width, high byte first: 8193 is stored as 0x20, 0x01.
    for (size_t i = 2; i + 8 < jpeg.size(); i++)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
        {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

Bytes Joined(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The image stream relies on tables sent in the first stream, so the tables must come first in the
// joined bytes.
Bytes SharedTablesJpeg()
{
    const Bytes samples = Flat(8, 8, {0x40});
    Bytes tables;
    Bytes image;
    EXPECT_TRUE(ImageEncode_JpegWithSharedTables(samples.data(), 8, 8, 1, &tables, &image));
    return Joined(tables, image);
}

// ---- Images that decode ----------------------------------------------------------------

struct DecodeCase
{
    // Also becomes the test's name through CaseName, so two names must still differ once their
    // punctuation has turned into underscores.
    const char* name;
    Format format;
    // A plain function pointer, so a lambda here cannot capture. The bytes are encoded when the
    // test runs, not while the table is being initialised.
    Bytes (*make)();
    int width;
    int height;
    uint32_t (*expected)(int x, int y);
    uint32_t tolerance; // per channel
};

// JPEG coding rounds, so most of its cases allow a difference of 1 or 2 per channel. GIF keeps its
// indices exactly and gets a tolerance of 0.
const DecodeCase kDecodeCases[] = {
    {"grey JPEG", Format::Jpeg, [] { return Jpeg(8, 8, {0x80}); }, 8, 8,
     [](int, int) { return Rgba(0x80, 0x80, 0x80, 255); }, 1},
    {"colour JPEG", Format::Jpeg,
     [] {
         return Jpeg(8, 8, {200, 40, 90}, {100, false, 0, 0});
     },
     8, 8, [](int, int) { return Rgba(200, 40, 90, 255); }, 2},
    {"CMYK JPEG keeps its four bytes", Format::Jpeg,
     [] {
         // The fourth sample ends up in the alpha byte, and no conversion to RGB takes place.
         return Jpeg(8, 8, {10, 100, 200, 50}, {100, false, 0, 0});
     },
     8, 8, [](int, int) { return Rgba(10, 100, 200, 50); }, 1},
    {"JPEG of two components leaves the pixels zero", Format::Jpeg,
     [] {
         // The image still counts as decoded and reports its size, but all four bytes of each
         // pixel are zero, alpha included.
         return Jpeg(8, 8, {0x80, 0x40});
     },
     8, 8, [](int, int) { return 0u; }, 0},
    {"progressive JPEG", Format::Jpeg,
     [] {
         return Jpeg(16, 8, {0x30}, {90, true, 0, 0});
     },
     16, 8, [](int, int) { return Rgba(0x30, 0x30, 0x30, 255); }, 1},
    {"JPEG with restart markers and a comment", Format::Jpeg,
     [] {
         // At 16 x 32 a grey image has 2 x 4 blocks, enough for restart markers to fall inside the
         // scan.
         return Jpeg(16, 32, {0xC0}, {90, false, 1, 500});
     },
     16, 32, [](int, int) { return Rgba(0xC0, 0xC0, 0xC0, 255); }, 1},
    {"JPEG after a tables only stream", Format::Jpeg, SharedTablesJpeg, 8, 8,
     [](int, int) { return Rgba(0x40, 0x40, 0x40, 255); }, 1},
    {"GIF colours from the global map", Format::Gif, [] { return Gif(4, 4, {Frame(0, 0, 4, 4)}); }, 4, 4,
     [](int x, int y) { return ColourOf(PatternAt(x, y)); }, 0},
    {"GIF index 0 transparent", Format::Gif, [] { return Gif(4, 4, {Transparent(Frame(0, 0, 4, 4), 0)}); }, 4, 4,
     [](int x, int y) { return ColourOf(PatternAt(x, y), 0); }, 0},
    {"GIF of two frames gives the first", Format::Gif,
     [] {
         // The second frame covers the whole screen with index 3, so drawing it over the first
         // would change each pixel whose pattern is not 3.
         return Gif(4, 4, {Frame(0, 0, 4, 4), Frame(0, 0, 4, 4, [](int, int) -> uint8_t { return 3; })});
     },
     4, 4, [](int x, int y) { return ColourOf(PatternAt(x, y)); }, 0},
    {"interlaced GIF", Format::Gif, [] { return Gif(3, 11, {Interlaced(Frame(0, 0, 3, 11))}); }, 3, 11,
     [](int x, int y) { return ColourOf(PatternAt(x, y)); }, 0},
    {"GIF image at (2, 3) on a larger screen", Format::Gif, [] { return Gif(16, 16, {Frame(2, 3, 4, 4)}); }, 16, 16,
     [](int x, int y)
     {
         // The frame covers x from 2 to 5 and y from 3 to 6. Screen pixels that no frame touches
         // are 0, which is transparent black and not a background colour.
         const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
         return inside ? ColourOf(PatternAt(x - 2, y - 3)) : 0u;
     },
     0},
    {"GIF image reaching past the screen is clipped", Format::Gif, [] { return Gif(8, 8, {Frame(6, 5, 4, 4)}); }, 8, 8,
     [](int x, int y) { return x >= 6 && y >= 5 ? ColourOf(PatternAt(x - 6, y - 5)) : 0u; }, 0},
    {"GIF raster value past the global map is transparent black", Format::Gif,
     []
     {
         // The frame's own map of 256 lets the raster hold any byte; the
         // reader takes the global map of 2.
         const std::vector<ImageRgb> large(256, ImageRgb{9, 9, 9});
         // The raster holds 0, 100, 200 and 44 (300 % 256). Only 0 is inside the global map of two
         // colours, so the first pixel gets (1, 2, 3) and the other three stay 0.
         return Gif(4, 1,
                    {WithLocalColours(Frame(0, 0, 4, 1, [](int x, int) { return uint8_t(x * 100 % 256); }), large)},
                    {{1, 2, 3}, {4, 5, 6}});
     },
     4, 1, [](int x, int) { return x == 0 ? Rgba(1, 2, 3, 255) : 0u; }, 0},
    {"GIF with only a local map uses it", Format::Gif,
     [] { return Gif(4, 4, {WithLocalColours(Frame(0, 0, 4, 4), kColours)}, {}); }, 4, 4,
     [](int x, int y) { return ColourOf(PatternAt(x, y)); }, 0},
    {"GIF without any colour map stays transparent black", Format::Gif,
     [] { return WithoutGlobalColours(Gif(4, 4, {Frame(0, 0, 4, 4)})); }, 4, 4, [](int, int) { return 0u; }, 0},
};

class ImageDecodeCases : public ImageDecodeTest, public ::testing::WithParamInterface<DecodeCase>
{
};

TEST_P(ImageDecodeCases, GivesThePixels)
{
    const DecodeCase& c = GetParam();
    const Decoded d = Decode(c.format, c.make());
    // These checks must end the test, because the loop below indexes pixels by the expected size.
    ASSERT_TRUE(d.ok) << m_console.text;
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++)
        {
            const uint32_t got = d.pixels[static_cast<size_t>(y * c.width + x)];
            const uint32_t want = c.expected(x, y);
            for (int channel = 0; channel < 4; channel++)
            {
                // Converted to int before subtracting, since unsigned values would wrap: 0x7F
                // against 0x80 must give -1 and so a difference of 1.
                const int difference =
                    static_cast<int>(Channel(got, channel)) - static_cast<int>(Channel(want, channel));
                ASSERT_LE(static_cast<uint32_t>(std::abs(difference)), c.tolerance)
                    << "pixel (" << x << ", " << y << ") channel " << channel << ": " << std::hex << got << " for "
                    << want;
            }
        }
    EXPECT_EQ(m_console.text, "");
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "at (2, 3) on"
// becomes "at__2__3__on".
std::string CaseName(const char* text)
{
    std::string name;
    for (const char* p = text; *p != '\0'; p++)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Images, ImageDecodeCases, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return CaseName(info.param.name); });

// ---- Bytes that give no image ----------------------------------------------------------

struct RefusedCase
{
    const char* name;
    Format format;
    Bytes (*make)();
    const char* line; // the console text, or null when any (or none) is fine
};

// The limit of 67108864 is 8192 x 8192 pixels, so a JPEG claiming 8193 x 8192 is over it by a
// single column. The patched files keep their small data and only claim the larger size.
const RefusedCase kRefusedCases[] = {
    {"JPEG of a coding process libjpeg lacks", Format::Jpeg,
     []
     {
         Bytes jpeg = Jpeg(8, 8, {0x80});
         for (size_t i = 2; i + 1 < jpeg.size(); i++)
             if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
             {
                 // Only the marker changes, so libjpeg meets a frame type it does not support, and
                 // the expected message quotes that type.
                 jpeg[i + 1] = 0xC3; // lossless
                 break;
             }
         return jpeg;
     },
     "ReadJPEG :: Unsupported JPEG process: SOF type 0xc3\n"},
    {"bytes that are no JPEG", Format::Jpeg, [] { return Bytes{'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'}; },
     nullptr},
    {"JPEG over the size limit", Format::Jpeg, [] { return WithJpegSize(Jpeg(8, 8, {0x80}), 8193, 8192); },
     "ReadJPEG :: an image of 8193 x 8192 pixels is over the limit of 67108864\n"},
    {"GIF whose screen is over the size limit", Format::Gif,
     []
     {
         Bytes gif = Gif(4, 4, {Frame(0, 0, 4, 4)});
         // Offsets 6 and 8 hold the screen's width and height. Their product here, 4294836225,
         // does not fit a signed 32 bit integer either.
         PutWord(&gif, 6, 65535);
         PutWord(&gif, 8, 65535);
         return gif;
     },
     "ReadGIF :: the image holds more than 67108864 pixels\n"},
    {"GIF whose image is over the size limit", Format::Gif,
     [] { return WithImageSizes(Gif(4, 4, {Frame(0, 0, 4, 4)}), 10000, 10000); },
     "ReadGIF :: the image holds more than 67108864 pixels\n"},
    // Each 6000 x 6000, together over the limit.
    {"GIF whose frames together are over the size limit", Format::Gif,
     [] {
         // One frame of 36000000 pixels is under the limit and two make 72000000, so the refusal
         // depends on adding up the frames.
         return WithImageSizes(Gif(4, 4, {Frame(0, 0, 4, 4), Frame(0, 0, 4, 4)}), 6000, 6000);
     },
     "ReadGIF :: the image holds more than 67108864 pixels\n"},
    {"GIF without images", Format::Gif,
     []
     {
         Bytes gif = Gif(4, 4, {});
         // Confirms that the file ends with its trailer, so what gets refused is a complete GIF
         // with no image and not a truncated one.
         EXPECT_EQ(gif.back(), 0x3B);
         return gif;
     },
     nullptr},
    {"bytes that are no GIF", Format::Gif,
     [] { return Bytes{'P', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B}; }, ""},
    {"empty JPEG", Format::Jpeg, [] { return Bytes{}; }, ""},
    {"empty GIF", Format::Gif, [] { return Bytes{}; }, ""},
};

class ImageDecodeRefused : public ImageDecodeTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(ImageDecodeRefused, GivesNull)
{
    const RefusedCase& c = GetParam();
    const Decoded d = Decode(c.format, c.make());
    EXPECT_FALSE(d.ok);
    if (c.line != nullptr)
    {
        EXPECT_EQ(m_console.text, c.line);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ImageDecodeRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return CaseName(info.param.name); });

TEST_F(ImageDecodeTest, AFatalJpegErrorGivesNullWithLibjpegsMessage)
{
    Bytes jpeg = Jpeg(8, 8, {0x80});
    // Breaks the first byte of the opening marker 0xFF 0xD8. The second stays, which is why the
    // message ends in 0xd8.
    jpeg[0] = 0x00;
    EXPECT_FALSE(Decode(Format::Jpeg, jpeg).ok);
    EXPECT_EQ(m_console.text, "ReadJPEG :: Not a JPEG file: starts with 0x00 0xd8\n");
}

// ---- Damaged files ------------------------------------------------------------------------

TEST_F(ImageDecodeTest, JpegCutShortGivesNull)
{
    JpegEncodeOptions comment;
    comment.commentBytes = 1000;
    for (const Bytes& whole : {RampJpeg(), RampJpeg({90, true, 0, 0}), RampJpeg(comment)})
    {
        // The whole file must decode first, or the failures below would prove nothing about the
        // cuts.
        ASSERT_TRUE(Decode(Format::Jpeg, whole).ok);
        // The last two bytes are the end marker: a cut at size - 2 drops just that marker, and one
        // at size - 1 halves it. By default libjpeg only warns about an early end and carries on,
        // but the reader has to give null even then.
        for (size_t cut : {size_t(1), size_t(3), size_t(30), size_t(300), whole.size() / 2, whole.size() - 3,
                           whole.size() - 2, whole.size() - 1})
        {
            m_console.text.clear();
            const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
            EXPECT_FALSE(Decode(Format::Jpeg, part).ok) << "cut at " << cut << " of " << whole.size();
            // rfind with a start of 0 can match only at the beginning, so this tests for a prefix.
            EXPECT_EQ(m_console.text.rfind("ReadJPEG :: ", 0), 0u) << m_console.text;
        }
    }
}

TEST_F(ImageDecodeTest, GifCutShortGivesNull)
{
    const Bytes whole = Gif(16, 16, {Frame(0, 0, 16, 16), Frame(4, 4, 8, 8)});
    ASSERT_TRUE(Decode(Format::Gif, whole).ok);
    // Before the end of the screen's colour table the file does not open
    // (quietly); after it giflib's read fails and says so.
    const size_t opened = kGifHeaderSize + 3 * 4;
    // opened is 13 + 3 * 4 = 25, so the cut at 24 lacks the last byte of the colour table and the
    // cut at 25 ends right behind it. The last cut loses only the trailer, and still no image may
    // come back although both frames are complete.
    for (size_t cut : {size_t(1), size_t(6), opened - 1, opened, opened + 5, whole.size() / 2, whole.size() - 1})
    {
        m_console.text.clear();
        const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
        EXPECT_FALSE(Decode(Format::Gif, part).ok) << "cut at " << cut << " of " << whole.size();
        EXPECT_EQ(m_console.text, cut < opened ? "" : kReadGifErrorText) << "cut at " << cut;
    }
}

// Every byte flipped in turn, in two ways: whatever giflib and libjpeg make
// of it, the reader gives null or a whole image, and never reads outside
// what it was given (the sanitizers watch).
TEST_F(ImageDecodeTest, FlippedBytesGiveNullOrAnImage)
{
    const struct
    {
        Format format;
        Bytes bytes;
    } inputs[] = {
        {Format::Jpeg, RampJpeg()},
        {Format::Jpeg, RampJpeg({90, true, 0, 0})},
        {Format::Gif, Gif(16, 16, {Transparent(Frame(2, 3, 4, 4), 1), Frame(0, 0, 16, 16)})},
    };
    for (const auto& input : inputs)
        for (size_t i = 0; i < input.bytes.size(); i++)
            for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x01)})
            {
                // Starts from the intact bytes each time, so exactly one byte is damaged. The
                // first mask inverts it and the second changes its lowest bit: 0x3B becomes 0xC4,
                // then 0x3A.
                Bytes damaged = input.bytes;
                damaged[i] ^= mask;
                // Decode reads the full width * height pixels from the returned buffer, so a
                // buffer smaller than its reported size would show up under a sanitizer.
                const Decoded d = Decode(input.format, damaged);
                if (d.ok)
                {
                    EXPECT_GT(d.width, 0);
                    EXPECT_GT(d.height, 0);
                }
            }
}

} // namespace

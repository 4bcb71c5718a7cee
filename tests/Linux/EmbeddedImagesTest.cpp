// The built-in image block: its layout, the raw and PNG images in it, and the
// particle shapes drawn into it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Linux/EmbeddedImages.h"

namespace
{

// The block's count and entries and the raw image headers store their numbers low byte first.
// Reading byte by byte works at any alignment, and only the top byte needs the cast, since
// shifting a promoted int by 24 would overflow from 128 up. The bytes 10 40 00 00 give 0x4010,
// which is 16400.
uint32_t U32LE(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// PNG stores its lengths, sizes and checksums high byte first, so the bytes 00 00 07 80 give 1920.
uint32_t U32BE(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Both decoders return this one form, four bytes a pixel with alpha last, rows from the top
// without padding, so the tests needn't care how an image is stored. The accessors don't check
// their coordinates.
struct DecodedImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // In a 64 wide image, (33, 32) is pixel 32 * 64 + 33 = 2081, so its alpha is byte 2081 * 4 + 3
    // = 8327.
    uint8_t Alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
    // The pointer goes into the image's own vector, so the image must be kept in a variable for as
    // long as the pointer is used.
    const uint8_t* Pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Takes the width and height from bytes 4 and 8 and everything after the header as pixels. The
// data must be at least a header long; whether the pixel count fits the sizes is checked by the
// test of the forms, not here.
DecodedImage DecodeRaw(const uint8_t* data, uint32_t size)
{
    DecodedImage image;
    image.width = static_cast<int>(U32LE(data + 4));
    image.height = static_cast<int>(U32LE(data + 8));
    image.rgba.assign(data + kRawImageHeaderSize, data + size);
    return image;
}

// Picks whichever of left, above and upper left is closest to a + b - c. Ties go to a, then b, and
// that order must stay, because the PNG standard fixes it for the encoder too. With a = 50, b =
// 60, c = 40 the estimate is 70, the distances are 20, 10 and 30, and b wins.
int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// A checking decoder for 8-bit RGBA PNG: every chunk's CRC, the header, the
// inflated size and all five row filters. Fails the test on any fault.
DecodedImage DecodePng(const uint8_t* data, uint32_t size)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    DecodedImage image;
    EXPECT_EQ(memcmp(data, kSignature, 8), 0);
    // The IDAT chunks are pieces of one zlib stream, so they are joined in file order and inflated
    // only after the last.
    std::vector<uint8_t> compressed;
    bool sawEnd = false;
    // A chunk is a four byte length, a four byte type, the body and a four byte CRC, hence 12
    // bytes around every body.
    for (uint32_t at = 8; at < size && !sawEnd;)
    {
        const uint32_t length = U32BE(data + at);
        EXPECT_LE(at + 12 + length, size);
        // The expectation above records the failure but carries on, and ASSERT macros don't
        // compile in a function that returns a value. This return keeps the body from being read
        // past the data.
        if (at + 12 + length > size)
            return image;
        const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
        const uint8_t* body = data + at + 8;
        // The CRC covers the type and the body but not the length field, so it starts at the type
        // and runs 4 + length bytes.
        EXPECT_EQ(crc32(0, data + at + 4, 4 + length), U32BE(body + length)) << type;
        if (type == "IHDR")
        {
            image.width = static_cast<int>(U32BE(body));
            image.height = static_cast<int>(U32BE(body + 4));
            EXPECT_EQ(body[8], 8);  // bit depth
            EXPECT_EQ(body[9], 6);  // RGBA
            EXPECT_EQ(body[12], 0); // not interlaced
        }
        else if (type == "IDAT")
            compressed.insert(compressed.end(), body, body + length);
        else if (type == "IEND")
            sawEnd = true;
        at += 12 + length;
    }
    EXPECT_TRUE(sawEnd);
    const size_t stride = static_cast<size_t>(image.width) * 4;
    // Each row is stored with one filter byte in front. A 1920 x 1080 image takes (7680 + 1) *
    // 1080 = 8295480 bytes.
    std::vector<uint8_t> filtered((stride + 1) * image.height);
    // Goes in as the room in the buffer and comes back as the bytes written, so a stream that is
    // too short shows in the second check even when zlib reports success.
    uLongf inflated = filtered.size();
    EXPECT_EQ(uncompress(filtered.data(), &inflated, compressed.data(), compressed.size()), Z_OK);
    EXPECT_EQ(inflated, filtered.size());
    image.rgba.assign(stride * image.height, 0);
    for (int y = 0; y < image.height; y++)
    {
        const uint8_t filter = filtered[y * (stride + 1)];
        const uint8_t* in = &filtered[y * (stride + 1) + 1];
        uint8_t* out = &image.rgba[y * stride];
        // The filters predict from decoded bytes, not from filtered ones, so rows must be decoded
        // from the top and `up` points into the output.
        const uint8_t* up = y > 0 ? out - stride : nullptr;
        EXPECT_LE(filter, 4);
        for (size_t i = 0; i < stride; i++)
        {
            // Four bytes back is the same channel of the pixel to the left. Neighbours outside the
            // image count as 0.
            const int a = i >= 4 ? out[i - 4] : 0;
            const int b = up != nullptr ? up[i] : 0;
            const int c = up != nullptr && i >= 4 ? up[i - 4] : 0;
            // The filter byte is the index: none, left, above, the average of both, Paeth. The
            // average is taken in int, so a + b can't wrap before it is halved.
            const int predictors[5] = {0, a, b, (a + b) / 2, Paeth(a, b, c)};
            // The sum wraps at 256 as the format requires: 200 + 100 gives 44. A filter byte above
            // 4 has already failed the test and is decoded as 0 to keep the index inside the
            // table.
            out[i] = static_cast<uint8_t>(in[i] + predictors[filter <= 4 ? filter : 0]);
        }
    }
    return image;
}

// The registered table is shared by the whole process, and one test empties it, so every test
// starts by registering the built-in block again.
class EmbeddedImages : public ::testing::Test
{
  protected:
    void SetUp() override { EmbeddedImages_Register(EmbeddedImageBlock_Get()); }

    // Chooses the decoder by the magic at the start of the data. The index must be a valid one,
    // because the data pointer is read without a null check.
    static DecodedImage Image(int index)
    {
        const uint8_t* data = EmbeddedImage_GetData(index);
        const uint32_t size = EmbeddedImage_GetSize(index);
        return memcmp(data, kRawImageMagic, 4) == 0 ? DecodeRaw(data, size) : DecodePng(data, size);
    }

    static DecodedImage Shape(int shape) { return Image(kEmbeddedImageFirstParticleShape + shape); }
};

TEST_F(EmbeddedImages, BlockHoldsEighteenImagesAtTheirEntries)
{
    const uint8_t* block = EmbeddedImageBlock_Get();
    const size_t blockSize = EmbeddedImageBlock_GetSize();
    // Stops the test on a wrong count, since the loop below would otherwise read something else as
    // entries.
    ASSERT_EQ(U32LE(block), static_cast<uint32_t>(kEmbeddedImageCount));
    EXPECT_EQ(EmbeddedImages_GetCount(), kEmbeddedImageCount);

    // The first image may start right after the count and the entry table. From there each image
    // must start at or after the end of the one before, so gaps pass but overlaps and a changed
    // order don't.
    uint32_t previousEnd = 4 + kEmbeddedImageCount * kEmbeddedImageEntrySize;
    uint32_t total = 0;
    for (int i = 0; i < kEmbeddedImageCount; i++)
    {
        // An entry is the size and then the offset, and the offset counts from the start of the
        // block.
        const uint32_t size = U32LE(block + 4 + i * 8);
        const uint32_t offset = U32LE(block + 4 + i * 8 + 4);
        EXPECT_GE(offset, previousEnd) << "image " << i << " overlaps";
        EXPECT_LE(offset + size, blockSize) << "image " << i;
        EXPECT_EQ(EmbeddedImage_GetData(i), block + offset);
        EXPECT_EQ(EmbeddedImage_GetSize(i), size);
        previousEnd = offset + size;
        total += size;
    }
    // Byte 8 is the offset field of entry 0: four bytes of count, then four of size.
    EXPECT_EQ(U32LE(block + 8), kEmbeddedImageFirstOffset);
    // The total counts image bytes alone, without the table or gaps between images.
    EXPECT_EQ(EmbeddedImages_GetTotalSize(), total);
}

TEST_F(EmbeddedImages, ImagesHaveTheirFormsAndSizes)
{
    struct Expected
    {
        bool raw;
        int width;
        int height;
    };
    for (int i = 0; i < kEmbeddedImageCount; i++)
    {
        // The default describes the particle shapes; the three images that differ are picked out
        // below.
        Expected expected = {true, 64, 64};
        if (i == kEmbeddedImageOverlayFont)
            expected = {true, 256, 128};
        else if (i == kEmbeddedImageSoftSquare)
            expected = {false, 64, 64};
        else if (i == kEmbeddedImageBackdrop)
            expected = {false, 1920, 1080};
        const uint8_t* data = EmbeddedImage_GetData(i);
        EXPECT_EQ(memcmp(data, kRawImageMagic, 4) == 0, expected.raw) << "image " << i;
        if (expected.raw)
        {
            EXPECT_EQ(EmbeddedImage_GetSize(i), kRawImageHeaderSize + expected.width * expected.height * 4u);
            // The header's last word, after magic, width and height, must be zero.
            EXPECT_EQ(U32LE(data + 12), 0u);
        }
        const DecodedImage image = Image(i);
        EXPECT_EQ(image.width, expected.width) << "image " << i;
        EXPECT_EQ(image.height, expected.height) << "image " << i;
    }
    // The fixed sizes of the raw images.
    EXPECT_EQ(EmbeddedImage_GetSize(0), 16400u);
    // Written as plain numbers so that a changed header size shows: 256 * 128 * 4 = 131072 bytes
    // of pixels and 16 of header. Likewise 64 * 64 * 4 + 16 = 16400 above.
    EXPECT_EQ(EmbeddedImage_GetSize(kEmbeddedImageOverlayFont), 131088u);
}

TEST_F(EmbeddedImages, ParticleShapesAreWhiteWithTheShapeInAlpha)
{
    for (int shape = 0; shape < kParticleShapeCount; shape++)
    {
        const DecodedImage image = Shape(shape);
        bool allWhite = true;
        int opaqueish = 0;
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++)
            {
                const uint8_t* p = image.Pixel(x, y);
                // Fully transparent pixels must be white too, so the shape is carried by alpha
                // alone.
                allWhite = allWhite && p[0] == 255 && p[1] == 255 && p[2] == 255;
                opaqueish += p[3] > 0 ? 1 : 0;
            }
        EXPECT_TRUE(allWhite) << "shape " << shape;
        EXPECT_GT(opaqueish, 0) << "shape " << shape << " is empty";
    }
}

// (shape, x, y, expected alpha, tolerance)
struct AlphaCase
{
    int shape;
    int x;
    int y;
    int alpha;
    // 0 asks for the exact alpha. The star's upper point, 150 with a tolerance of 40, passes from
    // 110 to 190.
    int tolerance;
};

TEST_F(EmbeddedImages, ShapesFollowTheirProfiles)
{
    // Coordinates written as 32 + d lie d pixels from the centre, so each group samples a shape
    // from its middle through the falling edge to the first empty pixel. Shapes 10 and 11 are
    // missing here because the next test checks them by range.
    const AlphaCase cases[] = {
        // pixel: a soft dot
        {0, 32, 32, 255, 0},
        {0, 33, 32, 118, 0},
        {0, 32, 34, 26, 0},
        {0, 33, 33, 45, 0},
        {0, 35, 32, 0, 0},
        // disk
        {1, 32, 32, 255, 0},
        {1, 32 + 26, 32, 255, 0},
        {1, 32 + 27, 32, 176, 0},
        {1, 32 + 28, 32, 105, 0},
        {1, 32 + 29, 32, 0, 0},
        {1, 0, 0, 0, 0},
        // square
        {2, 4, 4, 255, 0},
        {2, 59, 59, 255, 0},
        {2, 3, 30, 105, 0},
        {2, 60, 30, 105, 0},
        {2, 2, 30, 0, 0},
        // line
        {3, 8, 29, 255, 0},
        {3, 55, 34, 255, 0},
        {3, 7, 30, 190, 0},
        {3, 4, 30, 36, 0},
        {3, 59, 30, 36, 0},
        {3, 30, 28, 160, 0},
        {3, 30, 27, 56, 0},
        {3, 30, 35, 221, 0},
        {3, 30, 37, 18, 0},
        {3, 30, 26, 0, 0},
        {3, 3, 30, 0, 0},
        // star: inside near the centre, a point up, empty between points
        {4, 32, 32, 222, 0},
        {4, 32, 32 - 22, 150, 40},
        {4, 32, 32 + 20, 0, 0},
        {4, 0, 0, 0, 0},
        // circle: a thin ring
        {5, 32 + 25, 32, 206, 0},
        {5, 32 + 24, 32, 132, 0},
        {5, 32, 32 + 27, 36, 0},
        {5, 32, 32, 0, 0},
        {5, 32 + 29, 32, 0, 0},
        // ring
        {6, 32 + 25, 32, 238, 0},
        {6, 32 + 26, 32, 140, 0},
        {6, 32 + 20, 32, 105, 0},
        {6, 32 + 9, 32, 10, 0},
        {6, 32 + 5, 32, 0, 0},
        {6, 32 + 28, 32, 0, 0},
        // sphere
        {7, 32, 32, 238, 0},
        {7, 32 + 15, 32, 105, 0},
        {7, 32 + 29, 32, 11, 0},
        {7, 32 + 30, 32, 0, 0},
        // flare: a core and a long halo that never quite ends
        {8, 32 + 3, 32, 255, 0},
        {8, 32 + 7, 32, 118, 0},
        {8, 32 + 15, 32, 36, 0},
        {8, 0, 0, 10, 0},
        // spark: bright core
        {9, 32, 32, 255, 0},
        // smoke
        {12, 32, 32, 205, 0},
        {12, 0, 0, 0, 0},
        // snow: opaque body, long lobes up and down, short across
        {13, 32, 32, 255, 0},
        {13, 32, 32 - 19, 255, 0},
        {13, 32 + 11, 32, 255, 0},
        {13, 32, 32 - 28, 0, 0},
        {13, 32 + 22, 32, 0, 0},
    };
    for (const AlphaCase& c : cases)
    {
        const DecodedImage image = Shape(c.shape);
        EXPECT_NEAR(image.Alpha(c.x, c.y), c.alpha, c.tolerance)
            << "shape " << c.shape << " at (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(EmbeddedImages, IrregularShapesStayInTheirRanges)
{
    const DecodedImage explosion = Shape(10);
    const DecodedImage cloud = Shape(11);
    int explosionBody = 0;
    int maxCloud = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
        {
            explosionBody += explosion.Alpha(x, y) >= 100 ? 1 : 0;
            maxCloud = std::max(maxCloud, static_cast<int>(cloud.Alpha(x, y)));
        }
    // More than a third of the shape, at least 1366 of its 4096 pixels, must reach alpha 100.
    EXPECT_GT(explosionBody, 64 * 64 / 3);
    EXPECT_EQ(explosion.Alpha(0, 0), 0);
    // The cloud stays faint: its strongest pixel must lie between 31 and 92.
    EXPECT_LE(maxCloud, 92);
    EXPECT_GT(maxCloud, 30);
}

TEST_F(EmbeddedImages, OverlayFontHasGlyphsInTheirCells)
{
    const DecodedImage font = Image(kEmbeddedImageOverlayFont);
    // Counts the fully opaque pixels in the cell of a character. The character code itself is the
    // cell number, counted along the rows, with no offset for the unprintable codes.
    auto cellCoverage = [&](int code)
    {
        int set = 0;
        const int cellX = (code % kOverlayFontColumns) * kOverlayFontCell;
        const int cellY = (code / kOverlayFontColumns) * kOverlayFontCell;
        for (int y = 0; y < kOverlayFontCell; y++)
            for (int x = 0; x < kOverlayFontCell; x++)
                set += font.Alpha(cellX + x, cellY + y) == 255 ? 1 : 0;
        return set;
    };
    EXPECT_EQ(cellCoverage(' '), 0);
    EXPECT_EQ(cellCoverage(127), 0);
    for (int code = '!'; code <= '~'; code++)
        EXPECT_GT(cellCoverage(code), 0) << "code " << code;
    // Glyphs differ, and stay inside their 10 x 14 box.
    EXPECT_NE(cellCoverage('I'), cellCoverage('W'));
    const int cellX = ('W' % kOverlayFontColumns) * kOverlayFontCell;
    const int cellY = ('W' / kOverlayFontColumns) * kOverlayFontCell;
    // The glyph box doesn't begin at the cell's corner, so even a wide letter leaves the corner
    // empty.
    EXPECT_EQ(font.Alpha(cellX, cellY), 0);
    // The first column to the right of the glyph box, at a height where the letter is drawn.
    EXPECT_EQ(font.Alpha(cellX + kOverlayFontGlyphX + kOverlayFontGlyphWidth, cellY + 5), 0);
}

TEST_F(EmbeddedImages, PngImagesDecodeToTheirPictures)
{
    const DecodedImage square = Image(kEmbeddedImageSoftSquare);
    EXPECT_EQ(square.Alpha(32, 32), 255);
    // The left edge must be partly transparent, neither solid nor empty.
    EXPECT_LT(square.Alpha(0, 32), 255);
    EXPECT_GT(square.Alpha(0, 32), 0);
    const DecodedImage backdrop = Image(kEmbeddedImageBackdrop);
    EXPECT_EQ(backdrop.Alpha(0, 0), 255);
    EXPECT_EQ(backdrop.Alpha(1919, 1079), 255);
    EXPECT_GT(backdrop.Pixel(0, 0)[0], backdrop.Pixel(0, 1079)[0]); // darker towards the bottom
    // The first and last pixel of a row match in all four channels.
    EXPECT_EQ(memcmp(backdrop.Pixel(0, 500), backdrop.Pixel(1919, 500), 4), 0);
}

TEST_F(EmbeddedImages, ReadersRefuseIndicesOutsideTheBlock)
{
    EXPECT_EQ(EmbeddedImage_GetData(-1), nullptr);
    EXPECT_EQ(EmbeddedImage_GetData(kEmbeddedImageCount), nullptr);
    EXPECT_EQ(EmbeddedImage_GetSize(kEmbeddedImageCount), 0u);
    // No graphics layer yet: a texture cannot be made, for any index.
    EXPECT_EQ(EmbeddedImage_CreateTexture(kEmbeddedImageCount), nullptr);
}

TEST_F(EmbeddedImages, ContainsOnlyAddressesInsideAnImage)
{
    const uint8_t* first = EmbeddedImage_GetData(0);
    EXPECT_TRUE(EmbeddedImage_Contains(first));
    EXPECT_TRUE(EmbeddedImage_Contains(first + EmbeddedImage_GetSize(0) - 1));
    EXPECT_FALSE(EmbeddedImage_Contains(EmbeddedImageBlock_Get())); // the header
    const uint8_t* last = EmbeddedImage_GetData(kEmbeddedImageCount - 1);
    // The range is half open: the last byte belongs to the image, and the address one past it
    // doesn't.
    EXPECT_FALSE(EmbeddedImage_Contains(last + EmbeddedImage_GetSize(kEmbeddedImageCount - 1)));
    int local = 0;
    EXPECT_FALSE(EmbeddedImage_Contains(&local));
}

TEST_F(EmbeddedImages, RegisteringNothingEmptiesTheTable)
{
    EmbeddedImages_Register(nullptr);
    EXPECT_EQ(EmbeddedImages_GetCount(), 0);
    EXPECT_EQ(EmbeddedImages_GetTotalSize(), 0u);
    EXPECT_EQ(EmbeddedImage_GetData(0), nullptr);
    // The address still lies in the block's memory. It is refused because the lookup goes by the
    // registered table, which is now empty.
    EXPECT_FALSE(EmbeddedImage_Contains(EmbeddedImageBlock_Get() + kEmbeddedImageFirstOffset));
}

} // namespace

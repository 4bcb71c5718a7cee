// Vector bodies written by the game-data writer and read back: every part
// of the format in its three subshape forms, gradient ramps, bitmap items,
// run-length masks, the sprite's size, box and radius, the SPRT and ".zks"
// paths, the hit test, and bodies whose counts, offsets or indices do not
// hold, each of which fails the load and keeps nothing.
#include "Files/Sprite/VectorSprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"
#include "support/FileAreaSandbox.h"
#include "tests/Files/Sprite/VectorTestBodies.h"
#include "tools/assets/ImageEncode.h"
#include "tools/gamedata/GameDataPng.h"
#include "Platform/MemoryManager.h"

namespace
{

// Checks the vector sprite loader by round trip: a body described in plain structures is encoded
// to bytes, loaded into a sprite and compared with the records the sprite then holds. Many tests
// start from one good body and change a single part, so that a different outcome can be put down
// to that change. The fixture's sprite is often loaded several times in one test, so each load has
// to replace what the last one left, and record pointers must be fetched again after it. The ramp
// and mask helpers are also called directly, without a sprite.
const VectorItem* Items(const CSprite* sprite)
{
    return static_cast<const VectorItem*>(sprite->vectorItems);
}

// The field's name is plural, but it points to one timeline record, which in turn holds the
// frames. It is null after a failed load.
const VectorTimeline* Timeline(const CSprite* sprite)
{
    return static_cast<const VectorTimeline*>(sprite->vectorFrames);
}

class VectorLoadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        TestInstallVectorHooks();
        m_sprite = new CSprite();
    }
    void TearDown() override
    {
        // The sprite is deleted before the services are removed, so its destructor still runs with
        // the vector hooks in place.
        delete m_sprite;
        Sprite_SetServices(nullptr);
    }

    // Encodes the body and loads it in one step. The loader's result is passed on rather than
    // asserted, because many tests expect a failure.
    bool Load(const GameDataVectorBody& body, int32_t xOrigin = 0, int32_t yOrigin = 0)
    {
        return TestLoadBody(m_sprite, GameDataEncode_VectorBody(body), xOrigin, yOrigin);
    }

    CSprite* m_sprite = nullptr;
};

// A body with every part: lines and both fringe kinds, two frames, masks.
GameDataVectorBody FullBody()
{
    // The base is one shape with a 10-pixel square. Coordinates are in twentieths of a pixel, so
    // 200 means 10 pixels.
    GameDataVectorBody body = TestVectorBody(0xFF0000FFu);
    GameDataVectorSubshape& s = body.items[0].groups[0].subshapes[0];
    s.lineStyle = 0;
    s.lineVertices = {0, 0, 200, 0, 200, 20};
    s.lineTriangles = {0, 1, 2};
    // A fringe edge indexes vertices and offsets alike, so there is one (x, y) offset for each
    // vertex: 8 numbers for the square's four, and 6 for the three line vertices below.
    s.fillFringeEdges = {0, 1};
    s.fillFringeOffsets = {0, -1, 0, -1, 0, 1, 0, 1};
    s.lineFringeEdges = {1, 2};
    s.lineFringeOffsets = {1, 0, 1, 0, 1, 0};
    GameDataVectorEntry moved = TestEntry(0, 2);
    // Two rows of three, with the translation last in each row; 100 and 200 move the shape by 5
    // and 10 pixels.
    moved.transform = {2, 0, 100, 0, 3, 200};
    // A factor of 256 leaves a channel as it is, so 128 halves red.
    moved.multiply = {128, 256, 256, 256};
    moved.offset = {10, 20, 30, 40};
    body.frames.push_back(GameDataVectorFrame{{1, 2, 3, 4}, {moved}});
    // The order is left, right, top, bottom, not left, top, right, bottom.
    body.bounds = {-40, 300, -20, 500}; // -2 .. 15 by -1 .. 25 pixels
    body.maskWidth = 4;
    body.maskHeight = 2;
    // In a run byte the top bit is the pixel value and the low seven bits are the length less one:
    // 0x83 is four ones, 0x03 four zeros and 0x07 eight zeros. Each frame's runs thus cover the 4
    // x 2 = 8 pixels.
    body.masks = {{0x83, 0x03}, {0x07}};
    return body;
}

TEST_F(VectorLoadTest, AFullBodyReadsBackEveryPart)
{
    ASSERT_TRUE(Load(FullBody(), 3, 4));
    ASSERT_EQ(m_sprite->vectorItemCount, 1);
    const VectorItem& shape = Items(m_sprite)[0];
    EXPECT_EQ(shape.kind, kVectorItemShape);
    EXPECT_EQ(shape.id, 7);
    ASSERT_EQ(shape.groupCount, 1);
    const VectorStyleGroup& group = shape.groups[0];
    ASSERT_EQ(group.fillCount, 1);
    EXPECT_EQ(group.fills[0]->kind, kVectorFillSolid);
    EXPECT_EQ(group.fills[0]->colour, 0xFF0000FFu);
    ASSERT_EQ(group.lineCount, 1);
    EXPECT_EQ(group.lineColours[0], 0xFF00FF00u);
    ASSERT_EQ(group.subshapeCount, 1);
    const VectorSubshape& s = group.subshapes[0];
    EXPECT_EQ(s.vertexCount, 4);
    EXPECT_EQ(s.edgeCount, 4);
    EXPECT_EQ(s.triangleCount, 2);
    EXPECT_EQ(s.triangles[5], 3);
    // Numbers lie as x, y pairs, so element 2 is the second vertex's x. Shape coordinates stay in
    // twentieths, while the timeline's bounds below are in pixels.
    EXPECT_EQ(s.vertices[2], 200.0f);
    EXPECT_EQ(s.lineVertexCount, 3);
    EXPECT_EQ(s.lineTriangleCount, 1);
    EXPECT_EQ(s.fillFringeEdgeCount, 1);
    // Offsets are counted in pairs: the 8 numbers written are 4 offsets.
    EXPECT_EQ(s.fillFringeOffsetCount, 4);
    EXPECT_EQ(s.fillFringeOffsets[1], -1.0f);
    EXPECT_EQ(s.lineFringeEdgeCount, 1);
    EXPECT_EQ(s.lineFringeOffsetCount, 3);
    EXPECT_EQ(s.lineFringeEdges[1], 2);

    const VectorTimeline* timeline = Timeline(m_sprite);
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(timeline->frameCount, 2);
    EXPECT_FLOAT_EQ(timeline->left, -2.0f);
    EXPECT_FLOAT_EQ(timeline->bottom, 25.0f);
    const VectorFrame& second = timeline->frames[1];
    // Frame bounds are converted as well: the fourth value, 4, becomes 4 / 20 = 0.2.
    EXPECT_FLOAT_EQ(second.bounds[3], 0.2f);
    ASSERT_EQ(second.entryCount, 1);
    const VectorDisplayEntry& entry = second.entries[0];
    EXPECT_EQ(entry.depth, 2);
    EXPECT_EQ(entry.multiply[0], 128);
    EXPECT_EQ(entry.offset[2], 30);
    EXPECT_EQ(entry.outerOffset[0], 0) << "the outer offsets leave red out";
    EXPECT_EQ(entry.outerOffset[3], 40);
    // x' = 2x + 100, y' = 3y + 200 as a row-vector matrix.
    EXPECT_EQ(entry.matrix[0], 2.0f);
    EXPECT_EQ(entry.matrix[5], 3.0f);
    EXPECT_EQ(entry.matrix[12], 100.0f);
    EXPECT_EQ(entry.matrix[13], 200.0f);

    // The file path: masks decide size and precise collision, the timeline
    // the box, the origin is the one given.
    EXPECT_EQ(m_sprite->frameCount, 2);
    EXPECT_EQ(m_sprite->width, 4);
    EXPECT_EQ(m_sprite->height, 2);
    EXPECT_TRUE(m_sprite->precise);
    EXPECT_TRUE(m_sprite->transparent);
    EXPECT_TRUE(m_sprite->preload);
    EXPECT_EQ(m_sprite->bboxMode, kSpriteBBoxAutomatic);
    EXPECT_EQ(m_sprite->bboxLeft, -2.0f);
    EXPECT_EQ(m_sprite->bboxTop, -1.0f);
    EXPECT_EQ(m_sprite->bboxRight, 15.0f);
    EXPECT_EQ(m_sprite->bboxBottom, 25.0f);
    EXPECT_EQ(m_sprite->xOrigin, 3);
    EXPECT_EQ(m_sprite->yOrigin, 4);
    // Farthest corner (15, 25) from (3, 4): sqrt(144 + 441) = 24.19.
    EXPECT_EQ(m_sprite->cullRadius, 24);
    ASSERT_EQ(m_sprite->unpackedMaskCount, 2);
    ASSERT_TRUE(m_sprite->masksUnpacked);
    // An unpacked mask takes one byte per pixel, not one bit, so the 4 x 2 mask is 8 bytes long.
    const uint8_t first[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(m_sprite->unpackedMasks[0].pixels, first, 8), 0);
    EXPECT_EQ(m_sprite->unpackedMasks[1].pixels[7], 0);
}

TEST_F(VectorLoadTest, WithoutMasksTheBoundsGiveTheSizeAndCollisionIsNotPrecise)
{
    GameDataVectorBody body = FullBody();
    // The mask width and height stay set in the body: it is the missing masks that switch the size
    // over to the bounds.
    body.masks.clear();
    // Set beforehand, so that the check below proves the load clears it.
    m_sprite->precise = true;
    ASSERT_TRUE(Load(body));
    // The size is the right and bottom bound, not the extent: 15 and not 15 + 2 = 17, 25 and not
    // 25 + 1 = 26.
    EXPECT_EQ(m_sprite->width, 15);
    EXPECT_EQ(m_sprite->height, 25);
    EXPECT_FALSE(m_sprite->precise);
    EXPECT_EQ(m_sprite->unpackedMasks, nullptr);
}

// Version 4 (no extended head) has eight subshape values, version 5 adds the
// fill fringes, version 6 the line fringes; what follows still reads.
TEST_F(VectorLoadTest, OlderFormatsCarryFewerSubshapeValues)
{
    struct Case
    {
        bool extended;
        uint32_t version;
        int32_t fillFringes;
        int32_t lineFringes;
    };
    for (const Case& c : {Case{false, 0, 0, 0}, Case{true, 5, 1, 0}, Case{true, 6, 1, 1}})
    {
        // The body holds both fringes in each case; the format written decides whether they reach
        // the bytes, and so whether 0 or 1 edge is read back.
        GameDataVectorBody body = FullBody();
        body.extended = c.extended;
        body.version = c.version;
        ASSERT_TRUE(Load(body)) << c.version;
        const VectorSubshape& s = Items(m_sprite)[0].groups[0].subshapes[0];
        EXPECT_EQ(s.fillFringeEdgeCount, c.fillFringes) << c.version;
        EXPECT_EQ(s.lineFringeEdgeCount, c.lineFringes) << c.version;
        // Line triangles, frames and masks check the reader's position: one subshape value too
        // many or too few would shift the data behind it.
        EXPECT_EQ(s.lineTriangleCount, 1) << c.version;
        EXPECT_EQ(Timeline(m_sprite)->frameCount, 2) << c.version;
        EXPECT_EQ(m_sprite->unpackedMaskCount, 2) << c.version;
    }
}

TEST_F(VectorLoadTest, SharedJpegTablesAndUnknownKindsAreSkippedOver)
{
    GameDataVectorBody body = TestVectorBody(0xFFFFFFFFu);
    body.jpegTables = {1, 2, 3, 4, 5};
    GameDataVectorItem other;
    other.kind = 9;
    other.id = 4;
    body.items.insert(body.items.begin(), other);
    GameDataVectorFill unknown;
    unknown.kind = 77;
    body.items[1].groups[0].fills.push_back(unknown);
    // Display entries name items by position, not by id, so the item put in front moves the shape
    // from 0 to 1.
    body.frames[0].entries[0].item = 1;
    ASSERT_TRUE(Load(body));
    ASSERT_EQ(m_sprite->vectorItemCount, 2);
    // The unknown item still takes up its place; dropping it would make the display entries point
    // at the wrong items.
    EXPECT_EQ(Items(m_sprite)[0].kind, 0) << "an unknown item is an empty record";
    EXPECT_EQ(Items(m_sprite)[0].id, 0);
    // Fill styles are also chosen by position, so the slot stays and holds null, which code using
    // the fills has to allow for.
    EXPECT_EQ(Items(m_sprite)[1].groups[0].fills[1], nullptr) << "an unknown fill is kept empty";
}

TEST(VectorGradientTest, TheRampMixesNeighbouringEntries)
{
    const VectorGradientEntry redToBlue[] = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    // t = 128 x 256 / 255 = 128: red 127, blue 127, alpha 127 + 127.
    EXPECT_EQ(VectorGradient_ColourAt(redToBlue, 2, 128), 0xFE7F007Fu);
    EXPECT_EQ(VectorGradient_ColourAt(redToBlue, 2, 0), 0xFF0000FFu);
    // At ratio 255 the weight is 255 x 256 / 255 = 256, so the second colour comes through whole:
    // (255 x 256) >> 8 = 255.
    EXPECT_EQ(VectorGradient_ColourAt(redToBlue, 2, 255), 0xFFFF0000u);
    const VectorGradientEntry middle[] = {{100, 0x11223344u}, {200, 0x55667788u}};
    EXPECT_EQ(VectorGradient_ColourAt(middle, 2, 50), 0x11223344u) << "below the first ratio";
    EXPECT_EQ(VectorGradient_ColourAt(middle, 2, 250), 0x55667788u) << "above the last ratio";
    // A ramp without entries gives 0, which is black with no alpha.
    EXPECT_EQ(VectorGradient_ColourAt(nullptr, 0, 10), 0u);

    VectorFillStyle style{};
    // The array is const and the cast only satisfies the field's type, so the ramp must not be
    // written to through the style.
    style.gradient = const_cast<VectorGradientEntry*>(redToBlue);
    style.gradientCount = 2;
    // The radial texture is the larger one, 64 x 64 = 4096 texels against 256 for the linear one,
    // so one buffer serves both. Static keeps its 16 KB off the stack.
    static uint32_t texels[kVectorRadialTextureSide * kVectorRadialTextureSide];
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(VectorGradient_Texels(style, texels, &width, &height));
    // A linear ramp has one texel per ratio, so texel 128 must equal the colour computed for ratio
    // 128 above.
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(texels[128], 0xFE7F007Fu);
    style.gradientType = kVectorGradientRadial;
    ASSERT_TRUE(VectorGradient_Texels(style, texels, &width, &height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(texels[0], 0xFFFF0000u) << "the corner lies at ratio 255";
    EXPECT_EQ(texels[31 * 64 + 31], 0xFF0000FFu) << "the centre at ratio 0";
    // A gradient type that is neither of the two used above is refused.
    style.gradientType = 2;
    EXPECT_FALSE(VectorGradient_Texels(style, texels, &width, &height));
}

TEST(VectorMaskTest, RunLengthBytesFillTheMaskAndAreCutAtItsEnd)
{
    uint8_t out[10];
    // Filled with 9, which no run can write, so a pixel left out would fail the comparison.
    std::memset(out, 9, sizeof(out));
    // Four ones, three zeros and three ones: 4 + 3 + 3 = 10, an exact fit.
    const uint8_t runs[] = {0x83, 0x02, 0x82};
    ASSERT_TRUE(VectorMask_Unpack(runs, 3, out, 10));
    const uint8_t expected[10] = {1, 1, 1, 1, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(std::memcmp(out, expected, 10), 0);
    // With room for 5 pixels, the four ones and the first of the three zeros are written and the
    // rest is dropped.
    EXPECT_TRUE(VectorMask_Unpack(runs, 3, out, 5)) << "a run past the end is cut";
    // The first run alone covers 4 of the 10 pixels.
    EXPECT_FALSE(VectorMask_Unpack(runs, 1, out, 10)) << "runs that do not cover the mask";
}

// ---- Bitmap items --------------------------------------------------------------------

GameDataVectorBody WithBitmap(const GameDataVectorItem& bitmap)
{
    GameDataVectorBody body = TestVectorBody(0xFFFFFFFFu);
    // The bitmap goes before the shape, because a fill can find only bitmaps that were read
    // earlier.
    body.items.insert(body.items.begin(), bitmap);
    GameDataVectorFill fill;
    fill.kind = 3;
    // A fill names its bitmap by id, while the display entry below names the shape by position,
    // which is now 1.
    fill.bitmapId = bitmap.id;
    body.items[1].groups[0].fills = {fill};
    body.frames[0].entries[0].item = 1;
    return body;
}

// Gives a bitmap item without image bytes; the caller adds those, or leaves them out on purpose.
// Its id, 30, differs from the shape's 7.
GameDataVectorItem Bitmap(int32_t type, int32_t width, int32_t height)
{
    GameDataVectorItem item;
    item.kind = 2;
    item.id = 30;
    item.imageType = type;
    item.width = width;
    item.height = height;
    return item;
}

TEST_F(VectorLoadTest, BitmapItemsBecomeTexturesAndFillsFindThem)
{
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80808080u};
    GameDataVectorItem raw = Bitmap(kVectorImageRaw, 2, 2);
    raw.image.assign(reinterpret_cast<const uint8_t*>(pixels), reinterpret_cast<const uint8_t*>(pixels) + 16);
    GameDataVectorItem palette = Bitmap(kVectorImagePalette, 3, 2);
    palette.image = {0, 1, 0, 0, 1, 1, 0, 0}; // rows padded to 4 bytes
    // Eight bytes make a palette of two colours, so 0 and 1 are the valid indices.
    palette.palette.assign(reinterpret_cast<const uint8_t*>(pixels), reinterpret_cast<const uint8_t*>(pixels) + 8);
    // The item states no size, so the 2 x 2 expected below has to come from the PNG itself.
    GameDataVectorItem png = Bitmap(kVectorImagePNG, 0, 0);
    ASSERT_TRUE(GameDataPng_EncodeWords(pixels, 2, 2, &png.image));

    for (const GameDataVectorItem& item : {raw, palette, png})
    {
        ASSERT_TRUE(Load(WithBitmap(item))) << item.imageType;
        const VectorItem& bitmap = Items(m_sprite)[0];
        EXPECT_EQ(bitmap.kind, kVectorItemBitmap);
        EXPECT_TRUE(Texture_Exists(bitmap.textureId)) << item.imageType;
        EXPECT_EQ(bitmap.width, item.imageType == kVectorImagePalette ? 3 : 2);
        EXPECT_EQ(bitmap.height, 2);
        // The fill's id 30 has been resolved to the bitmap's position among the items, 0.
        EXPECT_EQ(Items(m_sprite)[1].groups[0].fills[0]->bitmapItem, 0);
    }
    // A fill only finds bitmaps read before its shape.
    GameDataVectorBody later = WithBitmap(raw);
    // After the swap the shape is item 0 and the bitmap item 1, so the display entry has to
    // follow.
    std::swap(later.items[0], later.items[1]);
    later.frames[0].entries[0].item = 0;
    ASSERT_TRUE(Load(later));
    // A bitmap that is not found is no load error: the fill keeps -1 in its place.
    EXPECT_EQ(Items(m_sprite)[0].groups[0].fills[0]->bitmapItem, -1);
}

TEST_F(VectorLoadTest, ABitmapThatFailsToDecodeOnlyLacksItsTexture)
{
    GameDataVectorItem png = Bitmap(kVectorImagePNG, 0, 0);
    // The byte count is right and the body can be read past the item, so the failure stays with
    // the decoder and the load goes on.
    png.image = {0x89, 'P', 'N', 'G', 1, 2, 3};
    ASSERT_TRUE(Load(WithBitmap(png)));
    EXPECT_EQ(Items(m_sprite)[0].textureId, kNoTextureId);
}

TEST_F(VectorLoadTest, GradientFillsGetTheirRampTexture)
{
    GameDataVectorFill gradient;
    gradient.kind = 2;
    gradient.gradient = {{255, 0xFFFF0000u}, {0, 0xFF0000FFu}}; // sorted on load
    GameDataVectorBody body = TestVectorBody(0);
    body.items[0].groups[0].fills = {gradient};
    ASSERT_TRUE(Load(body));
    const VectorFillStyle* style = Items(m_sprite)[0].groups[0].fills[0];
    // The entries were given from 255 down to 0; interpolation between neighbours needs them in
    // rising order.
    EXPECT_EQ(style->gradient[0].ratio, 0);
    EXPECT_TRUE(Texture_Exists(style->textureId));
    // The ramp has its own texture, and -1 says that the fill uses none of the sprite's
    // texture-page entries.
    EXPECT_EQ(style->entryIndex, -1);
}

// A JPEG bitmap with its alpha packed by zlib: the texture holds the JPEG's
// colours with the alpha bytes in place. Alpha that does not cover every
// pixel is a bad body: the load fails.
TEST_F(VectorLoadTest, AJpegWithZlibAlphaCarriesTheAlphaIntoItsTexture)
{
    constexpr int32_t kSide = 8;
    constexpr uint8_t kGrey = 200;
    const std::vector<uint8_t> grey(size_t(kSide * kSide), kGrey);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(ImageEncode_Jpeg(grey.data(), kSide, kSide, 1, JpegEncodeOptions{}, &jpeg));
    std::vector<uint8_t> alpha(size_t(kSide * kSide));
    // The values run from 1 to 63 x 4 + 1 = 253, all different and within a byte, so a shifted or
    // missing alpha byte is noticed.
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = uint8_t(i * 4 + 1);

    struct Case
    {
        const char* what;
        size_t alphaBytes;
        bool loads;
    };
    const Case cases[] = {{"alpha for every pixel", alpha.size(), true},
                          {"one byte short", alpha.size() - 1, false},
                          {"no alpha block", 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameDataVectorItem item = Bitmap(kVectorImageJPEGAlpha, kSide, kSide);
        item.image = jpeg;
        // A length of 0 leaves the block out altogether, which differs from a zlib stream that
        // unpacks to nothing.
        if (c.alphaBytes > 0)
        {
            // compressBound gives the worst-case size. compress2 then sets packedLength to the
            // bytes it really used, and the second resize cuts the rest off.
            uLongf packedLength = compressBound(uLong(c.alphaBytes));
            item.alpha.resize(packedLength);
            ASSERT_EQ(compress2(item.alpha.data(), &packedLength, alpha.data(), uLong(c.alphaBytes), 9), Z_OK);
            item.alpha.resize(packedLength);
        }
        ASSERT_EQ(Load(WithBitmap(item)), c.loads);
        if (!c.loads)
            continue;
        const VectorItem& bitmap = Items(m_sprite)[0];
        ASSERT_TRUE(Texture_Exists(bitmap.textureId));
        EXPECT_EQ(bitmap.width, kSide);
        // The pixel buffer belongs to the caller and goes back through ZK_FREE.
        uint8_t* texels = Texture_ReadPixels(Texture_GetObject(bitmap.textureId), 0, 0, kSide, kSide);
        ASSERT_NE(texels, nullptr);
        for (size_t i = 0; i < alpha.size(); ++i)
        {
            // Alpha went through zlib, which loses nothing, so it must match exactly; the colour
            // went through JPEG and may be off by a little.
            EXPECT_EQ(texels[i * 4 + 3], alpha[i]) << i;
            EXPECT_NEAR(texels[i * 4], kGrey, 2) << i;
        }
        ZK_FREE(texels);
    }
}

// The radial ramp's texture: the ratio grows with the distance from texel
// (31, 31), reaching the last colour 31 texels away in every direction.
TEST_F(VectorLoadTest, ARadialGradientFillsItsTextureByDistanceFromTheCentre)
{
    // The same ramp is given twice: here to compute the expected colours, and below in the
    // writer's form to be loaded.
    const VectorGradientEntry ramp[] = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    GameDataVectorFill radial;
    radial.kind = 2;
    radial.gradientType = kVectorGradientRadial;
    radial.gradient = {{0, ramp[0].colour}, {255, ramp[1].colour}};
    GameDataVectorBody body = TestVectorBody(0);
    body.items[0].groups[0].fills = {radial};
    ASSERT_TRUE(Load(body));
    const int32_t texture = Items(m_sprite)[0].groups[0].fills[0]->textureId;
    ASSERT_TRUE(Texture_Exists(texture));
    constexpr int32_t kSide = kVectorRadialTextureSide;
    uint8_t* bytes = Texture_ReadPixels(Texture_GetObject(texture), 0, 0, kSide, kSide);
    ASSERT_NE(bytes, nullptr);
    std::vector<uint32_t> texels(size_t(kSide * kSide));
    // The bytes are copied into 32-bit words so that a texel can be compared with the colour value
    // in one step.
    std::memcpy(texels.data(), bytes, texels.size() * 4);
    ZK_FREE(bytes);

    struct Case
    {
        int32_t x;
        int32_t y;
        int32_t ratio; // 255 x distance / 31, truncated, at most 255
    };
    // From (31, 31), texel (47, 31) is 16 away: 255 x 16 / 31 = 131.6, so 131. Texel (39, 37) is
    // sqrt(64 + 36) = 10 away: 82.3, so 82. Texel (63, 63) is about 45 away and is held at 255.
    const Case cases[] = {{31, 31, 0},   {62, 31, 255}, {0, 31, 255}, {31, 0, 255}, {31, 62, 255},
                          {63, 63, 255}, {47, 31, 131}, {31, 15, 131}, {39, 37, 82}, {25, 23, 82}};
    for (const Case& c : cases)
        EXPECT_EQ(texels[size_t(c.y * kSide + c.x)], VectorGradient_ColourAt(ramp, 2, c.ratio))
            << "texel (" << c.x << ", " << c.y << ")";
}

// ---- Bad bodies ----------------------------------------------------------------------

struct BadBody
{
    // Printed when a case fails, as the cases share one loop.
    const char* what;
    // Gets a fresh copy of the full body to spoil, so no case sees another's change.
    std::function<void(GameDataVectorBody&)> change;
};

// Returns a reference, so that a case changes the body itself and not a copy of the subshape.
GameDataVectorSubshape& Sub(GameDataVectorBody& body)
{
    return body.items[0].groups[0].subshapes[0];
}

// What makes these values bad is the size of the full body: four vertices, three line vertices,
// one fill, one line colour, one item and two frames. Many cases use the first index past the end,
// such as 4 for a vertex or 1 for an item.
const BadBody kBadBodies[] = {
    {"triangle index past the vertices", [](GameDataVectorBody& b) { Sub(b).triangles[4] = 4; }},
    {"edge index past the vertices", [](GameDataVectorBody& b) { Sub(b).edges[0] = 9; }},
    {"line triangle index past the line vertices", [](GameDataVectorBody& b) { Sub(b).lineTriangles[2] = 3; }},
    {"fill fringe edge past the offsets",
     [](GameDataVectorBody& b) {
         // Two numbers are one offset, so the edge's end at 1 has a vertex but no offset.
         Sub(b).fillFringeOffsets.resize(2), Sub(b).fillFringeEdges = {0, 1};
     }},
    {"line fringe edge past the line vertices",
     [](GameDataVectorBody& b) {
         // The line vertices are 0 to 2, so 3 is the first index past them.
         Sub(b).lineFringeEdges = {0, 3};
     }},
    {"index above 16 bits", [](GameDataVectorBody& b) { Sub(b).triangles[0] = 0x10000; }},
    {"fill style past the group's fills", [](GameDataVectorBody& b) { Sub(b).fillStyle = 1; }},
    {"line style past the group's lines", [](GameDataVectorBody& b) { Sub(b).lineStyle = 1; }},
    {"style below -1", [](GameDataVectorBody& b) { Sub(b).fillStyle = -2; }},
    {"display entry past the items", [](GameDataVectorBody& b) { b.frames[1].entries[0].item = 1; }},
    {"display entry below 0", [](GameDataVectorBody& b) { b.frames[0].entries[0].item = -1; }},
    {"mask runs that cannot cover it", [](GameDataVectorBody& b) { b.maskWidth = 200; }},
    {"masks without a size", [](GameDataVectorBody& b) { b.maskHeight = 0; }},
    {"palette index past the colours",
     [](GameDataVectorBody& b)
     {
         GameDataVectorItem item = Bitmap(kVectorImagePalette, 1, 1);
         // Two colours of four bytes allow indices 0 and 1. The row is padded to four bytes, so
         // nothing but the index is wrong.
         item.image = {2, 0, 0, 0};
         item.palette = std::vector<uint8_t>(8, 0xFF);
         b.items.push_back(item);
     }},
    {"palette rows shorter than the image",
     [](GameDataVectorBody& b)
     {
         GameDataVectorItem item = Bitmap(kVectorImagePalette, 3, 2);
         // Rows of 3 pixels are padded to 4 bytes, so two rows need 8 bytes and this is one row.
         item.image = {0, 0, 0, 0};
         item.palette = std::vector<uint8_t>(4, 0xFF);
         b.items.push_back(item);
     }},
    {"raw pixels shorter than the image",
     [](GameDataVectorBody& b)
     {
         GameDataVectorItem item = Bitmap(kVectorImageRaw, 2, 2);
         // 2 x 2 pixels of 4 bytes need 16 bytes; 12 leave the last pixel out.
         item.image = std::vector<uint8_t>(12, 0xFF);
         b.items.push_back(item);
     }},
    {"bitmap larger than any image",
     [](GameDataVectorBody& b)
     {
         GameDataVectorItem item = Bitmap(kVectorImageRaw, 70000, 1);
         b.items.push_back(item);
     }},
    {"texture-page entry the sprite does not have",
     [](GameDataVectorBody& b)
     {
         b.version = 8;
         GameDataVectorItem item = Bitmap(kVectorImageRaw, 0, 0);
         // The sprite has no texture-page entries here, so even index 0 is past the end.
         item.entryIndex = 0;
         b.items.push_back(item);
     }},
    {"gradient entry the sprite does not have",
     [](GameDataVectorBody& b)
     {
         b.version = 8;
         GameDataVectorFill gradient;
         gradient.kind = 2;
         gradient.entryIndex = 3;
         b.items[0].groups[0].fills.push_back(gradient);
     }},
};

TEST_F(VectorLoadTest, ABodyThatBreaksItsOwnCountsFailsAndKeepsNothing)
{
    // If the unchanged body failed to load, each case below would pass for the wrong reason. It
    // also leaves data in the sprite, so the null checks show that a failed load drops the old
    // records too.
    ASSERT_TRUE(Load(FullBody())) << "the body every case changes";
    for (const BadBody& bad : kBadBodies)
    {
        GameDataVectorBody body = FullBody();
        bad.change(body);
        EXPECT_FALSE(Load(body)) << bad.what;
        EXPECT_EQ(m_sprite->vectorItems, nullptr) << bad.what;
        EXPECT_EQ(m_sprite->vectorFrames, nullptr) << bad.what;
    }
}

TEST_F(VectorLoadTest, EveryCutOfABodyFails)
{
    GameDataVectorBody body = FullBody();
    // Only the bitmap is taken from that body. Added at the end, it leaves the shape at position
    // 0, where the display entries look for it.
    body.items.push_back(WithBitmap(Bitmap(kVectorImageRaw, 1, 1)).items[0]);
    body.items.back().image = {1, 2, 3, 4};
    body.jpegTables = {9, 9, 9};
    const std::vector<uint8_t> bytes = GameDataEncode_VectorBody(body);
    // The whole body must load first, or the failures below would prove nothing about the cuts.
    ASSERT_TRUE(TestLoadBody(m_sprite, bytes));
    // The last mask's padding may be cut; anything shorter is a bad body.
    for (size_t length = 0; length + 3 < bytes.size(); length++)
    {
        // Each cut is a vector of its own, so a read past its end leaves the data instead of
        // finding the bytes that were cut off.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
        EXPECT_FALSE(TestLoadBody(m_sprite, cut)) << length << " of " << bytes.size();
    }
}

TEST_F(VectorLoadTest, HugeCountsFailBeforeAnythingIsAllocated)
{
    const std::vector<uint8_t> good = GameDataEncode_VectorBody(FullBody());
    // Word 2 is the item count (head, version, count); the shape's group
    // count follows the kind, the id and four bounds.
    for (const size_t word : {size_t(2), size_t(9)})
    {
        // Starts again from the good bytes, so that each round has one huge count.
        std::vector<uint8_t> bytes = good;
        // The largest positive signed 32-bit number: a check for negative counts does not stop it,
        // and multiplied by a record size it no longer fits in 32 bits.
        const uint32_t huge = 0x7FFFFFFF;
        // Words are four bytes long. Words 3 to 8 hold the kind, the id and the four bounds, which
        // puts the group count at word 9.
        std::memcpy(&bytes[word * 4], &huge, 4);
        EXPECT_FALSE(TestLoadBody(m_sprite, bytes)) << word;
    }
}

// The fuzz target's seeds are bodies that load, so that fuzzing starts
// inside every part of the format.
TEST_F(VectorLoadTest, EveryFuzzSeedLoads)
{
    // The corpus is found from the assets directory: both lie under the same parent.
    const std::filesystem::path corpus =
        std::filesystem::path(ZK_ASSETS_DIR).parent_path() / "tools" / "fuzz" / "corpus" / "vector_body";
    int seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(corpus))
    {
        if (file.path().extension() != ".zks")
            continue;
        const std::string bytes = TestFileAreas::ReadFile(file.path());
        EXPECT_TRUE(TestLoadBody(m_sprite, std::vector<uint8_t>(bytes.begin(), bytes.end()))) << file.path();
        EXPECT_GT(m_sprite->frameCount, 0) << file.path();
        seeds++;
    }
    // Without this count a directory holding no ".zks" file would pass, as the loop would check
    // nothing.
    EXPECT_GE(seeds, 5);
}

// ---- Hit test ------------------------------------------------------------------------

TEST_F(VectorLoadTest, TheHitTestFindsFilledTrianglesOfTheNamedShapeOnly)
{
    GameDataVectorBody body = WithBitmap(Bitmap(kVectorImageRaw, 0, 0));
    // The shape gets a plain fill. The bitmap is here to give id 30 to an item that is not a
    // shape.
    body.items[1].groups[0].fills = {TestSolid(0xFFFFFFFFu)};
    ASSERT_TRUE(Load(body));
    // Shape 7: a 10-pixel square at (0, 0); origin (5, 5), scale 2.
    EXPECT_TRUE(VectorSprite_HitTest(m_sprite, 7, 5, 5, 0, 2, 2, -9, -9));
    EXPECT_TRUE(VectorSprite_HitTest(m_sprite, 7, 5, 5, 0, 2, 2, 9, 9));
    // The square spans (0 - 5) x 2 = -10 to (10 - 5) x 2 = 10 on both axes, so 9 is inside and 11
    // is not.
    EXPECT_FALSE(VectorSprite_HitTest(m_sprite, 7, 5, 5, 0, 2, 2, 11, 0));
    // Rotated by 90 degrees the square lies above and right of the origin.
    EXPECT_TRUE(VectorSprite_HitTest(m_sprite, 7, 0, 0, 90, 1, 1, 5, -5));
    // The point (5, 5) lies inside the square before it is turned, so an angle that was ignored
    // would show here.
    EXPECT_FALSE(VectorSprite_HitTest(m_sprite, 7, 0, 0, 90, 1, 1, 5, 5));
    EXPECT_FALSE(VectorSprite_HitTest(m_sprite, 30, 5, 5, 0, 2, 2, 0, 0)) << "id of a bitmap";
    EXPECT_FALSE(VectorSprite_HitTest(m_sprite, 99, 5, 5, 0, 2, 2, 0, 0)) << "no item has the id";
}

// The collision code's box of a vector sprite comes from the timeline.
TEST_F(VectorLoadTest, TheBoundsHookGivesTheTimelineBoundsTruncatedByTheBoxCode)
{
    SpriteBox box{};
    EXPECT_FALSE(VectorSprite_Bounds(m_sprite, &box)) << "no vector data";
    GameDataVectorBody body = FullBody();
    // None of these is a multiple of 20, so each bound has a fraction of a pixel: -2.25, 15.5,
    // -1.05 and 25.25.
    body.bounds = {-45, 310, -21, 505};
    ASSERT_TRUE(Load(body));
    ASSERT_TRUE(VectorSprite_Bounds(m_sprite, &box));
    EXPECT_FLOAT_EQ(box.left, -2.25f);
    EXPECT_FLOAT_EQ(box.bottom, 25.25f);

    SpriteCollisionServices services{};
    // The collision code reaches the vector bounds through its own service table, apart from the
    // sprite services the fixture installs.
    services.vectorBounds = VectorSprite_Bounds;
    SpriteCollision_SetServices(&services);
    m_sprite->bboxMode = kSpriteBBoxAutomatic;
    m_sprite->ComputeBounds();
    SpriteCollision_SetServices(nullptr);
    // Truncation goes towards zero: -2.25 becomes -2, where rounding down would give -3, and 15.5
    // becomes 15.
    EXPECT_EQ(m_sprite->bboxLeft, -2.0f);
    EXPECT_EQ(m_sprite->bboxTop, -1.0f);
    EXPECT_EQ(m_sprite->bboxRight, 15.0f);
    EXPECT_EQ(m_sprite->bboxBottom, 25.0f);
}

// ---- ".zks" files --------------------------------------------------------------------

TEST_F(VectorLoadTest, AZksFileLoadsFromTheSaveAreaBeforeTheBundle)
{
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("vector_test"));
    // Built from the byte range, because a body contains zero bytes and a C string would end at
    // the first one.
    auto asText = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    // The fill colour tells the files apart: 1 is the bundle's, 2 the save area's.
    TestFileAreas::WriteFile(areas.BundleDir() / "art.zks", asText(GameDataEncode_VectorBody(TestVectorBody(1))));
    ASSERT_TRUE(VectorSprite_LoadFile(m_sprite, "art.zks", 1, 2));
    EXPECT_EQ(m_sprite->spriteType, kSpriteTypeVector);
    EXPECT_EQ(Items(m_sprite)[0].groups[0].fills[0]->colour, 1u);
    EXPECT_EQ(m_sprite->xOrigin, 1);

    TestFileAreas::WriteFile(areas.SaveDir() / "art.zks", asText(GameDataEncode_VectorBody(TestVectorBody(2))));
    // The bundle's file is still there under the same name, so colour 2 shows that the save area
    // is searched first.
    ASSERT_TRUE(VectorSprite_LoadFile(m_sprite, "art.zks", 0, 0));
    EXPECT_EQ(Items(m_sprite)[0].groups[0].fills[0]->colour, 2u);

    TestFileAreas::WriteFile(areas.SaveDir() / "bad.zks", "\x01\x00");
    // A new sprite, because m_sprite already has the vector type and could not show whether a
    // failed load sets it.
    CSprite other;
    EXPECT_FALSE(VectorSprite_LoadFile(&other, "bad.zks", 0, 0));
    EXPECT_NE(other.spriteType, kSpriteTypeVector);
    EXPECT_FALSE(VectorSprite_LoadFile(&other, "missing.zks", 0, 0));
}

} // namespace

// The texture table: id reuse, the creators and what their slots hold, scale
// queries, invalid ids, and the game data's texture-page services.
#include "Files/Graphics/TextureTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameDataServices.h"
#include "support/CapturingConsole.h"
#include "tools/gamedata/GameDataPng.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Without started graphics nothing here touches GL: textures stay records
// with pixel buffers or blobs until their first bind.
class TextureTableTest : public ::testing::Test
{
  protected:
    // The texture table and both globals outlive a single test, so each test starts from an
    // emptied table. Without that, the tests that expect ids to begin at 0, or a count of 0, would
    // depend on what ran before them.
    void SetUp() override
    {
        ASSERT_FALSE(Gfx_IsReady());
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
        m_nonPowerOfTwo = g_NonPowerOfTwoTextures;
        Texture_DeleteAll();
    }
    void TearDown() override
    {
        // Deletion runs while the test's console and rounding flag are still installed. The old
        // console pointer has to be back before the fixture is destroyed, because g_pConsole would
        // otherwise point at the dead m_console member.
        Texture_DeleteAll();
        g_NonPowerOfTwoTextures = m_nonPowerOfTwo;
        g_pConsole = m_oldConsole;
    }
    // Adds a 4 x 4 texture with surface format 0 unless told otherwise and returns the id the
    // table chose, which is what the id tests compare.
    static int32_t Empty(int32_t width = 4, int32_t height = 4)
    {
        return Texture_CreateEmpty(width, height, false, false, 0);
    }

    CapturingConsole m_console;
    // Values of the globals as SetUp found them, put back by TearDown.
    tagIConsole* m_oldConsole = nullptr;
    bool m_nonPowerOfTwo = true;
};

TEST_F(TextureTableTest, DeletedIdsAreReusedLowestFirst)
{
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(Empty(), i);
    // Freed as 5 then 3 but handed out as 3 then 5, so reuse does not follow the order of
    // deletion. The table grows to id 8 once both holes are filled, which makes the count 9 for
    // ids 0 to 8.
    Texture_Delete(5);
    Texture_Delete(3);
    EXPECT_FALSE(Texture_Exists(3));
    EXPECT_EQ(Texture_GetObject(3), nullptr);
    EXPECT_EQ(Texture_GetSlot(5), nullptr);
    EXPECT_EQ(Empty(), 3);
    EXPECT_EQ(Empty(), 5);
    EXPECT_EQ(Empty(), 8);
    EXPECT_EQ(Texture_Count(), 9);
}

TEST_F(TextureTableTest, DeletingTwiceIsHarmlessAndTheIdComesBack)
{
    const int32_t first = Empty();
    const int32_t second = Empty();
    Texture_Delete(first);
    // A second delete of the same id, a negative id and one past the end must all leave the table
    // alone, including the neighbouring texture.
    Texture_Delete(first);
    Texture_Delete(-1);
    Texture_Delete(99);
    EXPECT_TRUE(Texture_Exists(second));
    // A size unlike the first texture's 4 x 4 shows that the reused slot describes the new texture
    // and keeps nothing of the old one.
    const int32_t again = Empty(8, 2);
    EXPECT_EQ(again, first);
    TextureSlot* slot = Texture_GetSlot(again);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->width, 8);
    EXPECT_EQ(slot->height, 2);
    EXPECT_EQ(Texture_GetObject(again)->textureId, again);
}

TEST_F(TextureTableTest, ScaleIsTheShareOfTheRoundedTexture)
{
    // Has to be off before the texture is created, since the sides are rounded up to powers of two
    // at that point: 100 becomes 128 and 50 becomes 64. Both shares are then 100 / 128 = 50 / 64 =
    // 0.78125.
    g_NonPowerOfTwoTextures = false;
    const int32_t id = Empty(100, 50);
    EXPECT_EQ(Texture_GetObject(id)->width, 128);
    EXPECT_FLOAT_EQ(Texture_GetUScale(id), 0.78125f);
    EXPECT_FLOAT_EQ(Texture_GetVScale(id), 0.78125f);
    // Ids without a texture answer 1, the scale of an image that fills its texture.
    EXPECT_FLOAT_EQ(Texture_GetUScale(-1), 1.0f);
    EXPECT_FLOAT_EQ(Texture_GetVScale(77), 1.0f);
}

TEST_F(TextureTableTest, EmptyTexturesMapTheSurfaceFormats)
{
    // Formats 1 and 2 have their own pixel formats; the others tried here, a negative one
    // included, fall back to 6.
    const struct
    {
        int32_t format;
        int32_t pixelFormat;
    } cases[] = {{1, kGPUTextureFormatSurface1}, {2, kGPUTextureFormatSurface2}, {0, 6}, {4, 6}, {-3, 6}};
    for (const auto& c : cases)
    {
        const int32_t id = Texture_CreateEmpty(2, 2, false, false, c.format);
        EXPECT_EQ(Texture_GetObject(id)->pixelFormat, c.pixelFormat) << c.format;
    }
}

TEST_F(TextureTableTest, PixelsOfExactlyTheRawSizeTakeTheRawPath)
{
    // Raw pixels that happen to start like a PNG.
    Bytes pixels(4 * 2 * 4, 0x55);
    // The size decides before the content does: 4 x 2 x 4 = 32 bytes is exactly the raw size, so
    // these bytes stay pixels despite the signature in the first two of them.
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::memcpy(pixels.data(), signature, sizeof(signature));
    const int32_t id = Texture_CreateFromPixels(4, 2, pixels.data(), uint32_t(pixels.size()));
    GPUTexture* texture = Texture_GetObject(id);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->blob, nullptr);
    ASSERT_NE(texture->pixels, nullptr);
    EXPECT_EQ(Bytes(texture->pixels, texture->pixels + pixels.size()), pixels);
    EXPECT_EQ(Texture_GetSlot(id)->width, 4);

    // The same image as a real PNG cannot be mistaken for raw data, as its signature, header chunk
    // and end chunk alone take 8 + 25 + 12 = 45 bytes, more than 32.
    Bytes png;
    ASSERT_TRUE(GameDataPng_Encode(pixels.data(), 4, 2, &png));
    const int32_t encoded = Texture_CreateFromPixels(4, 2, png.data(), uint32_t(png.size()));
    GPUTexture* fromPng = Texture_GetObject(encoded);
    // The blob is the caller's own pointer and not a copy, so the encoded bytes must stay alive
    // for as long as the texture may still decode them.
    EXPECT_EQ(fromPng->blob, png.data());
    EXPECT_EQ(fromPng->width, 4);
    EXPECT_EQ(fromPng->height, 2);
}

TEST_F(TextureTableTest, FileDataKeepsFullResolutionUnlessItsFlagSaysScalable)
{
    const Bytes pixels(3 * 5 * 4, 0x80);
    Bytes png;
    ASSERT_TRUE(GameDataPng_Encode(pixels.data(), 3, 5, &png));
    const int32_t plain = Texture_CreateFromFileData(png.data(), uint32_t(png.size()));
    // The last argument of 1 marks the image as scalable, which leaves the full-resolution flag
    // clear; the plain creator sets it.
    const int32_t scalable = Texture_CreateFromFileDataExt(png.data(), uint32_t(png.size()), 0, 1);
    EXPECT_NE(Texture_GetObject(plain)->flags & kGPUTextureFlagFullRes, 0u);
    EXPECT_EQ(Texture_GetObject(scalable)->flags & kGPUTextureFlagFullRes, 0u);
    const TextureSlot* slot = Texture_GetSlot(scalable);
    EXPECT_EQ(slot->width, 3);
    EXPECT_EQ(slot->height, 5);
    // One texel is 1/3 wide and 1/5 high; the unequal sides would expose a swap of the two.
    EXPECT_FLOAT_EQ(slot->texelWidth, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(slot->texelHeight, 0.2f);
}

TEST_F(TextureTableTest, DataThatIsNoImageStillGetsAnIdWithoutSize)
{
    const Bytes junk = {'n', 'o', 'p', 'e', 1, 2, 3};
    const int32_t id = Texture_CreateFromFileData(junk.data(), uint32_t(junk.size()));
    ASSERT_TRUE(Texture_Exists(id));
    EXPECT_EQ(Texture_GetSlot(id)->width, 0);
    // A width of 0 gives a texel width of 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(Texture_GetSlot(id)->texelWidth, 0.0f);
    const int32_t none = Texture_CreateFromFileData(nullptr, 0);
    EXPECT_TRUE(Texture_Exists(none));
}

TEST_F(TextureTableTest, AlphaBecomesWhiteWithCoverage)
{
    const Bytes coverage = {0, 64, 128, 255, 1, 2};
    const int32_t id = Texture_CreateFromAlpha(3, 2, coverage.data());
    GPUTexture* texture = Texture_GetObject(id);
    ASSERT_NE(texture, nullptr);
    for (size_t i = 0; i < coverage.size(); ++i)
    {
        // Copying the four bytes out avoids reading a byte buffer through a uint32_t pointer.
        // Coverage 64 gives 0x40FFFFFF, and coverage 0 still keeps white in its colour bytes.
        uint32_t texel = 0;
        std::memcpy(&texel, texture->pixels + i * 4, 4);
        EXPECT_EQ(texel, 0x00FFFFFFu | (uint32_t(coverage[i]) << 24)) << i;
    }
}

TEST_F(TextureTableTest, AlphaFailuresGiveMinusOneAndLeaveNoId)
{
    const Bytes coverage(16, 0xFF);
    EXPECT_EQ(Texture_CreateFromAlpha(0, 4, coverage.data()), kNoTextureId);
    EXPECT_EQ(Texture_CreateFromAlpha(4, -1, coverage.data()), kNoTextureId);
    EXPECT_EQ(Texture_CreateFromAlpha(2, 2, nullptr), kNoTextureId);
    // The refused calls must not use up an id either.
    EXPECT_EQ(Texture_Count(), 0);
}

TEST_F(TextureTableTest, ExistingGPUTexturesUseTheGivenSize)
{
    GPUTexture* texture = GPUTexture_CreateEmpty(8, 8, 0, 0, kGPUTextureFormatRGBA8);
    // The size passed in wins over the texture's own 8 x 8, hence a texel width of 1/16 and not
    // 1/8.
    const int32_t id = Texture_AddGPUTexture(texture, 16, 4);
    EXPECT_EQ(Texture_GetObject(id), texture);
    EXPECT_EQ(texture->textureId, id);
    EXPECT_FLOAT_EQ(Texture_GetSlot(id)->texelWidth, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(Texture_GetUScale(id), 1.0f);
}

TEST_F(TextureTableTest, ResetForgetsIdsWithoutTouchingTextures)
{
    const int32_t id = Empty();
    // Taken before the reset, because afterwards no id leads to the record. The table no longer
    // knows it, so the test has to destroy it itself.
    GPUTexture* texture = Texture_GetObject(id);
    Texture_ResetTable();
    EXPECT_FALSE(Texture_Exists(id));
    EXPECT_EQ(Texture_Count(), 0);
    EXPECT_EQ(texture->width, 4) << "the record is still alive";
    GPUTexture_Destroy(texture);
}

TEST_F(TextureTableTest, GameDataPagesAreCreatedThroughTheServices)
{
    // A copy of the current services, put back at the end so that the wiring done here does not
    // reach later tests.
    const GameDataTextureServices saved = GameData_TextureServices();
    Wire_GameDataTextureServices();
    ASSERT_NE(GameData_TextureServices().createTexture, nullptr);
    ASSERT_NE(GameData_TextureServices().setTextureValue, nullptr);
    const Bytes pixels(2 * 2 * 4, 0x10);
    Bytes png;
    ASSERT_TRUE(GameDataPng_Encode(pixels.data(), 2, 2, &png));
    const int32_t id = GameData_TextureServices().createTexture(png.data(), uint32_t(png.size()), 1);
    ASSERT_TRUE(Texture_Exists(id));
    GPUTexture* texture = Texture_GetObject(id);
    EXPECT_EQ(texture->flags & kGPUTextureFlagFullRes, 0u);
    // Setting the value stores it in the record and also asks for mipmaps.
    GameData_TextureServices().setTextureValue(id, 7);
    EXPECT_EQ(texture->creatorValue, 7);
    EXPECT_NE(texture->flags & kGPUTextureFlagWantsMipmaps, 0u);
    // An id without a texture must be ignored; the check is that the call returns.
    GameData_TextureServices().setTextureValue(99, 7);
    GameData_SetTextureServices(&saved);
}

} // namespace

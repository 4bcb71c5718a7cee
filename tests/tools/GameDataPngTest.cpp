// PNG encoding of the game-data writer: what it writes decodes back to the
// same pixels through the runner's decoder, and bad input writes nothing.
#include "tools/gamedata/GameDataPng.h"

#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

std::vector<uint8_t> Decode(const std::vector<uint8_t>& png, int* width, int* height)
{
    uint8_t* pixels = PNG_Decode(png.data(), int(png.size()), width, height, false);
    std::vector<uint8_t> out;
    if (pixels != nullptr)
        out.assign(pixels, pixels + size_t(*width) * size_t(*height) * 4);
    PNG_Free(pixels);
    return out;
}

TEST(GameDataPng, EncodedPixelsDecodeToTheSameBytes)
{
    // 3 x 2, every byte different, alpha included; an odd width tests the row stride.
    std::vector<uint8_t> rgba(3 * 2 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 11 + 3);
    std::vector<uint8_t> png;
    ASSERT_TRUE(GameDataPng_Encode(rgba.data(), 3, 2, &png));
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    int width = 0, height = 0;
    EXPECT_EQ(Decode(png, &width, &height), rgba);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
}

TEST(GameDataPng, PixelWordsKeepRedInTheLowestByte)
{
    const uint32_t words[] = {0xFF0000FFu, 0x8000FF00u, 0x00FF0000u, 0x12345678u};
    std::vector<uint8_t> png;
    ASSERT_TRUE(GameDataPng_EncodeWords(words, 2, 2, &png));
    int width = 0, height = 0;
    const std::vector<uint8_t> decoded = Decode(png, &width, &height);
    const std::vector<uint8_t> expected = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80, 0, 0, 0xFF, 0, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(decoded, expected);
}

TEST(GameDataPng, ALargeImageGrowsTheOutputAcrossManyWrites)
{
    const int side = 300;
    std::vector<uint8_t> rgba(size_t(side) * side * 4);
    uint32_t state = 12345;
    for (uint8_t& byte : rgba) // noise: compresses badly, so many callback writes
    {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    std::vector<uint8_t> png;
    ASSERT_TRUE(GameDataPng_Encode(rgba.data(), side, side, &png));
    int width = 0, height = 0;
    EXPECT_EQ(Decode(png, &width, &height), rgba);
}

TEST(GameDataPng, NothingIsWrittenForBadInput)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    std::vector<uint8_t> png = {9, 9};
    EXPECT_FALSE(GameDataPng_Encode(pixel, 0, 1, &png));
    EXPECT_TRUE(png.empty());
    png = {9};
    EXPECT_FALSE(GameDataPng_Encode(pixel, 1, -1, &png));
    EXPECT_TRUE(png.empty());
    EXPECT_FALSE(GameDataPng_Encode(nullptr, 1, 1, &png));
    EXPECT_FALSE(GameDataPng_EncodeWords(nullptr, 1, 1, &png));
    // Wider than the encoder's limit (1,000,000 pixels a row): its error
    // comes back as false rather than a crash. One row is enough to hit it.
    std::vector<uint8_t> row(size_t(1000001) * 4);
    png = {9};
    EXPECT_FALSE(GameDataPng_Encode(row.data(), 1000001, 1, &png));
    EXPECT_TRUE(png.empty());
}

} // namespace

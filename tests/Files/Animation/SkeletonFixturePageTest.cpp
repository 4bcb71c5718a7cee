// The shared skeleton fixture's page: the PNG decodes to the page size the
// atlas text gives, and each region the atlas cuts from it is wholly of its
// own opaque colour, so a test that sees a colour knows which region drew.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Animation/SkeletonKit.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "support/SkeletonFixture.h"

namespace
{

// Decodes the fixture's page image, parses its atlas text and checks the two against each other.
// SetUp leaves the pixels, their size and the atlas in shared members; one test compares the page
// sizes, another walks every pixel. WordAt packs a pixel into one word so it can be compared with
// the colour constants. The last test uses none of that state: it checks the names and contents of
// the file list.
struct RegionCase
{
    const char* name;
    uint32_t colour;
};

// Joins the four bytes lowest first, whatever the host's byte order: 0x11, 0x22, 0x33, 0x44 give
// 0x44332211. The caller must keep x and y inside the image.
uint32_t WordAt(const uint8_t* rgba, int32_t width, int32_t x, int32_t y)
{
    const uint8_t* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
    // Each byte is widened before its shift, as a plain byte would promote to a signed int and
    // 0x80 or more shifted by 24 would reach its sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class SkeletonFixturePage : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        png = SkeletonFixture_PagePng();
        ASSERT_FALSE(png.empty());
        pixels = PNG_Decode(png.data(), int(png.size()), &width, &height, false);
        ASSERT_NE(pixels, nullptr);
        const char* text = SkeletonFixture_AtlasText();
        atlas = SkelAtlas_Create(text, strlen(text), "", nullptr);
        ASSERT_NE(atlas, nullptr) << SkelKit_LastError();
    }
    // googletest runs this even when an assertion in SetUp fails, and the members not yet reached
    // then still hold their initial values.
    void TearDown() override
    {
        SkelAtlas_Dispose(atlas);
        PNG_Free();
        SkelKit_ResetErrors();
    }

    std::vector<uint8_t> png;
    uint8_t* pixels = nullptr;
    int width = -1, height = -1;
    SkelAtlas* atlas = nullptr;
};

TEST_F(SkeletonFixturePage, DecodesToTheAtlasPageSize)
{
    ASSERT_EQ(atlas->pages.size(), 1u);
    EXPECT_EQ(std::string(atlas->pages[0]->name.c_str()), kSkeletonFixturePageName);
    EXPECT_EQ(width, atlas->pages[0]->width);
    EXPECT_EQ(height, atlas->pages[0]->height);
    EXPECT_EQ(width, kSkeletonFixturePageWidth);
    EXPECT_EQ(height, kSkeletonFixturePageHeight);
}

TEST_F(SkeletonFixturePage, EachRegionIsWhollyItsColourAndTheRestIsClear)
{
    const RegionCase cases[] = {{"red", kSkeletonFixtureRed}, {"blue", kSkeletonFixtureBlue}};
    int32_t covered = 0;
    for (const RegionCase& c : cases)
    {
        const SkelAtlasRegion* region = SkelAtlas_FindRegion(atlas, c.name);
        ASSERT_NE(region, nullptr) << c.name;
        // Checked before the loops so that they stay within the right and bottom edges of the
        // decoded pixels.
        ASSERT_LE(region->x + region->width, width) << c.name;
        ASSERT_LE(region->y + region->height, height) << c.name;
        for (int32_t y = region->y; y < region->y + region->height; ++y)
            for (int32_t x = region->x; x < region->x + region->width; ++x)
                ASSERT_EQ(WordAt(pixels, width, x, y), c.colour) << c.name << " at " << x << ", " << y;
        covered += region->width * region->height;
    }
    int32_t clear = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            clear += WordAt(pixels, width, x, y) == 0u ? 1 : 0;
    // A stray coloured pixel outside both regions is in neither count and leaves the sum one
    // short; overlapping regions would count their shared pixels twice.
    EXPECT_EQ(clear + covered, width * height);
}

TEST(SkeletonFixtureFiles, NameTheJsonTheAtlasAndThePage)
{
    const auto files = SkeletonFixture_Files("hero");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].first, "hero.json");
    EXPECT_EQ(files[0].second, SkeletonFixture_SkeletonText());
    EXPECT_EQ(files[1].first, "hero.atlas");
    EXPECT_EQ(files[1].second, SkeletonFixture_AtlasText());
    EXPECT_EQ(files[2].first, kSkeletonFixturePageName);
    const std::vector<uint8_t> png = SkeletonFixture_PagePng();
    // Built from a range because PNG data holds zero bytes, at which a C string would end.
    EXPECT_EQ(files[2].second, std::string(png.begin(), png.end()));
}

} // namespace

/*
 * Supplies the shared skeleton fixture as texts, as raw pixels and as files. The texts come
 * straight from the kit fixture, while the page is painted here from the region table and then
 * encoded, so the table must agree with the atlas text.
 */
#include "support/SkeletonFixture.h"

#include "tests/Files/Animation/SkeletonKitFixture.h"
#include "tools/gamedata/GameDataPng.h"

namespace
{

struct PageRegion
{
    int32_t x, y, width, height;
    uint32_t colour;
};

// The regions as the atlas text places them.
constexpr PageRegion kRegions[] = {{0, 0, 16, 16, kSkeletonFixtureRed}, {16, 8, 16, 16, kSkeletonFixtureBlue}};

} // namespace

const char* SkeletonFixture_SkeletonText()
{
    return skelkit_test::kSkeleton;
}

const char* SkeletonFixture_AtlasText()
{
    return skelkit_test::kAtlas;
}

const char* SkeletonFixture_RigSkeletonText()
{
    return skelkit_test::kRigSkeleton;
}

const char* SkeletonFixture_RigAtlasText()
{
    return skelkit_test::kRigAtlas;
}

std::vector<uint32_t> SkeletonFixture_PagePixels()
{
    // Zero words are fully transparent, which leaves everything outside the regions clear.
    std::vector<uint32_t> pixels(size_t(kSkeletonFixturePageWidth) * kSkeletonFixturePageHeight, 0u);
    for (const PageRegion& region : kRegions)
        for (int32_t y = region.y; y < region.y + region.height; ++y)
            for (int32_t x = region.x; x < region.x + region.width; ++x)
                pixels[size_t(y) * kSkeletonFixturePageWidth + size_t(x)] = region.colour;
    return pixels;
}

std::vector<uint8_t> SkeletonFixture_PagePng()
{
    const std::vector<uint32_t> pixels = SkeletonFixture_PagePixels();
    std::vector<uint8_t> png;
    GameDataPng_EncodeWords(pixels.data(), kSkeletonFixturePageWidth, kSkeletonFixturePageHeight, &png);
    return png;
}

std::vector<std::pair<std::string, std::string>> SkeletonFixture_Files(const std::string& name)
{
    const std::vector<uint8_t> png = SkeletonFixture_PagePng();
    // The PNG is copied by its iterator range, because its zero bytes would cut short a copy made
    // from a C string.
    return {{name + ".json", SkeletonFixture_SkeletonText()},
            {name + ".atlas", SkeletonFixture_AtlasText()},
            {kSkeletonFixturePageName, std::string(png.begin(), png.end())}};
}

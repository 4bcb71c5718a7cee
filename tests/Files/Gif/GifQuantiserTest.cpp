// The GIF writer's quantiser: the reserved colours, a learned colour, the
// sorted map and its search, on frames above and below 3000 pixels.
#include <gtest/gtest.h>

#include "Files/Gif/GifQuantiser.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

using Rgb = std::array<uint8_t, 3>;

// `count` RGBA pixels cycling through the colours in runs of `run`.
std::vector<uint8_t> Stripes(int64_t count, const std::vector<Rgb>& colours, int64_t run)
{
    std::vector<uint8_t> rgba(size_t(count) * 4);
    for (int64_t i = 0; i < count; ++i)
    {
        const Rgb& c = colours[size_t((i / run) % int64_t(colours.size()))];
        rgba[size_t(i) * 4 + 0] = c[0];
        rgba[size_t(i) * 4 + 1] = c[1];
        rgba[size_t(i) * 4 + 2] = c[2];
        rgba[size_t(i) * 4 + 3] = 0xFF;
    }
    return rgba;
}

Rgb Mapped(const GifQuantiser& q, const Rgb& c)
{
    Rgb out{};
    q.ColourAt(q.Find(c[0], c[1], c[2]), out.data());
    return out;
}

// Frames under 3000 pixels have fewer than 100 samples (a decay interval of
// 0 in the published arithmetic); they must learn like the larger ones.
TEST(GifQuantiser, ReservedAndLearnedColoursComeBackExactly)
{
    const Rgb background{200, 40, 90};
    const Rgb other{30, 160, 220};
    const std::vector<Rgb> colours = {background, {0, 0, 0}, {255, 255, 255}, other};
    for (int64_t count : {int64_t(kGifQuantiserMinPixels), int64_t(2999), int64_t(3000), int64_t(64 * 64)})
    {
        const std::vector<uint8_t> rgba = Stripes(count, colours, 7);
        const auto q = std::make_unique<GifQuantiser>(rgba.data(), count);
        for (const Rgb& c : colours)
            EXPECT_EQ(Mapped(*q, c), c) << count << " pixels, colour " << int(c[0]) << "," << int(c[1]) << ","
                                        << int(c[2]);
    }
}

TEST(GifQuantiser, MapIsSortedByGreenAndTheSearchFindsTheNearestEntry)
{
    const std::vector<Rgb> colours = {{10, 20, 30}, {250, 128, 5}, {90, 200, 60}, {5, 60, 250}};
    const std::vector<uint8_t> rgba = Stripes(4096, colours, 1);
    const auto q = std::make_unique<GifQuantiser>(rgba.data(), 4096);
    std::vector<Rgb> map(kGifQuantiserColours);
    for (int i = 0; i < kGifQuantiserColours; ++i)
        q->ColourAt(i, map[size_t(i)].data());
    for (int i = 1; i < kGifQuantiserColours; ++i)
        ASSERT_LE(map[size_t(i - 1)][1], map[size_t(i)][1]) << i;
    // Every query, including greens between the map's runs, finds an entry
    // at the smallest distance of the whole map.
    for (int g = 0; g < 256; g += 5)
    {
        const Rgb query{uint8_t((g * 7) % 256), uint8_t(g), uint8_t((g * 13) % 256)};
        int best = 1000;
        for (const Rgb& m : map)
            best = std::min(best, std::abs(m[0] - query[0]) + std::abs(m[1] - query[1]) + std::abs(m[2] - query[2]));
        const Rgb found = map[size_t(q->Find(query[0], query[1], query[2]))];
        EXPECT_EQ(std::abs(found[0] - query[0]) + std::abs(found[1] - query[1]) + std::abs(found[2] - query[2]), best)
            << g;
    }
}

} // namespace

// Rasterising a surface into a GIF frame, with the fixed palette or the
// quantiser.
#include "Files/Gif/GifFrame.h"

#include "Files/Gif/GifEncoder.h"
#include "Files/Gif/GifQuantiser.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

constexpr size_t kBytesPerPixel = 4;

// The surface pixel under raster position (k, j), or null outside it.
const uint8_t* SourcePixel(const GifSurfacePixels& surface, const GifFrameArea& area, int32_t k, int32_t j)
{
    // Widened to 64 bits before adding, so a large offset cannot overflow; negative results are
    // rejected before the casts to size_t below.
    const int64_t sx = int64_t(area.x) + k;
    const int64_t sy = int64_t(area.y) + j;
    if (sx < 0 || sy < 0 || sx >= surface.width || sy >= surface.height)
        return nullptr;
    // Rows are packed without padding: on a surface 10 wide, (3, 2) starts at byte (2 x 10 + 3) x
    // 4 = 92.
    return surface.rgba + (size_t(sy) * size_t(surface.width) + size_t(sx)) * kBytesPerPixel;
}

size_t PixelCount(const GifFrameArea& area)
{
    return size_t(area.width) * size_t(area.height);
}

// Lets unique_ptr release a calloc block with free, since delete would not match it.
struct FreeBlock
{
    void operator()(uint8_t* block) const { std::free(block); }
};

} // namespace

uint8_t* GifFrame_FixedRaster(const GifSurfacePixels& surface, const GifFrameArea& area, uint8_t background)
{
    auto* raster = static_cast<uint8_t*>(std::malloc(PixelCount(area)));
    if (raster == nullptr)
        return nullptr;
    // Filled first because the loop skips positions off the surface.
    std::memset(raster, background, PixelCount(area));
    for (int32_t j = 0; j < area.height; ++j)
    {
        uint8_t* row = raster + size_t(j) * size_t(area.width);
        for (int32_t k = 0; k < area.width; ++k)
        {
            // Alpha is ignored: (200, 100, 50) gives 192 + 12 + 0 = 204.
            const uint8_t* p = SourcePixel(surface, area, k, j);
            if (p != nullptr)
                row[k] = GifFixedIndex(p[0], p[1], p[2]);
        }
    }
    return raster;
}

uint8_t* GifFrame_QuantisedRaster(const GifSurfacePixels& surface, const GifFrameArea& area, uint8_t (*map)[3])
{
    const size_t count = PixelCount(area);
    // The frame's own pixels, black where the surface has none.
    std::unique_ptr<uint8_t, FreeBlock> pixels(static_cast<uint8_t*>(std::calloc(count, kBytesPerPixel)));
    auto* raster = static_cast<uint8_t*>(std::malloc(count));
    if (pixels == nullptr || raster == nullptr)
    {
        // Either allocation may have failed alone; free accepts null, and pixels releases its own
        // block.
        std::free(raster);
        return nullptr;
    }
    for (int32_t j = 0; j < area.height; ++j)
        for (int32_t k = 0; k < area.width; ++k)
        {
            // Only the three colour bytes are copied; the fourth stays 0 and the quantiser never
            // reads it.
            const uint8_t* p = SourcePixel(surface, area, k, j);
            if (p != nullptr)
                std::memcpy(pixels.get() + (size_t(j) * size_t(area.width) + size_t(k)) * kBytesPerPixel, p, 3);
        }
    // Construction does all the learning, so the map and Find are ready afterwards.
    const auto quantiser = std::make_unique<GifQuantiser>(pixels.get(), int64_t(count));
    // Entry i keeps its sorted position, the same numbering Find returns, so raster indices match
    // the map.
    for (int i = 0; i < kGifQuantiserColours; ++i)
        quantiser->ColourAt(i, map[i]);
    for (size_t i = 0; i < count; ++i)
    {
        // Reads the copy, so positions off the surface get the entry nearest to black.
        const uint8_t* p = pixels.get() + i * kBytesPerPixel;
        raster[i] = uint8_t(quantiser->Find(p[0], p[1], p[2]));
    }
    return raster;
}

// A GIF frame's raster from a surface's pixels: raster position (k, j) takes
// the surface pixel (x + k, y + j). Rasters come from malloc (giflib frees
// them); null when a block could not be had.
#pragma once

#include <cstdint>

// The surface's pixels: RGBA bytes, top row first.
struct GifSurfacePixels
{
    const uint8_t* rgba;
    int32_t width;
    int32_t height;
};

// The frame's area of the screen and where it starts on the surface.
struct GifFrameArea
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Fixed-palette indices; positions with no surface pixel keep `background`.
uint8_t* GifFrame_FixedRaster(const GifSurfacePixels& surface, const GifFrameArea& area, uint8_t background);

// Indices into a colour map the quantiser learns from the frame (positions
// with no surface pixel count as black), written to `map` as red, green,
// blue. The area holds at least kGifQuantiserMinPixels pixels.
uint8_t* GifFrame_QuantisedRaster(const GifSurfacePixels& surface, const GifFrameArea& area, uint8_t (*map)[3]);

// One picture made by the asset generators: the common currency between the
// generators and the game-data builder that packs them into sprites.
//
// Pixels are row-major, top row first, one 32-bit word a pixel laid out as
// R | G << 8 | B << 16 | A << 24 (so the bytes in memory on a little-endian
// machine read R, G, B, A). Every generator is deterministic: the same call
// gives the same bytes on every run and every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AssetImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> rgba; // width * height pixels
};

constexpr uint32_t AssetImage_Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16) | ((a & 0xFFu) << 24);
}
constexpr uint32_t AssetImage_Red(uint32_t p)
{
    return p & 0xFFu;
}
constexpr uint32_t AssetImage_Green(uint32_t p)
{
    return (p >> 8) & 0xFFu;
}
constexpr uint32_t AssetImage_Blue(uint32_t p)
{
    return (p >> 16) & 0xFFu;
}
constexpr uint32_t AssetImage_Alpha(uint32_t p)
{
    return (p >> 24) & 0xFFu;
}

// A width x height picture filled with one pixel value (transparent black by
// default). Negative sizes give an empty picture.
inline AssetImage AssetImage_Make(int32_t width, int32_t height, uint32_t fill = 0)
{
    AssetImage image;
    if (width <= 0 || height <= 0)
        return image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    return image;
}

// interface settled

// Reads a PNG file back as RGBA bytes, for tests of the PNG writers.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct PngPicture
{
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top row first

    // 0xAABBGGRR of the pixel, as the GL back buffer reads are compared.
    uint32_t Pixel(int x, int y) const
    {
        const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};

inline PngPicture ReadPngFile(const std::string& path)
{
    PngPicture picture;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return picture;
    image.format = PNG_FORMAT_RGBA;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    picture.ok = png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return picture;
}

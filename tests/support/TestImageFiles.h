// Small image files for the tests of run-time images: a picture whose
// columns each have their own colour (so a cut in the wrong place shows),
// encoded as PNG, JPEG or GIF in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assets/ImageEncode.h"
#include "tools/gamedata/GameDataPng.h"

enum class TestImageFormat
{
    Png,
    Jpeg,
    Gif,
};

// The colour of column x (at most 64 columns differ; the pattern repeats).
inline ImageRgb TestImage_ColumnColour(int32_t x)
{
    const int32_t step = x % 64;
    return {uint8_t(step * 4), uint8_t(255 - step * 4), uint8_t(64 + (step % 8) * 16)};
}

// width x height pixels, RGBA, every pixel of column x that column's colour
// and opaque.
inline std::vector<uint8_t> TestImage_Pixels(int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const ImageRgb c = TestImage_ColumnColour(x);
            pixels.insert(pixels.end(), {c.red, c.green, c.blue, 255});
        }
    return pixels;
}

// The encoded file of the pixels (RGBA); a GIF keeps only the colours of
// TestImage_ColumnColour. Empty when the encoder refuses.
inline std::string TestImage_Encode(TestImageFormat format, const std::vector<uint8_t>& rgba, int32_t width,
                                    int32_t height)
{
    std::vector<uint8_t> out;
    if (format == TestImageFormat::Png)
        GameDataPng_Encode(rgba.data(), width, height, &out);
    else if (format == TestImageFormat::Jpeg)
    {
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        ImageEncode_Jpeg(rgb.data(), width, height, 3, JpegEncodeOptions{}, &out);
    }
    else
    {
        GifSpec spec;
        spec.screenWidth = width;
        spec.screenHeight = height;
        for (int32_t i = 0; i < 64; ++i)
            spec.colours.push_back(TestImage_ColumnColour(i));
        GifFrameSpec frame;
        frame.width = width;
        frame.height = height;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                frame.indices.push_back(uint8_t(x % 64));
        spec.frames.push_back(frame);
        ImageEncode_Gif(spec, &out);
    }
    return std::string(out.begin(), out.end());
}

inline std::string TestImage_File(TestImageFormat format, int32_t width, int32_t height)
{
    return TestImage_Encode(format, TestImage_Pixels(width, height), width, height);
}

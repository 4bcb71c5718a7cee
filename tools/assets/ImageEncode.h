// JPEG and GIF encoding in memory, for the tests of the image readers and
// the seeds of their fuzz targets (PNG has GameDataPng_Encode in
// tools/gamedata). Every function is deterministic: the same call gives the
// same bytes.
#pragma once

#include <cstdint>
#include <vector>

struct JpegEncodeOptions
{
    int32_t quality = 90;
    bool progressive = false;
    int32_t restartRows = 0;  // a restart marker every this many MCU rows (0: none)
    int32_t commentBytes = 0; // a comment segment of this many bytes before the image (0: none; at most 65533)
};

// `samples` holds width x height pixels of `components` bytes each: 1 grey,
// 2 two components of no colour space, 3 red, green, blue, 4 CMYK (stored as
// they are, with an Adobe marker).
// False, with `out` empty, for a bad size or component count.
bool ImageEncode_Jpeg(const uint8_t* samples, int32_t width, int32_t height, int32_t components,
                      const JpegEncodeOptions& options, std::vector<uint8_t>* out);

// The same image as two streams: one holding only the coding tables, and an
// abbreviated image that needs them (the form in which several images share
// one set of tables).
bool ImageEncode_JpegWithSharedTables(const uint8_t* samples, int32_t width, int32_t height, int32_t components,
                                      std::vector<uint8_t>* tables, std::vector<uint8_t>* image);

struct ImageRgb
{
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

struct GifFrameSpec
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> indices;       // width x height colour indices, rows from the top
    std::vector<ImageRgb> localColours; // the frame's own map; empty: none
    int32_t transparentIndex = -1;      // 0..255: a graphics control block names it
    bool interlaced = false;
};

struct GifSpec
{
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    std::vector<ImageRgb> colours; // the global map; empty: none
    std::vector<GifFrameSpec> frames;
};

// Colour maps are padded with black to a power of two (at least 2 entries);
// each frame's indices are limited by giflib to its map's size. False, with
// `out` empty, when giflib refuses the description (such as a frame without
// any colour map).
bool ImageEncode_Gif(const GifSpec& spec, std::vector<uint8_t>* out);

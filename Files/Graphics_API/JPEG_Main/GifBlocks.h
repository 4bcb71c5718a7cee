// A walk over the block structure of a GIF, the way giflib reads it, that
// adds up the pixels giflib will allocate for it: the logical screen and
// every image. ReadGIF refuses files whose totals are over its limit before
// giflib allocates anything of their size.
#pragma once

#include <cstddef>
#include <cstdint>

struct GifAreas
{
    uint64_t screen; // logical screen width x height
    uint64_t images; // the sum of width x height over every image descriptor
};

// Reads no byte outside [data, data + length). The walk stops at the
// trailer, at a block giflib would refuse, or where the data ends; what it
// saw up to there is counted (giflib fails at the same place).
GifAreas GifBlocks_Areas(const uint8_t* data, size_t length);

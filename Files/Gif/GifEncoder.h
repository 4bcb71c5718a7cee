// The GIF writer's side of giflib: an encoder whose output goes through a
// write callback into an engine buffer, frames kept as giflib's saved images
// until the whole animation is encoded, and the fixed 3-3-2 palette.
//
// giflib is C: nothing here lets an exception out of a callback it calls.
#pragma once

#include <cstdint>

struct GifFileType;

constexpr int kGifPaletteSize = 256;
// Screen sizes are 16-bit words in the file.
constexpr int32_t kGifMaxSide = 65535;

// The fixed palette's index of an 8-bit colour: 3 bits of red, 3 of green,
// 2 of blue.
inline uint8_t GifFixedIndex(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint8_t((red >> 5) << 5 | (green >> 5) << 2 | (blue >> 6));
}

// An encoder writing into the engine buffer `bufferIndex`, with the screen
// size, colour resolution 8, the fixed palette as global map and the
// background index; null when giflib cannot open it.
GifFileType* GifEncoder_Open(int32_t bufferIndex, int width, int height, uint8_t background);
// The engine buffer the encoder writes into.
int32_t GifEncoder_BufferIndex(const GifFileType* gif);

// One frame of the screen's size. `raster` (width x height indices, from
// malloc) is taken over in every case; `localMap` (256 entries of red, green,
// blue) is copied, null meaning the global map applies. Every frame carries
// the looping application extension and a graphics-control extension with
// its delay in hundredths of a second. False when giflib could not keep it.
bool GifEncoder_AddFrame(GifFileType* gif, uint8_t* raster, const uint8_t (*localMap)[3], int delay);

// Writes the whole GIF (header, screen, each frame, trailer) through the
// callback and releases the encoder and its frames, also when it fails. True
// when giflib reported no error. An exception raised while the buffer grew
// inside the callback is held there and thrown from here, after giflib has
// returned and released everything.
bool GifEncoder_Finish(GifFileType* gif);
// Releases the encoder and its frames without writing them.
void GifEncoder_Discard(GifFileType* gif);

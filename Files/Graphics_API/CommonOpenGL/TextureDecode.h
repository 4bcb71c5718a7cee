// Turning encoded images into 32-bit RGBA pixels (bytes red, green, blue,
// alpha; rows top to bottom, packed): PNG through libpng, and the engine's
// own texture-page format "fioq" with its bzip2-packed form "2zoq".
//
// No GL here: the texture layer uploads what these functions return.
// Main thread only; the PNG decoder is one shared instance.
#pragma once

#include <cstdint>

// Pixel format a PNG texture record is given by PNG_ReadInfo.
constexpr int kTexturePixelFormatPNG = 6;

// The global texture scale: a power of two, 1 until the texture-scale
// function sets it. PNG_Decode halves images this many times over (log 2).
extern int g_TextureScale;

// Decodes a PNG into the shared decoder and returns its pixels, or null with
// width and height -1. While a decoder exists (until PNG_Free) its pixels and
// size are returned again without decoding. `halve` shrinks the image by the
// texture scale.
uint8_t* PNG_Decode(const void* bytes, int size, int* outWidth, int* outHeight, bool halve);
// Destroys the shared decoder and its pixels.
void PNG_Free();
// The same for callers that hand back the pixels they were given.
void PNG_Free(uint8_t* pixels);
// Reads only the PNG header: width, height and kTexturePixelFormatPNG.
// False (with nothing written) when the header cannot be read.
bool PNG_ReadInfo(const void* bytes, int size, int* outWidth, int* outHeight, int* outPixelFormat);

// Decodes a "fioq" or "2zoq" blob into pixels of the engine allocator (free
// them with TexturePage_Free), or null for anything that is not a whole,
// sound page. The out values are written only on success.
uint8_t* TexturePage_Decode(const void* bytes, int size, int* outWidth, int* outHeight);
// The 16-bit width and height at bytes 4 and 6 of a page of at least 8 bytes.
void TexturePage_GetSize(const void* bytes, int* outWidth, int* outHeight);
void TexturePage_Free(uint8_t* pixels);

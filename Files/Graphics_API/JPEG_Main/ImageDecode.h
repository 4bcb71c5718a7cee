// JPEG and GIF images in memory (a file read whole, or a download) turned
// into 32-bit pixels: JPEG through libjpeg (API version 62) over a memory
// source, GIF through giflib 5 over a read callback. PNG has its reader in
// Files/Graphics_API/CommonOpenGL/TextureDecode.h.
//
// Both readers return a new block of the engine allocator holding width x
// height pixels, rows from the top, each pixel the bytes red, green, blue,
// alpha; the caller frees it with MemoryManager_Free. Null means the bytes
// gave no image; the out values are written only on success.
//
// Every failure ends in null: no decoder error ends the process or throws,
// and no read goes past the given bytes. Images larger than
// kImageDecodeMaxPixels are refused (with a console line) before anything of
// their size is allocated.
//
// Main thread only.
#pragma once

#include <cstdint>

// ---- Limits and texts -----------------------------------------------------------

// The largest image either reader decodes, in pixels (8192 x 8192). For a GIF
// it bounds the logical screen and, together, every frame giflib would read.
constexpr uint64_t kImageDecodeMaxPixels = 8192ull * 8192ull;
// What libjpeg may allocate for its whole-image buffers (progressive and
// multi-scan images keep every coefficient, 2 bytes a sample): the largest
// image with four full-resolution components fits, with room to spare.
constexpr long kJpegDecoderMaxMemory = 640l * 1024l * 1024l;

constexpr const char* kReadGifErrorText = "ReadGIF :: a GIF error occured\n";
// (limit)
constexpr const char* kReadGifTooLargeFormat = "ReadGIF :: the image holds more than %llu pixels\n";
// (width, height, limit)
constexpr const char* kReadJpegTooLargeFormat = "ReadJPEG :: an image of %u x %u pixels is over the limit of %llu\n";
// (libjpeg's message)
constexpr const char* kReadJpegErrorFormat = "ReadJPEG :: %s\n";
constexpr const char* kReadJpegTruncatedText = "ReadJPEG :: the data ends inside the image\n";

// ---- Readers ----------------------------------------------------------------------

// Decodes a JPEG: 3-component images give (R, G, B, 255), greyscale (v, v,
// v, 255), 4-component (CMYK) images their four bytes as they are; other
// component counts leave the pixels zero. A stream of tables only may come
// first (its tables serve the image after it). A corrupt stream, data that
// ends before the image does, or a header read that suspends gives null.
uint8_t* ReadJPEG(const void* data, int length, int* outWidth, int* outHeight);

// Decodes the first image of a GIF into a picture of its logical screen: the
// image's raster at its offset (clipped), the rest transparent black. Colours
// come from the global colour map, or the image's own map when there is no
// global one; with neither every pixel stays transparent black, and so does a
// raster value past the map. A graphics control block before the image may
// name a transparent index (alpha 0). A GIF that giflib cannot read whole
// (giflib 5.2 counts one without images among them) prints
// kReadGifErrorText and gives null; one that cannot be opened gives null
// quietly.
uint8_t* ReadGIF(const void* data, int length, int* outWidth, int* outHeight);

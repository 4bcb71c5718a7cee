// The runner's built-in image block: u32 count, then count entries {u32 size,
// u32 offset from the block start}, then the images, the first at offset 256.
// Its 18 images, in order: 15 raw images of 64 x 64 (image 0 a plain white
// square, images 1 to 14 the fourteen particle shapes), the 256 x 128 raw
// overlay font (image 15), a 64 x 64 PNG (image 16, the soft square particle
// texture) and a 1920 x 1080 PNG backdrop (image 17).
//
// A raw image is a 16-byte header ("RAW ", u32 width, u32 height, u32 0)
// followed by width x height RGBA pixels. The particle shapes are white in
// every colour channel with the shape in the alpha channel, centred on pixel
// (32, 32).
//
// The pixels are drawn by this runner itself when the block is first asked
// for; the block then lives until the process ends. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct GPUTexture;

constexpr int kEmbeddedImageCount = 18;
// The block's header: the count and one {size, offset} entry per image.
constexpr uint32_t kEmbeddedImageEntrySize = 8;
constexpr uint32_t kEmbeddedImageFirstOffset = 256;
// Every image starts on a multiple of this.
constexpr uint32_t kEmbeddedImageAlignment = 4;

constexpr uint32_t kRawImageHeaderSize = 16;
constexpr char kRawImageMagic[4] = {'R', 'A', 'W', ' '};

// The images by use.
constexpr int kEmbeddedImageWhite = 0;
constexpr int kEmbeddedImageFirstParticleShape = 1; // shape n is image n + 1
constexpr int kParticleShapeCount = 14;
constexpr int kEmbeddedImageOverlayFont = 15;
constexpr int kEmbeddedImageSoftSquare = 16;
constexpr int kEmbeddedImageBackdrop = 17;

constexpr int kParticleImageSize = 64;
constexpr int kParticleImageCentre = 32;

// The overlay font image: one 16 x 16 cell per character code 0..127, 16
// cells to a row, code c at ((c % 16) * 16, (c / 16) * 16); codes 32 to 126
// hold a glyph 10 texels wide and 14 high at (2, 1) in its cell, white and
// opaque on transparent; the other cells are empty.
constexpr int kOverlayFontWidth = 256;
constexpr int kOverlayFontHeight = 128;
constexpr int kOverlayFontCell = 16;
constexpr int kOverlayFontColumns = kOverlayFontWidth / kOverlayFontCell;
constexpr int kOverlayFontFirstGlyph = 32;
constexpr int kOverlayFontLastGlyph = 126;
constexpr int kOverlayFontGlyphX = 2;
constexpr int kOverlayFontGlyphY = 1;
constexpr int kOverlayFontGlyphWidth = 10;
constexpr int kOverlayFontGlyphHeight = 14;

// The pixel glyphs the overlay font is drawn from (the runner's default font
// of newer game data is drawn from them too): 5 columns of 7 rows for codes
// 32 to 126, one byte per column, bit 0 the top row.
constexpr int kPixelGlyphColumns = 5;
constexpr int kPixelGlyphRows = 7;
// The columns of a code's glyph; null outside 32 to 126.
const uint8_t* EmbeddedImages_GlyphColumns(int code);

// The block, made on first use.
const uint8_t* EmbeddedImageBlock_Get();
size_t EmbeddedImageBlock_GetSize();

// Registers the block whose images the operations below read, and sums the
// sizes of its images.
void EmbeddedImages_Register(const uint8_t* block);
int EmbeddedImages_GetCount();
uint32_t EmbeddedImages_GetTotalSize();

// Image `index` of the registered block; null / 0 for an index outside it.
const uint8_t* EmbeddedImage_GetData(int index);
uint32_t EmbeddedImage_GetSize(int index);
// Whether `address` lies inside one of the registered block's images.
bool EmbeddedImage_Contains(const void* address);
// A texture of image `index`; null for an index outside the block.
GPUTexture* EmbeddedImage_CreateTexture(int index);

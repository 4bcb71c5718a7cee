// The glyph cache of fonts made from font files: one square RGBA texture per
// font cut into equal cells. A glyph gets pixels the first time it is looked
// up; when every cell is taken, the cell assigned longest ago is given to the
// new glyph, whether or not it was used since, and its old glyph is marked
// not rendered so the next lookup renders it again.
//
// The cell list runs from the head (assigned most recently) to the tail
// (assigned longest ago). Stamps record the frame of a cell's last use and
// never move a cell in the list.
//
// Every write of a glyph's pixels stays inside its cell, and every cell lies
// inside the texture.
//
// Main thread only.
#pragma once

#include <cstdint>

struct FontGlyphInfo;
struct GPUTexture;
struct FT_FaceRec_;

// The side a cache texture starts from before it is fitted to the face.
constexpr int32_t kFontCacheStartSide = 1024;
// Space kept around every cell (and at the texture's edges).
constexpr int32_t kFontCachePadding = 2;
// Cache texels that hold no glyph pixels: white, fully transparent.
constexpr uint32_t kFontCacheClear = 0x00FFFFFF;

struct FontGlyphCacheCell
{
    FontGlyphCacheCell* next; // toward the tail
    FontGlyphCacheCell* prev; // toward the head
    FontGlyphInfo* glyph;     // held now; null while free
    int32_t x;                // top-left corner in the cache texture
    int32_t y;
    uint32_t frame; // frame counter of the last use
};

struct FontGlyphCache
{
    FontGlyphCacheCell* head;
    FontGlyphCacheCell* tail;
    GPUTexture* texture;
    FT_FaceRec_* face;
    int32_t textureId;
    int32_t cellCount;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t textureWidth; // always equal to the height
    int32_t textureHeight;
    int32_t paddingX;
    int32_t paddingY;
};

// What sizes a cache: the line height and largest advance in whole pixels,
// the 26.6 glyph-box height the cells are cut for, and the number of codes
// the face maps (plus one for the space entry).
struct FontCacheMetrics
{
    int32_t lineHeight;
    int32_t maxAdvance;
    int32_t boxHeight26_6;
    int32_t entries;
};

struct FontCacheLayout
{
    int32_t side;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t cellCount;
};

// The cache's texture side and cells: the side halves from 1024 while it
// would hold more than four line boxes a code, but never below a side that
// holds one cell; a cell larger than the texture is cut down to fit it.
FontCacheLayout FontCache_Plan(const FontCacheMetrics& metrics);

// Makes the texture (cleared) and lays out the cells, all free. False when
// the texture cannot be made.
bool FontCache_Create(FontGlyphCache* cache, const FontCacheLayout& layout);
// Frees every cell; the texture belongs to the font (its own texture).
void FontCache_FreeCells(FontGlyphCache* cache);

// Gives the glyph the cell assigned longest ago (flushing the vertex batch
// first when that cell was used in `frame`), renders it there and uploads the
// cell. A glyph the face cannot load or render keeps a clear cell.
FontGlyphCacheCell* FontCache_RenderGlyph(FontGlyphCache* cache, FontGlyphInfo* glyph, uint32_t frame,
                                          bool antialias);

// The pixels FreeType rendered, as the copy into a cell reads them.
struct FontGlyphBitmap
{
    const uint8_t* buffer;
    int32_t rows;
    int32_t width; // pixels
    int32_t pitch; // bytes from one row to the next; negative flows upward
    int32_t pixelMode;
};
// Copies the bitmap into the cell from row `top`, white texels with the
// bitmap's coverage as alpha, clipped to the cell.
void FontCache_CopyBitmap(FontGlyphCache* cache, const FontGlyphCacheCell& cell, const FontGlyphBitmap& bitmap,
                          int32_t top);

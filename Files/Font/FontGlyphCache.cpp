// The glyph cache: sizing, the cell list, rendering a glyph into a cell.
// FreeType is only called here and in FontFile.cpp; no engine code runs
// inside a FreeType call, so nothing can unwind through its frames.
#include "Files/Font/FontGlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "Files/Font/Font.h"
#include "Files/Font/FontRuntime.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/MemoryManager.h"

namespace
{

// Fits a square texture to a face, cuts it into equal cells and keeps them in a list ordered by
// assignment, so the tail is the next cell to hand out. Planning comes first, then creation, then
// a render call for each glyph that needs pixels. Rendering takes the tail cell, detaches its old
// glyph, clears it, lets FreeType draw and copies the bitmap in. Texels change in the texture's
// memory first and are then uploaded one cell at a time.
constexpr int32_t kTexelBytes = 4;
// Texture_CreateEmpty's format code for 32-bit RGBA, as fonts pass it.
constexpr int32_t kCacheTextureFormat = 4;
constexpr uint8_t kOpaque = 255;
constexpr uint8_t kWhite = 255;
// Grey levels of the 2-bit and 4-bit modes are scaled by these.
constexpr int32_t kGrey2Scale = 63;
constexpr int32_t kGrey4Scale = 7;
// A cache holds about this many line boxes for every code the face maps.
constexpr int64_t kBoxesPerCode = 4;
// The cell height is 9/8 of the face's line height.
constexpr int32_t kCellHeightNumerator = 9;
constexpr int32_t kCellHeightDenominator = 8;

// Counts columns times rows, each cell taking its own size plus one padding. For side 256 and
// cells of 20 by 23, inner is 252, so 252 / 22 = 11 columns and 252 / 25 = 10 rows give 110 cells.
int32_t LimitedCells(int32_t side, int32_t cellWidth, int32_t cellHeight)
{
    const int32_t inner = side - 2 * kFontCachePadding;
    return (inner / (cellWidth + kFontCachePadding)) * (inner / (cellHeight + kFontCachePadding));
}

bool HoldsOneCell(int32_t side, int32_t cellWidth, int32_t cellHeight)
{
    return LimitedCells(side, cellWidth, cellHeight) >= 1;
}

uint8_t* CellRow(FontGlyphCache* cache, const FontGlyphCacheCell& cell, int32_t row)
{
    // The stride uses the texture's real width, because FontCache_Create accepts a texture wider
    // than the planned side.
    const size_t stride = size_t(cache->texture->width) * kTexelBytes;
    return cache->texture->pixels + size_t(cell.y + row) * stride + size_t(cell.x) * kTexelBytes;
}

void ClearCell(FontGlyphCache* cache, const FontGlyphCacheCell& cell)
{
    for (int32_t row = 0; row < cache->cellHeight; ++row)
    {
        auto* texels = reinterpret_cast<uint32_t*>(CellRow(cache, cell, row));
        std::fill(texels, texels + cache->cellWidth, kFontCacheClear);
    }
}

// The coverage of pixel `column` of a bitmap row.
uint8_t Coverage(const uint8_t* row, int32_t column, int32_t pixelMode)
{
    switch (pixelMode)
    {
    case FT_PIXEL_MODE_MONO:
        // The leftmost pixel is the highest bit: column 10 reads byte 1 with mask 0x20.
        return (row[column >> 3] & (0x80 >> (column & 7))) != 0 ? kOpaque : 0;
    case FT_PIXEL_MODE_GRAY2:
        return uint8_t(((row[column >> 2] >> (6 - 2 * (column & 3))) & 3) * kGrey2Scale);
    case FT_PIXEL_MODE_GRAY4:
        return uint8_t(((row[column >> 1] >> (4 - 4 * (column & 1))) & 15) * kGrey4Scale);
    default: // 8-bit grey, and subpixel rows byte by byte
        return row[column];
    }
}

// Pixels of a row that fit in `bytes` bytes of the mode; -1 for modes whose
// rows are left transparent.
int32_t PixelsInBytes(int32_t bytes, int32_t pixelMode)
{
    switch (pixelMode)
    {
    case FT_PIXEL_MODE_MONO:
        return bytes * 8;
    case FT_PIXEL_MODE_GRAY2:
        return bytes * 4;
    case FT_PIXEL_MODE_GRAY4:
        return bytes * 2;
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V:
        return bytes;
    default:
        return -1;
    }
}

void MoveToHead(FontGlyphCache* cache, FontGlyphCacheCell* cell)
{
    // This return also covers a list of one cell; past it the cell is sure to have a prev.
    if (cache->head == cell)
        return;
    cell->prev->next = cell->next;
    if (cell->next != nullptr)
        cell->next->prev = cell->prev;
    else
        cache->tail = cell->prev;
    cell->prev = nullptr;
    cell->next = cache->head;
    cache->head->prev = cell;
    cache->head = cell;
}

// Turns 26.6 fixed point into whole pixels, rounding up: 64 gives 1 and 65 gives 2.
int32_t Px(FT_Pos value)
{
    return static_cast<int32_t>((value + 63) >> 6);
}

// Loads and renders the glyph of `glyph`'s code, sets its record from the
// result and copies the pixels into the cell. False when FreeType failed.
bool RenderIntoCell(FontGlyphCache* cache, const FontGlyphCacheCell& cell, FontGlyphInfo* glyph, bool antialias)
{
    FT_Face face = cache->face;
    // A code the face does not map gets index 0, FreeType's missing glyph. Both failure returns
    // come before the record is written, so its old sizes stay.
    if (face == nullptr || FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph->code), FT_LOAD_DEFAULT) != 0)
        return false;
    if (FT_Render_Glyph(face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    // Rows from the line's top down to the glyph's first row. An ascender of 1280 and a bearing of
    // 896 leave 384, so top is 6; a bitmap of 14 rows then makes the height 20. A glyph rising
    // above the ascender starts at row 0.
    const int32_t top = std::max(0, Px(face->size->metrics.ascender - slot->metrics.horiBearingY));
    glyph->width = static_cast<int16_t>(slot->bitmap.width);
    glyph->height = static_cast<int16_t>(top + int32_t(slot->bitmap.rows));
    glyph->shift = static_cast<int16_t>(Px(slot->metrics.horiAdvance));
    glyph->offset = static_cast<int16_t>(Px(slot->metrics.horiBearingX));
    const FontGlyphBitmap bitmap = {slot->bitmap.buffer, int32_t(slot->bitmap.rows), int32_t(slot->bitmap.width),
                                    slot->bitmap.pitch, slot->bitmap.pixel_mode};
    // The bitmap belongs to the face's slot, which the next load overwrites, so it is copied at
    // once.
    FontCache_CopyBitmap(cache, cell, bitmap, top);
    return true;
}

} // namespace

FontCacheLayout FontCache_Plan(const FontCacheMetrics& metrics)
{
    FontCacheLayout layout = {};
    layout.cellWidth = std::max(1, metrics.maxAdvance);
    // A box height of 1280 (20 pixels) becomes 1440, or 22.5 pixels, and rounds up to 23.
    layout.cellHeight = std::max(1, Px(kCellHeightNumerator * int64_t(metrics.boxHeight26_6) / kCellHeightDenominator));
    const int64_t box = int64_t(metrics.lineHeight + 2 * kFontCachePadding) * (metrics.maxAdvance + 2 * kFontCachePadding);
    const int64_t wanted = kBoxesPerCode * metrics.entries;
    int32_t side = kFontCacheStartSide;
    // With line height and advance 20, box is 24 * 24 = 576; 100 entries want 400 boxes. Side 1024
    // holds 1820 and 512 holds 455, so both halve; 256 holds 113 and the loop stops there. The
    // test on box also prevents a division by zero.
    while (box > 0 && int64_t(side) * side / box > wanted && HoldsOneCell(side / 2, layout.cellWidth, layout.cellHeight))
        side /= 2;
    layout.side = side;
    // A cell never reaches past the texture's padding.
    layout.cellWidth = std::min(layout.cellWidth, side - 2 * kFontCachePadding);
    layout.cellHeight = std::min(layout.cellHeight, side - 2 * kFontCachePadding);
    const int32_t capacity = LimitedCells(side, layout.cellWidth, layout.cellHeight);
    // A cell cut down to the texture's inner size counts as 0 in LimitedCells, because that adds
    // padding to it, so the minimum of 1 keeps it usable.
    layout.cellCount = std::max(1, metrics.entries < capacity ? metrics.entries : capacity);
    return layout;
}

// The cell list must be empty on entry, since new cells are appended at the tail. Nothing in the
// cache is set until the texture has passed its checks, so a failure leaves it as it was.
bool FontCache_Create(FontGlyphCache* cache, const FontCacheLayout& layout)
{
    const int32_t id = Texture_CreateEmpty(layout.side, layout.side, false, false, kCacheTextureFormat);
    GPUTexture* texture = Texture_GetObject(id);
    if (texture == nullptr || texture->pixels == nullptr || texture->width < layout.side ||
        texture->height < layout.side)
    {
        Texture_Delete(id);
        return false;
    }
    auto* texels = reinterpret_cast<uint32_t*>(texture->pixels);
    std::fill(texels, texels + size_t(texture->width) * size_t(texture->height), kFontCacheClear);
    cache->texture = texture;
    cache->textureId = id;
    cache->textureWidth = layout.side;
    cache->textureHeight = layout.side;
    cache->cellWidth = layout.cellWidth;
    cache->cellHeight = layout.cellHeight;
    cache->paddingX = kFontCachePadding;
    cache->paddingY = kFontCachePadding;
    cache->cellCount = layout.cellCount;
    int32_t x = kFontCachePadding;
    int32_t y = kFontCachePadding;
    for (int32_t i = 0; i < layout.cellCount; ++i)
    {
        auto* cell = static_cast<FontGlyphCacheCell*>(ZK_ALLOC_ZEROED(sizeof(FontGlyphCacheCell)));
        cell->x = x;
        cell->y = y;
        cell->prev = cache->tail;
        if (cache->tail != nullptr)
            cache->tail->next = cell;
        else
            cache->head = cell;
        cache->tail = cell;
        x += layout.cellWidth + kFontCachePadding;
        // Wraps when another cell would cross the right edge. A row takes at least as many cells
        // as LimitedCells counted, so the planned number never runs past the bottom.
        if (x > layout.side - layout.cellWidth)
        {
            x = kFontCachePadding;
            y += layout.cellHeight + kFontCachePadding;
        }
    }
    return true;
}

void FontCache_FreeCells(FontGlyphCache* cache)
{
    FontGlyphCacheCell* cell = cache->head;
    while (cell != nullptr)
    {
        FontGlyphCacheCell* next = cell->next;
        ZK_FREE(cell);
        cell = next;
    }
    cache->head = nullptr;
    cache->tail = nullptr;
    cache->cellCount = 0;
}

void FontCache_CopyBitmap(FontGlyphCache* cache, const FontGlyphCacheCell& cell, const FontGlyphBitmap& bitmap,
                          int32_t top)
{
    // The row's byte count caps the columns, so a width larger than the pitch covers cannot read
    // past the row.
    const int32_t fits = PixelsInBytes(std::abs(bitmap.pitch), bitmap.pixelMode);
    if (bitmap.buffer == nullptr || fits < 0 || top < 0)
        return;
    const int32_t columns = std::min({bitmap.width, fits, cache->cellWidth});
    // Goes negative when top lies below the cell, and then nothing is copied.
    const int32_t rows = std::min(bitmap.rows, cache->cellHeight - top);
    for (int32_t r = 0; r < rows; ++r)
    {
        // With a negative pitch the rows are stored bottom first: of 3 rows, row 0 is read from
        // stored row 2.
        const int32_t stored = bitmap.pitch >= 0 ? r : bitmap.rows - 1 - r;
        const uint8_t* source = bitmap.buffer + ptrdiff_t(stored) * std::abs(bitmap.pitch);
        uint8_t* texel = CellRow(cache, cell, top + r);
        for (int32_t c = 0; c < columns; ++c, texel += kTexelBytes)
        {
            texel[0] = kWhite;
            texel[1] = kWhite;
            texel[2] = kWhite;
            texel[3] = Coverage(source, c, bitmap.pixelMode);
        }
    }
}

FontGlyphCacheCell* FontCache_RenderGlyph(FontGlyphCache* cache, FontGlyphInfo* glyph, uint32_t frame,
                                          bool antialias)
{
    FontGlyphCacheCell* cell = cache->tail;
    if (cell == nullptr)
        return nullptr;
    // Each assigned cell goes to the head, so free cells gather at the tail and are used up before
    // a held one is taken.
    MoveToHead(cache, cell);
    if (cell->glyph != nullptr)
    {
        // Quads queued this frame still sample the old pixels.
        if (cell->frame == frame)
            VertexBatch_Flush();
        cell->glyph->x = kFontGlyphNotRendered;
        cell->glyph->y = kFontGlyphNotRendered;
    }
    // The record gets its position even if rendering then fails. The cell's frame stamp is not set
    // here.
    cell->glyph = glyph;
    glyph->x = static_cast<int16_t>(cell->x);
    glyph->y = static_cast<int16_t>(cell->y);
    ClearCell(cache, *cell);
    RenderIntoCell(cache, *cell, glyph, antialias);
    // Uploads the whole cell, cleared texels included, so nothing of the old glyph remains around
    // a smaller new one.
    GPUTexture_UpdateRegion(cache->texture, cell->x, cell->y, cache->cellWidth, cache->cellHeight);
    return cell;
}

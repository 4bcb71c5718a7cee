// The tilemap renderer: the tileset's texture layout, the batched path that
// writes the visible cells straight into the vertex batch, the per-tile path
// for trimmed page entries, and single cells (draw_tile's core).
#include "Files/Room/LayerDraw.h"

#include "Files/Background/Background.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Room/Layer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kQuadCorners = 4;
constexpr float kRotatedAngle = -90.0f;
constexpr uint32_t kWhiteOpaque = 0xFFFFFFFFu;
// The top byte stays clear here, so an alpha byte can be ORed in later; kWhiteOpaque carries its
// alpha already.
constexpr uint32_t kWhite = 0x00FFFFFFu;
constexpr uint32_t kAlphaShift = 24;

// Texture coordinates of a quad's corners: top-left, top-right, bottom-left,
// bottom-right.
struct QuadUV
{
    float u[kQuadCorners];
    float v[kQuadCorners];
};

// The drawing functions divide by the tile size and take remainders by tileColumns, so the entry
// points check this before any of that arithmetic runs. A zero in one of the three means nothing
// is drawn.
bool TilesetUsable(const CBackgroundImage* tileset)
{
    return tileset->tileWidth > 0 && tileset->tileHeight > 0 && tileset->tileColumns > 0;
}

// The tile a cell index shows at this frame; 0 or less: nothing.
int32_t TileAtFrame(const CBackgroundImage* tileset, uint32_t index, int32_t frame)
{
    // Cell index 0 is the empty cell and is never looked up in the tile table.
    if (index == 0)
        return 0;
    // Each index owns framesPerTile consecutive entries: index 5 with 4 frames per tile at frame 2
    // reads entry 22. The product is taken in 64 bits so that a large index cannot overflow before
    // the range test on the next line.
    const int64_t at = static_cast<int64_t>(index) * tileset->framesPerTile + frame;
    return at < 0 || at > INT32_MAX ? 0 : tileset->GetTileId(static_cast<int32_t>(at));
}

// The tile's rectangle on the texture, mirrored, flipped and rotated as the
// cell's bits say.
QuadUV TileUV(const TilesetDrawInfo& info, int32_t tile, int32_t columns, uint32_t cell)
{
    // Tiles are numbered row by row: with 3 columns, tile 7 sits in column 1 of row 2. The origin
    // already lies past the first border, and the stride includes the borders between neighbours.
    // columns must be above 0.
    float left = info.originX + static_cast<float>(tile % columns) * info.strideX;
    float top = info.originY + static_cast<float>(tile / columns) * info.strideY;
    float right = left + info.tileWidth;
    float bottom = top + info.tileHeight;
    // Mirror and flip swap edges before the rotation is looked at, so a rotated cell turns the
    // already mirrored or flipped picture.
    if ((cell & kTileMirrorBit) != 0)
        std::swap(left, right);
    if ((cell & kTileFlipBit) != 0)
        std::swap(top, bottom);
    if ((cell & kTileRotateBit) == 0)
        return QuadUV{{left, right, left, right}, {top, top, bottom, bottom}};
    // A quarter turn clockwise: the texture's bottom-left corner lands at the quad's top-left, and
    // its top-left corner at the quad's top-right. The positions do not change, only which texture
    // corner each of them gets.
    return QuadUV{{left, left, right, right}, {bottom, top, bottom, top}};
}

// Two triangles (top-left, top-right, bottom-left) and (bottom-left,
// top-right, bottom-right).
void WriteQuad(TexturedVertex* out, float x0, float y0, float x1, float y1, float z, uint32_t colour, const QuadUV& uv)
{
    const float xs[kQuadCorners] = {x0, x1, x0, x1};
    const float ys[kQuadCorners] = {y0, y0, y1, y1};
    // Indices into the corner order that QuadUV uses. Corners 1 and 2 form the shared diagonal and
    // so appear twice, which is why the caller must provide room for six vertices per quad.
    constexpr int kOrder[kQuadVertices] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < kQuadVertices; ++i)
    {
        const int c = kOrder[i];
        out[i] = TexturedVertex{uv.u[c], uv.v[c], colour, xs[c], ys[c], z};
    }
}

// Clips the map to the cells that overlap bounds, then writes their quads in groups into space
// reserved in the vertex batch. Empty cells write nothing, so a reservation may turn out too large
// and its unused tail is handed back at the end.
void DrawBatched(const GfxRect& bounds, const CBackgroundImage& tileset, const TilesetDrawInfo& info,
                 const TilemapElement& element, uint32_t mask, float x, float y, float depth)
{
    const auto tw = static_cast<float>(tileset.tileWidth);
    const auto th = static_cast<float>(tileset.tileHeight);
    const float xi = std::trunc(x);
    const float yi = std::trunc(y);
    const int32_t firstColumn = std::max(0, static_cast<int32_t>((bounds.left - xi) / tw));
    // Adding one tile width before the division makes the end column cover a partly visible tile.
    // With 32-pixel tiles, x at 0 and bounds from 100 to 200, the first column is 3 and the end is
    // 232 / 32 = 7, so columns 3 to 6 are drawn, covering 96 to 224.
    const int32_t endColumn = std::min(element.width, static_cast<int32_t>((bounds.right - xi + tw) / tw));
    const int32_t firstRow = std::max(0, static_cast<int32_t>((bounds.top - yi) / th));
    const int32_t endRow = std::min(element.height, static_cast<int32_t>((bounds.bottom - yi + th) / th));
    if (endColumn <= firstColumn || endRow <= firstRow)
        return;
    const int32_t frame = static_cast<int32_t>(element.frame);
    // A group never asks for more vertices than the batch says it can hold, rounded down to whole
    // quads, but is at least one quad.
    const int32_t groupQuads = std::max(1, VertexBatch_GetMaxVertices() / kQuadVertices);
    // Counts the visible cells not yet passed, the current one included. The loop header lowers
    // it, so cells skipped by continue are counted off too, and it stays an upper bound on the
    // quads still to come.
    int64_t remaining = static_cast<int64_t>(endColumn - firstColumn) * (endRow - firstRow);
    TexturedVertex* out = nullptr;
    int32_t free = 0; // reserved quads not yet written
    for (int32_t row = firstRow; row < endRow; ++row)
    {
        const uint32_t* cells = element.cells + static_cast<size_t>(row) * static_cast<size_t>(element.width);
        for (int32_t column = firstColumn; column < endColumn; ++column, --remaining)
        {
            const uint32_t cell = cells[column];
            const int32_t tile = TileAtFrame(&tileset, cell & mask & kTilemapIndexMask, frame);
            if (tile <= 0)
                continue;
            // Space is reserved only once a cell really needs it, so a view with nothing but empty
            // cells never touches the batch. With 10 cells left and groups of 4, the reservations
            // are at most 4, 4 and 2 quads.
            if (free == 0)
            {
                free = static_cast<int32_t>(std::min<int64_t>(groupQuads, remaining));
                out = static_cast<TexturedVertex*>(VertexBatch_Reserve(kPrimitiveTriangleList, info.texture,
                                                                       kVertexStrideTextured, free * kQuadVertices));
                // Nothing was reserved in this case, so leaving without the closing Unreserve is
                // correct even though free is already set.
                if (out == nullptr)
                    return;
            }
            const float x0 = x + static_cast<float>(column) * tw;
            const float y0 = y + static_cast<float>(row) * th;
            WriteQuad(out, x0, y0, x0 + tw, y0 + th, depth, kWhiteOpaque,
                      TileUV(info, tile, tileset.tileColumns, cell));
            out += kQuadVertices;
            --free;
        }
    }
    // Quads reserved for cells that proved empty were never written; unless they are returned, the
    // batch would draw whatever those vertices hold.
    if (free > 0)
        VertexBatch_Unreserve(free * kQuadVertices);
}

// One tile through the background's general part drawing, transformed so
// that it covers the cell at (x, y).
void DrawTileGeneral(CBackgroundImage& tileset, const TilesetDrawInfo& info, int32_t tile, uint32_t cell, float x,
                     float y, uint32_t colour, float alpha)
{
    const float r = info.pageScaleX;
    const float s = info.pageScaleY;
    // Both scales are divided by below.
    if (r == 0.0f || s == 0.0f)
        return;
    const auto tw = static_cast<float>(tileset.tileWidth);
    const auto th = static_cast<float>(tileset.tileHeight);
    const auto bx = static_cast<float>(tileset.tileBorderX);
    const auto by = static_cast<float>(tileset.tileBorderY);
    const int32_t columns = tileset.tileColumns;
    // The tile's position within the scaled image, border first and then whole strides. With a
    // border of 2, a scale of 0.5 and 32-pixel tiles, column 3 starts at 1 + 3 * (2 + 16) = 55.
    const float left = bx * r + static_cast<float>(tile % columns) * (2.0f * bx * r + tw * r);
    const float top = by * s + static_cast<float>(tile / columns) * (2.0f * by * s + th * s);
    const bool mirror = (cell & kTileMirrorBit) != 0;
    const bool flip = (cell & kTileFlipBit) != 0;
    const bool rotate = (cell & kTileRotateBit) != 0;
    if (!rotate)
    {
        // A negative scale draws the part leftwards or upwards from its anchor, so the anchor
        // moves to the opposite edge to keep the tile inside its cell.
        x += mirror ? tw : 0.0f;
        y += flip ? th : 0.0f;
    }
    else
    {
        // After the quarter turn the part's height runs along x, leftwards from the anchor, and
        // its width runs down y. The anchor therefore moves right by the tile height, unless the
        // flip has already reversed that direction, and a mirrored tile moves down by its width.
        x += flip ? 0.0f : th;
        y += mirror ? tw : 0.0f;
    }
    // Dividing by the page scale undoes the shrinking on the page: a 32-pixel tile stored at scale
    // 0.5 is a 16-pixel part drawn at scale 2, so it still covers 32 pixels.
    tileset.DrawPartGeneral(left, top, tw * r, th * s, x, y, (mirror ? -1.0f : 1.0f) / r, (flip ? -1.0f : 1.0f) / s,
                            rotate ? kRotatedAngle : 0.0f, colour, colour, colour, colour, alpha);
}

// Walks the whole map without clipping to the view, and sends each non-empty cell through
// DrawTileGeneral in plain white at full alpha.
void DrawPerTile(CBackgroundImage& tileset, const TilesetDrawInfo& info, const TilemapElement& element, uint32_t mask,
                 float x, float y)
{
    const auto tw = static_cast<float>(tileset.tileWidth);
    const auto th = static_cast<float>(tileset.tileHeight);
    const int32_t frame = static_cast<int32_t>(element.frame);
    for (int32_t row = 0; row < element.height; ++row)
    {
        const uint32_t* cells = element.cells + static_cast<size_t>(row) * static_cast<size_t>(element.width);
        for (int32_t column = 0; column < element.width; ++column)
        {
            const uint32_t cell = cells[column];
            const int32_t tile = TileAtFrame(&tileset, cell & mask & kTilemapIndexMask, frame);
            if (tile > 0)
                DrawTileGeneral(tileset, info, tile, cell, x + static_cast<float>(column) * tw,
                                y + static_cast<float>(row) * th, kWhite, 1.0f);
        }
    }
}

// Falls back to white when no drawColour service is set, so cells keep their own colours.
uint32_t CurrentDrawColour()
{
    const LayerDrawServices& services = LayerDraw_Services();
    return services.drawColour != nullptr ? services.drawColour() & kLayerBlendColourMask : kWhite;
}

// Falls back to fully opaque when no drawAlpha service is set.
float CurrentDrawAlpha()
{
    const LayerDrawServices& services = LayerDraw_Services();
    return services.drawAlpha != nullptr ? services.drawAlpha() : 1.0f;
}
} // namespace

bool Tileset_GetDrawInfo2(CBackgroundImage* tileset, TilesetDrawInfo* info)
{
    if (tileset == nullptr)
        return false;
    // Filled apart from the caller's struct, so a failed call leaves *info untouched.
    TilesetDrawInfo result = {};
    const auto tw = static_cast<float>(tileset->tileWidth);
    const auto th = static_cast<float>(tileset->tileHeight);
    const auto bx = static_cast<float>(tileset->tileBorderX);
    const auto by = static_cast<float>(tileset->tileBorderY);
    const TexturePageEntry* entry = tileset->pageEntry;
    if (entry == nullptr)
    {
        const TextureSlot* slot = Texture_GetSlot(tileset->texture);
        if (slot == nullptr || slot->texture == nullptr)
            return false;
        // Texel sizes rather than 1 / image size: a GPU texture may be larger
        // than the image it holds.
        result.texture = slot->texture;
        // Example for a 32-pixel tile with a border of 2 on a texture with 1/256 texels: the
        // origin is 2/256, the width 32/256 and the stride 36/256, since each tile has a border on
        // both sides.
        result.tileWidth = tw * slot->texelWidth;
        result.tileHeight = th * slot->texelHeight;
        result.originX = bx * slot->texelWidth;
        result.originY = by * slot->texelHeight;
        result.strideX = result.tileWidth + 2.0f * bx * slot->texelWidth;
        result.strideY = result.tileHeight + 2.0f * by * slot->texelHeight;
        result.pageScaleX = 1.0f;
        result.pageScaleY = 1.0f;
        result.batched = true;
    }
    else
    {
        const TextureSlot* slot = Texture_GetSlot(entry->texturePage);
        // The drawn sizes are divisors below, so an entry with an empty one is refused.
        if (slot == nullptr || slot->texture == nullptr || entry->drawnWidth <= 0 || entry->drawnHeight <= 0)
            return false;
        // The page scale is the stored size over the cropped size: a trimmed
        // entry that is not scaled on its page keeps scale 1.
        const float r = static_cast<float>(entry->width) / static_cast<float>(entry->drawnWidth);
        const float s = static_cast<float>(entry->height) / static_cast<float>(entry->drawnHeight);
        result.texture = slot->texture;
        result.pageScaleX = r;
        result.pageScaleY = s;
        // Only an untrimmed entry keeps each tile at its regular place on the page. For a trimmed
        // one the texture rectangle fields stay zero, and just the page scale is used, by
        // DrawTileGeneral.
        result.batched = entry->xOffset == 0 && entry->yOffset == 0 && entry->drawnWidth == entry->frameWidth &&
                         entry->drawnHeight == entry->frameHeight;
        if (result.batched)
        {
            result.tileWidth = tw * slot->texelWidth * r;
            result.tileHeight = th * slot->texelHeight * s;
            const float borderX = bx * slot->texelWidth * r;
            const float borderY = by * slot->texelHeight * s;
            // The entry's own position on the page is already in page pixels, so unlike the border
            // it is not multiplied by the page scale.
            result.originX = borderX + static_cast<float>(entry->x) * slot->texelWidth;
            result.originY = borderY + static_cast<float>(entry->y) * slot->texelHeight;
            result.strideX = result.tileWidth + 2.0f * borderX;
            result.strideY = result.tileHeight + 2.0f * borderY;
        }
    }
    if (info != nullptr)
        *info = result;
    return true;
}

bool Tileset_GetDrawInfo(CBackgroundImage* tileset, TilesetDrawInfo* info)
{
    TilesetDrawInfo scratch = {};
    return Tileset_GetDrawInfo2(tileset, info != nullptr ? info : &scratch);
}

// Without a layer the caller's x, y and depth are used as given; with one they are replaced by the
// layer's offset plus the element's position and by the current depth.
void TilemapElement_Draw(const GfxRect& bounds, CLayerRecord* layer, TilemapElement* element, float x, float y,
                         float depth)
{
    if (element == nullptr || element->cells == nullptr || element->width <= 0 || element->height <= 0)
        return;
    CBackgroundImage* tileset = Background_Get(element->tileset);
    TilesetDrawInfo info = {};
    if (tileset == nullptr || !TilesetUsable(tileset) || !Tileset_GetDrawInfo(tileset, &info))
        return;
    if (layer != nullptr)
    {
        x = layer->xOffset + element->x;
        y = layer->yOffset + element->y;
        depth = Gfx_GetDepth();
    }
    // A bit has to be set in both the element's mask and the global one for it to count in a
    // cell's index.
    const uint32_t mask = element->tileMask & TilemapGlobalMask;
    if (info.batched)
        DrawBatched(bounds, *tileset, info, *element, mask, x, y, depth);
    else
        DrawPerTile(*tileset, info, *element, mask, x, y);
}

void TilemapElement_DrawChecked(const GfxRect& bounds, CLayerRecord* layer, TilemapElement* element, float x, float y,
                                float depth)
{
    if (element != nullptr && Background_IsValid(element->tileset))
        TilemapElement_Draw(bounds, layer, element, x, y, depth);
}

// Draws one cell with the current draw colour and alpha, which the tilemap paths do not use. The
// bounds are ignored, so a cell outside the view is still submitted.
void Tile_DrawCell(const GfxRect& /*bounds*/, int32_t tilesetIndex, uint32_t cell, int32_t frame, float x, float y,
                   float depth)
{
    CBackgroundImage* tileset = Background_Get(tilesetIndex);
    TilesetDrawInfo info = {};
    if (tileset == nullptr || !TilesetUsable(tileset) || !Tileset_GetDrawInfo(tileset, &info))
        return;
    // The non-negative remainder: a negative frame never reaches another
    // tile's entries.
    const int32_t frames = tileset->framesPerTile;
    // With 4 frames, frame -1 gives -1 + 4 = 3 and frame 6 gives 2. A tileset without frames uses
    // 0, which also avoids a remainder by zero.
    frame = frames > 0 ? ((frame % frames) + frames) % frames : 0;
    const uint32_t colour = CurrentDrawColour();
    const float alpha = CurrentDrawAlpha();
    if (info.batched)
    {
        const int32_t tile = TileAtFrame(tileset, cell & kTilemapIndexMask, frame);
        if (tile <= 0)
            return;
        auto* out = static_cast<TexturedVertex*>(
            VertexBatch_Reserve(kPrimitiveTriangleList, info.texture, kVertexStrideTextured, kQuadVertices));
        if (out == nullptr)
            return;
        // The alpha byte is ORed over the colour, which relies on the colour's top byte being
        // clear.
        WriteQuad(out, x, y, x + static_cast<float>(tileset->tileWidth), y + static_cast<float>(tileset->tileHeight),
                  depth, colour | (Quad_AlphaByte(alpha) << kAlphaShift),
                  TileUV(info, tile, tileset->tileColumns, cell));
        return;
    }
    cell &= TilemapGlobalMask;
    const int32_t tile = TileAtFrame(tileset, cell & kTilemapIndexMask, frame);
    if (tile > 0)
        DrawTileGeneral(*tileset, info, tile, cell, x, y, colour, alpha);
}

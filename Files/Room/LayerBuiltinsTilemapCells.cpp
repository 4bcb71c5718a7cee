// The tilemap cell built-ins: one cell by column and row or by room
// position, filling a tilemap, and drawing a tilemap or one tile outside the
// layer drawing.
#include "Files/Background/Background.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Room/LayerTypes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{

// Cell values are returned as unsigned numbers and resolved columns and rows start at 0, so -1
// cannot be confused with a real answer.
constexpr double kNone = -1.0;

// The messages of one position function.
struct PixelMessages
{
    const char* count;
    const char* missing;
    const char* corrupted;
    const char* noTileset;
};

// A room position resolved to a cell of a tilemap.
struct PixelCell
{
    // Once ResolvePixel has returned true, this tilemap has a cell array and the tileset below is
    // not null, so users of the struct do not test them again.
    TilemapElement* tilemap;
    CBackgroundImage* tileset;
    int32_t column; // unclamped
    int32_t row;
};

// Negative sizes are raised to 0 first, since -1 as size_t would be a huge count. Both factors are
// widened before the product, so on a 64-bit build 70000 by 70000 does not overflow an int.
size_t CellCount(const TilemapElement& tilemap)
{
    return static_cast<size_t>(std::max(tilemap.width, 0)) * static_cast<size_t>(std::max(tilemap.height, 0));
}

// Cells lie row by row: in a map 10 wide, column 3 of row 2 is cell 3 + 2 * 10 = 23. There is no
// bounds test here, so callers must check or clamp first. The reference serves both reading and
// writing.
uint32_t& CellAt(TilemapElement& tilemap, int32_t column, int32_t row)
{
    return tilemap.cells[static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(tilemap.width)];
}

// The element argument as a tilemap that sits on a layer of the room acted
// on; `layer` receives that layer.
TilemapElement* TilemapOnLayer(const RValue& value, CLayerRecord** layer)
{
    LayerElement* element = RoomLayers_FindElement(LayerArgs_Room(), ZkGI32(&value, 0), layer);
    // The layer must be known as well as the element, because ResolvePixel reads the layer's
    // offsets through it without another test.
    if (element == nullptr || *layer == nullptr || element->kind != kLayerElementTilemap)
        return nullptr;
    return static_cast<TilemapElement*>(element);
}

// Resolves (args[xArg], args[xArg + 1]) to a cell of the tilemap args[0].
// False when the call ends here: a wrong count (raised), a missing tilemap
// (logged), no cells or no tileset (raised), or a position outside the map
// (silent).
bool ResolvePixel(int argc, RValue* args, int need, int xArg, const PixelMessages& messages, PixelCell* cell)
{
    // The count comes first, as the reads below index args up to xArg + 1. The cell is written
    // only on success, so callers must not use it after false.
    if (!LayerArgs_Check(argc, need, messages.count))
        return false;
    CLayerRecord* layer = nullptr;
    TilemapElement* tilemap = TilemapOnLayer(args[0], &layer);
    if (tilemap == nullptr)
    {
        LayerArgs_Log(messages.missing);
        return false;
    }
    if (tilemap->cells == nullptr)
    {
        RaiseRuntimeError("%s", messages.corrupted);
        return false;
    }
    CBackgroundImage* tileset = Background_Get(tilemap->tileset);
    if (tileset == nullptr)
    {
        RaiseRuntimeError("%s", messages.noTileset);
        return false;
    }
    // The tilemap's own position and its layer's offset both shift the map. With the map at x 16
    // on a layer offset by 20, room x 100 gives 100 - 36 = 64, which is column 2 for tiles 32
    // wide.
    const float localX = ZkGF(args, xArg) - (tilemap->x + layer->xOffset);
    const float localY = ZkGF(args, xArg + 1) - (tilemap->y + layer->yOffset);
    const float tileWidth = static_cast<float>(tileset->tileWidth);
    const float tileHeight = static_cast<float>(tileset->tileHeight);
    // The left and top edges belong to the map and the right and bottom edges do not: 10 columns
    // of 16 accept 0 up to but not including 160. A map or tile size of 0 leaves no position
    // inside, so such a call ends before the divisions below.
    if (localX < 0.0f || localX >= tileWidth * static_cast<float>(tilemap->width) || localY < 0.0f ||
        localY >= tileHeight * static_cast<float>(tilemap->height))
        return false;
    // Multiplying by the reciprocal is exact for tile sizes that are powers of two, as 1/16 is.
    // For a size such as 24 the reciprocal is rounded, so a position just inside the far edge can
    // come out as one column too many.
    const float toColumn = 1.0f / tileWidth;
    const float toRow = 1.0f / tileHeight;
    *cell = {tilemap, tileset, static_cast<int32_t>(std::floor(localX * toColumn)),
             static_cast<int32_t>(std::floor(localY * toRow))};
    return true;
}

// Reading and writing go through this clamp, which keeps a rounded-up column or row inside the
// array. It needs a width and height of at least 1, or std::clamp would get an upper bound below
// its lower one; the range test in ResolvePixel has already turned away empty maps.
uint32_t& ClampedCell(const PixelCell& at)
{
    return CellAt(*at.tilemap, std::clamp(at.column, 0, at.tilemap->width - 1),
                  std::clamp(at.row, 0, at.tilemap->height - 1));
}

// The index check of a write: the index a value selects through both masks
// must name a tile of the tileset.
bool IndexFits(const TilemapElement& tilemap, const CBackgroundImage& tileset, uint32_t value)
{
    // The masks apply to this check alone; callers store the value with all its bits, including
    // those outside the index.
    const uint32_t index = value & tilemap.tileMask & TilemapGlobalMask & kTilemapIndexMask;
    // Both sides are widened to 64-bit signed, so neither is reinterpreted as the other's type.
    // With a tileCount of 64, indices 0 to 63 fit and 64 does not.
    return static_cast<int64_t>(index) < static_cast<int64_t>(tileset.tileCount);
}

// Going through unsigned keeps a cell with its top bit set positive: 0x80000000 gives 2147483648,
// and a double holds it exactly.
RValue Unsigned(uint32_t value)
{
    return RValue_MakeReal(static_cast<double>(value));
}

} // namespace

// ---- One cell by column and row ----------------------------------------------------------

void F_TilemapSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // False is the result for each refusal below; true is set only after the cell has been
    // written.
    result = RValue_MakeBool(false);
    if (!LayerArgs_Check(argc, 4, "tilemap_set() - wrong number of arguments\n"))
        return;
    TilemapElement* tilemap = LayerArgs_Tilemap(LayerArgs_Room(), args[0]);
    if (tilemap == nullptr)
        return LayerArgs_Log("tilemap_set() - couldn't find specified tilemap\n");
    // A map without cells is logged and left alone here, while tilemap_get raises an error for the
    // same state.
    if (tilemap->cells == nullptr)
        return LayerArgs_Log("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    // The tile value comes before the position in the arguments, so column and row are read from 2
    // and 3.
    const int32_t column = ZkGI32(args, 2);
    const int32_t row = ZkGI32(args, 3);
    // A position off the map ends the call without a message; it must come before CellAt, which
    // does not check.
    if (column < 0 || column >= tilemap->width || row < 0 || row >= tilemap->height)
        return;
    CBackgroundImage* tileset = Background_Get(tilemap->tileset);
    const uint32_t value = static_cast<uint32_t>(ZkGI32(args, 1));
    // Without a tileset there is no count to compare with, so the index check is skipped and the
    // value is still stored. The pixel version cannot do this, as it needs the tile size to find
    // the cell.
    if (tileset != nullptr && !IndexFits(*tilemap, *tileset, value))
        return LayerArgs_Log("tilemap_set() - tile index outside tile set size\n");
    CellAt(*tilemap, column, row) = value;
    result = RValue_MakeBool(true);
}

void F_TilemapGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNone);
    if (!LayerArgs_Check(argc, 3, "tilemap_get() - wrong number of arguments"))
        return;
    TilemapElement* tilemap = LayerArgs_Tilemap(LayerArgs_Room(), args[0]);
    if (tilemap == nullptr)
        return LayerArgs_Log("tilemap_get() - couldn't find specified tilemap\n");
    if (tilemap->cells == nullptr)
        return RaiseRuntimeError("%s", "tilemap_get() - tilemap element corrupted");
    const int32_t column = ZkGI32(args, 1);
    const int32_t row = ZkGI32(args, 2);
    // Outside the map the result stays -1, silently. Inside, the whole stored value is returned,
    // not just its index bits.
    if (column >= 0 && column < tilemap->width && row >= 0 && row < tilemap->height)
        result = Unsigned(CellAt(*tilemap, column, row));
}

// ---- One cell by room position -----------------------------------------------------------

void F_TilemapSetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    static const PixelMessages kMessages = {"tilemap_set_at_pixel() - wrong number of arguments",
                                            "tilemap_set_at_pixel() - couldn't find specified tilemap\n",
                                            "tilemap_set_at_pixel() - tilemap element corrupted\n",
                                            "tilemap_set_at_pixel() - could not find tileset for this map\n"};
    result = RValue_MakeBool(false);
    PixelCell at = {};
    // The position is in args[2] and args[3], after the tile value in args[1]. Each failure inside
    // has already raised, logged or stayed silent as it should, and the result is still false.
    if (!ResolvePixel(argc, args, 4, 2, kMessages, &at))
        return;
    const uint32_t value = static_cast<uint32_t>(ZkGI32(args, 1));
    // The tileset can be dereferenced without a test because ResolvePixel fails when there is
    // none.
    if (!IndexFits(*at.tilemap, *at.tileset, value))
        return LayerArgs_Log("tilemap_set_at_pixel() - tile index outside tile set count\n");
    ClampedCell(at) = value;
    result = RValue_MakeBool(true);
}

void F_TilemapGetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    static const PixelMessages kMessages = {"tilemap_get_at_pixel() - wrong number of arguments",
                                            "tilemap_get_at_pixel() - couldn't find specified tilemap\n",
                                            "tilemap_get_at_pixel() - tilemap element corrupted",
                                            "tilemap_get_at_pixel() - could not find tileset for this map"};
    result = RValue_MakeReal(kNone);
    PixelCell at = {};
    // With no tile value among the arguments the position starts at args[1], so the count is 3 and
    // xArg is 1. The clamped read matches the cell that tilemap_set_at_pixel writes for the same
    // position.
    if (ResolvePixel(argc, args, 3, 1, kMessages, &at))
        result = Unsigned(ClampedCell(at));
}

void F_TilemapGetCellXAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    static const PixelMessages kMessages = {"tilemap_get_cell_x_at_pixel() - wrong number of arguments",
                                            "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n",
                                            "tilemap_get_cell_x_at_pixel() - tilemap element corrupted",
                                            "tilemap_get_cell_x_at_pixel() - could not find tileset for this map"};
    result = RValue_MakeReal(kNone);
    PixelCell at = {};
    // The column counts from the left edge of the map, not of the room, and no cell is read. A
    // position off the map leaves -1.
    if (ResolvePixel(argc, args, 3, 1, kMessages, &at))
        result = RValue_MakeReal(at.column);
}

void F_TilemapGetCellYAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    static const PixelMessages kMessages = {"tilemap_get_cell_y_at_pixel() - wrong number of arguments",
                                            "tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap\n",
                                            "tilemap_get_cell_y_at_pixel() - tilemap element corrupted",
                                            "tilemap_get_cell_y_at_pixel() - could not find tileset for this map"};
    result = RValue_MakeReal(kNone);
    PixelCell at = {};
    // Same steps as for the column, but the row is taken, counted from the top edge of the map.
    if (ResolvePixel(argc, args, 3, 1, kMessages, &at))
        result = RValue_MakeReal(at.row);
}

// ---- Filling and drawing -------------------------------------------------------------------

void F_TilemapClear(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is -1 after a successful fill too, so it says nothing about whether the map was
    // found.
    result = RValue_MakeReal(kNone);
    if (!LayerArgs_Check(argc, 2, "tilemap_clear() - wrong number of arguments"))
        return;
    CLayerRecord* layer = nullptr;
    TilemapElement* tilemap = TilemapOnLayer(args[0], &layer);
    // A missing tilemap ends the call without a log line, unlike in the other tilemap calls here.
    if (tilemap == nullptr)
        return;
    if (tilemap->cells == nullptr)
        return RaiseRuntimeError("%s", "tilemap_clear() - tilemap element corrupted");
    const uint32_t value = static_cast<uint32_t>(ZkGI32(args, 1));
    // The value goes into all cells as it was read, index and other bits alike. CellCount gives 0
    // for an empty or negative size, and then nothing is written.
    std::fill_n(tilemap->cells, CellCount(*tilemap), value);
}

void F_DrawTilemap(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNone);
    if (!LayerArgs_Check(argc, 3, "draw_tilemap() - wrong number of arguments"))
        return;
    TilemapElement* tilemap = LayerArgs_Tilemap(LayerArgs_Room(), args[0]);
    if (tilemap == nullptr)
        return LayerArgs_Log("draw_tilemap() - couldn't find specified tilemap\n");
    if (tilemap->cells == nullptr)
        return RaiseRuntimeError("%s", "draw_tilemap() - tilemap element corrupted");
    // Arguments 1 and 2 give the place to draw at. The depth is derived from the calling instance,
    // since the call does not come from the drawing of a layer.
    TilemapElement_DrawChecked(Gfx_GetViewBounds(), nullptr, tilemap, ZkGF(args, 1), ZkGF(args, 2),
                               Object_DepthOrCurrent(self));
}

void F_DrawTile(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNone);
    if (!LayerArgs_Check(argc, 5, "draw_tile() - wrong number of arguments"))
        return;
    // The index is kept besides the pointer because Tile_DrawCell takes the index; the pointer
    // serves to prove that the tileset exists and to give its tile count.
    const int32_t tilesetIndex = ZkGI32(args, 0);
    CBackgroundImage* tileset = Background_Get(tilesetIndex);
    if (tileset == nullptr)
        return LayerArgs_Log("draw_tile() - couldn't find specified tilemap\n");
    const uint32_t value = static_cast<uint32_t>(ZkGI32(args, 1));
    // No tilemap is involved, so there is no tileMask to apply and the index bits alone are
    // compared with the count. An index equal to the count is refused.
    if (static_cast<int64_t>(value & kTilemapIndexMask) >= static_cast<int64_t>(tileset->tileCount))
        return LayerArgs_Log("draw_tile() - tile index outside tile set count\n");
    const int32_t frame = ZkGI32(args, 2);
    const float x = ZkGF(args, 3);
    const float y = ZkGF(args, 4);
    // The unmasked value is passed on, so bits beyond the index reach the drawing code as the
    // script gave them.
    Tile_DrawCell(Gfx_GetViewBounds(), tilesetIndex, value, frame, x, y, Object_DepthOrCurrent(self));
}

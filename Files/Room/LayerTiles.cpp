// Tilemap grids and legacy tile batches: resizing a tilemap's cells, the
// 32-tile blocks of a batch and building them from the batch's source list.
#include "Files/Room/Layer.h"
#include "Files/Room/LayerInternal.h"

#include "Files/Base/Console.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr float kByteScale = 255.0f;
constexpr int32_t kAlphaShift = 24;
} // namespace

uint32_t* TilemapCells_Allocate(int32_t width, int32_t height)
{
    // An empty grid gives null without a message, unlike one over the limit.
    if (width <= 0 || height <= 0)
        return nullptr;
    int64_t count = 0;
    // The product is taken in 64 bits so a huge size cannot wrap to a small count. 4096 x 4096 is
    // exactly the limit and passes; 4097 x 4096 is refused.
    if (__builtin_mul_overflow(int64_t{width}, int64_t{height}, &count) || count > kTilemapMaxCells)
    {
        g_pConsole->Output("tilemap of %d x %d cells is larger than %lld cells: it keeps no cells\n", width, height,
                           static_cast<long long>(kTilemapMaxCells));
        return nullptr;
    }
    return static_cast<uint32_t*>(ZK_ALLOC_ZEROED(static_cast<size_t>(count) * sizeof(uint32_t)));
}

// Moves the overlapping top-left part into a new zeroed grid, then swaps the grids. An unchanged
// size keeps the old one.
void TilemapElement_Resize(TilemapElement* tilemap, int32_t width, int32_t height)
{
    if (tilemap == nullptr || (width == tilemap->width && height == tilemap->height))
        return;
    // After the equality test, a side of zero or less becomes 1, so a resize to 0 x 0 asks for one
    // cell.
    width = std::max(width, 1);
    height = std::max(height, 1);
    uint32_t* cells = TilemapCells_Allocate(width, height);
    if (cells != nullptr && tilemap->cells != nullptr)
    {
        const int32_t rows = std::min(tilemap->height, height);
        const int32_t columns = std::min(tilemap->width, width);
        for (int32_t y = 0; y < rows; ++y)
        {
            // Rows are copied singly because the two grids differ in stride. From 4 x 3 to 6 x 2,
            // row 1 moves from old index 4 to new index 6, four cells long, and its last two cells
            // stay 0.
            std::memcpy(cells + static_cast<size_t>(y) * static_cast<size_t>(width),
                        tilemap->cells + static_cast<size_t>(y) * static_cast<size_t>(tilemap->width),
                        static_cast<size_t>(std::max(columns, 0)) * sizeof(uint32_t));
        }
    }
    // Cells inside the game-data image are not a heap block of their own, so they must not be
    // freed.
    if (tilemap->cells != nullptr && !GameData_IsInImage(tilemap->cells))
        ZK_FREE(tilemap->cells);
    tilemap->cells = cells;
    // When no grid was allocated the size drops to 0 x 0, so the width and height never promise
    // cells that are absent.
    tilemap->width = cells != nullptr ? width : 0;
    tilemap->height = cells != nullptr ? height : 0;
}

void TileBlockList_Allocate(TileBlockList* list, int32_t tileCount)
{
    if (list == nullptr)
        return;
    *list = TileBlockList{nullptr, nullptr, 0, kLayerListNotOwning};
    // Rounds up to whole blocks: 70 tiles give (70 + 31) / 32 = 3 blocks, and 0 gives none.
    const int32_t blocks = tileCount <= 0 ? 0 : (tileCount + kTileBlockSlots - 1) / kTileBlockSlots;
    for (int32_t i = 0; i < blocks; ++i)
    {
        TileBlock* block = RoomLayers_NewTileBlock();
        block->prev = list->last;
        if (list->last != nullptr)
            list->last->next = block;
        else
            list->first = block;
        list->last = block;
        ++list->count;
    }
}

// Unpacks the source records into the blocks in list order, filling each block before the next.
// With 70 tiles the blocks end up with 32, 32 and 6 used slots.
void RoomLayers_BuildTileBatch(CRoomLayers* /*room*/, CLayerRecord* /*layer*/, TileBatchElement* element)
{
    if (element == nullptr)
        return;
    const int32_t count = element->source != nullptr ? element->source->count : 0;
    element->tileCount = count;
    TileBlockList_Allocate(&element->blocks, count);
    TileBlock* block = element->blocks.first;
    for (int32_t i = 0; i < count && block != nullptr; ++i)
    {
        if (block->used == kTileBlockSlots)
            block = block->next;
        const TileSourceRecord& source = *element->source->tiles[i];
        TileSlot& slot = block->slots[block->used++];
        slot.x = static_cast<float>(source.x);
        slot.y = static_cast<float>(source.y);
        slot.depth = static_cast<float>(source.depth);
        slot.tileset = source.tileset;
        slot.sourceX = source.sourceX;
        slot.sourceY = source.sourceY;
        slot.width = source.width;
        slot.height = source.height;
        slot.tileId = source.tileId;
        slot.xScale = source.xScale;
        slot.yScale = source.yScale;
        slot.colour = source.colour & kLayerBlendColourMask;
        // The packed colour is split in two: 0x80FF0000 gives blend 0x00FF0000 and alpha 128 /
        // 255, about 0.5.
        slot.alpha = static_cast<float>(source.colour >> kAlphaShift) / kByteScale;
        slot.visible = 1;
    }
    element->initialised = 1;
}

TileSourceList* TileSourceList_Create(int32_t count)
{
    count = std::max(count, 0);
    // Header, pointer array and records share one block, so freeing the list frees its records
    // too, and no record may be freed alone.
    const size_t size = sizeof(TileSourceList) + static_cast<size_t>(count) * sizeof(TileSourceRecord*) +
                        static_cast<size_t>(count) * sizeof(TileSourceRecord);
    TileSourceList* list = static_cast<TileSourceList*>(ZK_ALLOC_ZEROED(size));
    list->count = count;
    list->tiles = reinterpret_cast<TileSourceRecord**>(list + 1);
    TileSourceRecord* records = reinterpret_cast<TileSourceRecord*>(list->tiles + count);
    for (int32_t i = 0; i < count; ++i)
        list->tiles[i] = &records[i];
    return list;
}

TileSourceList* TileSourceList_Copy(const TileSourceList* source)
{
    if (source == nullptr)
        return nullptr;
    TileSourceList* copy = TileSourceList_Create(source->count);
    for (int32_t i = 0; i < source->count; ++i)
    {
        // The copy's pointers keep addressing its own records; only the contents are taken over. A
        // null source entry becomes a zeroed record, not a null pointer.
        if (source->tiles[i] != nullptr)
            *copy->tiles[i] = *source->tiles[i];
    }
    return copy;
}

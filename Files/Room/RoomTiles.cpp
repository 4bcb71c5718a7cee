// The live room's legacy tiles: made from the tile placements at room start,
// then changed by the tile built-ins. The last tile index caches the last hit.
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Keeps a room's legacy tiles in one packed array, filled from placements or another room and then
// edited singly or by depth, the value that groups tiles into a layer. The methods share the
// array, its count and capacity, and lastTileIndex, which is only a hint: FindTile checks it
// against the id, so sorting and deleting need not keep it exact. A tile index holds only until
// tiles are deleted, sorted or rebuilt, while an id stays with its tile.
constexpr uint32_t kBlendMask = 0xFFFFFFu;
constexpr int32_t kAlphaShift = 24;
constexpr float kAlphaScale = 255.0f;

RoomTile TileFromPlacement(const RoomTilePlacement& placement)
{
    RoomTile tile = {};
    tile.x = float(placement.x);
    tile.y = float(placement.y);
    tile.backgroundIndex = placement.backgroundIndex;
    tile.sourceX = placement.sourceX;
    tile.sourceY = placement.sourceY;
    tile.width = placement.width;
    tile.height = placement.height;
    tile.depth = float(placement.depth);
    tile.id = placement.id;
    tile.xScale = placement.xScale;
    tile.yScale = placement.yScale;
    // The low 24 bits are the blend colour and the top byte is the alpha: 0x40FF8000 gives blend
    // 0xFF8000 and alpha 64 / 255, about 0.25.
    tile.blend = int32_t(placement.colour & kBlendMask);
    tile.alpha = float(placement.colour >> kAlphaShift) / kAlphaScale;
    tile.visible = 1;
    return tile;
}

// Whether the point lies in the tile's rectangle (left and top edges inside,
// right and bottom outside; the scales may flip it).
bool Contains(const RoomTile& tile, float x, float y)
{
    float left = tile.x;
    float right = tile.x + float(tile.width) * tile.xScale;
    float top = tile.y;
    float bottom = tile.y + float(tile.height) * tile.yScale;
    // A negative scale puts the far edge first. A tile at x 100, 16 wide with scale -2, runs from
    // 68 to 100 after the swap, so 68 is inside and 100 is not. A zero size contains no point.
    if (right < left)
    {
        const float swap = left;
        left = right;
        right = swap;
    }
    if (bottom < top)
    {
        const float swap = top;
        top = bottom;
        bottom = swap;
    }
    return x >= left && x < right && y >= top && y < bottom;
}

} // namespace

void CRoomRecord::TilesFromPlacements(const RoomPlacementList* list)
{
    ClearTiles();
    if (list->count <= 0)
        return;
    tiles = static_cast<RoomTile*>(ZK_ALLOC_ZEROED(size_t(list->count) * sizeof(RoomTile)));
    if (tiles == nullptr)
        return;
    // Capacity covers the whole list, but null entries are skipped without leaving gaps: five
    // entries with two null give three tiles and room for five.
    tileCapacity = int32_t(list->count);
    const uint8_t* const* entries = RoomPlacementList_Entries(list);
    for (int64_t i = 0; i < list->count; ++i)
    {
        if (entries[i] != nullptr)
            tiles[tileCount++] = TileFromPlacement(RoomPlacement_ReadTile(entries[i]));
    }
}

void CRoomRecord::CopyTiles(const CRoomRecord* source)
{
    // The source must be a different room, since clearing comes first and would empty it too.
    ClearTiles();
    if (source->tileCount <= 0)
        return;
    tiles = static_cast<RoomTile*>(ZK_ALLOC(size_t(source->tileCount) * sizeof(RoomTile)));
    if (tiles == nullptr)
        return;
    memcpy(tiles, source->tiles, size_t(source->tileCount) * sizeof(RoomTile));
    tileCount = source->tileCount;
    tileCapacity = source->tileCount;
}

int32_t CRoomRecord::AddTile(const RoomTile& tile)
{
    // The id is taken before the array grows, so a failed allocation still uses one up. The id in
    // the tile passed in is ignored, and the result is an index, not the id.
    const int32_t id = Room_NextTileId();
    if (id == kRoomNoId)
        return -1;
    if (tileCount >= tileCapacity)
    {
        const int32_t grown = tileCapacity + kRoomTileGrowth;
        auto* moved = static_cast<RoomTile*>(ZK_REALLOC(tiles, size_t(grown) * sizeof(RoomTile)));
        if (moved == nullptr)
            return -1;
        tiles = moved;
        tileCapacity = grown;
    }
    tiles[tileCount] = tile;
    tiles[tileCount].id = id;
    lastTileIndex = tileCount;
    return tileCount++;
}

void CRoomRecord::ClearTiles()
{
    ZK_FREE(tiles);
    tiles = nullptr;
    tileCount = 0;
    tileCapacity = 0;
    lastTileIndex = kRoomNoTile;
}

int32_t CRoomRecord::FindTile(int32_t id)
{
    // The range test comes first because deletions may have left the index past the end; the id
    // test catches an index that now names another tile.
    if (lastTileIndex >= 0 && lastTileIndex < tileCount && tiles[lastTileIndex].id == id)
        return lastTileIndex;
    for (int32_t i = 0; i < tileCount; ++i)
    {
        if (tiles[i].id == id)
        {
            lastTileIndex = i;
            return i;
        }
    }
    return -1;
}

void CRoomRecord::DeleteTileAt(int32_t index)
{
    if (index < 0 || index >= tileCount)
        return;
    // Closes the gap and keeps the order, so every later tile moves down one index. Deleting index
    // 1 of 5 moves three tiles.
    memmove(tiles + index, tiles + index + 1, size_t(tileCount - index - 1) * sizeof(RoomTile));
    --tileCount;
    if (tileCount == 0)
        ClearTiles();
    else if (lastTileIndex >= tileCount)
        lastTileIndex = kRoomNoTile;
}

// Insertion sort, highest depth first. The strict comparison keeps tiles of equal depth in their
// existing order: 10, 50, 10 becomes 50, 10, 10 with the first 10 still ahead.
void CRoomRecord::SortTiles()
{
    for (int32_t i = 1; i < tileCount; ++i)
    {
        const RoomTile moving = tiles[i];
        int32_t j = i;
        while (j > 0 && tiles[j - 1].depth < moving.depth)
        {
            tiles[j] = tiles[j - 1];
            --j;
        }
        tiles[j] = moving;
    }
}

void CRoomRecord::HideTileLayer(float depth)
{
    for (int32_t i = 0; i < tileCount; ++i)
    {
        if (tiles[i].depth == depth)
            tiles[i].visible = 0;
    }
}

void CRoomRecord::ShowTileLayer(float depth)
{
    for (int32_t i = 0; i < tileCount; ++i)
    {
        if (tiles[i].depth == depth)
            tiles[i].visible = 1;
    }
}

void CRoomRecord::DeleteTileLayer(float depth)
{
    // Runs backwards because a deletion pulls the next tile into index i; a forward loop would
    // step over it.
    for (int32_t i = tileCount - 1; i >= 0; --i)
    {
        if (i < tileCount && tiles[i].depth == depth)
            DeleteTileAt(i);
    }
}

void CRoomRecord::ShiftTileLayer(float depth, float dx, float dy)
{
    for (int32_t i = 0; i < tileCount; ++i)
    {
        if (tiles[i].depth == depth)
        {
            tiles[i].x += dx;
            tiles[i].y += dy;
        }
    }
}

int32_t CRoomRecord::FindTileInLayer(float depth, float x, float y)
{
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < tileCount; ++i)
    {
        const RoomTile& tile = tiles[i];
        if (tile.depth != depth || !Contains(tile, x, y))
            continue;
        // Compares squared distances from the point to each tile's centre, which orders them
        // without a square root. For the point (10, 16), a 32 by 32 tile at the origin scores 36
        // and an 8 by 32 tile at (8, 0) scores 4 and wins. On a tie the lower index stays.
        const float cx = tile.x + float(tile.width) * tile.xScale * 0.5f - x;
        const float cy = tile.y + float(tile.height) * tile.yScale * 0.5f - y;
        const float distance = cx * cx + cy * cy;
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Removes every tile of that depth under the point, not just the nearest one that FindTileInLayer
// would pick.
void CRoomRecord::DeleteTileLayerAt(float depth, float x, float y)
{
    for (int32_t i = tileCount - 1; i >= 0; --i)
    {
        if (i < tileCount && tiles[i].depth == depth && Contains(tiles[i], x, y))
            DeleteTileAt(i);
    }
}

// Tiles already at the new depth merge with the moved ones and can no longer be told apart by
// depth. The array is not reordered; that takes SortTiles.
void CRoomRecord::ChangeTileLayerDepth(float depth, float newDepth)
{
    for (int32_t i = 0; i < tileCount; ++i)
    {
        if (tiles[i].depth == depth)
            tiles[i].depth = newDepth;
    }
}

// Pools of layer records, element records and tile blocks; the layer and
// element id counters; the process-wide layer globals.
//
// A pool is a doubly linked free list threaded through the records' own
// next/prev links. Records are handed out and taken back in their fresh
// state and are never given back to the allocator while the process runs
// (RoomLayers_FreePools aside), so steady-state layer traffic never allocates.
#include "Files/Room/Layer.h"
#include "Files/Room/LayerInternal.h"

#include "Files/Code/IdCounters.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

// With -1 there is no separate target, and RoomLayers_GetTargetRoom gives the current room.
int32_t LayerTargetRoom = -1;
uint32_t TilemapGlobalMask = kTilemapDefaultMask;
CInstance* LayerScriptInstance = nullptr;

namespace
{

// A free list used as a stack. `T` needs `next` and `prev`; `freeCount` must match the list's
// length, as PoolTake decides by it alone whether `head` can be used.
template <typename T> struct LayerPool
{
    T* head;
    int32_t freeCount;
    // How many records the next growth makes; doubled after each growth in PoolTake.
    int32_t step;
    int32_t initialStep;
};

bool s_PoolsInitialised = false;
// Layer ids have two sources, the loaded maximum and the highest id handed out or reported since
// the last reset; the larger of the two counts.
int32_t s_LoadedLayerIdMax = 0;
int32_t s_LastLayerId = 0;
int32_t s_NextElementId = kLayerFirstElementId;

LayerPool<CLayerRecord> s_LayerPool{nullptr, 0, kLayerPoolLayers, kLayerPoolLayers};
LayerPool<BackgroundElement> s_BackgroundPool{nullptr, 0, kLayerPoolBackgrounds, kLayerPoolBackgrounds};
LayerPool<InstanceElement> s_InstancePool{nullptr, 0, kLayerPoolInstances, kLayerPoolInstances};
LayerPool<TileBatchElement> s_TileBatchPool{nullptr, 0, kLayerPoolTileBatches, kLayerPoolTileBatches};
LayerPool<SpriteElement> s_SpritePool{nullptr, 0, kLayerPoolSprites, kLayerPoolSprites};
LayerPool<TilemapElement> s_TilemapPool{nullptr, 0, kLayerPoolTilemaps, kLayerPoolTilemaps};
LayerPool<ParticleElement> s_ParticlePool{nullptr, 0, kLayerPoolParticles, kLayerPoolParticles};
LayerPool<TileElement> s_TilePool{nullptr, 0, kLayerPoolTiles, kLayerPoolTiles};
LayerPool<SequenceElement> s_SequencePool{nullptr, 0, kLayerPoolSequences, kLayerPoolSequences};
LayerPool<TileBlock> s_TileBlockPool{nullptr, 0, kLayerPoolTileBlocks, kLayerPoolTileBlocks};

// ---- Fresh states ------------------------------------------------------------------

void FreshHead(LayerElement* element, int32_t kind)
{
    // The kind has to be set again after each reset, since RoomLayers_FreeElementRecord picks the
    // pool by it.
    element->kind = kind;
    element->id = kLayerIdNone;
    element->initialised = 0;
    element->name = nullptr;
    element->layer = nullptr;
    element->next = nullptr;
    element->prev = nullptr;
}

// The Fresh functions overwrite without releasing anything, so whatever a record owns must be
// released before it is given back. A new layer starts visible, with its effect switched on and no
// script or shader.
void Fresh(CLayerRecord* r)
{
    *r = CLayerRecord{};
    r->id = kLayerIdNone;
    r->visible = 1;
    r->beginScript = RValue_MakeReal(kLayerNoScript);
    r->endScript = RValue_MakeReal(kLayerNoScript);
    r->effectActive = 1;
    r->effectEnabled = 1;
    r->effect = RValue_MakeUndefined();
    r->shader = kLayerNoShader;
    r->elements.ownership = kLayerListOwning;
}

void Fresh(BackgroundElement* r)
{
    *r = BackgroundElement{};
    FreshHead(r, kLayerElementBackground);
}

void Fresh(InstanceElement* r)
{
    *r = InstanceElement{};
    FreshHead(r, kLayerElementInstance);
    r->instanceId = kLayerIdNone;
}

void Fresh(TileBatchElement* r)
{
    *r = TileBatchElement{};
    FreshHead(r, kLayerElementTileBatch);
    r->blocks.ownership = kLayerListOwning;
}

// Scales and alpha of 1 let an element whose creator sets only the sprite show at full size and
// opaque.
void Fresh(SpriteElement* r)
{
    *r = SpriteElement{};
    FreshHead(r, kLayerElementSprite);
    r->sprite = -1;
    r->headDirection = 1.0f;
    r->imageSpeed = 1.0f;
    r->xScale = 1.0f;
    r->yScale = 1.0f;
    r->colour = kLayerColourWhite;
    r->alpha = 1.0f;
}

void Fresh(TilemapElement* r)
{
    *r = TilemapElement{};
    FreshHead(r, kLayerElementTilemap);
    r->tileset = -1;
    r->tileMask = kTilemapDefaultMask;
}

void Fresh(ParticleElement* r)
{
    *r = ParticleElement{};
    FreshHead(r, kLayerElementParticle);
    r->system = -1;
}

void Fresh(TileElement* r)
{
    *r = TileElement{};
    FreshHead(r, kLayerElementTile);
    r->tileset = -1;
    r->xScale = 1.0f;
    r->yScale = 1.0f;
    r->colour = kLayerColourWhite;
    r->alpha = 1.0f;
}

void Fresh(SequenceElement* r)
{
    *r = SequenceElement{};
    FreshHead(r, kLayerElementSequence);
    r->sequence = -1;
    r->sequenceInstance = -1;
    r->speedScale = 1.0f;
    r->xScale = 1.0f;
    r->yScale = 1.0f;
    r->colour = kLayerColourWhite;
    r->alpha = 1.0f;
}

void Fresh(TileBlock* r)
{
    *r = TileBlock{};
}

// ---- Pool operations ---------------------------------------------------------------

template <typename T> void PoolPush(LayerPool<T>& pool, T* record)
{
    record->prev = nullptr;
    record->next = pool.head;
    if (pool.head != nullptr)
        pool.head->prev = record;
    pool.head = record;
    ++pool.freeCount;
}

// The memory is zeroed because no constructor runs on it: Fresh assigns over the record, so its
// members must not hold leftover bytes.
template <typename T> void PoolGrow(LayerPool<T>& pool, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        T* record = static_cast<T*>(ZK_ALLOC_ZEROED(sizeof(T)));
        Fresh(record);
        PoolPush(pool, record);
    }
}

// An empty pool grows instead of failing, even before RoomLayers_InitPools has run. With an
// initial step of 8, the fill makes 8 records, the ninth take without returns adds 8 and the
// seventeenth adds 16, so the total doubles each time.
template <typename T> T* PoolTake(LayerPool<T>& pool)
{
    if (pool.freeCount <= 0)
    {
        PoolGrow(pool, pool.step);
        pool.step *= 2;
    }
    T* record = pool.head;
    pool.head = static_cast<T*>(record->next);
    if (pool.head != nullptr)
        pool.head->prev = nullptr;
    --pool.freeCount;
    record->next = nullptr;
    record->prev = nullptr;
    return record;
}

template <typename T> void PoolGive(LayerPool<T>& pool, T* record)
{
    // Has to come before the push, as the reset would wipe the links the push sets.
    Fresh(record);
    PoolPush(pool, record);
}

template <typename T> void PoolFill(LayerPool<T>& pool)
{
    pool.step = pool.initialStep;
    PoolGrow(pool, pool.initialStep);
}

// Frees only the records that are in the pool at the time; those handed out stay with their
// holders. The step returns to its start value, so a later fill behaves like the first.
template <typename T> void PoolFree(LayerPool<T>& pool)
{
    for (T* record = pool.head; record != nullptr;)
    {
        T* next = static_cast<T*>(record->next);
        ZK_FREE(record);
        record = next;
    }
    pool.head = nullptr;
    pool.freeCount = 0;
    pool.step = pool.initialStep;
}

template <typename F> void ForEachPool(F f)
{
    f(s_LayerPool);
    f(s_BackgroundPool);
    f(s_InstancePool);
    f(s_TileBatchPool);
    f(s_SpritePool);
    f(s_TilemapPool);
    f(s_ParticlePool);
    f(s_TilePool);
    f(s_SequencePool);
    f(s_TileBlockPool);
}

} // namespace

// ---- Pools -------------------------------------------------------------------------

void RoomLayers_InitPools()
{
    // Stands before the early return, so each call resets the mask even when the pools already
    // exist.
    TilemapGlobalMask = kTilemapDefaultMask;
    // Keeps a second call from adding another initial batch to each pool.
    if (s_PoolsInitialised)
        return;
    ForEachPool([](auto& pool) { PoolFill(pool); });
    LayerScriptInstance = nullptr;
    s_PoolsInitialised = true;
}

void RoomLayers_FreePools()
{
    // Pooled records are fresh: no name, effect description or proxy left.
    ForEachPool([](auto& pool) { PoolFree(pool); });
    LayerScriptInstance = nullptr;
    s_PoolsInitialised = false;
}

bool RoomLayers_PoolsInitialised()
{
    return s_PoolsInitialised;
}

CLayerRecord* RoomLayers_NewLayerRecord()
{
    return PoolTake(s_LayerPool);
}

BackgroundElement* RoomLayers_NewBackgroundElement()
{
    return PoolTake(s_BackgroundPool);
}

InstanceElement* RoomLayers_NewInstanceElement()
{
    return PoolTake(s_InstancePool);
}

TileBatchElement* RoomLayers_NewTileBatchElement()
{
    return PoolTake(s_TileBatchPool);
}

SpriteElement* RoomLayers_NewSpriteElement()
{
    return PoolTake(s_SpritePool);
}

TilemapElement* RoomLayers_NewTilemapElement()
{
    return PoolTake(s_TilemapPool);
}

ParticleElement* RoomLayers_NewParticleElement()
{
    return PoolTake(s_ParticlePool);
}

TileElement* RoomLayers_NewTileElement()
{
    return PoolTake(s_TilePool);
}

SequenceElement* RoomLayers_NewSequenceElement()
{
    return PoolTake(s_SequencePool);
}

TileBlock* RoomLayers_NewTileBlock()
{
    return PoolTake(s_TileBlockPool);
}

// The layer must be out of its room's list and map and own nothing any more: the reset clears its
// links and pointers without following them.
void RoomLayers_FreeLayerRecord(CLayerRecord* layer)
{
    if (layer != nullptr)
        PoolGive(s_LayerPool, layer);
}

// The element must already be off its layer's list and out of the maps, as in RemoveById, because
// the reset clears its id and links.
void RoomLayers_FreeElementRecord(LayerElement* element)
{
    if (element == nullptr)
        return;
    // The kind alone tells the concrete type here, so the cast and the pool are right only if it
    // has not changed since the record was taken.
    switch (element->kind)
    {
    case kLayerElementBackground:
        PoolGive(s_BackgroundPool, static_cast<BackgroundElement*>(element));
        break;
    case kLayerElementInstance:
        PoolGive(s_InstancePool, static_cast<InstanceElement*>(element));
        break;
    case kLayerElementTileBatch:
        PoolGive(s_TileBatchPool, static_cast<TileBatchElement*>(element));
        break;
    case kLayerElementSprite:
        PoolGive(s_SpritePool, static_cast<SpriteElement*>(element));
        break;
    case kLayerElementTilemap:
        PoolGive(s_TilemapPool, static_cast<TilemapElement*>(element));
        break;
    case kLayerElementParticle:
        PoolGive(s_ParticlePool, static_cast<ParticleElement*>(element));
        break;
    case kLayerElementTile:
        PoolGive(s_TilePool, static_cast<TileElement*>(element));
        break;
    case kLayerElementSequence:
        PoolGive(s_SequencePool, static_cast<SequenceElement*>(element));
        break;
    default:
        break; // never made
    }
}

void RoomLayers_FreeTileBlock(TileBlock* block)
{
    if (block != nullptr)
        PoolGive(s_TileBlockPool, block);
}

int32_t RoomLayers_PoolFreeCount(int32_t pool)
{
    switch (pool)
    {
    case 0:
        return s_LayerPool.freeCount;
    case kLayerElementBackground:
        return s_BackgroundPool.freeCount;
    case kLayerElementInstance:
        return s_InstancePool.freeCount;
    case kLayerElementTileBatch:
        return s_TileBatchPool.freeCount;
    case kLayerElementSprite:
        return s_SpritePool.freeCount;
    case kLayerElementTilemap:
        return s_TilemapPool.freeCount;
    case kLayerElementParticle:
        return s_ParticlePool.freeCount;
    case kLayerElementTile:
        return s_TilePool.freeCount;
    case kLayerElementSequence:
        return s_SequencePool.freeCount;
    case kLayerPoolIndexTileBlocks:
        return s_TileBlockPool.freeCount;
    default:
        return 0;
    }
}

// ---- Ids ---------------------------------------------------------------------------

void RoomLayers_SetLoadedLayerIdMax(int32_t id)
{
    s_LoadedLayerIdMax = id;
}

int32_t RoomLayers_GetLoadedLayerIdMax()
{
    return s_LoadedLayerIdMax;
}

// Lets ids assigned elsewhere count as used: after 40, reporting 25 changes nothing, and reporting
// 60 makes the next new id at least 61.
void RoomLayers_RaiseLastLayerId(int32_t id)
{
    s_LastLayerId = std::max(s_LastLayerId, id);
}

// The loaded maximum is left as it is, so new ids still start above it.
void RoomLayers_ResetLastLayerId()
{
    s_LastLayerId = 0;
}

int32_t RoomLayers_LastLayerId()
{
    return std::max(s_LoadedLayerIdMax, s_LastLayerId);
}

// Ids only rise between resets. With a loaded maximum of 120 and nothing handed out yet, the first
// call gives 121 and the second 122.
int32_t RoomLayers_NewLayerId()
{
    const int32_t last = RoomLayers_LastLayerId();
    // Tested before the addition, so the counter stops at the limit instead of overflowing.
    // Callers then get kLayerNoId, which names no layer.
    if (last >= kIdCounterLast)
    {
        RaiseRuntimeError("%s", kLayerErrorNoIds);
        return kLayerNoId;
    }
    s_LastLayerId = last + 1;
    return s_LastLayerId;
}

// Element ids wrap, unlike layer ids, so a candidate may still be in use in the room and is then
// skipped. With the counter at 50 and ids 50 and 51 taken, the result is 52 and the counter stands
// at 53. With a null room nothing is checked.
int32_t RoomLayers_NewElementId(const CRoomLayers* room)
{
    for (;;)
    {
        const int32_t id = s_NextElementId;
        s_NextElementId = id == kIdCounterLast ? kLayerFirstElementId : id + 1;
        if (room == nullptr || room->elementMap.Find(id) == nullptr)
            return id;
    }
}

void RoomLayers_SetNextElementId(int32_t id)
{
    s_NextElementId = std::max(id, kLayerFirstElementId);
}

// ---- Target room -------------------------------------------------------------------

CRoomLayers* RoomLayers_GetTargetRoom()
{
    const LayerServices& services = RoomLayers_Services();
    // A target equal to the current room is served by `currentRoom` below, not by `roomAt`.
    const bool targetIsCurrent = services.currentRoomIndex != nullptr && services.currentRoomIndex() == LayerTargetRoom;
    // With a target of 3 while room 1 is current, `roomAt(3)` is asked first. If it gives null, or
    // the target is -1, the current room is used, so the result is null only when there is no
    // current room either.
    if (LayerTargetRoom != -1 && !targetIsCurrent && services.roomAt != nullptr)
    {
        CRoomLayers* target = services.roomAt(LayerTargetRoom);
        if (target != nullptr)
            return target;
    }
    return services.currentRoom != nullptr ? services.currentRoom() : nullptr;
}

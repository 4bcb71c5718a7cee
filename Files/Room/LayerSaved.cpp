// A layer read back from a saved room state. The whole record is read into a
// layer and elements that belong to no room, every count checked against the
// bytes left; only a complete record reaches the room.
#include "Files/Room/Layer.h"
#include "Files/Room/LayerInternal.h"
#include "Files/Room/RoomStateIO.h"

#include "Platform/MemoryManager.h"

#include <vector>

namespace
{

constexpr int64_t kBackgroundBytes = 13 * kRoomStateWordBytes;
constexpr int64_t kSpriteBytes = 10 * kRoomStateWordBytes;
constexpr int64_t kTileBytes = 13 * kRoomStateWordBytes;
// Tileset, name (its terminator at least), x, y, width, height, frame, mask.
constexpr int64_t kTilemapMinBytes = 7 * kRoomStateWordBytes + 1;

void ReadSettings(RoomStateReader& r, CLayerRecord* layer)
{
    layer->id = r.S32();
    layer->name = r.Text();
    layer->depth = r.S32();
    layer->xOffset = r.F32();
    layer->yOffset = r.F32();
    layer->hSpeed = r.F32();
    layer->vSpeed = r.F32();
    layer->visible = r.Flag() ? 1 : 0;
    layer->managed = r.Flag() ? 1 : 0;
    const RValue begin = RValue_MakeReal(static_cast<double>(r.S32()));
    const RValue end = RValue_MakeReal(static_cast<double>(r.S32()));
    const RValue effect = RValue_MakeInt32(r.S32());
    RoomLayers_StoreLayerValue(layer, &layer->beginScript, &begin);
    RoomLayers_StoreLayerValue(layer, &layer->endScript, &end);
    RoomLayers_StoreLayerValue(layer, &layer->effect, &effect);
    layer->shader = r.S32();
}

LayerElement* ReadBackground(RoomStateReader& r)
{
    BackgroundElement* e = RoomLayers_NewBackgroundElement();
    auto* d = static_cast<BackgroundLayerData*>(ZK_ALLOC_ZEROED(sizeof(BackgroundLayerData)));
    e->data = d;
    if (d == nullptr)
    {
        r.Fail();
        return e;
    }
    d->visible = r.Flag() ? 1 : 0;
    d->foreground = r.Flag() ? 1 : 0;
    d->sprite = r.S32();
    d->hTiled = r.Flag() ? 1 : 0;
    d->vTiled = r.Flag() ? 1 : 0;
    d->xScale = r.F32();
    d->yScale = r.F32();
    d->stretch = r.Flag() ? 1 : 0;
    d->colour = static_cast<uint32_t>(r.S32());
    d->alpha = r.F32();
    d->imageIndex = r.F32();
    d->imageSpeed = r.F32();
    d->speedType = r.S32();
    return e;
}

// The cells must fit in the bytes left (with the tile mask after them) and
// in the grid limit; a damaged size fails the reader before anything is
// allocated.
void ReadCells(RoomStateReader& r, TilemapElement* t)
{
    if (!r.Ok())
        return;
    if (t->width < 0 || t->height < 0)
    {
        r.Fail();
        return;
    }
    const int64_t cells = int64_t{t->width} * t->height;
    if (cells > kTilemapMaxCells || cells > (r.BytesLeft() - kRoomStateWordBytes) / kRoomStateWordBytes)
    {
        r.Fail();
        return;
    }
    if (cells == 0)
        return;
    t->cells = TilemapCells_Allocate(t->width, t->height);
    if (t->cells == nullptr)
    {
        r.Fail();
        return;
    }
    for (int64_t i = 0; i < cells && r.Ok(); ++i)
        t->cells[i] = r.U32();
}

LayerElement* ReadTilemap(RoomStateReader& r)
{
    TilemapElement* t = RoomLayers_NewTilemapElement();
    t->tileset = r.S32();
    char* name = r.Text();
    t->name = RoomState_ElementName(name);
    ZK_FREE(name);
    t->x = r.F32();
    t->y = r.F32();
    t->width = r.S32();
    t->height = r.S32();
    t->frame = r.F32();
    ReadCells(r, t);
    t->tileMask = r.U32();
    return t;
}

// Image index, head position and head direction keep their fresh values.
LayerElement* ReadSprite(RoomStateReader& r)
{
    SpriteElement* s = RoomLayers_NewSpriteElement();
    s->sprite = r.S32();
    s->imageSpeed = r.F32();
    s->speedType = r.S32();
    s->xScale = r.F32();
    s->yScale = r.F32();
    s->angle = r.F32();
    s->colour = r.U32();
    s->alpha = r.F32();
    s->x = r.F32();
    s->y = r.F32();
    return s;
}

LayerElement* ReadTile(RoomStateReader& r)
{
    TileElement* t = RoomLayers_NewTileElement();
    t->visible = r.Flag() ? 1 : 0;
    t->tileset = r.S32();
    t->x = r.F32();
    t->y = r.F32();
    t->width = r.S32();
    t->height = r.S32();
    t->xScale = r.F32();
    t->yScale = r.F32();
    t->angle = r.F32();
    t->colour = r.U32();
    t->alpha = r.F32();
    t->regionX = r.S32();
    t->regionY = r.S32();
    return t;
}

// The saved element kinds in record order: the least bytes one takes and its
// reader.
struct SavedKind
{
    int64_t minBytes;
    LayerElement* (*read)(RoomStateReader& r);
};
constexpr SavedKind kSavedKinds[] = {
    {kBackgroundBytes, ReadBackground},
    {kTilemapMinBytes, ReadTilemap},
    {kSpriteBytes, ReadSprite},
    {kTileBytes, ReadTile},
};

void ReadElements(RoomStateReader& r, std::vector<LayerElement*>* elements)
{
    for (const SavedKind& kind : kSavedKinds)
    {
        const int32_t count = r.Count(kind.minBytes);
        for (int32_t i = 0; i < count && r.Ok(); ++i)
            elements->push_back(kind.read(r));
    }
}

void Discard(CLayerRecord* layer, const std::vector<LayerElement*>& elements)
{
    for (LayerElement* e : elements)
        RoomLayers_ReleaseElement(nullptr, e);
    RoomLayers_ReleaseLayer(layer);
}

void CreateScriptInstance(const CLayerRecord* layer)
{
    const LayerServices& services = RoomLayers_Services();
    if ((Layer_WantsScriptInstance(&layer->beginScript) || Layer_WantsScriptInstance(&layer->endScript)) &&
        LayerScriptInstance == nullptr && services.createScriptInstance != nullptr)
        LayerScriptInstance = services.createScriptInstance();
}

} // namespace

bool RoomLayers_LoadLayer(CRoomLayers* room, IBuffer* buffer)
{
    if (buffer == nullptr)
        return false;
    if (!RoomLayers_PoolsInitialised())
        RoomLayers_InitPools();
    const RoomStatePosition start(buffer);
    RoomStateReader reader(buffer);
    CLayerRecord* layer = RoomLayers_NewLayerRecord();
    std::vector<LayerElement*> elements;
    ReadSettings(reader, layer);
    ReadElements(reader, &elements);
    if (!reader.Ok())
    {
        Discard(layer, elements);
        start.Restore(buffer);
        return false;
    }
    CreateScriptInstance(layer);
    if (room == nullptr)
    {
        Discard(layer, elements);
        return true;
    }
    RoomLayers_InsertLayer(room, layer);
    const LayerServices& services = RoomLayers_Services();
    const bool current = services.currentRoom != nullptr && services.currentRoom() == room;
    for (LayerElement* e : elements)
        e->id = RoomLayers_NewElementId(room);
    // Each insertion goes to the front of the list: inserting the last first
    // keeps the saved order, so a saved and loaded layer saves the same.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        RoomLayers_InsertElement(room, layer, *it);
    if (current)
    {
        for (LayerElement* e : elements)
            RoomLayers_InitElement(room, layer, e);
    }
    return true;
}

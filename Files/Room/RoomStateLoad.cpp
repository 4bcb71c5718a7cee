// Reading a room's saved state into a freshly constructed room. Everything is
// read and checked before the room takes any of it: settings, backgrounds,
// views (a view port outside the range of RoomView_PortFits fails the read)
// and tiles into a staged copy, layers into the room's own layer state
// (dropped again on failure), instances made and filled but entered into the
// room's lists, the instance-id map and their layers only at the end.
//
// A record holds the lists as they stood when it was written, which may be
// inside an event that changed an instance's flags before the step's flush
// moved it (an activation, a deactivation, a destruction). Each instance is
// placed as that flush would leave it: by its deactivated flag, in the list
// that flag names, and one marked destroyed, or whose destroy events ran
// (a save inside its own Destroy or Clean Up event), is not taken at all, so
// that a load never brings back an instance the game had destroyed.
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h"
#include "Files/Room/RoomStateIO.h"

#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Platform/MemoryManager.h"

#include <initializer_list>
#include <vector>

namespace
{

constexpr int64_t kTileBytes = 14 * kRoomStateWordBytes;
// Id, name (its terminator at least), depth, offsets and speeds, visible,
// managed, scripts, effect, shader and the four element counts.
constexpr int64_t kLayerMinBytes = 16 * kRoomStateWordBytes + 1;
// An instance record holds at least its id and its flags.
constexpr int64_t kInstanceMinBytes = 2 * kRoomStateWordBytes;

// The settings, backgrounds, views and live tiles of a record, read before
// the room takes them.
struct StagedSettings
{
    char* caption = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t speed = 0;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = false;
    char* creationCodeText = nullptr;
    RoomBackground backgrounds[kRoomBackgroundCount] = {};
    bool enableViews = false;
    RoomView views[kRoomViewCount] = {};
    std::vector<RoomTile> tiles;

    StagedSettings() = default;
    StagedSettings(const StagedSettings&) = delete;
    StagedSettings& operator=(const StagedSettings&) = delete;
    ~StagedSettings()
    {
        ZK_FREE(caption);
        ZK_FREE(creationCodeText);
    }
};

void ReadBackground(RoomStateReader& r, RoomBackground* g)
{
    g->visible = r.Flag() ? 1 : 0;
    g->foreground = r.Flag() ? 1 : 0;
    g->backgroundIndex = r.S32();
    g->x = r.F32();
    g->y = r.F32();
    g->tileH = r.Flag() ? 1 : 0;
    g->tileV = r.Flag() ? 1 : 0;
    g->speedH = r.F32();
    g->speedV = r.F32();
    g->xScale = r.F32();
    g->yScale = r.F32();
    g->blend = r.S32();
    g->alpha = r.F32();
}

void ReadView(RoomStateReader& r, RoomView* v)
{
    v->visible = r.Flag() ? 1 : 0;
    for (float* field : {&v->viewX, &v->viewY, &v->viewWidth, &v->viewHeight})
        *field = static_cast<float>(r.S32());
    for (int32_t* field : {&v->portX, &v->portY, &v->portWidth, &v->portHeight})
        *field = r.S32();
    v->angle = r.F32();
    for (int32_t* field :
         {&v->borderH, &v->borderV, &v->speedH, &v->speedV, &v->followedObject, &v->surface, &v->cameraId})
        *field = r.S32();
    if (!RoomView_PortFits(*v))
        r.Fail();
}

RoomTile ReadTile(RoomStateReader& r)
{
    RoomTile t{};
    t.x = r.F32();
    t.y = r.F32();
    for (int32_t* field : {&t.backgroundIndex, &t.sourceX, &t.sourceY, &t.width, &t.height})
        *field = r.S32();
    t.depth = r.F32();
    t.id = r.S32();
    t.xScale = r.F32();
    t.yScale = r.F32();
    t.blend = r.S32();
    t.alpha = r.F32();
    t.visible = r.Flag() ? 1 : 0;
    return t;
}

void ReadSettings(RoomStateReader& r, StagedSettings* s)
{
    s->caption = r.Text();
    s->width = r.S32();
    s->height = r.S32();
    s->speed = r.S32();
    s->persistent = r.Flag();
    s->colour = r.U32();
    s->showColour = r.Flag();
    s->creationCodeText = r.Text();
    for (RoomBackground& background : s->backgrounds)
        ReadBackground(r, &background);
    s->enableViews = r.Flag();
    for (RoomView& view : s->views)
        ReadView(r, &view);
    const int32_t tiles = r.Count(kTileBytes);
    s->tiles.reserve(static_cast<size_t>(tiles));
    for (int32_t i = 0; i < tiles && r.Ok(); ++i)
        s->tiles.push_back(ReadTile(r));
}

void ReadLayers(RoomStateReader& r, CRoomLayers* layers)
{
    const int32_t count = r.Count(kLayerMinBytes);
    for (int32_t i = 0; i < count && r.Ok(); ++i)
    {
        if (!RoomLayers_LoadLayer(layers, r.Buffer()))
            r.Fail();
    }
}

// Made, rooted and filled; `addToObjects` lets each join its object's lists.
void ReadInstances(RoomStateReader& r, bool addToObjects, std::vector<CInstance*>* out)
{
    const int32_t count = r.Count(kInstanceMinBytes);
    for (int32_t i = 0; i < count && r.Ok(); ++i)
    {
        CInstance* instance = CInstance_New(0, Object_InternalIndex(), false, 0.0f, 0.0f);
        if (instance == nullptr)
        {
            r.Fail();
            return;
        }
        GC_AddRoot(instance);
        out->push_back(instance);
        if (!instance->LoadState(r.Buffer(), addToObjects))
            r.Fail();
    }
}

// Instances the room does not take (those of a refused record, or ones the
// record holds destroyed): they leave their objects' lists (taking the
// internal object, whose lists they do not join), the pending lists of the
// step and the collector's roots.
void DropInstances(const std::vector<CInstance*>& instances)
{
    for (CInstance* instance : instances)
    {
        instance->SetObjectIndex(Object_InternalIndex(), false);
        InstanceLoop_RemoveFromPendingLists(instance);
        GC_RemoveRoot(instance);
        // With the collector off nothing else would ever free it.
        if (!GC_IsEnabled())
            delete instance;
    }
}

// The record's two lists sorted as the step's flush leaves them: what stays
// in a list keeps its order, the instances that move go after it, in the
// order of the list they leave.
struct PlacedInstances
{
    std::vector<CInstance*> active;
    std::vector<CInstance*> deactivated;
    std::vector<CInstance*> destroyed;
};

void Sort(const std::vector<CInstance*>& list, std::vector<CInstance*>* deactivated, PlacedInstances* placed)
{
    for (CInstance* instance : list)
    {
        if ((instance->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDestroyEventsRun)) != 0)
            placed->destroyed.push_back(instance);
        else if ((instance->instanceFlags & kInstanceFlagDeactivated) != 0)
            deactivated->push_back(instance);
        else
            placed->active.push_back(instance);
    }
}

PlacedInstances Place(const std::vector<CInstance*>& active, const std::vector<CInstance*>& deactivated)
{
    PlacedInstances placed;
    std::vector<CInstance*> leaving;
    Sort(active, &leaving, &placed);
    Sort(deactivated, &placed.deactivated, &placed);
    placed.deactivated.insert(placed.deactivated.end(), leaving.begin(), leaving.end());
    return placed;
}

void Register(CRoomRecord* room, CInstance* instance)
{
    InstanceIdMap_Init();
    g_InstanceIdMap.Add(instance->id, instance);
    if (Room_LayersOn())
        RoomLayers_AttachInstance(&room->layers, instance);
}

void TakeTiles(CRoomRecord* room, const std::vector<RoomTile>& tiles)
{
    room->ClearTiles();
    if (tiles.empty())
        return;
    room->tiles = static_cast<RoomTile*>(ZK_ALLOC(tiles.size() * sizeof(RoomTile)));
    if (room->tiles == nullptr)
        return;
    for (size_t i = 0; i < tiles.size(); ++i)
        room->tiles[i] = tiles[i];
    room->tileCount = static_cast<int32_t>(tiles.size());
    room->tileCapacity = room->tileCount;
    room->lastTileIndex = room->tileCount - 1;
}

void TakeSettings(CRoomRecord* room, StagedSettings* s)
{
    RoomText_Free(room->caption);
    room->caption = s->caption;
    s->caption = nullptr;
    room->width = s->width;
    room->height = s->height;
    room->speed = s->speed;
    room->persistent = s->persistent ? 1 : 0;
    room->colour = s->colour;
    room->showColour = s->showColour ? 1 : 0;
    RoomText_Free(room->creationCodeText);
    room->creationCodeText = s->creationCodeText;
    s->creationCodeText = nullptr;
    for (int32_t i = 0; i < kRoomBackgroundCount; ++i)
        *room->backgrounds[i] = s->backgrounds[i];
    room->enableViews = s->enableViews ? 1 : 0;
    for (int32_t i = 0; i < kRoomViewCount; ++i)
        *room->views[i] = s->views[i];
    TakeTiles(room, s->tiles);
}

} // namespace

bool CRoomRecord::LoadState(IBuffer* buffer, bool registerInstances)
{
    if (buffer == nullptr)
        return false;
    const RoomStatePosition start(buffer);
    RoomStateReader reader(buffer);
    StagedSettings settings;
    std::vector<CInstance*> active;
    std::vector<CInstance*> deactivated;
    ReadSettings(reader, &settings);
    ReadLayers(reader, &layers);
    ReadInstances(reader, registerInstances, &active);
    ReadInstances(reader, registerInstances, &deactivated);
    if (!reader.Ok())
    {
        DropInstances(active);
        DropInstances(deactivated);
        RoomLayers_FreeAll(&layers);
        RoomLayers_ResetMaps(&layers);
        start.Restore(buffer);
        return false;
    }

    TakeSettings(this, &settings);
    const PlacedInstances placed = Place(active, deactivated);
    DropInstances(placed.destroyed);
    for (CInstance* instance : placed.active)
    {
        InsertActiveByDepth(instance);
        instance->instanceFlags &= ~kInstanceFlagInDeactivatedList;
        if (registerInstances)
            Register(this, instance);
    }
    for (CInstance* instance : placed.deactivated)
    {
        AppendDeactivated(instance);
        instance->instanceFlags |= kInstanceFlagInDeactivatedList;
        if (registerInstances)
            Register(this, instance);
    }
    return true;
}

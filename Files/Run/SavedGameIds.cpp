// The ids a saved-game record brings. The engine writes each layer, instance
// and tile of a room with its id and the instance and tile counters beside
// the rooms; it never writes an id outside its kind's range (a layer id
// below 0, an instance id below the instance range, a tile id below 1, any
// id past the ceiling that leaves the counters ids to hand out), a layer or
// tile id twice in one room, or two active instances of one id in one room.
// A record that does is damaged.
//
// The engine's own records may hold an id above the counter beside them (a
// placement made after the save that the load brought back to life) and
// one instance id more than once: in two rooms, or in one room deactivated
// beside another holder. Such a record loads. The counters are raised to
// every id the record and the room resources hold; then each later holder
// of an instance id takes a new id: the current room comes first, its
// active instances before its deactivated ones, then the stored rooms in
// room order, and the first holder keeps the id.
#include "Files/Run/SavedGameInternal.h"

#include "Files/Code/IdCounters.h"
#include "Files/Code/Instance.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"

#include <algorithm>
#include <unordered_set>

namespace
{

using IdSet = std::unordered_set<int32_t>;

bool FitsFile(int32_t id, int32_t below)
{
    return id > below && id <= kIdCounterFileCeiling;
}

const char* CheckLayers(const CRoomRecord* room, SavedGameHeldIds* highest)
{
    IdSet seen;
    for (const CLayerRecord* layer = room->layers.first; layer != nullptr; layer = layer->next)
    {
        // -1 means "no layer" to the layer functions; new layers count on
        // from the highest loaded id, which leaves room to count on.
        if (!FitsFile(layer->id, -1) || !seen.insert(layer->id).second)
            return "layer id";
        highest->layer = std::max(highest->layer, layer->id);
    }
    return nullptr;
}

const char* CheckInstances(const CRoomRecord* room, SavedGameHeldIds* highest)
{
    IdSet active;
    for (const CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext)
    {
        if (!FitsFile(i->id, kInstanceIdCounterFloor) || !active.insert(i->id).second)
            return "instance id";
        highest->instance = std::max(highest->instance, i->id);
    }
    for (const CInstance* i = room->deactivatedFirst; i != nullptr; i = i->roomNext)
    {
        if (!FitsFile(i->id, kInstanceIdCounterFloor))
            return "instance id";
        highest->instance = std::max(highest->instance, i->id);
    }
    return nullptr;
}

const char* CheckTiles(const CRoomRecord* room, SavedGameHeldIds* highest)
{
    IdSet seen;
    for (int32_t i = 0; i < room->tileCount; ++i)
    {
        const int32_t id = room->tiles[i].id;
        if (!FitsFile(id, kTileIdCounterFloor) || !seen.insert(id).second)
            return "tile id";
        highest->tile = std::max(highest->tile, id);
    }
    return nullptr;
}

} // namespace

const char* SavedGameIds_CheckRoom(const CRoomRecord* room, SavedGameHeldIds* highest)
{
    if (const char* failure = CheckLayers(room, highest))
        return failure;
    if (const char* failure = CheckInstances(room, highest))
        return failure;
    return CheckTiles(room, highest);
}

std::vector<SavedGameHolder> SavedGameIds_LaterHolders(const std::vector<CRoomRecord*>& rooms, int32_t current)
{
    IdSet held;
    std::vector<SavedGameHolder> later;
    auto take = [&](CRoomRecord* room)
    {
        if (room == nullptr)
            return;
        for (CInstance* list : {room->activeFirst, room->deactivatedFirst})
            for (CInstance* i = list; i != nullptr; i = i->roomNext)
                if (!held.insert(i->id).second)
                    later.push_back({room, i});
    };
    take(rooms[size_t(current)]);
    for (size_t i = 0; i < rooms.size(); ++i)
        if (int32_t(i) != current)
            take(rooms[i]);
    return later;
}

bool SavedGameIds_Renumber(const std::vector<SavedGameHolder>& holders)
{
    for (const SavedGameHolder& holder : holders)
        if (!holder.room->GiveInstanceNewId(holder.instance))
            return false;
    return true;
}

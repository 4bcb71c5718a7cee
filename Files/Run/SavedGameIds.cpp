// The ids a saved-game record brings. The engine writes each layer, instance
// and tile of a room with its id and the instance and tile counters beside
// the rooms; it never writes an id outside its kind's range, an id twice in
// one room, or an instance or tile id above its counter (the next one made
// would take a loaded one's id). A record that does is damaged.
//
// An instance id held in two rooms of one record is not refused: the
// current room's instance keeps it, and so does the first stored room (in
// room order) that holds it; each later holder gets a new id once the
// record is taken.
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

// Each instance of the room, active ones first, until `visit` says stop.
template <typename Visit> bool EachInstance(const CRoomRecord* room, Visit visit)
{
    for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext)
        if (!visit(i))
            return false;
    for (CInstance* i = room->deactivatedFirst; i != nullptr; i = i->roomNext)
        if (!visit(i))
            return false;
    return true;
}

const char* CheckLayers(const CRoomRecord* room, int32_t* highestLayerId)
{
    IdSet seen;
    for (const CLayerRecord* layer = room->layers.first; layer != nullptr; layer = layer->next)
    {
        // -1 means "no layer" to the layer functions; new layers count on
        // from the highest loaded id, which leaves room to count on.
        if (layer->id < 0 || layer->id > kIdCounterFileCeiling || !seen.insert(layer->id).second)
            return "layer id";
        *highestLayerId = std::max(*highestLayerId, layer->id);
    }
    return nullptr;
}

const char* CheckInstances(const CRoomRecord* room, int32_t instanceCounter)
{
    IdSet seen;
    const char* failure = nullptr;
    EachInstance(room,
                 [&](const CInstance* instance)
                 {
                     if (instance->id < kTargetInstanceIdBase || !seen.insert(instance->id).second)
                         failure = "instance id";
                     else if (instance->id > instanceCounter)
                         failure = "next instance id";
                     return failure == nullptr;
                 });
    return failure;
}

const char* CheckTiles(const CRoomRecord* room, int32_t tileCounter)
{
    IdSet seen;
    for (int32_t i = 0; i < room->tileCount; ++i)
    {
        const int32_t id = room->tiles[i].id;
        if (id <= kTileIdCounterFloor || !seen.insert(id).second)
            return "tile id";
        if (id > tileCounter)
            return "next tile id";
    }
    return nullptr;
}

} // namespace

const char* SavedGameIds_CheckRoom(const CRoomRecord* room, const SavedGameCounters& counters, int32_t* highestLayerId)
{
    if (const char* failure = CheckLayers(room, highestLayerId))
        return failure;
    if (const char* failure = CheckInstances(room, counters.instance))
        return failure;
    return CheckTiles(room, counters.tile);
}

std::vector<CInstance*> SavedGameIds_HeldTwice(const std::vector<CRoomRecord*>& rooms, int32_t current)
{
    IdSet held;
    std::vector<CInstance*> later;
    auto take = [&](CRoomRecord* room, bool keepAll)
    {
        if (room == nullptr)
            return;
        EachInstance(room,
                     [&](CInstance* instance)
                     {
                         if (!held.insert(instance->id).second && !keepAll)
                             later.push_back(instance);
                         return true;
                     });
    };
    // The current room's ids are unique within it (checked before).
    take(rooms[size_t(current)], true);
    for (size_t i = 0; i < rooms.size(); ++i)
        if (int32_t(i) != current)
            take(rooms[i], false);
    return later;
}

void SavedGameIds_Renumber(const std::vector<CInstance*>& instances)
{
    for (CInstance* instance : instances)
        instance->id = Room_NextInstanceId();
}

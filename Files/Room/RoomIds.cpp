// The instance and tile id counters against the ids the rooms hold. Each
// counter is the last id handed out: every id a room resource places and
// every id a live room holds lies at or below it, so that the next id made
// is one nobody holds. Data and saved games can bring placed ids above the
// counter they come with (room_instance_add places under ids a saved game
// does not know of); the counters are then raised to them.
#include "Files/Room/Room.h"
#include "Files/Room/RoomData.h"

#include "Files/Code/Instance.h"
#include "Files/Room/Layer.h"

#include <algorithm>

int32_t RoomPlacementList_HighestId(const RoomPlacementList* list, bool tiles, int32_t floor)
{
    int32_t highest = floor;
    if (list == nullptr)
        return highest;
    const uint8_t* const* entries = RoomPlacementList_Entries(list);
    for (int64_t i = 0; i < list->count; ++i)
        if (entries[i] != nullptr)
            highest = std::max(highest, tiles ? RoomPlacement_ReadTile(entries[i]).id
                                              : RoomPlacement_ReadInstance(entries[i]).id);
    return highest;
}

int32_t Room_HighestPlacedInstanceId(int32_t floor)
{
    for (int32_t r = 0; r < Room_Count(); ++r)
        if (const CRoomRecord* room = Room_Get(r))
            floor = RoomPlacementList_HighestId(room->instancePlacements, false, floor);
    return floor;
}

int32_t Room_HighestPlacedTileId(int32_t floor)
{
    for (int32_t r = 0; r < Room_Count(); ++r)
        if (const CRoomRecord* room = Room_Get(r))
            floor = RoomPlacementList_HighestId(room->tilePlacements, true, floor);
    return floor;
}

void Room_RaiseIdCounters(int32_t instanceId, int32_t tileId)
{
    Room_SetInstanceIdCounter(Room_HighestPlacedInstanceId(std::max(Room_GetInstanceIdCounter(), instanceId)));
    Room_SetTileIdCounter(Room_HighestPlacedTileId(std::max(Room_GetTileIdCounter(), tileId)));
}

bool CRoomRecord::GiveInstanceNewId(CInstance* instance)
{
    const int32_t id = Room_NextInstanceId();
    if (id == kRoomNoId)
        return false;
    if (Room_LayersOn())
        RoomLayers_RenameInstance(&layers, instance, id);
    const bool mapped = InstanceIdMap_Holds(instance->id, instance);
    instance->SetId(id, mapped);
    return true;
}

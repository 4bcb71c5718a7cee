// Fuzz target of saved-game loading: the input is a saved-game record, read
// by SavedGame_Read into a running game of kRunningRooms rooms made at run
// time (no game data), the first of them live and current, with the rooms'
// own state reader, as game_load_buffer would have it read at the start of
// a step. A record the check refuses changes nothing; one it takes
// replaces the rooms, cameras, game state and id counters, and the step
// then hands out the next instance, tile and layer ids, which must be ids of
// their kind that no loaded instance, tile or layer holds, and no instance
// id may be held twice (a fault aborts). Afterwards every room, instance and camera goes and
// the counters are set back, so that each input starts from the same game.
// Built with libFuzzer by scripts/fuzz, and as a plain program (with
// GameDataFuzzReplay.cpp) that replays the seed corpus in the tests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/GC.h"
#include "Files/Code/IdCounters.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/Camera.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameState.h"
#include "Files/Run/SavedGame.h"

namespace
{
constexpr int32_t kRunningRoomWidth = 320;
constexpr int32_t kRunningRoomHeight = 240;
// The seeds' records hold up to three rooms; a record naming a room past
// the game's is refused as one the game has not made.
constexpr int32_t kRunningRooms = 4;
// The running game's counters: as a game starts from its data.
constexpr int32_t kRunningInstanceIdCounter = kTargetInstanceIdBase;
constexpr int32_t kRunningTileIdCounter = kTileIdCounterFloor;

bool SaveRoom(CRoomRecord* room, IBuffer* buffer)
{
    return room->SaveState(buffer);
}

bool LoadRoom(CRoomRecord* room, IBuffer* buffer, bool registerInstances)
{
    return room->LoadState(buffer, registerInstances);
}

// The game the record is loaded into: one live room, the current one, and
// a root container for the instances a load makes (no collection runs while
// they live: the record's rooms and instances are deleted by EndGame).
void StartGame()
{
    g_pRootContainer = new GCObjectContainer();
    GameState_Init();
    const SavedGameRoomState rooms = {SaveRoom, LoadRoom};
    SavedGame_SetRoomState(&rooms);
    for (int32_t i = 0; i < kRunningRooms; ++i)
        Room_Add();
    auto* room = new CRoomRecord();
    room->width = kRunningRoomWidth;
    room->height = kRunningRoomHeight;
    RoomLive_Set(0, room);
    Room_SetCurrent(room, 0);
    Room_SetInstanceIdCounter(kRunningInstanceIdCounter);
    Room_SetTileIdCounter(kRunningTileIdCounter);
}

// What the step after a taken load may do first: hand out the next ids. An
// instance id below the instance range would name an object or a special
// target, a tile id below 1 no tile.
[[noreturn]] void Fault(const char* what, int32_t id)
{
    fprintf(stderr, "a taken load %s %d\n", what, id);
    abort();
}

// The ids the loaded rooms hold must lie below the next ones, and no
// instance id may be held twice.
void CheckHeldIds(int32_t nextInstance, int32_t nextTile, int32_t nextLayer)
{
    std::unordered_set<int32_t> instances;
    for (int32_t r = 0; r < RoomLive_Count(); ++r)
    {
        const CRoomRecord* room = RoomLive_Get(r);
        if (room == nullptr)
            continue;
        for (CInstance* list : {room->activeFirst, room->deactivatedFirst})
            for (CInstance* i = list; i != nullptr; i = i->roomNext)
                if (i->id >= nextInstance || !instances.insert(i->id).second)
                    Fault("holds instance id", i->id);
        for (int32_t t = 0; t < room->tileCount; ++t)
            if (room->tiles[t].id >= nextTile)
                Fault("holds tile id", room->tiles[t].id);
        for (const CLayerRecord* layer = room->layers.first; layer != nullptr; layer = layer->next)
            if (layer->id >= nextLayer)
                Fault("holds layer id", layer->id);
    }
}

void HandOutNextIds()
{
    const int32_t instance = Room_NextInstanceId();
    const int32_t tile = Room_NextTileId();
    const int32_t layer = RoomLayers_NewLayerId();
    if (instance < kTargetInstanceIdBase)
        Fault("hands out instance id", instance);
    if (tile <= kTileIdCounterFloor)
        Fault("hands out tile id", tile);
    CheckHeldIds(instance, tile, layer);
}

// Every room with its instances, the instance tables, the cameras, the game
// state and the root container go.
void EndGame()
{
    Room_SetCurrent(nullptr, -1);
    for (int32_t i = 0; i < RoomLive_Count(); ++i)
    {
        if (CRoomRecord* room = RoomLive_Get(i))
        {
            room->DestroyActiveInstances();
            room->DestroyDeactivatedInstances();
        }
        RoomLive_Delete(i);
    }
    Room_FreeTables();
    Object_ClearInstanceLists();
    InstanceIdMap_DeleteAll();
    g_CameraManager.Clear();
    GameState_Release();
    SavedGame_SetRoomState(nullptr);
    delete g_pRootContainer;
    g_pRootContainer = nullptr;
    GC_CollectAndDispose();
    RoomLayers_ResetLastLayerId();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT32_MAX)
        return 0;
    StartGame();
    // The record in a block of exactly its size, all of it used as in the
    // buffer game_load fills, so that a read past it is a sanitizer report.
    std::vector<uint8_t> record(data, data + size);
    Buffer_Standard buffer;
    buffer.WrapMemory(record.data(), static_cast<int>(size), kBufferFixed, 1, false);
    buffer.m_UsedSize = static_cast<int>(size);
    try
    {
        if (SavedGame_Read(&buffer))
            HandOutNextIds();
    }
    catch (const ZkVLSException&)
    {
        // A record of another number of global variables: refused with the
        // game's runtime error, as a load would be.
    }
    EndGame();
    return 0;
}

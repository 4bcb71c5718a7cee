// Writes the seed corpus of the saved-game fuzz target: records that
// SavedGame_Write makes of small running games (stored rooms with and
// without gaps, instances, cameras, captions), and damaged copies of them
// (a wrong mark, another number of global variables, cut in the header, in
// the rooms and in the virtual-key block, no rooms at all, a camera table
// whose slot count and camera id ask for gigabytes of slots, id counters
// outside the range the rooms hand out, a view port whose x + width passes
// INT32_MAX, ids the engine never writes: a layer id below 0, an instance id
// below the instance range or past the ceiling, a tile id below 1, each
// twice in one room), and records the engine writes, which load: ids above
// their counters, one instance id in two rooms, and one id held by an
// active and a deactivated instance of one room.
// Usage: saved_game_make_corpus <directory>.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/GC.h"
#include "Files/Code/IdCounters.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Graphics/Camera.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameState.h"
#include "Files/Run/SavedGame.h"
#include "tools/fuzz/CorpusFile.h"

namespace
{

using Bytes = std::vector<uint8_t>;
using Seeds = std::vector<std::pair<std::string, Bytes>>;

constexpr int32_t kBufferFirstSize = 64;
constexpr size_t kHeaderCut = 10;
constexpr size_t kWordBytes = 4;

// Where each stored room's state starts in the record last written.
std::vector<size_t>& RoomStarts()
{
    static std::vector<size_t> starts;
    return starts;
}

bool SaveRoom(CRoomRecord* room, IBuffer* buffer)
{
    RoomStarts().push_back(size_t(buffer->m_Position));
    return room->SaveState(buffer);
}

bool LoadRoom(CRoomRecord* room, IBuffer* buffer, bool registerInstances)
{
    return room->LoadState(buffer, registerInstances);
}

// One stored room of the given size with `instances` instances.
void AddRoom(int32_t index, int32_t width, int32_t height, int instances)
{
    auto* room = new CRoomRecord();
    room->width = width;
    room->height = height;
    RoomLive_Set(index, room);
    for (int i = 0; i < instances; ++i)
        room->AddInstance(
            CInstance_New(Room_NextInstanceId(), Object_InternalIndex(), false, 16.0f * float(i), 8.0f * float(i)));
}

void EndGame()
{
    Room_SetCurrent(nullptr, -1);
    for (int32_t i = 0; i < RoomLive_Count(); ++i)
    {
        if (CRoomRecord* room = RoomLive_Get(i))
            room->DestroyActiveInstances();
        RoomLive_Delete(i);
    }
    Object_ClearInstanceLists();
    InstanceIdMap_DeleteAll();
    g_CameraManager.Clear();
    GameState_Release();
}

Bytes Record()
{
    RoomStarts().clear();
    Buffer_Standard buffer(kBufferFirstSize, kBufferGrow, 1);
    SavedGame_Write(&buffer);
    return Bytes(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
}

// Three stored rooms (the second slot empty), instances in the current one,
// a camera, a score and a changed caption.
Bytes WorldRecord()
{
    GameState_Init();
    g_GameState.score = 120;
    g_GameState.lives = 3;
    RValue_SetString(&g_GameState.captionScore, "Points: ");
    AddRoom(0, 320, 240, 3);
    AddRoom(2, 640, 480, 1);
    Room_SetCurrent(RoomLive_Get(0), 0);
    g_CameraManager.CreateCamera();
    Bytes record = Record();
    EndGame();
    return record;
}

// One empty room and nothing else.
Bytes OneRoomRecord()
{
    GameState_Init();
    AddRoom(0, 100, 100, 0);
    Room_SetCurrent(RoomLive_Get(0), 0);
    Bytes record = Record();
    EndGame();
    return record;
}

// One room with views, its first view visible at the port (x, y, width,
// height).
Bytes ViewPortRecord(int32_t x, int32_t y, int32_t width, int32_t height)
{
    GameState_Init();
    AddRoom(0, 320, 240, 1);
    CRoomRecord* room = RoomLive_Get(0);
    room->enableViews = 1;
    RoomView* view = room->views[0];
    view->visible = 1;
    view->portX = x;
    view->portY = y;
    view->portWidth = width;
    view->portHeight = height;
    Room_SetCurrent(room, 0);
    Bytes record = Record();
    EndGame();
    return record;
}

// One room with two instances, changed by `change` before it is written.
Bytes ChangedRoomRecord(const std::function<void(CRoomRecord*)>& change)
{
    GameState_Init();
    AddRoom(0, 100, 100, 2);
    CRoomRecord* room = RoomLive_Get(0);
    Room_SetCurrent(room, 0);
    change(room);
    Bytes record = Record();
    EndGame();
    return record;
}

void AddLayers(CRoomRecord* room, std::initializer_list<int32_t> ids)
{
    for (int32_t id : ids)
        RoomLayers_CreateLayer(&room->layers, 0, "layer")->id = id;
}

void AddTiles(CRoomRecord* room, std::initializer_list<int32_t> ids)
{
    for (int32_t id : ids)
    {
        const int32_t at = room->AddTile(RoomTile{});
        if (at >= 0)
            room->tiles[at].id = id;
    }
}

// The current room's instances, and a stored room holding the first one's
// id and one of its own.
Bytes InstanceInTwoRoomsRecord()
{
    GameState_Init();
    AddRoom(0, 100, 100, 2);
    AddRoom(1, 100, 100, 2);
    RoomLive_Get(1)->activeFirst->id = RoomLive_Get(0)->activeFirst->id;
    Room_SetCurrent(RoomLive_Get(0), 0);
    Bytes record = Record();
    EndGame();
    return record;
}

// The records of ids the engine never writes, and of ids it writes that
// the check took for damage before, by name.
void AddIdSeeds(Seeds* seeds)
{
    const auto changed = [&](const char* name, const std::function<void(CRoomRecord*)>& change)
    { seeds->emplace_back(name, ChangedRoomRecord(change)); };
    changed("layer-id-minus-1.sav", [](CRoomRecord* room) { AddLayers(room, {-1}); });
    changed("two-layers-one-id.sav", [](CRoomRecord* room) { AddLayers(room, {7, 7}); });
    changed("instance-id-5.sav", [](CRoomRecord* room) { room->activeFirst->id = 5; });
    changed("two-instances-one-id.sav",
            [](CRoomRecord* room) { room->activeFirst->roomNext->id = room->activeFirst->id; });
    changed("instance-id-above-the-counter.sav",
            [](CRoomRecord* room) { room->activeFirst->id = Room_GetInstanceIdCounter() + 1; });
    changed("tile-id-0.sav", [](CRoomRecord* room) { AddTiles(room, {0}); });
    changed("two-tiles-one-id.sav", [](CRoomRecord* room) { AddTiles(room, {1, 1}); });
    changed("tile-id-above-the-counter.sav",
            [](CRoomRecord* room)
            {
                const int32_t counter = Room_GetTileIdCounter();
                AddTiles(room, {counter + 1});
                Room_SetTileIdCounter(counter);
            });
    seeds->emplace_back("one-instance-id-in-two-rooms.sav", InstanceInTwoRoomsRecord());
    changed("instance-id-past-the-ceiling.sav",
            [](CRoomRecord* room) { room->activeFirst->id = kIdCounterFileCeiling + 1; });
    changed("deactivated-holder-of-an-active-instances-id.sav",
            [](CRoomRecord* room)
            {
                CInstance* second = room->activeFirst->roomNext;
                second->instanceFlags |= kInstanceFlagDeactivated;
                room->ApplyActivationChanges();
                second->id = room->activeFirst->id;
            });
}

// No stored room: the current room cannot be found.
Bytes NoRoomRecord()
{
    GameState_Init();
    Bytes record = Record();
    EndGame();
    return record;
}

Bytes Cut(const Bytes& record, size_t length)
{
    return Bytes(record.begin(), record.begin() + std::ptrdiff_t(std::min(length, record.size())));
}

Bytes WithWord(Bytes record, size_t at, uint32_t value)
{
    if (at + kWordBytes <= record.size())
        std::memcpy(record.data() + at, &value, kWordBytes);
    return record;
}

// Where the number of global variables is: after the mark, the header's i32
// fields and captions (each text with its NUL) and the f64 health.
size_t GlobalCountAt(const Bytes& record)
{
    size_t at = 8 * kWordBytes;
    auto text = [&] { at += strnlen(reinterpret_cast<const char*>(record.data() + at), record.size() - at) + 1; };
    text();
    at += 2 * kWordBytes;
    text();
    at += 8 + kWordBytes;
    text();
    return at + 3 * kWordBytes;
}

// The record with the slot count of its camera table and the id of the
// camera in its first slot replaced. The table follows the counts of the
// global variables and of the flags, both 0 here; a camera record opens with
// its id.
Bytes WithCameraTable(const Bytes& record, int32_t count, int32_t id)
{
    const size_t at = GlobalCountAt(record) + 2 * kWordBytes;
    return WithWord(WithWord(record, at, uint32_t(count)), at + 2 * kWordBytes, uint32_t(id));
}

Seeds MakeSeeds()
{
    // The games' instances are rooted here, as a run roots them; no
    // collection runs while they live, and EndGame deletes them.
    g_pRootContainer = new GCObjectContainer();
    RoomLayers_InitPools();
    const SavedGameRoomState rooms = {SaveRoom, LoadRoom};
    SavedGame_SetRoomState(&rooms);
    // The counters as a game starts from its data: the records' instances
    // take ids of the instance range.
    Room_SetInstanceIdCounter(kTargetInstanceIdBase);
    Room_SetTileIdCounter(kTileIdCounterFloor);
    const Bytes world = WorldRecord();
    // Halfway through the first stored room (the current one).
    const size_t inFirstRoom = (RoomStarts().at(0) + RoomStarts().at(1)) / 2;
    const Bytes one = OneRoomRecord();
    // The instance and tile id counters lie before the first room's present
    // flag.
    const size_t tileIdsAt = RoomStarts().at(0) - 2 * kWordBytes;
    const size_t instanceIdsAt = tileIdsAt - kWordBytes;
    Seeds seeds;
    seeds.emplace_back("world.sav", world);
    seeds.emplace_back("one-room.sav", one);
    seeds.emplace_back("no-room.sav", NoRoomRecord());
    seeds.emplace_back("wrong-mark.sav", WithWord(one, 0, kSavedGameMark + 1));
    seeds.emplace_back("other-global-count.sav", WithWord(one, GlobalCountAt(one), 5));
    seeds.emplace_back("cut-in-header.sav", Cut(world, kHeaderCut));
    seeds.emplace_back("cut-in-rooms.sav", Cut(world, inFirstRoom));
    seeds.emplace_back("cut-in-keys.sav", Cut(world, world.size() - kWordBytes));
    // A table grows to its cameras' ids: 8 bytes a slot.
    seeds.emplace_back("cameras-asking-2.4-gb.sav", WithCameraTable(world, 300000001, 300000000));
    seeds.emplace_back("cameras-asking-2.8-gb.sav", WithCameraTable(world, INT32_MAX, 350000000));
    seeds.emplace_back("next-instance-id-int32-max.sav", WithWord(one, instanceIdsAt, uint32_t(INT32_MAX)));
    seeds.emplace_back("next-instance-id-0.sav", WithWord(one, instanceIdsAt, 0));
    seeds.emplace_back("next-instance-id-minus-4.sav", WithWord(one, instanceIdsAt, uint32_t(-4)));
    seeds.emplace_back("next-tile-id-int32-max.sav", WithWord(one, tileIdsAt, uint32_t(INT32_MAX)));
    seeds.emplace_back("view-port-x-plus-width-past-int32-max.sav", ViewPortRecord(INT32_MAX - 100, 0, 640, 480));
    AddIdSeeds(&seeds);
    SavedGame_SetRoomState(nullptr);
    delete g_pRootContainer;
    g_pRootContainer = nullptr;
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: saved_game_make_corpus <directory>\n");
        return 2;
    }
    for (const auto& [name, input] : MakeSeeds())
        if (!FuzzCorpus_WriteFile(std::string(argv[1]) + "/" + name, input))
        {
            fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    return 0;
}

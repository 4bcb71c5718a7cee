// The fixture of the room tests: objects and rooms written by the game-data
// writer and loaded in-process (header, OBJT, ROOM), the room services
// installed, and counters on the services of later subsystems.
//
// Instances leave the room's lists without being freed (the collector frees
// them in a running game); the fixture remembers every instance it saw in a
// room and deletes them all at the end.
#pragma once

#include "Files/Code/CodeRecord.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "tests/Files/Run/EventTestSupport.h"
#include "tests/support/GameDataLoadWiring.h"

#include <set>

namespace roomtest
{

using eventtest::Obj;
using eventtest::On;

// Gives room tests a full load path and puts the shared process state back afterwards. SetUp saves
// the service tables, resets header, rooms and layers, wires the real services, and then installs
// room services that write to one shared ServiceCounts. A test calls Load to build an image and
// read it into the tables, then StartRoom to copy a template into a live, current room. Load has
// to come first, because StartRoom copies from the loaded template. Instances made after StartRoom
// need a further Remember call before they leave the room's lists.
struct ServiceCounts
{
    int spatialAdds = 0;
    int spatialRebuilds = 0;
    int spatialDeletes = 0;
    std::vector<CInstance*> carried;
};

// The lambdas installed in SetUp capture nothing, so they reach the counts through this
// function-local static. The function is inline, so test files that include the header share one
// object.
inline ServiceCounts& Counts()
{
    static ServiceCounts counts;
    return counts;
}

// A 256 x 256 background at index 0; every other index is invalid.
inline bool BackgroundSize(int32_t index, int32_t* width, int32_t* height)
{
    // A refused index leaves both outputs as the caller set them. At index 0, stretching over a
    // 1024 x 768 room gives the scales 1024 / 256 = 4 and 768 / 256 = 3.
    if (index != 0)
        return false;
    *width = 256;
    *height = 256;
    return true;
}

class RoomTest : public eventtest::EventTest
{
  protected:
    void SetUp() override
    {
        EventTest::SetUp();
        Counts() = ServiceCounts{};
        // The tables are copied by value before the wiring below, so TearDown can hand back what
        // this test found and not what it installed.
        m_savedLoop = Instance_GameLoop();
        m_savedInstanceLoop = InstanceLoop_Services();
        m_savedLayers = RoomLayers_Services();
        m_savedHeader = GameHeader_Services();
        m_savedTables = GameData_TableServices();
        m_savedPrepare = GameData_PrepareServices();
        GameHeader_Reset();
        Room_FreeAll();
        RoomLayers_ForceLayerSystem(0);
        RoomLayers_InitPools();
        InstanceIdMap_Init();
        Wire_ObjectRoomServices();
        TestWire_RoomLoading();
        Wire_GameHeaderServices();
        Wire_InstanceLoopServices();
        Wire_LayerServices();
        Wire_EventRoomServices();
        RoomServices services = {};
        services.spatialAddInstance = [](CInstance*) { ++Counts().spatialAdds; };
        services.spatialRebuild = [] { ++Counts().spatialRebuilds; };
        services.spatialDelete = [] { ++Counts().spatialDeletes; };
        services.backgroundSize = BackgroundSize;
        services.carriedCount = [] { return int32_t(Counts().carried.size()); };
        services.carriedAt = [](int32_t i) { return Counts().carried[size_t(i)]; };
        Room_SetServices(&services);
    }

    void TearDown() override
    {
        // Both walks must run before Room_FreeAll, since the instances can be reached only through
        // the rooms' lists.
        for (int32_t i = 0; i < RoomLive_Count(); ++i)
            Remember(RoomLive_Get(i));
        for (int32_t i = 0; i < Room_Count(); ++i)
            Remember(Room_Get(i));
        // The rooms go while their instances still exist; deleting the instances first would leave
        // the lists pointing at freed memory.
        Room_FreeAll();
        for (CInstance* instance : Counts().carried)
            m_seen.insert(instance);
        Counts() = ServiceCounts{};
        // Because m_seen is a set, an instance found both in a room and in the carried list is
        // deleted once.
        for (CInstance* instance : m_seen)
            delete instance;
        m_seen.clear();
        Code_FreeTable();
        RoomLayers_FreePools();
        RoomLayers_ForceLayerSystem(-1);
        Room_SetServices(nullptr);
        GameHeader_Reset();
        Instance_SetGameLoopServices(&m_savedLoop);
        InstanceLoop_SetServices(&m_savedInstanceLoop);
        RoomLayers_SetServices(&m_savedLayers);
        GameHeader_Services() = m_savedHeader;
        GameData_SetTableServices(&m_savedTables);
        GameData_SetPrepareServices(&m_savedPrepare);
        EventTest::TearDown();
    }

    // Every instance of both lists joins the set deleted at the end.
    void Remember(CRoomRecord* room)
    {
        if (room == nullptr)
            return;
        for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext)
            m_seen.insert(i);
        for (CInstance* i = room->deactivatedFirst; i != nullptr; i = i->roomNext)
            m_seen.insert(i);
    }

    // The head is a four-byte tag with the length at byte 4, and the data starts
    // kGameDataChunkHead bytes after `at`. Nothing checks the range, so `at` must be a chunk
    // offset within this same image.
    static GameDataChunk ChunkAt(const std::vector<uint8_t>& image, uint32_t at)
    {
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, image.data() + at, 4);
        chunk.dataOffset = at + kGameDataChunkHead;
        std::memcpy(&chunk.length, image.data() + at + 4, sizeof(chunk.length));
        return chunk;
    }

    // Writes header, objects and rooms and loads them; the ROOM load's result.
    bool Load(const GameDataObjects& objects, const GameDataRooms& rooms, const std::vector<int32_t>& order = {},
              uint32_t lastInstanceId = 100000)
    {
        CGameDataWriter writer;
        std::vector<std::string> names;
        for (int i = 0; i < eventtest::kUnitCount; ++i)
            names.push_back(eventtest::UnitName(i));
        writer.SetCodeUnits(names);
        GameDataHeader header;
        header.roomOrder = order;
        header.lastInstanceId = lastInstanceId;
        writer.SetHeader(header);
        writer.SetObjects(objects);
        writer.SetRooms(rooms);
        // The image lives in a member because room records keep pointers into it. A second Load
        // replaces it, so rooms from an earlier Load have to be freed first.
        m_image = writer.Build();
        m_writerRoomChunk = writer.ChunkOffset("ROOM");
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        // EXPECT is used because ASSERT needs a function returning void; a failed header is
        // reported and the load goes on.
        EXPECT_TRUE(GameHeader_LoadGen8(ChunkAt(m_image, writer.ChunkOffset("GEN8"))));
        // Some tests call Load several times, so objects of the previous pass are cleared here.
        Object_ResetTable();
        EXPECT_TRUE(Object_LoadLayout(ChunkAt(m_image, writer.ChunkOffset("OBJT")), kGameDataWriterFormatVersion));
        Object_BuildEventLists();
        return Room_LoadAll(ChunkAt(m_image, m_writerRoomChunk));
    }

    // A room with placements of the given objects at the given ids.
    static GameDataRoom PlacedRoom(const char* name, const std::vector<std::pair<int32_t, int32_t>>& placements)
    {
        GameDataRoom room;
        room.name = std::string(name);
        for (const auto& [object, id] : placements)
        {
            GameDataRoomInstance placement;
            placement.object = object;
            placement.id = id;
            room.instances.push_back(placement);
        }
        return room;
    }

    // Instantiates template `index` as the current live room.
    CRoomRecord* StartRoom(int32_t index)
    {
        auto* live = new CRoomRecord();
        EXPECT_TRUE(RoomLive_Set(index, live));
        Room_SetCurrent(live, index);
        // With (false, true) the template's placements become instances; copying a live room's own
        // instances takes (true, false).
        live->CopyFrom(Room_Get(index), false, true);
        Remember(live);
        return live;
    }

    // Follows the links and ignores activeCount, so a test can check the list and its counter
    // against each other.
    static std::vector<int32_t> ActiveIds(const CRoomRecord* room)
    {
        std::vector<int32_t> ids;
        for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext)
            ids.push_back(i->id);
        return ids;
    }

    static std::vector<int32_t> DeactivatedIds(const CRoomRecord* room)
    {
        std::vector<int32_t> ids;
        for (CInstance* i = room->deactivatedFirst; i != nullptr; i = i->roomNext)
            ids.push_back(i->id);
        return ids;
    }

    uint32_t m_writerRoomChunk = 0;
    std::set<CInstance*> m_seen;
    InstanceGameLoopServices m_savedLoop = {};
    InstanceLoopServices m_savedInstanceLoop = {};
    LayerServices m_savedLayers = {};
    GameHeaderServices m_savedHeader = {};
    GameDataTableServices m_savedTables = {};
    GamePrepareServices m_savedPrepare = {};
};

} // namespace roomtest

// The fixture of the instance-command tests: the event tests' objects and
// logging units, plus a real live room (CRoomRecord) as the current room
// with the rooms' services installed, the instance id counter at 100000 and
// the game-end list of the written data.
#pragma once

#include "tests/Files/Run/EventTestSupport.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataCodeParts.h"
#include "Files/Runner/GameDataServices.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/GameDataLoadWiring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace commandtest
{
using namespace eventtest;

constexpr int32_t kFirstId = kTargetInstanceIdBase + 1;
constexpr int32_t kRoomIndex = 0;

// Units bound by the fixture's objects.
enum Unit : int
{
    kUnitCreate = 0,
    kUnitDestroy = 1,
    kUnitCleanUp = 2,
    kUnitPreCreate = 3,
    kUnitCreateB = 4,
    kUnitPreCreateB = 5,
    kUnitGameEnd = 6,
    kUnitDestroyB = 7,
};

// Object indices of StandardObjects.
constexpr int32_t kObjA = 0;
constexpr int32_t kObjB = 1;
constexpr int32_t kObjChild = 2; // child of obj_a, no events of its own
constexpr int32_t kMissingObject = 9;

class CommandTest : public EventTest
{
  protected:
    void SetUp() override
    {
        EventTest::SetUp();
        RoomLayers_ForceLayerSystem(0);
        Wire_ObjectRoomServices();
        TestWire_RoomLoading();
        Wire_GameHeaderServices();
        Wire_InstanceLoopServices();
        Wire_LayerServices();
        Wire_EventRoomServices();
        InstanceCommands_Reset();
        InstanceCommands_SetServices(nullptr);
        InstanceIdMap_Init();
        Room_SetInstanceIdCounter(kTargetInstanceIdBase);
        g_RoomPendingDeletions = 0;
        GameState_Init();
        m_room = new CRoomRecord();
        Room_SetCurrent(m_room, kRoomIndex);
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        g_pConsole = m_savedConsole;
        Error_SetSuppressed(false);
        // The map holds every instance of the room's lists; deleting one
        // takes it out of its list.
        InstanceIdMap_DeleteAll();
        InstanceLoop_FreePendingLists();
        Room_SetCurrent(nullptr, -1);
        delete m_room;
        m_room = nullptr;
        Room_FreeTables();
        InstanceCommands_Free();
        InstanceCommands_Reset();
        GameEnd_Reset();
        g_RoomPendingDeletions = 0;
        GameState_Release();
        RoomLayers_ForceLayerSystem(-1);
        Object_SetRoomServices(nullptr);
        EventTest::TearDown();
    }

    // obj_a (Create, Destroy, Clean-up, PreCreate), obj_b (Create,
    // PreCreate, Destroy) and obj_child (parent obj_a), and the game-end list.
    void LoadStandard(const std::vector<GameDataCodeRef>& gameEnd = {})
    {
        GameDataObject a = Obj("obj_a");
        a.events[kEventCreate] = {On(0, kUnitCreate)};
        a.events[kEventDestroy] = {On(0, kUnitDestroy)};
        a.events[kEventCleanUp] = {On(0, kUnitCleanUp)};
        a.events[kEventPreCreate] = {On(0, kUnitPreCreate)};
        GameDataObject b = Obj("obj_b");
        b.events[kEventCreate] = {On(0, kUnitCreateB)};
        b.events[kEventPreCreate] = {On(0, kUnitPreCreateB)};
        b.events[kEventDestroy] = {On(0, kUnitDestroyB)};
        GameDataObject child = Obj("obj_child", kObjA);
        LoadWith({a, b, child}, gameEnd);
    }

    void LoadWith(const GameDataObjects& objects, const std::vector<GameDataCodeRef>& gameEnd)
    {
        CGameDataWriter writer;
        std::vector<std::string> names;
        for (int i = 0; i < kUnitCount; ++i)
            names.push_back(UnitName(i));
        writer.SetCodeUnits(names);
        writer.SetObjects(objects);
        writer.SetGameEnd(gameEnd);
        m_image = writer.Build();
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        Object_ResetTable();
        ASSERT_TRUE(Object_LoadLayout(ChunkOf(writer, "OBJT"), kGameDataWriterFormatVersion));
        Object_BuildEventLists();
        if (!gameEnd.empty())
        {
            ASSERT_TRUE(GameEnd_Load(ChunkOf(writer, "VLEN")));
        }
        // Only what the commands print is compared.
        m_console.text.clear();
    }

    GameDataChunk ChunkOf(const CGameDataWriter& writer, const char* tag)
    {
        const uint32_t at = writer.ChunkOffset(tag);
        EXPECT_NE(at, 0u) << tag;
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, tag, 4);
        chunk.dataOffset = at + kGameDataChunkHead;
        std::memcpy(&chunk.length, m_image.data() + at + 4, sizeof(chunk.length));
        return chunk;
    }

    // A created instance (events run), failing the test when none is made.
    CInstance* Make(int32_t object, float x = 0.0f, float y = 0.0f, int32_t depth = 0)
    {
        CInstance* instance = Command_InstanceCreateDepth(object, depth, nullptr, x, y);
        EXPECT_NE(instance, nullptr);
        return instance;
    }

    std::vector<int32_t> ActiveIds() const
    {
        std::vector<int32_t> ids;
        for (CInstance* instance = m_room->activeFirst; instance != nullptr; instance = instance->roomNext)
            ids.push_back(instance->id);
        return ids;
    }

    static std::vector<int> UnitsRunFor(const CInstance* self)
    {
        std::vector<int> units;
        for (const UnitRun& run : Runs())
        {
            if (run.self == self)
                units.push_back(run.unit);
        }
        return units;
    }

    static void ClearRuns() { Units().runs.clear(); }

    CRoomRecord* m_room = nullptr;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

} // namespace commandtest

// The fixture of the event-dispatch tests: objects made by the game-data
// writer and loaded from OBJT in-process, their events bound to compiled test
// units, a test room (an active list of instances linked through roomNext),
// and a log of every unit run with the event context it ran under.
//
// A unit's behaviour is set per test (Body); the default only records.
#pragma once

#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Object/Object.h"
#include "Files/Run/Event.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataServices.h"
#include "tests/support/GameDataLoadWiring.h"
#include "tests/support/TestRootContainer.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace eventtest
{

constexpr int kUnitCount = 8;

// One run of a unit.
struct UnitRun
{
    int unit;
    CInstance* self;
    CInstance* other;
    EventContext context;
    int32_t depth;
    bool argumentRelative;
};

struct UnitState
{
    std::vector<UnitRun> runs;
    std::array<std::function<void(CInstance*, CInstance*)>, kUnitCount> bodies;
};

inline UnitState& Units()
{
    static UnitState state;
    return state;
}

template <int I> void Unit(CInstance* self, CInstance* other)
{
    Units().runs.push_back(
        UnitRun{I, self, other, Event_GetContext(), Event_NestingDepth(), Code_GetArgumentRelative()});
    if (Units().bodies[I])
        Units().bodies[I](self, other);
}

inline std::string UnitName(int i)
{
    return "vls_Object_TestUnit" + std::to_string(i);
}

inline std::vector<CompiledCodeEntry>& CodeTable()
{
    static std::vector<CompiledCodeEntry> table;
    static std::vector<std::string> names;
    if (table.empty())
    {
        const CompiledEventFunction functions[kUnitCount] = {Unit<0>, Unit<1>, Unit<2>, Unit<3>,
                                                             Unit<4>, Unit<5>, Unit<6>, Unit<7>};
        for (int i = 0; i < kUnitCount; ++i)
            names.push_back(UnitName(i));
        for (int i = 0; i < kUnitCount; ++i)
            table.push_back(
                CompiledCodeEntry{names[size_t(i)].c_str(), CompiledFunction_FromEvent(functions[i]), nullptr});
    }
    return table;
}

// An event entry of an object description bound to unit `unit`.
inline GameDataObjectEvent On(int32_t number, int unit)
{
    return GameDataObjectEvent{number, GameDataCodeRef::Unit(UnitName(unit))};
}

// An object description: a name, a parent, and events[type] lists.
inline GameDataObject Obj(const char* name, int32_t parent = -1, bool persistent = false)
{
    GameDataObject object;
    object.name = std::string(name);
    object.parent = parent;
    object.persistent = persistent;
    object.events.resize(kEventTypeCount);
    return object;
}

// The test room.
struct TestRoom
{
    bool exists = true;
    bool persistent = false;
    std::vector<CInstance*> active; // linked through roomNext in this order
};

inline TestRoom& Room()
{
    static TestRoom room;
    return room;
}

inline bool Room_Exists()
{
    return Room().exists;
}

inline CInstance* Room_ActiveHead()
{
    return Room().active.empty() ? nullptr : Room().active.front();
}

inline bool Room_Persistent()
{
    return Room().persistent;
}

class EventTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Units().runs.clear();
        for (auto& body : Units().bodies)
            body = nullptr;
        Room() = TestRoom{};
        m_link = CompiledCodeLink{};
        m_link.codeCount = kUnitCount;
        m_link.codeTable = CodeTable().data();
        CompiledCode_Install(&m_link);
        TestWire_ObjectLoading();
        Wire_RuntimeErrorServices();
        Wire_InstanceGameLoopServices();
        const ObjectRoomServices rooms = {Room_Exists, Room_ActiveHead, nullptr};
        Object_SetRoomServices(&rooms);
        const EventRoomServices eventRooms = {Room_Persistent};
        Event_SetRoomServices(&eventRooms);
        g_run.RoomChangeCode = kRoomChangeNone;
        Error_SetRaised(false);
        Event_ResetState();
    }

    void TearDown() override
    {
        for (CInstance* instance : m_instances)
        {
            instance->roomNext = nullptr;
            delete instance;
        }
        m_instances.clear();
        Room() = TestRoom{};
        ObjectEventLists_Free();
        Object_FreeAll();
        g_GameDataImage = {nullptr, 0};
        Object_SetRoomServices(nullptr);
        Event_SetRoomServices(nullptr);
        Event_SetTimelineServices(nullptr);
        Event_SetSequenceServices(nullptr);
        RuntimeError_Services() = {};
        CompiledCode_Install(nullptr);
        g_run.RoomChangeCode = kRoomChangeNone;
        Error_SetRaised(false);
        Event_ResetState();
        for (auto& body : Units().bodies)
            body = nullptr;
    }

    // Writes the objects with the writer, loads OBJT from the image and
    // builds the per-event object lists.
    void LoadObjects(const GameDataObjects& objects)
    {
        CGameDataWriter writer;
        std::vector<std::string> names;
        for (int i = 0; i < kUnitCount; ++i)
            names.push_back(UnitName(i));
        writer.SetCodeUnits(names);
        writer.SetObjects(objects);
        m_image = writer.Build();
        const uint32_t at = writer.ChunkOffset("OBJT");
        ASSERT_NE(at, 0u);
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, "OBJT", 4);
        chunk.dataOffset = at + kGameDataChunkHead;
        std::memcpy(&chunk.length, m_image.data() + at + 4, sizeof(chunk.length));
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        Object_ResetTable();
        ASSERT_TRUE(Object_LoadLayout(chunk, kGameDataWriterFormatVersion));
        Object_BuildEventLists();
    }

    // A new instance of the object, in the object's lists, appended to the
    // room's active list.
    CInstance* AddInstance(int32_t objectIndex, bool persistent = false)
    {
        CInstance* instance =
            CInstance_New(kObjectIndexLimit + int32_t(m_instances.size()) + 1, objectIndex, true, 0.0f, 0.0f);
        if (persistent)
            instance->instanceFlags |= kInstanceFlagPersistent;
        m_instances.push_back(instance);
        if (!Room().active.empty())
            Room().active.back()->roomNext = instance;
        Room().active.push_back(instance);
        return instance;
    }

    static const std::vector<UnitRun>& Runs() { return Units().runs; }
    static void SetBody(int unit, std::function<void(CInstance*, CInstance*)> body)
    {
        Units().bodies[size_t(unit)] = std::move(body);
    }
    static std::vector<int> RunUnits()
    {
        std::vector<int> units;
        for (const UnitRun& run : Runs())
            units.push_back(run.unit);
        return units;
    }

    CompiledCodeLink m_link = {};
    std::vector<uint8_t> m_image;
    std::vector<CInstance*> m_instances;
    // Where the instances the code under test makes are rooted.
    TestRootContainer m_roots;
};

// The message of a script exception thrown by `work`, or "" when none.
template <typename Work> std::string ThrownMessage(Work&& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& exception)
    {
        return exception.Message();
    }
    return "";
}

} // namespace eventtest

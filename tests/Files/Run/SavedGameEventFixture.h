// The fixture of the saved-game tests that save and load where a game does:
// inside events, beside activations and destructions, in room moves. Rooms
// loaded from written game data, the rooms' own state writer and reader as
// the runner wires them, and the room transitions' own carried-instance
// services, so that Run_EndRoom and Run_StartRoom move between the rooms.
#pragma once

#include "tests/Files/Room/RoomFixture.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Code/GC.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Room/RoomCheck.h"
#include "Files/Run/GameState.h"
#include "Files/Run/SavedGame.h"
#include "support/CapturingConsole.h"
#include "tests/Files/Run/RoomMoveServices.h"

#include <vector>

namespace roomtest
{

class SavedGameEventTest : public RoomTest
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        // With the collector off the load frees the instances it drops at
        // once: left to a collection in a later test, they would name this
        // test's objects after they are gone.
        m_savedCollector = g_GCState.enabled;
        g_GCState.enabled = 0;
        m_moves.Install();
        Wire_SavedGameServices();
        GameState_Init();
        Buffer_DeleteAll();
        g_RoomPendingDeletions = 0;
    }

    void TearDown() override
    {
        SavedGame_ClearQueue();
        Buffer_DeleteAll();
        SavedGame_SetRoomState(nullptr);
        GameState_Release();
        InstancePendingList_Clear(InstanceLoop_ActivationList());
        g_RoomPendingDeletions = 0;
        for (int32_t i = 0; i < RoomLive_Count(); ++i)
            Remember(RoomLive_Get(i));
        // The rooms' instances leave the map with them.
        g_InstanceIdMap.ForEach([](InstanceIdMap::Node* node) { g_InstanceIdMap.DetachValue(node->key, node->value); });
        Room_SetCurrent(nullptr, -1);
        m_moves.Remove();
        RoomTest::TearDown();
        g_GCState.enabled = m_savedCollector;
    }

    // Ends the current room (when there is one) and starts `index`, as the
    // frame moves between rooms.
    void GoTo(int32_t index)
    {
        Run_MoveToRoom(index);
        Remember(Room_Current());
    }

    // What the step's flush does with the activation changes.
    static void FlushActivations()
    {
        Room_Current()->ApplyActivationChanges();
        InstancePendingList_Clear(InstanceLoop_ActivationList());
    }

    // A new buffer holding the record of the running game.
    static int32_t SaveRecord()
    {
        const int32_t record = Buffer_Create(64, kBufferGrow, 1);
        SavedGame_SaveBuffer(record);
        return record;
    }

    // Queues the record and runs the step's load phase; the load must take
    // it without a word.
    void LoadRecord(int32_t record)
    {
        // The load deletes the instances of the room it replaces.
        const CRoomRecord* room = Room_Current();
        if (room != nullptr)
        {
            for (CInstance* list : {room->activeFirst, room->deactivatedFirst})
                for (CInstance* i = list; i != nullptr; i = i->roomNext)
                    m_seen.erase(i);
        }
        ConsoleCapture captured;
        ASSERT_TRUE(SavedGame_LoadBuffer(record));
        SavedGame_PerformPendingLoad();
        EXPECT_EQ(captured.Text(), "");
        if (Room_Current() != nullptr)
            Remember(Room_Current());
    }

    RoomMoveServices m_moves;
    decltype(g_GCState.enabled) m_savedCollector = 1;
};

} // namespace roomtest

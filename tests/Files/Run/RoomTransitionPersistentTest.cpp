// A persistent instance carried from one room to the next, under the
// collector: the room it leaves, the list that carries it and the room it
// enters each keep it alive with a root of their own, so a collection
// between any two of their releases keeps it alive, and it is freed once
// when the last lets go.
#include "tests/Files/Room/RoomFixture.h"

#include "Files/Code/GC.h"
#include "Files/Room/RoomCheck.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/RoomTransitionInternal.h"
#include "tests/Files/Run/RoomMoveServices.h"

#include <utility>
#include <vector>

namespace roomtest
{
namespace
{

constexpr int32_t kObjKeep = 0; // persistent
constexpr int32_t kObjPlain = 1;
constexpr int32_t kKeepId = 100001;
constexpr int32_t kPlainId = 100002;
constexpr int32_t kFirstRoom = 0;
constexpr int32_t kSecondRoom = 1;

// Rooms 0 and 1 of a game whose room 0 places a persistent instance and a
// plain one, with a root container of the test's own that a collection of
// every generation starts from, the room transitions' own carried-instance
// services, and the sweep on the main thread. Objects made before the test
// stay alive through its collections.
class CarriedRootsTest : public RoomTest
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        m_moves.Install();
        m_savedRelease = {g_GCSettings.backgroundRelease, g_GCSettings.wantedBackgroundRelease};
        g_GCSettings.backgroundRelease = 0;
        g_GCSettings.wantedBackgroundRelease = 0;
        g_GCState.enabled = 1;
        ProtectExisting();
        m_container = new GCObjectContainer();
        g_pRootContainer = m_container;
        GCGeneration_AddRoot(GC_Generation(kGCOldestGeneration), m_container);
        ASSERT_TRUE(Load({Obj("obj_keep", -1, true), Obj("obj_plain")},
                         {PlacedRoom("r0", {{kObjKeep, kKeepId}, {kObjPlain, kPlainId}}), PlacedRoom("r1", {})}));
    }

    void TearDown() override
    {
        m_moves.Remove();
        // What the collector freed is not the fixture's to delete.
        for (auto it = m_seen.begin(); it != m_seen.end();)
            it = Alive(*it) ? std::next(it) : m_seen.erase(it);
        RoomTest::TearDown();
        GCGeneration_RemoveRoot(GC_Generation(kGCOldestGeneration), m_container);
        g_pRootContainer = nullptr;
        delete m_container;
        for (const auto& [generation, object] : m_protected)
            GCGeneration_RemoveRoot(GC_Generation(generation), object);
        g_GCSettings.backgroundRelease = m_savedRelease.first;
        g_GCSettings.wantedBackgroundRelease = m_savedRelease.second;
    }

    // A full collection, the disposers run and the sweep done.
    static void Collect() { GC_Collect(kGCOldestGeneration); }

    // Holds its slot, looked up by address only: a freed instance is never
    // read.
    static bool Alive(const CInstance* instance)
    {
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
        {
            if (ObjectSlotTable_Get(i) == instance)
                return true;
        }
        return false;
    }

    // The carried instance, found in room 0 before it ends.
    CInstance* StartFirstRoomAndFindTheKeeper()
    {
        Run_StartRoom(kFirstRoom, false);
        Remember(Room_Current());
        CInstance* keeper = g_InstanceIdMap.Find(kKeepId);
        EXPECT_NE(keeper, nullptr);
        return keeper;
    }

    void RememberRoom(int32_t index) { Remember(RoomLive_Get(index)); }

  private:
    void ProtectExisting()
    {
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
        {
            ZkObjectBase* object = ObjectSlotTable_Get(i);
            for (int32_t g = 0; object != nullptr && g < kGCGenerationCount; ++g)
            {
                if (!GCGeneration_FindRoot(GC_Generation(g), object))
                {
                    GCGeneration_AddRoot(GC_Generation(g), object);
                    m_protected.push_back({g, object});
                }
            }
        }
    }

    GCObjectContainer* m_container = nullptr;
    RoomMoveServices m_moves;
    std::pair<uint8_t, uint8_t> m_savedRelease = {1, 1};
    std::vector<std::pair<int32_t, ZkObjectBase*>> m_protected;
};

TEST_F(CarriedRootsTest, ACollectionWhileTheListAloneHoldsItKeepsItAndTheNextRoomTakesIt)
{
    CInstance* keeper = StartFirstRoomAndFindTheKeeper();
    CInstance* plain = g_InstanceIdMap.Find(kPlainId);
    ASSERT_NE(plain, nullptr);

    Run_EndRoom(false); // room 0 is freed: its roots go
    ASSERT_EQ(Run_PersistentInstanceCount(), 1);
    Collect();
    EXPECT_TRUE(Alive(keeper)) << "the list's own root keeps it";
    EXPECT_FALSE(Alive(plain)) << "the freed room's instance is the collector's";

    Run_StartRoom(kSecondRoom, false); // the list lets go once room 1 roots it
    RememberRoom(kSecondRoom);
    EXPECT_EQ(Run_PersistentInstanceCount(), 0);
    ASSERT_TRUE(Alive(keeper));
    EXPECT_EQ(Room_Current()->activeFirst, keeper);
    EXPECT_STREQ(Room_CheckInstanceLists(Room_Current()), nullptr);
    Collect();
    EXPECT_TRUE(Alive(keeper)) << "room 1's own root keeps it";

    // Destroyed in room 1, it has no root left and is freed once.
    keeper->instanceFlags |= kInstanceFlagDestroyed;
    g_RoomPendingDeletions = 1;
    Room_Current()->DeleteMarkedInstances();
    Collect();
    EXPECT_FALSE(Alive(keeper));
}

TEST_F(CarriedRootsTest, WhenTheGameStartsAgainTheListLetsGoAndTheCollectorFreesItOnce)
{
    CInstance* keeper = StartFirstRoomAndFindTheKeeper();
    Run_EndRoom(false);
    Collect();
    ASSERT_TRUE(Alive(keeper));

    // A new game: the rooms go, then the list; no room holds the instance.
    RoomLive_FreeAll();
    PersistentList_Reset();
    Collect();
    EXPECT_FALSE(Alive(keeper));
    Collect(); // nothing of it is left to free again
}

TEST_F(CarriedRootsTest, AKeptRoomLetsItGoToTheList)
{
    Room_Get(kFirstRoom)->persistent = 1;
    CInstance* keeper = StartFirstRoomAndFindTheKeeper();
    Run_EndRoom(false); // room 0 is kept, without the carried instance
    Collect();
    ASSERT_TRUE(Alive(keeper));
    Run_StartRoom(kSecondRoom, false);
    RememberRoom(kSecondRoom);
    Collect();
    EXPECT_TRUE(Alive(keeper));
    EXPECT_STREQ(Room_CheckInstanceLists(Room_Current()), nullptr);
}

} // namespace
} // namespace roomtest

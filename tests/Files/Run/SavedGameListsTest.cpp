// A save in the same event as an activation, a deactivation or a
// destruction: the record holds the room's lists as they stood, before the
// step's flush moved anything. A load of such a record places every
// instance in the list its flags name and leaves out the destroyed ones, as
// the flush would have.
#include "tests/Files/Run/SavedGameEventFixture.h"

#include "Files/Run/InstanceCommands.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace roomtest
{
namespace
{

constexpr int32_t kFirstId = 100001;
constexpr int32_t kSecondId = 100002;
constexpr int32_t kThirdId = 100003;
constexpr int32_t kObj = 0;

// Room 0 places three instances of one object.
class SavedGameListsTest : public SavedGameEventTest
{
  protected:
    void SetUp() override
    {
        SavedGameEventTest::SetUp();
        ASSERT_TRUE(Load({Obj("obj")}, {PlacedRoom("r0", {{kObj, kFirstId}, {kObj, kSecondId}, {kObj, kThirdId}})},
                         {}, kThirdId));
        GoTo(0);
    }

    static CInstance* Find(int32_t id) { return g_InstanceIdMap.Find(id); }

    // The ids of the object's own instance list, as instance_number walks
    // it.
    static std::vector<int32_t> ObjectListIds()
    {
        std::vector<int32_t> ids;
        for (ObjectInstanceNode* node = Object_Get(kObj)->instances.head; node != nullptr; node = node->next)
            ids.push_back(node->instance->id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

// Each case runs its steps, the last one ending with the save in the same
// event; the step's flush comes after the save. The loaded room holds each
// instance in the list its flags name, and none that was destroyed.
TEST_F(SavedGameListsTest, ALoadPlacesEachInstanceAsTheFlushAfterTheSaveWould)
{
    struct Case
    {
        const char* name;
        std::function<void()> beforeSave;
        std::vector<int32_t> active;
        std::vector<int32_t> deactivated;
    };
    const Case cases[] = {
        {"deactivated and saved in one event", [] { Find(kSecondId)->Deactivate(); }, {kFirstId, kThirdId},
         {kSecondId}},
        {"deactivated in one step, activated and saved in one event of a later one",
         []
         {
             Find(kFirstId)->Deactivate();
             Find(kSecondId)->Deactivate();
             FlushActivations();
             Find(kSecondId)->Activate();
         },
         // Back in the active list after the others of its depth.
         {kThirdId, kSecondId},
         {kFirstId}},
        {"every instance deactivated, then all activated and saved in one event",
         []
         {
             for (int32_t id : {kFirstId, kSecondId, kThirdId})
                 Find(id)->Deactivate();
             FlushActivations();
             Command_InstanceActivateAll();
         },
         {kFirstId, kSecondId, kThirdId},
         {}},
        {"destroyed and saved in one event", [] { CInstance_Destroy(Find(kSecondId)); }, {kFirstId, kThirdId}, {}},
        {"deactivated one, destroyed another and saved in one event",
         []
         {
             Find(kFirstId)->Deactivate();
             CInstance_Destroy(Find(kThirdId));
         },
         {kSecondId},
         {kFirstId}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstanceCache_MarkStale();
        c.beforeSave();
        const int32_t record = SaveRecord();
        // The step goes on: its flush and its deletions leave the lists the
        // load must give.
        FlushActivations();
        Room_Current()->DeleteMarkedInstances();
        ASSERT_EQ(ActiveIds(Room_Current()), c.active);
        ASSERT_EQ(DeactivatedIds(Room_Current()), c.deactivated);

        LoadRecord(record);
        CRoomRecord* room = Room_Current();
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(ActiveIds(room), c.active);
        EXPECT_EQ(DeactivatedIds(room), c.deactivated);
        EXPECT_STREQ(Room_CheckInstanceLists(room), nullptr);
        for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext)
            EXPECT_EQ(i->instanceFlags & (kInstanceFlagDeactivated | kInstanceFlagDestroyed), 0u) << i->id;
        for (CInstance* i = room->deactivatedFirst; i != nullptr; i = i->roomNext)
            EXPECT_NE(i->instanceFlags & kInstanceFlagDeactivated, 0u) << i->id;
        std::vector<int32_t> listed = c.active;
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(ObjectListIds(), listed);
        for (int32_t id : {kFirstId, kSecondId, kThirdId})
        {
            const bool kept = std::find(c.active.begin(), c.active.end(), id) != c.active.end() ||
                              std::find(c.deactivated.begin(), c.deactivated.end(), id) != c.deactivated.end();
            EXPECT_EQ(Find(id) != nullptr, kept) << id;
        }

        // The next case starts from the room as placed.
        GoTo(0);
    }
}

// A save inside an instance's own Destroy event (an autosave on death): the
// record holds it with its destroy events run but not yet marked. The load
// leaves it out, as the destruction under way would have.
TEST_F(SavedGameListsTest, AnInstanceSavedInItsOwnDestroyEventIsNotLoaded)
{
    CInstance* dying = Find(kSecondId);
    dying->instanceFlags |= kInstanceFlagDestroyEventsRun;
    const int32_t record = SaveRecord();
    dying->instanceFlags |= kInstanceFlagDestroyed;
    ++g_RoomPendingDeletions;
    Room_Current()->DeleteMarkedInstances();

    LoadRecord(record);
    EXPECT_EQ(ActiveIds(Room_Current()), (std::vector<int32_t>{kFirstId, kThirdId}));
    EXPECT_EQ(Find(kSecondId), nullptr);
    EXPECT_EQ(ObjectListIds(), (std::vector<int32_t>{kFirstId, kThirdId}));
}

} // namespace
} // namespace roomtest

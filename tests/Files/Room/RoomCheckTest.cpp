// The validator of the live room's instance lists: a room the room code
// built passes, each broken rule is named, and the step stops on broken
// lists where assertions are compiled in.
#include "tests/Files/Room/RoomFixture.h"

#include "Files/Code/GC.h"
#include "Files/Room/RoomCheck.h"
#include "Files/Run/Step.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

namespace roomtest
{
namespace
{

constexpr int32_t kObjBase = 0;
constexpr int32_t kObjChild = 1; // a child of obj_base
constexpr int32_t kObjOther = 2;

// Appends a node holding the instance to one list only (AddInstance fills
// several lists at once), and takes it back.
void AppendNode(ObjectInstanceList* list, CInstance* instance)
{
    auto* node = static_cast<ObjectInstanceNode*>(ZK_ALLOC_ZEROED(sizeof(ObjectInstanceNode)));
    ASSERT_NE(node, nullptr);
    node->instance = instance;
    node->previous = list->tail;
    if (list->tail != nullptr)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
}

void DropTailNode(ObjectInstanceList* list)
{
    ObjectInstanceNode* node = list->tail;
    list->tail = node->previous;
    if (list->tail != nullptr)
        list->tail->next = nullptr;
    else
        list->head = nullptr;
    --list->count;
    ZK_FREE(node);
}

// A live room with three active instances (obj_base at depth 0, obj_child at
// 5, obj_other at 10) and a deactivated obj_base, each a root of a root
// container of the test's own.
class RoomCheckTest : public RoomTest
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        m_container = new GCObjectContainer();
        g_pRootContainer = m_container;
        ASSERT_TRUE(Load({Obj("obj_base"), Obj("obj_child", kObjBase), Obj("obj_other")}, {PlacedRoom("r0", {})}));
        room = StartRoom(0);
        a = room->CreateInstanceAtDepth(0, kObjBase, 0, 0);
        b = room->CreateInstanceAtDepth(5, kObjChild, 0, 0);
        c = room->CreateInstanceAtDepth(10, kObjOther, 0, 0);
        d = room->CreateInstanceAtDepth(0, kObjBase, 0, 0);
        d->instanceFlags |= kInstanceFlagDeactivated;
        room->ApplyActivationChanges();
        Remember(room);
    }

    void TearDown() override
    {
        RoomTest::TearDown();
        g_pRootContainer = nullptr;
        delete m_container;
    }

    CRoomRecord* room = nullptr;
    CInstance* a = nullptr;
    CInstance* b = nullptr;
    CInstance* c = nullptr;
    CInstance* d = nullptr;

  private:
    GCObjectContainer* m_container = nullptr;
};

TEST_F(RoomCheckTest, ARoomTheRoomCodeBuiltPasses)
{
    EXPECT_STREQ(Room_CheckInstanceLists(room), nullptr);
    EXPECT_STREQ(Room_CheckInstanceLists(nullptr), nullptr);
    // Reactivation, a deletion and a room copy keep the rules too.
    d->instanceFlags &= ~kInstanceFlagDeactivated;
    room->ApplyActivationChanges();
    EXPECT_STREQ(Room_CheckInstanceLists(room), nullptr);
    b->instanceFlags |= kInstanceFlagDestroyed;
    g_RoomPendingDeletions = 1;
    room->DeleteMarkedInstances();
    EXPECT_STREQ(Room_CheckInstanceLists(room), nullptr);
}

TEST_F(RoomCheckTest, TheInsertionsOwnOrderAroundANaNDepthPasses)
{
    // The insertion puts a NaN depth after everything, and the next instance
    // after it whatever its depth.
    CInstance* undefinedDepth = CInstance_New(Room_NextInstanceId(), kObjOther, true, 0, 0);
    undefinedDepth->depth = std::numeric_limits<float>::quiet_NaN();
    room->AddInstance(undefinedDepth);
    room->CreateInstanceAtDepth(1, kObjOther, 0, 0);
    Remember(room);
    ASSERT_TRUE(std::isnan(room->activeLast->roomPrev->linkedDepth));
    EXPECT_STREQ(Room_CheckInstanceLists(room), nullptr);
}

struct BrokenLists
{
    const char* name;
    std::function<void()> breakIt;
    std::function<void()> mendIt;
    const char* rule;
};

TEST_F(RoomCheckTest, EachBrokenRuleIsNamed)
{
    const BrokenLists cases[] = {
        {"active count one too many", [this] { ++room->activeCount; }, [this] { --room->activeCount; },
         "the room's active list is not a chain"},
        {"back link lost", [this] { b->roomPrev = nullptr; }, [this] { b->roomPrev = a; },
         "the room's active list is not a chain"},
        {"deactivated count one too few", [this] { --room->deactivatedCount; }, [this] { ++room->deactivatedCount; },
         "the room's deactivated list is not a chain"},
        {"depths out of order", [this] { std::swap(a->linkedDepth, c->linkedDepth); },
         [this] { std::swap(a->linkedDepth, c->linkedDepth); }, "out of ascending depth order"},
        {"active instance marked deactivated", [this] { b->instanceFlags |= kInstanceFlagDeactivated; },
         [this] { b->instanceFlags &= ~kInstanceFlagDeactivated; },
         "an instance of the active list is marked deactivated"},
        {"deactivated instance without its mark", [this] { d->instanceFlags &= ~kInstanceFlagInDeactivatedList; },
         [this] { d->instanceFlags |= kInstanceFlagInDeactivatedList; },
         "an instance of the deactivated list is not marked as in it"},
        {"instance out of the slot table", [this] { ZkObjectBase_Unregister(a); }, [this] { ZkObjectBase_Register(a); },
         "is not a live collected object"},
        {"instance without its root", [this] { GC_RemoveRoot(c); }, [this] { GC_AddRoot(c); },
         "is not a collector root"},
        {"deactivated instance without its root", [this] { GC_RemoveRoot(d); }, [this] { GC_AddRoot(d); },
         "is not a collector root"},
        {"instance without its id-map node", [this] { InstanceIdMap_Remove(b->id, b); },
         [this] { g_InstanceIdMap.Add(b->id, b); }, "has no node in the instance-id map"},
        {"stale node in another object's list", [this] { Object_Get(kObjOther)->AddInstance(a); },
         [this] { Object_Get(kObjOther)->RemoveInstance(a); }, "that is not an active one of it"},
        {"deactivated instance in its object's list", [this] { Object_Get(kObjBase)->AddInstance(d); },
         [this] { Object_Get(kObjBase)->RemoveInstance(d); }, "that is not an active one of it"},
        {"instance twice in its object's list", [this] { Object_Get(kObjBase)->AddInstance(a); },
         [this] { Object_Get(kObjBase)->RemoveInstance(a); }, "held twice"},
        {"active instance missing from its object's list", [this] { Object_Get(kObjOther)->RemoveInstance(c); },
         [this] { Object_Get(kObjOther)->AddInstance(c); }, "missing from its object's own list"},
        {"foreign instance among the descendants",
         [this] { AppendNode(&Object_Get(kObjChild)->instancesWithDescendants, c); },
         [] { DropTailNode(&Object_Get(kObjChild)->instancesWithDescendants); }, "holds an instance of no descendant"},
        {"object list count one too many", [] { ++Object_Get(kObjBase)->instances.count; },
         [] { --Object_Get(kObjBase)->instances.count; }, "an object's instance list is not a chain"},
    };
    for (const BrokenLists& row : cases)
    {
        SCOPED_TRACE(row.name);
        row.breakIt();
        const char* broken = Room_CheckInstanceLists(room);
        ASSERT_NE(broken, nullptr);
        EXPECT_NE(std::string(broken).find(row.rule), std::string::npos) << broken;
        row.mendIt();
        ASSERT_STREQ(Room_CheckInstanceLists(room), nullptr) << "mended";
    }
}

using RoomCheckDeathTest = RoomCheckTest;

TEST_F(RoomCheckDeathTest, TheStepStopsWhenItsListsAreBroken)
{
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No collection: the test's instances are the fixture's to delete.
    const bool collecting = GC_IsScriptEnabled();
    GC_SetScriptEnabled(false);
    DoAStep();
    InstanceIdMap_Remove(b->id, b);
    EXPECT_DEATH(DoAStep(), "Step.cpp:[0-9]+: assertion failed: an instance of a room list has no node in the "
                            "instance-id map");
    g_InstanceIdMap.Add(b->id, b);
    GC_SetScriptEnabled(collecting);
}

// What the phases' hooks below break and mend.
CInstance* s_hiddenFromTheIdMap = nullptr;

// The lists are checked at every phase's flush, not only once the step is
// done: a break that the keyboard phase makes and the mouse phase mends
// still stops the step.
TEST_F(RoomCheckDeathTest, APhaseThatBreaksTheListsStopsAtItsFlush)
{
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool collecting = GC_IsScriptEnabled();
    GC_SetScriptEnabled(false);
    const StepServices kept = Step_Services();
    StepServices services = kept;
    services.keyboardEvents = [] { InstanceIdMap_Remove(s_hiddenFromTheIdMap->id, s_hiddenFromTheIdMap); };
    services.mouseEvents = [] { g_InstanceIdMap.Add(s_hiddenFromTheIdMap->id, s_hiddenFromTheIdMap); };
    s_hiddenFromTheIdMap = b;
    Step_SetServices(&services);
    EXPECT_DEATH(DoAStep(), "Step.cpp:[0-9]+: assertion failed: an instance of a room list has no node in the "
                            "instance-id map");
    Step_SetServices(&kept);
    GC_SetScriptEnabled(collecting);
}

} // namespace
} // namespace roomtest

// The check of every place an instance's state lives: rooms the room code
// built and moved between pass at every point; each rule, broken on purpose,
// is named with its instance; and the step stops at the phase that broke
// one where assertions are compiled in.
#include "tests/Files/Room/RoomFixture.h"

#include "Files/Code/GC.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Run/InstanceCheck.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/Step.h"
#include "Platform/Assert.h"
#include "tests/Files/Run/RoomMoveServices.h"

#include <functional>
#include <string>

namespace roomtest
{
namespace
{

// Builds a two-room game through the real load and room transitions, then damages one piece of its
// instance state at a time and reads the text that Run_CheckInstances returns, where null means
// the state is whole. The same lists, id map, layer elements, caches and pending lists are shared
// by the cases, so a damaged spot has to be mended before the next check. The point passed to the
// check decides how strict it is, because changes that may wait between flushes must be gone after
// one. The last two tests let DoAStep run the check itself and expect the process to die with the
// rule's text.
constexpr int32_t kObjKeep = 0; // persistent
constexpr int32_t kObjPlain = 1;
constexpr int32_t kObjOther = 2;
constexpr int32_t kKeepId = 100001;
// The death tests spell this id out as 100002 in their patterns, so a change here has to be made
// there too.
constexpr int32_t kPlainId = 100002;
constexpr int32_t kRoomKept = 0;
constexpr int32_t kRoomOther = 1;
constexpr int32_t kLayerId = 10;

using Point = InstanceCheckPoint;

// Rooms 0 (persistent, placing a persistent and a plain instance on an
// instance layer) and 1, the layer system on, the room transitions' own
// carried-instance services. The game starts in room 0, then goes to room 1
// and back, so room 0 has rested once.
class InstanceCheckTest : public RoomTest
{
  protected:
    // The order matters: the layer system and the room-move services are in place before Load and
    // the first GoTo, and the stray instance is made last, so that no room move can pick it up.
    void SetUp() override
    {
        RoomTest::SetUp();
        RoomLayers_ForceLayerSystem(1);
        m_moves.Install(true);
        GameDataRoom kept = PlacedRoom("r0", {{kObjKeep, kKeepId}, {kObjPlain, kPlainId}});
        GameDataRoomLayer layer;
        layer.name = std::string("Instances");
        layer.id = kLayerId;
        layer.type = kGameDataLayerInstances;
        // Both placed instances are named by the layer, which gives each of them a layer element
        // for the element rules to break.
        layer.instances = {kKeepId, kPlainId};
        kept.layers = {layer};
        kept.persistent = true;
        GameDataRoom other = PlacedRoom("r1", {});
        // Room 1 gets a copy of the same layer, id included. Its instance list is emptied next,
        // because the two ids may be placed by room 0 only.
        other.layers = {layer};
        other.layers[0].instances = {};
        // Both placed objects have a Begin Step event (unit 0, which does
        // nothing until a test gives it a body).
        GameDataObject keepObject = Obj("obj_keep", -1, true);
        GameDataObject plainObject = Obj("obj_plain");
        keepObject.events[kEventStep] = {On(kStepBegin, 0)};
        plainObject.events[kEventStep] = {On(kStepBegin, 0)};
        ASSERT_TRUE(Load({keepObject, plainObject, Obj("obj_other")}, {kept, other}, {}, kPlainId));
        // No room is current at the first call, so it only starts room 0. The second leaves room 0
        // at rest, and the third brings it back.
        GoTo(kRoomKept);
        GoTo(kRoomOther);
        GoTo(kRoomKept);
        // The pointers are read after the last move, so they name the room and instances that are
        // current when a test starts.
        room = Room_Current();
        keep = g_InstanceIdMap.Find(kKeepId);
        plain = g_InstanceIdMap.Find(kPlainId);
        ASSERT_NE(keep, nullptr);
        ASSERT_NE(plain, nullptr);
        stray = CInstance_New(Room_NextInstanceId(), kObjOther, false, 0, 0);
        // No room or map leads to the stray instance, so the room walk in TearDown would miss it.
        Remember(stray);
    }

    // The pending lists go first, and the instances are gathered while the live rooms can still be
    // walked. Only then is the current room dropped, and the move services leave just before the
    // base class tears down.
    void TearDown() override
    {
        InstancePendingList_Clear(InstanceLoop_ActivationList());
        InstancePendingList_Clear(InstanceLoop_ObjectChangeList());
        // All live room records are walked, not just the current one, because a test may end with
        // room 0 at rest and its instances still in it.
        for (int32_t i = 0; i < RoomLive_Count(); ++i)
            Remember(RoomLive_Get(i));
        // Nodes are detached during the walk, so this relies on ForEach allowing the node it is
        // visiting to be taken out.
        g_InstanceIdMap.ForEach([](InstanceIdMap::Node* node) { g_InstanceIdMap.DetachValue(node->key, node->value); });
        Room_SetCurrent(nullptr, -1);
        m_moves.Remove();
        RoomTest::TearDown();
    }

    // Ends the current room, if there is one, before starting the next. The new room is remembered
    // at each move, so instances that a test later drops from their lists are still known.
    void GoTo(int32_t index)
    {
        if (Room_Current() != nullptr)
            Run_EndRoom(false);
        Run_StartRoom(index, false);
        Remember(Room_Current());
    }

    // Declaring this overload hides the base class's Remember for rooms, which the using line
    // below brings back.
    void Remember(CInstance* instance) { m_seen.insert(instance); }
    using RoomTest::Remember;

    // The live record of room 0. It stays the same room when a test moves on, so after
    // GoTo(kRoomOther) it is the one at rest.
    CRoomRecord* room = nullptr;
    CInstance* keep = nullptr;
    CInstance* plain = nullptr;
    CInstance* stray = nullptr; // of no room, list or map

  private:
    RoomMoveServices m_moves;
};

TEST_F(InstanceCheckTest, RoomsTheRoomCodeBuiltAndMovedBetweenPassAtEveryPoint)
{
    // Freshly built state has nothing waiting, so even the strictest point has to pass.
    for (Point point : {Point::BetweenFlushes, Point::Flushed, Point::Settled})
        EXPECT_STREQ(Run_CheckInstances(point), nullptr);
    // Changes waiting for the flush pass between flushes, and pass every
    // point once flushed and deleted.
    Command_InstanceDeactivateObject(nullptr, nullptr, kObjPlain);
    // Two kinds of change now wait together: plain is to move to the deactivated list, and keep is
    // to be deleted.
    CInstance_Destroy(keep);
    EXPECT_STREQ(Run_CheckInstances(Point::BetweenFlushes), nullptr);
    // The flush comes before the deletion, and each point is asked about only after its own step
    // has run: Flushed after the list update, Settled after the marked instance is gone.
    UpdateActiveLists();
    EXPECT_STREQ(Run_CheckInstances(Point::Flushed), nullptr);
    room->DeleteMarkedInstances();
    EXPECT_STREQ(Run_CheckInstances(Point::Settled), nullptr);
    // A room at rest with a deactivated instance.
    GoTo(kRoomOther);
    // Room 1 is current here, but the check also looks at room 0, where plain rests in the
    // deactivated list with its flag set.
    EXPECT_STREQ(Run_CheckInstances(Point::Settled), nullptr);
}

// One way to damage the state, with its cure. mendIt has to undo everything breakIt did, since the
// rows run one after another on the same game.
struct BrokenRule
{
    const char* name;
    // Decides whether the damage counts at all: an instance that is deactivated and queued is in
    // order between flushes and wrong once flushed.
    Point point;
    std::function<void()> breakIt;
    std::function<void()> mendIt;
    // A part of the expected text, not the whole of it.
    const char* rule;
    int32_t instance; // named in the text, or 0
};

TEST_F(InstanceCheckTest, EachBrokenRuleIsNamedWithItsInstance)
{
    // Room_Get gives the room's resource, from which rooms are built, while RoomLive_Get gives the
    // record that holds running instances. Several rows rest on this difference.
    CRoomRecord* resource = Room_Get(kRoomOther);
    CRoomRecord* kept = RoomLive_Get(kRoomKept);
    // The element that stands for plain in the live room's layers. It is looked up before the
    // table, because two rows change it through this pointer.
    InstanceElementMap::Entry* entry = room->layers.instanceElementMap.Find(kPlainId);
    ASSERT_NE(entry, nullptr);
    InstanceElement* element = entry->value;
    const int32_t strayId = stray->id;
    const BrokenRule cases[] = {
        {"active count one too many", Point::BetweenFlushes, [&] { ++room->activeCount; },
         [&] { --room->activeCount; }, "a room list is not a chain", 0},
        {"deactivated without its move queued", Point::BetweenFlushes,
         [&] { plain->instanceFlags |= kInstanceFlagDeactivated; },
         [&] { plain->instanceFlags &= ~kInstanceFlagDeactivated; }, "is not queued for the flush", kPlainId},
        {"deactivated and queued, after the flush", Point::Flushed,
         [&] { plain->Deactivate(); },
         [&] {
             // Activate clears the flag, but plain may still sit in the pending list, and at this
             // point a leftover entry breaks a rule of its own. Hence the list is emptied as well.
             plain->Activate();
             InstancePendingList_Clear(InstanceLoop_ActivationList());
         },
         "does not answer its room list after a flush", kPlainId},
        {"active list instance marked as in the deactivated list", Point::BetweenFlushes,
         [&] { plain->instanceFlags |= kInstanceFlagInDeactivatedList; },
         [&] { plain->instanceFlags &= ~kInstanceFlagInDeactivatedList; },
         "an instance of the active list is marked as in the deactivated list", kPlainId},
        {"marked destroyed, not counted", Point::BetweenFlushes,
         [&] { plain->instanceFlags |= kInstanceFlagDestroyed; },
         [&] { plain->instanceFlags &= ~kInstanceFlagDestroyed; }, "is not counted for deletion", kPlainId},
        {"marked destroyed, left after the deletion", Point::Settled,
         [&] {
             plain->instanceFlags |= kInstanceFlagDestroyed;
             // The count is raised together with the flag, otherwise the rule of the row above,
             // marked but not counted, would be broken too.
             g_RoomPendingDeletions = 1;
         },
         [&] {
             plain->instanceFlags &= ~kInstanceFlagDestroyed;
             g_RoomPendingDeletions = 0;
         },
         "left in a room list after the deletion", kPlainId},
        {"a resting room shares the current room's list", Point::BetweenFlushes,
         [&] {
             // Room 1 is given a live record of its own, so that there is a second room whose list
             // can be compared with the current one.
             RoomLive_Set(kRoomOther, new CRoomRecord());
             CRoomRecord* other = RoomLive_Get(kRoomOther);
             // First, last and count are copied together, so the borrowed chain is sound in itself
             // and only the sharing is wrong.
             other->activeFirst = room->activeFirst;
             other->activeLast = room->activeLast;
             other->activeCount = room->activeCount;
         },
         [&] {
             CRoomRecord* other = RoomLive_Get(kRoomOther);
             // The links are cut before the record is deleted, because the instances still belong
             // to the current room.
             other->activeFirst = other->activeLast = nullptr;
             other->activeCount = 0;
             RoomLive_Delete(kRoomOther);
         },
         "held by two room lists", 0},
        {"a room resource holds an instance", Point::BetweenFlushes, [&] { resource->AppendDeactivated(stray); },
         [&] {
             // The fields are reset by hand: stray was the only entry, so an empty list is the
             // state from before.
             resource->deactivatedFirst = resource->deactivatedLast = nullptr;
             resource->deactivatedCount = 0;
         },
         "a room resource holds an instance", strayId},
        {"a room resource's element names a live instance", Point::BetweenFlushes,
         [&] {
             // The cast holds because the first layer is an instance layer. The row expects the
             // text to name kPlainId, not the id of the keep stored here.
             auto* placed = static_cast<InstanceElement*>(Room_Get(kRoomKept)->layers.first->elements.first);
             placed->instance = keep;
         },
         [&] {
             auto* placed = static_cast<InstanceElement*>(Room_Get(kRoomKept)->layers.first->elements.first);
             placed->instance = nullptr;
         },
         "a room resource's layer element names a live instance", kPlainId},
        {"instance in another object's list", Point::BetweenFlushes,
         [&] { Object_Get(kObjOther)->AddInstance(plain); }, [&] { Object_Get(kObjOther)->RemoveInstance(plain); },
         "an object's own list holds an instance that is not an active-list instance registered with it", kPlainId},
        {"instance twice in its object's list", Point::BetweenFlushes,
         [&] { Object_Get(kObjPlain)->AddInstance(plain); }, [&] { Object_Get(kObjPlain)->RemoveInstance(plain); },
         "held twice by the objects' own lists", kPlainId},
        {"instance missing from its object's list", Point::BetweenFlushes,
         [&] { Object_Get(kObjPlain)->RemoveInstance(plain); }, [&] { Object_Get(kObjPlain)->AddInstance(plain); },
         "missing from its object's own list", kPlainId},
        {"id map node under another id", Point::BetweenFlushes, [&] { g_InstanceIdMap.Add(strayId, plain); },
         [&] { g_InstanceIdMap.DetachValue(strayId, plain); }, "names an instance under another id", kPlainId},
        {"id map node for an instance of no room", Point::BetweenFlushes,
         [&] { g_InstanceIdMap.Add(strayId, stray); }, [&] { g_InstanceIdMap.DetachValue(strayId, stray); },
         "names an instance the current room does not hold", strayId},
        {"id map names an instance twice", Point::BetweenFlushes, [&] { g_InstanceIdMap.Add(kPlainId, plain); },
         [&] { g_InstanceIdMap.DetachValue(kPlainId, plain); }, "names an instance twice", kPlainId},
        {"instance without its id map node", Point::BetweenFlushes, [&] { InstanceIdMap_Remove(kPlainId, plain); },
         [&] { g_InstanceIdMap.Add(kPlainId, plain); }, "has no node in the instance-id map", kPlainId},
        {"a cache that is not stale misses a change", Point::BetweenFlushes,
         [&] {
             int32_t count = 0;
             // Asking for the cache builds it, so it is not stale when the next lines change what
             // it should contain without marking it.
             InstanceCache_Active(&count);
             plain->instanceFlags |= kInstanceFlagDestroyed;
             // Keeps the deletion count in step with the flag, so the stale cache is the only
             // thing wrong.
             g_RoomPendingDeletions = 1;
         },
         [&] {
             plain->instanceFlags &= ~kInstanceFlagDestroyed;
             g_RoomPendingDeletions = 0;
             // The cache is marked stale so that the following rows do not start from the one
             // built here.
             InstanceCache_MarkStale();
         },
         "the active-instance cache is not stale but differs from a rebuild", 0},
        {"a layer element names an instance of no list", Point::BetweenFlushes,
         [&] { element->instance = stray; }, [&] { element->instance = plain; },
         "a layer element names an instance its room does not hold", kPlainId},
        {"a layer element names its instance under another id", Point::BetweenFlushes,
         [&] { element->instanceId = strayId; }, [&] { element->instanceId = kPlainId; },
         "a layer element names an instance under another id", kPlainId},
        {"a pending list holds an instance of no room", Point::BetweenFlushes,
         [&] { InstancePendingList_Add(InstanceLoop_ObjectChangeList(), stray); },
         [&] { InstancePendingList_Clear(InstanceLoop_ObjectChangeList()); },
         "a pending list holds an instance the current room does not hold", 0},
        {"a change left pending after the flush", Point::Flushed,
         [&] { InstancePendingList_Add(InstanceLoop_ActivationList(), plain); },
         [&] { InstancePendingList_Clear(InstanceLoop_ActivationList()); }, "left after a flush", 0},
    };
    (void)kept;
    for (const BrokenRule& row : cases)
    {
        SCOPED_TRACE(row.name);
        // The check is asked at the row's own point both after the break and after the mend, so
        // the two answers can be compared.
        row.breakIt();
        const char* broken = Run_CheckInstances(row.point);
        // Stops before a null pointer is turned into a string on the next line.
        ASSERT_NE(broken, nullptr);
        const std::string text = broken;
        EXPECT_NE(text.find(row.rule), std::string::npos) << text;
        if (row.instance != 0)
        {
            // The brackets are part of the search, so the id has to match in full: kPlainId needs
            // "(instance 100002)".
            EXPECT_NE(text.find("(instance " + std::to_string(row.instance) + ")"), std::string::npos) << text;
        }
        row.mendIt();
        // An assertion rather than an expectation: if a row does not mend fully, its damage would
        // show up under the names of the rows after it.
        ASSERT_STREQ(Run_CheckInstances(row.point), nullptr) << "mended";
    }
}

TEST_F(InstanceCheckTest, ARoomAtRestHoldsNoChangeWaitingForAFlush)
{
    plain->Deactivate();
    // The flush moves plain into the deactivated list before the room is left, so the room goes to
    // rest in good order.
    UpdateActiveLists();
    GoTo(kRoomOther);
    CRoomRecord* resting = RoomLive_Get(kRoomKept);
    ASSERT_EQ(resting->deactivatedFirst, plain);
    // The flag now says active while the list says deactivated. In the current room that could be
    // a change waiting for a flush, but a room at rest gets none.
    plain->instanceFlags &= ~kInstanceFlagDeactivated;
    // Even the most lenient point has to refuse this.
    const char* broken = Run_CheckInstances(Point::BetweenFlushes);
    ASSERT_NE(broken, nullptr);
    EXPECT_NE(std::string(broken).find("an instance of a room at rest has a change waiting for a flush"),
              std::string::npos)
        << broken;
    plain->instanceFlags |= kInstanceFlagDeactivated;
    EXPECT_STREQ(Run_CheckInstances(Point::Settled), nullptr);
}

using InstanceCheckDeathTest = InstanceCheckTest;

// What the phase's hook below breaks.
CInstance* s_deactivatedUnqueued = nullptr;

// The check runs before a phase's flush too: a deactivation that no flush
// would carry out stops the step at the phase that made it.
TEST_F(InstanceCheckDeathTest, APhaseThatLeavesAChangeNoFlushWillMakeStops)
{
    // Without assertions the step would run to its end, and EXPECT_DEATH would fail because
    // nothing died.
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    // In this style the child process runs the test again from its start, SetUp included, instead
    // of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool collecting = GC_IsScriptEnabled();
    GC_SetScriptEnabled(false);
    const StepServices kept = Step_Services();
    // A copy of the services in use, so that only the keyboard phase differs from a normal step.
    StepServices services = kept;
    // Sets the flag without Deactivate, so nothing is queued and no later flush would move the
    // instance. The hook captures nothing and reaches plain through the file's pointer.
    services.keyboardEvents = [] { s_deactivatedUnqueued->instanceFlags |= kInstanceFlagDeactivated; };
    s_deactivatedUnqueued = plain;
    Step_SetServices(&services);
    // The step runs in the child process only. The flag in this process stays as it was, which is
    // why no mend follows.
    EXPECT_DEATH(DoAStep(), "Step.cpp:[0-9]+: assertion failed: an instance whose deactivated flag does not answer "
                            "its room list is not queued for the flush \\(instance 100002\\)");
    // Puts the services back in this process, where they were replaced as well.
    Step_SetServices(&kept);
    GC_SetScriptEnabled(collecting);
}

// The Begin Step events below: the first breaks a rule, the second mends it.
int32_t s_beginStepEvents = 0;

// The check runs after every event of the phases too: a break that one
// event makes and a later event of the same phase mends stops the step at
// the event that made it.
TEST_F(InstanceCheckDeathTest, AnEventThatBreaksARuleStopsBeforeTheNextEvent)
{
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool collecting = GC_IsScriptEnabled();
    GC_SetScriptEnabled(false);
    s_deactivatedUnqueued = plain;
    // The body below tells its first call from its second by this counter, so it has to start at
    // 0.
    s_beginStepEvents = 0;
    // Unit 0 is the Begin Step event of both placed objects, so one step runs this body twice,
    // once for keep and once for plain.
    SetBody(0,
            [](CInstance*, CInstance*)
            {
                CInstance* hidden = s_deactivatedUnqueued;
                // Call 0 takes plain's node out of the id map and call 1 puts it back. A check at
                // the end of the phase alone would find nothing wrong. Which instance runs first
                // does not matter, since both calls work on plain.
                if (s_beginStepEvents++ == 0)
                    InstanceIdMap_Remove(hidden->id, hidden);
                else
                    g_InstanceIdMap.Add(hidden->id, hidden);
            });
    EXPECT_DEATH(DoAStep(), "Step.cpp:[0-9]+: assertion failed: an instance of a room list has no node in the "
                            "instance-id map \\(instance 100002\\)");
    SetBody(0, nullptr);
    GC_SetScriptEnabled(collecting);
}

} // namespace
} // namespace roomtest

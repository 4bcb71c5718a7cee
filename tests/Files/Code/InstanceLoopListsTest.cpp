// The pending lists of the game loop: activation, object change and its
// flush, the room's depth order, unlinking at deletion, and the dump.
#include "InstanceLoopFixture.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"

#include <cstdarg>
#include <cstdio>

using namespace instance_loop_test;

namespace
{
constexpr int32_t kPlainObject = 0;
constexpr int32_t kWallObject = 1;
constexpr int32_t kDeepObject = 2;
// Expected call strings and room orders spell out 100001 and the ids after it, so changing this
// value means changing them too.
constexpr int32_t kFirstId = 100001;
constexpr int32_t kWallSprite = 3;
constexpr int32_t kWallMask = 4;

// Adds three objects that differ in flags and depth, so a change from one to another shows in the
// instance's fields as well as in the lists.
class InstanceListsTest : public InstanceLoopTest
{
  protected:
    void SetUp() override
    {
        InstanceLoopTest::SetUp();
        m_plain = AddObject(kPlainObject, kObjectDefFlagVisible, -1, -1, 0);
        // The only object that is solid and persistent, the only one not visible, and the only one
        // with a sprite and mask. A change to or from it therefore has to both set and clear
        // flags.
        m_wall = AddObject(kWallObject, kObjectDefFlagSolid | kObjectDefFlagPersistent, kWallSprite, kWallMask, -5);
        m_deep = AddObject(kDeepObject, kObjectDefFlagVisible, -1, -1, 5);
        // Two frames make image indexes 0 and 1 valid, which the object-change test relies on. No
        // sprite is registered for kWallMask.
        AddSprite(kWallSprite, 2, {0, 0, 7, 7}, 0, 0);
    }

    // Instances at these depths, linked into the room in depth order.
    std::vector<CInstance*> FillRoom(const std::vector<float>& depths)
    {
        // Without this CurrentRoom returns null and the flushes would find no room list to sort.
        m_world.roomExists = true;
        InstanceRoomList list{&m_world.room.head, &m_world.room.tail, &m_world.room.count};
        std::vector<CInstance*> made;
        int32_t id = kFirstId;
        // Ids follow the order of the arguments, not the depth order: element i of the result has
        // id 100001 + i wherever it lands in the room.
        for (float depth : depths)
        {
            CInstance* instance = NewInstance(id++, kPlainObject);
            // Set before the insertion, which picks the place from this value.
            instance->depth = depth;
            InstanceRoomList_InsertByDepth(list, instance);
            made.push_back(instance);
        }
        return made;
    }

    // The room's list must be empty of deleted instances before they go.
    void TearDown() override
    {
        InstanceRoomList list{&m_world.room.head, &m_world.room.tail, &m_world.room.count};
        // Each unlink moves the head on to the next instance, so the loop ends with an empty list.
        // It has to run before the base TearDown, which deletes the instances that the links run
        // through.
        while (m_world.room.head != nullptr)
            InstanceRoomList_Unlink(list, m_world.room.head);
        InstanceLoopTest::TearDown();
    }

    CObjectDefinition* m_plain = nullptr;
    CObjectDefinition* m_wall = nullptr;
    CObjectDefinition* m_deep = nullptr;
};

// ---- The pending list -----------------------------------------------------------------

TEST_F(InstanceListsTest, PendingListHoldsEachInstanceOnceAndGrowsByDoubling)
{
    // One slot more than the initial capacity, so the last add of the loop forces exactly one
    // growth.
    CInstance* fakes[kInstancePendingListInitialCapacity + 1];
    InstancePendingList list{};
    for (int32_t i = 0; i <= kInstancePendingListInitialCapacity; ++i)
    {
        // The address of its own slot gives each fake a distinct, non-null value.
        fakes[i] = reinterpret_cast<CInstance*>(&fakes[i]); // never dereferenced
        ASSERT_TRUE(InstancePendingList_Add(&list, fakes[i]));
        // Adding a listed instance again still reports success but must not add an entry; the
        // count below would otherwise be twice as high.
        ASSERT_TRUE(InstancePendingList_Add(&list, fakes[i]));
    }
    EXPECT_EQ(list.count, kInstancePendingListInitialCapacity + 1);
    EXPECT_EQ(list.capacity, 2 * kInstancePendingListInitialCapacity);

    InstancePendingList_Remove(&list, fakes[1]);
    // Removing an instance that is no longer listed must change nothing, so the count drops by one
    // in total.
    InstancePendingList_Remove(&list, fakes[1]);
    EXPECT_EQ(list.count, kInstancePendingListInitialCapacity);
    EXPECT_EQ(list.items[0], fakes[0]);
    // The entries behind the removed one move up and keep their order; the last entry is not
    // swapped into the gap.
    EXPECT_EQ(list.items[1], fakes[2]);
    EXPECT_FALSE(InstancePendingList_Contains(&list, fakes[1]));
    InstancePendingList_Clear(&list);
    EXPECT_EQ(list.count, 0);
    // Clearing keeps the allocated items for reuse; only Free gives them up and nulls the pointer.
    EXPECT_EQ(list.capacity, 2 * kInstancePendingListInitialCapacity);
    InstancePendingList_Free(&list);
    EXPECT_EQ(list.items, nullptr);
}

// Adds through the DepthChangeList functions and looks through InstanceLoop_DepthList, which shows
// that both work on one list.
TEST_F(InstanceListsTest, DepthChangeListIsThePendingDepthList)
{
    CInstance* instance = NewInstance(kFirstId, kPlainObject);
    DepthChangeList_Add(instance);
    EXPECT_TRUE(InstancePendingList_Contains(InstanceLoop_DepthList(), instance));
    EXPECT_EQ(DepthChangeList_At(0), instance);
}

// ---- Activation -----------------------------------------------------------------------------

struct ActivationCase
{
    // Names the row in failure messages, since all rows run in one test.
    const char* what;
    // Added to the flags of a fresh instance before the call.
    uint32_t flagsBefore;
    void (*apply)(CInstance*);
    // Whether the activation list holds the instance after the call.
    bool listed;
    bool deactivatedAfter;
    int32_t staleMarks;
    // Whether the first recorded call marks the instance dirty in the spatial index.
    bool spatialDirty;
};

// Two bits matter: one says the instance is deactivated, the other that the room holds it as such.
// Activate and Deactivate leave it listed when the bits disagree, so activating before the room
// moved it needs no entry. SetDeactivated lists nothing. Cached lists go stale only when the first
// bit changes, and the spatial index is marked only when that bit is cleared.
TEST_F(InstanceListsTest, ActivationChangesTheBitNowAndListsTheRoomsMove)
{
    const ActivationCase cases[] = {
        {"deactivate an active instance", 0, [](CInstance* i) { i->Deactivate(); }, true, true, 1, false},
        {"deactivate again", kInstanceFlagDeactivated, [](CInstance* i) { i->Deactivate(); }, true, true, 0, false},
        {"deactivate one the room holds as deactivated", kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList,
         [](CInstance* i) { i->Deactivate(); }, false, true, 0, false},
        {"activate one the room holds as deactivated", kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList,
         [](CInstance* i) { i->Activate(); }, true, false, 1, true},
        {"activate before the room moved it", kInstanceFlagDeactivated, [](CInstance* i) { i->Activate(); }, false,
         false, 1, true},
        {"activate an active instance", 0, [](CInstance* i) { i->Activate(); }, false, false, 0, false},
        {"set deactivated", 0, [](CInstance* i) { i->SetDeactivated(true); }, false, true, 1, false},
        {"clear deactivated", kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList,
         [](CInstance* i) { i->SetDeactivated(false); }, false, false, 1, true},
    };
    for (const ActivationCase& c : cases)
    {
        CInstance* instance = NewInstance(kFirstId, kPlainObject);
        // Set directly rather than through Deactivate, so the starting state itself leaves no list
        // entry or stale mark.
        instance->instanceFlags |= c.flagsBefore;
        // Reset after the instance is made, so that only what the call under test does is counted.
        m_world.staleMarks = 0;
        m_world.calls.clear();
        c.apply(instance);
        EXPECT_EQ(InstancePendingList_Contains(InstanceLoop_ActivationList(), instance), c.listed) << c.what;
        EXPECT_EQ((instance->instanceFlags & kInstanceFlagDeactivated) != 0, c.deactivatedAfter) << c.what;
        EXPECT_EQ(m_world.staleMarks, c.staleMarks) << c.what;
        const bool dirty = !m_world.calls.empty() && m_world.calls[0] == "dirty:100001";
        EXPECT_EQ(dirty, c.spatialDirty) << c.what;
        // The call must leave this bit as it was; the pending entry is what tells the room to move
        // the instance.
        EXPECT_EQ(instance->instanceFlags & kInstanceFlagInDeactivatedList,
                  c.flagsBefore & kInstanceFlagInDeactivatedList)
            << c.what << ": the room's bit is the room's to change";
        Delete(instance);
        // Deletion takes the instance off the list, which lets the next row reuse the same id and
        // start from an empty list.
        EXPECT_EQ(InstanceLoop_ActivationList()->count, 0) << c.what;
    }
}

// ---- Object change -------------------------------------------------------------------------

TEST_F(InstanceListsTest, ObjectChangeTakesTheFieldsNowAndTheListsAtTheFlush)
{
    // An object change has two halves. Fields and flags change inside ChangeObject, while the
    // object lists wait for InstanceLoop_ApplyObjectChanges. In between, relinkObjectDef remembers
    // whose lists still hold the instance.
    CInstance* instance = NewInstance(kFirstId, kPlainObject);
    ASSERT_TRUE(InList(m_plain->instances, instance));
    // The last valid frame of the two-frame wall sprite, so the change has no reason to alter it.
    instance->imageIndex = 1.0f;

    instance->ChangeObject(kWallObject); // no header loaded: the older data format
    EXPECT_EQ(instance->objectIndex, kWallObject);
    EXPECT_EQ(instance->objectDef, m_wall);
    EXPECT_EQ(instance->maskIndex, kWallMask);
    EXPECT_EQ(instance->spriteIndex, kWallSprite);
    EXPECT_EQ(instance->imageIndex, 1.0f) << "within the new sprite's two frames";
    EXPECT_EQ(instance->depth, -5.0f);
    const uint32_t flags = instance->instanceFlags;
    EXPECT_NE(flags & kInstanceFlagSolid, 0u);
    EXPECT_NE(flags & kInstanceFlagPersistent, 0u);
    // The wall definition lacks the visible flag, so the change has to clear bits as well as set
    // them.
    EXPECT_EQ(flags & kInstanceFlagVisible, 0u);
    EXPECT_NE(flags & kInstanceFlagBBoxDirty, 0u);
    EXPECT_NE(flags & kInstanceFlagObjectChangePending, 0u);
    EXPECT_TRUE(InstancePendingList_Contains(InstanceLoop_ObjectChangeList(), instance));
    EXPECT_TRUE(InstancePendingList_Contains(InstanceLoop_DepthList(), instance));
    EXPECT_EQ(instance->relinkObjectDef, m_plain);
    EXPECT_TRUE(InList(m_plain->instances, instance)) << "still in the old object's lists until the flush";
    EXPECT_FALSE(InList(m_wall->instances, instance));

    instance->ChangeObject(kDeepObject); // a second change in the same step
    // Still the first object, because its lists are the ones holding the instance. Had the second
    // change stored m_wall here, the flush would leave a stale entry in m_plain.
    EXPECT_EQ(instance->relinkObjectDef, m_plain);
    EXPECT_EQ(InstanceLoop_ObjectChangeList()->count, 1);
    EXPECT_EQ(instance->instanceFlags & kInstanceFlagSolid, 0u);
    EXPECT_NE(instance->instanceFlags & kInstanceFlagVisible, 0u);

    InstanceLoop_ApplyObjectChanges();
    EXPECT_FALSE(InList(m_plain->instances, instance));
    EXPECT_FALSE(InList(m_plain->instancesWithDescendants, instance));
    // The object in the middle was passed through between two flushes, so the instance never
    // enters its lists.
    EXPECT_FALSE(InList(m_wall->instances, instance));
    EXPECT_TRUE(InList(m_deep->instances, instance));
    EXPECT_EQ(instance->relinkObjectDef, nullptr);
    EXPECT_EQ(instance->instanceFlags & kInstanceFlagObjectChangePending, 0u);
    EXPECT_EQ(InstanceLoop_ObjectChangeList()->count, 0);
}

TEST_F(InstanceListsTest, NewerDataKeepsTheDepthOnAnObjectChange)
{
    // Loaded before the change because the format version decides whether the new object's depth
    // is taken. With version 2 the instance keeps 7 instead of the wall's -5, and no depth change
    // is queued.
    LoadGame(2, false);
    CInstance* instance = NewInstance(kFirstId, kPlainObject);
    instance->depth = 7.0f;
    instance->ChangeObject(kWallObject);
    EXPECT_EQ(instance->depth, 7.0f);
    EXPECT_EQ(DepthChangeList_Count(), 0);
}

// Going from the solid wall to the plain object clears the solid flag. The instance then leaves
// the spatial index, unless keepInSpatialIndex says it must stay.
TEST_F(InstanceListsTest, NonSolidObjectLeavesTheSpatialIndexUnlessKept)
{
    for (bool keep : {false, true})
    {
        m_world.keepIndexed = keep;
        CInstance* instance = NewInstance(kFirstId, kWallObject);
        // Drops whatever creating the instance recorded, so the search below sees only the calls
        // of the change.
        m_world.calls.clear();
        instance->ChangeObject(kPlainObject);
        const bool removed =
            std::find(m_world.calls.begin(), m_world.calls.end(), "unindex:100001") != m_world.calls.end();
        EXPECT_EQ(removed, !keep);
        EXPECT_EQ(instance->instanceFlags & kInstanceFlagSolid, 0u);
        Delete(instance);
    }
}

// The index is stored even though FindObject returns null for 99. The old definition is still
// remembered, so the flush can take the instance out of the old lists, with no new ones to join.
TEST_F(InstanceListsTest, ChangeToAnUnknownObjectLeavesNoDefinition)
{
    CInstance* instance = NewInstance(kFirstId, kPlainObject);
    instance->ChangeObject(99);
    EXPECT_EQ(instance->objectIndex, 99);
    EXPECT_EQ(instance->objectDef, nullptr);
    EXPECT_EQ(instance->relinkObjectDef, m_plain);
    InstanceLoop_ApplyObjectChanges();
    EXPECT_FALSE(InList(m_plain->instances, instance));
    EXPECT_EQ(instance->relinkObjectDef, nullptr);
}

TEST_F(InstanceListsTest, FlushResortsTheChangedInstanceByDepth)
{
    std::vector<CInstance*> room = FillRoom({-10.0f, 0.0f, 0.0f, 10.0f});
    ASSERT_EQ(RoomOrder(), (std::vector<int32_t>{100001, 100002, 100003, 100004}));
    // Instance 100002 goes from depth 0 to 5 and so moves behind 100003 at 0, but stays ahead of
    // 100004 at 10.
    room[1]->ChangeObject(kDeepObject); // depth 5 in the older format
    InstanceLoop_ApplyObjectChanges();
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{100001, 100003, 100002, 100004}));
    // The depth at which the room list now holds the instance; the flush has to update it along
    // with the position.
    EXPECT_EQ(room[1]->linkedDepth, 5.0f);
    EXPECT_EQ(m_world.room.count, 4);

    // The instance already has this object, yet the change takes the definition's depth again: 10
    // becomes 0. It lands behind 100003, the last at 0, and ahead of 100002 at 5.
    room[3]->ChangeObject(kPlainObject); // depth 0: after the others of depth 0
    InstanceLoop_ApplyObjectChanges();
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{100001, 100003, 100004, 100002}));
    // The former tail moved forward, so the tail pointer must now name 100002.
    EXPECT_EQ(m_world.room.tail, room[1]);
}

// A change made while the room holds the instance as deactivated still takes the new fields. The
// flush must not put it into the new object's lists or the room's active list, since both are for
// active instances.
TEST_F(InstanceListsTest, DeactivatedInstanceJoinsNoListsAtTheFlush)
{
    std::vector<CInstance*> room = FillRoom({1.0f, 2.0f});
    CInstance* held = NewInstance(kFirstId + 10, kPlainObject);
    m_plain->RemoveInstance(held); // the room holds it as deactivated
    held->instanceFlags |= kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList;
    held->ChangeObject(kDeepObject);
    InstanceLoop_ApplyObjectChanges();
    EXPECT_FALSE(InList(m_deep->instances, held));
    EXPECT_FALSE(InList(m_plain->instances, held));
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{100001, 100002}));
    // An insertion into the active list would have made this 3.
    EXPECT_EQ(m_world.room.count, 2);
}

TEST_F(InstanceListsTest, RoomListInsertsByDepthAndUnlinksAnywhere)
{
    std::vector<CInstance*> room = FillRoom({5.0f, -1.0f, 5.0f, 3.0f, -7.0f});
    // Ascending depth: -7, -1, 3, 5, 5. Equal depths keep their insertion order, so 100001 comes
    // before 100003.
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{100005, 100002, 100004, 100001, 100003}));
    EXPECT_EQ(m_world.room.count, 5);
    InstanceRoomList list{&m_world.room.head, &m_world.room.tail, &m_world.room.count};
    InstanceRoomList_Unlink(list, room[4]); // head
    InstanceRoomList_Unlink(list, room[2]); // tail
    InstanceRoomList_Unlink(list, room[3]); // middle
    // Unlinking an instance that is not in the list must do nothing; a second decrement would
    // bring the count down to 1.
    InstanceRoomList_Unlink(list, room[3]); // not in the list any more
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{100002, 100001}));
    EXPECT_EQ(m_world.room.count, 2);
    EXPECT_EQ(m_world.room.tail, room[0]);
    // The remaining two are now the ends of the list, so no link may still lead to an unlinked
    // neighbour.
    EXPECT_EQ(room[0]->roomNext, nullptr);
    EXPECT_EQ(room[1]->roomPrev, nullptr);
}

TEST_F(InstanceListsTest, DepthFlushResortsOlderDataAndClearsTheList)
{
    std::vector<CInstance*> room = FillRoom({0.0f, 1.0f, 2.0f});
    CInstance* held = NewInstance(kFirstId + 10, kPlainObject);
    // This instance was never linked into the room. Its entry in the depth list must be consumed
    // without inserting it.
    held->instanceFlags |= kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList;
    room[0]->depth = 5.0f;
    room[2]->depth = -1.0f;
    DepthChangeList_Add(room[0]);
    DepthChangeList_Add(held);
    DepthChangeList_Add(room[2]);
    InstanceLoop_ApplyDepthChanges();
    // The new depths are 5 for 100001, 1 for 100002 and -1 for 100003, which reverses the order.
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{100003, 100002, 100001}));
    EXPECT_EQ(m_world.room.count, 3) << "the deactivated instance stays out of the active list";
    EXPECT_EQ(DepthChangeList_Count(), 0);
}

TEST_F(InstanceListsTest, DepthFlushMovesNewerDataToLayers)
{
    LoadGame(2, false);
    std::vector<CInstance*> room = FillRoom({0.0f, 1.0f});
    // Starts from the installed table so that the room callbacks stay in place, then adds the
    // layer callback this path needs.
    InstanceLoopServices services = InstanceLoop_Services();
    services.moveToDepthLayer = [](CRoom*, CInstance* instance) { Record("layer", instance); };
    InstanceLoop_SetServices(&services);
    room[0]->depth = 5.0f;
    DepthChangeList_Add(room[0]);
    m_world.calls.clear();
    InstanceLoop_ApplyDepthChanges();
    // Comparing the whole vector shows that the flush made this one recorded call and no other.
    EXPECT_EQ(m_world.calls, std::vector<std::string>{"layer:100001"});
    // By depth alone 100001 at 5 would have moved behind 100002 at 1; with newer data the flush
    // leaves the active list as it is.
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{100001, 100002})) << "layers order newer games";
    EXPECT_EQ(DepthChangeList_Count(), 0);
}

// ---- Set object --------------------------------------------------------------------------------

TEST_F(InstanceListsTest, SetObjectTakesTheObjectAtOnce)
{
    CInstance* instance = NewInstance(kFirstId, kPlainObject);
    m_world.calls.clear();
    // The second argument asks for the new object's lists to be joined. Unlike ChangeObject,
    // nothing waits for a flush: the old lists are left and the new ones joined within the call.
    instance->SetObject(kWallObject, true);
    EXPECT_EQ(instance->objectDef, m_wall);
    EXPECT_FALSE(InList(m_plain->instances, instance));
    EXPECT_TRUE(InList(m_wall->instances, instance));
    EXPECT_EQ(instance->spriteIndex, kWallSprite);
    EXPECT_EQ(instance->maskIndex, kWallMask);
    EXPECT_EQ(instance->depth, -5.0f);
    EXPECT_NE(instance->instanceFlags & kInstanceFlagSolid, 0u);
    EXPECT_EQ(instance->instanceFlags & kInstanceFlagVisible, 0u);
    EXPECT_EQ(instance->instanceFlags & kInstanceFlagObjectChangePending, 0u);
    EXPECT_EQ(InstanceLoop_ObjectChangeList()->count, 0);

    // Without the add flag the instance still leaves the wall's lists but joins none, so it ends
    // up in no object's list.
    instance->SetObject(-1, false); // -1 is object 0
    EXPECT_EQ(instance->objectIndex, kPlainObject);
    EXPECT_EQ(instance->objectDef, m_plain);
    EXPECT_FALSE(InList(m_wall->instances, instance));
    EXPECT_FALSE(InList(m_plain->instances, instance)) << "without the add flag";

    instance->SetObject(99, true);
    EXPECT_EQ(instance->objectIndex, 99);
    EXPECT_EQ(instance->objectDef, nullptr);
    // The 0 comes from the plain object set just before; an unknown index changes only objectIndex
    // and objectDef.
    EXPECT_EQ(instance->depth, 0.0f) << "nothing else changes without a definition";
}

// ---- Loaded state ----------------------------------------------------------------------------------

// Every entry of an object's lists, walked through the instance it names:
// a freed instance left behind is read here (and reported by the address
// sanitizer).
std::vector<int32_t> IdsIn(const ObjectInstanceList& list)
{
    std::vector<int32_t> ids;
    for (const ObjectInstanceNode* node = list.head; node != nullptr; node = node->next)
        ids.push_back(node->instance->id);
    return ids;
}

// Loads the saved state of a wall instance into a plain one. The target takes over the saved
// object and id, so its entry must move from the old object's lists to the wall's, also when an
// object change was still queued.
TEST_F(InstanceListsTest, LoadedStateOfAnotherObjectLeavesTheOldObjectsLists)
{
    struct Case
    {
        const char* name;
        bool changeWaiting; // an object change waits for the flush when the state loads
    };
    const Case cases[] = {{"registered with its object", false}, {"with an object change waiting", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstance* wall = NewInstance(kFirstId, kWallObject);
        Buffer_Standard state(64, kBufferGrow, 1);
        wall->SaveState(&state);
        // Frees the saved id and empties the wall's lists, so an entry found there later can only
        // be the target's.
        Delete(wall);

        CInstance* target = NewInstance(kFirstId + 1, kPlainObject);
        // Shares the old object's lists with the target, so that removing the wrong entry, or too
        // many, shows up in the ids left at the end.
        CInstance* neighbour = NewInstance(kFirstId + 2, kPlainObject);
        if (c.changeWaiting)
            target->ChangeObject(kDeepObject);
        // Saving leaves the position behind the written data, and loading has to read from the
        // start.
        state.Seek(kBufferSeekStart, 0);
        ASSERT_TRUE(target->LoadState(&state, true));
        // Run in both cases. A change queued before the load must not take effect now and move the
        // target to the deep object's lists.
        InstanceLoop_ApplyObjectChanges();
        EXPECT_EQ(target->objectDef, m_wall);
        EXPECT_EQ(IdsIn(m_wall->instances), std::vector<int32_t>{kFirstId});
        EXPECT_EQ(IdsIn(m_deep->instances), std::vector<int32_t>{});
        EXPECT_EQ(target->instanceFlags & kInstanceFlagObjectChangePending, 0u);

        Delete(target);
        // Only the neighbour may remain. An entry left for the target would make IdsIn read a
        // deleted instance.
        EXPECT_EQ(IdsIn(m_plain->instances), std::vector<int32_t>{kFirstId + 2});
        EXPECT_EQ(IdsIn(m_plain->instancesWithDescendants), std::vector<int32_t>{kFirstId + 2});
        EXPECT_EQ(IdsIn(m_wall->instances), std::vector<int32_t>{});
        EXPECT_EQ(IdsIn(m_deep->instances), std::vector<int32_t>{});
        Delete(neighbour);
    }
}

// ---- Physics on an object change -----------------------------------------------------------------

TEST_F(InstanceListsTest, ObjectChangeRebuildsThePhysicsBody)
{
    m_wall->physicsEnabled = 1;
    m_wall->physicsShape = kObjectPhysicsBox;
    m_wall->physicsPointCount = 1;
    // One point takes two floats, hence a count of 1 and room for two values.
    m_wall->physicsPoints = static_cast<float*>(ZK_ALLOC(2 * sizeof(float)));
    m_wall->physicsPoints[0] = 1.0f;
    m_wall->physicsPoints[1] = 2.0f;
    CInstance* instance = NewInstance(kFirstId, kPlainObject);
    // Allocated as an int32_t because the fixture's deletePhysicsObject callback deletes it as
    // one.
    instance->physicsObject = reinterpret_cast<CPhysicsObject*>(new int32_t(0));

    instance->ChangeObject(kWallObject); // no room: the old body goes, none comes
    EXPECT_EQ(instance->physicsObject, nullptr);
    EXPECT_NE(std::find(m_world.calls.begin(), m_world.calls.end(), "deleteBody"), m_world.calls.end());

    m_world.roomExists = true;
    m_world.calls.clear();
    // Same object as before, yet the body is built again; with a room present bindFixture now
    // supplies one.
    instance->ChangeObject(kWallObject);
    EXPECT_NE(instance->physicsObject, nullptr);
    EXPECT_NE(std::find(m_world.calls.begin(), m_world.calls.end(), "bindFixture:100001"), m_world.calls.end());
    // Releases the body bindFixture made and, as the plain object has no physics, creates no
    // other.
    instance->ChangeObject(kPlainObject); // no physics
    EXPECT_EQ(instance->physicsObject, nullptr);
}

// ---- Unlinking ------------------------------------------------------------------------------------

TEST_F(InstanceListsTest, DeletedInstanceLeavesEveryPendingList)
{
    // Puts one instance on all three pending lists and a second on two of them. Deleting the first
    // must remove its entries and keep those of the second.
    CInstance* instance = NewInstance(kFirstId, kPlainObject);
    CInstance* other = NewInstance(kFirstId + 1, kPlainObject);
    instance->ChangeObject(kWallObject); // object-change and depth lists
    instance->Deactivate();              // activation list
    other->Deactivate();
    DepthChangeList_Add(other);
    ASSERT_TRUE(InstancePendingList_Contains(InstanceLoop_ObjectChangeList(), instance));
    ASSERT_TRUE(InstancePendingList_Contains(InstanceLoop_ActivationList(), instance));
    ASSERT_TRUE(InstancePendingList_Contains(InstanceLoop_DepthList(), instance));

    Delete(instance);
    EXPECT_EQ(InstanceLoop_ObjectChangeList()->count, 0);
    EXPECT_EQ(InstanceLoop_ActivationList()->count, 1);
    EXPECT_EQ(InstanceLoop_DepthList()->count, 1);
    EXPECT_EQ(DepthChangeList_At(0), other);
    // The old object's lists held it until a flush that never came.
    EXPECT_EQ(m_plain->instances.count, 1);
    // The one entry left is the second instance's. Deletion has to use relinkObjectDef here, since
    // objectDef already names the wall, whose lists never held the instance.
    EXPECT_EQ(m_plain->instancesWithDescendants.count, 1);
    // Must find an empty list; an entry left behind would make the flush read the deleted
    // instance.
    InstanceLoop_ApplyObjectChanges(); // nothing left to re-link
}

TEST_F(InstanceListsTest, UnlinkLeavesListsIndexAndObject)
{
    CInstance* instance = NewInstance(kFirstId, kPlainObject);
    // Gives Unlink an activation entry to remove.
    instance->Deactivate();
    m_world.calls.clear();
    instance->Unlink();
    // The order is part of the check: the lists first, then the spatial index.
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"lists:100001", "unindex:100001"}));
    EXPECT_EQ(InstanceLoop_ActivationList()->count, 0);
    // The instance itself still exists and TearDown deletes it later, so deletion must also cope
    // with an instance that is already unlinked.
    EXPECT_EQ(instance->objectDef, nullptr);
    EXPECT_FALSE(InList(m_plain->instances, instance));
}

// ---- Dump -----------------------------------------------------------------------------------------

TEST_F(InstanceListsTest, DumpWritesEveryFieldInOrder)
{
    CInstance* instance = NewInstance(kFirstId, kPlainObject, 1.5f, -2.0f);
    // The dump prints box edges as whole numbers and cuts off the fraction, so 3.75 appears as 3.
    instance->bboxLeft = 3.75f;
    // Far outside the 32-bit range. The dump is expected to print the lowest int32 value,
    // -2147483648, which a plain C++ cast would not guarantee.
    instance->bboxRight = -1e30f;
    // The last alarm slot, so the dump must reach index 11; the untouched slot 0 prints -1.
    instance->SetAlarm(11, 4);
    *instance->FindOrAddMember(100003) = RValue_MakeReal(4.0);

    CapturingConsole sink;
    instance->Dump(&sink);
    const std::string& text = sink.text;
    // A selection of lines in dump order. The last entry matches only the end of the member's
    // line, so the name printed for the member is left open.
    const char* const expectedInOrder[] = {
        "i_id                   = 100001\n",     "i_spriteindex          = -1(<undefined>)\n",
        "i_imageindex           = 0.000000\n",   "i_imagespeed           = 1.000000\n",
        "i_imagealpha           = 1.000000\n",   "i_imageblend           = 16777215\n",
        "i_maskindex            = -1\n",         "i_depth                = 0.000000\n",
        "i_x                    = 1.500000\n",   "i_y                    = -2.000000\n",
        "i_gravitydir           = 270.000000\n", "i_vspeed               = 0.000000\n",
        "i_bbox.left            = 3\n",          "i_bbox.right           = -2147483648\n",
        "i_objindex             = 0\n",          "i_timer[0]           = -1\n",
        "i_timer[11]           = 4\n",           " = 4\n",
    };
    size_t at = 0;
    for (const char* line : expectedInOrder)
    {
        // Each search starts behind the previous match, so a field printed too early is not found.
        // It also keeps the final " = 4" from matching the line of alarm 11.
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "in:\n" << text;
        at = found + std::strlen(line);
    }
    // The last match has to end the text, so the added member is the last thing dumped.
    EXPECT_EQ(at, text.size());
}

} // namespace

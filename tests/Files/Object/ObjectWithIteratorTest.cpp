// The per-object instance lists and CWithIterator over every target kind.
#include "ObjectLoadFixture.h"

#include "Files/Code/GC.h"
#include "Files/Object/InstanceLoop.h"

#include <string>
#include <vector>

namespace
{

using objload::Obj;
using objload::ObjectLoadTest;

// The room the iteration sees: its active and deactivated lists.
struct TestRoom
{
    // A test clears this to play a game without a current room, while the lists stay filled.
    bool exists = true;
    // Both heads start chains linked through roomNext.
    CInstance* active = nullptr;
    CInstance* deactivated = nullptr;
};
// The services are plain function pointers without a context argument, so they reach the current
// test's room through this global. SetUp sets it and TearDown clears it.
TestRoom* g_room = nullptr;

bool RoomExists()
{
    return g_room != nullptr && g_room->exists;
}
// Needs g_room to be set; RoomExists is the call that tells whether it is. The same holds for
// DeactivatedHead.
CInstance* ActiveHead()
{
    return g_room->active;
}
CInstance* DeactivatedHead()
{
    return g_room->deactivated;
}
constexpr ObjectRoomServices kRoomServices = {&RoomExists, &ActiveHead, &DeactivatedHead};

void Chain(CInstance** head, const std::vector<CInstance*>& instances)
{
    *head = instances.empty() ? nullptr : instances.front();
    // Rewrites every link and ends the last one with null. An instance has a single roomNext, so
    // it can be in one chain at a time.
    for (size_t i = 0; i < instances.size(); ++i)
        instances[i]->roomNext = i + 1 < instances.size() ? instances[i + 1] : nullptr;
}

// Objects: 0 P; 1 C (child of P); 2 G (child of C); 3 Q.
class ObjectInstanceTest : public ObjectLoadTest
{
  protected:
    void SetUp() override
    {
        // The base fixture comes first: it installs the code table and resets the object table
        // that Load fills.
        ObjectLoadTest::SetUp();
        InstanceIdMap_Init();
        // If this fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(Load({Obj("obj_p"), Obj("obj_c", 0), Obj("obj_g", 1), Obj("obj_q")}));
        g_room = &m_room;
        Object_SetRoomServices(&kRoomServices);
    }

    void TearDown() override
    {
        // The order matters. The pending lists refer to instances, so they are emptied before the
        // id map deletes those. Deleting an instance takes it out of its object's lists, so the
        // objects are freed last, by the base class.
        InstancePendingList_Clear(InstanceLoop_ObjectChangeList());
        InstancePendingList_Clear(InstanceLoop_ActivationList());
        Object_SetRoomServices(nullptr);
        g_room = nullptr;
        InstanceIdMap_DeleteAll();
        InstanceList_Clear();
        ObjectLoadTest::TearDown();
    }

    // A new instance in the id map; with `listed`, in its object's lists.
    CInstance* Make(int32_t id, int32_t object, bool listed = true)
    {
        CInstance* instance = CInstance_New(id, object, listed, 0.0f, 0.0f);
        // Enters the instance in the id map, which deletes it on Remove or DeleteAll. Tests
        // therefore never free what Make returns.
        instance->SetId(id, true);
        return instance;
    }

    // The documented loop: take Current, stop on null, Next, use.
    static std::vector<int32_t> Walk(int32_t target, CInstance* self, CInstance* other, bool include)
    {
        std::vector<int32_t> ids;
        CWithIterator it;
        it.Init(target, self, other, include);
        // Bounds a walk that fails to end: it would return 100 ids and fail the comparison instead
        // of hanging.
        for (int guard = 0; guard < 100; ++guard)
        {
            CInstance* instance = it.Current();
            if (instance == nullptr)
                break;
            // Advancing before the instance is used means the loop body may change or remove it
            // without the cursor still standing on it.
            it.Next();
            ids.push_back(instance->id);
        }
        return ids;
    }

    // Follows the links and ignores the stored count and tail, which is why tests check those
    // separately.
    static std::vector<int32_t> Ids(const ObjectInstanceList& list)
    {
        std::vector<int32_t> ids;
        for (const ObjectInstanceNode* node = list.head; node != nullptr; node = node->next)
            ids.push_back(node->instance->id);
        return ids;
    }

    TestRoom m_room;
};

TEST_F(ObjectInstanceTest, InstancesJoinTheirObjectAndEveryAncestor)
{
    Make(100001, 0);
    CInstance* c1 = Make(100002, 1);
    Make(100003, 2);
    Make(100004, 3);
    Make(100005, 1);

    // An object's own list holds just its direct instances. The other list adds those of all
    // descendants, in order of creation, so 100003 of the grandchild sits between the two of the
    // child.
    EXPECT_EQ(Ids(Object_Get(0)->instances), (std::vector<int32_t>{100001}));
    EXPECT_EQ(Ids(Object_Get(1)->instances), (std::vector<int32_t>{100002, 100005}));
    EXPECT_EQ(Ids(Object_Get(0)->instancesWithDescendants), (std::vector<int32_t>{100001, 100002, 100003, 100005}));
    EXPECT_EQ(Ids(Object_Get(1)->instancesWithDescendants), (std::vector<int32_t>{100002, 100003, 100005}));
    EXPECT_EQ(Ids(Object_Get(3)->instancesWithDescendants), (std::vector<int32_t>{100004}));
    EXPECT_EQ(Object_Get(0)->instancesWithDescendants.count, 4);

    // Called on the instance's own object, the removal also reaches the ancestors' lists, here
    // from the middle of P's list.
    Object_Get(1)->RemoveInstance(c1);
    EXPECT_EQ(Ids(Object_Get(1)->instances), (std::vector<int32_t>{100005}));
    EXPECT_EQ(Ids(Object_Get(0)->instancesWithDescendants), (std::vector<int32_t>{100001, 100003, 100005}));
    EXPECT_EQ(Object_Get(0)->instancesWithDescendants.count, 3);
    // The tail must still be the last node, because later instances are appended there.
    EXPECT_EQ(Object_Get(0)->instancesWithDescendants.tail->instance->id, 100005);

    Object_ClearInstanceLists();
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Object_Get(i)->instances.head, nullptr);
        EXPECT_EQ(Object_Get(i)->instancesWithDescendants.count, 0);
    }
}

TEST_F(ObjectInstanceTest, DeletingAnInstanceTakesItOutOfEveryList)
{
    Make(100001, 0);
    Make(100002, 2);
    // The instance belongs to object 2, so it was in the lists of 2, 1 and 0, and has to leave all
    // three.
    g_InstanceIdMap.Remove(100002); // deletes the instance
    EXPECT_EQ(Ids(Object_Get(0)->instancesWithDescendants), (std::vector<int32_t>{100001}));
    EXPECT_EQ(Object_Get(1)->instancesWithDescendants.count, 0);
    EXPECT_EQ(Object_Get(2)->instances.count, 0);
}

struct WalkCase
{
    const char* name;
    // An object index, an instance id or one of the kTarget constants.
    int32_t target;
    // Counts from 0, so 3 means the instance with id 100004.
    int self;  // index into the made instances, -1 none
    int other; // likewise
    bool include;
    // Whether the room exists during the walk.
    bool room;
    std::vector<int32_t> expected;
};

class ObjectWalkTest : public ObjectInstanceTest, public ::testing::WithParamInterface<WalkCase>
{
};

// i1 P, i2 C, i3 G (destroyed), i4 Q, i5 C in the lists and the active room
// list; i6 changed from Q to C this step; i7 C and i8 C waiting for
// activation (only i7 in the deactivated list); i9 G and i10 Q in the
// room's deactivated list; i11 C deactivated, in the id map only.
TEST_P(ObjectWalkTest, YieldsTheTargetsInstancesInOrder)
{
    const WalkCase c = GetParam();
    std::vector<CInstance*> made = {Make(100001, 0), Make(100002, 1), Make(100003, 2), Make(100004, 3),
                                    Make(100005, 1)};
    // Still expected in the results: the walk does not filter out destroyed instances, so its
    // users see them.
    made[2]->instanceFlags |= kInstanceFlagDestroyed;
    Chain(&m_room.active, made);

    CInstance* changed = Make(100006, 3);
    // Writing the index directly leaves the instance in Q's lists. Until the change is applied, a
    // walk over C can find it only through the change list.
    changed->objectIndex = 1;
    InstancePendingList_Add(InstanceLoop_ObjectChangeList(), changed);
    CInstance* waiting = Make(100007, 1, false);
    waiting->instanceFlags |= kInstanceFlagInDeactivatedList;
    CInstance* notWaiting = Make(100008, 1, false);
    // Added first so that the walk has to step over an entry that does not qualify to reach the
    // one that does.
    InstancePendingList_Add(InstanceLoop_ActivationList(), notWaiting);
    InstancePendingList_Add(InstanceLoop_ActivationList(), waiting);
    CInstance* asleepG = Make(100009, 2, false);
    CInstance* asleepQ = Make(100010, 3, false);
    asleepG->instanceFlags |= kInstanceFlagDeactivated;
    asleepQ->instanceFlags |= kInstanceFlagDeactivated;
    // The Q instance heads the chain, so a walk for P or G must pass a non-matching entry before
    // it finds 100009.
    Chain(&m_room.deactivated, {asleepQ, asleepG});
    Make(100011, 1, false)->instanceFlags |= kInstanceFlagDeactivated;
    // Done after the active chain was built, so these instances are not in the room's active list.
    made.insert(made.end(), {changed, waiting, notWaiting, asleepG, asleepQ});

    m_room.exists = c.room;
    CInstance* self = c.self >= 0 ? made[size_t(c.self)] : nullptr;
    CInstance* other = c.other >= 0 ? made[size_t(c.other)] : nullptr;
    EXPECT_EQ(Walk(c.target, self, other, c.include), c.expected);
}

// Pending entries match the exact object: 100006 and 100007 appear for target 1 but not for its
// parent 0. Deactivated ones match through descent: 100009, of object 2, appears for target 0.
// Without a room, an object target loses just the deactivated part, while the all target yields
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Targets, ObjectWalkTest,
    ::testing::Values(
        WalkCase{"Self", kTargetSelf, 3, 0, false, true, {100004}},
        WalkCase{"NullSelf", kTargetSelf, -1, 0, false, true, {}},
        WalkCase{"Other", kTargetOther, 3, 0, false, true, {100001}},
        WalkCase{"AllInActiveOrder", kTargetAll, -1, -1, false, true, {100001, 100002, 100003, 100004, 100005}},
        WalkCase{"AllWithoutRoom", kTargetAll, -1, -1, false, false, {}},
        WalkCase{"Noone", kTargetNoone, 0, 0, true, true, {}},
        WalkCase{"GlobalThatIsNoInstance", kTargetGlobal, 0, 0, false, true, {}},
        WalkCase{"ObjectWithDescendantsThenPending", 0, -1, -1, false, true, {100001, 100002, 100003, 100005}},
        WalkCase{"ChildObjectAndItsPendingChanges", 1, -1, -1, false, true, {100002, 100003, 100005, 100006, 100007}},
        WalkCase{"IncludingDeactivated", 0, -1, -1, true, true, {100001, 100002, 100003, 100005, 100009}},
        WalkCase{"IncludingDeactivatedWithoutRoom", 0, -1, -1, true, false, {100001, 100002, 100003, 100005}},
        WalkCase{"LeafObject", 2, -1, -1, true, true, {100003, 100009}},
        WalkCase{"ObjectWithoutDefinition", 50, -1, -1, true, true, {}},
        WalkCase{"InstanceId", 100004, -1, -1, false, true, {100004}},
        WalkCase{"DeactivatedInstanceId", 100011, -1, -1, true, true, {}},
        WalkCase{"UnknownInstanceId", 100099, -1, -1, false, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectInstanceTest, AnObjectWithoutInstancesStillReachesItsPendingChanges)
{
    CInstance* changed = Make(100001, 0);
    // Object 2 has no listed instances, so this covers the step from an empty instance list
    // straight to the change list.
    changed->objectIndex = 2;
    InstancePendingList_Add(InstanceLoop_ObjectChangeList(), changed);
    EXPECT_EQ(Walk(2, nullptr, nullptr, false), (std::vector<int32_t>{100001}));
    // Not yet for the new object's parent: the change is applied at the flush.
    EXPECT_EQ(Walk(1, nullptr, nullptr, false), (std::vector<int32_t>{}));
}

TEST_F(ObjectInstanceTest, InstancesCreatedDuringTheWalkAreReachedWhenTheCursorGetsThere)
{
    Make(100001, 1);
    Make(100003, 1);
    CWithIterator it;
    // The target is P although both instances belong to C, so the cursor moves along P's list with
    // descendants.
    it.Init(0, nullptr, nullptr, false);
    std::vector<int32_t> ids;
    while (CInstance* instance = it.Current())
    {
        it.Next();
        ids.push_back(instance->id);
        if (instance->id == 100001)
            Make(100002, 2);
        // Ends the test if the walk keeps yielding, for instance by returning to nodes it has
        // passed.
        ASSERT_LT(ids.size(), 10u);
    }
    // The cursor already stood on 100003 when 100002 was appended after it.
    EXPECT_EQ(ids, (std::vector<int32_t>{100001, 100003, 100002}));
}

TEST_F(ObjectInstanceTest, TheGlobalTargetYieldsTheGlobalObjectWhenItIsAnInstance)
{
    // Left out of the object lists and given no room chain, so only the global pointer can lead
    // the walk to it.
    CInstance* global = Make(100001, 3, false);
    ZkObjectBase* saved = g_pGlobalObject;
    g_pGlobalObject = global;
    const std::vector<int32_t> ids = Walk(kTargetGlobal, nullptr, nullptr, false);
    // Restored before TearDown deletes the instance, which would otherwise leave the global
    // pointer dangling for later tests.
    g_pGlobalObject = saved;
    EXPECT_EQ(ids, (std::vector<int32_t>{100001}));
}

} // namespace

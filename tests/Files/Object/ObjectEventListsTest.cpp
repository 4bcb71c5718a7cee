// The per-event object lists and the collision pair set.
#include "ObjectLoadFixture.h"

#include <vector>

namespace
{

using objload::AddEvent;
using objload::Obj;
using objload::ObjectLoadTest;

// 0: Create, Step 1, Draw 77, Alarm 12, Other 128, Keyboard 129, Pre-create,
//    Clean-up, Collision with 1.
// 1: child of 0, inherits all of them.
// 2: Draw 78, Gesture 5.
// 3: empty slot. 4: Create only.
GameDataObjects ListedObjects()
{
    GameDataObject first = Obj("obj_first");
    AddEvent(first, kEventCreate, 0, "vls_Event_A");
    AddEvent(first, kEventStep, 1, "vls_Event_A");
    // Draw 77 here and Draw 78 on the third object sit on either side of the end of the listed
    // draw range, so the first gets a list and the second doesn't.
    AddEvent(first, kEventDraw, 77, "vls_Event_A");
    AddEvent(first, kEventAlarm, 12, "vls_Event_A");
    AddEvent(first, kEventOther, 128, "vls_Event_A");
    AddEvent(first, kEventKeyboard, 129, "vls_Event_A");
    AddEvent(first, kEventPreCreate, 0, "vls_Event_A");
    AddEvent(first, kEventCleanUp, 0, "vls_Event_A");
    AddEvent(first, kEventCollision, 1, "vls_Event_A");
    GameDataObject third = Obj("obj_third");
    AddEvent(third, kEventDraw, 78, "vls_Event_B");
    AddEvent(third, kEventGesture, 5, "vls_Event_B");
    GameDataObject fifth = Obj("obj_fifth");
    AddEvent(fifth, kEventCreate, 0);
    // The position in this vector is the object index, so the empty optional keeps index 3 unused
    // and the last object gets 4.
    return {first, Obj("obj_second", 0), third, std::nullopt, fifth};
}

// Copies a list into a vector so that a whole list can be compared at once. A null list comes back
// as {-99}, which is no object index, so a row expecting {} passes only when the list exists and
// is empty.
std::vector<int32_t> Listed(int32_t type, int32_t number)
{
    const ObjectEventList* list = ObjectEventLists_Get(type, number);
    if (list == nullptr)
        return {-99};
    return std::vector<int32_t>(list->objects, list->objects + list->count);
}

struct ListCase
{
    int32_t type;
    int32_t number;
    // Compared element by element, so the order counts too: ascending object index.
    std::vector<int32_t> objects;
};

TEST_F(ObjectLoadTest, EventListsHoldTheObjectsWithEachListedEvent)
{
    ASSERT_TRUE(Load(ListedObjects()));
    Object_BuildEventLists();

    const ListCase table[] = {
        {kEventCreate, 0, {0, 1, 4}}, {kEventStep, 1, {0, 1}},    {kEventStep, 0, {}},
        {kEventDraw, 77, {0, 1}},     {kEventDraw, 78, {}}, // past the listed draw range
        {kEventAlarm, 12, {0, 1}},    {kEventOther, 128, {0, 1}}, {kEventKeyboard, 129, {}}, // past the listed range
        {kEventPreCreate, 0, {0, 1}}, {kEventGesture, 5, {2}},    {kEventCleanUp, 0, {}},    // Clean-up gets no lists
        {kEventCollision, 1, {}}, // collisions go through the spatial index
    };
    for (const ListCase& c : table)
        EXPECT_EQ(Listed(c.type, c.number), c.objects) << "(" << c.type << ", " << c.number << ")";
    // One past the last type, one past the last number and a negative type all give null rather
    // than an empty list.
    EXPECT_EQ(ObjectEventLists_Get(kEventTypeCount, 0), nullptr);
    EXPECT_EQ(ObjectEventLists_Get(0, kObjectEventListNumbers), nullptr);
    EXPECT_EQ(ObjectEventLists_Get(-1, 0), nullptr);
}

TEST_F(ObjectLoadTest, ListsGrowByFiveAndKeepTheirArraysAcrossRebuilds)
{
    GameDataObjects objects;
    // Seven entries don't fit in one step of five, so the capacity ends at 10.
    for (int i = 0; i < 7; ++i)
    {
        GameDataObject object = Obj("obj_" + std::to_string(i));
        AddEvent(object, kEventCreate, 0);
        objects.push_back(object);
    }
    ASSERT_TRUE(Load(objects));
    Object_BuildEventLists();
    // A reference to the global entry, so the checks after the rebuild read the new count through
    // it.
    const ObjectEventList& list = g_ObjectEventLists[kEventCreate][0];
    EXPECT_EQ(list.count, 7);
    EXPECT_EQ(list.capacity, 10);
    const int32_t* array = list.objects;

    // The rebuild has to count from zero again: 6 objects remain, where appending to the old list
    // would give 13.
    Object_Delete(6);
    Object_BuildEventLists();
    EXPECT_EQ(list.count, 6);
    EXPECT_EQ(list.capacity, 10);
    EXPECT_EQ(list.objects, array);
}

struct PairCase
{
    const char* name;
    uint64_t featureMask;
    bool physicsObject;
    // Expected number of pairs; above zero it also means that the lookups below must succeed.
    int32_t pairs;
};

class ObjectPairTest : public ObjectLoadTest, public ::testing::WithParamInterface<PairCase>
{
};

TEST_P(ObjectPairTest, PairsAreRecordedOnlyForPhysicsGames)
{
    const PairCase c = GetParam();
    m_featureMask = c.featureMask;
    GameDataObjects objects = ListedObjects();
    // Object 2 has no collision event itself: one physics object anywhere makes the pairs of the
    // others count. Slot 3 is empty and couldn't be dereferenced like this.
    objects[2]->physicsEnabled = c.physicsObject;
    ASSERT_TRUE(Load(objects));

    Object_BuildEventLists();
    Object_BuildEventLists(); // a rebuild adds nothing twice

    // The event of object 0 gives the pair 0 and 1, and the copy inherited by object 1 gives 1 and
    // 1, hence 2. Looking up (0, 1) and (1, 0) finds the same pair, which is counted once.
    EXPECT_EQ(ObjectCollisionPairs_Count(), c.pairs);
    EXPECT_EQ(ObjectCollisionPairs_Contains(0, 1), c.pairs > 0);
    EXPECT_EQ(ObjectCollisionPairs_Contains(1, 0), c.pairs > 0);
    EXPECT_EQ(ObjectCollisionPairs_Contains(1, 1), c.pairs > 0); // inherited by 1
    EXPECT_FALSE(ObjectCollisionPairs_Contains(0, 2));
    // Both sides of every collision entry are marked either way.
    EXPECT_NE(Object_Get(0)->flags & kObjectDefFlagHasCollisionEvents, 0u);
    EXPECT_NE(Object_Get(1)->flags & kObjectDefFlagHasCollisionEvents, 0u);
    EXPECT_EQ(Object_Get(2)->flags & kObjectDefFlagHasCollisionEvents, 0u);
}

INSTANTIATE_TEST_SUITE_P(Physics, ObjectPairTest,
                         ::testing::Values(PairCase{"NoPhysics", 0, false, 0},
                                           PairCase{"FeatureBit57", 1ull << 57, false, 2},
                                           PairCase{"PhysicsObject", 0, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectLoadTest, FreeingTheListsEmptiesThemAndThePairs)
{
    m_featureMask = 1ull << 57;
    ASSERT_TRUE(Load(ListedObjects()));
    Object_BuildEventLists();
    // Without pairs at this point, the zero count after freeing would prove nothing.
    ASSERT_GT(ObjectCollisionPairs_Count(), 0);

    ObjectEventLists_Free();

    EXPECT_EQ(g_ObjectEventLists[kEventCreate][0].count, 0);
    EXPECT_EQ(g_ObjectEventLists[kEventCreate][0].objects, nullptr);
    EXPECT_EQ(ObjectCollisionPairs_Count(), 0);
    EXPECT_FALSE(ObjectCollisionPairs_Contains(0, 1));
}

} // namespace

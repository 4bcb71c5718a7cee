// Parent links, inherited events, collision events propagated to the other
// object's descendants, and the event table itself.
#include "ObjectLoadFixture.h"

#include <string>
#include <vector>

namespace
{

using objload::AddEvent;
using objload::Obj;
using objload::ObjectLoadTest;

struct Expect
{
    int32_t object;
    int32_t type;
    int32_t number;
    int32_t owner;    // -2: no event
    const char* unit; // "" for none or no code
};

// 0 grandparent: Step 0 (A), Draw 0 (B), Alarm 3 (A)
// 1 parent of 2: Step 0 (C)
// 2 child: Create (D), Alarm 3 (D)
// 3 orphan whose parent index names no object
GameDataObjects Family()
{
    GameDataObject grand = Obj("obj_grand");
    AddEvent(grand, kEventStep, 0, "vls_Event_A");
    AddEvent(grand, kEventDraw, 0, "vls_Event_B");
    AddEvent(grand, kEventAlarm, 3, "vls_Event_A");
    GameDataObject parent = Obj("obj_parent", 0);
    AddEvent(parent, kEventStep, 0, "vls_Event_C");
    GameDataObject child = Obj("obj_child", 1);
    AddEvent(child, kEventCreate, 0, "vls_Event_D");
    AddEvent(child, kEventAlarm, 3, "vls_Event_D");
    GameDataObject orphan = Obj("obj_orphan", 77);
    return {grand, parent, child, orphan};
}

TEST_F(ObjectLoadTest, TheNearestAncestorWinsAndOwnEventsAreNeverReplaced)
{
    ASSERT_TRUE(Load(Family()));

    const Expect table[] = {
        {2, kEventStep, 0, 1, "vls_Event_C"},   // the parent's, not the grandparent's
        {2, kEventDraw, 0, 0, "vls_Event_B"},   // only the grandparent has it
        {2, kEventCreate, 0, 2, "vls_Event_D"}, // own
        {2, kEventAlarm, 3, 2, "vls_Event_D"},  // own beats the grandparent's
        {1, kEventStep, 0, 1, "vls_Event_C"},   {1, kEventDraw, 0, 0, "vls_Event_B"},
        {1, kEventCreate, 0, -2, ""}, // never from a child
        {0, kEventStep, 0, 0, "vls_Event_A"},   {3, kEventStep, 0, -2, ""},
    };
    for (const Expect& e : table)
    {
        SCOPED_TRACE("object " + std::to_string(e.object) + " event (" + std::to_string(e.type) + ", " +
                     std::to_string(e.number) + ")");
        EXPECT_EQ(OwnerOf(e.object, e.type, e.number), e.owner);
        const CEventHandler* handler = Object_Get(e.object)->FindEvent(e.type, e.number);
        EXPECT_EQ(UnitOf(handler), e.unit);
    }
    // An inherited entry is the ancestor's own handler.
    EXPECT_EQ(Object_Get(2)->FindEvent(kEventDraw, 0), Object_Get(0)->FindEvent(kEventDraw, 0));
}

TEST_F(ObjectLoadTest, ParentsAreLinkedAndChildrenRecorded)
{
    ASSERT_TRUE(Load(Family()));

    EXPECT_EQ(Object_Get(2)->parent, Object_Get(1));
    EXPECT_EQ(Object_Get(1)->parent, Object_Get(0));
    EXPECT_EQ(Object_Get(0)->parent, nullptr);
    EXPECT_EQ(Object_Get(3)->parent, nullptr); // index 77 names nothing
    EXPECT_EQ(Object_Get(3)->parentIndex, 77);
    ASSERT_EQ(Object_Get(0)->children.count, 1);
    ASSERT_NE(Object_Get(0)->children.Find(1), nullptr);
    EXPECT_EQ(Object_Get(0)->children.Find(1)->value, Object_Get(1));
    EXPECT_EQ(Object_Get(2)->children.count, 0);

    EXPECT_TRUE(Object_IsDescendant(Object_Get(2), 0));
    EXPECT_TRUE(Object_IsDescendant(Object_Get(2), 1));
    EXPECT_FALSE(Object_IsDescendant(Object_Get(2), 2)); // not itself
    EXPECT_FALSE(Object_IsDescendant(Object_Get(0), 2));
    EXPECT_FALSE(Object_IsDescendant(Object_Get(3), 77));
    EXPECT_FALSE(Object_IsDescendant(nullptr, 0));
}

TEST_F(ObjectLoadTest, FindOwnEventAndRemoveInheritedEventsKeepOnlyOwnEntries)
{
    // Many inherited keys so that removals shift runs of the table back.
    GameDataObject parent = Obj("obj_parent");
    for (int32_t n = 0; n < 40; ++n)
        AddEvent(parent, kEventOther, n, "vls_Event_A");
    GameDataObject child = Obj("obj_child", 0);
    AddEvent(child, kEventOther, 5, "vls_Event_B");
    AddEvent(child, kEventStep, 1, "vls_Event_C");
    AddEvent(child, kEventKeyPress, 65, "vls_Event_D");
    ASSERT_TRUE(Load({parent, child}));

    CObjectDefinition* d = Object_Get(1);
    EXPECT_EQ(d->events.count, 42);
    EXPECT_EQ(d->FindOwnEvent(kEventOther, 6), nullptr); // inherited
    EXPECT_NE(d->FindOwnEvent(kEventOther, 5), nullptr);

    d->RemoveInheritedEvents();

    EXPECT_EQ(d->events.count, 3);
    EXPECT_EQ(UnitOf(d->FindEvent(kEventOther, 5)), "vls_Event_B");
    EXPECT_EQ(UnitOf(d->FindEvent(kEventStep, 1)), "vls_Event_C");
    EXPECT_EQ(UnitOf(d->FindEvent(kEventKeyPress, 65)), "vls_Event_D");
    for (const EventTable::Entry& entry : d->events)
        EXPECT_EQ(entry.value->ownerObjectIndex, 1);
    EXPECT_EQ(Object_Get(0)->events.count, 40); // the parent keeps its own
}

// 0 X with children 1 (XC) and 3 (XD); 2 is XC's child.
// 4 D: collision with X (A) and with XC (B); 5 E, child of D: collision with
// 2 (C). 6 F: collision with object 9, which does not exist.
GameDataObjects CollisionFamily()
{
    GameDataObject d = Obj("obj_d");
    AddEvent(d, kEventCollision, 0, "vls_Event_A");
    AddEvent(d, kEventCollision, 1, "vls_Event_B");
    GameDataObject e = Obj("obj_e", 4);
    AddEvent(e, kEventCollision, 2, "vls_Event_C");
    GameDataObject f = Obj("obj_f");
    AddEvent(f, kEventCollision, 9, "vls_Event_D");
    return {Obj("obj_x"), Obj("obj_xc", 0), Obj("obj_xcc", 1), Obj("obj_xd", 0), d, e, f};
}

TEST_F(ObjectLoadTest, CollisionEventsReachTheOtherObjectsDescendants)
{
    ASSERT_TRUE(Load(CollisionFamily()));

    const Expect table[] = {
        {4, kEventCollision, 0, 4, "vls_Event_A"}, // own
        {4, kEventCollision, 3, 4, "vls_Event_A"}, // X's child
        {4, kEventCollision, 1, 4, "vls_Event_B"}, // own entry for XC wins
        {4, kEventCollision, 2, 4, "vls_Event_B"}, // XC's subtree follows XC's handler
        {5, kEventCollision, 0, 4, "vls_Event_A"}, // inherited from D
        {5, kEventCollision, 3, 4, "vls_Event_A"}, {5, kEventCollision, 1, 4, "vls_Event_B"},
        {5, kEventCollision, 2, 5, "vls_Event_C"}, // own
        {6, kEventCollision, 9, 6, "vls_Event_D"}, // kept, nothing to propagate
        {0, kEventCollision, 4, -2, ""},           // the other side gets nothing
    };
    for (const Expect& e : table)
    {
        SCOPED_TRACE("object " + std::to_string(e.object) + " collision with " + std::to_string(e.number));
        EXPECT_EQ(OwnerOf(e.object, e.type, e.number), e.owner);
        EXPECT_EQ(UnitOf(Object_Get(e.object)->FindEvent(e.type, e.number)), e.unit);
    }
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_NE(Object_Get(i)->flags & kObjectDefFlagCollisionPropagated, 0u) << i;
}

TEST_F(ObjectLoadTest, DeletingAParentLeavesTheChildUnlinkedButItsEventsUsable)
{
    ASSERT_TRUE(Load(Family()));
    Object_Delete(1);
    Object_Delete(1); // nothing left to delete

    EXPECT_FALSE(Object_Exists(1));
    EXPECT_EQ(Object_Get(2)->parent, nullptr);
    EXPECT_EQ(Object_Get(0)->children.count, 0);
    EXPECT_FALSE(Object_IsDescendant(Object_Get(2), 0));
    // The inherited handler outlives its object until every object goes.
    EXPECT_EQ(UnitOf(Object_Get(2)->FindEvent(kEventStep, 0)), "vls_Event_C");
}

TEST_F(ObjectLoadTest, FindReturnsTheFirstNameInBucketOrder)
{
    // Index 513 lies in bucket 1, index 2 in bucket 2.
    GameDataObjects objects(514);
    objects[2] = Obj("obj_same");
    objects[513] = Obj("obj_same");
    objects[5] = Obj("obj_other");
    ASSERT_TRUE(Load(objects));

    EXPECT_EQ(Object_Find("obj_same"), 513);
    EXPECT_EQ(Object_Find("obj_other"), 5);
    EXPECT_EQ(Object_Find("obj_none"), -1);
    EXPECT_EQ(Object_Find(nullptr), -1);
    EXPECT_EQ(Object_Find("__ZkInternalObject__514"), 514);
}

TEST_F(ObjectLoadTest, MarkIndexedSkipsSubtreesAlreadyMarked)
{
    // 0 root; 1, 2 children of 0; 3 child of 1; 4 child of 2.
    ASSERT_TRUE(Load({Obj("root"), Obj("a", 0), Obj("b", 0), Obj("a1", 1), Obj("b1", 2)}));
    Object_Get(2)->flags |= kObjectDefFlagHasCollisionEvents;

    Object_MarkIndexed(Object_Get(0));

    const bool marked[] = {true, true, false, true, false};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ((Object_Get(i)->flags & kObjectDefFlagIndexedOnDemand) != 0, marked[i]) << i;
    Object_MarkIndexed(nullptr);
}

// ---- The event table -----------------------------------------------------------------------

TEST(ObjectEventTableTest, KeysSignExtendTheNumberAndHashAsSpecified)
{
    EXPECT_EQ(Event_MakeKey(2, -1), Event_MakeKey(5, -1));
    EXPECT_EQ(Event_MakeKey(3, 2), (int64_t(3) << 32) | 2);
    EXPECT_EQ(Event_KeyType(Event_MakeKey(4, 17)), 4);
    EXPECT_EQ(Event_KeyNumber(Event_MakeKey(4, 17)), 17);
    // The word form: h * 0x7F4A7C55 + l * 0x9E3779B9 + high32(l * 0x7F4A7C55) + 1.
    for (const auto& [h, l] : {std::pair<uint32_t, uint32_t>{3, 2}, {4, 600}, {14, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu}})
    {
        const uint32_t expected = h * 0x7F4A7C55u + l * 0x9E3779B9u + uint32_t((uint64_t(l) * 0x7F4A7C55u) >> 32) + 1u;
        const EventKey key = EventKey((uint64_t(h) << 32) | l);
        EXPECT_EQ(EventKeyPolicy::Hash(key), expected) << h << "," << l;
    }
}

TEST(ObjectEventTableTest, TheSixthInsertionDoublesTheTableAndEveryKeyIsFound)
{
    CObjectDefinition definition(0);
    std::vector<CEventHandler> handlers(12, CEventHandler(0));
    for (int32_t i = 0; i < 5; ++i)
        definition.InsertEvent(Event_MakeKey(kEventAlarm, i), &handlers[size_t(i)]);
    EXPECT_EQ(definition.events.capacity, 8);
    definition.InsertEvent(Event_MakeKey(kEventAlarm, 5), &handlers[5]);
    EXPECT_EQ(definition.events.capacity, 16);
    for (int32_t i = 6; i < 12; ++i)
        definition.InsertEvent(Event_MakeKey(kEventAlarm, i), &handlers[size_t(i)]);
    EXPECT_EQ(definition.events.count, 12);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(definition.FindEvent(kEventAlarm, i), &handlers[size_t(i)]) << i;
    EXPECT_EQ(definition.FindEvent(kEventAlarm, 12), nullptr);
    EXPECT_EQ(definition.FindEvent(kEventStep, 0), nullptr);
}

} // namespace

// How the object-slot table hands out its indices. The first test needs a
// fresh table and comes first in this binary, so the table is fresh whether
// it runs alone or with the rest of the binary. The others fill the table,
// which is why they live here, away from the tests that keep many objects.
#include "Files/Code/GC.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

ZkObjectBase* NewPlain()
{
    return ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
}

TEST(ObjectSlotTableTest, FreshTableHandsOutIndicesInOrderAndGrowsByHalf)
{
    ASSERT_EQ(ObjectSlotTable_UsedCount(), 0);
    ASSERT_EQ(ObjectSlotTable_Capacity(), kObjectSlotTableInitialCapacity);

    std::vector<ZkObjectBase*> objects;
    for (int32_t i = 0; i < kObjectSlotTableInitialCapacity; ++i)
    {
        objects.push_back(NewPlain());
        ASSERT_EQ(objects.back()->slotIndex, i);
    }
    EXPECT_EQ(ObjectSlotTable_Capacity(), 128);

    ZkObjectBase* grown = NewPlain();
    EXPECT_EQ(ObjectSlotTable_Capacity(), 192);
    EXPECT_EQ(grown->slotIndex, 128);
    EXPECT_EQ(NewPlain()->slotIndex, 129);

    // A freed index is the next one handed out.
    GC_FreeObject(objects[7], false);
    EXPECT_EQ(NewPlain()->slotIndex, 7);
}

bool Registered(const ZkObjectBase* object)
{
    return object->slotIndex >= 0 && ObjectSlotTable_Get(object->slotIndex) == object;
}

TEST(ObjectSlotTableTest, AllocationNeverTakesAnIndexInsideTheCollectedRange)
{
    // Free entries exist only inside the range: the table grows instead.
    std::vector<ZkObjectBase*> objects;
    while (ObjectSlotTable_UsedCount() < ObjectSlotTable_Capacity())
        objects.push_back(NewPlain());
    ZkObjectBase* victim = objects[objects.size() / 2];
    const int32_t freedIndex = victim->slotIndex;
    GC_FreeObject(victim, false);
    const int32_t capacity = ObjectSlotTable_Capacity();

    ObjectSlotTable_SetCollectedRange(0, capacity);
    ZkObjectBase* fresh = NewPlain();
    ObjectSlotTable_SetCollectedRange(0, 0);
    EXPECT_GE(fresh->slotIndex, capacity);
    // The range counts twice in the growth: 3 * (capacity + range) / 2.
    EXPECT_EQ(ObjectSlotTable_Capacity(), 3 * (capacity + capacity) / 2);
    EXPECT_EQ(ObjectSlotTable_Get(freedIndex), nullptr);
    for (ZkObjectBase* object : objects)
    {
        if (object != victim)
            GC_FreeObject(object, false);
    }
    GC_FreeObject(fresh, false);
}

TEST(ObjectSlotTableTest, PoppedIndexInsideTheRangeIsDroppedAndFoundByTheScans)
{
    ZkObjectBase* a = NewPlain();
    ZkObjectBase* b = NewPlain();
    const int32_t indexA = a->slotIndex;
    GC_FreeObject(a, false);
    // indexA is on top of the free stack, but a collection covers it.
    ObjectSlotTable_SetCollectedRange(indexA, indexA + 1);
    ZkObjectBase* c = NewPlain();
    ObjectSlotTable_SetCollectedRange(0, 0);
    EXPECT_NE(c->slotIndex, indexA);
    EXPECT_TRUE(Registered(b));
    EXPECT_TRUE(Registered(c));
    // Once the free stack runs dry, the scans find the dropped index.
    std::vector<ZkObjectBase*> more;
    bool found = false;
    while (!found && ObjectSlotTable_UsedCount() < ObjectSlotTable_Capacity())
    {
        more.push_back(NewPlain());
        found = more.back()->slotIndex == indexA;
    }
    EXPECT_TRUE(found);
}

} // namespace

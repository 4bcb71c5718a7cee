// How the object-slot table hands out its indices. The tests fill the table,
// which is why they live here, away from the tests that keep many objects.
// The table is the process's own and cannot start again: the first test
// checks a fresh table's start when it runs first (as it does in its own
// process), and in any order how a full table grows.
#include "Files/Code/GC.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

ZkObjectBase* NewPlain()
{
    return ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
}

// Takes every free index of the table (at least one object).
std::vector<ZkObjectBase*> FillTable()
{
    std::vector<ZkObjectBase*> objects;
    do
        objects.push_back(NewPlain());
    while (ObjectSlotTable_UsedCount() < ObjectSlotTable_Capacity());
    return objects;
}

TEST(ObjectSlotTableTest, FreshTableHandsOutIndicesInOrderAndGrowsByHalf)
{
    std::vector<ZkObjectBase*> objects;
    if (ObjectSlotTable_UsedCount() == 0 && ObjectSlotTable_Capacity() == kObjectSlotTableInitialCapacity)
    {
        for (int32_t i = 0; i < kObjectSlotTableInitialCapacity; ++i)
        {
            objects.push_back(NewPlain());
            ASSERT_EQ(objects.back()->slotIndex, i);
        }
        EXPECT_EQ(ObjectSlotTable_Capacity(), 128);
    }
    else
    {
        objects = FillTable();
    }
    const int32_t full = ObjectSlotTable_Capacity();
    ZkObjectBase* grown = NewPlain();
    EXPECT_EQ(ObjectSlotTable_Capacity(), full + full / 2);
    EXPECT_EQ(grown->slotIndex, full);
    ZkObjectBase* next = NewPlain();
    EXPECT_EQ(next->slotIndex, full + 1);

    // A freed index is the next one handed out.
    const int32_t freed = objects[7 % objects.size()]->slotIndex;
    GC_FreeObject(objects[7 % objects.size()], false);
    ZkObjectBase* reused = NewPlain();
    EXPECT_EQ(reused->slotIndex, freed);
    objects[7 % objects.size()] = reused;
    objects.push_back(grown);
    objects.push_back(next);
    for (ZkObjectBase* object : objects)
        GC_FreeObject(object, false);
}

bool Registered(const ZkObjectBase* object)
{
    return object->slotIndex >= 0 && ObjectSlotTable_Get(object->slotIndex) == object;
}

TEST(ObjectSlotTableTest, AllocationNeverTakesAnIndexInsideTheCollectedRange)
{
    // Free entries exist only inside the range: the table grows instead.
    std::vector<ZkObjectBase*> objects = FillTable();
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

// The table's free entries and its free-index stack are a reserve, like a
// bucket's free elements: growing the table by half for one more object adds
// only that object's entry to the allocator's bytes in use.
TEST(ObjectSlotTableTest, TheTablesReserveIsNotInTheAllocatorsBytesInUse)
{
    // An object whose own memory exists before the table is full.
    ZkObjectBase* last = NewPlain();
    ObjectSlotTable_GiveBack(last->slotIndex);
    std::vector<ZkObjectBase*> objects = FillTable();
    const int32_t full = ObjectSlotTable_Capacity();
    const uint64_t before = MemoryManager_GetAllocatorBytesInUse();
    ObjectSlotTable_TakeSlot(last);
    EXPECT_EQ(ObjectSlotTable_Capacity(), full + full / 2);
    EXPECT_EQ(MemoryManager_GetAllocatorBytesInUse(), before + sizeof(ZkObjectBase*));
    objects.push_back(last);
    for (ZkObjectBase* object : objects)
        GC_FreeObject(object, false);
}

} // namespace

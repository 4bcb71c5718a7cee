// The free indices of a handle table: the lowest free index through growth
// across levels, marks in any order, and the bounded work of each step.
#include "Platform/FreeIndexSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

namespace
{

// The lowest free index of the reference set, as FreeIndexSet answers it.
int64_t Lowest(const std::set<int64_t>& free)
{
    return free.empty() ? kFreeIndexNone : *free.begin();
}

TEST(FreeIndexSet, EmptySetHasNoFreeIndex)
{
    FreeIndexSet set;
    EXPECT_EQ(set.Lowest(), kFreeIndexNone);
    set.Mark(0, true); // outside the set: ignored
    EXPECT_EQ(set.Lowest(), kFreeIndexNone);
    EXPECT_FALSE(set.IsFree(0));
}

// Grown step by step past the sizes where a level is added (64, 4096,
// 262144 indices), with indices freed and taken at random, the set answers
// what a sorted set of the free indices answers.
TEST(FreeIndexSet, AgreesWithASortedSetThroughGrowthAndMarks)
{
    const struct
    {
        int64_t grow;
        bool free;
        int marks;
    } steps[] = {{1, true, 4},        {63, false, 40},   {64, true, 40},        {65, false, 80},
                 {4096, false, 3000}, {4097, true, 200}, {262145, false, 3000}, {300000, true, 3000}};
    std::mt19937 random(7);
    FreeIndexSet set;
    std::set<int64_t> reference;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.grow);
        for (int64_t index = set.Size(); index < step.grow; ++index)
            if (step.free)
                reference.insert(index);
        set.Grow(step.grow, step.free);
        ASSERT_EQ(set.Size(), step.grow);
        ASSERT_EQ(set.Lowest(), Lowest(reference));
        std::uniform_int_distribution<int64_t> pick(0, step.grow - 1);
        for (int i = 0; i < step.marks; ++i)
        {
            const int64_t index = pick(random);
            const bool free = (random() & 1) != 0;
            set.Mark(index, free);
            if (free)
                reference.insert(index);
            else
                reference.erase(index);
            ASSERT_EQ(set.IsFree(index), free);
            ASSERT_EQ(set.Lowest(), Lowest(reference)) << "after marking " << index;
        }
    }
    EXPECT_LE(set.Levels(), kFreeIndexSetMaxLevels);
}

// A table of a million taken slots of which every other one is freed, from
// the top down: each following claim (the lowest free index, then taken)
// reads at most one word per level for finding and one per level for
// taking, wherever the free slots lie.
TEST(FreeIndexSet, ClaimAfterManyFreesReadsOneWordPerLevel)
{
    constexpr int64_t kSlots = 1 << 20;
    FreeIndexSet set;
    set.Grow(kSlots, false);
    for (int64_t index = kSlots - 2; index >= 0; index -= 2)
        set.Mark(index, true);
    const uint64_t perClaim = 2 * static_cast<uint64_t>(set.Levels());
    for (int64_t expected = 0; expected < kSlots; expected += 2)
    {
        const uint64_t before = set.WordsVisited();
        const int64_t index = set.Lowest();
        ASSERT_EQ(index, expected);
        set.Mark(index, false);
        ASSERT_LE(set.WordsVisited() - before, perClaim) << "claim of " << index;
    }
    EXPECT_EQ(set.Lowest(), kFreeIndexNone);
    EXPECT_EQ(set.Levels(), 4); // 2^20 bits: 16384, 256, 4 and 1 words
}

} // namespace

/*
 * Exercises a hash table whose buckets are doubly linked chains, mostly by comparing the ids found
 * along a bucket with the expected ones. Values are allocated by the tests and belong to the table
 * once added; their destructors write to a shared log, which tells a deleted value from one handed
 * back. The fixture makes 128 buckets, so keys that differ by a multiple of 128 collide, and the
 * tests pick their keys for that. Init has to precede use and Destroy ends it; separate tests
 * cover a record without Init and values that call back into the table while being deleted.
 */
#include "Platform/ChainedHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

// A value that records its own deletion.
struct Tracked
{
    Tracked(int32_t id, std::vector<int32_t>* log) : id(id), log(log) {}
    // The log is written during destruction, so it must outlive the value.
    ~Tracked() { log->push_back(id); }
    int32_t id;
    std::vector<int32_t>* log;
};

using Table = CChainedHash<Tracked>;

class ChainedHashTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(table.Init(128)); }
    // Destroying here and not later matters: members die in reverse order, so the log would be
    // gone before the table, and deleted values write to it.
    void TearDown() override { table.Destroy(); }

    Tracked* Add(int32_t key, int32_t id)
    {
        // From here the table owns the value. A test that detaches it must either delete it or add
        // it again.
        auto* value = new Tracked(id, &deleted);
        EXPECT_NE(table.Add(key, value), nullptr);
        return value;
    }

    // The ids along the key's bucket, first to last, with the backward links
    // checked on the way.
    std::vector<int32_t> Chain(int32_t key)
    {
        std::vector<int32_t> ids;
        const Table::Bucket& bucket = table.BucketOf(key);
        Table::Node* previous = nullptr;
        for (Table::Node* node = bucket.first; node != nullptr; node = node->next)
        {
            EXPECT_EQ(node->previous, previous);
            // A bucket is picked by the low bits of the key, which also works for negative keys:
            // -1 & 127 is 127.
            EXPECT_EQ(node->key & table.mask, key & table.mask);
            ids.push_back(node->value->id);
            previous = node;
        }
        // In an empty bucket the loop leaves previous null, so this also demands a null last
        // pointer.
        EXPECT_EQ(bucket.last, previous);
        return ids;
    }

    Table table{};
    std::vector<int32_t> deleted;
};

struct BucketCase
{
    int32_t requested;
    int32_t buckets;
};

TEST(ChainedHashInit, RoundsToAPowerOfTwoWithEmptyBuckets)
{
    // Requests round up: 100 gives 128 buckets. A request of 0 still gives one bucket, hence a
    // mask of 0.
    const BucketCase cases[] = {{128, 128}, {512, 512}, {1024, 1024}, {100, 128}, {1, 1}, {0, 1}};
    for (const BucketCase& c : cases)
    {
        Table table{};
        ASSERT_TRUE(table.Init(c.requested));
        EXPECT_EQ(table.BucketCount(), c.buckets);
        // The mask selects the bucket only because the count is a power of two: 128 buckets give
        // 127, seven one bits.
        EXPECT_EQ(table.mask, c.buckets - 1);
        EXPECT_EQ(table.count, 0);
        for (int32_t b = 0; b < c.buckets; ++b)
        {
            EXPECT_EQ(table.buckets[b].first, nullptr);
            EXPECT_EQ(table.buckets[b].last, nullptr);
        }
        table.Destroy();
        EXPECT_EQ(table.buckets, nullptr);
    }
}

TEST(ChainedHashInit, AZeroRecordFindsNothingAndRefusesAdditions)
{
    Table table{};
    std::vector<int32_t> deleted;
    // The value lives on the stack, so a refused addition must leave it with the caller; deleting
    // it in Destroy would be invalid. The log is declared first because the value writes to it
    // when it goes out of scope.
    Tracked value(1, &deleted);
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_FALSE(table.Remove(1));
    EXPECT_EQ(table.Add(1, &value), nullptr);
    table.Destroy();
    EXPECT_TRUE(deleted.empty());
}

TEST_F(ChainedHashTest, AppendsAtTheTailOfTheKeysBucket)
{
    // 1, 129 and 257 share bucket 1 of 128.
    Add(129, 10);
    Add(1, 11);
    Add(257, 12);
    Add(2, 13);
    EXPECT_EQ(table.count, 4);
    // The ids follow the order of insertion, not the order of the keys.
    EXPECT_EQ(Chain(1), (std::vector<int32_t>{10, 11, 12}));
    EXPECT_EQ(Chain(2), (std::vector<int32_t>{13}));
    EXPECT_EQ(Chain(3), (std::vector<int32_t>{}));
}

TEST_F(ChainedHashTest, LookupWalksTheBucketComparingKeys)
{
    Add(129, 10);
    Add(1, 11);
    Add(-1, 12); // bucket 127
    ASSERT_NE(table.Find(1), nullptr);
    EXPECT_EQ(table.Find(1)->id, 11);
    EXPECT_EQ(table.Find(129)->id, 10);
    EXPECT_EQ(table.Find(-1)->id, 12);
    EXPECT_EQ(table.Find(257), nullptr);
    // Key 127 shares its bucket with -1, so only comparing the whole key tells them apart.
    EXPECT_EQ(table.Find(127), nullptr);
    EXPECT_EQ(Chain(127), (std::vector<int32_t>{12}));
}

TEST_F(ChainedHashTest, AnEqualKeyAddedLaterIsFoundAfterTheOlderOneGoes)
{
    Add(5, 1);
    // Adding does not replace an equal key; both nodes stay in the chain, and a lookup stops at
    // the older one nearer the head.
    Add(5, 2);
    EXPECT_EQ(table.Find(5)->id, 1);
    EXPECT_TRUE(table.Remove(5));
    EXPECT_EQ(deleted, (std::vector<int32_t>{1}));
    EXPECT_EQ(table.Find(5)->id, 2);
}

struct RemoveCase
{
    const char* name;
    int32_t removedKey;
    std::vector<int32_t> chainAfter;
};

class ChainedHashRemove : public ChainedHashTest, public ::testing::WithParamInterface<RemoveCase>
{
};

TEST_P(ChainedHashRemove, UnlinksDeletesTheValueAndKeepsTheChain)
{
    const RemoveCase& c = GetParam();
    // 131 is 128 + 3 and 259 is 256 + 3, so the chain of bucket 3 is 30, 31, 32 and each case
    // unlinks a different position.
    Add(3, 30);
    Add(131, 31);
    Add(259, 32);
    ASSERT_TRUE(table.Remove(c.removedKey));
    EXPECT_EQ(deleted.size(), 1u);
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(table.Find(c.removedKey), nullptr);
    EXPECT_EQ(Chain(3), c.chainAfter);
}

INSTANTIATE_TEST_SUITE_P(Positions, ChainedHashRemove,
                         ::testing::Values(RemoveCase{"Head", 3, {31, 32}}, RemoveCase{"Middle", 131, {30, 32}},
                                           RemoveCase{"Tail", 259, {30, 31}}),
                         [](const ::testing::TestParamInfo<RemoveCase>& info) { return info.param.name; });

TEST_F(ChainedHashTest, RemovingTheOnlyNodeEmptiesTheBucket)
{
    Add(9, 90);
    ASSERT_TRUE(table.Remove(9));
    EXPECT_EQ(deleted, (std::vector<int32_t>{90}));
    EXPECT_EQ(table.BucketOf(9).first, nullptr);
    EXPECT_EQ(table.BucketOf(9).last, nullptr);
    EXPECT_EQ(table.count, 0);
    Add(137, 91); // the emptied bucket takes new nodes
    EXPECT_EQ(Chain(9), (std::vector<int32_t>{91}));
}

TEST_F(ChainedHashTest, RemovingAMissingKeyChangesNothing)
{
    Add(4, 40);
    EXPECT_FALSE(table.Remove(132)); // same bucket, other key
    EXPECT_FALSE(table.Remove(5));
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(table.count, 1);
}

TEST_F(ChainedHashTest, DetachHandsTheValueBackUndeleted)
{
    Tracked* value = Add(6, 60);
    Add(134, 61);
    // Detaching unlinks the node but gives the value back to the caller, so the deletion log must
    // stay empty.
    EXPECT_EQ(table.Detach(6), value);
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(table.count, 1);
    EXPECT_EQ(Chain(6), (std::vector<int32_t>{61}));
    EXPECT_EQ(table.Detach(6), nullptr);
    // The key of a detached value can change and the value come back.
    value->id = 62;
    // Ownership returns to the table here, so the tear-down deletes the value.
    table.Add(7, value);
    EXPECT_EQ(table.Find(7), value);
}

TEST_F(ChainedHashTest, DetachValueTakesOnlyTheNodeOfThatValue)
{
    Tracked* older = Add(8, 80);
    Tracked* other = Add(136, 81); // same bucket, other key
    Tracked* newer = Add(8, 82);
    // Key and pointer must both match. Two nodes carry key 8, and a search by key alone would give
    // the older one.
    ASSERT_NE(table.FindValue(8, newer), nullptr);
    EXPECT_EQ(table.FindValue(8, newer)->value, newer);
    EXPECT_EQ(table.FindValue(136, newer), nullptr) << "the value under another key";
    EXPECT_EQ(table.FindValue(8, other), nullptr);

    EXPECT_TRUE(table.DetachValue(8, newer));
    EXPECT_TRUE(deleted.empty()) << "the value stays the caller's";
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(Chain(8), (std::vector<int32_t>{80, 81}));
    EXPECT_EQ(table.Find(8), older);
    EXPECT_FALSE(table.DetachValue(8, newer));
    EXPECT_FALSE(table.DetachValue(9, older));
    // The detached value is no longer the table's, so the test deletes it.
    delete newer;
}

TEST_F(ChainedHashTest, ForEachVisitsBucketsInOrderOldestFirst)
{
    Add(130, 1);
    Add(0, 2);
    Add(2, 3);
    Add(128, 4);
    std::vector<int32_t> seen;
    table.ForEach([&](Table::Node* node) { seen.push_back(node->value->id); });
    // Bucket 0 holds keys 0 and 128 (ids 2, 4), bucket 2 holds 130 and 2 (ids 1, 3).
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 4, 1, 3}));
}

TEST_F(ChainedHashTest, DeleteAllDeletesEveryValueAndKeepsTheBuckets)
{
    // The keys step by 5, which has no factor in common with 128, so they spread evenly: 300
    // values make chains of two or three nodes in every bucket.
    for (int32_t key = 0; key < 300; ++key)
        Add(key * 5, key);
    table.DeleteAll();
    EXPECT_EQ(deleted.size(), 300u);
    // Sorted because the order of deletion is not under test, only that each id appears once.
    std::sort(deleted.begin(), deleted.end());
    for (int32_t id = 0; id < 300; ++id)
        EXPECT_EQ(deleted[id], id);
    EXPECT_EQ(table.count, 0);
    ASSERT_EQ(table.BucketCount(), 128);
    for (int32_t b = 0; b < 128; ++b)
        EXPECT_EQ(table.buckets[b].first, nullptr);
    Add(1, 1000);
    EXPECT_EQ(table.Find(1)->id, 1000);
}

TEST_F(ChainedHashTest, DestroyDeletesEveryValueAndFreesTheBuckets)
{
    for (int32_t key = 0; key < 50; ++key)
        Add(key, key);
    table.Destroy();
    EXPECT_EQ(deleted.size(), 50u);
    EXPECT_EQ(table.buckets, nullptr);
    EXPECT_EQ(table.count, 0);
    // A destroyed table answers like one without Init. The tear-down destroys it again, so Destroy
    // must also accept an empty record.
    EXPECT_EQ(table.Find(1), nullptr);
}

// A value whose destructor detaches its own key, as an object that leaves its
// id table on destruction does: its node must already be gone by then, or the
// node would be freed twice.
struct SelfDetaching
{
    // Logs true if the node was still linked when its value was being deleted.
    ~SelfDetaching() { foundOnDelete->push_back(table->Detach(key) != nullptr); }
    CChainedHash<SelfDetaching>* table;
    int32_t key;
    std::vector<bool>* foundOnDelete;
};

TEST(ChainedHashReentry, ValuesThatLeaveTheTableOnDeletion)
{
    CChainedHash<SelfDetaching> table{};
    ASSERT_TRUE(table.Init(4));
    std::vector<bool> found;
    // Twelve keys in four buckets give chains of three, so DeleteAll meets calls to Detach in the
    // middle of a chain.
    for (int32_t key = 0; key < 12; ++key)
        table.Add(key, new SelfDetaching{&table, key, &found});
    EXPECT_TRUE(table.Remove(3));
    EXPECT_EQ(found, std::vector<bool>{false});
    EXPECT_EQ(table.count, 11);
    table.DeleteAll();
    // One entry from Remove and eleven from DeleteAll, all of them false.
    EXPECT_EQ(found, std::vector<bool>(12, false));
    EXPECT_EQ(table.count, 0);
    for (int32_t b = 0; b < table.BucketCount(); ++b)
        EXPECT_EQ(table.buckets[b].first, nullptr);
    table.Destroy();
}

} // namespace

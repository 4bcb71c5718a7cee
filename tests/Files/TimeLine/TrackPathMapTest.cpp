// Track paths and the path-keyed map: the path hash, equality, growth from
// one bucket, replacement of an equal path, owned key copies, and removal
// and clearing with the delete callback.
#include "Files/TimeLine/TrackPathMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TrackPath PathOf(const std::vector<uint64_t>& elements)
{
    return TrackPath{static_cast<int32_t>(elements.size()), elements.data()};
}

using Map = TrackPathMap<int64_t>;

std::vector<int64_t>& Deleted()
{
    static std::vector<int64_t> values;
    return values;
}

void RecordDelete(Map::Entry* entry)
{
    Deleted().push_back(entry->value);
}

class TrackPathMapTest : public ::testing::Test
{
  protected:
    void SetUp() override { Deleted().clear(); }
    void TearDown() override { m_map.Term(); }

    Map m_map = {};
};

TEST(TrackPathHashTest, MixesEachFoldedElementByItsPosition)
{
    struct Case
    {
        std::vector<uint64_t> elements;
        uint32_t hash;
    };
    const Case cases[] = {
        {{}, 0u},
        {{5}, 83886080u},                        // (5 << 24) | (5 >> 7)
        {{1, 2}, 0u},                            // 1 << 24 at position 0 cancels 2 << 23 at position 1
        {{uint64_t(5) << 32}, 83886080u},        // the high half folds onto the low one
        {{(uint64_t(5) << 32) | 5u}, 0u},        // and cancels an equal low half
        {{0x80u}, (0x80u << 24) | (0x80u >> 7)}, // both halves of the rotation
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, (1u << 31) | 1u},
    };
    for (const Case& c : cases)
    {
        const TrackPath path = PathOf(c.elements);
        EXPECT_EQ(TrackPathHash(&path), c.hash) << c.elements.size();
    }
    // The last case: position 25 rotates by 0, and the left half still
    // shifts by 31, so the element lands on both ends.
}

TEST(TrackPathHashTest, OrderMattersForTheHashAndForEquality)
{
    const std::vector<uint64_t> forward = {10, 20, 30};
    const std::vector<uint64_t> backward = {30, 20, 10};
    const std::vector<uint64_t> shorter = {10, 20};
    const TrackPath a = PathOf(forward);
    const TrackPath b = PathOf(backward);
    const TrackPath c = PathOf(shorter);
    EXPECT_NE(TrackPathHash(&a), TrackPathHash(&b));
    EXPECT_FALSE(TrackPath_Equals(&a, &b));
    EXPECT_FALSE(TrackPath_Equals(&a, &c));
    EXPECT_TRUE(TrackPath_Equals(&a, &a));
    const TrackPath empty1 = {0, nullptr};
    const TrackPath empty2 = {0, forward.data()};
    EXPECT_TRUE(TrackPath_Equals(&empty1, &empty2));
}

TEST_F(TrackPathMapTest, AOneBucketMapGrowsOnTheSecondInsertAndThenAsItsThresholdsSay)
{
    ASSERT_TRUE(m_map.Init(1));
    // {count before the insert, capacity after it}: a map grows before an
    // insert that finds its count above int(capacity * 0.6).
    const int32_t capacities[] = {1, 2, 4, 8, 8, 16};
    for (uint64_t i = 0; i < 6; ++i)
    {
        const std::vector<uint64_t> elements = {i, i + 100};
        ASSERT_TRUE(m_map.Insert(PathOf(elements), int64_t(i)));
        EXPECT_EQ(m_map.map.capacity, capacities[i]) << i;
        EXPECT_EQ(m_map.map.count, int32_t(i + 1)) << i;
    }
    for (uint64_t i = 0; i < 6; ++i)
    {
        const std::vector<uint64_t> elements = {i, i + 100};
        const Map::Entry* entry = m_map.Find(PathOf(elements));
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->value, int64_t(i));
    }
}

TEST_F(TrackPathMapTest, AnEqualPathReplacesTheValueAndTheMapKeepsItsOwnCopy)
{
    ASSERT_TRUE(m_map.Init(8));
    m_map.deleteCallback = &RecordDelete;
    std::vector<uint64_t> elements = {7, 8, 9};
    ASSERT_TRUE(m_map.Insert(PathOf(elements), 1));
    const TrackPath* firstKey = m_map.Find(PathOf(elements))->key;
    EXPECT_NE(firstKey->elements, elements.data());

    const std::vector<uint64_t> same = {7, 8, 9};
    ASSERT_TRUE(m_map.Insert(PathOf(same), 2));
    EXPECT_EQ(m_map.map.count, 1);
    EXPECT_EQ(Deleted(), std::vector<int64_t>{1});
    EXPECT_EQ(m_map.Find(PathOf(elements))->value, 2);

    // The caller's buffer may change or go: the key is the map's.
    elements[0] = 99;
    EXPECT_EQ(m_map.Find(PathOf(elements)), nullptr);
    EXPECT_EQ(m_map.Find(PathOf(same))->value, 2);
}

TEST_F(TrackPathMapTest, RemovalAndClearingGiveEachEntryToTheCallbackOnce)
{
    ASSERT_TRUE(m_map.Init(1));
    m_map.deleteCallback = &RecordDelete;
    constexpr uint64_t kCount = 200;
    for (uint64_t i = 0; i < kCount; ++i)
    {
        const std::vector<uint64_t> elements = {i % 7, i, i * 31};
        ASSERT_TRUE(m_map.Insert(PathOf(elements), int64_t(i)));
    }
    for (uint64_t i = 0; i < kCount; i += 2)
    {
        const std::vector<uint64_t> elements = {i % 7, i, i * 31};
        EXPECT_TRUE(m_map.Remove(PathOf(elements))) << i;
        EXPECT_FALSE(m_map.Remove(PathOf(elements))) << i;
    }
    EXPECT_EQ(Deleted().size(), kCount / 2);
    for (uint64_t i = 0; i < kCount; ++i)
    {
        const std::vector<uint64_t> elements = {i % 7, i, i * 31};
        const Map::Entry* entry = m_map.Find(PathOf(elements));
        EXPECT_EQ(entry != nullptr, i % 2 == 1) << i;
        if (entry != nullptr)
        {
            EXPECT_EQ(entry->value, int64_t(i));
        }
    }

    Deleted().clear();
    const int32_t capacity = m_map.map.capacity;
    m_map.Clear();
    EXPECT_EQ(Deleted().size(), kCount / 2);
    EXPECT_EQ(m_map.map.count, 0);
    EXPECT_EQ(m_map.map.capacity, capacity);
    const std::vector<uint64_t> again = {1, 1, 31};
    EXPECT_EQ(m_map.Find(PathOf(again)), nullptr);
    EXPECT_TRUE(m_map.Insert(PathOf(again), 5));
}

TEST_F(TrackPathMapTest, AnUninitialisedMapFindsNothingAndRefusesInserts)
{
    const std::vector<uint64_t> elements = {1};
    EXPECT_EQ(m_map.Find(PathOf(elements)), nullptr);
    EXPECT_FALSE(m_map.Insert(PathOf(elements), 1));
    EXPECT_FALSE(m_map.Remove(PathOf(elements)));
}

} // namespace

/*
 * Checks the hash map that takes RValue keys. A key's hash picks a bucket, and keys in one bucket
 * form a chain in insertion order; iteration goes through the buckets by number and along each
 * chain. Several tests rely on the bucket numbers checked in the first one, such as "b" and 2
 * sharing a bucket. The fixture owns the keys and values, so reference counts can tell what the
 * map itself holds.
 */
#include "Files/Support/DsMap.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Values that own their string records; released when the fixture ends.
class DsMapTest : public ::testing::Test
{
  protected:
    // Runs after the maps local to a test are gone. Only strings carry a reference that needs
    // releasing.
    void TearDown() override
    {
        for (auto& v : m_values)
            if (RValue_Kind(v.get()) == kRValueString)
                RValue_DropRef(v.get());
    }
    // Each value has its own allocation, so a returned pointer stays valid while the vector grows.
    // Two calls with one text give separate values, so a match between them is a match by content.
    const RValue* S(const char* text)
    {
        m_values.push_back(std::make_unique<RValue>(RValue_MakeUndefined()));
        RValue_InitString(m_values.back().get(), text);
        return m_values.back().get();
    }
    const RValue* R(double x)
    {
        m_values.push_back(std::make_unique<RValue>(RValue_MakeReal(x)));
        return m_values.back().get();
    }
    const RValue* I(int32_t x)
    {
        m_values.push_back(std::make_unique<RValue>(RValue_MakeInt32(x)));
        return m_values.back().get();
    }

    // Keys in iteration order, as texts ("a", "2").
    static std::vector<std::string> Keys(CDS_Map& map)
    {
        std::vector<std::string> keys;
        // Walks on by passing the last key back to FindNext, until null marks the end.
        for (RValue* key = map.FindFirst(); key != nullptr; key = map.FindNext(key))
            keys.push_back(RValue_Kind(key) == kRValueString ? std::string(RValue_StringText(key))
                                                             : std::to_string(static_cast<int>(key->val)));
        return keys;
    }

    std::vector<std::unique_ptr<RValue>> m_values;
};

TEST_F(DsMapTest, KeysLandInTheirBuckets)
{
    struct Case
    {
        const RValue* key;
        uint32_t bucket;
    } cases[] = {{S("a"), 188}, {S("b"), 6}, {R(1.0), 22}, {R(2.0), 6}};
    // The low bits of the hash choose the bucket, which needs a bucket count that is a power of
    // two.
    for (const Case& c : cases)
        EXPECT_EQ(DsMap_HashKey(c.key) & (kDsMapDefaultBuckets - 1), c.bucket);
    const RValue undefined = RValue_MakeUndefined();
    EXPECT_EQ(DsMap_HashKey(&undefined), 0u);
}

TEST_F(DsMapTest, IterationOrderIsBucketThenChain)
{
    CDS_Map map;
    map.Add(S("a"), R(1));
    map.Add(R(2), R(2));
    map.Add(S("b"), R(3));
    // "a" went in first but lies in bucket 188, while 2 and "b" share bucket 6 and keep their
    // insertion order there.
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"2", "b", "a"}));
    EXPECT_EQ(RValue_StringText(map.FindLast()), std::string("a"));
    EXPECT_EQ(map.FindPrevious(S("b"))->val, 2.0);
    EXPECT_EQ(map.FindPrevious(R(2)), nullptr);
    EXPECT_EQ(map.FindNext(S("a")), nullptr);
    // A key that is not in the map has no successor, so it gives null just like the last key.
    EXPECT_EQ(map.FindNext(S("missing")), nullptr);
}

TEST_F(DsMapTest, OneBucketKeepsInsertionOrder)
{
    CDS_Map map(1);
    for (const char* key : {"x", "c", "q", "a"})
        map.Add(S(key), R(0));
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"x", "c", "q", "a"}));
    // A count of 0 is raised to 1; with no bucket at all a key would have nowhere to go.
    CDS_Map zero(0);
    zero.Add(S("k"), R(1));
    EXPECT_EQ(zero.BucketCount(), 1);
    EXPECT_EQ(zero.Exists(S("k")), 1);
}

TEST_F(DsMapTest, AddKeepsTheFirstValue)
{
    CDS_Map map;
    EXPECT_EQ(map.Add(S("k"), R(1)), 1);
    // The second Add returns 0 and leaves the value alone; Set and Replace are the calls that
    // overwrite.
    EXPECT_EQ(map.Add(S("k"), R(2)), 0);
    EXPECT_EQ(map.Find(S("k"))->value.val, 1.0);
    EXPECT_EQ(map.Size(), 1);
}

TEST_F(DsMapTest, SetReplacesInPlaceAndReportsTheOldValue)
{
    CDS_Map map;
    map.Add(S("a"), R(1));
    map.Add(R(2), R(2));
    map.Add(S("b"), R(3));
    RValue old = RValue_MakeUndefined();
    map.Set(R(2), S("two"), &old);
    EXPECT_EQ(old.val, 2.0);
    // The entry keeps its place in the chain; removing and adding it again would put 2 behind "b".
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"2", "b", "a"}));
    EXPECT_EQ(RValue_StringText(&map.Find(R(2))->value), std::string("two"));
    map.Set(S("new"), R(9), &old);
    // For a new key there is no earlier value, and the one just stored is reported.
    EXPECT_EQ(old.val, 9.0);
    EXPECT_EQ(map.Size(), 4);
}

TEST_F(DsMapTest, SetRefusesIllegalKeyKinds)
{
    CDS_Map map;
    const RValue nullKey = RValue_MakeKind(kRValueNull);
    EXPECT_THROW(map.Set(&nullKey, R(1), nullptr), ZkVLSException);
    // The refusal must come before an entry is created.
    EXPECT_EQ(map.Size(), 0);
}

TEST_F(DsMapTest, NumbersOfAnyKindAreOneKeyButHashesMustMatch)
{
    CDS_Map map;
    // Stored as a 32-bit integer and found as a real and as a 64-bit one, so numbers have to hash
    // by value and not by kind. True likewise finds the key 1.
    map.Add(I(5), S("five"));
    EXPECT_EQ(map.Exists(R(5)), 1);
    const RValue int64Key = RValue_MakeInt64(5);
    EXPECT_EQ(map.Exists(&int64Key), 1);
    map.Add(R(1), R(0));
    const RValue boolKey = RValue_MakeBool(true);
    EXPECT_EQ(map.Exists(&boolKey), 1);
    // Equal within the precision, but in another bucket.
    EXPECT_EQ(map.Exists(R(5.000000001)), 0);
}

TEST_F(DsMapTest, ReplaceAndDelete)
{
    CDS_Map map(1);
    // Replace adds a missing key and returns 0; it returns 1 when it overwrote an existing one.
    EXPECT_EQ(map.Replace(S("k"), R(1)), 0);
    EXPECT_EQ(map.Replace(S("k"), R(2)), 1);
    EXPECT_EQ(map.Find(S("k"))->value.val, 2.0);
    map.Add(S("m"), R(3));
    map.Delete(S("missing"));
    EXPECT_EQ(map.Size(), 2);
    // With one bucket "k" heads the chain, so its removal must make "m" the new head.
    map.Delete(S("k"));
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"m"}));
    map.Delete(S("m"));
    EXPECT_EQ(map.Empty(), 1);
    EXPECT_EQ(map.FindFirst(), nullptr);
    // The chain was emptied from its last entry; adding again shows that no link to a deleted
    // entry is left behind.
    map.Add(S("again"), R(4));
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"again"}));
}

TEST_F(DsMapTest, StringsAreHeldOnceAndReleasedByClear)
{
    const RValue* key = S("key");
    const RValue* value = S("value");
    {
        CDS_Map map;
        map.Add(key, value);
        // One reference is held by the fixture and one by the map, for the key and the value
        // alike.
        EXPECT_EQ(key->pString->m_RefCount.load(), 2);
        EXPECT_EQ(value->pString->m_RefCount.load(), 2);
        map.Clear();
        EXPECT_EQ(value->pString->m_RefCount.load(), 1);
        // Added again so that the map's destructor, and not just Clear, is shown to release both
        // strings.
        map.Add(key, value);
    }
    EXPECT_EQ(key->pString->m_RefCount.load(), 1);
    EXPECT_EQ(value->pString->m_RefCount.load(), 1);
}

TEST_F(DsMapTest, AssignUsesTheSourceOrderAndItsOwnBuckets)
{
    CDS_Map source;
    source.Add(S("a"), R(1));
    source.Add(R(2), R(2));
    source.Add(S("b"), R(3));
    CDS_Map copy(1);
    copy.Add(S("old"), R(0));
    copy.Assign(&source);
    // The source was filled as "a", 2, "b" but iterates as 2, "b", "a", and the copy has to take
    // over that order. Its former key "old" is gone.
    EXPECT_EQ(Keys(copy), (std::vector<std::string>{"2", "b", "a"}));
    EXPECT_EQ(copy.Find(S("b"))->value.val, 3.0);
    // Assigning the map to itself must not clear the entries it is about to read.
    copy.Assign(&copy);
    EXPECT_EQ(copy.Size(), 3);
}

} // namespace

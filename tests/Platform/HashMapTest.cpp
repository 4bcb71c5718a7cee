/*
 * Puts an open-addressing hash map through hashing, growth, callbacks, removal and shrinking.
 * Entries sit in one array with a power-of-two size; a stored hash of 0 marks an empty entry, and
 * a key is searched for from its home index onward. Many tests finish with IsSoundMap, which
 * rechecks the structure entry by entry and so finds damage that a few lookups could miss. Maps
 * made by Map::Create are held by a smart pointer that returns them to Map::Destroy, while a
 * record on the stack goes through Init and Term. The randomised tests run the same operations on
 * a standard container and compare after every step.
 */
#include "Platform/Hash.h"

#include "Files/Support/Checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

using IntMap = HashMap<int32_t, int64_t, HashIntKey>;
using PointerSet = HashMap<const void*, const void*, HashPointerKey>;
using NameMap = HashMap<const char*, int32_t, HashStringKey>;

// Maps come from Map::Create and so must go back through Map::Destroy; the default deleter would
// call delete on them.
template <typename Map> struct MapDestroyer
{
    void operator()(Map* map) const { Map::Destroy(map); }
};
template <typename Map> using MapPtr = std::unique_ptr<Map, MapDestroyer<Map>>;

template <typename Map> MapPtr<Map> MakeMap(int32_t capacity)
{
    MapPtr<Map> map(Map::Create(capacity));
    // A non-fatal check, so a failed creation still returns null to the caller.
    EXPECT_NE(map, nullptr);
    return map;
}

// Keys whose raw hash has its low 31 bits clear: without care they would be
// stored as hash 0, the empty marker.
constexpr int32_t kZeroHashKey = 0x7174D0AF;
// Differs from the key above only in bit 31. Multiplying by an odd number carries that difference
// into bit 31 of the hash alone, which the stored hash drops.
constexpr int32_t kZeroHashNegativeKey = static_cast<int32_t>(0xF174D0AFu);

// Checks every structural promise of a map: stored hashes are current,
// non-zero and 31-bit; no entry's probe from its home crosses an empty entry
// or a resident closer to its own home (where a lookup would stop early);
// every key is found at its own entry; the count matches.
template <typename K, typename V, typename P>::testing::AssertionResult IsSoundMap(const HashMap<K, V, P>& map)
{
    // The mask and the threshold are both derived from the capacity, so every rebuild has to
    // update the three together.
    if (map.mask != map.capacity - 1 || map.growThreshold != Hash_GrowThreshold(map.capacity))
        return ::testing::AssertionFailure() << "header out of step with capacity " << map.capacity;
    int32_t occupied = 0;
    for (int32_t i = 0; i < map.capacity; ++i)
    {
        const auto& entry = map.entries[i];
        if (entry.hash == 0)
            continue;
        ++occupied;
        if (entry.hash != Hash_Stored(P::Hash(entry.key)))
            return ::testing::AssertionFailure() << "entry " << i << " holds a stale hash";
        const int32_t home = entry.hash & map.mask;
        const int32_t distance = map.DistanceAt(i);
        // Walks the indexes a lookup would pass between the entry's home and its place. An entry
        // at home has distance 0 and skips the loop.
        for (int32_t step = 0; step < distance; ++step)
        {
            // The mask wraps the probe at the end of the array: in 16 entries, home 14 and step 2
            // give index 0.
            const int32_t j = (home + step) & map.mask;
            if (map.entries[j].hash == 0)
                return ::testing::AssertionFailure() << "entry " << i << " skips the empty entry " << j;
            if (map.DistanceAt(j) < step)
                return ::testing::AssertionFailure() << "entry " << i << " lies behind the closer resident " << j;
        }
        // Comparing addresses also uncovers a key stored twice, since Find can return only one of
        // the two entries.
        if (map.Find(entry.key) != &map.entries[i])
            return ::testing::AssertionFailure() << "entry " << i << " is not found by its key";
    }
    if (occupied != map.count)
        return ::testing::AssertionFailure() << "count " << map.count << " but " << occupied << " occupied";
    return ::testing::AssertionSuccess();
}

// ---- Hash functions --------------------------------------------------------

TEST(HashFunctions, IntHashIsTheIntegerKeyHash)
{
    const int32_t keys[] = {0, 1, -1, 2, 100000, 0x7FFFFFFF, INT32_MIN, kZeroHashKey, kZeroHashNegativeKey};
    for (int32_t key : keys)
    {
        // Computed on unsigned values, where the product wraps modulo 2^32; as a signed product it
        // would overflow, which is undefined.
        const uint32_t expected = static_cast<uint32_t>(key) * 0x9E3779B1u + 1u;
        EXPECT_EQ(Hash_Int(key), expected) << key;
        EXPECT_EQ(Hash_Int(key), IntKeyHash(key)) << key;
    }
    EXPECT_EQ(Hash_Int(0), 1u);
}

struct PointerHashCase
{
    uintptr_t address;
    uint32_t hash;
};

TEST(HashFunctions, PointerHashUsesTheLow32BitsAsASignedValue)
{
    // The expected value is the low half as a signed number, shifted right by 6, times 7, plus 1.
    // For 0x40 that is 1 * 7 + 1 = 8; for 0xFFFFFFC0 it is -1 * 7 + 1 = -6, or 0xFFFFFFFA.
    const PointerHashCase cases[] = {
        {0x0, 1u},
        {0x3F, 1u}, // the low six bits are dropped
        {0x40, 8u},
        {0x40000000, 0x1000000u * 7u + 1u},
        {0xFFFFFFC0, 0xFFFFFFFAu},   // -64 >> 6 = -1
        {0x80000000, 0xF2000001u},   // arithmetic shift keeps the sign
        {0x00007F1200000040ull, 8u}, // the high half is ignored
    };
    for (const PointerHashCase& c : cases)
        EXPECT_EQ(Hash_Pointer(reinterpret_cast<const void*>(c.address)), c.hash) << std::hex << c.address;
}

TEST(HashFunctions, NoPointerHashesToTheEmptyMarker)
{
    // Every distinct value of the shifted low half, i.e. every pointer.
    constexpr int64_t kShiftedRange = int64_t(1) << 25;
    // 32 bits less the six dropped ones leave 26, so these 2^26 values stand for all pointers.
    // None can give 0: q * 7 + 1 stays well inside 31 bits, and 7 * q is never -1.
    for (int64_t q = -kShiftedRange; q < kShiftedRange; ++q)
    {
        // Shifting left by 6 undoes the hash's own shift, so this address leads back to exactly q.
        const auto address = static_cast<uintptr_t>(static_cast<uint32_t>(q) << 6);
        // A plain test instead of an assertion keeps some 67 million rounds cheap, and FAIL stops
        // at the first hit.
        if ((Hash_Pointer(reinterpret_cast<const void*>(address)) & kHashStoredMask) == 0)
            FAIL() << "pointer " << std::hex << address << " hashes to 0";
    }
}

TEST(HashFunctions, StoredHashKeeps31BitsAndNeverZero)
{
    // Bit 31 is dropped first and zero replaced afterwards, so 0x80000000 needs the substitute
    // just as 0 does, while 0x80000005 becomes 5.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0u, kHashZeroSubstitute}, {0x80000000u, kHashZeroSubstitute},
        {0xFFFFFFFFu, 0x7FFFFFFF}, {5u, 5},
        {0x80000005u, 5},          {Hash_Int(kZeroHashKey), kHashZeroSubstitute},
    };
    for (const auto& [raw, stored] : cases)
        EXPECT_EQ(Hash_Stored(raw), stored) << std::hex << raw;
}

TEST(HashFunctions, KeyComparersArePlainEquality)
{
    int a = 0;
    int b = 0;
    EXPECT_TRUE(Hash_IntKeyEquals(7, 7));
    EXPECT_FALSE(Hash_IntKeyEquals(7, -7));
    EXPECT_TRUE(Hash_PointerKeyEquals(&a, &a));
    // Both integers hold 0, so this shows that the addresses are compared and not what they point
    // to.
    EXPECT_FALSE(Hash_PointerKeyEquals(&a, &b));
}

// ---- Creation and growth ---------------------------------------------------

struct CapacityCase
{
    int32_t requested;
    int32_t capacity;
    int32_t threshold;
};

TEST(HashMapCreate, SetsMaskThresholdAndEmptyEntries)
{
    // Requests round up to a power of two, with 1 as the least. The thresholds listed are six
    // tenths of the capacity, rounded down: 16 gives 9.6, so 9, and 128 gives 76.8, so 76.
    const CapacityCase cases[] = {
        {1, 1, 0}, {2, 2, 1}, {4, 4, 2}, {8, 8, 4}, {16, 16, 9}, {128, 128, 76}, {5, 8, 4}, {0, 1, 0},
    };
    for (const CapacityCase& c : cases)
    {
        auto map = MakeMap<IntMap>(c.requested);
        // MakeMap records a failure but carries on, so the test must stop here before it
        // dereferences null.
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->capacity, c.capacity) << c.requested;
        EXPECT_EQ(map->mask, c.capacity - 1) << c.requested;
        EXPECT_EQ(map->growThreshold, c.threshold) << c.requested;
        EXPECT_EQ(map->count, 0);
        EXPECT_EQ(map->deleteCallback, nullptr);
        for (int32_t i = 0; i < map->capacity; ++i)
            EXPECT_EQ(map->entries[i].hash, 0);
    }
}

struct GrowthCase
{
    int32_t capacity;
    int32_t heldBeforeGrowth; // growThreshold + 1: the test runs before the count rises
};

TEST(HashMapGrowth, DoublesOnlyWhenTheCountAlreadyExceedsTheThreshold)
{
    // For capacity 8 the threshold is 4. The fifth insertion sees a count of 4 and does not grow;
    // the sixth sees 5 and doubles the map to 16.
    const GrowthCase cases[] = {{1, 1}, {2, 2}, {8, 5}, {16, 10}, {128, 77}};
    for (const GrowthCase& c : cases)
    {
        auto map = MakeMap<IntMap>(c.capacity);
        // The keys are non-negative multiples of 3, so the -5 inserted later is certainly new.
        for (int32_t key = 0; key < c.heldBeforeGrowth; ++key)
            ASSERT_TRUE(map->Insert(key * 3, key));
        EXPECT_EQ(map->capacity, c.capacity) << "grew early";
        ASSERT_TRUE(map->Insert(-5, 99));
        EXPECT_EQ(map->capacity, c.capacity * 2);
        EXPECT_EQ(map->count, c.heldBeforeGrowth + 1);
        EXPECT_TRUE(IsSoundMap(*map));
        // Growing changes the mask and with it the home indexes, so every older key is looked up
        // again.
        for (int32_t key = 0; key < c.heldBeforeGrowth; ++key)
        {
            auto* entry = map->Find(key * 3);
            ASSERT_NE(entry, nullptr) << key;
            EXPECT_EQ(entry->value, key);
        }
    }
}

TEST(HashMapGrowth, RunsBeforeAReplacementToo)
{
    auto map = MakeMap<IntMap>(kHashMapMemberCapacity);
    for (int32_t key = 0; key < 5; ++key)
        map->Insert(key, key);
    // Key 2 is already present, yet the map doubles: the count of 5 is held against the threshold
    // of 4 before it matters whether the key is new.
    map->Insert(2, 20);
    EXPECT_EQ(map->capacity, 16);
    EXPECT_EQ(map->count, 5);
    EXPECT_EQ(map->Find(2)->value, 20);
}

// ---- Callbacks: replacement, removal, clearing -----------------------------

struct DeletedEntry
{
    int32_t key;
    int64_t value;
    bool keyPointerIsEntrys;
};
// The callback is a plain function without a context argument, so it reports through this global.
std::vector<DeletedEntry> g_deleted;

void RecordDelete(int32_t* key, IntMap::Entry* entry)
{
    // Besides the values, this notes whether the key pointer leads into the entry itself and not
    // to the caller's copy.
    g_deleted.push_back({*key, entry->value, key == &entry->key});
}

class HashMapCallbackTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The global survives from test to test, and leftovers would spoil the counts.
        g_deleted.clear();
        map = MakeMap<IntMap>(kHashMapMemberCapacity);
        map->deleteCallback = RecordDelete;
        // Four entries just reach the threshold of 4 without exceeding it, so the tests start at
        // the initial capacity and one more insertion still does not grow the map.
        for (int32_t key = 1; key <= 4; ++key)
            map->Insert(key, key * 10);
    }
    MapPtr<IntMap> map;
};

TEST_F(HashMapCallbackTest, ReplacingAKeyCallsTheCallbackOnceAndKeepsTheCount)
{
    ASSERT_TRUE(map->Insert(3, 333));
    ASSERT_EQ(g_deleted.size(), 1u);
    EXPECT_EQ(g_deleted[0].key, 3);
    // The callback runs while the entry still holds the old value, 30, and so can release it
    // before 333 takes its place.
    EXPECT_EQ(g_deleted[0].value, 30);
    EXPECT_TRUE(g_deleted[0].keyPointerIsEntrys);
    EXPECT_EQ(map->count, 4);
    EXPECT_EQ(map->Find(3)->value, 333);
    EXPECT_TRUE(IsSoundMap(*map));
}

TEST_F(HashMapCallbackTest, NewKeysCallNothing)
{
    map->Insert(5, 50);
    EXPECT_TRUE(g_deleted.empty());
    EXPECT_EQ(map->count, 5);
}

TEST_F(HashMapCallbackTest, RemovingCallsTheCallbackOnTheRemovedEntryOnly)
{
    EXPECT_TRUE(map->Remove(2));
    // Removal has to close the gap by moving other entries; those moves must not reach the
    // callback, hence exactly one call.
    ASSERT_EQ(g_deleted.size(), 1u);
    EXPECT_EQ(g_deleted[0].key, 2);
    EXPECT_EQ(g_deleted[0].value, 20);
    EXPECT_EQ(map->count, 3);
    EXPECT_EQ(map->Find(2), nullptr);
    EXPECT_TRUE(IsSoundMap(*map));
}

TEST_F(HashMapCallbackTest, RemovingAMissingKeyChangesNothing)
{
    EXPECT_FALSE(map->Remove(77));
    EXPECT_FALSE(map->Remove(-2));
    EXPECT_TRUE(g_deleted.empty());
    EXPECT_EQ(map->count, 4);
}

TEST_F(HashMapCallbackTest, ClearCallsTheCallbackOnEveryEntryAndKeepsTheCapacity)
{
    // Inserting 6 finds a count of 5, above the threshold of 4, and doubles the map. The ninth
    // entry still fits under the new threshold of 9.
    for (int32_t key = 5; key <= 9; ++key)
        map->Insert(key, key * 10); // grows to 16
    ASSERT_EQ(map->capacity, 16);
    map->Clear();
    std::vector<int32_t> keys;
    for (const DeletedEntry& d : g_deleted)
    {
        EXPECT_EQ(d.value, d.key * 10);
        keys.push_back(d.key);
    }
    // Clear may visit the entries in any order, so only the set of keys is compared.
    std::sort(keys.begin(), keys.end());
    // Each key appears once, which also shows that the move to the larger array did not call the
    // callback.
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(map->count, 0);
    EXPECT_EQ(map->capacity, 16);
    EXPECT_EQ(map->growThreshold, 9);
    // Clearing empties the entries only; the callback stays in place for later use.
    EXPECT_EQ(map->deleteCallback, RecordDelete);
    for (int32_t i = 0; i < map->capacity; ++i)
        EXPECT_EQ(map->entries[i].hash, 0);
    EXPECT_EQ(map->Find(1), nullptr);
    map->Insert(1, 11);
    EXPECT_EQ(map->Find(1)->value, 11);
}

// ---- Lookup, iteration and awkward keys ------------------------------------

TEST(HashMapIteration, VisitsOccupiedEntriesInIndexOrder)
{
    // Hash_Int(k) & 7 == (k + 1) & 7, so keys 0..4 sit at indexes 1..5
    // whatever the insertion order.
    auto map = MakeMap<IntMap>(8);
    for (int32_t key : {4, 2, 0, 3, 1})
        map->Insert(key, key);
    std::vector<int32_t> seen;
    for (const auto& entry : *map)
        seen.push_back(entry.key);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(HashMapIteration, MatchesAnIndexScanAfterChurn)
{
    auto map = MakeMap<IntMap>(8);
    // A fixed seed gives the same sequence of operations in each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i)
    {
        const int32_t key = static_cast<int32_t>(random() % 100);
        if (random() % 3 == 0)
            map->Remove(key);
        else
            map->Insert(key, i);
    }
    // The plain scan over all indexes is the reference. Addresses are compared, so the iterator
    // must give the very entries, in index order, and skip the empty ones.
    std::vector<const IntMap::Entry*> expected;
    for (int32_t i = 0; i < map->capacity; ++i)
        if (map->entries[i].hash != 0)
            expected.push_back(&map->entries[i]);
    std::vector<const IntMap::Entry*> seen;
    for (const auto& entry : *map)
        seen.push_back(&entry);
    EXPECT_EQ(seen, expected);
}

TEST(HashMapKeys, KeysWhoseHashMasksToZeroAreStoredAndFound)
{
    // Key 0 hashes to 1 as well, so the three keys below share one stored
    // hash and must be told apart by their keys.
    auto map = MakeMap<IntMap>(8);
    const int32_t keys[] = {kZeroHashKey, 0, kZeroHashNegativeKey};
    // The key is widened before it is doubled, because twice kZeroHashKey does not fit in 32 bits.
    for (int32_t key : keys)
        ASSERT_TRUE(map->Insert(key, int64_t(key) * 2));
    EXPECT_EQ(map->count, 3);
    for (int32_t key : keys)
    {
        auto* entry = map->Find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->key, key);
        EXPECT_EQ(entry->value, int64_t(key) * 2);
        EXPECT_EQ(entry->hash, kHashZeroSubstitute);
    }
    EXPECT_TRUE(IsSoundMap(*map));
    // All three entries carry the same stored hash, so removal must compare keys to take the right
    // one and leave the other two reachable.
    EXPECT_TRUE(map->Remove(kZeroHashKey));
    EXPECT_EQ(map->Find(kZeroHashKey), nullptr);
    EXPECT_NE(map->Find(0), nullptr);
    EXPECT_NE(map->Find(kZeroHashNegativeKey), nullptr);
    EXPECT_TRUE(IsSoundMap(*map));
}

TEST(HashMapKeys, KeysDifferingOnlyInTheSignBitAreDistinct)
{
    auto map = MakeMap<IntMap>(8);
    const int32_t key = 5;
    const int32_t alias = static_cast<int32_t>(0x80000005u); // same 31-bit hash
    map->Insert(key, 1);
    EXPECT_EQ(map->Find(alias), nullptr);
    // Equal stored hashes must not count as a replacement, so the count rises to 2 and both values
    // survive.
    map->Insert(alias, 2);
    EXPECT_EQ(map->count, 2);
    EXPECT_EQ(map->Find(key)->value, 1);
    EXPECT_EQ(map->Find(alias)->value, 2);
}

TEST(HashMapKeys, StringKeysCompareByText)
{
    auto map = MakeMap<NameMap>(8);
    // The string keeps its text at another address than the literal, so the lookups below succeed
    // only if the text is hashed and compared.
    std::string alpha = "alpha";
    map->Insert("alpha", 1);
    map->Insert("beta", 2);
    ASSERT_NE(map->Find(alpha.c_str()), nullptr);
    EXPECT_EQ(map->Find(alpha.c_str())->value, 1);
    EXPECT_EQ(map->Find("gamma"), nullptr);
    map->Insert(alpha.c_str(), 3);
    // The same text at a new address is a replacement, not a third entry.
    EXPECT_EQ(map->count, 2);
    EXPECT_EQ(map->Find("alpha")->value, 3);
    EXPECT_TRUE(IsSoundMap(*map));
}

TEST(HashMapKeys, AZeroRecordIsAnEmptyMapThatRefusesInserts)
{
    // Zeroed and without Init, the record has no entries array, so each operation has to check for
    // that before it probes.
    IntMap map{};
    EXPECT_EQ(map.Find(1), nullptr);
    EXPECT_FALSE(map.Remove(1));
    EXPECT_FALSE(map.Insert(1, 1));
    map.Clear();
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_TRUE(map.Init(4));
    EXPECT_TRUE(map.Insert(1, 1));
    // The record is on the stack, so Term frees only its array. Afterwards it behaves like a zero
    // record again.
    map.Term();
    EXPECT_EQ(map.entries, nullptr);
    EXPECT_EQ(map.Find(1), nullptr);
}

// ---- Removal from displaced runs -------------------------------------------

struct RunCase
{
    const char* name;
    std::vector<int32_t> keys; // inserted in this order
    int32_t removed;
};

// In a 16-entry map a key's home is (key + 1) & 15. Keys 3, 19, 35, 51 and 67
// all want index 4; 4 wants 5 and 8 wants 9, so both are displaced behind the
// run. Keys 13, 29, 45 and 61 want 14 and wrap past the end; 15 wants 0.
const std::vector<int32_t> kRun = {3, 19, 35, 51, 67, 4, 8};
// The run fills indexes 14, 15, 0, 1 and 2, so probes and moves have to pass the end of the array.
const std::vector<int32_t> kWrappedRun = {13, 29, 45, 61, 15};

class HashMapRunRemoval : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(HashMapRunRemoval, LeavesEveryOtherKeyFindableAndNoGaps)
{
    const RunCase& c = GetParam();
    auto map = MakeMap<IntMap>(16);
    for (int32_t key : c.keys)
        map->Insert(key, key + 1000);
    // Seven keys stay under the threshold of 9. Growth would change the mask, give the keys new
    // homes and break up the run under test.
    ASSERT_EQ(map->capacity, 16);
    // Checked before the removal too, so that a fault from inserting is not blamed on removing.
    ASSERT_TRUE(IsSoundMap(*map));
    // The hole must be filled by the entries behind it. Left empty, it would end a lookup early
    // and hide the keys beyond it.
    ASSERT_TRUE(map->Remove(c.removed));
    EXPECT_EQ(map->count, static_cast<int32_t>(c.keys.size()) - 1);
    EXPECT_EQ(map->Find(c.removed), nullptr);
    for (int32_t key : c.keys)
    {
        if (key == c.removed)
            continue;
        auto* entry = map->Find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->value, key + 1000);
    }
    EXPECT_TRUE(IsSoundMap(*map));
}

// The cases take keys from the start, the middle and the end of a run. Taking 13 or 29 from the
// wrapped run forces an entry back from index 0 to index 15.
INSTANTIATE_TEST_SUITE_P(Runs, HashMapRunRemoval,
                         ::testing::Values(RunCase{"RunHead", kRun, 3}, RunCase{"RunMiddle", kRun, 35},
                                           RunCase{"RunLastOfHome", kRun, 67}, RunCase{"RunDisplacedTail", kRun, 8},
                                           RunCase{"WrappedHead", kWrappedRun, 13},
                                           RunCase{"WrappedAcrossEnd", kWrappedRun, 29},
                                           RunCase{"WrappedTail", kWrappedRun, 15}),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

TEST(HashMapRunRemoval, EmptyingARunEntirelyLeavesAnEmptyMap)
{
    auto map = MakeMap<IntMap>(16);
    for (int32_t key : kRun)
        map->Insert(key, key);
    for (int32_t key : kRun)
    {
        ASSERT_TRUE(map->Remove(key));
        // Checking after each removal names the first key whose removal breaks the map.
        ASSERT_TRUE(IsSoundMap(*map)) << "after removing " << key;
    }
    // Empty entries must carry the hash 0 again; a marker left behind for removed keys would fail
    // here.
    for (int32_t i = 0; i < map->capacity; ++i)
        EXPECT_EQ(map->entries[i].hash, 0);
}

// ---- Randomised comparison with the standard containers --------------------

TEST(HashMapRandomised, IntMapAgreesWithUnorderedMap)
{
    // Starting small makes the map grow several times while the operations run.
    auto map = MakeMap<IntMap>(kHashMapMemberCapacity);
    std::unordered_map<int32_t, int64_t> reference;
    std::mt19937 random(20240611);
    std::vector<int32_t> keyPool;
    // 240 keys from -300 to 1373 are few enough for 20000 operations to hit the same ones often,
    // which brings replacements and successful removals.
    for (int32_t k = 0; k < 240; ++k)
        keyPool.push_back(k * 7 - 300);
    keyPool.push_back(kZeroHashKey);
    keyPool.push_back(kZeroHashNegativeKey);
    // Its raw hash is 0x80000001, stored as 1, the same as the two keys above, so the three
    // collide throughout the run.
    keyPool.push_back(INT32_MIN);
    for (int op = 0; op < 20000; ++op)
    {
        const int32_t key = keyPool[random() % keyPool.size()];
        // Of ten draws, 0 to 4 insert, 5 to 7 remove and 8 or 9 look up, so insertions outweigh
        // removals and the map fills.
        const uint32_t choice = random() % 10;
        if (choice < 5)
        {
            ASSERT_TRUE(map->Insert(key, op));
            reference[key] = op;
        }
        else if (choice < 8)
        {
            // Both containers must agree on whether the key was there, so removing a missing key
            // is tested as well.
            ASSERT_EQ(map->Remove(key), reference.erase(key) == 1) << "op " << op;
        }
        else
        {
            auto* entry = map->Find(key);
            auto it = reference.find(key);
            ASSERT_EQ(entry != nullptr, it != reference.end()) << "op " << op;
            if (entry != nullptr)
            {
                ASSERT_EQ(entry->value, it->second);
            }
        }
        ASSERT_EQ(map->count, static_cast<int32_t>(reference.size())) << "op " << op;
        ASSERT_TRUE(IsSoundMap(*map)) << "op " << op;
    }
    for (const auto& [key, value] : reference)
        EXPECT_EQ(map->Find(key)->value, value);
}

TEST(HashMapRandomised, PointerSetAgreesWithUnorderedSet)
{
    // Pointers 8 bytes apart share a hash in groups of eight, so the set
    // must compare keys as well as hashes.
    alignas(64) static char arena[64 * 64];
    auto set = MakeMap<PointerSet>(kHashMapPermanentRootCapacity);
    std::unordered_set<const void*> reference;
    std::mt19937 random(99);
    for (int op = 0; op < 6000; ++op)
    {
        const void* p = &arena[(random() % 512) * 8];
        if (random() % 5 < 3)
        {
            set->Insert(p, p);
            reference.insert(p);
        }
        else
        {
            ASSERT_EQ(set->Remove(p), reference.erase(p) == 1);
            // Called after every attempt to remove, so rebuilds mix with the insertions that
            // follow and the set has to stay intact through both.
            set->ShrinkPermanentRootSet();
        }
        ASSERT_EQ(set->count, static_cast<int32_t>(reference.size()));
        ASSERT_TRUE(IsSoundMap(*set)) << "op " << op;
    }
    for (const void* p : reference)
    {
        auto* entry = set->Find(p);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->value, p);
    }
}

// ---- Shrinking sparse root sets --------------------------------------------

struct ShrinkCase
{
    int32_t count;
    int32_t capacity;
    int32_t newCapacity; // 0: left alone
};

TEST(HashMapShrink, PermanentRootSetRule)
{
    // A set is sparse if four times its count is below its capacity. The new capacity is the count
    // divided by 0.6, cut to an integer and raised to a power of two, at least 8: 7 in 32 gives 28
    // < 32, then 11, then 16.
    const ShrinkCase cases[] = {
        {0, 8, 8},        // sparse; the minimum equals the capacity: rebuilt in place
        {1, 8, 8},        // 1 * 4 < 8
        {2, 8, 0},        // 2 * 4 is not below 8
        {7, 32, 16},      // int(11.67) = 11 -> 16
        {15, 64, 32},     // int(25.0) -> 32
        {16, 64, 0},      // 64 is not below 64
        {3, 1024, 8},     // int(5.0) -> 8
        {100, 1024, 256}, // int(166.67) -> 256
    };
    for (const ShrinkCase& c : cases)
        EXPECT_EQ(Hash_PermanentRootShrinkCapacity(c.count, c.capacity), c.newCapacity)
            << c.count << " in " << c.capacity;
}

TEST(HashMapShrink, GenerationRootSetRule)
{
    // Stricter than the rule above: the capacity must exceed both 16 and sixteen times the count.
    // 15 in 256 shrinks because 256 > 240, while 16 in 256 does not. The result is never below 16.
    const ShrinkCase cases[] = {
        {0, 16, 0},      // never below the initial capacity
        {1, 32, 16},     // int(1.67) -> 1, raised to 16
        {2, 32, 0},      // 32 is not above 2 * 16
        {0, 1024, 16},   // empty
        {15, 256, 32},   // 256 > 240; int(25.0) -> 32
        {16, 256, 0},    // 256 is not above 256
        {40, 1024, 128}, // int(66.67) -> 128
    };
    for (const ShrinkCase& c : cases)
        EXPECT_EQ(Hash_GenerationRootShrinkCapacity(c.count, c.capacity), c.newCapacity)
            << c.count << " in " << c.capacity;
}

TEST(HashMapShrink, PermanentSetEmptiedFromCapacity8IsRebuiltAt8)
{
    int object = 0;
    auto set = MakeMap<PointerSet>(kHashMapPermanentRootCapacity);
    set->Insert(&object, &object);
    ASSERT_TRUE(set->Remove(&object));
    // The result is true although the capacity stays 8, so a caller cannot read it as meaning that
    // the set became smaller.
    EXPECT_TRUE(set->ShrinkPermanentRootSet());
    EXPECT_EQ(set->capacity, 8);
    EXPECT_EQ(set->growThreshold, 4);
    EXPECT_EQ(set->count, 0);
    EXPECT_TRUE(IsSoundMap(*set));
}

struct ShrinkMapCase
{
    bool permanent;
    int32_t inserted;
    int32_t kept;
    int32_t capacityAfter; // 0: not rebuilt
};

TEST(HashMapShrink, RebuiltSetsKeepTheirEntries)
{
    // Forty insertions take either kind of set to a capacity of 128. Keeping 20 in the permanent
    // one gives 80 < 128, then int(33.3) = 33, then 64; keeping 32 gives exactly 128, which is not
    // below it.
    const ShrinkMapCase cases[] = {
        {true, 40, 3, 8},   {true, 40, 20, 64}, {true, 40, 32, 0},
        {false, 40, 3, 16}, {false, 40, 20, 0}, {false, 100, 11, 32},
    };
    alignas(64) static char arena[128 * 64];
    for (const ShrinkMapCase& c : cases)
    {
        auto set = MakeMap<PointerSet>(c.permanent ? kHashMapPermanentRootCapacity : kHashMapGenerationRootCapacity);
        // Addresses 64 bytes apart differ in the bits the hash uses, so the pointers do not share
        // a hash as they do in the randomised test.
        for (int32_t i = 0; i < c.inserted; ++i)
            set->Insert(&arena[i * 64], &arena[i * 64]);
        for (int32_t i = c.kept; i < c.inserted; ++i)
            set->Remove(&arena[i * 64]);
        const int32_t before = set->capacity;
        // Kept to show that a refused shrink leaves the very same array in place, not merely one
        // of equal size.
        const auto* entriesBefore = set->entries;
        const bool rebuilt = c.permanent ? set->ShrinkPermanentRootSet() : set->ShrinkGenerationRootSet();
        EXPECT_EQ(rebuilt, c.capacityAfter != 0) << c.inserted << "/" << c.kept;
        if (rebuilt)
        {
            EXPECT_EQ(set->capacity, c.capacityAfter);
        }
        else
        {
            EXPECT_EQ(set->capacity, before);
            EXPECT_EQ(set->entries, entriesBefore);
        }
        EXPECT_EQ(set->count, c.kept);
        for (int32_t i = 0; i < c.kept; ++i)
            EXPECT_NE(set->Find(&arena[i * 64]), nullptr) << i;
        EXPECT_TRUE(IsSoundMap(*set));
    }
}

TEST(HashMapShrink, RebuildRefusesCapacitiesThatCannotHoldTheEntries)
{
    auto map = MakeMap<IntMap>(16);
    for (int32_t key = 0; key < 6; ++key)
        map->Insert(key, key);
    // A refused rebuild must leave the map as it was. 12 is refused although six entries would
    // fit, because capacity - 1 works as a mask only for powers of two.
    EXPECT_FALSE(map->Rebuild(4));  // too small
    EXPECT_FALSE(map->Rebuild(12)); // not a power of two
    EXPECT_FALSE(map->Rebuild(0));
    EXPECT_EQ(map->capacity, 16);
    // Six entries in 8 already exceed the growth threshold of 4, yet the rebuild succeeds: it asks
    // for room for the entries, not for space to grow.
    EXPECT_TRUE(map->Rebuild(8));
    EXPECT_EQ(map->capacity, 8);
    EXPECT_TRUE(IsSoundMap(*map));
}

} // namespace

// The tag store: interning, per-asset lists, the queries, and a store that
// was never loaded.
#include "Files/Base/Console.h"
#include "Files/Tags/Tags.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Type numbers that go into the store's keys. They need not match any loaded asset, since the
// store is used here without game data.
constexpr int32_t kObject = 0;
constexpr int32_t kSprite = 1;
constexpr int32_t kRoom = 3;

// Gives the tags in stored order, which the removal test depends on. A missing entry and an empty
// one both come out as an empty vector, so tests that must tell them apart ask Tags_GetAssetTags
// directly.
std::vector<std::string> TagsOf(int32_t index, int32_t type)
{
    std::vector<std::string> out;
    const TagList* list = Tags_GetAssetTags(index, type);
    for (int32_t i = 0; list != nullptr && i < list->count; ++i)
        out.emplace_back(list->tags[i]);
    return out;
}

// The store's calls take arrays of C strings.
struct TagArgs
{
    // The pointers refer to the strings in texts and are taken only after that vector is complete.
    // A copied TagArgs would still point into the original, so the helpers use it as a local for a
    // single call.
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    explicit TagArgs(std::vector<std::string> values) : texts(std::move(values))
    {
        for (const std::string& t : texts)
            pointers.push_back(t.c_str());
    }
    const char* const* Data() const { return pointers.data(); }
    int32_t Count() const { return static_cast<int32_t>(pointers.size()); }
};

// The texts die when the helper returns, so a tag that can be read back later must have been
// copied by the store. True means that the asset's list grew.
bool Add(int32_t index, int32_t type, std::vector<std::string> tags)
{
    TagArgs args(std::move(tags));
    return Tags_AddToAsset(index, type, args.Data(), args.Count());
}

bool Remove(int32_t index, int32_t type, std::vector<std::string> tags)
{
    TagArgs args(std::move(tags));
    return Tags_RemoveFromAsset(index, type, args.Data(), args.Count());
}

bool Has(int32_t index, int32_t type, std::vector<std::string> tags, bool all)
{
    TagArgs args(std::move(tags));
    return Tags_AssetHasTags(index, type, args.Data(), args.Count(), all);
}

// The count starts at -1 so that a call that failed to set it would not pass for an empty result.
// With no match the pointer is null and the count 0, which makes an empty range.
std::vector<int32_t> Ids(std::vector<std::string> tags, int32_t type)
{
    TagArgs args(std::move(tags));
    int32_t count = -1;
    int32_t* ids = Tags_GetAssetIds(args.Data(), args.Count(), type, &count);
    std::vector<int32_t> out(ids, ids + count);
    ZK_FREE(ids);
    std::sort(out.begin(), out.end());
    return out;
}

// The false argument looks the text up without adding it, so the check does not make the name
// known by asking for it.
bool Known(const char* text)
{
    const char* strings[] = {text};
    return Tags_Intern(strings, 1, false) == 1;
}

class TagStoreTest : public ::testing::Test
{
  protected:
    void SetUp() override { Tags_Reset(); }
    void TearDown() override { Tags_Free(); }
};

TEST_F(TagStoreTest, AddingInternsNewNamesOnceAndKeepsOneEntryPerTag)
{
    // Four texts go in and two tags stay: the second "a" is already in the list and the empty text
    // is refused.
    EXPECT_TRUE(Add(3, kSprite, {"a", "b", "a", ""}));
    EXPECT_EQ(TagsOf(3, kSprite), (std::vector<std::string>{"a", "b"})) << "duplicates and empty names are dropped";
    EXPECT_FALSE(Add(3, kSprite, {"a"})) << "adding a tag the asset has does not grow the list";
    EXPECT_FALSE(Known(""));

    // Interning hands out one pointer per text, whatever buffer it came from.
    std::string copy = "a";
    const char* strings[] = {copy.c_str(), "never-seen"};
    // The call moves known texts to the front of the array, swaps each pointer for the stored one
    // and returns how many were known. "never-seen" is not counted.
    ASSERT_EQ(Tags_Intern(strings, 2, false), 1);
    EXPECT_EQ(strings[0], Tags_GetAssetTags(3, kSprite)->tags[0]);
    EXPECT_NE(strings[0], copy.c_str());

    EXPECT_EQ(Ids({"a"}, -1), (std::vector<int32_t>{3}));
    EXPECT_FALSE(Add(-1, kSprite, {"a"})) << "a negative index has no list";
}

TEST_F(TagStoreTest, RemovingMovesTheLastTagIntoTheHole)
{
    struct Case
    {
        std::vector<std::string> remove;
        bool removed;
        std::vector<std::string> left;
    };
    // Removing "a" from a, b, c puts c in its place and gives c, b. Removing "a" and then "c" goes
    // on from there: b moves into the first place and is alone. The order of tags is therefore not
    // kept after a removal.
    const Case cases[] = {
        {{"b"}, true, {"a", "c"}},         {{"a"}, true, {"c", "b"}},
        {{"c"}, true, {"a", "b"}},         {{"a", "c"}, true, {"b"}},
        {{"zzz"}, false, {"a", "b", "c"}}, {{"d"}, false, {"a", "b", "c"}}, // known (on another asset), not on this one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.remove.front());
        // A fresh store for each case keeps the list and the set of known names from depending on
        // the cases before it.
        Tags_Reset();
        ASSERT_TRUE(Add(7, kObject, {"a", "b", "c"}));
        ASSERT_TRUE(Add(8, kObject, {"d"}));
        EXPECT_EQ(Remove(7, kObject, c.remove), c.removed);
        EXPECT_EQ(TagsOf(7, kObject), c.left);
    }
    EXPECT_FALSE(Remove(9, kObject, {"a"})) << "an asset without a list";
    EXPECT_FALSE(Remove(-7, kObject, {"a"}));
    EXPECT_FALSE(Known("zzz")) << "removal never interns";
}

TEST_F(TagStoreTest, HasTagsCountsUnknownTagsAsAbsentAndAnEmptyQueryAsTheAllFlag)
{
    ASSERT_TRUE(Add(1, kSprite, {"a"}));
    ASSERT_TRUE(Add(2, kSprite, {"b"}));
    // Each query is asked twice, once for all tags and once for one of them. Assets 1 and 2 have
    // entries; asset 5 has none, so it answers false even when no known tag is left in the query.
    struct Case
    {
        int32_t index;
        std::vector<std::string> tags;
        bool all;
        bool any;
    };
    const Case cases[] = {
        {1, {"a", "zzz"}, true, true}, // zzz was never interned: it drops out
        {1, {"zzz"}, true, false},     // nothing left: the result is the all flag
        {1, {"a", "b"}, false, true},  {1, {"b"}, false, false}, {5, {"a"}, false, false}, // no list
        {5, {"zzz"}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Has(c.index, kSprite, c.tags, true), c.all);
        EXPECT_EQ(Has(c.index, kSprite, c.tags, false), c.any);
    }
    EXPECT_FALSE(Known("zzz"));
}

TEST_F(TagStoreTest, AssetIdsFilterByTypeAndQueriesNeverInternNames)
{
    ASSERT_TRUE(Add(1, kSprite, {"x"}));
    ASSERT_TRUE(Add(1, kObject, {"x"}));
    ASSERT_TRUE(Add(2, kRoom, {"y"}));
    // An index that uses nearly all of the key's low 24 bits must come back whole, without any
    // bits of the type.
    ASSERT_TRUE(Add(0xABCDEF, kRoom, {"x"}));

    // The 1 appears twice because sprite 1 and object 1 are separate assets; ids are not merged
    // across types.
    EXPECT_EQ(Ids({"x"}, -1), (std::vector<int32_t>{1, 1, 0xABCDEF}));
    EXPECT_EQ(Ids({"x"}, kSprite), (std::vector<int32_t>{1}));
    // One of the tags is enough: room 2 has only "y" and the other room has only "x".
    EXPECT_EQ(Ids({"x", "y"}, kRoom), (std::vector<int32_t>{2, 0xABCDEF}));
    EXPECT_EQ(Ids({"x"}, 5), std::vector<int32_t>{});

    TagArgs unknown({"brand-new"});
    int32_t count = -1;
    EXPECT_EQ(Tags_GetAssetIds(unknown.Data(), unknown.Count(), -1, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Tags_GetAssetNames(unknown.Data(), unknown.Count(), &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(Known("brand-new"));
}

TEST_F(TagStoreTest, AssetIdResultsGrowPastTheirFirstCapacity)
{
    // Three more than twice the first capacity, so even a buffer that doubles has to grow more
    // than once.
    constexpr int32_t kAssets = kTagsResultInitialCapacity * 2 + 3;
    for (int32_t i = 0; i < kAssets; ++i)
        ASSERT_TRUE(Add(i, kObject, {"many"}));
    std::vector<int32_t> ids = Ids({"many"}, kObject);
    ASSERT_EQ(ids.size(), size_t(kAssets));
    for (int32_t i = 0; i < kAssets; ++i)
        EXPECT_EQ(ids[size_t(i)], i);
}

TEST_F(TagStoreTest, ClearingEmptiesTheListButKeepsTheEntry)
{
    ASSERT_TRUE(Add(4, kSprite, {"a", "b"}));
    EXPECT_TRUE(Tags_ClearAsset(4, kSprite));
    // Clearing leaves an entry with count 0, which differs from having none: the all question
    // below still answers true, and a second clear still succeeds.
    ASSERT_NE(Tags_GetAssetTags(4, kSprite), nullptr);
    EXPECT_EQ(Tags_GetAssetTags(4, kSprite)->count, 0);
    EXPECT_TRUE(Has(4, kSprite, {"zzz"}, true)) << "an asset with an (empty) entry answers the all flag";
    EXPECT_FALSE(Has(4, kSprite, {"a"}, false));
    EXPECT_EQ(Ids({"a"}, -1), std::vector<int32_t>{});
    EXPECT_TRUE(Tags_ClearAsset(4, kSprite)) << "the entry is still there";
    EXPECT_FALSE(Tags_ClearAsset(5, kSprite));
    EXPECT_FALSE(Tags_ClearAsset(-4, kSprite));
    EXPECT_TRUE(Add(4, kSprite, {"b"}));
    EXPECT_EQ(TagsOf(4, kSprite), (std::vector<std::string>{"b"}));
}

TEST_F(TagStoreTest, OnlyTheLowByteOfTheTypeFormsTheKey)
{
    EXPECT_EQ(Tags_AssetKey(3, kSprite), 0x01000003);
    // The key is the type's low byte above 24 bits of index: 0x102 gives 0x02, and 0x1234567 loses
    // its top digit and becomes 0x234567. Indices that differ only above bit 23 share a key.
    EXPECT_EQ(Tags_AssetKey(0x1234567, 0x102), 0x02234567);
    ASSERT_TRUE(Add(3, 0x101, {"a"}));
    EXPECT_EQ(TagsOf(3, kSprite), (std::vector<std::string>{"a"}));
}

TEST_F(TagStoreTest, JoinSeparatesWithCommasAndStopsAtTheBuffer)
{
    ASSERT_TRUE(Add(0, kSprite, {"a", "bb", "c"}));
    char joined[kTagsJoinBufferSize];
    TagList_Join(Tags_GetAssetTags(0, kSprite), joined);
    EXPECT_STREQ(joined, "a,bb,c");

    const std::string longTag(1500, 'x');
    // The two tags and the comma need 1500 + 1 + 1501 = 3002 characters, more than the buffer
    // holds, so the second tag is cut short.
    ASSERT_TRUE(Add(1, kSprite, {longTag, longTag + "y"}));
    // The buffer is filled with a visible character first, so the length check below depends on a
    // terminator that the join itself wrote in the last place.
    memset(joined, '?', sizeof(joined));
    TagList_Join(Tags_GetAssetTags(1, kSprite), joined);
    EXPECT_EQ(strlen(joined), size_t(kTagsJoinBufferSize - 1));
    EXPECT_EQ(std::string(joined, 1501), longTag + ",");
}

TEST_F(TagStoreTest, DebugDumpListsNamesThenAssetKeys)
{
    ASSERT_TRUE(Add(3, kSprite, {"a", "b"}));
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    Tags_DebugDump();
    g_pConsole = saved;
    const std::string& text = console.text;
    size_t names = text.find("--- all tag names ----\n");
    size_t assets = text.find("--- all asset tags ----\n");
    ASSERT_NE(names, std::string::npos);
    ASSERT_NE(assets, std::string::npos);
    EXPECT_LT(names, assets);
    EXPECT_NE(text.find(": a\n"), std::string::npos);
    // Keys are printed in hex without leading zeros: sprite 3 has the key 0x01000003. The search
    // starts at the second heading, so a match among the names does not count.
    EXPECT_NE(text.find("1000003:a,b\n", assets), std::string::npos);
}

// A plain test without the fixture, so no Tags_Reset runs first. The opening Tags_Free puts the
// store in the state without maps even when other tests ran before.
TEST(TagStoreWithoutMapsTest, AStoreThatWasNeverSetUpAnswersAndAcceptsTags)
{
    Tags_Free();
    EXPECT_EQ(Tags_GetAssetTags(0, kSprite), nullptr);
    EXPECT_FALSE(Has(0, kSprite, {"a"}, true));
    EXPECT_EQ(Ids({"a"}, -1), std::vector<int32_t>{});
    EXPECT_FALSE(Tags_ClearAsset(0, kSprite));
    EXPECT_FALSE(Remove(0, kSprite, {"a"}));
    // The questions above answer "nothing" without a setup, and the first add makes what it needs,
    // so the tag can be found at once.
    EXPECT_TRUE(Add(0, kSprite, {"a"}));
    EXPECT_EQ(Ids({"a"}, kSprite), (std::vector<int32_t>{0}));
    Tags_Free();
}

} // namespace

// The format table: lookups through the one-entry cache, deletion from the
// chained buckets, and emptying at shutdown.
#include "VertexFormatTestSupport.h"

namespace
{

using VertexFormatTable = VertexFormatBuiltinsFixture;

TEST_F(VertexFormatTable, ASecondFindComesFromTheCacheAndDeletingClearsIt)
{
    const int32_t id = Build({"vertex_format_add_position"});
    const int32_t other = Build({"vertex_format_add_colour"});
    VertexFormat* format = VertexFormat_Find(id);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(VertexFormat_Cached(), format);
    EXPECT_EQ(VertexFormat_Find(id), format);
    EXPECT_TRUE(VertexFormat_Exists(id));

    // A miss is cached too, and a later hit replaces it.
    EXPECT_FALSE(VertexFormat_Exists(other + 1));
    EXPECT_EQ(VertexFormat_Cached(), nullptr);
    EXPECT_EQ(VertexFormat_Find(id), format);

    // The deleted format must not be answered from the cache afterwards.
    Call("vertex_format_delete", {double(id)});
    EXPECT_EQ(VertexFormat_Cached(), nullptr);
    EXPECT_EQ(VertexFormat_Find(id), nullptr);
    EXPECT_FALSE(VertexFormat_Exists(id));
    EXPECT_NE(VertexFormat_Find(other), nullptr);
}

TEST_F(VertexFormatTable, DeleteKeepsTheRestOfASharedBucket)
{
    // Ids 128 apart share a bucket: 3 x 128 formats give every bucket a
    // head, a middle and a tail.
    constexpr int kFormats = 3 * kVertexFormatBuckets;
    std::vector<int32_t> ids;
    for (int i = 0; i < kFormats; ++i)
        ids.push_back(VertexFormat_Register(VertexFormat_Create()));
    ASSERT_EQ(VertexFormat_Count(), kFormats);
    for (int i = 1; i < kFormats; ++i)
        ASSERT_EQ(ids[i], ids[i - 1] + 1);

    // Bucket of ids[0]: delete its middle, then its head, then its tail.
    for (int nth : {1, 0, 2})
        VertexFormat_Delete(VertexFormat_Find(ids[nth * kVertexFormatBuckets]));
    // Bucket of ids[1]: delete its tail, then its head.
    for (int nth : {2, 0})
        VertexFormat_Delete(VertexFormat_Find(ids[1 + nth * kVertexFormatBuckets]));

    EXPECT_EQ(VertexFormat_Count(), kFormats - 5);
    for (int i = 0; i < kFormats; ++i)
    {
        const bool deleted = i % kVertexFormatBuckets == 0 || i == 1 || i == 1 + 2 * kVertexFormatBuckets;
        const VertexFormat* format = VertexFormat_FindUncached(ids[i]);
        EXPECT_EQ(format == nullptr, deleted) << i;
        if (format != nullptr)
        {
            EXPECT_EQ(format->id, ids[i]);
        }
    }
    // A bucket emptied and used again.
    const int32_t id = VertexFormat_Register(VertexFormat_Create());
    EXPECT_NE(VertexFormat_Find(id), nullptr);
}

// Shutdown frees every format (LeakSanitizer checks the rest), the one under
// construction included; ids go on from where they were.
TEST_F(VertexFormatTable, ResetEmptiesTheTableTheCacheAndTheBuilder)
{
    const int32_t id = Build({"vertex_format_add_position", "vertex_format_add_normal"});
    ASSERT_NE(VertexFormat_Find(id), nullptr);
    Call("vertex_format_begin");
    Call("vertex_format_add_colour");

    VertexFormat_Reset();
    EXPECT_EQ(VertexFormat_Count(), 0);
    EXPECT_EQ(VertexFormat_Cached(), nullptr);
    EXPECT_EQ(VertexFormat_Find(id), nullptr);
    EXPECT_EQ(VertexFormat_Builder().pFormat, nullptr);
    EXPECT_EQ(VertexFormat_Builder().nextBit, 0u);
    EXPECT_GT(Build({}), id);
}

TEST(VertexFormatTypes, SizesAndWordsOfEachType)
{
    struct Case
    {
        int type;
        int bytes;
        int words;
        int wordBytes;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 4, 1, 4}, {2, 8, 2, 4}, {3, 12, 3, 4}, {4, 16, 4, 4},
                          {5, 4, 1, 4}, {6, 4, 1, 4}, {7, 0, 0, 0}, {-1, 0, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(VertexFormat_TypeSize(c.type), c.bytes) << c.type;
        EXPECT_EQ(VertexFormat_TypeWords(c.type), c.words) << c.type;
        EXPECT_EQ(VertexFormat_TypeWordBytes(c.type), c.wordBytes) << c.type;
    }
}

} // namespace

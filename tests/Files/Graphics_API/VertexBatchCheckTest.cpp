// The validator of the vertex batch's reservations: an intact batch passes,
// each broken rule is named, and the flush stops on a broken batch where
// assertions are compiled in. No GL: the check and the stop come before any
// drawing.
#include "Files/Graphics_API/CommonOpenGL/VertexBatchCheck.h"

#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/Assert.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

constexpr size_t kBufferBytes = 1024;

// A triangle-strip batch of coloured vertices, ten reserved in a buffer of
// kBufferBytes, with a strip join at vertex 4.
VertexBatch IntactStrip()
{
    VertexBatch batch{};
    batch.primitive = kPrimitiveTriangleStrip;
    batch.layout = kVertexStrideColoured;
    batch.stride = kVertexStrideColoured;
    batch.vertexCount = 10;
    batch.bufferSize = kBufferBytes;
    batch.capacity = static_cast<int>(kBufferBytes / kVertexStrideColoured);
    batch.joinIndex = 4;
    return batch;
}

TEST(VertexBatchCheckTest, IntactBatchesPass)
{
    const VertexBatch strip = IntactStrip();
    EXPECT_STREQ(VertexBatch_CheckReservations(&strip), nullptr);
    VertexBatch full = IntactStrip();
    full.vertexCount = full.capacity;
    EXPECT_STREQ(VertexBatch_CheckReservations(&full), nullptr) << "a batch may fill its buffer exactly";
    const VertexBatch empty = {kPrimitiveNone, nullptr, 0, 0, 0, 0, nullptr, 0, 0};
    EXPECT_STREQ(VertexBatch_CheckReservations(&empty), nullptr);
}

TEST(VertexBatchCheckTest, EachBrokenRuleIsNamed)
{
    struct Case
    {
        const char* name;
        void (*breakIt)(VertexBatch*);
        const char* rule;
    };
    const Case cases[] = {
        {"empty batch with vertices",
         [](VertexBatch* b)
         {
             b->primitive = kPrimitiveNone;
             b->joinIndex = 0;
         },
         "an empty vertex batch holds vertices"},
        {"no stride", [](VertexBatch* b) { b->stride = 0; }, "has no stride"},
        {"negative count", [](VertexBatch* b) { b->vertexCount = -1; }, "is negative"},
        {"one vertex past the buffer", [](VertexBatch* b) { b->vertexCount = b->capacity + 1; },
         "reach past its buffer"},
        {"capacity above the buffer", [](VertexBatch* b) { ++b->capacity; }, "capacity is not its buffer's size"},
        {"stride changed without the capacity", [](VertexBatch* b) { b->stride = kVertexStrideTextured; },
         "capacity is not its buffer's size"},
        {"join in a triangle list", [](VertexBatch* b) { b->primitive = kPrimitiveTriangleList; },
         "strip join lies outside"},
        {"join past the count", [](VertexBatch* b) { b->joinIndex = b->vertexCount + 1; }, "strip join lies outside"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexBatch batch = IntactStrip();
        c.breakIt(&batch);
        const char* broken = VertexBatch_CheckReservations(&batch);
        ASSERT_NE(broken, nullptr);
        EXPECT_NE(std::string(broken).find(c.rule), std::string::npos) << broken;
    }
}

// The flush checks the batch before it draws or touches GL: a batch that
// claims more vertices than its buffer holds stops the program.
TEST(VertexBatchCheckDeathTest, AFlushOfABrokenBatchStops)
{
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            g_VertexBatch = IntactStrip();
            g_VertexBatch.vertexCount = g_VertexBatch.capacity + 1;
            VertexBatch_Flush();
        },
        "VertexBatch.cpp:[0-9]+: assertion failed: the vertex batch's reserved vertices reach past its buffer");
}

} // namespace

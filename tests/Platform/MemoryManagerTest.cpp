// The engine allocator: size classes, pages, header blocks, aligned blocks,
// realloc, counters, the failure callback and thread safety.
#include "Platform/MemoryManager.h"
#include "Platform/MemoryBucket.h"
#include "Platform/Thread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// No bucket class takes 1234 bytes: the classes stop at 512 and then take only 16384. So the block
// shows up in HeaderBytes() as exactly 1234.
constexpr size_t kPreInitSize = 1234;
// Made during static initialisation, before any MemoryManager_Init, so it
// is always a header block.
void* g_preInitBlock = ZK_ALLOC(kPreInitSize);

// Init runs again before each test and nothing is torn down, so pages, free lists and counters
// carry over from one test to the next. The tests therefore compare with readings they took
// themselves and seldom expect absolute values, and each one takes back any callback or hook it
// sets.
class MemoryManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override { MemoryManager_Init(); }
};

// Page sizes of the eight classes, for the bytes their pages take.
constexpr uint32_t kPageSizes[kMemoryBucketClasses] = {131072, 262144,  262144,  524288,
                                                       524288, 1048576, 2097152, 262144};
// Two pointers, so 16 bytes in a 64-bit build.
constexpr uint32_t kPageHeaderBytes = 2 * sizeof(void*);

// What one page adds to the byte counters: the page, one extra element and the page header. For
// class 0 in a 64-bit build that is 131072 + 8 + 16 = 131096. The size in kPageSizes must match
// the real page size of the class, or HeaderBytes() drifts whenever a page is made.
int32_t PageBlockBytes(int index)
{
    return int32_t(kPageSizes[index] + MemoryManager_GetBucketInfo(index).elementSize + kPageHeaderBytes);
}

// The byte and block counters without the registered buckets' pages, which
// any allocation (also gtest's own) may add when a class runs dry.
int32_t HeaderBytes()
{
    // The total and the page counts come from separate calls, so the result is exact only while no
    // other thread allocates or frees.
    int32_t bytes = MemoryManager_GetTotalAllocated();
    // If a class 0 page appears between two readings, the total rises by 131096 and so does the
    // part taken off here, which leaves the difference between the readings unchanged.
    for (int i = 0; i < kMemoryBucketClasses; ++i)
        bytes -= MemoryManager_GetBucketInfo(i).pages * PageBlockBytes(i);
    return bytes;
}

int32_t HeaderBlocks()
{
    // A page counts as one block however many elements it holds, so one is taken off for each
    // page.
    int32_t blocks = MemoryManager_GetBlockCount();
    for (int i = 0; i < kMemoryBucketClasses; ++i)
        blocks -= MemoryManager_GetBucketInfo(i).pages;
    return blocks;
}

bool AllZero(const void* p, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Index of the bucket class whose used count went up by one for `p`, found
// through the bucket info: -1 when no class changed.
int ClassThatServed(size_t size, void** out)
{
    // The snapshot lives on the stack, so taking it cannot move the counts it records. The caller
    // owns the block in *out and must check it for null: -1 comes back both for a header block and
    // for a failed request.
    MemoryBucketInfo before[kMemoryBucketClasses];
    for (int i = 0; i < kMemoryBucketClasses; ++i)
        before[i] = MemoryManager_GetBucketInfo(i);
    *out = ZK_ALLOC(size);
    for (int i = 0; i < kMemoryBucketClasses; ++i)
        if (MemoryManager_GetBucketInfo(i).used == before[i].used + 1)
            return i;
    return -1;
}

// ---- Size classes ---------------------------------------------------------

TEST_F(MemoryManagerTest, SizeClassesFollowTheTable)
{
    // Zero gives -1 just as an oversized request does, so -1 alone does not mean that malloc will
    // serve the request. ZeroSizeRequestsGiveNull shows that a zero request yields no block at
    // all.
    EXPECT_EQ(MemoryManager_BucketClassFor(0), -1);
    EXPECT_EQ(MemoryManager_BucketClassFor(1), 0);
    EXPECT_EQ(MemoryManager_BucketClassFor(8), 0);
    EXPECT_EQ(MemoryManager_BucketClassFor(9), 1);
    EXPECT_EQ(MemoryManager_BucketClassFor(16), 1);
    // A request rounds up to the next class: 17 no longer fits 16 bytes and takes a 32-byte
    // element of class 2.
    EXPECT_EQ(MemoryManager_BucketClassFor(17), 2);
    EXPECT_EQ(MemoryManager_BucketClassFor(64), 3);
    EXPECT_EQ(MemoryManager_BucketClassFor(128), 4);
    EXPECT_EQ(MemoryManager_BucketClassFor(256), 5);
    EXPECT_EQ(MemoryManager_BucketClassFor(512), 6);
    EXPECT_EQ(MemoryManager_BucketClassFor(513), -1);
    // Class 7 takes only exactly 16384 bytes. The sizes from 513 to 16383 do not round up to it,
    // so 16383 has no class although it would fit.
    EXPECT_EQ(MemoryManager_BucketClassFor(16383), -1);
    EXPECT_EQ(MemoryManager_BucketClassFor(16384), 7);
    EXPECT_EQ(MemoryManager_BucketClassFor(16385), -1);

    const uint32_t elementSizes[kMemoryBucketClasses] = {8, 16, 32, 64, 128, 256, 512, 16384};
    for (int i = 0; i < kMemoryBucketClasses; ++i)
        EXPECT_EQ(MemoryManager_GetBucketInfo(i).elementSize, elementSizes[i]);
}

TEST_F(MemoryManagerTest, RequestsGoToTheirClassOrToMalloc)
{
    struct Case
    {
        size_t size;
        int expectedClass;
    };
    // The sizes sit on both sides of each edge: 8 and 9, 512 and 513, and the two neighbours of
    // 16384.
    const Case cases[] = {{8, 0}, {9, 1}, {512, 6}, {513, -1}, {16383, -1}, {16384, 7}, {16385, -1}};
    for (const Case& c : cases)
    {
        // Both readings leave out the bucket pages, so a page made for a bucket case cannot
        // disturb the comparison for a header case.
        const int32_t blocksBefore = HeaderBlocks();
        const int32_t bytesBefore = HeaderBytes();
        void* p = nullptr;
        const int served = ClassThatServed(c.size, &p);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(served, c.expectedClass) << "size " << c.size;
        if (c.expectedClass < 0)
        {
            EXPECT_TRUE(MemoryManager_IsAllocated(p)) << "size " << c.size;
            EXPECT_EQ(HeaderBlocks(), blocksBefore + 1);
            // The counter grows by the size asked for, without the header in front of the block: a
            // request of 513 adds 513.
            EXPECT_EQ(HeaderBytes(), bytesBefore + int32_t(c.size));
        }
        else
        {
            const uint32_t elementSize = MemoryManager_GetBucketInfo(c.expectedClass).elementSize;
            // An element is aligned to its own size, not just to the size requested: the 9-byte
            // request gets a 16-byte element at a multiple of 16.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % elementSize, 0u) << "size " << c.size;
        }
        ZK_FREE(p);
        if (c.expectedClass < 0)
        {
            EXPECT_EQ(HeaderBlocks(), blocksBefore);
            EXPECT_EQ(HeaderBytes(), bytesBefore);
        }
    }
}

// Other code may already have 8-byte elements out, so the list is drained
// first: the next request must then make exactly one fresh page.
TEST_F(MemoryManagerTest, EmptyClassMakesOnePageOfElements)
{
    // Read before the drain, so that the last comparison covers the drained elements as well as
    // the two taken later.
    const int32_t usedAtStart = MemoryManager_GetBucketInfo(0).used;
    // Chain the drained elements through themselves: no other allocation.
    void* drained = nullptr;
    // Takes elements until the free list is empty. The condition is read again each time round,
    // and the loop stops at zero, before a request could bring a new page.
    while (MemoryManager_GetBucketInfo(0).free > 0)
    {
        // Each element holds the address of the one drained before it, and eight bytes are just
        // enough for that pointer. A vector would grow through operator new, which uses this same
        // allocator and could change the counts during the drain.
        void** e = static_cast<void**>(MemoryManager_BucketAlloc(8, false));
        ASSERT_NE(e, nullptr);
        *e = drained;
        drained = e;
    }
    const MemoryBucketInfo before = MemoryManager_GetBucketInfo(0);
    // This takes the full total and not HeaderBytes(), because the page itself is what should show
    // up here.
    const int32_t bytesBefore = MemoryManager_GetTotalAllocated();

    void* p = ZK_ALLOC(8);
    ASSERT_NE(p, nullptr);
    const MemoryBucketInfo after = MemoryManager_GetBucketInfo(0);
    EXPECT_EQ(after.used, before.used + 1);
    // A page of 131072 bytes divides into 16384 elements of 8. One of them is never offered and
    // one has just been handed out as p, which leaves 16382.
    EXPECT_EQ(after.free, 16382);
    EXPECT_EQ(after.pages, before.pages + 1);
    // The page is itself a header block and counts in the byte counters.
    EXPECT_EQ(MemoryManager_GetTotalAllocated(), bytesBefore + int32_t(131072 + 8 + kPageHeaderBytes));
    // The page's remaining bytes are filled with 'x'; the next element
    // handed out is the one just below.
    void* next = ZK_ALLOC(8);
    // A fresh page is handed out from high addresses to low, so the second element lies 8 bytes
    // below the first.
    EXPECT_EQ(static_cast<unsigned char*>(next) + 8, static_cast<unsigned char*>(p));
    ZK_FREE(next);
    ZK_FREE(p);

    while (drained != nullptr)
    {
        // The link is read before the element is freed, because a free element belongs to the list
        // again and its first bytes serve as the list's own link.
        void* e = drained;
        drained = *static_cast<void**>(e);
        ZK_FREE(e);
    }
    // Only the used count returns to its start value. The page made above stays with the class,
    // and its elements remain on the free list.
    EXPECT_EQ(MemoryManager_GetBucketInfo(0).used, usedAtStart);
    EXPECT_GT(MemoryManager_ValidateBuckets(), 0u);
}

TEST_F(MemoryManagerTest, FreedElementIsHandedOutAgain)
{
    // 40 and 60 both fall in class 3, which covers 33 to 64 bytes, so the second request can be
    // served by the element the first one gave back.
    void* p = ZK_ALLOC(40);
    ASSERT_NE(p, nullptr);
    const MemoryBucketInfo held = MemoryManager_GetBucketInfo(3);
    ZK_FREE(p);
    const MemoryBucketInfo freed = MemoryManager_GetBucketInfo(3);
    EXPECT_EQ(freed.used, held.used - 1);
    EXPECT_EQ(freed.free, held.free + 1);
    void* again = ZK_ALLOC(60);
    // The free list works last in, first out: the element freed most recently is the next one
    // handed out. Several other tests rely on this to get a known element back.
    EXPECT_EQ(again, p);
    ZK_FREE(again);
}

TEST_F(MemoryManagerTest, ZeroedBucketAllocClearsTheWholeElement)
{
    unsigned char* p = static_cast<unsigned char*>(ZK_ALLOC(100));
    ASSERT_NE(p, nullptr);
    // Fills all 128 bytes of the element, beyond the 100 requested, so that bytes left uncleared
    // later would show.
    std::memset(p, 0xAB, 128);
    ZK_FREE(p);
    // 70 bytes belong to the same class as 100 (65 to 128), so the dirtied element comes back. The
    // clearing must cover its full 128 bytes and not only the 70 asked for.
    unsigned char* again = static_cast<unsigned char*>(ZK_ALLOC_ZEROED(70));
    ASSERT_EQ(again, p);
    EXPECT_TRUE(AllZero(again, 128));
    ZK_FREE(again);
}

// Frees the block made before MemoryManager_Init and checks the counters;
// the process ends with status 0 when all is as it should be, else with 1
// after saying what is not. Nothing between the readings allocates.
[[noreturn]] void FreePreInitBlockAndExit()
{
    // Runs only in the child process of the death test below, where ending the process is the
    // expected result.
    if (g_preInitBlock == nullptr)
    {
        std::fputs("no block was made before init\n", stderr);
        // _Exit ends the process at once, without running static destructors or atexit handlers,
        // so nothing else touches the allocator on the way out.
        std::_Exit(1);
    }
    const bool allocated = MemoryManager_IsAllocated(g_preInitBlock);
    const int32_t bytes = HeaderBytes();
    const int32_t blocks = HeaderBlocks();
    ZK_FREE(g_preInitBlock);
    g_preInitBlock = nullptr;
    const int32_t bytesAfter = HeaderBytes();
    const int32_t blocksAfter = HeaderBlocks();
    // Compares each of the three byte counters with the total after the free, and keeps only the
    // verdict so that nothing is printed between the readings.
    bool countersAgree = true;
    for (int i = 0; i < 3; ++i)
        countersAgree = countersAgree && MemoryManager_GetCounter(i) == MemoryManager_GetTotalAllocated();
    bool ok = true;
    // Prints what failed and goes on, so one run names every condition that does not hold. It is
    // first called after the last reading, since printing may allocate.
    auto check = [&ok](bool holds, const char* what)
    {
        if (!holds)
            std::fprintf(stderr, "%s\n", what);
        ok = ok && holds;
    };
    check(allocated, "the block is not recognised as the allocator's");
    check(bytesAfter == bytes - int32_t(kPreInitSize), "the byte counters did not fall by the block's size");
    check(blocksAfter == blocks - 1, "the block counter did not fall by one");
    check(countersAgree, "the three byte counters differ");
    std::_Exit(ok ? 0 : 1);
}

// The block made during static initialisation exists once per process: the
// check runs in a fresh process, so that every run of the case has one.
TEST_F(MemoryManagerTest, BlockMadeBeforeInitIsFreedAfterIt)
{
    // In this style gtest starts the test binary anew for the child, so static initialisation runs
    // again there and makes its own g_preInitBlock. The block in the parent is left alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FreePreInitBlockAndExit(), ::testing::ExitedWithCode(0), "");
}

// ---- Header blocks and zero sizes -----------------------------------------

TEST_F(MemoryManagerTest, HeaderBlockCountersRiseAndFall)
{
    const int32_t bytes = HeaderBytes();
    const int32_t blocks = HeaderBlocks();
    void* p = ZK_ALLOC_ZEROED(5000);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 5000));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The two magic words lie 24 and 20 bytes before the pointer handed out. They mark a header
    // block, and the aligned block test looks for the same pair.
    const uint32_t* words = static_cast<const uint32_t*>(p);
    EXPECT_EQ(words[-6], kMemoryMagic1);
    EXPECT_EQ(words[-5], kMemoryMagic2);
    EXPECT_EQ(HeaderBytes(), bytes + 5000);
    EXPECT_EQ(HeaderBlocks(), blocks + 1);
    ZK_FREE(p);
    EXPECT_EQ(HeaderBytes(), bytes);
    EXPECT_EQ(HeaderBlocks(), blocks);
}

TEST_F(MemoryManagerTest, ZeroSizeRequestsGiveNull)
{
    EXPECT_EQ(MemoryManager_Alloc(0, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager_Alloc(0, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(ZK_ALLOC_ZEROED(0), nullptr);
    EXPECT_EQ(MemoryManager_AllocAligned(0, 64, __FILE__, __LINE__, true), nullptr);
    // Freeing null is allowed and does nothing. Later tests count on it when they free slots or
    // requests that never got a block.
    ZK_FREE(nullptr);

    const int32_t bytes = HeaderBytes();
    void* p = ZK_ALLOC(3000);
    ASSERT_NE(p, nullptr);
    // Reallocating to zero frees the block and returns null, so p must not be freed again. The
    // counter check that follows proves that the 3000 bytes were given back.
    EXPECT_EQ(ZK_REALLOC(p, 0), nullptr);
    EXPECT_EQ(HeaderBytes(), bytes);
}

TEST_F(MemoryManagerTest, IsAllocatedKnowsHeaderAndAlignedBlocksOnly)
{
    EXPECT_FALSE(MemoryManager_IsAllocated(nullptr));
    // A 24-byte request gets a bucket element, which has no header in front of it. A false answer
    // from IsAllocated therefore does not mean that the pointer is foreign to the allocator.
    void* element = ZK_ALLOC(24);
    void* header = ZK_ALLOC(2000);
    void* aligned = MemoryManager_AllocAligned(2000, 256, __FILE__, __LINE__, false);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(header, nullptr);
    ASSERT_NE(aligned, nullptr);
    EXPECT_FALSE(MemoryManager_IsAllocated(element));
    EXPECT_TRUE(MemoryManager_IsAllocated(header));
    EXPECT_TRUE(MemoryManager_IsAllocated(aligned));
    ZK_FREE(aligned);
    ZK_FREE(header);
    ZK_FREE(element);
}

// ---- Realloc --------------------------------------------------------------

TEST_F(MemoryManagerTest, ReallocToTheSameSizeKeepsTheBlock)
{
    void* header = ZK_ALLOC(1000);
    EXPECT_EQ(ZK_REALLOC(header, 1000), header);
    void* element = ZK_ALLOC(64);
    // The old size of a bucket block is known only as its element size. 64 equals the element size
    // of class 3, so the sizes match and the block stays where it is.
    EXPECT_EQ(ZK_REALLOC(element, 64), element);
    ZK_FREE(element);
    ZK_FREE(header);
}

TEST_F(MemoryManagerTest, ReallocLargerKeepsTheBytesAndZeroesTheRest)
{
    // Covers both kinds of block: 16 grows to 64 and moves from class 1 to class 3, while 600
    // grows to 2400 as a header block. 16 fills its element exactly. A 10-byte block would count
    // as 16 bytes old, and its last 6 bytes would be copied instead of zeroed.
    for (size_t oldSize : {size_t(16), size_t(600)})
    {
        unsigned char* p = static_cast<unsigned char*>(ZK_ALLOC(oldSize));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < oldSize; ++i)
            p[i] = static_cast<unsigned char>(i + 1);
        const size_t newSize = oldSize * 4;
        unsigned char* q = static_cast<unsigned char*>(ZK_REALLOC(p, newSize));
        ASSERT_NE(q, nullptr);
        EXPECT_NE(q, p);
        for (size_t i = 0; i < oldSize; ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i + 1));
        EXPECT_TRUE(AllZero(q + oldSize, newSize - oldSize));
        ZK_FREE(q);
    }
}

TEST_F(MemoryManagerTest, ReallocSmallerKeepsThePrefixAndAlwaysMoves)
{
    const int32_t bytes = HeaderBytes();
    char* p = static_cast<char*>(ZK_ALLOC(2000));
    std::strcpy(p, "engine");
    // A header block knows its exact size, 2000, and is still moved to a new block when it
    // shrinks. Callers must use the returned pointer even after making a block smaller.
    char* q = static_cast<char*>(ZK_REALLOC(p, 1000));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_STREQ(q, "engine");
    // Within one class the block still moves (the size is known only as the
    // element size).
    char* r = static_cast<char*>(ZK_REALLOC(q, 10));
    // 10 and 12 both belong to the 16-byte class. The old size counts as 16, which differs from
    // 12, so the block moves to another element of the same class.
    char* s = static_cast<char*>(ZK_REALLOC(r, 12));
    EXPECT_NE(s, r);
    EXPECT_STREQ(s, "engine");
    ZK_FREE(s);
    EXPECT_EQ(HeaderBytes(), bytes);
}

TEST_F(MemoryManagerTest, ReallocOfNullAllocatesZeroed)
{
    // With null as the old block, realloc acts as a clearing allocation: there are no old bytes to
    // keep, so all 300 are zero.
    void* p = ZK_REALLOC(nullptr, 300);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 300));
    ZK_FREE(p);
    EXPECT_EQ(ZK_REALLOC(nullptr, 0), nullptr);
}

TEST_F(MemoryManagerTest, ReallocOfAnAlignedBlockUsesItsVisibleSize)
{
    // The underlying request is 1000 + 255 bytes, which leaves room to move the start up to a
    // multiple of 256. Realloc may therefore copy up to 255 bytes beyond the 1000 visible ones.
    // Bytes 1000 to 1254 of the result depend on where the start fell, so the test leaves them
    // unchecked.
    unsigned char* p = static_cast<unsigned char*>(MemoryManager_AllocAligned(1000, 256, __FILE__, __LINE__, true));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 1000);
    unsigned char* q = static_cast<unsigned char*>(ZK_REALLOC(p, 3000));
    ASSERT_NE(q, nullptr);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(q[i], 0x5A);
    // The old size is what the underlying block holds from p on: at most
    // 1000 + 255 bytes. Everything after it is zero.
    EXPECT_TRUE(AllZero(q + 1255, 3000 - 1255));
    ZK_FREE(q);
}

TEST_F(MemoryManagerTest, ReallocInPlaceUpdatesThePointer)
{
    void* p = ZK_ALLOC(100);
    void* original = p;
    // The new address is both returned and written to p. The old address is dead from here on, and
    // original is kept only for the comparison.
    void* result = MemoryManager_ReallocInPlace(p, 4000, __FILE__, __LINE__);
    EXPECT_EQ(result, p);
    EXPECT_NE(p, original);
    // A failed reallocation keeps the old block in the variable.
    void* kept = p;
    // On failure the result is null but p still points to a live block, so a caller that looks
    // only at p would not notice the failure.
    EXPECT_EQ(MemoryManager_ReallocInPlace(p, kMemoryMaxRequest + 1, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(p, kept);
    // Size zero frees the block and sets p to null, which is why the test ends without a ZK_FREE.
    EXPECT_EQ(MemoryManager_ReallocInPlace(p, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(p, nullptr);
}

// ---- Aligned blocks -------------------------------------------------------

TEST_F(MemoryManagerTest, AlignedBlockServedByABucketNeedsNoMarker)
{
    const int32_t bytes = HeaderBytes();
    const int32_t blocks = HeaderBlocks();
    unsigned char* p = static_cast<unsigned char*>(MemoryManager_AllocAligned(100, 128, __FILE__, __LINE__, true));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
    EXPECT_TRUE(AllZero(p, 100));
    ZK_FREE(p);
    EXPECT_EQ(HeaderBytes(), bytes);
    EXPECT_EQ(HeaderBlocks(), blocks);
}

TEST_F(MemoryManagerTest, AlignedHeaderBlockCarriesAMarker)
{
    const int32_t bytes = HeaderBytes();
    const int32_t blocks = HeaderBlocks();
    // The alignments run from 16, which a plain header block already has, to 4096, where the start
    // will usually have to be moved up.
    for (size_t alignment : {size_t(16), size_t(64), size_t(128), size_t(4096)})
    {
        unsigned char* p =
            static_cast<unsigned char*>(MemoryManager_AllocAligned(1000, alignment, __FILE__, __LINE__, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        EXPECT_TRUE(AllZero(p, 1000));
        const uint32_t* words = reinterpret_cast<const uint32_t*>(p);
        // There are two valid layouts. If the block's own start is already aligned, its header
        // lies directly before p. Otherwise p was moved up, and the 8 bytes before it hold a
        // marker word and a word with a flag bit and an offset.
        if (!(words[-6] == kMemoryMagic1 && words[-5] == kMemoryMagic2))
        {
            EXPECT_EQ(words[-2], kMemoryAlignedMarker);
            EXPECT_NE(words[-1] & kMemoryAlignedFlag, 0u);
            // With the flag bit masked out, the rest is the distance p was moved. It is below the
            // alignment, since the next multiple is at most alignment - 1 bytes away.
            EXPECT_LT(words[-1] & ~kMemoryAlignedFlag, alignment);
        }
        EXPECT_EQ(HeaderBlocks(), blocks + 1);
        // The counter sees the padded request: with alignment 64 it grows by 1000 + 63 = 1063, and
        // with 4096 by 5095.
        EXPECT_EQ(HeaderBytes(), bytes + int32_t(1000 + alignment - 1));
        ZK_FREE(p);
        EXPECT_EQ(HeaderBytes(), bytes);
        EXPECT_EQ(HeaderBlocks(), blocks);
    }
}

TEST_F(MemoryManagerTest, AllocQuietReportsNothing)
{
    // The callback is a plain function pointer, so the lambda can capture nothing and counts in a
    // static. The static outlives the test and is set to zero again for repeated runs.
    static int calls = 0;
    calls = 0;
    MemoryManager_SetFailureCallback([](const char*, int) { ++calls; });
    EXPECT_EQ(MemoryManager_AllocQuiet(kMemoryMaxRequest + 1, __FILE__, __LINE__, false), nullptr);
    // The 63 bytes of alignment padding push a request of the largest size over the limit. An
    // aligned request that fails is as quiet as AllocQuiet, so the callback count stays zero.
    EXPECT_EQ(MemoryManager_AllocAligned(kMemoryMaxRequest, 64, __FILE__, __LINE__, false), nullptr);
    MemoryManager_SetFailureCallback(nullptr);
    EXPECT_EQ(calls, 0);
}

// ---- Failure path ---------------------------------------------------------

struct FailureRecord
{
    int calls = 0;
    int code = 0;
    // An owned copy of the message, so it can be compared after the callback has returned,
    // whatever buffer the text came from.
    std::string text;
};
// At namespace scope because the failure callbacks are lambdas without captures and have no user
// pointer through which to reach a local.
FailureRecord g_failure;

TEST_F(MemoryManagerTest, FailedAllocationCallsTheCallback)
{
    g_failure = FailureRecord{};
    MemoryManager_SetFailureCallback(
        [](const char* text, int code)
        {
            ++g_failure.calls;
            g_failure.code = code;
            g_failure.text = text;
        });
    EXPECT_EQ(MemoryManager_GetFailureCallback() != nullptr, true);
    const int32_t bytes = HeaderBytes();

    ::testing::internal::CaptureStdout();
    void* p = ZK_ALLOC(kMemoryMaxRequest + 1);
    const std::string report = ::testing::internal::GetCapturedStdout();
    // Removed before the checks, so that neither a failing check nor a later test runs with this
    // callback still set.
    MemoryManager_SetFailureCallback(nullptr);

    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(g_failure.calls, 1);
    EXPECT_EQ(g_failure.code, 1);
    // The number is the size requested, kMemoryMaxRequest + 1, which makes the limit itself
    // 4294967262.
    EXPECT_EQ(g_failure.text, "Memory allocation failed: Attempting to allocate 4294967263 bytes\n");
    EXPECT_NE(report.find("Total memory used = "), std::string::npos) << report;
    EXPECT_EQ(HeaderBytes(), bytes);
}

// The test mode fails requests from a size on, after letting a number of
// them through, on the bucket and the malloc paths alike, and reports each
// failure as an exhausted heap does.
TEST_F(MemoryManagerTest, TheFailingRequestModeRefusesLargeEnoughRequestsAfterTheAllowedOnes)
{
    // One run of the mode: the size from which requests fail, how many of those are let through
    // first, the requests in order, and for each whether it should be served.
    struct Case
    {
        const char* what;
        size_t minimum;
        int32_t allowed;
        std::vector<size_t> requests;
        std::vector<bool> served;
    };
    // In the third case 5000 and 16384 use up the two allowed requests, while 16 lies below the
    // minimum and uses none. The second 5000 is then refused, and so is 4096, because the minimum
    // itself counts as large enough.
    const Case cases[] = {
        {"below the minimum", 4096, 0, {16, 4095, 100}, {true, true, true}},
        {"from the minimum on", 4096, 0, {4096, 16, 70000}, {false, true, false}},
        {"after the allowed ones", 4096, 2, {5000, 16, 16384, 5000, 4096}, {true, true, true, false, false}},
        {"the size a bucket serves", 16384, 0, {16384, 512}, {false, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_failure = FailureRecord{};
        MemoryManager_SetFailureCallback([](const char*, int) { ++g_failure.calls; });
        ::testing::internal::CaptureStdout();
        // Nothing but the requests allocates while the mode is on.
        std::vector<void*> blocks(c.requests.size(), nullptr);
        // The blocks vector got its storage before this line. Its own allocation would otherwise
        // be judged by the mode and could use up an allowed request.
        MemoryManager_FailRequestsOfAtLeast(c.minimum, c.allowed);
        for (size_t i = 0; i < c.requests.size(); ++i)
            blocks[i] = ZK_ALLOC(c.requests[i]);
        MemoryManager_FailRequestsOfAtLeast(0, 0);
        // Repeats the last request of the case with the mode off. Where that request was refused,
        // as 70000 was in the second case, this shows that the refusal ended with the mode.
        void* after = ZK_ALLOC(c.requests.back());
        ::testing::internal::GetCapturedStdout();
        MemoryManager_SetFailureCallback(nullptr);

        int failures = 0;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ(blocks[i] != nullptr, c.served[i]) << "request " << i;
            failures += c.served[i] ? 0 : 1;
            ZK_FREE(blocks[i]);
        }
        // The callback runs once for each refused request and not at all for the served ones.
        EXPECT_EQ(g_failure.calls, failures);
        EXPECT_NE(after, nullptr) << "the mode ends when turned off";
        ZK_FREE(after);
    }
}

TEST_F(MemoryManagerTest, FailedAllocationWithoutCallbackIsSilent)
{
    MemoryManager_SetFailureCallback(nullptr);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ZK_ALLOC(kMemoryMaxRequest + 1), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(MemoryManagerTest, CallbackMayThrowWithNothingLocked)
{
    // The exception passes through the allocator's own code on its way to the caller, so no lock
    // may be held while the callback runs.
    MemoryManager_SetFailureCallback([](const char* text, int) { throw std::string(text); });
    void* p = ZK_ALLOC(10);
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(ZK_REALLOC(p, kMemoryMaxRequest + 5), std::string);
    ::testing::internal::GetCapturedStdout();
    MemoryManager_SetFailureCallback(nullptr);
    // The failed realloc left the old block alone, so it still belongs to the test and must be
    // freed here.
    ZK_FREE(p);
    // The mutex is free for another thread.
    bool allocated = false;
    // The check needs a second thread: a recursive mutex left locked would still let this thread
    // in, but would block the other one.
    Thread* thread = Thread_Create(
        [](Thread* t)
        {
            void* p = ZK_ALLOC(700);
            *static_cast<bool*>(t->argument) = p != nullptr;
            ZK_FREE(p);
        },
        &allocated, "alloc");
    ASSERT_NE(thread, nullptr);
    Thread_Stop(&thread);
    // The flag is a local that the other thread writes through its argument, so it is read only
    // once Thread_Stop has returned.
    EXPECT_TRUE(allocated);
}

// ---- Report ---------------------------------------------------------------

TEST_F(MemoryManagerTest, DumpMemoryHandsTotalUsedToTheCallback)
{
    // The dump passes a user pointer to its callback, so the results can go into a local here,
    // unlike with the failure callback.
    struct Seen
    {
        std::string key;
        uint64_t value = 0;
        int calls = 0;
    } seen;
    ::testing::internal::CaptureStdout();
    MemoryManager_DumpMemory(
        [](void* user, const char* key, uint64_t value)
        {
            Seen* s = static_cast<Seen*>(user);
            s->key = key;
            s->value = value;
            ++s->calls;
        },
        &seen);
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.key, "totalUsed");
    EXPECT_LE(seen.value, 0xFFFFFFFFull);
    char expected[128];
    // The same figure appears twice, in decimal and as at least eight hex digits: 4096 would read
    // "4096(0x00001000) bytes". The report must begin with this text.
    std::snprintf(expected, sizeof(expected), "Total memory used = %lld(0x%08llx) bytes", (long long)seen.value,
                  (unsigned long long)seen.value);
    EXPECT_EQ(report.rfind(expected, 0), 0u) << report;
    EXPECT_NE(report.find("MB\n"), std::string::npos);
}

// The report's figure follows the heap in every build, the sanitizer's too
// (whose heap the C library's own statistics do not see).
TEST_F(MemoryManagerTest, BytesInUseFollowAHeldBlock)
{
    constexpr uint64_t kBlock = 4u << 20;
    const uint64_t before = MemoryManager_GetBytesInUse();
    void* p = ZK_ALLOC(kBlock);
    ASSERT_NE(p, nullptr);
    const uint64_t held = MemoryManager_GetBytesInUse();
    ZK_FREE(p);
    const uint64_t after = MemoryManager_GetBytesInUse();
    // A lower bound and not an exact match, because the figure may also include overhead. The
    // check after it adds kBlock to the later reading instead of subtracting, so the unsigned
    // values cannot wrap.
    EXPECT_GE(held, before + kBlock);
    EXPECT_LE(after + kBlock, held);
}

// The allocator's own figure counts what it handed out: a bucket element by
// its class size, a larger block by its size.
TEST_F(MemoryManagerTest, AllocatorBytesInUseCountWhatIsHandedOut)
{
    struct Case
    {
        size_t request;
        uint64_t counted;
    };
    // 100 counts as its 128-byte element and 16384 as a whole element of class 7. 5000 and 1 MiB
    // have no class and count as requested.
    for (const Case& c : {Case{100, 128}, Case{16384, 16384}, Case{5000, 5000}, Case{1u << 20, 1u << 20}})
    {
        // A first element of a class may bring a page; the next ones do not.
        ZK_FREE(ZK_ALLOC(c.request));
        const uint64_t before = MemoryManager_GetAllocatorBytesInUse();
        void* p = ZK_ALLOC(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MemoryManager_GetAllocatorBytesInUse(), before + c.counted) << c.request;
        ZK_FREE(p);
        EXPECT_EQ(MemoryManager_GetAllocatorBytesInUse(), before) << c.request;
    }
}

TEST_F(MemoryManagerTest, BucketBytesFreeCountsFreeListsAndTheHook)
{
    void* p = ZK_ALLOC(200);
    // Read while p is out, so the free that follows must add exactly one element: 200 bytes sit in
    // a 256-byte one.
    const uint64_t held = MemoryManager_GetBucketBytesFree();
    ZK_FREE(p);
    EXPECT_EQ(MemoryManager_GetBucketBytesFree(), held + 256);
    // The hook's bytes, here 3 * 32768 = 98304, are added on top of the free lists. The hook is
    // global and is taken away again below so that it does not reach other tests.
    MemoryManager_SetExtraFreeBytesHook([]() -> uint64_t { return 3 * 32768; });
    EXPECT_EQ(MemoryManager_GetBucketBytesFree(), held + 256 + 3 * 32768);
    MemoryManager_SetExtraFreeBytesHook(nullptr);
}

// ---- C-style hooks and operator new ----------------------------------------

TEST_F(MemoryManagerTest, CStyleHooks)
{
    char* copy = zk_strdup("lh_table");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "lh_table");
    zk_free(copy);

    unsigned char* zeroed = static_cast<unsigned char*>(zk_calloc(7, 300));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_TRUE(AllZero(zeroed, 2100));
    // The block grows from 2100 to 4200 bytes. The first half is copied and was zero already, and
    // realloc zeroes the rest, so the whole block must read as zero.
    zeroed = static_cast<unsigned char*>(zk_realloc(zeroed, 4200));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_TRUE(AllZero(zeroed, 4200));
    zk_free(zeroed);

    void* small = zk_malloc(12);
    EXPECT_NE(small, nullptr);
    zk_free(small);
}

TEST_F(MemoryManagerTest, CallocProductThatDoesNotFitFails)
{
    static int calls = 0;
    calls = 0;
    MemoryManager_SetFailureCallback([](const char*, int) { ++calls; });
    ::testing::internal::CaptureStdout();
    // Overflows 64 bits: fails silently instead of wrapping to a small block.
    EXPECT_EQ(zk_calloc(SIZE_MAX / 2 + 2, 2), nullptr);
    // The product is exactly 2^64, which would wrap to 0. The one before it, (2^63 + 1) * 2, would
    // wrap to 2 and look like a tiny valid request.
    EXPECT_EQ(zk_calloc(size_t(1) << 32, size_t(1) << 32), nullptr);
    // Fits in 64 bits but not in a block: an ordinary reported failure.
    EXPECT_EQ(zk_calloc(size_t(1) << 20, size_t(1) << 20), nullptr);
    ::testing::internal::GetCapturedStdout();
    MemoryManager_SetFailureCallback(nullptr);
    // Only the third request, of 2^40 bytes, reaches the callback. The two overflowing products
    // are turned down without a report.
    EXPECT_EQ(calls, 1);
}

TEST_F(MemoryManagerTest, OperatorNewZeroFillsAndDeleteReturnsTheBlock)
{
    // Dirty an element of the 128 class, then take it again through new.
    unsigned char* dirty = static_cast<unsigned char*>(ZK_ALLOC(100));
    std::memset(dirty, 0xCD, 128);
    ZK_FREE(dirty);
    // Getting the dirtied element back proves that operator new draws on the same buckets, and
    // that the zeros are its own work and not those of fresh memory.
    void* p = ::operator new(100);
    EXPECT_EQ(p, dirty);
    EXPECT_TRUE(AllZero(p, 100));
    ::operator delete(p);

    const int32_t bytes = HeaderBytes();
    // 3000 ints make 12000 bytes, which no class takes, so the array is a header block and
    // IsAllocated recognises it.
    int* array = new int[3000];
    EXPECT_TRUE(AllZero(array, sizeof(int) * 3000));
    EXPECT_TRUE(MemoryManager_IsAllocated(array));
    delete[] array;
    EXPECT_EQ(HeaderBytes(), bytes);

    // C++ requires a non-null and distinct pointer for each zero-size new, so operator new cannot
    // simply pass on the null that MemoryManager_Alloc gives for size 0.
    void* none1 = ::operator new(0);
    void* none2 = ::operator new(0);
    EXPECT_NE(none1, nullptr);
    EXPECT_NE(none1, none2);
    ::operator delete(none1);
    ::operator delete(none2);

    // The same impossible size fails in the two ways C++ defines: null from the nothrow form and
    // std::bad_alloc from the ordinary one.
    void* nothrow = ::operator new(kMemoryMaxRequest + 1, std::nothrow);
    EXPECT_EQ(nothrow, nullptr);
    EXPECT_THROW((void)::operator new(kMemoryMaxRequest + 1), std::bad_alloc);
}

TEST_F(MemoryManagerTest, AlignedOperatorNew)
{
    // The alignment exceeds what plain operator new promises, so the compiler calls the aligned
    // forms of new and delete. The size is rounded up to a multiple of 256, from 3000 to 3072.
    struct alignas(256) Wide
    {
        unsigned char bytes[3000];
    };
    const int32_t bytes = HeaderBytes();
    Wide* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
    // Wide has no constructor that writes its bytes, so the zeros can only come from operator new.
    // The check also covers the 72 bytes of padding at the end.
    EXPECT_TRUE(AllZero(wide, sizeof(Wide)));
    delete wide;
    Wide* wides = new Wide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wides) % 256, 0u);
    delete[] wides;
    EXPECT_EQ(HeaderBytes(), bytes);
}

// Every clearing request of this thread counts its bytes, from a bucket or
// from malloc, and through new; an uncleared one counts nothing, and neither
// does a clearing request of another thread.
TEST_F(MemoryManagerTest, ThreadBytesClearedCountTheClearingRequestsOfThisThread)
{
    struct Case
    {
        const char* name;
        void* (*alloc)();
        void (*release)(void*);
        // The count follows the requested size and not the element size: 100 zeroed bytes count as
        // 100, although the bucket element holds 128.
        uint64_t cleared;
    };
    const auto free = [](void* p) { MemoryManager_Free(p); };
    const Case cases[] = {
        {"zeroed, from a bucket", [] { return ZK_ALLOC_ZEROED(100); }, free, 100},
        {"zeroed, from malloc", [] { return ZK_ALLOC_ZEROED(100000); }, free, 100000},
        {"cleared, aligned", [] { return MemoryManager_AllocAligned(70000, 64, __FILE__, __LINE__, true); }, free,
         70000},
        {"operator new", [] { return ::operator new(50000); }, [](void* p) { ::operator delete(p); }, 50000},
        {"not cleared, from malloc", [] { return ZK_ALLOC(100000); }, free, 0},
        {"not cleared, aligned", [] { return MemoryManager_AllocAligned(70000, 64, __FILE__, __LINE__, false); }, free,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Read after SCOPED_TRACE, which may allocate through the clearing operator new and would
        // otherwise be counted too.
        const uint64_t before = MemoryManager_ThreadBytesCleared();
        void* p = c.alloc();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MemoryManager_ThreadBytesCleared() - before, c.cleared);
        c.release(p);
    }
    std::thread other([] { MemoryManager_Free(ZK_ALLOC_ZEROED(100000)); }); // its start allocates here
    // Read after the thread has been created, because std::thread allocates its state in this
    // thread. From here to the second reading only the other thread clears memory.
    const uint64_t before = MemoryManager_ThreadBytesCleared();
    other.join();
    EXPECT_EQ(MemoryManager_ThreadBytesCleared(), before);
}

// ---- Unregistered pools ----------------------------------------------------

TEST_F(MemoryManagerTest, UnregisteredPoolOwnsOnlyItsPages)
{
    // Static, so its page survives when the test is repeated in one process. The counts below are
    // therefore taken relative to the used count at the start.
    static CBucket<16u, 1048576u, false> pool;
    const int32_t before = pool.UsedCount();
    void* a = pool.Alloc(true);
    void* b = pool.Alloc(false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.GetElementSize(), 16u);
    EXPECT_TRUE(AllZero(a, 16));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(pool.UsedCount(), before + 2);
    if (before == 0)
    {
        // 1048576 / 16 gives 65536 elements. One is never offered and two are out as a and b,
        // which leaves 65533.
        EXPECT_EQ(pool.FreeCount(), 1048576 / 16 - 3);
    }

    // A pointer from elsewhere is refused and changes nothing.
    void* foreign = ZK_ALLOC(16);
    const int32_t freeBefore = pool.FreeCount();
    EXPECT_FALSE(pool.Free(foreign));
    EXPECT_EQ(pool.FreeCount(), freeBefore);
    ZK_FREE(foreign);

    EXPECT_TRUE(pool.Free(a));
    EXPECT_TRUE(pool.Free(b));
    EXPECT_EQ(pool.UsedCount(), before);
    pool.Validate();
    // b was freed last, so it is the first to come back.
    EXPECT_EQ(pool.Alloc(false), b);
    EXPECT_TRUE(pool.Free(b));
}

TEST_F(MemoryManagerTest, LargeUnregisteredPoolPagesAreTracked)
{
    static CBucket<32768u, 1048576u, false> pool;
    // The pool lives as long as the process and keeps its pages: what an
    // earlier run left free is taken first, so that the request below makes
    // a page.
    std::vector<void*> taken;
    // The vector grows through operator new, which does not touch this pool but does change the
    // total. That is why the byte reading is taken only after the loop.
    while (pool.FreeCount() > 0)
        taken.push_back(pool.Alloc(false));
    const int32_t bytes = MemoryManager_GetTotalAllocated();
    void* p = pool.Alloc(true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32768, 0u);
    EXPECT_TRUE(AllZero(p, 32768));
    // 1048576 / 32768 gives 32 elements. One is never offered and one is out, which leaves 30.
    EXPECT_EQ(pool.FreeCount(), 1048576 / 32768 - 2);
    // A pool outside the eight classes still takes its pages from the tracked allocator, by the
    // same sum as PageBlockBytes(): 1048576 + 32768 + 16 bytes in a 64-bit build.
    EXPECT_EQ(MemoryManager_GetTotalAllocated(), bytes + int32_t(1048576 + 32768 + kPageHeaderBytes));
    EXPECT_TRUE(pool.Free(p));
    for (void* element : taken)
        EXPECT_TRUE(pool.Free(element));
}

// ---- Stopping the process ----------------------------------------------------

using MemoryManagerDeathTest = MemoryManagerTest;

TEST_F(MemoryManagerDeathTest, ReallocOfAForeignPointerStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A pointer inside an ordinary malloc block: the words before it belong
    // to that block, and none of them is a header or a marker.
    unsigned char* foreign = static_cast<unsigned char*>(std::calloc(256, 1));
    // EXPECT_DEATH matches only what the child writes to stderr, so the child first points stdout
    // there to have the allocator's message seen. The words before foreign + 64 are zero from
    // calloc and still inside the block, so reading them is valid.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            MemoryManager_Realloc(foreign + 64, 500, __FILE__, __LINE__);
        },
        "Why are we reallocing a block that we didn't alloc\\?!");
    std::free(foreign);
}

TEST_F(MemoryManagerDeathTest, CorruptFreeListStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static CBucket<16u, 1048576u, false> pool;
    void* a = pool.Alloc(false);
    ASSERT_NE(a, nullptr);
    // Once freed, the first bytes of the element are the list's link to the next free element, and
    // that is what the child overwrites.
    ASSERT_TRUE(pool.Free(a));
    // Readable memory outside the pool's pages, so the damaged link is a valid address that simply
    // does not belong to the pool. Only the child writes it, and the parent's free list stays
    // whole.
    static unsigned char stray[16];
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            *static_cast<void**>(a) = stray;
            pool.Validate();
        },
        "Heap corruption");
}

// ---- Threads ---------------------------------------------------------------

struct StressArgument
{
    // Picks the thread's sequence of slots and sizes and also goes into its fill bytes.
    unsigned seed;
    // Written by the thread and read by the test only after the join, so it needs no lock.
    bool ok;
};

// Each round picks a slot. An occupied slot has its bytes checked and is freed, and an empty one
// gets a new filled block. A block handed to two owners at once would show up as a wrong byte.
void StressThread(Thread* thread)
{
    StressArgument* argument = static_cast<StressArgument*>(thread->argument);
    constexpr int kSlots = 64;
    constexpr int kRounds = 20000;
    unsigned char* slots[kSlots] = {};
    size_t sizes[kSlots] = {};
    unsigned state = argument->seed;
    argument->ok = true;
    for (int round = 0; round < kRounds; ++round)
    {
        // A linear congruential step on an unsigned value, where overflow wraps by definition. The
        // low bits of such a sequence repeat quickly, so the slot and the size are taken from
        // higher bits.
        state = state * 1103515245u + 12345u;
        const int slot = int((state >> 8) % kSlots);
        if (slots[slot] != nullptr)
        {
            // The byte depends on the slot and the seed. The low bytes of the four seeds are 1,
            // 240, 223 and 206, so the same slot has a different tag in each thread.
            const unsigned char tag = static_cast<unsigned char>(slot ^ argument->seed);
            for (size_t i = 0; i < sizes[slot]; ++i)
                if (slots[slot][i] != tag)
                    argument->ok = false;
            ZK_FREE(slots[slot]);
            slots[slot] = nullptr;
            continue;
        }
        // The sizes reach all eight classes, with 1 and 8 both in class 0, and 700, 4000 and 20000
        // go to malloc.
        static const size_t kSizes[] = {1, 8, 12, 30, 64, 100, 200, 500, 700, 4000, 16384, 20000};
        const size_t size = kSizes[(state >> 16) % (sizeof(kSizes) / sizeof(kSizes[0]))];
        unsigned char* p = static_cast<unsigned char*>(ZK_ALLOC(size));
        if (p == nullptr)
        {
            argument->ok = false;
            continue;
        }
        std::memset(p, static_cast<unsigned char>(slot ^ argument->seed), size);
        slots[slot] = p;
        sizes[slot] = size;
    }
    // Returns what is still held after the last round. Empty slots are null, which ZK_FREE
    // accepts.
    for (int slot = 0; slot < kSlots; ++slot)
        ZK_FREE(slots[slot]);
}

TEST_F(MemoryManagerTest, ThreadsAllocateAndFreeConcurrently)
{
    constexpr int kThreads = 4;
    const int32_t bytes = HeaderBytes();
    const int32_t blocks = HeaderBlocks();
    MemoryBucketInfo before[kMemoryBucketClasses];
    for (int i = 0; i < kMemoryBucketClasses; ++i)
        before[i] = MemoryManager_GetBucketInfo(i);
    StressArgument arguments[kThreads];
    Thread threads[kThreads] = {};
    for (int i = 0; i < kThreads; ++i)
    {
        // The seeds are 1, 7920, 15839 and 23758. ok starts as false, so a thread whose function
        // never ran would fail the check below.
        arguments[i] = StressArgument{unsigned(i * 7919 + 1), false};
        ASSERT_EQ(Thread_Start(&threads[i], StressThread, &arguments[i], "stress"), 1);
    }
    // The threads use the arguments and Thread objects on this stack, so all of them are joined
    // before any result is read.
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(Thread_Join(&threads[i]), 0);
    for (int i = 0; i < kThreads; ++i)
        EXPECT_TRUE(arguments[i].ok) << "thread " << i;
    // Everything was returned; only new pages may stay.
    for (int i = 0; i < kMemoryBucketClasses; ++i)
        EXPECT_EQ(MemoryManager_GetBucketInfo(i).used, before[i].used) << "class " << i;
    EXPECT_EQ(HeaderBlocks(), blocks);
    EXPECT_EQ(HeaderBytes(), bytes);
    MemoryManager_ValidateBuckets();
}

TEST_F(MemoryManagerTest, CopyTextMakesAnOwnedEngineBlock)
{
    // Null stays null, whereas an empty text gets a block of its own, since its terminator still
    // needs a byte.
    EXPECT_EQ(MemoryManager_CopyText(nullptr), nullptr);
    for (const char* text : {"", "layer name", "caf\xc3\xa9"})
    {
        char* copy = MemoryManager_CopyText(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_STREQ(copy, text);
        // The copy belongs to the caller and goes back through the engine's own free, not through
        // std::free.
        ZK_FREE(copy);
    }
}

} // namespace

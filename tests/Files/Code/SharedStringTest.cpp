/*
 * Checks the reference-counted string record behind RValue, the char* string helpers and the
 * scratch allocator. The string tests create a record with RValue_SetString or RValue_InitString,
 * share it through RValue_Assign and give it back with RValue_DropRef, reading m_RefCount in
 * between to see who still holds it. Each of them has to balance the references it takes. The
 * Scratch tests work on one shared area, so they reset it before their first request and again at
 * the end.
 */
#include "Files/Code/SharedString.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST(SharedString, NullTextMakesRecordWithNullTextAndZeroLength)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, nullptr);
    ASSERT_EQ(RValue_Kind(&v), uint32_t(kRValueString));
    ASSERT_NE(v.pString, nullptr);
    EXPECT_EQ(v.pString->m_pText, nullptr);
    EXPECT_EQ(v.pString->m_Length, 0);
    EXPECT_EQ(v.pString->m_RefCount.load(), 1);
    EXPECT_STREQ(RValue_StringText(&v), "");
    RValue_DropRef(&v);
}

TEST(SharedString, RecordOwnsACopyWithItsLength)
{
    char text[] = "hello";
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, text);
    text[0] = 'j';
    EXPECT_STREQ(v.pString->m_pText, "hello");
    EXPECT_EQ(v.pString->m_Length, 5);
    RValue_DropRef(&v);
}

TEST(SharedString, SetStringReleasesOldReferenceAndClearsFlags)
{
    RValue a = RValue_MakeUndefined();
    RValue_SetString(&a, "one");
    RValue b = RValue_MakeUndefined();
    RValue_Assign(&b, &a);
    SharedString* record = a.pString;
    // Non-zero flags on the target, so the check below shows that RValue_SetString clears them.
    b.flags = 0x7;
    RValue_SetString(&b, "two");
    // The record was shared by a and b, so its count was 2; setting b to "two" gives back one
    // reference and a keeps the other.
    EXPECT_EQ(record->m_RefCount.load(), 1);
    EXPECT_EQ(b.flags, 0u);
    EXPECT_STREQ(RValue_StringText(&b), "two");
    RValue_DropRef(&a);
    RValue_DropRef(&b);
}

TEST(SharedString, SetStringFromItsOwnText)
{
    RValue a = RValue_MakeUndefined();
    RValue_SetString(&a, "self");
    RValue_SetString(&a, a.pString->m_pText); // the old record dies during the call
    EXPECT_STREQ(RValue_StringText(&a), "self");
    RValue_DropRef(&a);
}

TEST(SharedString, InitStringLeavesFlags)
{
    RValue v;
    v.flags = 0x5;
    v.kind = 12345; // garbage: must not be released
    v.v64 = 0x1234;
    RValue_InitString(&v, "fresh");
    EXPECT_EQ(v.flags, 0x5u);
    EXPECT_EQ(RValue_Kind(&v), uint32_t(kRValueString));
    RValue_DropRef(&v);
}

TEST(SharedString, TwoCopiesThreeReleasesFreeOnce)
{
    RValue a = RValue_MakeUndefined();
    RValue_SetString(&a, "count");
    RValue b = RValue_MakeUndefined();
    RValue c = RValue_MakeUndefined();
    RValue_Assign(&b, &a);
    RValue_Assign(&c, &b);
    SharedString* record = a.pString;
    // One reference from RValue_SetString and one from each RValue_Assign make 3. Copying c from b
    // instead of from a still reaches the same record.
    EXPECT_EQ(record->m_RefCount.load(), 3);
    RValue_DropRef(&a);
    RValue_DropRef(&b);
    EXPECT_EQ(record->m_RefCount.load(), 1);
    EXPECT_STREQ(RValue_StringText(&c), "count");
    RValue_DropRef(&c); // frees; a second free would be an ASan report
}

TEST(SharedString, ConcurrentReleasesAgainstIncrements)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    RValue owner = RValue_MakeUndefined();
    RValue_SetString(&owner, "threads");
    // Sized once to 4 * 2000 = 8000 elements before the threads start. Thread t works only on
    // elements t * 2000 up to t * 2000 + 1999, so the reference count is the only thing the
    // threads contend for.
    std::vector<RValue> copies(kThreads * kPerThread, RValue_MakeUndefined());
    for (auto& copy : copies)
        RValue_Assign(&copy, &owner);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&copies, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    RValue_DropRef(&copies[size_t(t * kPerThread + i)]);
            });
    // The main thread keeps taking and dropping references meanwhile.
    RValue extra = RValue_MakeUndefined();
    for (int i = 0; i < kPerThread; ++i)
    {
        RValue_Assign(&extra, &owner);
        RValue_DropRef(&extra);
        // Starts the next round from a plain undefined value, whatever the release left in the
        // variable.
        extra = RValue_MakeUndefined();
    }
    for (auto& thread : threads)
        thread.join();
    // Read only after the joins. 8000 copies were taken and 8000 dropped, and each round of the
    // main loop adds one and removes one, so only the owner's reference is left.
    EXPECT_EQ(owner.pString->m_RefCount.load(), 1);
    RValue_DropRef(&owner);
}

TEST(StringHelpers, DuplicateAndConcat)
{
    EXPECT_EQ(String_Duplicate(nullptr), nullptr);
    // Two null inputs give null, whereas two empty strings give an allocated empty string, as the
    // last table row shows.
    EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
    const struct
    {
        const char* first;
        const char* second;
        const char* expected;
    } cases[] = {{"ab", "cd", "abcd"}, {nullptr, "cd", "cd"}, {"ab", nullptr, "ab"}, {"", "", ""}};
    for (const auto& c : cases)
    {
        char* text = String_Concat(c.first, c.second);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.expected);
        // The result must be separate memory even when the other input is null, because it is
        // freed below while the inputs are literals.
        EXPECT_NE(text, c.first);
        EXPECT_NE(text, c.second);
        Code_MemFree(text);
    }
    char* copy = String_Duplicate("dup");
    EXPECT_STREQ(copy, "dup");
    Code_MemFree(copy);
}

TEST(Scratch, EarlierTextsStayInPlaceWhenTheAreaGrows)
{
    Scratch_Reset();
    std::vector<std::pair<char*, std::string>> handed;
    for (int i = 0; i < 200; ++i)
    {
        // The padding varies the request size. For i = 38 it is one 'x', which gives 15 characters
        // and a request of 16 bytes with the terminator.
        std::string text = "text number " + std::to_string(i) + std::string(size_t(i % 37), 'x');
        auto* p = static_cast<char*>(Scratch_Alloc(text.size() + 1));
        ASSERT_NE(p, nullptr);
        memcpy(p, text.c_str(), text.size() + 1);
        handed.emplace_back(p, text);
    }
    // One request far larger than everything so far forces a growth.
    auto* big = static_cast<char*>(Scratch_Alloc(1 << 16));
    ASSERT_NE(big, nullptr);
    memset(big, 'b', 1 << 16);
    for (const auto& [p, text] : handed)
        EXPECT_STREQ(p, text.c_str());
    Scratch_Reset();
}

TEST(Scratch, HandsOutAlignedDisjointRangesAndRewinds)
{
    // One large request first, so the rest fits in one block.
    Scratch_Reset();
    ASSERT_NE(Scratch_Alloc(1024), nullptr);
    Scratch_Reset();
    auto* a = static_cast<uint8_t*>(Scratch_Alloc(3));
    auto* b = static_cast<uint8_t*>(Scratch_Alloc(16));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    // Aligned starts that are at least 3 bytes apart are in fact at least 16 apart, so the two
    // ranges cannot overlap.
    EXPECT_GE(b, a + 3);
    Scratch_Reset();
    auto* c = static_cast<uint8_t*>(Scratch_Alloc(3));
    EXPECT_EQ(c, a); // the same block, from its start again
    Scratch_Reset();
}

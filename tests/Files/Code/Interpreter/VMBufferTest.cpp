// Byte-code buffers: the writer's growth and typed appends, the debug
// position table's search, and which buffers free their bytes.
#include "Files/Code/VM.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Takes the bytes written so far, not the capacity. Copying with memcpy avoids reading the byte
// buffer through a pointer of another type.
std::vector<uint32_t> WordsOf(const VMWriteBuffer& writer)
{
    std::vector<uint32_t> words(size_t(writer.Size()) / 4);
    std::memcpy(words.data(), writer.code, words.size() * 4);
    return words;
}

TEST(VMWriteBufferTest, GrowsByDoublingAndKeepsWhatWasWritten)
{
    // Capacity doubles until the next append fits. Three appends need 24 bytes, so 8 grows to 16
    // and then 32; a capacity of 1 goes through 2 and 4 to reach 8 for a single append.
    struct Case
    {
        int32_t capacity;
        int32_t eightByteAppends;
        int32_t expectedCapacity;
    } cases[] = {
        {8, 1, 8}, {8, 2, 16}, {8, 3, 32}, {8, 5, 64}, {12, 2, 24}, {1, 1, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.capacity << " with " << c.eightByteAppends << " appends");
        VMWriteBuffer writer(c.capacity);
        // The two halves differ from each other and from one append to the next, so swapped halves
        // or bytes lost while growing would show. The first value has 1 in the high word and 100
        // in the low one.
        for (int32_t i = 0; i < c.eightByteAppends; ++i)
            writer.WriteInt64(int64_t(i + 1) << 32 | uint32_t(i + 100));
        EXPECT_EQ(writer.length, c.expectedCapacity);
        ASSERT_EQ(writer.Size(), c.eightByteAppends * 8);
        const std::vector<uint32_t> words = WordsOf(writer);
        for (int32_t i = 0; i < c.eightByteAppends; ++i)
        {
            EXPECT_EQ(words[size_t(i) * 2], uint32_t(i + 100)) << "low word first";
            EXPECT_EQ(words[size_t(i) * 2 + 1], uint32_t(i + 1));
        }
    }
}

TEST(VMWriteBufferTest, TypedAppendsStoreTheirBytesInOrder)
{
    VMWriteBuffer writer(4);
    writer.Write4(0x8402FFFFu);
    writer.WriteWords(3, 1u, 2u, 3u);
    writer.WriteInt(int32_t(-2));
    writer.WriteInt(uint32_t(7));
    writer.WriteFloat(1.5f);
    writer.WriteDouble(-0.25);
    writer.Write8(0x1122334455667788ull);

    const std::vector<uint32_t> words = WordsOf(writer);
    // 1 + 3 + 2 single words, one for the float and two each for the double and the 64-bit value
    // make 11.
    ASSERT_EQ(words.size(), 11u);
    EXPECT_EQ(words[0], 0x8402FFFFu);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[3], 3u);
    EXPECT_EQ(words[4], 0xFFFFFFFEu);
    EXPECT_EQ(words[5], 7u);
    float f;
    std::memcpy(&f, &words[6], 4);
    EXPECT_EQ(f, 1.5f);
    double d;
    std::memcpy(&d, &words[7], 8);
    EXPECT_EQ(d, -0.25);
    EXPECT_EQ(words[9], 0x55667788u);
    EXPECT_EQ(words[10], 0x11223344u);
    // The 44 bytes written do not fit in 32, so the capacity doubles from 4 up to 64.
    EXPECT_EQ(writer.length, 64);
}

TEST(VMSourcePositionTest, TheLastPairNotAfterThePositionAnswers)
{
    // In ascending order of position, as the search expects. Position 11 still belongs to the pair
    // at 0, 12 starts the next one, and -4 lies before them all.
    const VMSourcePair pairs[] = {{0, 5}, {12, 17}, {40, 33}};
    std::vector<uint8_t> bytes(sizeof(pairs));
    std::memcpy(bytes.data(), pairs, sizeof(pairs));
    VMBuffer table(int32_t(bytes.size()), 0, 0, nullptr);
    table.code = bytes.data();

    struct Case
    {
        int32_t position;
        int32_t expectedSource; // -1: no pair
    } cases[] = {{-4, -1}, {0, 5}, {11, 5}, {12, 17}, {39, 17}, {40, 33}, {400, 33}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        const VMSourcePair* pair = VM_FindSourcePosition(&table, c.position);
        if (c.expectedSource < 0)
            EXPECT_EQ(pair, nullptr);
        else
        {
            ASSERT_NE(pair, nullptr);
            EXPECT_EQ(pair->sourceOffset, c.expectedSource);
        }
    }
    table.code = nullptr; // the bytes are the test's

    VMBuffer empty;
    EXPECT_EQ(VM_FindSourcePosition(&empty, 0), nullptr);
    EXPECT_EQ(VM_FindSourcePosition(nullptr, 0), nullptr);
}

// Bytes inside the game-data image stay; bytes outside belong to the
// buffer (ASan reports a leak or a double free otherwise).
TEST(VMBufferTest, OnlyBytesOutsideTheImageAreFreedWithTheBuffer)
{
    // Static, so the lambda below can use it without capturing anything.
    static uint8_t s_image[16] = {};
    // The services are global, so the whole table is saved and put back for later tests.
    const VMServices saved = VM_Services();
    VM_Services().inImage = [](const void* pointer)
    {
        const auto* at = static_cast<const uint8_t*>(pointer);
        return at >= s_image && at < s_image + sizeof(s_image);
    };
    {
        // The inner scope destroys both buffers while the test's inImage is still installed;
        // restoring the services first would let the destructors ask a different one.
        VMBuffer inImage(8, 0, 0, s_image + 4);
        VMBuffer owned(8, 0, 0, new uint8_t[8]());
        EXPECT_EQ(inImage.code, s_image + 4);
    }
    VM_Services() = saved;
}

} // namespace

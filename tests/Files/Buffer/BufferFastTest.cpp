/*
 * Drives Buffer_Fast directly, without the index table, to pin down that single values pass only
 * as unsigned bytes, the size is fixed and alignment doesn't move the position. The helpers wrap
 * numbers as reals for Write and insist on a real back from Read and Peek. The tests then compare
 * codes, position, used size and raw bytes, so a refused call is seen to change nothing.
 */
#include "BufferTestSupport.h"

#include "Files/Buffer/BufferFast.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

namespace
{

int WriteNumber(IBuffer& b, int type, double x)
{
    Value v(RValue_MakeReal(x));
    return b.Write(type, &v.v);
}

// A read's answer and its result, which must be a real.
double ReadReal(IBuffer& b, int type, int* code)
{
    Value result;
    *code = b.Read(type, &result.v);
    // Holds for failed reads too: a refusal must store a real and not leave the undefined value
    // that result starts with.
    EXPECT_EQ(RValue_Kind(&result.v), kRValueReal);
    return result.v.val;
}

double PeekReal(IBuffer& b, int offset, int type)
{
    Value result;
    b.Peek(offset, type, &result.v);
    EXPECT_EQ(RValue_Kind(&result.v), kRValueReal);
    return result.v.val;
}

TEST(BufferFast, WriteStoresTheLowByteOfU8Only)
{
    Buffer_Fast b(4, 1);
    EXPECT_EQ(b.m_Type, kBufferFast);
    EXPECT_EQ(WriteNumber(b, kBufferU8, 300), kBufferOk);
    EXPECT_EQ(WriteNumber(b, kBufferU8, -1), kBufferOk);
    // 300 is 0x12C, whose low byte 0x2C is 44; -1 keeps its low eight bits, 255.
    EXPECT_EQ(BufferBytes(b, 0, 2), (std::vector<uint8_t>{44, 255}));
    for (int type : std::initializer_list<int>{kBufferS8, kBufferU16, kBufferF64, kBufferString, kBufferText, 0, 99})
        EXPECT_EQ(WriteNumber(b, type, 5), kBufferNotOffered) << type;
    EXPECT_EQ(b.m_Position, 2);
    EXPECT_EQ(b.m_UsedSize, 2);
    EXPECT_EQ(BufferBytes(b, 2, 2), (std::vector<uint8_t>{0, 0}));
}

TEST(BufferFast, WritesStopAtTheSizeWithoutGrowingOrWrapping)
{
    Buffer_Fast b(2, 1);
    EXPECT_EQ(WriteNumber(b, kBufferU8, 1), kBufferOk);
    EXPECT_EQ(WriteNumber(b, kBufferU8, 2), kBufferOk);
    // Wrapping would put the 3 over the first byte, and growing would raise m_Size.
    EXPECT_EQ(WriteNumber(b, kBufferU8, 3), kBufferNoRoom);
    EXPECT_EQ(b.m_Position, 2);
    EXPECT_EQ(b.m_Size, 2);
    EXPECT_EQ(BufferBytes(b, 0, 2), (std::vector<uint8_t>{1, 2}));
}

TEST(BufferFast, AlignmentIsKeptButNeverUsed)
{
    Buffer_Fast b(16, 8);
    EXPECT_EQ(b.m_Alignment, 8);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WriteNumber(b, kBufferU8, 10 + i), kBufferOk);
    // If alignment were applied, the second byte would land at offset 8.
    EXPECT_EQ(BufferBytes(b, 0, 4), (std::vector<uint8_t>{10, 11, 12, 0}));
    EXPECT_EQ(b.m_Position, 3);
}

TEST(BufferFast, ReadGivesRealsAndZeroWhenItFails)
{
    Buffer_Fast b(2, 1);
    SetBytes(b, 0, {200, 7});
    int code = 0;
    EXPECT_EQ(ReadReal(b, kBufferU8, &code), 200.0);
    EXPECT_EQ(code, kBufferOk);
    // A refused type consumes nothing, so the next byte read still finds the 7 at offset 1.
    EXPECT_EQ(ReadReal(b, kBufferU16, &code), 0.0);
    EXPECT_EQ(code, kBufferNotOffered);
    EXPECT_EQ(ReadReal(b, kBufferU8, &code), 7.0);
    EXPECT_EQ(ReadReal(b, kBufferU8, &code), 0.0);
    EXPECT_EQ(code, kBufferNoRoom);
    EXPECT_EQ(b.m_Position, 2);
}

TEST(BufferFast, PeekAndPokeStayInsideTheSize)
{
    Buffer_Fast b(4, 1);
    SetBytes(b, 0, {1, 2, 3, 4});
    EXPECT_EQ(PeekReal(b, 3, kBufferU8), 4.0);
    EXPECT_EQ(PeekReal(b, -1, kBufferU8), 0.0);
    EXPECT_EQ(PeekReal(b, 4, kBufferU8), 0.0);
    EXPECT_EQ(PeekReal(b, 0, kBufferU16), 0.0);

    // 513 is 0x201, so an accepted poke stores 1.
    Value v(RValue_MakeReal(513));
    b.Poke(2, kBufferU8, &v.v);
    // Offset 2 plus one byte gives 3; the later poke at 0 must not lower it.
    EXPECT_EQ(b.m_UsedSize, 3);
    b.Poke(0, kBufferU8, &v.v);
    EXPECT_EQ(b.m_UsedSize, 3);
    b.Poke(4, kBufferU8, &v.v);
    b.Poke(-1, kBufferU8, &v.v);
    b.Poke(1, kBufferU16, &v.v);
    EXPECT_EQ(BufferBytes(b, 0, 4), (std::vector<uint8_t>{1, 2, 1, 4}));
    EXPECT_EQ(b.m_Position, 0);
}

TEST(BufferFast, TextsGoThroughTheByteOnlyOperations)
{
    Buffer_Fast b(8, 1);
    EXPECT_EQ(b.WriteString("ab"), kBufferNotOffered);
    EXPECT_EQ(b.m_Position, 0);
    EXPECT_EQ(b.ReadString(), nullptr);
}

TEST(BufferFast, InheritedBlockOperationsTreatItAsFixed)
{
    Buffer_Fast b(4, 1);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    // Refused whole: the next write ends at position 3, so this one stored nothing.
    EXPECT_EQ(b.WriteBytes(kBufferU8, bytes, 6), kBufferNoRoom);
    EXPECT_EQ(b.WriteBytes(kBufferU8, bytes, 3), kBufferOk);
    EXPECT_EQ(b.m_Position, 3);
    EXPECT_EQ(b.WriteBlock(bytes, 1, 6), 1);
    EXPECT_EQ(b.m_Size, 4);

    Buffer_Standard source(6, kBufferFixed, 1);
    SetBytes(source, 0, {9, 9, 9, 9, 9, 9});
    // Only two of the six bytes fit from offset 2; the rest are dropped.
    source.CopyTo(0, 6, &b, 2);
    EXPECT_EQ(b.m_Size, 4);
    EXPECT_EQ(BufferBytes(b, 0, 4), (std::vector<uint8_t>{1, 2, 9, 9}));
}

} // namespace

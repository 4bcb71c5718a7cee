/*
 * Checks typed access to Buffer_Standard, from creation and borrowed memory to writes, reads,
 * seeks, resizes and the string helpers. The small writers put a number or text in a Value and
 * pass it to Write, which works at m_Position, while Peek and Poke take an offset and leave the
 * position alone. Tests then look at the raw bytes and at the position, used size and wrap offset
 * that the calls share. Reading back what was written needs a Seek to the start first. Many tests
 * run a table of cases, where a fresh buffer or a reset position keeps one case from affecting the
 * next.
 */
#include "BufferTestSupport.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using Bytes = std::vector<uint8_t>;

// The number goes in as a real for integer types too, so Write has to convert it; the round-trip
// table below relies on that.
int WriteNumber(IBuffer& b, int type, double x)
{
    Value v(RValue_MakeReal(x));
    return b.Write(type, &v.v);
}

int WriteText(IBuffer& b, int type, const char* text)
{
    Value v(text);
    return b.Write(type, &v.v);
}

} // namespace

TEST(BufferCreate, AlignmentIsTheNextPowerOfTwoUpTo1024)
{
    // Requests below 1 become 1, others round up to a power of two, and 5000 stops at the cap of
    // 1024.
    const struct
    {
        int request;
        int expected;
    } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1000, 1024}, {1024, 1024}, {5000, 1024}};
    for (const auto& c : cases)
    {
        Buffer_Standard b(10, kBufferFixed, c.request);
        EXPECT_EQ(b.m_Alignment, c.expected) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % uintptr_t(c.expected), 0u);
        // The block is larger than the buffer by the alignment, which leaves room to move m_pData
        // up to an aligned address. With alignment 1 that is still one spare byte.
        EXPECT_EQ(b.m_BlockSize, 10 + c.expected);
        EXPECT_LE(b.m_pData + b.m_Size, b.m_pBlock + b.m_BlockSize);
    }
}

TEST(BufferCreate, StartsZeroFilledAndEmpty)
{
    Buffer_Standard b(16, kBufferWrap, 4);
    EXPECT_EQ(BufferBytes(b, 0, 16), Bytes(16, 0));
    EXPECT_EQ(b.m_Size, 16);
    EXPECT_EQ(b.m_Type, kBufferWrap);
    EXPECT_EQ(b.m_Position, 0);
    EXPECT_EQ(b.m_UsedSize, 0);
    EXPECT_EQ(b.m_WrapOffset, 0);
    EXPECT_EQ(b.m_InUse, 0);
    EXPECT_TRUE(b.m_OwnsBlock);
    EXPECT_EQ(RValue_Kind(&b.m_Scratch), uint32_t(kRValueReal));

    // A default buffer has no block at all. It is a grow buffer, so its first write allocates one.
    Buffer_Standard empty;
    EXPECT_EQ(empty.m_Size, 0);
    EXPECT_EQ(empty.m_pBlock, nullptr);
    EXPECT_EQ(empty.m_Type, kBufferGrow);
    EXPECT_EQ(empty.m_Alignment, 1);
    EXPECT_EQ(WriteNumber(empty, kBufferU32, 7), kBufferOk);
    EXPECT_EQ(empty.m_Size, 4);

    Buffer_Standard negative(-3, kBufferFixed, 1);
    EXPECT_EQ(negative.m_Size, 0);
}

TEST(BufferWrapMemory, UsesTheMemoryUnroundedAndFreesItOnlyWhenOwned)
{
    uint8_t stack[7] = {1, 2, 3, 4, 5, 6, 7};
    {
        Buffer_Standard b;
        // The pointer is used as given even if it is not a multiple of 8. The alignment is
        // recorded all the same.
        b.WrapMemory(stack + 1, 6, kBufferFixed, 8, false);
        EXPECT_EQ(b.m_pData, stack + 1);
        EXPECT_EQ(b.m_Alignment, 8);
        Value r;
        b.Peek(0, kBufferU8, &r.v);
        EXPECT_EQ(r.v.v32, 2);
        // Resizing takes a block of its own and leaves the handed-in memory alone.
        b.Resize(10);
        EXPECT_NE(b.m_pData, stack + 1);
        EXPECT_EQ(BufferBytes(b, 0, 6), Bytes({2, 3, 4, 5, 6, 7}));
        // The flag has turned from false to true, so the destructor frees the new block and not
        // the array.
        EXPECT_TRUE(b.m_OwnsBlock);
    } // freeing the stack array would be an ASan report
    EXPECT_EQ(stack[0], 1);

    // Ownership passes to the buffer, so the memory has to come from the ZK allocator and must not
    // be freed here.
    auto* owned = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(32));
    Buffer_Standard b;
    b.WrapMemory(owned, 32, kBufferGrow, 1, true); // the destructor frees it (no leak report)
    EXPECT_EQ(b.m_Size, 32);
}

TEST(BufferWrite, GrowBufferDoublesFromFour)
{
    // Size 0 starts at 4, and the size then doubles until the end of the write fits. A U64 in 3
    // bytes gives 3, 6, 12; one byte at 40 needs 41 and gives 5, 10, 20, 40, 80. The result is
    // therefore not always a power of two.
    const struct
    {
        int size;
        int position;
        int type;
        const char* text; // null: the number 1
        int expectedSize;
    } cases[] = {
        {0, 0, kBufferU32, nullptr, 4},  {0, 0, kBufferText, "hello", 8}, {0, 0, kBufferString, "hello", 8},
        {8, 8, kBufferU8, nullptr, 16},  {3, 0, kBufferU64, nullptr, 12}, {4, 0, kBufferU32, nullptr, 4},
        {5, 40, kBufferU8, nullptr, 80},
    };
    for (const auto& c : cases)
    {
        Buffer_Standard b(c.size, kBufferGrow, 1);
        b.Seek(kBufferSeekStart, c.position);
        int result = c.text != nullptr ? WriteText(b, c.type, c.text) : WriteNumber(b, c.type, 1);
        EXPECT_EQ(result, kBufferOk);
        EXPECT_EQ(b.m_Size, c.expectedSize) << c.size << " " << c.position;
        // A kBufferString also stores its zero byte, which the comparison adds as 1; kBufferText
        // stores the characters alone.
        EXPECT_EQ(b.m_Position, c.position + (c.text ? int(strlen(c.text)) + (c.type == kBufferString)
                                                     : Buffer_DataTypeSize(c.type)));
        EXPECT_EQ(b.m_UsedSize, b.m_Position);
    }
}

TEST(BufferWrite, FixedBufferAlignsThenRefuses)
{
    Buffer_Standard b(10, kBufferFixed, 4);
    b.m_UsedSize = 3;
    b.Seek(kBufferSeekStart, 9);
    // The position is aligned before the room check: 9 rises to 12, past the size of 10. The write
    // is refused but the position stays at 12, while the used size does not change.
    EXPECT_EQ(WriteNumber(b, kBufferU8, 1), kBufferNoRoom);
    EXPECT_EQ(b.m_Position, 12);
    EXPECT_EQ(b.m_UsedSize, 3);

    // Four bytes from 2 would end at 6. Nothing is written, not even the two bytes that would fit.
    Buffer_Standard v(4, kBufferVBuffer, 1);
    v.Seek(kBufferSeekStart, 2);
    EXPECT_EQ(WriteNumber(v, kBufferU32, 1), kBufferNoRoom);
    EXPECT_EQ(BufferBytes(v, 0, 4), Bytes(4, 0));
    EXPECT_EQ(v.m_Position, 2);
}

TEST(BufferWrite, SeekPastTheEndThenWriteAnswersNoRoom)
{
    Buffer_Standard b(10, kBufferFixed, 1);
    // Seeking from the start has no upper limit, so a position may lie outside the buffer and
    // Write has to check it.
    EXPECT_EQ(b.Seek(kBufferSeekStart, 50), 50);
    EXPECT_EQ(WriteNumber(b, kBufferU8, 1), kBufferNoRoom);
}

TEST(BufferWrite, BadDataTypeAfterTheRoomCheck)
{
    Buffer_Standard b(4, kBufferFixed, 1);
    EXPECT_EQ(WriteNumber(b, 0, 1), kBufferBadData);
    EXPECT_EQ(WriteNumber(b, 14, 1), kBufferBadData);
    // At the end of the buffer the same kind of bad type answers kBufferNoRoom, which shows that
    // room is checked first.
    b.Seek(kBufferSeekStart, 4);
    EXPECT_EQ(WriteNumber(b, 99, 1), kBufferNoRoom);
}

TEST(BufferWrite, WrapBufferContinuesAtByteZero)
{
    Buffer_Standard b(8, kBufferWrap, 1);
    b.Seek(kBufferSeekStart, 6);
    // Stored low byte first: 1 and 2 fill bytes 6 and 7, and 3 and 4 continue at 0 and 1.
    EXPECT_EQ(WriteNumber(b, kBufferU32, 0x04030201), kBufferOk);
    EXPECT_EQ(BufferBytes(b, 0, 8), Bytes({3, 4, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(b.m_Position, 2);
    EXPECT_EQ(b.m_WrapOffset, 0);
    EXPECT_EQ(b.m_UsedSize, 2); // only as far as the final position

    // The write again ends at position 2, but a used size that is already higher is not lowered.
    Buffer_Standard c(8, kBufferWrap, 1);
    c.m_UsedSize = 5;
    c.Seek(kBufferSeekStart, 6);
    WriteNumber(c, kBufferU32, 1);
    EXPECT_EQ(c.m_UsedSize, 5);
}

TEST(BufferWrite, WrapAlignmentContinuesAcrossTheWrap)
{
    Buffer_Standard b(10, kBufferWrap, 4);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(WriteNumber(b, kBufferU32, 0x11111111 * (i + 1)), kBufferOk);
    // The third value ran over bytes 8, 9, 0 and 1.
    EXPECT_EQ(b.m_Position, 2);
    // Ten bytes are not a multiple of 4, so each pass round the buffer shifts the alignment by 10
    // % 4 = 2. The wrap offset keeps that shift: position 2 plus 2 is 4, already aligned, so the
    // next byte goes to 2.
    EXPECT_EQ(b.m_WrapOffset, 2);
    ASSERT_EQ(WriteNumber(b, kBufferU8, 0xAB), kBufferOk);
    EXPECT_EQ(b.m_pData[2], 0xAB); // offset 12 of the stream since the start
    EXPECT_EQ(b.m_Position, 3);
    // Position 3 plus the wrap offset 2 is 5, which rises to 8; taking the 2 off again gives byte
    // 6.
    ASSERT_EQ(WriteNumber(b, kBufferU8, 0xCD), kBufferOk);
    EXPECT_EQ(b.m_pData[6], 0xCD); // stream offset 16
}

TEST(BufferWrite, TextAndStringLengths)
{
    Buffer_Standard b(8, kBufferGrow, 1);
    ASSERT_EQ(WriteText(b, kBufferText, "ab"), kBufferOk);
    EXPECT_EQ(b.m_Position, 2);
    ASSERT_EQ(WriteText(b, kBufferString, "ab"), kBufferOk);
    EXPECT_EQ(b.m_Position, 5);
    EXPECT_EQ(BufferBytes(b, 0, 6), Bytes({'a', 'b', 'a', 'b', 0, 0}));
}

TEST(BufferWrite, ValueOfTheWrongKindRaisesTheReaderError)
{
    Buffer_Standard b(8, kBufferGrow, 1);
    Value undefined;
    EXPECT_THROW(b.Write(kBufferU8, &undefined.v), ZkVLSException);
    // A number is accepted where a string is wanted and is written as text with two decimals.
    Value number(RValue_MakeReal(12.5));
    ASSERT_EQ(b.Write(kBufferString, &number.v), kBufferOk);
    EXPECT_STREQ(reinterpret_cast<char*>(b.m_pData), "12.50");
    Scratch_Reset();
}

TEST(BufferWrite, HugePositionInAGrowBufferIsRefused)
{
    Buffer_Standard b(4, kBufferGrow, 1);
    // One more byte would take the end past INT32_MAX. The write must be refused before the size
    // is doubled towards it.
    b.Seek(kBufferSeekStart, INT32_MAX);
    EXPECT_EQ(WriteNumber(b, kBufferU8, 1), kBufferNoRoom);
    EXPECT_EQ(b.m_Size, 4);
}

TEST(BufferReadWrite, EveryTypeRoundTrips)
{
    // Integers keep their low bits: 300 - 256 = 44, 200 - 256 = -56 and 70000 - 65536 = 4464. U32
    // reads back as a 64-bit value because 4294967295 does not fit an int32. For a bool, 0.2 gives
    // 0, so it is not a plain test for nonzero.
    const struct
    {
        int type;
        double in;
        uint32_t kind;
        double out;
    } cases[] = {
        {kBufferU8, 300, kRValueInt32, 44},           {kBufferS8, -1, kRValueInt32, -1},
        {kBufferS8, 200, kRValueInt32, -56},          {kBufferU16, 70000, kRValueInt32, 4464},
        {kBufferS16, -2, kRValueInt32, -2},           {kBufferU32, -1, kRValueInt64, 4294967295.0},
        {kBufferS32, -123456, kRValueInt32, -123456}, {kBufferF16, 1.5, kRValueReal, 1.5},
        {kBufferF32, 0.1, kRValueReal, double(0.1f)}, {kBufferF64, 0.1, kRValueReal, 0.1},
        {kBufferBool, 0.7, kRValueInt32, 1},          {kBufferBool, 0.2, kRValueInt32, 0},
        {kBufferU64, -5, kRValueInt64, -5},
    };
    for (const auto& c : cases)
    {
        Buffer_Standard b(16, kBufferFixed, 1);
        ASSERT_EQ(WriteNumber(b, c.type, c.in), kBufferOk) << c.type;
        EXPECT_EQ(b.m_Position, Buffer_DataTypeSize(c.type));
        b.Seek(kBufferSeekStart, 0);
        Value r;
        ASSERT_EQ(b.Read(c.type, &r.v), kBufferOk) << c.type;
        ASSERT_EQ(RValue_Kind(&r.v), c.kind) << c.type;
        // The kind tells which member holds the value, so the number must be taken from that
        // member.
        double got = c.kind == kRValueReal ? r.v.val : c.kind == kRValueInt32 ? r.v.v32 : double(r.v.v64);
        EXPECT_EQ(got, c.out) << c.type;
        EXPECT_EQ(b.m_Position, Buffer_DataTypeSize(c.type));
    }
}

TEST(BufferRead, AllOnesAndByteValues)
{
    Buffer_Standard b(8, kBufferFixed, 1);
    SetBytes(b, 0, {0xFF, 0xFF, 0xFF, 0xFF, 7});
    Value r;
    b.Read(kBufferU32, &r.v);
    EXPECT_EQ(RValue_Kind(&r.v), uint32_t(kRValueInt64));
    EXPECT_EQ(r.v.v64, 4294967295LL);
    b.Seek(kBufferSeekStart, 0);
    b.Read(kBufferS32, &r.v);
    EXPECT_EQ(RValue_Kind(&r.v), uint32_t(kRValueInt32));
    EXPECT_EQ(r.v.v32, -1);
    // The position is now 4, and the byte there comes back as 7: reading a bool does not reduce it
    // to 0 or 1.
    b.Read(kBufferBool, &r.v);
    EXPECT_EQ(r.v.v32, 7);
}

TEST(BufferRead, StringsStopAtTheZeroByte)
{
    // Both text types end at the zero byte and step over it, so the position becomes 3 and not 2.
    for (int type : {kBufferString, kBufferText})
    {
        Buffer_Standard b(8, kBufferFixed, 1);
        SetBytes(b, 0, {'a', 'b', 0, 'c'});
        Value r;
        ASSERT_EQ(b.Read(type, &r.v), kBufferOk);
        EXPECT_EQ(r.Text(), "ab");
        EXPECT_EQ(b.m_Position, 3);
    }
    // A string that runs to the end leaves the position one past the size.
    Buffer_Standard b(4, kBufferFixed, 1);
    SetBytes(b, 0, {'w', 'x', 'y', 'z'});
    b.Seek(kBufferSeekStart, 1);
    Value r;
    ASSERT_EQ(b.Read(kBufferString, &r.v), kBufferOk);
    EXPECT_EQ(r.Text(), "xyz");
    // Three characters from 1 end at 4, and the step over the zero byte is taken even though there
    // is none.
    EXPECT_EQ(b.m_Position, 5);
}

TEST(BufferRead, OutsideTheBufferGivesMinusThree)
{
    Buffer_Standard b(4, kBufferFixed, 1);
    Value r(RValue_MakeInt32(99));
    b.Seek(kBufferSeekStart, 4);
    EXPECT_EQ(b.Read(kBufferU8, &r.v), kBufferBadData);
    EXPECT_EQ(RValue_Kind(&r.v), uint32_t(kRValueReal));
    EXPECT_EQ(r.v.val, kBufferReadOutside);

    b.Seek(kBufferSeekStart, 2);
    EXPECT_EQ(b.Read(kBufferU32, &r.v), kBufferBadData);
    EXPECT_EQ(r.v.val, kBufferReadOutside);

    // An unknown type inside the buffer fails with the same code but stores 0, not the value for
    // reading outside.
    b.Seek(kBufferSeekStart, 0);
    EXPECT_EQ(b.Read(20, &r.v), kBufferBadData);
    EXPECT_EQ(r.v.val, 0.0);
}

TEST(BufferRead, ReleasesTheResultsOldString)
{
    Buffer_Standard b(4, kBufferFixed, 1);
    Value r("old");
    EXPECT_EQ(b.Read(kBufferU8, &r.v), kBufferOk); // a leak of "old" would be reported
    EXPECT_EQ(RValue_Kind(&r.v), uint32_t(kRValueInt32));
}

TEST(BufferRead, WrapBufferReadsAcrossTheEnd)
{
    Buffer_Standard b(8, kBufferWrap, 1);
    // The low byte sits at the end, in byte 7, and the high byte at the start, in byte 0, so the
    // value is 0x0201.
    SetBytes(b, 0, {0x02, 0, 0, 0, 0, 0, 0, 0x01});
    b.Seek(kBufferSeekStart, 7);
    Value r;
    ASSERT_EQ(b.Read(kBufferU16, &r.v), kBufferOk);
    EXPECT_EQ(r.v.v32, 0x0201);
    EXPECT_EQ(b.m_Position, 1);
}

TEST(BufferPeekPoke, FixedBuffer)
{
    Buffer_Standard b(8, kBufferFixed, 4);
    Value n(RValue_MakeReal(0x0A0B));
    b.Poke(1, kBufferU16, &n.v); // no alignment
    EXPECT_EQ(BufferBytes(b, 0, 4), Bytes({0, 0x0B, 0x0A, 0}));
    EXPECT_EQ(b.m_UsedSize, 3);
    EXPECT_EQ(b.m_Position, 0);
    // Two bytes from 7 would end at 9. This poke, the negative offset and the unknown type are all
    // dropped without a change to bytes or used size.
    b.Poke(7, kBufferU16, &n.v); // does not fit
    b.Poke(-1, kBufferU8, &n.v);
    b.Poke(0, 0, &n.v);
    EXPECT_EQ(b.m_UsedSize, 3);
    EXPECT_EQ(BufferBytes(b, 6, 2), Bytes({0, 0}));

    Value r(RValue_MakeInt32(55));
    b.Peek(1, kBufferU16, &r.v);
    EXPECT_EQ(r.v.v32, 0x0A0B);
    b.Peek(-1, kBufferU8, &r.v);
    EXPECT_EQ(r.v.v32, 0x0A0B) << "a negative offset leaves the result";
    b.Peek(8, kBufferU8, &r.v);
    EXPECT_EQ(r.v.v32, 0x0A0B) << "nothing fits at the size";
    // Unlike a number, a string read at the size replaces the result, with an empty text.
    b.Peek(8, kBufferString, &r.v);
    EXPECT_EQ(r.Text(), "");
    b.Peek(0, 30, &r.v);
    EXPECT_EQ(RValue_Kind(&r.v), uint32_t(kRValueReal));
    EXPECT_EQ(r.v.val, 0.0);
    EXPECT_EQ(b.m_Position, 0);
}

TEST(BufferPeekPoke, GrowBufferDoesNotGrow)
{
    Buffer_Standard b(4, kBufferGrow, 1);
    Value n(RValue_MakeReal(1));
    // Four bytes from 2 need a size of 6. Write would grow the buffer for that, while Poke drops
    // the value.
    b.Poke(2, kBufferU32, &n.v);
    EXPECT_EQ(b.m_Size, 4);
    EXPECT_EQ(b.m_UsedSize, 0);
}

TEST(BufferPeekPoke, WrapBufferWrapsNumbersButNotTexts)
{
    Buffer_Standard b(8, kBufferWrap, 1);
    Value n(RValue_MakeReal(0x04030201));
    b.Poke(14, kBufferU32, &n.v); // offset lowered to 6
    EXPECT_EQ(BufferBytes(b, 0, 8), Bytes({3, 4, 0, 0, 0, 0, 1, 2}));
    // The value runs past the end, so the used size becomes the whole buffer; Write would have
    // gone by its final position, 2.
    EXPECT_EQ(b.m_UsedSize, 8);
    Value r;
    b.Peek(6, kBufferU32, &r.v);
    EXPECT_EQ(r.v.v64, 0x04030201);

    Buffer_Standard t(8, kBufferWrap, 1);
    Value text("abcdef");
    t.Poke(5, kBufferString, &text.v); // 7 bytes from 5 do not fit
    EXPECT_EQ(BufferBytes(t, 0, 8), Bytes(8, 0));
    // Six characters and the zero byte from 1 end at exactly 8, so this one fits. The later peek
    // at 9 is lowered to 1 and finds it.
    t.Poke(1, kBufferString, &text.v);
    EXPECT_STREQ(reinterpret_cast<char*>(t.m_pData + 1), "abcdef");
    t.Peek(9, kBufferString, &r.v);
    EXPECT_EQ(r.Text(), "abcdef");
}

TEST(BufferSeek, Bases)
{
    Buffer_Standard b(10, kBufferFixed, 1);
    // From the end, the offset counts backwards and the result is held to 0..10: 10 - 3 = 7, and
    // -4 stops at 10. From the start or relative, only the lower end is held, at 0. Base 7 is
    // unknown and leaves the position, and a sum past INT32_MAX stops there.
    const struct
    {
        int start;
        int base;
        int offset;
        int expected;
    } cases[] = {
        {0, kBufferSeekEnd, 3, 7},
        {0, kBufferSeekEnd, 20, 0},
        {0, kBufferSeekEnd, -4, 10},
        {0, kBufferSeekStart, 50, 50},
        {5, kBufferSeekStart, -3, 0},
        {5, kBufferSeekRelative, -9, 0},
        {5, kBufferSeekRelative, 20, 25},
        {5, 7, 1, 5},
        {INT32_MAX, kBufferSeekRelative, 10, INT32_MAX},
    };
    for (const auto& c : cases)
    {
        b.m_Position = c.start;
        EXPECT_EQ(b.Seek(c.base, c.offset), c.expected) << c.start << " " << c.base << " " << c.offset;
        EXPECT_EQ(b.m_Position, c.expected);
    }
}

TEST(BufferSeek, RelativeSeekInAWrapBufferKeepsTheWrapOffset)
{
    Buffer_Standard b(10, kBufferWrap, 4);
    b.Seek(kBufferSeekStart, 8);
    // 8 + 4 = 12 wraps once to position 2, with a wrap offset of 10 % 4 = 2. Going back by 4
    // undoes both.
    EXPECT_EQ(b.Seek(kBufferSeekRelative, 4), 2);
    EXPECT_EQ(b.m_WrapOffset, 2);
    EXPECT_EQ(b.Seek(kBufferSeekRelative, -4), 8);
    EXPECT_EQ(b.m_WrapOffset, 0);
    // 8 - 1000000001 = -999999993, which is 7 modulo 10. The 100000000 wraps add up to a multiple
    // of 4, so the wrap offset remains 0.
    EXPECT_EQ(b.Seek(kBufferSeekRelative, -1000000001), 7);
    EXPECT_EQ(b.Seek(kBufferSeekRelative, 1000000001), 8);
    EXPECT_EQ(b.m_WrapOffset, 0);
    b.Seek(kBufferSeekRelative, 12); // two wraps of 10: offset (0 + 20) % 4
    EXPECT_EQ(b.m_Position, 0);
    EXPECT_EQ(b.m_WrapOffset, 0);
    b.Seek(kBufferSeekRelative, 31); // three wraps: (0 + 30) % 4
    EXPECT_EQ(b.m_Position, 1);
    EXPECT_EQ(b.m_WrapOffset, 2);
    // A seek from the start begins a new stream and so clears the wrap offset.
    b.Seek(kBufferSeekStart, 3);
    EXPECT_EQ(b.m_WrapOffset, 0);
}

TEST(BufferResize, KeepsContentAndResetsAPositionBeyond)
{
    Buffer_Standard b(8, kBufferFixed, 4);
    SetBytes(b, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    b.m_UsedSize = 8;
    b.m_Position = 6;
    b.Resize(4);
    EXPECT_EQ(b.m_Size, 4);
    // The new block again has the alignment added: 4 + 4 = 8.
    EXPECT_EQ(b.m_BlockSize, 8);
    EXPECT_EQ(BufferBytes(b, 0, 4), Bytes({1, 2, 3, 4}));
    // A position past the new size goes back to 0 and is not held to the end, while the used size
    // is cut to 4.
    EXPECT_EQ(b.m_Position, 0);
    EXPECT_EQ(b.m_UsedSize, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % 4, 0u);

    b.m_Position = 3;
    b.Resize(12);
    // Growing keeps the four bytes and fills the rest with zeros, not with the 5 to 8 cut off
    // before.
    EXPECT_EQ(BufferBytes(b, 0, 12), Bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b.m_Position, 3);
    EXPECT_EQ(b.m_UsedSize, 4);

    b.Resize(-1); // refused
    EXPECT_EQ(b.m_Size, 12);
    b.Resize(0);
    EXPECT_EQ(b.m_Size, 0);
    EXPECT_EQ(b.m_UsedSize, 0);
}

TEST(BufferResize, UsedSizeRisesToThePosition)
{
    Buffer_Standard b(8, kBufferGrow, 1);
    // Set directly, so the used size is still 0. Resize raises it to 6, which counts the bytes
    // before the position as content.
    b.m_Position = 6;
    b.Resize(16);
    EXPECT_EQ(b.m_UsedSize, 6);
}

TEST(BufferStringHelpers, WriteAndReadStrings)
{
    Buffer_Standard b(0, kBufferGrow, 1);
    EXPECT_EQ(b.WriteString("hi"), kBufferOk);
    // A null text is stored as the character 4 and a zero byte. ReadString hands it back as that
    // one-character string and not as null, so the caller has to recognise it.
    EXPECT_EQ(b.WriteString(nullptr), kBufferOk);
    EXPECT_EQ(RValue_Kind(&b.m_Scratch), uint32_t(kRValueUndefined));
    EXPECT_EQ(b.m_Position, 5);
    EXPECT_EQ(BufferBytes(b, 0, 5), Bytes({'h', 'i', 0, 4, 0}));

    b.Seek(kBufferSeekStart, 0);
    // The caller owns the strings returned and frees them with Code_MemFree.
    char* first = b.ReadString();
    char* second = b.ReadString();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "hi");
    EXPECT_STREQ(second, "\x04");
    Code_MemFree(first);
    Code_MemFree(second);
    EXPECT_EQ(RValue_Kind(&b.m_Scratch), uint32_t(kRValueUndefined));

    b.Seek(kBufferSeekStart, 100);
    EXPECT_EQ(b.ReadString(), nullptr);
    EXPECT_EQ(RValue_Kind(&b.m_Scratch), uint32_t(kRValueUndefined));
}

TEST(BufferStringHelpers, FixedBufferWithoutRoom)
{
    Buffer_Standard b(2, kBufferFixed, 1);
    // "abc" needs 4 bytes with its zero. Nothing is written in part, and m_Scratch is cleared on
    // this path too.
    EXPECT_EQ(b.WriteString("abc"), kBufferNoRoom);
    EXPECT_EQ(BufferBytes(b, 0, 2), Bytes({0, 0}));
    EXPECT_EQ(RValue_Kind(&b.m_Scratch), uint32_t(kRValueUndefined));
}

TEST(BufferWrapOfSizeZero, EveryOperationEndsAndTouchesNothing)
{
    // With size 0 an offset cannot be taken modulo the size, and stepping by the size would not
    // end, so each operation here has to deal with it before wrapping.
    Buffer_Standard b(0, kBufferWrap, 4);
    Value n(RValue_MakeReal(1));
    Value r(RValue_MakeInt32(5));
    EXPECT_EQ(b.Write(kBufferU32, &n.v), kBufferNoRoom);
    EXPECT_EQ(b.WriteString("x"), kBufferNoRoom);
    EXPECT_EQ(b.Read(kBufferU8, &r.v), kBufferBadData);
    EXPECT_EQ(r.v.val, kBufferReadOutside);
    EXPECT_EQ(b.Read(kBufferString, &r.v), kBufferBadData);
    // The reads above replaced the value, so it is set again to show that Peek leaves it alone.
    r.v = RValue_MakeInt32(5);
    b.Peek(3, kBufferU8, &r.v);
    EXPECT_EQ(r.v.v32, 5);
    b.Poke(3, kBufferU8, &n.v);
    EXPECT_EQ(b.Seek(kBufferSeekRelative, 5), 0);
    EXPECT_EQ(b.Seek(kBufferSeekRelative, -5), 0);
    EXPECT_EQ(b.m_UsedSize, 0);
}

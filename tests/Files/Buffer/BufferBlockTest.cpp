/*
 * Checks the block operations of buffers (fill, copy, read, write and taking data out) on buffers
 * small enough to compare byte by byte. The tests build buffers directly and set position, used
 * size and contents by hand. The buffer type decides what happens at the end: a fixed buffer cuts
 * or refuses, a grow buffer gets larger, and a wrap buffer goes on at byte 0. The copy functions
 * take their wrapping as flags, while CopyTo works it out from the two buffers.
 */
#include "BufferTestSupport.h"

#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

namespace
{

using Bytes = std::vector<uint8_t>;

// Each value is its offset plus 10, so a byte in a result tells where it came from: 13 is the byte
// at offset 3.
const uint8_t kSource[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

void FillNumber(IBuffer& b, int offset, int size, int type, double x)
{
    Value v(RValue_MakeReal(x));
    b.Fill(offset, size, type, &v.v);
}

} // namespace

TEST(BufferFill, ItemsAtAlignedOffsetsWithZeroGaps)
{
    Buffer_Standard b(8, kBufferFixed, 4);
    // The 0xEE bytes tell a gap the fill set to zero from a byte it never touched.
    SetBytes(b, 0, Bytes(8, 0xEE));
    // With alignment 4 the one-byte items go to offsets 0 and 4. The three bytes after each are
    // set to zero, including those after the last item. The position doesn't move.
    FillNumber(b, 0, 8, kBufferU8, 9);
    EXPECT_EQ(BufferBytes(b, 0, 8), Bytes({9, 0, 0, 0, 9, 0, 0, 0}));
    EXPECT_EQ(b.m_UsedSize, 8);
    EXPECT_EQ(b.m_Position, 0);
}

TEST(BufferFill, Cases)
{
    const struct
    {
        int size;
        int type;
        int alignment;
        int offset;
        int length;
        double value;
        Bytes expected; // the whole buffer, which starts as 0xEE bytes
        // The used size after the fill: the end of what was laid down, or 0 when the fill did
        // nothing.
        int used;
    } cases[] = {
        // Alignment 1: items back to back; negative length means the size.
        {6, kBufferU16, 1, 0, -1, 0x0102, {2, 1, 2, 1, 2, 1}, 6},
        // Starts off the alignment: a gap first.
        {8, kBufferU8, 4, 2, 6, 5, {0xEE, 0xEE, 0, 0, 5, 0, 0, 0}, 8},
        // Less room than one item at an aligned offset: those bytes are kept.
        {8, kBufferU32, 1, 0, 6, 0x04030201, {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}, 4},
        // The range is cut at the size.
        {6, kBufferU16, 2, 2, 100, 0x0A0B, {0xEE, 0xEE, 0x0B, 0x0A, 0x0B, 0x0A}, 6},
        // Integer types go through the signed reader.
        {4, kBufferU32, 1, 0, 4, 4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}, 4},
        // An offset outside a fixed buffer does nothing.
        {4, kBufferU8, 1, 4, 4, 1, {0xEE, 0xEE, 0xEE, 0xEE}, 0},
        {4, kBufferU8, 1, -1, 4, 1, {0xEE, 0xEE, 0xEE, 0xEE}, 0},
        // Data types outside 1..13 do nothing.
        {4, 14, 1, 0, 4, 1, {0xEE, 0xEE, 0xEE, 0xEE}, 0},
    };
    for (const auto& c : cases)
    {
        Buffer_Standard b(c.size, kBufferFixed, c.alignment);
        // Preparing the bytes must leave the used size at 0, or the cases that expect 0 would
        // fail.
        SetBytes(b, 0, Bytes(size_t(c.size), 0xEE));
        FillNumber(b, c.offset, c.length, c.type, c.value);
        EXPECT_EQ(BufferBytes(b, 0, c.size), c.expected) << c.type << " " << c.offset;
        EXPECT_EQ(b.m_UsedSize, c.used) << c.type << " " << c.offset;
    }
}

TEST(BufferFill, WrapBufferRunsIntoByteZero)
{
    Buffer_Standard b(8, kBufferWrap, 1);
    // Offset 14 less the size 8 is 6, so the four bytes go to 6, 7, 0 and 1. The value 0x0201 is
    // stored low byte first, as 1 then 2.
    FillNumber(b, 14, 4, kBufferU16, 0x0201); // offset lowered to 6
    EXPECT_EQ(BufferBytes(b, 0, 8), Bytes({1, 2, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(b.m_UsedSize, 8);

    // A range longer than the buffer goes round again.
    Buffer_Standard c(3, kBufferWrap, 1);
    FillNumber(c, 0, 7, kBufferU8, 4);
    EXPECT_EQ(BufferBytes(c, 0, 3), Bytes({4, 4, 4}));
}

TEST(BufferFill, TextsAndTheEmptyText)
{
    Buffer_Standard b(7, kBufferFixed, 1);
    Value text("ab");
    // "ab" with its terminator takes three bytes, so items start at 0 and 3. The one byte left
    // over has no room for a third.
    b.Fill(0, -1, kBufferString, &text.v);
    EXPECT_EQ(BufferBytes(b, 0, 7), Bytes({'a', 'b', 0, 'a', 'b', 0, 0}));

    Buffer_Standard e(4, kBufferFixed, 1);
    SetBytes(e, 0, {1, 1, 1, 1});
    Value empty("");
    // An empty kBufferText item is zero bytes long, so a loop that moves on by the item's length
    // would never advance.
    e.Fill(0, -1, kBufferText, &empty.v); // must end; lays down nothing
    EXPECT_EQ(BufferBytes(e, 0, 4), Bytes({1, 1, 1, 1}));
}

TEST(BufferCopyMemory, GrowFixedAndRefused)
{
    Buffer_Standard grow(4, kBufferGrow, 1);
    grow.m_Position = 1;
    // The arguments are the source and its size, the source offset, the length and the target
    // offset. The last two flags let the target and the source wrap. The result is the offset just
    // after the last byte copied: 6 + 3 = 9.
    EXPECT_EQ(grow.CopyMemory(kSource, 10, 0, 3, 6, true, false, false), 9);
    EXPECT_EQ(grow.m_Size, 9); // exactly, no doubling
    EXPECT_EQ(BufferBytes(grow, 6, 3), Bytes({10, 11, 12}));
    EXPECT_EQ(grow.m_UsedSize, 9);
    EXPECT_EQ(grow.m_Position, 1);

    Buffer_Standard fixed(4, kBufferFixed, 1);
    // Only two of the three bytes fit behind offset 2. The copy is cut short and not refused, and
    // the result is the end, 4. One call later, offset 4 has no room at all and gives -1.
    EXPECT_EQ(fixed.CopyMemory(kSource, 10, 0, 3, 2, true, false, false), 4);
    EXPECT_EQ(BufferBytes(fixed, 0, 4), Bytes({0, 0, 10, 11}));
    EXPECT_EQ(fixed.m_UsedSize, 4);
    EXPECT_EQ(fixed.CopyMemory(kSource, 10, 0, 3, 4, true, false, false), -1);
    EXPECT_EQ(fixed.CopyMemory(nullptr, 10, 0, 3, 0, false, false, false), -1);
    EXPECT_EQ(fixed.CopyMemory(kSource, 0, 0, 3, 0, false, false, false), -1);

    Buffer_Standard empty(0, kBufferFixed, 1);
    EXPECT_EQ(empty.CopyMemory(kSource, 10, 0, 3, 0, true, false, false), -1);
}

TEST(BufferCopyMemory, SourceRangeRules)
{
    Buffer_Standard b(16, kBufferFixed, 1);
    // A negative length means the whole source; the offset is clamped.
    EXPECT_EQ(b.CopyMemory(kSource, 10, -5, -1, 0, false, false, false), 10);
    EXPECT_EQ(BufferBytes(b, 0, 10), Bytes(kSource, kSource + 10));
    // Source offset 50 is brought back to the last byte, 9, so a single byte is copied although
    // five were asked for. It lands at 12 and the result is 13.
    EXPECT_EQ(b.CopyMemory(kSource, 10, 50, 5, 12, false, false, false), 13);
    EXPECT_EQ(b.m_pData[12], 19);
}

TEST(BufferCopyMemory, WrappingSourceAndDestination)
{
    // Source wraps: 13, 14, 10, 11 into a plain destination.
    Buffer_Standard b(8, kBufferFixed, 1);
    // Only the first five source bytes count here, so offset 8 becomes 3 and the read goes on at 0
    // after offset 4.
    EXPECT_EQ(b.CopyMemory(kSource, 5, 8, 4, 1, false, false, true), 5);
    EXPECT_EQ(BufferBytes(b, 0, 6), Bytes({0, 13, 14, 10, 11, 0}));

    // Destination wraps: bytes land at 3, 0, 1.
    Buffer_Standard w(4, kBufferWrap, 1);
    // Offset 7 becomes 3 in a buffer of four. The result 2 is the next offset after wrapping, not
    // 7 + 3, and the used size becomes the full size.
    EXPECT_EQ(w.CopyMemory(kSource, 10, 0, 3, 7, false, true, false), 2);
    EXPECT_EQ(BufferBytes(w, 0, 4), Bytes({11, 12, 0, 10}));
    EXPECT_EQ(w.m_UsedSize, 4);

    // Both wrap and the length exceeds both sizes.
    Buffer_Standard both(3, kBufferWrap, 1);
    EXPECT_EQ(both.CopyMemory(kSource, 2, 1, 5, 0, false, true, true), 2);
    EXPECT_EQ(BufferBytes(both, 0, 3), Bytes({10, 11, 11})) << "11 10 11 10 11 laid at 0 1 2 0 1";
}

TEST(BufferCopyMemory, SourceInsideTheGrowingBufferItself)
{
    Buffer_Standard b(4, kBufferGrow, 1);
    SetBytes(b, 0, {1, 2, 3, 4});
    b.m_UsedSize = 4;
    // The copy needs 4 + 4 = 8 bytes, so the buffer grows while it is its own source. An address
    // taken before the growth can't be used after it.
    b.CopyTo(0, 4, &b, 4); // the old block goes away during the growth
    EXPECT_EQ(b.m_Size, 8);
    EXPECT_EQ(BufferBytes(b, 0, 8), Bytes({1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(BufferCopyTo, FlagsFollowTheBufferTypes)
{
    Buffer_Standard source(4, kBufferWrap, 1);
    SetBytes(source, 0, {1, 2, 3, 4});

    Buffer_Standard grow(2, kBufferGrow, 1);
    // Four bytes at offset 1 make the grow buffer exactly 5 long.
    source.CopyTo(2, 4, &grow, 1); // source wraps: 3, 4, 1, 2
    EXPECT_EQ(grow.m_Size, 5);
    EXPECT_EQ(BufferBytes(grow, 0, 5), Bytes({0, 3, 4, 1, 2}));

    Buffer_Standard wrap(3, kBufferWrap, 1);
    source.CopyTo(0, 4, &wrap, 2);
    EXPECT_EQ(BufferBytes(wrap, 0, 3), Bytes({2, 3, 4})) << "1 at 2, then 2 3 4 at 0 1 2, 4 overwriting 1";

    source.CopyTo(0, 4, nullptr, 0); // nothing happens
}

TEST(BufferGetData, RangeLiesWithinTheUsedSize)
{
    Buffer_Standard b(100, kBufferFixed, 1);
    for (int i = 0; i < 100; ++i)
        b.m_pData[i] = uint8_t(i);
    int length = -1;
    // The block holds 100 bytes, but with a used size of 0 there is no data to give: the result is
    // null and the length is set to 0.
    EXPECT_EQ(b.GetData(0, -1, &length), nullptr);
    EXPECT_EQ(length, 0);

    b.m_UsedSize = 10;
    const struct
    {
        int offset;
        int size;
        Bytes expected;
    } cases[] = {{5, -1, {5, 6, 7, 8, 9}}, {-3, 2, {0, 1}}, {50, 5, {9}}, {8, 100, {8, 9}}, {0, 0, {}}};
    // The offset is clamped first and the size applied afterwards. Offset -3 with size 2 gives
    // bytes 0 and 1, and offset 50 falls back to the last used byte, 9. A size of 0 gives null.
    for (const auto& c : cases)
    {
        uint8_t* data = b.GetData(c.offset, c.size, &length);
        EXPECT_EQ(length, int(c.expected.size())) << c.offset;
        EXPECT_EQ(data == nullptr, c.expected.empty());
        if (data != nullptr)
        {
            EXPECT_EQ(Bytes(data, data + length), c.expected);
        }
        // The caller owns the returned block and has to free it.
        ZK_FREE(data);
    }
}

TEST(BufferWriteBytes, Rules)
{
    Buffer_Standard wrap(8, kBufferWrap, 1);
    wrap.m_Position = 4;
    // WriteBytes doesn't wrap, even in a wrap buffer: six bytes from position 4 don't fit in
    // eight, so nothing is written and the position stays.
    EXPECT_EQ(wrap.WriteBytes(kBufferU8, kSource, 6), kBufferNoRoom);
    EXPECT_EQ(BufferBytes(wrap, 0, 8), Bytes(8, 0));
    EXPECT_EQ(wrap.m_Position, 4);
    EXPECT_EQ(wrap.WriteBytes(kBufferU16, kSource, 2), kBufferNotOffered);

    Buffer_Standard grow(4, kBufferGrow, 4);
    grow.m_Position = 2;
    // The bytes go to position 2 as it stands, without moving up to the alignment of 4. They end
    // at 7, and doubling the size to 8 is enough.
    EXPECT_EQ(grow.WriteBytes(kBufferU8, kSource, 5), kBufferOk);
    EXPECT_EQ(grow.m_Size, 8); // twice the size
    EXPECT_EQ(grow.m_Position, 7);
    EXPECT_EQ(grow.m_UsedSize, 7);
    EXPECT_EQ(BufferBytes(grow, 2, 5), Bytes(kSource, kSource + 5));
    // From position 7, ten bytes end at 17. That is more than twice the size, 16, so the size
    // becomes 17.
    EXPECT_EQ(grow.WriteBytes(kBufferU8, kSource, 10), kBufferOk);
    EXPECT_EQ(grow.m_Size, 17); // position plus length is larger

    Buffer_Standard fixed(4, kBufferFixed, 1);
    EXPECT_EQ(fixed.WriteBytes(kBufferU8, kSource, -1), kBufferNoRoom);
    fixed.m_Position = -2;
    EXPECT_EQ(fixed.WriteBytes(kBufferU8, kSource, 1), kBufferNoRoom);
    fixed.m_Position = 1;
    // Three bytes from position 1 fill the buffer to its last byte, so even one more is refused.
    EXPECT_EQ(fixed.WriteBytes(kBufferU8, kSource, 3), kBufferOk);
    EXPECT_EQ(fixed.WriteBytes(kBufferU8, kSource, 1), kBufferNoRoom);
}

TEST(BufferWriteBlock, FixedGrowAndWrap)
{
    Buffer_Standard fixed(8, kBufferFixed, 1);
    fixed.m_Position = 4;
    // Unlike WriteBytes, WriteBlock writes the part that fits: 4 of the 10 bytes from position 4.
    // The result counts bytes.
    EXPECT_EQ(fixed.WriteBlock(kSource, 1, 10), 4);
    EXPECT_EQ(fixed.m_Position, 8);
    EXPECT_EQ(BufferBytes(fixed, 4, 4), Bytes({10, 11, 12, 13}));
    EXPECT_EQ(fixed.m_UsedSize, 8);
    EXPECT_EQ(fixed.WriteBlock(kSource, 1, 1), 0);

    Buffer_Standard grow(2, kBufferGrow, 1);
    grow.m_Position = 3;
    // The position may lie past the end of a grow buffer. Two elements of two bytes from position
    // 3 need 3 + 4 = 7 bytes.
    EXPECT_EQ(grow.WriteBlock(kSource, 2, 2), 4);
    EXPECT_EQ(grow.m_Size, 7); // exactly
    EXPECT_EQ(grow.m_Position, 7);

    Buffer_Standard wrap(8, kBufferWrap, 1);
    wrap.m_Position = 14; // brought to 6
    // The first two bytes fill 6 and 7, the other two go to 0 and 1, and the position ends at 2.
    EXPECT_EQ(wrap.WriteBlock(kSource, 4, 1), 4);
    EXPECT_EQ(BufferBytes(wrap, 0, 8), Bytes({12, 13, 0, 0, 0, 0, 10, 11}));
    EXPECT_EQ(wrap.m_Position, 2);
    EXPECT_EQ(wrap.m_UsedSize, 8);

    Buffer_Standard empty(0, kBufferWrap, 1);
    // With size 0 there is nowhere to wrap to, so the write must end at once with 0.
    EXPECT_EQ(empty.WriteBlock(kSource, 1, 3), 0);
}

TEST(BufferWriteBlock, NothingToWriteStillRaisesTheUsedSize)
{
    Buffer_Standard b(8, kBufferFixed, 1);
    b.m_Position = 5;
    // Elements of size 0 write nothing, yet the used size still rises to the position, 5.
    EXPECT_EQ(b.WriteBlock(kSource, 0, 3), 0);
    EXPECT_EQ(b.m_UsedSize, 5);
    EXPECT_EQ(b.WriteBlock(kSource, INT64_MAX, 2), 0) << "an overflowing count is refused";
}

TEST(BufferReadBlock, FixedAndWrap)
{
    Buffer_Standard wrap(8, kBufferWrap, 1);
    SetBytes(wrap, 0, {0, 1, 2, 3, 4, 5, 6, 7});
    wrap.m_Position = 5;
    uint8_t out[8] = {};
    // The read takes 5, 6 and 7 and goes on with 0, 1 and 2. The position wraps too: 5 + 6 - 8 =
    // 3.
    EXPECT_EQ(wrap.ReadBlock(out, 1, 6), 6);
    EXPECT_EQ(Bytes(out, out + 6), Bytes({5, 6, 7, 0, 1, 2}));
    EXPECT_EQ(wrap.m_Position, 3);

    Buffer_Standard fixed(8, kBufferFixed, 1);
    SetBytes(fixed, 0, {0, 1, 2, 3, 4, 5, 6, 7});
    fixed.m_Position = 6; // the used size (0) does not bound a read
    EXPECT_EQ(fixed.ReadBlock(out, 2, 2), 2);
    EXPECT_EQ(Bytes(out, out + 2), Bytes({6, 7}));
    EXPECT_EQ(fixed.m_Position, 8);
    EXPECT_EQ(fixed.ReadBlock(out, 1, 1), 0);
    fixed.m_Position = -4;
    // A negative position reads from byte 0, while WriteBytes refuses one.
    EXPECT_EQ(fixed.ReadBlock(out, 1, 1), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(fixed.ReadBlock(out, 1, -1), 0);
}

TEST(BufferCopyWrapped, PlainMemory)
{
    uint8_t dest[6] = {};
    // The same copy on plain memory: the target and its size, the source and its size, the source
    // offset, the length, the target offset and the two wrap flags. Bytes 12 to 14 land at 1 to 3,
    // and the result is 4.
    EXPECT_EQ(Buffer_CopyWrapped(dest, 6, kSource, 10, 2, 3, 1, false, false), 4);
    EXPECT_EQ(Bytes(dest, dest + 6), Bytes({0, 12, 13, 14, 0, 0}));
    EXPECT_EQ(Buffer_CopyWrapped(dest, 6, kSource, 10, 0, 3, 6, false, false), -1);
    // The target wraps: 10 and 11 go to 4 and 5, then 12 and 13 to 0 and 1. The 13 and 14 at
    // offsets 2 and 3 are left from the first copy.
    EXPECT_EQ(Buffer_CopyWrapped(dest, 6, kSource, 10, 0, 4, 4, true, false), 2);
    EXPECT_EQ(Bytes(dest, dest + 6), Bytes({12, 13, 13, 14, 10, 11}));
    EXPECT_EQ(Buffer_CopyWrapped(nullptr, 6, kSource, 10, 0, 1, 0, false, false), -1);
    // Wrapping can't help a target of size 0, so the copy is refused before any offset is reduced
    // by that size.
    EXPECT_EQ(Buffer_CopyWrapped(dest, 0, kSource, 10, 0, 1, 0, true, false), -1);
    EXPECT_EQ(Buffer_CopyWrapped(dest, 6, kSource, 0, 0, 1, 0, false, false), -1);
}

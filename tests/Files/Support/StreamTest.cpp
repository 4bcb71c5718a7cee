/*
 * Exercises CStream through its calls and its fields: little-endian reads and writes, hex
 * conversion, seeking, growth, borrowed memory and zlib inflation. Reads and writes share one
 * position, so most tests write or load bytes, go back with Seek and then read. Texts handed out
 * through a char** belong to the caller; Hex and ReadString copy and free them, and turn null into
 * "<null>" so that it stays distinct from empty text. The inflation tests build their input with
 * Payload, Compress and CompressedBlock.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Support/Stream.h"
#include "Platform/MemoryManager.h"

namespace
{

// A stream that holds no block has no hex text and comes out as "<null>".
std::string Hex(const CStream& stream)
{
    char* text = nullptr;
    stream.ToHex(&text);
    if (text == nullptr)
        return "<null>";
    std::string result(text);
    // The std::string already has its own copy, so the engine's text can go back to its allocator
    // here.
    ZK_FREE(text);
    return result;
}

// Moves the stream's position just as the wrapped call does, so callers can check m_position
// afterwards.
std::string ReadString(CStream& stream)
{
    char* text = nullptr;
    stream.ReadString(&text);
    if (text == nullptr)
        return "<null>";
    std::string result(text);
    ZK_FREE(text);
    return result;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    // compressBound gives the worst-case size, so compress2 cannot run out of room. compress2 then
    // overwrites size with the number of bytes it really wrote, which is why the vector is shrunk
    // afterwards.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION), Z_OK);
    out.resize(size);
    return out;
}

// Bytes that do not compress to nothing: several inflate output chunks.
std::vector<uint8_t> Payload(size_t size)
{
    // Every seventh byte comes from a generator with a fixed start value, and the others hold i /
    // 97, so byte 96 is 0 and byte 97 is 1. The data is the same on each run, which keeps failures
    // repeatable.
    std::vector<uint8_t> data(size);
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<uint8_t>(i % 7 == 0 ? (x >> 16) : i / 97);
    }
    return data;
}

// A stream holding a length-prefixed compressed block, rewound.
std::unique_ptr<CStream> CompressedBlock(const std::vector<uint8_t>& zdata, int32_t length)
{
    // The length is passed apart from the data so that a test can store a prefix that does not
    // match the bytes behind it.
    auto stream = std::make_unique<CStream>(0);
    stream->WriteInt32(length);
    stream->Write(zdata.data(), static_cast<int64_t>(zdata.size()));
    stream->Seek(0, 0);
    return stream;
}

// Copies the whole block up to m_capacity, whatever the position. It equals the logical contents
// only when the block has no spare room, as after FromHex or ZDecompressStream.
std::vector<uint8_t> Contents(const CStream& stream)
{
    return std::vector<uint8_t>(stream.m_data, stream.m_data + stream.m_capacity);
}

} // namespace

TEST(Stream, NewStreamState)
{
    // A size of zero allocates nothing, so m_data stays null and there is no hex text to give.
    CStream empty(0);
    EXPECT_EQ(empty.m_external, 0);
    EXPECT_EQ(empty.m_capacity, 0);
    EXPECT_EQ(empty.m_position, 0);
    EXPECT_EQ(empty.m_data, nullptr);
    EXPECT_EQ(Hex(empty), "<null>");

    // A block allocated by the constructor starts zero-filled, and its whole length counts as the
    // size at once.
    CStream sized(16);
    EXPECT_EQ(sized.GetSize(), 16);
    ASSERT_NE(sized.m_data, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(sized.m_data[i], 0);
}

TEST(Stream, HexOfTypedWrites)
{
    CStream stream(0);
    stream.WriteInt32(1);
    // A string is stored as a four-byte length followed by its bytes without a terminator:
    // 02000000, then 6162.
    stream.WriteString("ab");
    EXPECT_EQ(Hex(stream), "01000000020000006162");

    CStream byte(0);
    const uint8_t b = 171;
    EXPECT_EQ(byte.Write(&b, 1), 1);
    EXPECT_EQ(Hex(byte), "AB");
}

TEST(Stream, GrowthDoublesOrFitsTheWrite)
{
    // A write that does not fit grows the block to the larger of twice its capacity and the end of
    // the write. At 4 bytes, an eight-byte write needs 12, more than the doubled 8, so the size is
    // 12. The next write needs 16, less than the doubled 24, so the size is 24 while the position
    // is only 16.
    CStream stream(0);
    stream.WriteInt32(7);
    EXPECT_EQ(stream.GetSize(), 4);
    stream.WriteInt64(8);
    EXPECT_EQ(stream.GetSize(), 12);
    stream.WriteInt32(9);
    EXPECT_EQ(stream.GetSize(), 24);
    EXPECT_EQ(stream.m_position, 16);
}

TEST(Stream, TypedValuesRoundTrip)
{
    CStream stream(0);
    stream.WriteInt32(-123456);
    stream.WriteInt64(-0x123456789ABCLL);
    stream.WriteDouble(3.25);
    stream.WriteString("h\xC3\xA9llo");
    // Null and empty text both read back as null, so the difference between them does not survive
    // the round trip.
    stream.WriteString(nullptr);
    stream.WriteString("");
    const int64_t length = stream.m_position;
    stream.Seek(0, 0);
    EXPECT_EQ(stream.ReadInt32(), -123456);
    EXPECT_EQ(stream.ReadInt64(), -0x123456789ABCLL);
    EXPECT_EQ(stream.ReadDouble(), 3.25);
    EXPECT_EQ(ReadString(stream), "h\xC3\xA9llo");
    EXPECT_EQ(ReadString(stream), "<null>");
    EXPECT_EQ(ReadString(stream), "<null>");
    // Ending at the same position shows that each read consumed exactly the bytes its write
    // produced.
    EXPECT_EQ(stream.m_position, length);
}

TEST(Stream, ReadsAtTheEndGiveZeroAndStay)
{
    CStream stream(0);
    stream.WriteInt32(5);
    // There is no Seek after the write, so the position is already at the end and nothing is left
    // to read.
    EXPECT_EQ(stream.ReadInt32(), 0);
    EXPECT_EQ(stream.m_position, 4);
    EXPECT_EQ(stream.ReadInt64(), 0);
    EXPECT_EQ(stream.ReadDouble(), 0.0);
    EXPECT_EQ(ReadString(stream), "<null>");
    // A marker value: it shows that a read of no bytes leaves the caller's buffer untouched.
    uint8_t byte = 0xEE;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    EXPECT_EQ(byte, 0xEE);
    EXPECT_EQ(stream.m_position, 4);
}

TEST(Stream, PartialValueTakesTheRemainingBytesAsItsLowBytes)
{
    // The block holds exactly three bytes: the value must not read past them.
    CStream stream(0);
    stream.FromHex("112233");
    ASSERT_EQ(stream.GetSize(), 3);
    // Bytes 11 22 33 fill the value from its low end, and the five missing high bytes count as
    // zero.
    EXPECT_EQ(stream.ReadInt64(), 0x332211);
    EXPECT_EQ(stream.m_position, 3);

    // From offset 1 only 22 33 remain, which gives 0x3322.
    stream.Seek(1, 0);
    EXPECT_EQ(stream.ReadInt32(), 0x3322);
    EXPECT_EQ(stream.m_position, 3);
}

TEST(Stream, StringOfLengthThreeHasItsTerminator)
{
    CStream stream(0);
    // Length 3, the text "abc", then an FF byte that is not part of it. If the terminator were
    // left out, the result could run on past the third character. The read must stop at 4 + 3 = 7,
    // before the FF.
    stream.FromHex("03000000616263FF");
    char* text = nullptr;
    stream.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 3u);
    EXPECT_STREQ(text, "abc");
    ZK_FREE(text);
    EXPECT_EQ(stream.m_position, 7);
}

TEST(Stream, TruncatedStringGivesTheBytesThatRemain)
{
    struct Case
    {
        const char* hex;
        const char* text;
        int64_t endPosition;
    };
    // A non-zero length with no bytes behind it gives empty text, while a length of zero gives
    // null. In each case the position ends at the last byte present, not where the length would
    // put it.
    const Case cases[] = {
        {"640000007879", "xy", 6}, // length 100, two bytes present
        {"FFFFFFFF41", "A", 5},    // a huge length is never trusted
        {"05000000", "", 4},       // length but no bytes: the empty text
        {"0500", "", 2},           // a cut length: its bytes as the low bytes (5)
        {"41", "", 1},             // length 0x41, no bytes left
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hex);
        CStream stream(0);
        stream.FromHex(c.hex);
        EXPECT_EQ(ReadString(stream), c.text);
        EXPECT_EQ(stream.m_position, c.endPosition);
    }
}

TEST(Stream, ReadCopiesWhatRemains)
{
    CStream stream(0);
    stream.FromHex("0102030405");
    uint8_t out[8] = {};
    EXPECT_EQ(stream.Read(out, 3), 3);
    EXPECT_EQ(out[2], 3);
    // Three of the five bytes are used up, so a request for eight gets the last two and reports
    // that count.
    EXPECT_EQ(stream.Read(out, 8), 2);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(stream.Read(out, 8), 0);
    // Zero and negative counts are answered with 0 rather than taken as an error or as a huge
    // size.
    EXPECT_EQ(stream.Read(out, 0), 0);
    EXPECT_EQ(stream.Read(out, -4), 0);
}

TEST(Stream, WriteRejectsNothingToWrite)
{
    CStream stream(0);
    const uint8_t bytes[2] = {1, 2};
    // Null data and counts of zero or less must be turned away before the stream grows, which the
    // size check below confirms.
    EXPECT_EQ(stream.Write(nullptr, 2), 0);
    EXPECT_EQ(stream.Write(bytes, 0), 0);
    EXPECT_EQ(stream.Write(bytes, -1), 0);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.Write(bytes, 2), 2);
}

TEST(Stream, SeekOrigins)
{
    // Origin 0 counts from the start, 1 from the current position and 2 from the end, so -2 from
    // the end of ten bytes is 8.
    CStream stream(10);
    EXPECT_EQ(stream.Seek(4, 0), 4);
    EXPECT_EQ(stream.Seek(3, 1), 7);
    EXPECT_EQ(stream.Seek(-2, 2), 8);
    EXPECT_EQ(stream.Seek(100, 7), 8); // unknown origin: unchanged
    // The position never goes below the start.
    EXPECT_EQ(stream.Seek(-5, 0), 0);
    // 10 - 50 would be -40, and is held at 0.
    EXPECT_EQ(stream.Seek(-50, 2), 0);
    EXPECT_EQ(stream.Seek(INT64_MIN, 1), 0);
    stream.Seek(5, 0);
    // 5 + INT64_MAX does not fit in 64 bits, so the sum is held at the maximum instead of wrapping
    // to a negative position.
    EXPECT_EQ(stream.Seek(INT64_MAX, 1), INT64_MAX);
    // A write from there cannot grow the stream and changes nothing.
    EXPECT_EQ(stream.Write("x", 1), 0);
    EXPECT_EQ(stream.GetSize(), 10);
}

TEST(Stream, PositionPastTheEnd)
{
    CStream stream(0);
    stream.WriteInt32(0x04030201);
    // Seeking past the end is allowed and does not grow the block by itself; only a write does.
    stream.Seek(10, 0);
    // Hex covers only bytes the block holds.
    EXPECT_EQ(Hex(stream), "01020304");
    EXPECT_EQ(stream.ReadInt32(), 0);
    // A write there leaves a zero gap behind it.
    stream.WriteInt32(-1);
    // The write ends at 10 + 4 = 14. The block held bytes 0 to 3, so bytes 4 to 9 are the gap and
    // must read as zero.
    EXPECT_EQ(stream.m_position, 14);
    EXPECT_EQ(Hex(stream), "01020304000000000000FFFFFFFF");
}

TEST(Stream, FromHexTable)
{
    struct Case
    {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    // Conversion goes pair by pair and stops at the first pair with a character that is not a hex
    // digit, keeping what came before. In "12 34" the second pair starts with the space, so only
    // 0x12 is kept.
    const Case cases[] = {
        {"0a0B", {0x0A, 0x0B}},
        {"0a0g", {0x0A}},
        {"g0", {}},
        {"abc", {0xAB}}, // a final single character is dropped
        {"FfeE00", {0xFF, 0xEE, 0x00}},
        {"12 34", {0x12}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CStream stream(0);
        // Eight old bytes and a position of 8, so the checks below prove that FromHex replaces the
        // contents, fits the size to the new bytes and rewinds.
        stream.WriteInt64(0x7777777777777777LL);
        stream.FromHex(c.text);
        EXPECT_EQ(stream.m_position, 0);
        EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(c.bytes.size()));
        EXPECT_EQ(Contents(stream), c.bytes);
    }
}

TEST(Stream, FromHexOfEmptyTextChangesNothing)
{
    CStream stream(0);
    stream.WriteInt32(42);
    // Empty and null text are ignored altogether, unlike "g0" in the table above, which has text
    // but no valid pair and leaves the stream empty.
    stream.FromHex("");
    stream.FromHex(nullptr);
    EXPECT_EQ(stream.m_position, 4);
    EXPECT_EQ(Hex(stream), "2A000000");
}

TEST(Stream, HexRoundTrip)
{
    CStream out(0);
    // Covers each byte value once, so each hex digit appears in both the high and the low place.
    // 256 bytes make 512 characters.
    for (int i = 0; i < 256; ++i)
    {
        const uint8_t b = static_cast<uint8_t>(i);
        out.Write(&b, 1);
    }
    char* text = nullptr;
    out.ToHex(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 512u);
    CStream in(0);
    in.FromHex(text);
    ZK_FREE(text);
    ASSERT_EQ(in.GetSize(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(in.m_data[i], i);
}

TEST(Stream, ExternalMemoryIsNeverResizedOrFreed)
{
    uint8_t outside[4] = {1, 2, 3, 4};
    {
        CStream stream(0);
        // m_external marks memory the stream does not own. Data and capacity are set by hand to
        // make the stream a view of the local array.
        stream.m_external = 1;
        stream.m_data = outside;
        stream.m_capacity = sizeof(outside);
        EXPECT_EQ(stream.ReadInt32(), 0x04030201);
        // The read moved the position to 4, the end of the view. The four old bytes are copied to
        // the new block before the write, and the flag is cleared because the stream now owns its
        // memory.
        stream.WriteInt32(0x0A0B0C0D); // must grow: takes a block of its own
        EXPECT_EQ(stream.m_external, 0);
        EXPECT_NE(stream.m_data, outside);
        EXPECT_EQ(Hex(stream), "010203040D0C0B0A");
    }
    // Checked after the stream is destroyed, so it covers the destructor as well as the growth.
    EXPECT_EQ(outside[0], 1);
    EXPECT_EQ(outside[3], 4);

    {
        CStream stream(0);
        stream.m_external = 1;
        stream.m_data = outside;
        stream.m_capacity = sizeof(outside);
        // Two bytes would fit in the four viewed ones, yet FromHex still takes a block of its own,
        // so outside memory is not overwritten.
        stream.FromHex("FFFF");
        EXPECT_NE(stream.m_data, outside);
        EXPECT_EQ(stream.GetSize(), 2);
    }
    EXPECT_EQ(outside[0], 1);

    {
        // In-place writes within the capacity go to the viewed memory.
        CStream stream(0);
        stream.m_external = 1;
        stream.m_data = outside;
        stream.m_capacity = sizeof(outside);
        const uint8_t b = 9;
        // One byte fits at position 0, so no growth is needed and the write reaches the array
        // itself.
        stream.Write(&b, 1);
        EXPECT_EQ(stream.m_data, outside);
    }
    EXPECT_EQ(outside[0], 9);
}

TEST(Stream, DecompressesALengthPrefixedBlock)
{
    // Three full inflate chunks and a partial one, so the output must be gathered over several
    // rounds and cut to its exact length.
    const std::vector<uint8_t> data = Payload(3 * kStreamInflateChunk + 123);
    const std::vector<uint8_t> zdata = Compress(data);
    auto source = CompressedBlock(zdata, static_cast<int32_t>(zdata.size()));
    source->Seek(0, 2);
    // Inflation must stop at the stated length. The source is then left at 4 + zdata.size(), where
    // this value is the next thing to read.
    source->WriteInt32(77); // something after the block
    source->Seek(0, 0);

    // The caller owns the returned stream, so it goes straight into a unique_ptr.
    std::unique_ptr<CStream> out(source->ZDecompressStream());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_position, 0);
    EXPECT_EQ(out->GetSize(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(Contents(*out), data);
    EXPECT_EQ(source->m_position, static_cast<int64_t>(4 + zdata.size()));
    EXPECT_EQ(source->ReadInt32(), 77);
}

TEST(Stream, LengthZeroTakesTheWholeStream)
{
    const std::vector<uint8_t> data = Payload(1000);
    const std::vector<uint8_t> zdata = Compress(data);
    CStream source(0);
    // The stream is deliberately not rewound and the data has no prefix. The length read at the
    // end is 0, which selects everything from the start of the stream.
    source.Write(zdata.data(), static_cast<int64_t>(zdata.size()));
    // At the end the length reads as 0.
    std::unique_ptr<CStream> out(source.ZDecompressStream());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Contents(*out), data);
    EXPECT_EQ(source.m_position, source.GetSize());
}

TEST(Stream, EmptyInflatedDataGivesAnEmptyStream)
{
    // Compressing nothing still gives a complete zlib stream. Inflating it succeeds with no
    // output, so the result is an empty stream and not null, which is kept for failure.
    const std::vector<uint8_t> zdata = Compress({});
    auto source = CompressedBlock(zdata, static_cast<int32_t>(zdata.size()));
    std::unique_ptr<CStream> out(source->ZDecompressStream());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetSize(), 0);
    EXPECT_EQ(out->ReadInt32(), 0);
}

TEST(Stream, BadCompressedDataGivesNull)
{
    const std::vector<uint8_t> data = Payload(50000);
    const std::vector<uint8_t> zdata = Compress(data);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t length;
    };
    std::vector<uint8_t> corrupt = zdata;
    // Damages two neighbouring bytes in the middle, leaving the start of the data and the length
    // prefix correct, so the fault only shows up while inflating or at the checksum.
    corrupt[zdata.size() / 2] ^= 0x5A;
    corrupt[zdata.size() / 2 + 1] ^= 0xA5;
    // Half the data with a matching length: the prefix is honest, but the input runs out before
    // the end of the zlib stream.
    const std::vector<uint8_t> truncated(zdata.begin(), zdata.begin() + static_cast<long>(zdata.size() / 2));
    // A zlib header asking for a preset dictionary (FDICT set).
    const std::vector<uint8_t> dictionary = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00};
    const std::vector<uint8_t> garbage = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};

    // The last three cases use good data and fail on the length alone, the first of them by
    // claiming a single byte more than the stream holds.
    const Case cases[] = {
        {"corrupt", corrupt, static_cast<int32_t>(corrupt.size())},
        {"truncated", truncated, static_cast<int32_t>(truncated.size())},
        {"dictionary", dictionary, static_cast<int32_t>(dictionary.size())},
        {"garbage", garbage, static_cast<int32_t>(garbage.size())},
        {"length beyond the data", zdata, static_cast<int32_t>(zdata.size()) + 1},
        {"huge length", zdata, INT32_MAX},
        {"negative length", zdata, -4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto source = CompressedBlock(c.bytes, c.length);
        EXPECT_EQ(source->ZDecompressStream(), nullptr);
    }
}

TEST(Stream, DecompressOfAnEmptyStreamGivesNull)
{
    // The length reads as 0 and selects the whole stream, but that holds no bytes, not even a zlib
    // header, so this is a failure and not an empty result.
    CStream source(0);
    EXPECT_EQ(source.ZDecompressStream(), nullptr);
}

// Buffer transforms: loading files, base64, digests and zlib streams.
#include "BufferTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferFast.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/FailingAllocations.h"
#include "support/FileAreaSandbox.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Collects log text while installed as the console.
class ConsoleScope
{
  public:
    // m_saved takes the current console before the body replaces it, and the destructor puts that
    // one back. Scopes can therefore nest, as long as they end in reverse order.
    ConsoleScope() : m_saved(g_pConsole) { g_pConsole = &m_console; }
    ~ConsoleScope() { g_pConsole = m_saved; }
    ConsoleScope(const ConsoleScope&) = delete;
    ConsoleScope& operator=(const ConsoleScope&) = delete;
    const std::string& Text() const { return m_console.text; }

  private:
    CapturingConsole m_console;
    tagIConsole* m_saved;
};

// A standard buffer holding `bytes`, all of them counted as content.
void Put(IBuffer& buffer, const std::string& bytes)
{
    // Writes straight through m_pData, so the buffer must already be at least as large as `bytes`:
    // nothing grows here, and m_Position stays where it was.
    memcpy(buffer.m_pData, bytes.data(), bytes.size());
    // Base64Encode, Compress and Decompress work on the used part of a buffer, so without this
    // line they would find no content.
    buffer.m_UsedSize = int32_t(bytes.size());
}

// Spans m_Size rather than m_UsedSize, so expected strings must include the unused tail. The
// explicit length keeps zero bytes, at which a plain C string would end.
std::string Bytes(const IBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.m_pData), size_t(buffer.m_Size));
}

// Takes over the block: the bytes are copied by length and the block is freed, so a caller must
// not use or free the pointer afterwards.
std::string BlockText(uint8_t* block, int length)
{
    std::string text(reinterpret_cast<const char*>(block), size_t(length));
    ZK_FREE(block);
    return text;
}

class BufferLoadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test loads files
        // without its sandbox.
        ASSERT_TRUE(m_areas.Enter("bufferload"));
        // The digit at each offset equals the offset, so the text a test gets back shows which
        // range of the file was read.
        TestFileAreas::WriteFile(m_areas.SaveDir() / "ten.bin", "0123456789");
    }
    void TearDown() override { m_areas.Leave(); }

    TestFileAreas m_areas;
};

} // namespace

TEST_F(BufferLoadTest, EmptyGrowBufferTakesTheWholeFile)
{
    Buffer_Standard b;
    // The arguments after the name are the offset in the file, the number of bytes (-1 for the
    // rest of the file) and the offset in the buffer.
    EXPECT_EQ(b.Load("ten.bin", 0, -1, 0), 1);
    EXPECT_EQ(b.m_Size, 10);
    EXPECT_EQ(b.m_UsedSize, 10);
    EXPECT_EQ(b.m_Position, 0);
    EXPECT_EQ(Bytes(b), "0123456789");
}

TEST_F(BufferLoadTest, FixedBufferTakesWhatFitsAndGrowBufferGrowsToTheEnd)
{
    // With 4 bytes and a start at 2 there is room for "01" only. The load is cut short but still
    // answers 1.
    Buffer_Standard fixed(4, kBufferFixed, 1);
    EXPECT_EQ(fixed.Load("ten.bin", 0, -1, 2), 1);
    // The literal is split because "\0\0" followed directly by "01" would be read as a longer
    // octal escape. The length 4 is needed because the string starts with zeros.
    EXPECT_EQ(Bytes(fixed), std::string("\0\0"
                                        "01",
                                        4));
    EXPECT_EQ(fixed.m_UsedSize, 4);

    Buffer_Standard grow(4, kBufferGrow, 1);
    EXPECT_EQ(grow.Load("ten.bin", 0, -1, 2), 1);
    // Load grows to exactly what it needs, 2 + 10 = 12, where a typed write would have doubled 4
    // to 16.
    EXPECT_EQ(grow.m_Size, 12);
    EXPECT_EQ(Bytes(grow).substr(2), "0123456789");
    EXPECT_EQ(grow.m_Position, 0);
}

TEST_F(BufferLoadTest, PartialLoadTakesARangeOfTheFile)
{
    Buffer_Standard b(8, kBufferFixed, 1);
    EXPECT_EQ(b.Load("ten.bin", 3, 4, 1), 1);
    EXPECT_EQ(Bytes(b), std::string("\0"
                                    "3456\0\0\0",
                                    8));
    // A wrap buffer continues at byte 0.
    Buffer_Standard wrap(4, kBufferWrap, 1);
    // '0' and '1' land on bytes 2 and 3, '2' and '3' on 0 and 1, then '4' and '5' overwrite bytes
    // 2 and 3, which leaves "2345".
    EXPECT_EQ(wrap.Load("ten.bin", 0, 6, 2), 1);
    EXPECT_EQ(Bytes(wrap), "2345");
}

TEST_F(BufferLoadTest, SaveAreaComesBeforeTheBundleArea)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "both.bin", "bundle");
    TestFileAreas::WriteFile(m_areas.BundleDir() / "only.bin", "from bundle");
    TestFileAreas::WriteFile(m_areas.SaveDir() / "both.bin", "save");
    Buffer_Standard both;
    EXPECT_EQ(both.Load("both.bin", 0, -1, 0), 1);
    EXPECT_EQ(Bytes(both), "save");
    Buffer_Standard only;
    EXPECT_EQ(only.Load("only.bin", 0, -1, 0), 1);
    EXPECT_EQ(Bytes(only), "from bundle");
}

TEST_F(BufferLoadTest, MissingFilesAndRemoteNamesAnswerZero)
{
    TestFileAreas::WriteFile(m_areas.SaveDir() / "http:" / "x.bin", "remote");
    Buffer_Standard b(4, kBufferGrow, 1);
    for (const char* name : {"missing.bin", "http://x.bin", "https://x.bin"})
    {
        EXPECT_EQ(b.Load(name, 0, -1, 0), 0) << name;
        EXPECT_EQ(b.m_Size, 4) << name;
    }
    EXPECT_EQ(b.Load(nullptr, 0, -1, 0), 0);
}

TEST(BufferBase64, EncodesTheContentRange)
{
    struct Case
    {
        const char* bytes;
        int offset;
        int size;
        const char* text;
    };
    // A size of -1 means up to the end of the content, and a size that is too large is cut there:
    // "abcd" from 2 with size 100 encodes "cd", giving "Y2Q=".
    const Case cases[] = {
        {"", 0, -1, ""},        {"a", 0, -1, "YQ=="},    {"ab", 0, -1, "YWI="},
        {"abc", 0, -1, "YWJj"}, {"xabcy", 1, 3, "YWJj"}, {"abcd", 2, 100, "Y2Q="},
    };
    for (const Case& c : cases)
    {
        // The buffer is longer than any of the inputs, so the encoder has to stop at the used
        // size: "a" must give "YQ==" and not the encoding of eight bytes.
        Buffer_Standard b(8, kBufferFixed, 1);
        Put(b, c.bytes);
        // Starts as a number so that the empty input is seen to store an empty string rather than
        // leave the result alone.
        Value result(RValue_MakeReal(7));
        b.Base64Encode(&result.v, c.offset, c.size);
        ASSERT_EQ(RValue_Kind(&result.v), kRValueString) << c.bytes;
        EXPECT_EQ(result.Text(), c.text) << c.bytes;
    }
}

TEST(BufferBase64, DecodesIntoTheBufferAtTheOffset)
{
    Buffer_Standard empty;
    EXPECT_EQ(empty.Base64Decode("YWI=", 0, -1), 1);
    EXPECT_EQ(empty.m_Size, 2);
    EXPECT_EQ(Bytes(empty), "ab");

    // Input that yields no bytes answers 0 and does not resize the buffer.
    Buffer_Standard nothing;
    EXPECT_EQ(nothing.Base64Decode("", 0, -1), 0);
    EXPECT_EQ(nothing.Base64Decode("=", 0, -1), 0);
    EXPECT_EQ(nothing.Base64Decode(nullptr, 0, -1), 0);
    EXPECT_EQ(nothing.m_Size, 0);

    // Three bytes are decoded but only two fit from offset 2, so 'c' is dropped and the call still
    // answers 1.
    Buffer_Standard fixed(4, kBufferFixed, 1);
    EXPECT_EQ(fixed.Base64Decode("YWJj", 2, -1), 1);
    EXPECT_EQ(Bytes(fixed), std::string("\0\0"
                                        "ab",
                                        4));

    // 'a' goes to byte 3, then 'b' and 'c' continue at 0 and 1. Byte 2 is not touched and stays
    // zero.
    Buffer_Standard wrap(4, kBufferWrap, 1);
    EXPECT_EQ(wrap.Base64Decode("YWJj", 3, -1), 1);
    EXPECT_EQ(Bytes(wrap), std::string("bc\0a", 4));

    // Decoding stops at a character outside the alphabet; the bytes the text's
    // length promised past it are zeros, never stale memory.
    Buffer_Standard cut;
    // Eight characters promise 8 / 4 * 3 = 6 bytes. "YW" before the '*' carries 12 bits, enough
    // for the single byte 'a', and decoding does not resume at the valid text after it.
    EXPECT_EQ(cut.Base64Decode("YW*jYWJj", 0, -1), 1);
    EXPECT_EQ(cut.m_Size, 6);
    EXPECT_EQ(Bytes(cut), std::string("a\0\0\0\0\0", 6));
}

namespace
{

struct Digests
{
    std::string md5;
    std::string sha1;
    double crc;
};

// The results start undefined so that one left alone can be told from one that was stored. CRC32
// hands its value out twice, as return value and as a real, and both must agree.
Digests DigestsOf(IBuffer& buffer, int offset, int size)
{
    Value md5(RValue_MakeUndefined());
    Value sha1(RValue_MakeUndefined());
    Value crc(RValue_MakeUndefined());
    buffer.MD5(&md5.v, offset, size);
    buffer.SHA1(&sha1.v, offset, size);
    const uint32_t reg = buffer.CRC32(&crc.v, offset, size);
    EXPECT_EQ(RValue_Kind(&crc.v), kRValueReal);
    EXPECT_EQ(crc.v.val, double(reg));
    // MD5 stores nothing for an empty range, so its kind is checked before its text is read.
    return {RValue_Kind(&md5.v) == kRValueString ? md5.Text() : "<unchanged>", sha1.Text(), crc.v.val};
}

// The digests of exactly these bytes, from a fixed buffer.
Digests DigestsOfBytes(const std::string& bytes)
{
    Buffer_Standard b(int(bytes.size()), kBufferFixed, 1);
    Put(b, bytes);
    return DigestsOf(b, 0, -1);
}

} // namespace

TEST(BufferDigest, KnownDigests)
{
    const Digests abc = DigestsOfBytes("abc");
    EXPECT_EQ(abc.md5, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(abc.sha1, "a9993e364706816aba3e25717850c26c9cd0d89d");
    // This is the CRC register without the usual final inversion: the common CRC-32 of "abc" is
    // 891568578, and 4294967295 - 891568578 = 3403398717. For the same reason, no bytes at all
    // give 4294967295 below.
    EXPECT_EQ(abc.crc, 3403398717.0);

    // Size 0: MD5 leaves its result alone, SHA-1 and CRC digest no bytes.
    Buffer_Standard none(0, kBufferFixed, 1);
    const Digests empty = DigestsOf(none, 0, -1);
    EXPECT_EQ(empty.md5, "<unchanged>");
    EXPECT_EQ(empty.sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(empty.crc, 4294967295.0);
    Buffer_Standard wrapNone(0, kBufferWrap, 1);
    EXPECT_EQ(DigestsOf(wrapNone, 3, 10).crc, 4294967295.0);
}

TEST(BufferDigest, RangeFollowsTheSizeNotTheUsedSize)
{
    struct Case
    {
        int type;
        int offset;
        int size;
        const char* expected; // the bytes digested
    };
    // Without wrapping, the offset is held to the buffer, so -5 becomes 0 and 10 becomes the last
    // byte, 3. A wrap buffer takes it modulo 4, so -1 becomes 3 and 9 becomes 1, and its size may
    // exceed the buffer: 9 bytes from 3 pass the end twice.
    const Case cases[] = {
        {kBufferFixed, 0, -1, "wxyz"},    {kBufferFixed, 1, 2, "xy"},   {kBufferFixed, -5, 2, "wx"},
        {kBufferFixed, 10, 5, "z"},       {kBufferFixed, 2, 100, "yz"}, {kBufferWrap, 2, 6, "yzwxyz"},
        {kBufferWrap, -1, 3, "zwx"},      {kBufferWrap, 9, 2, "xy"},    {kBufferWrap, 0, -1, "wxyz"},
        {kBufferWrap, 3, 9, "zwxyzwxyz"}, {kBufferGrow, 1, -1, "xyz"},
    };
    for (const Case& c : cases)
    {
        Buffer_Standard b(4, c.type, 1);
        memcpy(b.m_pData, "wxyz", 4);
        b.m_UsedSize = 0; // the digests do not look at it
        const Digests got = DigestsOf(b, c.offset, c.size);
        const Digests want = DigestsOfBytes(c.expected);
        EXPECT_EQ(got.md5, want.md5) << c.type << " " << c.offset << " " << c.size;
        EXPECT_EQ(got.sha1, want.sha1) << c.type << " " << c.offset << " " << c.size;
        EXPECT_EQ(got.crc, want.crc) << c.type << " " << c.offset << " " << c.size;
    }
}

TEST(BufferCompress, RoundTripKeepsTheBytes)
{
    // A fixed linear congruential sequence gives the same hard-to-compress bytes on each run. The
    // multiplication is meant to wrap, which is well defined for uint32_t.
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 50; ++i)
    {
        x = x * 1103515245u + 12345u;
        noise.push_back(char(x >> 24));
    }
    const std::string inputs[] = {"a", noise, std::string(100000, 'z'), "hello hello hello hello"};
    for (const std::string& input : inputs)
    {
        Buffer_Standard b(int(input.size()), kBufferFixed, 1);
        Put(b, input);
        int length = 0;
        uint8_t* stream = b.Compress(0, -1, &length);
        ASSERT_NE(stream, nullptr) << input.size();
        ASSERT_GT(length, 0);
        // 0x78 stands for the deflate method with a 32 KiB window.
        EXPECT_EQ(stream[0], 0x78) << "a zlib header";
        Buffer_Standard packed(length, kBufferFixed, 1);
        Put(packed, BlockText(stream, length));
        int outLength = 0;
        uint8_t* out = packed.Decompress(&outLength);
        ASSERT_NE(out, nullptr) << input.size();
        EXPECT_EQ(BlockText(out, outLength), input);
    }
}

TEST(BufferCompress, CompressTakesTheContentRange)
{
    Buffer_Standard b(16, kBufferGrow, 1);
    Put(b, "0123456789");
    int length = 0;
    // A buffer with nothing used has no content to compress, so the answer is null and a length of
    // 0, not a stream of zero bytes.
    EXPECT_EQ(Buffer_Standard(4, kBufferFixed, 1).Compress(0, -1, &length), nullptr);
    EXPECT_EQ(length, 0);
    uint8_t* stream = b.Compress(3, 4, &length);
    ASSERT_NE(stream, nullptr);
    Buffer_Standard packed(length, kBufferFixed, 1);
    Put(packed, BlockText(stream, length));
    int outLength = 0;
    uint8_t* out = packed.Decompress(&outLength);
    EXPECT_EQ(BlockText(out, outLength), "3456");
}

TEST(BufferCompress, DecompressRefusesWhatIsNotAWholeStream)
{
    // A stream followed by other bytes: the bytes after its end are ignored.
    Buffer_Standard source(8, kBufferFixed, 1);
    Put(source, "payload!");
    int length = 0;
    uint8_t* packed = source.Compress(0, -1, &length);
    const std::string stream = BlockText(packed, length);

    struct Case
    {
        std::string bytes;
        const char* console; // "" when it succeeds
    };
    // -3 is zlib's Z_DATA_ERROR and -5 its Z_BUF_ERROR, for which zlib has no text here, hence the
    // space before the newline. Cutting 3 bytes damages only the 4-byte checksum at the end, yet
    // the whole stream is refused.
    const Case cases[] = {
        {"not a zlib stream", "inflate failed with error:-3 incorrect header check\n"},
        {stream.substr(0, stream.size() - 3), "inflate failed with error:-5 \n"},
        {stream + "trailing", ""},
    };
    for (const Case& c : cases)
    {
        ConsoleScope console;
        Buffer_Standard b(int(c.bytes.size()), kBufferFixed, 1);
        Put(b, c.bytes);
        // Starts at -1 so that a failure is seen to write 0.
        int outLength = -1;
        uint8_t* out = b.Decompress(&outLength);
        EXPECT_EQ(console.Text(), c.console);
        if (c.console[0] != '\0')
        {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(outLength, 0);
        }
        else
        {
            EXPECT_EQ(BlockText(out, outLength), "payload!");
        }
    }
    // Nothing used: no stream, no message.
    ConsoleScope console;
    Buffer_Standard unused(8, kBufferFixed, 1);
    int outLength = 0;
    EXPECT_EQ(unused.Decompress(&outLength), nullptr);
    EXPECT_EQ(console.Text(), "");
}

// The inflated output is capped: a stream that would grow its block past the
// limit is refused as a stream that is not whole is (Decompress's limit is
// the largest buffer, so its length always fits an int).
TEST(BufferCompress, InflationStopsAtTheOutputLimit)
{
    const std::string input(100000, 'z');
    Buffer_Standard source(int(input.size()), kBufferFixed, 1);
    Put(source, input);
    int packedLength = 0;
    uint8_t* packed = source.Compress(0, -1, &packedLength);
    ASSERT_NE(packed, nullptr);
    struct Case
    {
        int64_t limit;
        bool inflated;
    };
    // The input inflates to 100000 bytes: 1 << 17 is 131072 and leaves room, while 50000 and 8192
    // do not.
    const Case cases[] = {{kBufferMaxSize, true}, {int64_t(1) << 17, true}, {50000, false}, {8192, false}};
    for (const Case& c : cases)
    {
        ConsoleScope console;
        int length = -1;
        // Inflating does not consume `packed`, so the same block serves each case and is freed
        // after the loop.
        uint8_t* out = Buffer_Inflate(packed, packedLength, c.limit, &length);
        if (c.inflated)
        {
            EXPECT_EQ(BlockText(out, length), input) << c.limit;
            continue;
        }
        EXPECT_EQ(out, nullptr) << c.limit;
        EXPECT_EQ(length, 0) << c.limit;
        ZK_FREE(out);
    }
    ZK_FREE(packed);
}

// The allocator's failure path may throw, and zlib's frames must not be
// unwound: a failure inside zlib is carried out of it and thrown once zlib
// has returned and its state is released, both ways.
TEST(BufferCompress, AnAllocatorFailureInsideZlibIsThrownAfterZlibReturns)
{
    // A type of its own, so EXPECT_THROW accepts nothing but what the callback below throws.
    struct OutOfMemory
    {
    };
    const std::string input(100000, 'z');
    Buffer_Standard source(int(input.size()), kBufferFixed, 1);
    Put(source, input);
    int packedLength = 0;
    // The stream is made before allocations are refused, since the inflate half of the test needs
    // a valid one.
    uint8_t* packed = source.Compress(0, -1, &packedLength);
    ASSERT_NE(packed, nullptr);
    Buffer_Standard stream(packedLength, kBufferFixed, 1);
    Put(stream, BlockText(packed, packedLength));

    // Header blocks, without the pages the buckets may add meanwhile.
    const auto blocksInUse = []
    {
        int32_t blocks = MemoryManager_GetBlockCount();
        for (int i = 0; i < kMemoryBucketClasses; ++i)
            blocks -= MemoryManager_GetBucketInfo(i).pages;
        return blocks;
    };
    MemoryManager_SetFailureCallback([](const char*, int) { throw OutOfMemory{}; });
    const int32_t blocks = blocksInUse();
    ::testing::internal::CaptureStdout(); // the failure report
    {
        // zlib's windows (32 KiB and more) are refused; its smaller state is not.
        FailingAllocations refused(32768);
        int length = -1;
        EXPECT_THROW(source.Compress(0, -1, &length), OutOfMemory) << "deflate";
        EXPECT_THROW(stream.Decompress(&length), OutOfMemory) << "inflate";
    }
    ::testing::internal::GetCapturedStdout();
    // The callback is global state and would make allocation failures in later tests throw too.
    MemoryManager_SetFailureCallback(nullptr);
    EXPECT_EQ(blocksInUse(), blocks) << "zlib's state and the output blocks were released";
}

TEST(BufferCompress, FastBufferUsesTheBaseOperations)
{
    Buffer_Fast fast(6, 1);
    ASSERT_EQ(fast.WriteBytes(kBufferU8, "abcabc", 6), kBufferOk);
    int length = 0;
    uint8_t* stream = fast.Compress(0, -1, &length);
    ASSERT_NE(stream, nullptr);
    ZK_FREE(stream);
    Value md5(RValue_MakeUndefined());
    // The first three of the six bytes are "abc", so the digest is the one in KnownDigests.
    fast.MD5(&md5.v, 0, 3);
    EXPECT_EQ(md5.Text(), "900150983cd24fb0d6963f7d28e17f72");
}

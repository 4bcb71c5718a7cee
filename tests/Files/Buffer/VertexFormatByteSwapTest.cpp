// Byte order of vertex data: every 4-byte word reversed, and never a byte
// outside the buffer touched. Buffers are exactly `size` bytes long, so the
// address sanitizer reports any access past them.
#include "VertexFormatTestSupport.h"

#include <numeric>

namespace
{

class VertexFormatByteSwap : public VertexFormatBuiltinsFixture
{
  protected:
    void SetUp() override
    {
        VertexFormatBuiltinsFixture::SetUp();
        // A float2 and a colour: 12 bytes, words at 0, 4 and 8.
        m_Format = VertexFormat_Find(Build({"vertex_format_add_position", "vertex_format_add_colour"}));
        ASSERT_NE(m_Format, nullptr);
        ASSERT_EQ(m_Format->stride, 12);
    }

    // Bytes 0, 1, 2, ... of a buffer of `size` bytes.
    static std::vector<uint8_t> Counting(int size)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        std::iota(bytes.begin(), bytes.end(), uint8_t(0));
        return bytes;
    }

    // The counting buffer with the words starting at `words` reversed, each
    // byte position taken modulo the size.
    static std::vector<uint8_t> WithWordsSwapped(int size, std::initializer_list<int> words)
    {
        std::vector<uint8_t> bytes = Counting(size);
        for (int at : words)
        {
            std::swap(bytes[size_t(at % size)], bytes[size_t((at + 3) % size)]);
            std::swap(bytes[size_t((at + 1) % size)], bytes[size_t((at + 2) % size)]);
        }
        return bytes;
    }

    std::vector<uint8_t> Swapped(int size, int count, int start, bool wrap) const
    {
        std::vector<uint8_t> bytes = Counting(size);
        VertexFormat_ByteSwap(m_Format, bytes.data(), count, start, size, wrap);
        return bytes;
    }

    const VertexFormat* m_Format = nullptr;
};

TEST_F(VertexFormatByteSwap, WithoutWrappingSwapsTheVerticesThatFit)
{
    // Two whole vertices.
    EXPECT_EQ(Swapped(24, 2, 0, false), WithWordsSwapped(24, {0, 4, 8, 12, 16, 20}));
    // Three asked from 4 in 30 bytes: two fit, bytes 28 and 29 stay.
    EXPECT_EQ(Swapped(30, 3, 4, false), WithWordsSwapped(30, {4, 8, 12, 16, 20, 24}));
    // None fits.
    EXPECT_EQ(Swapped(30, 1, 20, false), Counting(30));
}

TEST_F(VertexFormatByteSwap, WithWrappingPositionsRunOnFromTheStart)
{
    // Two vertices from 18 in 30 bytes: the second starts over at 0.
    EXPECT_EQ(Swapped(30, 2, 18, true), WithWordsSwapped(30, {18, 22, 26, 0, 4, 8}));
    // No more vertices than the buffer holds: 5 asked, 2 swapped.
    EXPECT_EQ(Swapped(30, 5, 0, true), WithWordsSwapped(30, {0, 4, 8, 12, 16, 20}));
    // A start past the end is taken modulo the size.
    EXPECT_EQ(Swapped(30, 1, 40, true), WithWordsSwapped(30, {10, 14, 18}));
    // Words that straddle the end: 20..23, then 24, 25, 0, 1, then 2..5;
    // the next vertex at (20 + 12) mod 26 = 6.
    EXPECT_EQ(Swapped(26, 2, 20, true), WithWordsSwapped(26, {20, 24, 28, 32, 36, 40}));
    // Vertices that fit do not wrap.
    EXPECT_EQ(Swapped(30, 1, 12, true), WithWordsSwapped(30, {12, 16, 20}));
}

// A buffer whose size is unknown (below 0) is left alone in both modes, as
// are starts outside the buffer and empty requests.
TEST_F(VertexFormatByteSwap, TouchesNothingItCannotBound)
{
    struct Case
    {
        int count;
        int start;
        int size;
        bool wrap;
    };
    const Case cases[] = {
        {2, 0, -1, false},  {2, 0, -1, true},   {1, -4, 24, false},         {1, -4, 24, true},
        {1, 24, 24, false}, {1, 30, 24, false}, {0, 0, 24, false},          {-1, 0, 24, true},
        {1, 0, 0, true},    {1, 0, 8, true},    {0x7FFFFFFF, 0, 24, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " start " << c.start << " size " << c.size << " wrap "
                                        << c.wrap);
        const int real = c.size > 0 ? c.size : 24;
        std::vector<uint8_t> bytes = Counting(real);
        VertexFormat_ByteSwap(m_Format, bytes.data(), c.count, c.start, c.size, c.wrap);
        if (c.count == 0x7FFFFFFF)
            EXPECT_EQ(bytes, WithWordsSwapped(24, {0, 4, 8, 12, 16, 20})) << "a huge count is cut to the buffer";
        else
            EXPECT_EQ(bytes, Counting(real));
    }
    VertexFormat_ByteSwap(m_Format, nullptr, 1, 0, 24, false);
}

} // namespace

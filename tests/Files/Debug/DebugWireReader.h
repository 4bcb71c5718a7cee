// Reads back what the debugger's wire writers appended to a reply buffer.
#pragma once

#include "Files/Buffer/IBuffer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace dbgtest
{

// A grow buffer of alignment 1, as the debugger's replies use.
inline Buffer_Standard* NewReply()
{
    return new Buffer_Standard(16, kBufferGrow, 1);
}

class WireReader
{
  public:
    explicit WireReader(const IBuffer& buffer) : m_bytes(buffer.m_pData, buffer.m_pData + buffer.m_Position) {}

    uint64_t Field(int width)
    {
        EXPECT_LE(m_at + width, m_bytes.size()) << "read past the reply";
        uint64_t value = 0;
        for (int i = 0; i < width && m_at + size_t(i) < m_bytes.size(); ++i)
            value |= uint64_t(m_bytes[m_at + size_t(i)]) << (8 * i);
        m_at += size_t(width);
        return value;
    }
    uint32_t U32() { return uint32_t(Field(4)); }
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64() { return Field(8); }
    float F32() { return std::bit_cast<float>(U32()); }
    double F64() { return std::bit_cast<double>(U64()); }
    // A debugger string: its text without the NUL, which must end it.
    std::string String()
    {
        const uint32_t n = U32();
        EXPECT_GE(n, 1u);
        EXPECT_LE(m_at + n, m_bytes.size());
        if (n == 0 || m_at + n > m_bytes.size())
            return {};
        EXPECT_EQ(m_bytes[m_at + n - 1], 0) << "string without its NUL";
        std::string text(reinterpret_cast<const char*>(&m_bytes[m_at]), n - 1);
        m_at += n;
        return text;
    }
    size_t Left() const { return m_bytes.size() - m_at; }
    size_t At() const { return m_at; }
    void Skip(size_t count) { m_at += count; }

  private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

// A real value as the wire sends it: kind word 0, then the f64.
inline double RealValue(WireReader& reader)
{
    EXPECT_EQ(reader.U32(), uint32_t(kRValueReal));
    return reader.F64();
}

} // namespace dbgtest

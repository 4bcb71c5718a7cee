// Helpers shared by the buffer tests.
#pragma once

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/SharedString.h"

#include <cstring>
#include <string>
#include <vector>

// Reads the block directly, whatever the position or used size; from plus count must stay inside
// it, as nothing checks.
inline std::vector<uint8_t> BufferBytes(const IBuffer& buffer, int from, int count)
{
    return std::vector<uint8_t>(buffer.m_pData + from, buffer.m_pData + from + count);
}

// Leaves m_Position and m_UsedSize alone, so the bytes don't count as written.
inline void SetBytes(IBuffer& buffer, int from, std::vector<uint8_t> bytes)
{
    memcpy(buffer.m_pData + from, bytes.data(), bytes.size());
}

// A value that releases its reference when the case ends.
struct Value
{
    RValue v;
    // Takes over the caller's reference without adding one.
    explicit Value(RValue value = RValue_MakeUndefined()) : v(value) {}
    explicit Value(const char* text) : v(RValue_MakeUndefined()) { RValue_SetString(&v, text); }
    ~Value() { RValue_DropRef(&v); }
    // A copy would drop the same reference twice.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    std::string Text() const { return RValue_StringText(&v); }
};

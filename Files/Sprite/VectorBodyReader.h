// The checked cursor vector loading reads a body through: 32-bit
// little-endian words and floats, and counts that must fit what is left. A
// read past the end returns 0 and marks the cursor failed; once failed it
// stays failed and every later read gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct VectorBodyReader
{
    const uint8_t* data;
    size_t length;
    size_t at;
    bool failed;

    size_t Remaining() const { return failed ? 0 : length - at; }

    bool Fail()
    {
        failed = true;
        return false;
    }

    // `bytes` more bytes lie inside the body.
    bool Has(uint64_t bytes)
    {
        if (failed || bytes > length - at)
            return Fail();
        return true;
    }

    uint32_t U32()
    {
        if (!Has(4))
            return 0;
        const uint8_t* p = data + at;
        at += 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32()
    {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // Skips `bytes` bytes and their padding to a multiple of 4 (padding cut
    // by the end of the body is allowed).
    bool SkipPadded(uint64_t bytes)
    {
        if (!Has(bytes))
            return false;
        const uint64_t padded = (bytes + 3) & ~uint64_t(3);
        at += size_t(padded > Remaining() ? Remaining() : padded);
        return true;
    }

    // A count read from the body: not negative, and `count` elements of at
    // least `minBytes` bytes each fit what is left.
    bool CountFits(int32_t count, uint64_t minBytes)
    {
        if (failed || count < 0 || uint64_t(count) * minBytes > Remaining())
            return Fail();
        return true;
    }
};

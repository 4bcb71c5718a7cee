// The "fioq" texture-page format and its bzip2-packed form "2zoq".
//
// A page is a 12-byte header (magic, 16-bit width and height, 4 unused
// bytes) followed by a byte-aligned op stream with no length of its own: the
// reader stops at the end of the blob, and a stream that ends before every
// pixel is written is rejected.
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"

#include "Platform/MemoryManager.h"

#include <bzlib.h>

#include <climits>
#include <cstring>

namespace
{

constexpr uint8_t kPlainMagic[4] = {'f', 'i', 'o', 'q'};
constexpr uint8_t kPackedMagic[4] = {'2', 'z', 'o', 'q'};
constexpr int kMagicSize = 4;
constexpr int kWidthOffset = 4;
constexpr int kHeightOffset = 6;
constexpr size_t kPlainHeaderSize = 12;
constexpr size_t kPackedHeaderSize = 8;
// Either form must be at least this long to be looked at.
constexpr size_t kMinPageSize = 12;
// Extra room the packed form's decompression buffer gets past width x height x 4.
constexpr size_t kUnpackSlack = 16;
constexpr int kBytesPerPixel = 4;
constexpr int kTableSize = 64;
constexpr uint8_t kTableMask = kTableSize - 1;
constexpr int kShortRunBase = 1;
constexpr int kLongRunBase = 33;
constexpr int kRunCountMask = 0x1F;
// bzip2 options: small-memory mode, no verbosity.
constexpr int kBzSmall = 1;
constexpr int kBzVerbosity = 0;

enum Channel
{
    kRed,
    kGreen,
    kBlue,
    kAlpha
};

struct Texel
{
    uint8_t c[kBytesPerPixel];
};

// The bytes after the header, consumed front to back.
struct OpReader
{
    const uint8_t* at;
    const uint8_t* end;

    bool Take(uint8_t* out)
    {
        if (at == end)
            return false;
        *out = *at++;
        return true;
    }
};

// The low `bits` bits of `value` as a two's-complement number.
int SignExtend(unsigned value, int bits)
{
    const unsigned top = 1u << (bits - 1);
    return static_cast<int>((value & ((top << 1) - 1)) ^ top) - static_cast<int>(top);
}

void AddDelta(Texel* p, Channel channel, int delta)
{
    p->c[channel] = static_cast<uint8_t>(p->c[channel] + delta); // wraps modulo 256
}

uint16_t ReadU16(const uint8_t* bytes, int offset)
{
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Applies one difference or explicit op (first byte `op`) to `p`; false when
// the stream ends inside the op.
bool ApplyChange(uint8_t op, OpReader* in, Texel* p)
{
    if ((op & 0xC0) == 0x80) // 10rrggbb
    {
        AddDelta(p, kRed, SignExtend(op >> 4, 2));
        AddDelta(p, kGreen, SignExtend(op >> 2, 2));
        AddDelta(p, kBlue, SignExtend(op, 2));
        return true;
    }
    if ((op & 0xE0) == 0xC0) // 110rrrrr ggggbbbb
    {
        uint8_t gb = 0;
        if (!in->Take(&gb))
            return false;
        AddDelta(p, kRed, SignExtend(op, 5));
        AddDelta(p, kGreen, SignExtend(gb >> 4, 4));
        AddDelta(p, kBlue, SignExtend(gb, 4));
        return true;
    }
    if ((op & 0xF0) == 0xE0) // 1110rrrr rgggggbb bbbaaaaa
    {
        uint8_t b1 = 0;
        uint8_t b2 = 0;
        if (!in->Take(&b1) || !in->Take(&b2))
            return false;
        const unsigned bits = (static_cast<unsigned>(op & 0x0F) << 16) | (static_cast<unsigned>(b1) << 8) | b2;
        AddDelta(p, kRed, SignExtend(bits >> 15, 5));
        AddDelta(p, kGreen, SignExtend(bits >> 10, 5));
        AddDelta(p, kBlue, SignExtend(bits >> 5, 5));
        AddDelta(p, kAlpha, SignExtend(bits, 5));
        return true;
    }
    // 1111RGBA: flag bit 3 is red ... bit 0 is alpha.
    for (int channel = kRed; channel <= kAlpha; channel++)
    {
        if ((op & (0x08 >> channel)) != 0 && !in->Take(&p->c[channel]))
            return false;
    }
    return true;
}

void Fill(uint8_t* out, size_t count, const Texel& p)
{
    for (size_t i = 0; i < count; i++)
        memcpy(out + i * kBytesPerPixel, p.c, kBytesPerPixel);
}

// Runs the op stream into `out` (count pixels); false when it ends early.
// A run longer than the pixels left fills what is left.
bool RunOps(OpReader in, uint8_t* out, size_t count)
{
    Texel table[kTableSize] = {};
    Texel prev = {{0, 0, 0, 0xFF}};
    size_t written = 0;
    while (written < count)
    {
        uint8_t op = 0;
        if (!in.Take(&op))
            return false;
        size_t repeat = 1;
        if ((op & 0xC0) == 0x00) // 00iiiiii
            prev = table[op];
        else if ((op & 0xE0) == 0x40) // 010nnnnn
            repeat = static_cast<size_t>(kShortRunBase + (op & kRunCountMask));
        else if ((op & 0xE0) == 0x60) // 011nnnnn mmmmmmmm
        {
            uint8_t low = 0;
            if (!in.Take(&low))
                return false;
            repeat = static_cast<size_t>(kLongRunBase + (((op & kRunCountMask) << 8) | low));
        }
        else
        {
            if (!ApplyChange(op, &in, &prev))
                return false;
            table[(prev.c[kRed] ^ prev.c[kGreen] ^ prev.c[kBlue] ^ prev.c[kAlpha]) & kTableMask] = prev;
        }
        if (repeat > count - written)
            repeat = count - written;
        Fill(out + written * kBytesPerPixel, repeat, prev);
        written += repeat;
    }
    return true;
}

bool HasMagic(const uint8_t* bytes, const uint8_t (&magic)[kMagicSize])
{
    return memcmp(bytes, magic, kMagicSize) == 0;
}

// width x height x 4, or 0 when either is zero.
size_t PixelBytes(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * kBytesPerPixel;
}

// Decodes a plain page of `size` bytes into `out`, which holds the
// `width` x `height` pixels the caller expects the page to have.
bool DecodePlain(const uint8_t* bytes, size_t size, int width, int height, uint8_t* out)
{
    if (size < kPlainHeaderSize || !HasMagic(bytes, kPlainMagic))
        return false;
    if (ReadU16(bytes, kWidthOffset) != width || ReadU16(bytes, kHeightOffset) != height)
        return false;
    return RunOps(OpReader{bytes + kPlainHeaderSize, bytes + size}, out, PixelBytes(width, height) / kBytesPerPixel);
}

// Unpacks a "2zoq" body and decodes the plain page inside it into `out`.
bool DecodePacked(const uint8_t* bytes, size_t size, int width, int height, uint8_t* out)
{
    const size_t room = PixelBytes(width, height) + kUnpackSlack;
    if (room > UINT_MAX || size - kPackedHeaderSize > UINT_MAX)
        return false;
    auto* unpacked = static_cast<uint8_t*>(MemoryManager_AllocQuiet(room, __FILE__, __LINE__, false));
    if (unpacked == nullptr)
        return false;
    unsigned int unpackedSize = static_cast<unsigned int>(room);
    // bzip2 never writes to its source; the cast is its old signature.
    char* source = const_cast<char*>(reinterpret_cast<const char*>(bytes + kPackedHeaderSize));
    const int status =
        BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(unpacked), &unpackedSize, source,
                                   static_cast<unsigned int>(size - kPackedHeaderSize), kBzSmall, kBzVerbosity);
    // The inner page must be the size the outer header promised, so it
    // cannot write past `out`.
    const bool ok = status == BZ_OK && DecodePlain(unpacked, unpackedSize, width, height, out);
    MemoryManager_Free(unpacked);
    return ok;
}

} // namespace

uint8_t* TexturePage_Decode(const void* bytes, int size, int* outWidth, int* outHeight)
{
    if (bytes == nullptr || size < static_cast<int>(kMinPageSize))
        return nullptr;
    const auto* page = static_cast<const uint8_t*>(bytes);
    const bool packed = HasMagic(page, kPackedMagic);
    if (!packed && !HasMagic(page, kPlainMagic))
        return nullptr;
    const int width = ReadU16(page, kWidthOffset);
    const int height = ReadU16(page, kHeightOffset);
    const size_t pixelBytes = PixelBytes(width, height);
    if (pixelBytes == 0)
        return nullptr;
    auto* out = static_cast<uint8_t*>(MemoryManager_AllocQuiet(pixelBytes, __FILE__, __LINE__, false));
    if (out == nullptr)
        return nullptr;
    const size_t length = static_cast<size_t>(size);
    const bool ok =
        packed ? DecodePacked(page, length, width, height, out) : DecodePlain(page, length, width, height, out);
    if (!ok)
    {
        MemoryManager_Free(out);
        return nullptr;
    }
    *outWidth = width;
    *outHeight = height;
    return out;
}

void TexturePage_GetSize(const void* bytes, int* outWidth, int* outHeight)
{
    const auto* page = static_cast<const uint8_t*>(bytes);
    *outWidth = ReadU16(page, kWidthOffset);
    *outHeight = ReadU16(page, kHeightOffset);
}

void TexturePage_Free(uint8_t* pixels)
{
    MemoryManager_Free(pixels);
}

// GIF block structure: a 6-byte signature, the logical screen descriptor
// (width, height, flags, background, aspect) and its optional colour table,
// then blocks until the trailer: extensions (introducer, label, sub-blocks)
// and images (separator, descriptor, optional local colour table, the LZW
// code size, sub-blocks). Sub-blocks are a length byte and that many bytes,
// ended by a length of 0.
#include "Files/Graphics_API/JPEG_Main/GifBlocks.h"

namespace
{

constexpr size_t kSignatureSize = 6;
constexpr size_t kCoordinateBytes = 4; // screen: none; image: left and top
constexpr uint8_t kColourTableFlag = 0x80;
constexpr uint8_t kColourTableSizeMask = 0x07;
constexpr size_t kColourEntryBytes = 3;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;

class Cursor
{
  public:
    Cursor(const uint8_t* data, size_t length) : m_at(data), m_left(length) {}

    bool Skip(size_t count)
    {
        if (count > m_left)
            return false;
        m_at += count;
        m_left -= count;
        return true;
    }

    bool Byte(uint8_t* out)
    {
        if (m_left == 0)
            return false;
        *out = *m_at;
        return Skip(1);
    }

    // Little-endian 16-bit.
    bool Word(uint32_t* out)
    {
        uint8_t low = 0;
        uint8_t high = 0;
        if (!Byte(&low) || !Byte(&high))
            return false;
        *out = static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 8);
        return true;
    }

  private:
    const uint8_t* m_at;
    size_t m_left;
};

// Width, height and flags of a descriptor; false when the data ends.
bool ReadSizeAndFlags(Cursor& in, uint64_t* area, uint8_t* flags)
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (!in.Word(&width) || !in.Word(&height) || !in.Byte(flags))
        return false;
    *area = static_cast<uint64_t>(width) * height;
    return true;
}

bool SkipColourTable(Cursor& in, uint8_t flags)
{
    if ((flags & kColourTableFlag) == 0)
        return true;
    return in.Skip(kColourEntryBytes << ((flags & kColourTableSizeMask) + 1));
}

bool SkipSubBlocks(Cursor& in)
{
    uint8_t size = 0;
    do
    {
        if (!in.Byte(&size) || !in.Skip(size))
            return false;
    } while (size != 0);
    return true;
}

// Adds the image's area first: giflib allocates its raster before reading
// the pixel data.
bool WalkImage(Cursor& in, GifAreas* areas)
{
    uint64_t area = 0;
    uint8_t flags = 0;
    uint8_t codeSize = 0;
    if (!in.Skip(kCoordinateBytes) || !ReadSizeAndFlags(in, &area, &flags))
        return false;
    areas->images += area;
    return SkipColourTable(in, flags) && in.Byte(&codeSize) && SkipSubBlocks(in);
}

bool WalkExtension(Cursor& in)
{
    uint8_t label = 0;
    return in.Byte(&label) && SkipSubBlocks(in);
}

} // namespace

GifAreas GifBlocks_Areas(const uint8_t* data, size_t length)
{
    GifAreas areas{0, 0};
    Cursor in(data, length);
    uint8_t flags = 0;
    uint8_t ignored = 0;
    if (!in.Skip(kSignatureSize) || !ReadSizeAndFlags(in, &areas.screen, &flags) || !in.Byte(&ignored) ||
        !in.Byte(&ignored) || !SkipColourTable(in, flags))
        return areas;
    for (;;)
    {
        uint8_t kind = 0;
        if (!in.Byte(&kind))
            return areas;
        if (kind == kImageSeparator && WalkImage(in, &areas))
            continue;
        if (kind == kExtensionIntroducer && WalkExtension(in))
            continue;
        return areas; // the trailer (0x3B), or a block giflib refuses
    }
}

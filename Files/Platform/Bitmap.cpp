/*
 * Keeps each picture as one heap block, with header fields at fixed offsets and the pixels behind
 * them, and mirrors size, format and stride in the bitmap's own members. The setters only change
 * those members; LockBits makes or enlarges the block to match when the pixels are wanted. Attach
 * and Assign take in whole blocks, and both check that the rows fit before any pointer into a
 * block is kept. The loader holds one 32-bit block and hands out bitmaps that own separate copies,
 * so a frame can outlive its loader.
 */
#include "Files/Platform/Bitmap.h"

#include <climits>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace
{

// Copying bytes avoids an unaligned or wrongly typed access into the byte block. Nothing is
// bounds-checked here: callers first make sure the block holds a whole header.
uint32_t ReadU32(const uint8_t* block, uint32_t offset)
{
    uint32_t value;
    memcpy(&value, block + offset, sizeof(value));
    return value;
}

uint16_t ReadU16(const uint8_t* block, uint32_t offset)
{
    uint16_t value;
    memcpy(&value, block + offset, sizeof(value));
    return value;
}

void WriteU32(uint8_t* block, uint32_t offset, uint32_t value)
{
    memcpy(block + offset, &value, sizeof(value));
}

void WriteU16(uint8_t* block, uint32_t offset, uint16_t value)
{
    memcpy(block + offset, &value, sizeof(value));
}

// Where the pixels of a block sit and how they are laid out.
struct BlockGeometry
{
    // Counted from the block's start. 0 marks a block that cannot be used, and GeometryFits
    // refuses it because it lies below kBitmapPixelOffset.
    uint32_t pixelOffset;
    int width;
    int height;
    int format;
    int stride;
};

// True when `height` rows of `stride` bytes starting at the geometry's pixel
// offset lie inside a block of `size` bytes.
bool GeometryFits(const BlockGeometry& g, uint32_t size)
{
    // A stride of -1 from Bitmap_StrideFor ends here, so an oversized row is refused along with
    // negative sizes.
    if (g.width < 0 || g.height < 0 || g.stride < 0)
        return false;
    if (g.pixelOffset < kBitmapPixelOffset || g.pixelOffset > size)
        return false;
    // The product is taken in 64 bits because two large ints would overflow. With stride 40,
    // height 10 and offset 52, the rows need 400 bytes, so a block of 452 fits and one of 451 does
    // not.
    const int64_t pixels = int64_t(g.stride) * int64_t(g.height);
    return pixels <= int64_t(size) - int64_t(g.pixelOffset);
}

// Pixel offset of a block, or 0 when the block is too small to hold a header.
uint32_t PixelOffsetOf(const uint8_t* block, uint32_t size)
{
    if (block == nullptr || size < kBitmapPixelOffset)
        return 0;
    // The stored value is returned as found; GeometryFits checks that it lies between the header's
    // end and the block's end.
    return ReadU32(block, kBitmapPixelOffsetField);
}

uint8_t* CopyBlock(const uint8_t* block, uint32_t size)
{
    auto* copy = static_cast<uint8_t*>(ZK_ALLOC(size));
    if (copy != nullptr)
        memcpy(copy, block, size);
    return copy;
}

// Fills the header of a 32-bit block of `width` x `height` pixels.
void WriteHeader32(uint8_t* block, int width, int height)
{
    // Only these fields are written, so the block must arrive zeroed for the rest of the header to
    // be 0.
    WriteU32(block, kBitmapPixelOffsetField, kBitmapPixelOffset);
    WriteU32(block, kBitmapHeaderSizeField, kBitmapInfoHeaderSize);
    WriteU32(block, kBitmapWidthField, uint32_t(width));
    WriteU32(block, kBitmapHeightField, uint32_t(height));
    WriteU16(block, kBitmapPlanesField, 1);
    WriteU16(block, kBitmapBitCountField, 32);
    WriteU32(block, kBitmapCompressionField, 0);
}

// Byte size of a 32-bit block of `width` x `height` pixels, or -1 when it
// cannot be allocated.
int64_t Block32Size(int width, int height)
{
    if (width < 0 || height < 0)
        return -1;
    // A 2 x 2 picture takes 16 + 52 = 68 bytes. A picture with a side of 0 still takes the 52
    // bytes of the header.
    const int64_t size = int64_t(width) * int64_t(height) * 4 + kBitmapPixelOffset;
    if (size > int64_t(kMemoryMaxRequest) || size > int64_t(UINT32_MAX))
        return -1;
    return size;
}

} // namespace

int Bitmap_StrideFor(int format, int width)
{
    int64_t stride;
    switch (format)
    {
    case kBitmapFormat1:
        stride = width / 8;
        break;
    case kBitmapFormat4:
        stride = width / 2;
        break;
    case kBitmapFormat8:
        stride = width;
        break;
    case kBitmapFormat15:
    case kBitmapFormat16:
        stride = int64_t(width) * 2;
        break;
    case kBitmapFormat24:
        stride = int64_t(width) * 3;
        break;
    default:
        stride = int64_t(width) * 4;
        break;
    }
    // A 24-bit row of 1,000,000,000 pixels would be 3,000,000,000 bytes, which an int cannot hold.
    // A negative width passes through as a negative stride, so users of the result test for below
    // 0 rather than for -1 alone.
    if (stride > INT_MAX || stride < INT_MIN)
        return -1;
    return int(stride);
}

int Bitmap_FormatFromBitCount(int bitCount)
{
    switch (bitCount)
    {
    case 1:
        return kBitmapFormat1;
    case 4:
        return kBitmapFormat4;
    case 8:
        return kBitmapFormat8;
    case 15:
        return kBitmapFormat15;
    case 16:
        return kBitmapFormat16;
    case 24:
        return kBitmapFormat24;
    default:
        return kBitmapFormat32;
    }
}

int Bitmap_BitCountFor(int format)
{
    switch (format)
    {
    case kBitmapFormat1:
        return 1;
    case kBitmapFormat4:
        return 4;
    case kBitmapFormat8:
        return 8;
    case kBitmapFormat15:
        return 15;
    case kBitmapFormat16:
        return 16;
    case kBitmapFormat24:
        return 24;
    default:
        return 32;
    }
}

// ---------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap()
    : m_pData(nullptr), m_Flags(0), m_pBits(nullptr), m_Size(0), m_Format(kBitmapFormat32), m_Width(0), m_Height(0),
      m_Stride(0), m_ChangeCount(-1)
{
}

TBitmap::~TBitmap()
{
    ZK_FREE(m_pData);
}

void TBitmap::RecomputeStride()
{
    m_Stride = Bitmap_StrideFor(m_Format, m_Width);
}

void TBitmap::SetWidth(int width)
{
    // The block is left alone: existing pixels are not rearranged for the new row length, and any
    // growth waits for the next LockBits.
    m_Width = width;
    RecomputeStride();
    ++m_ChangeCount;
}

int TBitmap::GetWidth()
{
    return m_Width;
}

void TBitmap::SetHeight(int height)
{
    m_Height = height;
    RecomputeStride();
    ++m_ChangeCount;
}

int TBitmap::GetHeight()
{
    return m_Height;
}

void TBitmap::SetFormat(int format)
{
    m_Format = format;
    RecomputeStride();
    ++m_ChangeCount;
}

int TBitmap::GetFormat()
{
    return m_Format;
}

uint8_t* TBitmap::LockBits(int row, uint8_t** outRow, int* outStride)
{
    if (outRow != nullptr)
        *outRow = nullptr;
    if (outStride != nullptr)
        *outStride = m_Stride;
    if (m_Stride < 0 || m_Height < 0)
        return nullptr;

    // An attached block may keep its pixels further in than kBitmapPixelOffset, so the offset is
    // taken from the pointers. It has to be worked out before a reallocation can move the block.
    const uint32_t pixelOffset = m_pData != nullptr ? uint32_t(m_pBits - m_pData) : kBitmapPixelOffset;
    const int64_t needed = int64_t(m_Stride) * int64_t(m_Height) + pixelOffset;
    // The second limit is there because m_Size holds 32 bits.
    if (needed > int64_t(kMemoryMaxRequest) || needed > int64_t(UINT32_MAX))
        return nullptr;

    if (m_pData == nullptr)
    {
        m_pData = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size_t(needed)));
        if (m_pData == nullptr)
            return nullptr;
        // The header size field stays 0 in this zeroed block. Assign relies on that to tell that
        // the block does not describe itself.
        WriteU32(m_pData, kBitmapPixelOffsetField, kBitmapPixelOffset);
        m_Size = uint32_t(needed);
        m_pBits = m_pData + kBitmapPixelOffset;
    }
    else if (needed > int64_t(m_Size))
    {
        // The size or format grew after the block was made: grow the block so
        // the rows the caller is about to write stay inside it.
        auto* grown = static_cast<uint8_t*>(ZK_REALLOC(m_pData, size_t(needed)));
        // The members still name the old block here, so nothing is lost when growing fails.
        if (grown == nullptr)
            return nullptr;
        // The added tail is cleared so that new rows start as zeros, as in a fresh block.
        memset(grown + m_Size, 0, size_t(needed) - m_Size);
        m_pData = grown;
        m_Size = uint32_t(needed);
        m_pBits = m_pData + pixelOffset;
    }

    // The caller keeps `row` within the height; it is multiplied in as given.
    if (outRow != nullptr)
        *outRow = m_pBits + int64_t(row) * m_Stride;
    return m_pBits;
}

IBitmap* TBitmap::UnlockBits()
{
    // LockBits records no lock, so there is nothing to release.
    return this;
}

void TBitmap::Assign(IBitmap* other)
{
    if (other == nullptr)
        return;
    // Copy first: `other` may be this bitmap.
    auto* source = dynamic_cast<TBitmap*>(other);
    uint8_t* copy = nullptr;
    uint32_t copySize = 0;
    BlockGeometry fields{};
    if (source != nullptr && source->m_pData != nullptr)
    {
        copySize = source->m_Size;
        copy = CopyBlock(source->m_pData, copySize);
        fields = {0, source->m_Width, source->m_Height, source->m_Format, source->m_Stride};
    }
    const int width = other->GetWidth();
    const int height = other->GetHeight();

    // When `other` is this bitmap, this frees the source's block too, which is why the copy and
    // both sizes are taken beforehand.
    FreeData();
    m_Width = width;
    m_Height = height;

    if (copy != nullptr)
    {
        BlockGeometry g = fields;
        g.pixelOffset = PixelOffsetOf(copy, copySize);
        // A block that carries an information header describes itself; one
        // made by LockBits carries only the pixel offset, so the source's own
        // fields describe it.
        if (g.pixelOffset != 0 && ReadU32(copy, kBitmapHeaderSizeField) != 0)
        {
            g.width = int(ReadU32(copy, kBitmapWidthField));
            g.height = int(ReadU32(copy, kBitmapHeightField));
            g.format = Bitmap_FormatFromBitCount(ReadU16(copy, kBitmapBitCountField));
            g.stride = Bitmap_StrideFor(g.format, g.width);
            // Offset 0 makes the check below fail, so a block with a shortened header is dropped.
            if (ReadU32(copy, kBitmapHeaderSizeField) < kBitmapInfoHeaderSize)
                g.pixelOffset = 0;
        }
        if (GeometryFits(g, copySize))
        {
            m_pData = copy;
            m_Size = copySize;
            m_pBits = copy + g.pixelOffset;
            m_Width = g.width;
            m_Height = g.height;
            m_Format = g.format;
            m_Stride = g.stride;
        }
        else
        {
            // The bitmap then ends without pixels but keeps the size read from `other`.
            ZK_FREE(copy);
        }
    }
    ++m_ChangeCount;
}

void TBitmap::FreeData()
{
    // Size, format and stride stay, so a later LockBits makes a zeroed block of the same shape.
    ZK_FREE(m_pData);
    m_pData = nullptr;
    m_pBits = nullptr;
    m_Size = 0;
    ++m_ChangeCount;
}

uint32_t TBitmap::GetFlags()
{
    return m_Flags;
}

bool TBitmap::Attach(uint8_t* block, uint32_t size)
{
    BlockGeometry g{};
    g.pixelOffset = PixelOffsetOf(block, size);
    if (g.pixelOffset == 0)
        return false;
    g.width = int(ReadU32(block, kBitmapWidthField));
    g.height = int(ReadU32(block, kBitmapHeightField));
    // The bit count field is not read, so the block must hold 32-bit pixels.
    g.format = kBitmapFormat32;
    g.stride = Bitmap_StrideFor(g.format, g.width);
    if (!GeometryFits(g, size))
        return false;

    // Attaching the block already held only refreshes the fields; freeing it would leave m_pData
    // dangling. An accepted block is later released with ZK_FREE, so it must come from the
    // matching allocator.
    if (block != m_pData)
        ZK_FREE(m_pData);
    m_pData = block;
    m_Size = size;
    m_pBits = block + g.pixelOffset;
    m_Width = g.width;
    m_Height = g.height;
    m_Format = g.format;
    m_Stride = g.stride;
    ++m_ChangeCount;
    return true;
}

TBitmap* TBitmap_Create()
{
    return new TBitmap();
}

// ---------------------------------------------------------------------------
// BitmapLoader

BitmapLoader::BitmapLoader() : m_pBlock(nullptr), m_FrameCount(0), m_OwnsPixels(false) {}

BitmapLoader::~BitmapLoader()
{
    ZK_FREE(m_pBlock);
}

int BitmapLoader::GetKind()
{
    return kBitmapLoaderKindOneImage;
}

int BitmapLoader::GetFrameCount()
{
    return m_FrameCount;
}

TBitmap* BitmapLoader::GetFrame(int index)
{
    if (m_pBlock == nullptr || index < 0 || index >= m_FrameCount)
        return nullptr;
    const int width = int(ReadU32(m_pBlock, kBitmapWidthField));
    const int height = int(ReadU32(m_pBlock, kBitmapHeightField));
    // The loader stores no byte size, so it is worked out again from the header, which must still
    // match the allocation.
    const int64_t size = Block32Size(width, height);
    if (size < 0)
        return nullptr;
    uint8_t* copy = CopyBlock(m_pBlock, uint32_t(size));
    if (copy == nullptr)
        return nullptr;

    TBitmap* frame = TBitmap_Create();
    // Setting the fields directly leaves m_ChangeCount at its starting -1, where the setters would
    // have raised it.
    frame->m_pData = copy;
    frame->m_Size = uint32_t(size);
    frame->m_pBits = copy + kBitmapPixelOffset;
    frame->m_Format = kBitmapFormat32;
    frame->m_Width = width;
    frame->m_Height = height;
    frame->m_Stride = width * 4;
    return frame;
}

BitmapLoader* BitmapLoader_CreateFromPixels(const void* pixels, int width, int height)
{
    const int64_t size = Block32Size(width, height);
    // Null pixels are accepted when the picture is empty, such as 0 x 5, because nothing is then
    // copied.
    if (size < 0 || (pixels == nullptr && size > kBitmapPixelOffset))
        return nullptr;
    auto* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size_t(size)));
    if (block == nullptr)
        return nullptr;
    WriteHeader32(block, width, height);
    if (size > kBitmapPixelOffset)
        memcpy(block + kBitmapPixelOffset, pixels, size_t(size) - kBitmapPixelOffset);

    auto* loader = new BitmapLoader();
    loader->m_pBlock = block;
    loader->m_FrameCount = 1;
    loader->m_OwnsPixels = true;
    return loader;
}

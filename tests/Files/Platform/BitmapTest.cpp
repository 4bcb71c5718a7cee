/*
 * Exercises bitmaps whose memory block starts with 52 bytes of header space, followed by unpadded
 * rows of pixels. Small helpers write known pixels through LockBits and read them back as one flat
 * list, so whole pictures can be compared after a lock, a load, an Assign or an Attach. Size and
 * format are set before the first lock, because the lock builds the block from them. Other tests
 * read or write header fields straight in the block, which shows when geometry comes from the
 * header and when from the bitmap's own members.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Platform/Bitmap.h"
#include "Platform/MemoryManager.h"

namespace
{

// One deleter with two overloads serves both smart pointer types below. Deletion goes through the
// interface pointer, so the destructors there must be virtual.
struct BitmapDeleter
{
    void operator()(IBitmap* b) const { delete b; }
    void operator()(IBitmapLoader* l) const { delete l; }
};
using BitmapPtr = std::unique_ptr<TBitmap, BitmapDeleter>;
using LoaderPtr = std::unique_ptr<BitmapLoader, BitmapDeleter>;

// Copying with memcpy works at any offset, where a cast pointer would need an aligned address. The
// value comes out in the machine's own byte order.
uint32_t BlockU32(const uint8_t* block, uint32_t offset)
{
    uint32_t v;
    memcpy(&v, block + offset, 4);
    return v;
}

uint16_t BlockU16(const uint8_t* block, uint32_t offset)
{
    uint16_t v;
    memcpy(&v, block + offset, 2);
    return v;
}

// Writes in the same byte order that BlockU32 reads, so a value put here reads back unchanged.
void PutU32(uint8_t* block, uint32_t offset, uint32_t v)
{
    memcpy(block + offset, &v, 4);
}

// Gives each pixel its own colour, so swapped rows or bytes show up in a comparison. Pixel 2, for
// example, is 0xFF020406. Up to i = 254 the product stays within the low 24 bits and the top byte
// remains 0xFF.
std::vector<uint32_t> Pattern(int count)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pixels[size_t(i)] = 0xFF000000u | uint32_t(i * 0x010203);
    return pixels;
}

// A 32-bit bitmap of the given size, filled through LockBits row by row.
BitmapPtr MakeLockedBitmap(int width, int height, const std::vector<uint32_t>& pixels)
{
    BitmapPtr b(TBitmap_Create());
    // Format and size have to be known before the loop, since the first LockBits sizes the block
    // from them.
    b->SetFormat(kBitmapFormat32);
    b->SetWidth(width);
    b->SetHeight(height);
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = nullptr;
        int stride = 0;
        b->LockBits(y, &row, &stride);
        // Source row y starts at y * width: at width 5, row 2 starts at pixel 10. The caller must
        // pass at least width * height pixels.
        memcpy(row, &pixels[size_t(y) * size_t(width)], size_t(width) * 4);
    }
    b->UnlockBits();
    return b;
}

// Appends the rows in order, so the result compares directly with the list a picture was made
// from. Rows are read as 32-bit words, so the bitmap must be in the 32-bit format. A height of 0
// gives an empty list.
std::vector<uint32_t> ReadPixels(TBitmap* b)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < b->GetHeight(); ++y)
    {
        uint8_t* row = nullptr;
        int stride = 0;
        b->LockBits(y, &row, &stride);
        const auto* words = reinterpret_cast<const uint32_t*>(row);
        out.insert(out.end(), words, words + b->GetWidth());
    }
    return out;
}

} // namespace

TEST(Bitmap, NewBitmapIsEmpty32Bit)
{
    BitmapPtr b(TBitmap_Create());
    EXPECT_EQ(b->GetFormat(), kBitmapFormat32);
    EXPECT_EQ(b->GetWidth(), 0);
    EXPECT_EQ(b->GetHeight(), 0);
    EXPECT_EQ(b->m_pData, nullptr);
    // Starting at -1 makes the first counted change bring the counter to 0.
    EXPECT_EQ(b->m_ChangeCount, -1);
    EXPECT_EQ(b->GetFlags(), 0u);
}

// A row takes just the bytes its pixels need: three 24-bit pixels give 9, where rounding up to a
// multiple of four would give 12. A 15-bit pixel takes two bytes, like a 16-bit one.
TEST(Bitmap, StrideFollowsFormatWithoutRowPadding)
{
    struct Case
    {
        int format;
        int width;
        int stride;
    };
    const Case cases[] = {
        {kBitmapFormat1, 10, 1},   {kBitmapFormat4, 10, 5},   {kBitmapFormat8, 10, 10},  {kBitmapFormat15, 10, 20},
        {kBitmapFormat16, 10, 20}, {kBitmapFormat24, 10, 30}, {kBitmapFormat32, 10, 40}, {kBitmapFormat24, 3, 9},
    };
    for (const Case& c : cases)
    {
        BitmapPtr b(TBitmap_Create());
        // The height stays 0, so LockBits must report the stride even for a bitmap without rows.
        b->SetWidth(c.width);
        b->SetFormat(c.format);
        // No case expects -1, so a stride that LockBits failed to write would be noticed.
        int stride = -1;
        b->LockBits(0, nullptr, &stride);
        EXPECT_EQ(stride, c.stride) << "format " << c.format << " width " << c.width;
        EXPECT_EQ(b->m_Stride, c.stride);
    }
}

TEST(Bitmap, FormatFromBitCount)
{
    // The last three counts match no format and fall back to 7, the same answer as for 32 bits.
    const int counts[] = {1, 4, 8, 15, 16, 24, 32, 0, 2, 48};
    const int formats[] = {1, 2, 3, 4, 5, 6, 7, 7, 7, 7};
    for (size_t i = 0; i < std::size(counts); ++i)
        EXPECT_EQ(Bitmap_FormatFromBitCount(counts[i]), formats[i]) << counts[i];
}

TEST(Bitmap, LockBitsMakesZeroedBlockWithPixelOffset)
{
    BitmapPtr b(TBitmap_Create());
    b->SetWidth(10);
    b->SetHeight(2);
    b->SetFormat(kBitmapFormat32);
    uint8_t* row = nullptr;
    int stride = 0;
    uint8_t* pixels = b->LockBits(1, &row, &stride);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(stride, 40);
    EXPECT_EQ(row, pixels + 40);
    // Two rows of 10 pixels at 4 bytes make 80, plus 52 bytes in front of the pixels.
    EXPECT_EQ(b->m_Size, 132u);
    EXPECT_EQ(pixels, b->m_pData + kBitmapPixelOffset);
    EXPECT_EQ(BlockU32(b->m_pData, kBitmapPixelOffsetField), kBitmapPixelOffset);
    // Apart from the pixel offset the block is all zero. A lock therefore writes no width, height
    // or header size into it, and the geometry lives in the bitmap's members alone.
    for (uint32_t i = 0; i < b->m_Size; ++i)
    {
        if (i < kBitmapPixelOffsetField || i >= kBitmapPixelOffsetField + 4)
        {
            ASSERT_EQ(b->m_pData[i], 0) << "byte " << i;
        }
    }

    // A second lock keeps the same block.
    EXPECT_EQ(b->LockBits(0, nullptr, nullptr), pixels);
    EXPECT_EQ(b->UnlockBits(), b.get());
}

TEST(Bitmap, LockBitsGrowsBlockWhenSizeGrewAfterwards)
{
    BitmapPtr b(TBitmap_Create());
    b->SetWidth(2);
    b->SetHeight(2);
    uint8_t* pixels = b->LockBits(0, nullptr, nullptr);
    ASSERT_NE(pixels, nullptr);
    // Fills exactly the 2 x 2 x 4 bytes of the first, smaller picture.
    memset(pixels, 0xAB, 16);

    b->SetWidth(8);
    b->SetHeight(4);
    uint8_t* row = nullptr;
    // The pointer has to be fetched again, because growing may move the block and leave the old
    // pointer dangling.
    pixels = b->LockBits(3, &row, nullptr);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GE(b->m_Size, uint32_t(8 * 4 * 4) + kBitmapPixelOffset);
    EXPECT_EQ(pixels[0], 0xAB);
    // The last row is writable in full (ASan would catch an overrun).
    memset(row, 0x11, 32);
    // Row 3 starts at byte 96 and its 32 bytes end at 127, the last pixel byte of the 8 x 4
    // picture.
    EXPECT_EQ(pixels[8 * 4 * 4 - 1], 0x11);
}

TEST(Bitmap, LockBitsRefusesNegativeSizes)
{
    BitmapPtr b(TBitmap_Create());
    b->SetWidth(-4);
    b->SetHeight(2);
    // Starts as a non-null dummy, so the null found later proves that a refused lock clears the
    // output. It is never dereferenced.
    uint8_t* row = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(b->LockBits(0, &row, nullptr), nullptr);
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(b->m_pData, nullptr);
}

TEST(Bitmap, ChangeCounterCountsEveryChange)
{
    BitmapPtr b(TBitmap_Create());
    EXPECT_EQ(b->m_ChangeCount, -1);
    b->SetWidth(4);
    EXPECT_EQ(b->m_ChangeCount, 0);
    b->SetHeight(4);
    EXPECT_EQ(b->m_ChangeCount, 1);
    b->SetFormat(kBitmapFormat24);
    EXPECT_EQ(b->m_ChangeCount, 2);
    // The lock and the release together raise the counter by one, from 2 to 3.
    b->LockBits(0, nullptr, nullptr);
    b->FreeData();
    EXPECT_EQ(b->m_ChangeCount, 3);
    EXPECT_EQ(b->m_pData, nullptr);
    EXPECT_EQ(b->m_Size, 0u);

    BitmapPtr other(TBitmap_Create());
    b->Assign(other.get());
    // Assign may count several changes, so the test asks just for a higher value.
    EXPECT_GT(b->m_ChangeCount, 3);
}

TEST(BitmapLoader, CreateFromPixelsFillsHeader)
{
    const std::vector<uint32_t> pixels = Pattern(12);
    LoaderPtr loader(BitmapLoader_CreateFromPixels(pixels.data(), 4, 3));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetKind(), 0);
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_TRUE(loader->m_OwnsPixels);
    const uint8_t* block = loader->m_pBlock;
    EXPECT_EQ(BlockU32(block, kBitmapPixelOffsetField), 52u);
    EXPECT_EQ(BlockU32(block, kBitmapHeaderSizeField), 40u);
    EXPECT_EQ(BlockU32(block, kBitmapWidthField), 4u);
    EXPECT_EQ(BlockU32(block, kBitmapHeightField), 3u);
    EXPECT_EQ(BlockU16(block, kBitmapPlanesField), 1);
    EXPECT_EQ(BlockU16(block, kBitmapBitCountField), 32);
    EXPECT_EQ(BlockU32(block, kBitmapCompressionField), 0u);
    // The 4 x 3 pixels take 48 bytes and follow the 52 bytes of header space unchanged.
    EXPECT_EQ(memcmp(block + 52, pixels.data(), 48), 0);
}

TEST(BitmapLoader, GetFrameGivesIndependentCopy)
{
    const std::vector<uint32_t> pixels = Pattern(6);
    LoaderPtr loader(BitmapLoader_CreateFromPixels(pixels.data(), 3, 2));
    ASSERT_NE(loader, nullptr);
    // The loader has a single frame, so index 0 is valid and its neighbours on both sides give
    // null.
    EXPECT_EQ(loader->GetFrame(1), nullptr);
    EXPECT_EQ(loader->GetFrame(-1), nullptr);

    // The caller owns the returned frame and must delete it, which the smart pointer does here.
    BitmapPtr frame(loader->GetFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFormat(), kBitmapFormat32);
    EXPECT_EQ(frame->GetWidth(), 3);
    EXPECT_EQ(frame->GetHeight(), 2);
    EXPECT_EQ(frame->m_Stride, 12);
    EXPECT_EQ(frame->m_Size, 3u * 2u * 4u + 52u);
    EXPECT_NE(frame->m_pData, loader->m_pBlock);
    EXPECT_EQ(ReadPixels(frame.get()), pixels);

    // The first byte of Pattern's pixel 0 is 0x00 or 0xFF depending on byte order, never 0x5A, so
    // finding 0x5A in the loader would mean shared memory.
    frame->LockBits(0, nullptr, nullptr)[0] = 0x5A;
    EXPECT_NE(loader->m_pBlock[52], 0x5A);
}

TEST(BitmapLoader, EmptyLoaderAndBadSizes)
{
    LoaderPtr empty(new BitmapLoader());
    EXPECT_EQ(empty->GetFrameCount(), 0);
    EXPECT_EQ(empty->GetFrame(0), nullptr);

    const uint32_t pixel = 0;
    EXPECT_EQ(BitmapLoader_CreateFromPixels(&pixel, -1, 1), nullptr);
    EXPECT_EQ(BitmapLoader_CreateFromPixels(nullptr, 2, 2), nullptr);
    // The pixel count is 2 to the power 60, whose low 32 bits are zero. A size worked out in 32
    // bits would wrap and look small enough, so it must be refused before any copying.
    EXPECT_EQ(BitmapLoader_CreateFromPixels(&pixel, 0x40000000, 0x40000000), nullptr);
}

TEST(BitmapAssign, LockedAndLoadedBitmapsGiveSamePixels)
{
    const std::vector<uint32_t> pixels = Pattern(20);
    BitmapPtr locked = MakeLockedBitmap(5, 4, pixels);
    LoaderPtr loader(BitmapLoader_CreateFromPixels(pixels.data(), 5, 4));
    BitmapPtr loaded(loader->GetFrame(0));

    // The locked source has a block without geometry in its header, the loaded one a filled
    // header. Assign has to produce the same copy from both.
    for (TBitmap* source : {locked.get(), loaded.get()})
    {
        BitmapPtr copy(TBitmap_Create());
        copy->Assign(source);
        ASSERT_NE(copy->m_pData, nullptr);
        EXPECT_NE(copy->m_pData, source->m_pData);
        EXPECT_EQ(copy->GetWidth(), 5);
        EXPECT_EQ(copy->GetHeight(), 4);
        EXPECT_EQ(copy->GetFormat(), kBitmapFormat32);
        EXPECT_EQ(copy->m_Stride, 20);
        // The pixel pointer must lead into the copy's own block, or it would dangle once the
        // source is gone.
        EXPECT_EQ(copy->m_pBits, copy->m_pData + kBitmapPixelOffset);
        EXPECT_EQ(ReadPixels(copy.get()), pixels);
    }
}

TEST(BitmapAssign, TakesGeometryFromHeader)
{
    // A 24-bit 2 x 2 picture in a block with a header.
    const uint32_t size = 52 + 12;
    auto* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size));
    PutU32(block, kBitmapPixelOffsetField, 52);
    PutU32(block, kBitmapHeaderSizeField, 40);
    PutU32(block, kBitmapWidthField, 2);
    PutU32(block, kBitmapHeightField, 2);
    uint16_t bits = 24;
    memcpy(block + kBitmapBitCountField, &bits, 2);
    for (uint32_t i = 0; i < 12; ++i)
        block[52 + i] = uint8_t(i + 1);

    // Attach reads the header's size but always treats the pixels as 32-bit:
    // 2 x 2 x 4 bytes do not fit in 12, so it is refused.
    BitmapPtr holder(TBitmap_Create());
    // After the refusal the block still belongs to the caller, which goes on using it below.
    EXPECT_FALSE(holder->Attach(block, size));
    // Place the block directly, as a loader would.
    holder->m_pData = block;
    holder->m_Size = size;
    holder->m_pBits = block + 52;

    BitmapPtr copy(TBitmap_Create());
    copy->Assign(holder.get());
    // The holder was never set to 24 bits, so this format can come just from the header's bit
    // count.
    EXPECT_EQ(copy->GetFormat(), kBitmapFormat24);
    EXPECT_EQ(copy->GetWidth(), 2);
    EXPECT_EQ(copy->GetHeight(), 2);
    EXPECT_EQ(copy->m_Stride, 6);
    ASSERT_NE(copy->m_pBits, nullptr);
    EXPECT_EQ(copy->m_pBits[0], 1);
    // Two rows of 6 bytes make 12, so index 11 is the last one and shows that the copy reaches the
    // end.
    EXPECT_EQ(copy->m_pBits[11], 12);
}

TEST(BitmapAssign, RefusesHeaderClaimingMorePixelsThanBlock)
{
    struct Case
    {
        const char* what;
        uint32_t pixelOffset;
        uint32_t width;
        uint32_t height;
    };
    // The block has room for 16 pixel bytes. At 4 bytes a pixel, 2 x 100 would need 800, and
    // 0xFFFFFFFE is -2 when read as signed. The last two cases ask for one pixel, which would fit,
    // so the offset alone must cause the refusal.
    const Case cases[] = {
        {"too many rows", 52, 2, 100},
        {"negative width", 52, 0xFFFFFFFEu, 1},
        {"offset past the block", 4000, 1, 1},
        {"offset inside the header", 8, 1, 1},
    };
    for (const Case& c : cases)
    {
        const uint32_t size = 52 + 16;
        auto* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size));
        PutU32(block, kBitmapPixelOffsetField, c.pixelOffset);
        PutU32(block, kBitmapHeaderSizeField, 40);
        PutU32(block, kBitmapWidthField, c.width);
        PutU32(block, kBitmapHeightField, c.height);

        BitmapPtr holder(TBitmap_Create());
        EXPECT_FALSE(holder->Attach(block, size)) << c.what;
        holder->m_pData = block;
        holder->m_Size = size;
        holder->m_pBits = block + 52;

        BitmapPtr copy(TBitmap_Create());
        copy->Assign(holder.get());
        // A refused header leaves the target without a block, not with a partly filled one.
        EXPECT_EQ(copy->m_pData, nullptr) << c.what;
        EXPECT_EQ(copy->m_pBits, nullptr) << c.what;
    }
}

TEST(BitmapAssign, OntoItselfKeepsPixels)
{
    const std::vector<uint32_t> pixels = Pattern(6);
    BitmapPtr b = MakeLockedBitmap(3, 2, pixels);
    // Releasing the old block before copying from it would lose the pixels here, since source and
    // target are the same.
    b->Assign(b.get());
    ASSERT_NE(b->m_pData, nullptr);
    EXPECT_EQ(ReadPixels(b.get()), pixels);
}

TEST(BitmapAttach, TakesBlockAndHeaderSize)
{
    const std::vector<uint32_t> pixels = Pattern(4);
    LoaderPtr loader(BitmapLoader_CreateFromPixels(pixels.data(), 2, 2));
    const uint32_t size = 52 + 16;
    // Attach takes over the very block it is given, so the test hands it a separate copy and the
    // loader keeps its own.
    auto* block = static_cast<uint8_t*>(ZK_ALLOC(size));
    memcpy(block, loader->m_pBlock, size);

    BitmapPtr b(TBitmap_Create());
    // A different format is set first to show that Attach switches the bitmap to 32 bits.
    b->SetFormat(kBitmapFormat8);
    ASSERT_TRUE(b->Attach(block, size));
    EXPECT_EQ(b->m_pData, block);
    EXPECT_EQ(b->GetWidth(), 2);
    EXPECT_EQ(b->GetHeight(), 2);
    EXPECT_EQ(b->GetFormat(), kBitmapFormat32);
    EXPECT_EQ(b->m_Stride, 8);
    EXPECT_EQ(ReadPixels(b.get()), pixels);

    // Too small to hold a header: refused, the bitmap keeps its block.
    uint8_t small[16] = {};
    // The array lives on the stack, so a refused Attach must neither keep nor free it.
    EXPECT_FALSE(b->Attach(small, sizeof(small)));
    EXPECT_EQ(b->m_pData, block);
}

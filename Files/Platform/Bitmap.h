// In-memory bitmaps. A TBitmap keeps its pixels in one block laid out like a
// BMP file without its two-byte signature (an information header at offset 12,
// pixels at the offset stored at 8), so the block can be handed on whole.
// BitmapLoader is a source of frames that hands each one out as a new TBitmap.
#pragma once

#include <cstdint>

// Block layout (byte offsets from the block's start).
constexpr uint32_t kBitmapPixelOffsetField = 8;
constexpr uint32_t kBitmapHeaderSizeField = 12;
constexpr uint32_t kBitmapWidthField = 16;
constexpr uint32_t kBitmapHeightField = 20;
constexpr uint32_t kBitmapPlanesField = 24;
constexpr uint32_t kBitmapBitCountField = 26;
constexpr uint32_t kBitmapCompressionField = 28;
// Size of the information header that starts at kBitmapHeaderSizeField.
constexpr uint32_t kBitmapInfoHeaderSize = 40;
// Where every block made here keeps its pixels; also the smallest block that
// holds a whole header.
constexpr uint32_t kBitmapPixelOffset = 52;

// Pixel format codes.
constexpr int kBitmapFormat1 = 1;
constexpr int kBitmapFormat4 = 2;
constexpr int kBitmapFormat8 = 3;
constexpr int kBitmapFormat15 = 4;
constexpr int kBitmapFormat16 = 5;
constexpr int kBitmapFormat24 = 6;
constexpr int kBitmapFormat32 = 7;

// Bytes per row of a bitmap `width` pixels wide in `format` (rows are not
// padded); -1 when the row does not fit 32 bits.
int Bitmap_StrideFor(int format, int width);
// Format code of a bit count: 1, 4, 8, 15, 16 and 24 map to their own format,
// every other count to 32-bit.
int Bitmap_FormatFromBitCount(int bitCount);
// Bit count of a format code (32 for unknown codes).
int Bitmap_BitCountFor(int format);

class IBitmap
{
  public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() = 0;
    virtual void SetFormat(int format) = 0;
    virtual int GetFormat() = 0;
    // Pixel pointer (null when no block could be made); `outRow` gets the
    // address of row `row`, `outStride` the bytes per row.
    virtual uint8_t* LockBits(int row, uint8_t** outRow, int* outStride) = 0;
    virtual IBitmap* UnlockBits() = 0;
    virtual void Assign(IBitmap* other) = 0;
    virtual void FreeData() = 0;
    virtual uint32_t GetFlags() = 0;
    // Takes ownership of `block` when its header is sound (true); otherwise
    // the bitmap is left as it was and the caller keeps the block.
    virtual bool Attach(uint8_t* block, uint32_t size) = 0;
};

class TBitmap : public IBitmap
{
  public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void SetWidth(int width) override;
    int GetWidth() override;
    void SetHeight(int height) override;
    int GetHeight() override;
    void SetFormat(int format) override;
    int GetFormat() override;
    uint8_t* LockBits(int row, uint8_t** outRow, int* outStride) override;
    IBitmap* UnlockBits() override;
    void Assign(IBitmap* other) override;
    void FreeData() override;
    uint32_t GetFlags() override;
    bool Attach(uint8_t* block, uint32_t size) override;

    uint8_t* m_pData; // the whole block, null when the bitmap holds no pixels
    uint32_t m_Flags; // always 0 here
    uint8_t* m_pBits; // pixels inside m_pData
    uint32_t m_Size;  // byte size of m_pData
    int m_Format;     // pixel format code
    int m_Width;
    int m_Height;
    int m_Stride;          // bytes per row
    int32_t m_ChangeCount; // -1 when new, +1 on every change of size, format or data

  private:
    void RecomputeStride();
};

TBitmap* TBitmap_Create();

// Loader kinds: a loader of this kind holds one image (a sprite cuts it into a
// strip of frames); a loader of any other kind stores its frames separately.
constexpr int kBitmapLoaderKindOneImage = 0;

class IBitmapLoader
{
  public:
    virtual ~IBitmapLoader() = default;
    // kBitmapLoaderKindOneImage, or another kind for separately stored frames.
    virtual int GetKind() = 0;
    virtual int GetFrameCount() = 0;
    // A new bitmap holding a copy of frame `index`, or null.
    virtual TBitmap* GetFrame(int index) = 0;
};

class BitmapLoader : public IBitmapLoader
{
  public:
    BitmapLoader();
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    int GetKind() override;
    int GetFrameCount() override;
    TBitmap* GetFrame(int index) override;

    uint8_t* m_pBlock; // one 32-bit frame block with its header filled in
    int m_FrameCount;
    bool m_OwnsPixels;
};

// A loader holding one frame copied from `width` x `height` 32-bit pixels;
// null for a negative size, a size that does not fit one block, or missing
// pixels.
BitmapLoader* BitmapLoader_CreateFromPixels(const void* pixels, int width, int height);

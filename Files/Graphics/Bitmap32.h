// CBitmap32: the engine's in-memory 32-bit image. Run-time sprites and
// backgrounds pass through it before they become textures. Pixel words keep
// the platform bitmap's byte order: blue in bits 0..7, green 8..15, red
// 16..23, alpha 24..31; a word below 0x01000000 is transparent. Rows are
// top row first. Also the colour-packing helpers of the drawing code and the
// PNG writer behind screen_save / surface_save. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class IBitmap;
class TBitmap;

// Gradient kinds of the gradient constructor.
constexpr int kGradientHorizontal = 0;
constexpr int kGradientVertical = 1;
constexpr int kGradientRectangle = 2;
constexpr int kGradientEllipse = 3;
constexpr int kGradientDoubleHorizontal = 4;
constexpr int kGradientDoubleVertical = 5;

// Alpha a transparent neighbour takes from each pixel when edges are softened.
constexpr uint32_t kBitmap32SoftenStep = 32;

class CBitmap32
{
  public:
    // Invalid and empty.
    CBitmap32();
    CBitmap32(const CBitmap32& other);
    CBitmap32& operator=(const CBitmap32& other);
    // A copy of the rectangle of `other`; invalid when `other` is invalid or
    // the rectangle is empty, starts left of or above it, or passes its right
    // or bottom edge.
    CBitmap32(const CBitmap32& other, int x, int y, int width, int height);
    // Every pixel the script colour 0xBBGGRR, opaque; sizes below 1 become 1.
    CBitmap32(int width, int height, uint32_t colour);
    // Rows of a 32-bit (format 7) platform bitmap copied as they are; any
    // other format gives an invalid bitmap. Then the options.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth);
    // keepAlpha: the constructor above; otherwise the general converter (every
    // pixel opaque).
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // A gradient of one of the kGradient* kinds between two script colours.
    CBitmap32(int width, int height, uint32_t colour1, uint32_t colour2, int kind);
    virtual ~CBitmap32();

    void Assign(const CBitmap32& other);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    uint32_t* GetBuffer() const { return m_pPixels; }
    bool IsValid() const { return m_Valid != 0; }
    int32_t GetByteLength() const { return m_ByteLength; }

    void RemoveBackground();
    void BleedIntoTransparent();
    void SoftenEdges();
    void SetAlpha(uint8_t alpha);
    void SetAlphaFromBitmap(const CBitmap32& other);
    void Resize(int width, int height);
    // A new block of four floats (left, top, right, bottom) from the engine
    // allocator; the caller frees it with ZK_FREE.
    float* GetOpaqueBounds() const;
    // A new 32-bit platform bitmap with the pixels, or null when invalid.
    TBitmap* CreateIBitmap() const;
    void FreePixels();

  private:
    bool Allocate(int width, int height);
    void FromPlatformRows(IBitmap* bitmap);
    void FromPlatformConverted(IBitmap* bitmap);
    void ApplyOptions(bool removeBackground, bool smooth);

    uint8_t m_Valid;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_ByteLength;
    uint32_t* m_pPixels; // owned, engine allocator
};

// ---- Colour packing ------------------------------------------------------------------------

// Both are defined with the sprite drawing (Files/Sprite/SpriteDraw.cpp) and
// declared here as well so that every colour packer is found in one place.
// (alpha << 24) | (colour & 0xFFFFFF).
uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha);
// Per low byte: b x amount + a x (1 - amount), rounded; top byte 0.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float amount);

// 255 above 1, 0 below 0, else x x 255 truncated.
uint8_t FloatToByte(float x);
// alpha << 24 | (a & 0xFF) << 16 | (b & 0xFF) << 8 | (c & 0xFF)
uint32_t MakeColour32(uint32_t a, uint32_t b, uint32_t c, uint32_t alpha);

// ---- Files ---------------------------------------------------------------------------------

// Writes width x height RGBA pixels (4 bytes each, top row first) as a PNG
// file into the save area; 1 on success, 0 on failure (a refused name or an
// unopenable file prints nothing; a libpng stage that fails prints its
// message).
int write_png_file(const char* path, const uint8_t* pixels, int width, int height);
// The same writer for a CBitmap32, opening `path` directly.
int Bitmap32_WritePNG(const CBitmap32* bitmap, const char* path);
// A new block (engine allocator) holding a PNG file of width x height RGBA
// pixels (top row first); *outLength gets its size. Null (after the failing
// stage's message) when it cannot be written.
uint8_t* Bitmap_MakePNG(const uint8_t* pixels, int width, int height, int* outLength);
// A new block (engine allocator) holding a 24-bit BMP file of the pixels
// (source pixels `stride` bytes apart); *outLength gets its size. Null for a
// size below 1 or one whose file does not fit 32 bits.
uint8_t* Bitmap_MakeBMP(const uint8_t* pixels, int width, int height, int* outLength, int stride);

// ---- Textures ------------------------------------------------------------------------------

// A texture of the bitmap's pixels; -1 for none or an invalid bitmap.
int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap);
// Converts the platform bitmap with the options, makes the texture, deletes
// the converted copy; -1 for none.
int32_t Texture_CreateFromIBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
// Copies the bitmap's pixels into texture `id` over its full size; false when
// there is no such texture or the bitmap is invalid.
bool Texture_UpdatePixels(int32_t id, const CBitmap32* bitmap);

// A bitmap's size (0 for none) and its deletion (nothing for none): with
// Texture_CreateFromBitmap, what run-time backgrounds do with their images.
int32_t Bitmap32_Width(const CBitmap32* bitmap);
int32_t Bitmap32_Height(const CBitmap32* bitmap);
void Bitmap32_Delete(CBitmap32* bitmap);

// interface settled

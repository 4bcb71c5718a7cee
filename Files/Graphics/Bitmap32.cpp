// CBitmap32: construction, conversion from platform bitmaps, gradients and the
// pixel operations.
#include "Files/Graphics/Bitmap32.h"

#include "Files/Platform/Bitmap.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{

// Builds, converts and edits an image held as one block of 32-bit pixel words, row after row
// without padding. Constructors begin from the empty state and get their block through Allocate,
// which drops old pixels, checks the size and sets the valid flag last. The pixel operations test
// that flag and do nothing on an invalid bitmap, so a failed construction shows only through
// IsValid. Platform bitmaps are read row by row, then background removal and edge softening run in
// that order, because softening works outwards from the zero alpha that removal writes.
constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;
constexpr uint32_t kTransparentLimit = 0x01000000u;
constexpr int kBytesPerPixel = 4;
constexpr int kBytesPerPixel24 = 3;
constexpr int kBoundsFields = 4;

// Below the limit means the alpha byte is zero, whatever the colour bits hold; alpha 1 already
// counts as visible.
bool IsTransparent(uint32_t pixel)
{
    return pixel < kTransparentLimit;
}

uint32_t AlphaOf(uint32_t pixel)
{
    return pixel >> 24;
}

// Script colour 0xBBGGRR -> opaque pixel word (red and blue exchanged).
uint32_t PixelFromScriptColour(uint32_t colour)
{
    // The low byte moves to bits 16..23 and the third byte to bits 0..7: 0x332211 becomes
    // 0xFF112233. The top byte of the script colour is ignored.
    return MakeColour32(colour & 0xFFu, (colour >> 8) & 0xFFu, (colour >> 16) & 0xFFu, 0xFFu);
}

// Bytes b0, b1, b2 of a platform pixel -> opaque pixel word.
uint32_t PixelFromBytes(const uint8_t* p)
{
    // Only three bytes are read, so this serves 3-byte and 4-byte pixels alike; a fourth byte is
    // dropped in favour of full alpha.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | kOpaqueAlpha;
}

// Gradient amount at (x, y) for the kinds computed per pixel.
float GradientAmount(int kind, int x, int y, int width, int height)
{
    const int half = std::min(width, height) / 2;
    switch (kind)
    {
    case kGradientHorizontal:
        // The divisor is the width, not width - 1, so the last column stays short of 1: width 4
        // gives 0, 0.25, 0.5, 0.75.
        return float(x) / float(width);
    case kGradientVertical:
        return float(y) / float(height);
    case kGradientRectangle:
    {
        // A side of 1 makes half zero, and the division below would be 0 / 0.
        if (half == 0)
            return 0.0f;
        // Distance to the nearest edge, 0 on the border. In a 5 x 5 bitmap half is 2 and the
        // centre gives 2 / 2 = 1; in 8 x 8 the middle pixels reach only 3 / 4.
        const int edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
        return float(edge) / float(half);
    }
    case kGradientDoubleHorizontal:
        return width / 2 == 0 ? 0.0f : float(std::min(x, width - 1 - x)) / float(width / 2);
    case kGradientDoubleVertical:
        return height / 2 == 0 ? 0.0f : float(std::min(y, height - 1 - y)) / float(height / 2);
    default:
        return 0.0f;
    }
}

// Whether the pixel's centre lies inside the ellipse of the bitmap inset by k.
bool InsideInsetEllipse(int x, int y, int width, int height, int k)
{
    // Dividing by 2.0 keeps the half pixel of odd sizes, and the 0.5 added below measures from the
    // pixel's centre, so the shape is symmetric. An inset that uses up a radius holds nothing and
    // must not reach the divisions.
    const double rx = width / 2.0 - k;
    const double ry = height / 2.0 - k;
    if (rx <= 0.0 || ry <= 0.0)
        return false;
    const double dx = (x + 0.5 - width / 2.0) / rx;
    const double dy = (y + 0.5 - height / 2.0) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// The largest inset k below `half` whose ellipse holds the pixel, or -1.
// Insets nest, so the answer is found by bisection.
int DeepestEllipse(int x, int y, int width, int height, int half)
{
    if (half <= 0 || !InsideInsetEllipse(x, y, width, height, 0))
        return -1;
    int low = 0;
    // Up to half - 1 both radii are at least 1, so each inset tried is a real ellipse. Inset 0 is
    // known to hold the pixel, which makes low a valid answer from the start.
    int high = half - 1;
    while (low < high)
    {
        // Rounded up so that low = mid always advances; rounding down would loop forever once high
        // is low + 1. For pixel (3, 3) of an 8 x 8 bitmap, half is 4, mid is 2 and then 3, both
        // hold it, and the result is 3.
        const int mid = (low + high + 1) / 2;
        if (InsideInsetEllipse(x, y, width, height, mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

} // namespace

// ---- Colour packing ------------------------------------------------------------------------

uint8_t FloatToByte(float x)
{
    if (x > 1.0f)
        return 255;
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0
    // instead of reaching the cast.
    if (!(x >= 0.0f))
        return 0;
    return static_cast<uint8_t>(x * 255.0f);
}

// The colour arguments are masked to a byte each; alpha needs no mask, because the shift pushes
// its higher bits out of the word.
uint32_t MakeColour32(uint32_t a, uint32_t b, uint32_t c, uint32_t alpha)
{
    return (alpha << 24) | ((a & 0xFFu) << 16) | ((b & 0xFFu) << 8) | (c & 0xFFu);
}

// ---- Construction --------------------------------------------------------------------------

CBitmap32::CBitmap32() : m_Valid(0), m_Width(0), m_Height(0), m_ByteLength(0), m_pPixels(nullptr) {}

// Delegating to the default constructor matters: Assign frees the current block first, so the
// pointer must already be null.
CBitmap32::CBitmap32(const CBitmap32& other) : CBitmap32()
{
    Assign(other);
}

CBitmap32& CBitmap32::operator=(const CBitmap32& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

CBitmap32::CBitmap32(const CBitmap32& other, int x, int y, int width, int height) : CBitmap32()
{
    // Negative corners and empty sizes are refused as well as rectangles
    // passing the right or bottom edge: any of them would read outside.
    if (!other.IsValid() || x < 0 || y < 0 || width < 1 || height < 1 || int64_t(x) + width > other.m_Width ||
        int64_t(y) + height > other.m_Height)
        return;
    if (!Allocate(width, height))
        return;
    // The two images have different row lengths, so the copy goes row by row: the source steps by
    // other.m_Width, the destination by width.
    for (int row = 0; row < height; ++row)
        std::memcpy(m_pPixels + size_t(row) * size_t(width),
                    other.m_pPixels + size_t(y + row) * size_t(other.m_Width) + size_t(x),
                    size_t(width) * kBytesPerPixel);
}

CBitmap32::CBitmap32(int width, int height, uint32_t colour) : CBitmap32()
{
    if (!Allocate(std::max(width, 1), std::max(height, 1)))
        return;
    // Counts with the members, not the arguments, since the size may have been raised to 1.
    std::fill(m_pPixels, m_pPixels + size_t(m_Width) * size_t(m_Height), PixelFromScriptColour(colour));
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth) : CBitmap32()
{
    FromPlatformRows(bitmap);
    // Also reached when the conversion failed; the operations then see an invalid bitmap and
    // return.
    ApplyOptions(removeBackground, smooth);
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) : CBitmap32()
{
    if (keepAlpha)
        FromPlatformRows(bitmap);
    else
        FromPlatformConverted(bitmap);
    ApplyOptions(removeBackground, smooth);
}

// Sizes are not raised to 1 here as in the single-colour constructor: one below 1 leaves the
// bitmap invalid. Blending is done on script colours and the result is then converted, with amount
// 0 giving colour1 and 1 giving colour2.
CBitmap32::CBitmap32(int width, int height, uint32_t colour1, uint32_t colour2, int kind) : CBitmap32()
{
    if (!Allocate(width, height))
        return;
    const int half = std::min(width, height) / 2;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            float amount = 0.0f;
            if (kind == kGradientEllipse)
            {
                const int k = DeepestEllipse(x, y, width, height, half);
                // A k of 0 or more implies half is above zero, so the division is defined. Pixels
                // outside the outermost ellipse get plain colour1, as do those only inset 0 holds.
                amount = k < 0 ? 0.0f : float(k) / float(half);
            }
            else
            {
                amount = GradientAmount(kind, x, y, width, height);
            }
            m_pPixels[size_t(y) * size_t(width) + size_t(x)] = PixelFromScriptColour(Colour_Lerp(colour1, colour2, amount));
        }
    }
}

CBitmap32::~CBitmap32()
{
    FreePixels();
}

// Frees the old block before checking anything, so a refused size or failed allocation leaves the
// bitmap empty and invalid, not unchanged. Callers that must keep their pixels allocate in a
// second bitmap, as Resize does.
bool CBitmap32::Allocate(int width, int height)
{
    FreePixels();
    // The byte count has to fit the signed 32-bit m_ByteLength: 20000 x 20000 takes 1.6 billion
    // bytes and passes, 30000 x 30000 would take 3.6 billion and is refused.
    if (width < 1 || height < 1 || int64_t(width) * int64_t(height) * kBytesPerPixel > int64_t(INT32_MAX))
        return false;
    const size_t bytes = size_t(width) * size_t(height) * kBytesPerPixel;
    m_pPixels = static_cast<uint32_t*>(ZK_ALLOC_ZEROED(bytes));
    if (m_pPixels == nullptr)
        return false;
    m_Width = width;
    m_Height = height;
    m_ByteLength = int32_t(bytes);
    m_Valid = 1;
    return true;
}

void CBitmap32::Assign(const CBitmap32& other)
{
    // Must come before FreePixels, which would otherwise destroy the very pixels to be copied.
    // Assigning an invalid bitmap empties this one.
    if (this == &other)
        return;
    FreePixels();
    if (!other.IsValid() || !Allocate(other.m_Width, other.m_Height))
        return;
    std::memcpy(m_pPixels, other.m_pPixels, size_t(m_ByteLength));
}

void CBitmap32::FromPlatformRows(IBitmap* bitmap)
{
    if (bitmap == nullptr || bitmap->GetFormat() != kBitmapFormat32)
        return;
    if (bitmap->GetFlags() != 0)
        bitmap->Assign(bitmap);
    const int width = bitmap->GetWidth();
    const int height = bitmap->GetHeight();
    if (!Allocate(width, height))
        return;
    for (int row = 0; row < height; ++row)
    {
        uint8_t* source = nullptr;
        int stride = 0;
        if (bitmap->LockBits(row, &source, &stride) == nullptr || source == nullptr)
        {
            // One unreadable row discards the whole image, so a valid bitmap is never partly
            // filled.
            FreePixels();
            return;
        }
        std::memcpy(m_pPixels + size_t(row) * size_t(width), source, size_t(width) * kBytesPerPixel);
    }
    bitmap->UnlockBits();
}

// Formats 6 and 7 only: no converter from the other platform formats exists,
// so they give an invalid bitmap.
void CBitmap32::FromPlatformConverted(IBitmap* bitmap)
{
    if (bitmap == nullptr)
        return;
    const int format = bitmap->GetFormat();
    // Zero marks a format that cannot be read and leaves the bitmap invalid.
    const int bytesPerPixel = format == kBitmapFormat24 ? kBytesPerPixel24 : format == kBitmapFormat32 ? kBytesPerPixel : 0;
    if (bytesPerPixel == 0)
        return;
    const int width = bitmap->GetWidth();
    const int height = bitmap->GetHeight();
    if (!Allocate(width, height))
        return;
    for (int row = 0; row < height; ++row)
    {
        uint8_t* source = nullptr;
        int stride = 0;
        if (bitmap->LockBits(row, &source, &stride) == nullptr || source == nullptr)
        {
            FreePixels();
            return;
        }
        uint32_t* out = m_pPixels + size_t(row) * size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = PixelFromBytes(source + size_t(x) * size_t(bytesPerPixel));
    }
    bitmap->UnlockBits();
}

// The order matters: after the opaque converter no pixel is transparent, so softening finds
// nothing to work from unless the background was removed first.
void CBitmap32::ApplyOptions(bool removeBackground, bool smooth)
{
    if (removeBackground)
        RemoveBackground();
    if (smooth)
        SoftenEdges();
}

// ---- Operations ----------------------------------------------------------------------------

void CBitmap32::RemoveBackground()
{
    if (!IsValid())
        return;
    const size_t count = size_t(m_Width) * size_t(m_Height);
    // The first pixel of the last row, the bottom left corner, names the background colour. Alpha
    // is left out of the comparison, so matching pixels of any alpha are cleared wherever they
    // lie, not only those joined to the corner.
    const uint32_t background = m_pPixels[size_t(m_Height - 1) * size_t(m_Width)] & kColourMask;
    for (size_t i = 0; i < count; ++i)
    {
        if ((m_pPixels[i] & kColourMask) == background)
            m_pPixels[i] &= kColourMask;
    }
    BleedIntoTransparent();
}

// Gives each transparent pixel the colour of its first visible neighbour, tried left, right, up,
// down, and leaves it as it is if there is none.
void CBitmap32::BleedIntoTransparent()
{
    if (!IsValid())
        return;
    const int dx[] = {-1, 1, 0, 0};
    const int dy[] = {0, 0, -1, 1};
    for (int y = 0; y < m_Height; ++y)
    {
        for (int x = 0; x < m_Width; ++x)
        {
            uint32_t& pixel = m_pPixels[size_t(y) * size_t(m_Width) + size_t(x)];
            if (!IsTransparent(pixel))
                continue;
            for (int n = 0; n < 4; ++n)
            {
                const int nx = x + dx[n];
                const int ny = y + dy[n];
                if (nx < 0 || ny < 0 || nx >= m_Width || ny >= m_Height)
                    continue;
                const uint32_t neighbour = m_pPixels[size_t(ny) * size_t(m_Width) + size_t(nx)];
                if (!IsTransparent(neighbour))
                {
                    // Alpha stays zero, so a pixel filled here is still transparent to the ones
                    // visited later, and colour spreads by one pixel only.
                    pixel = neighbour & kColourMask;
                    break;
                }
            }
        }
    }
}

// Every transparent pixel takes one step of alpha from each visible pixel in the 3 x 3 block
// around it, so the losses add up: an opaque pixel beside three transparent ones ends at 255 - 96
// = 159.
void CBitmap32::SoftenEdges()
{
    if (!IsValid())
        return;
    for (int y = 0; y < m_Height; ++y)
    {
        for (int x = 0; x < m_Width; ++x)
        {
            if (!IsTransparent(m_pPixels[size_t(y) * size_t(m_Width) + size_t(x)]))
                continue;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_Height - 1); ++ny)
            {
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_Width - 1); ++nx)
                {
                    uint32_t& pixel = m_pPixels[size_t(ny) * size_t(m_Width) + size_t(nx)];
                    const uint32_t alpha = AlphaOf(pixel);
                    // Alpha below one step is left alone; subtracting would wrap round to a large
                    // value.
                    if (alpha >= kBitmap32SoftenStep)
                        pixel = ((alpha - kBitmap32SoftenStep) << 24) | (pixel & kColourMask);
                }
            }
        }
    }
}

// Overwrites alpha everywhere, so a non-zero value also makes removed background visible again, in
// whatever colour its pixels still carry.
void CBitmap32::SetAlpha(uint8_t alpha)
{
    if (!IsValid())
        return;
    const size_t count = size_t(m_Width) * size_t(m_Height);
    for (size_t i = 0; i < count; ++i)
        m_pPixels[i] = (uint32_t(alpha) << 24) | (m_pPixels[i] & kColourMask);
}

// Uses the brightness of the other bitmap as a mask, aligned at the top left corner. Pixels
// outside the shared area keep their alpha, and the mask's own alpha is ignored.
void CBitmap32::SetAlphaFromBitmap(const CBitmap32& other)
{
    if (!IsValid() || !other.IsValid())
        return;
    const int width = std::min(m_Width, other.m_Width);
    const int height = std::min(m_Height, other.m_Height);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            uint32_t& pixel = m_pPixels[size_t(y) * size_t(m_Width) + size_t(x)];
            const uint32_t source = other.m_pPixels[size_t(y) * size_t(other.m_Width) + size_t(x)];
            const uint32_t mean = ((source & 0xFFu) + ((source >> 8) & 0xFFu) + ((source >> 16) & 0xFFu)) / 3;
            // The mask can only lower alpha. A source of 0xFF8040 has mean (255 + 128 + 64) / 3 =
            // 149: alpha 255 drops to 149, while alpha 100 stays.
            const uint32_t alpha = std::min(AlphaOf(pixel), mean);
            pixel = (alpha << 24) | (pixel & kColourMask);
        }
    }
}

void CBitmap32::Resize(int width, int height)
{
    if (!IsValid() || (width == m_Width && height == m_Height))
        return;
    CBitmap32 resized;
    // Working in a second bitmap means a refused size leaves this one untouched.
    if (!resized.Allocate(width, height))
        return;
    for (int y = 0; y < height; ++y)
    {
        // Nearest pixel, rounded down and always inside the source: going from 4 rows to 2 reads
        // rows 0 and 2, from 2 to 4 reads 0, 0, 1, 1. The product is taken in 64 bits because it
        // can pass the int range.
        const int64_t sourceY = int64_t(y) * m_Height / height;
        for (int x = 0; x < width; ++x)
        {
            const int64_t sourceX = int64_t(x) * m_Width / width;
            resized.m_pPixels[size_t(y) * size_t(width) + size_t(x)] =
                m_pPixels[size_t(sourceY) * size_t(m_Width) + size_t(sourceX)];
        }
    }
    // The old block goes to the local bitmap, whose destructor frees it. The valid flag needs no
    // swap, as both are valid here.
    std::swap(m_pPixels, resized.m_pPixels);
    std::swap(m_Width, resized.m_Width);
    std::swap(m_Height, resized.m_Height);
    std::swap(m_ByteLength, resized.m_ByteLength);
}

// The block is allocated before validity is checked, so an invalid bitmap gives four zeros; null
// means the allocation failed.
float* CBitmap32::GetOpaqueBounds() const
{
    auto* bounds = static_cast<float*>(ZK_ALLOC_ZEROED(sizeof(float) * kBoundsFields));
    if (bounds == nullptr || !IsValid())
        return bounds;
    // Starts inside out so that the first visible pixel sets all four sides. With no visible pixel
    // the values stay that way: 8 x 8 gives 7, 7, 0, 0. Right and bottom are the last visible
    // column and row, not one past them.
    int left = m_Width - 1;
    int top = m_Height - 1;
    int right = 0;
    int bottom = 0;
    for (int y = 0; y < m_Height; ++y)
    {
        for (int x = 0; x < m_Width; ++x)
        {
            // Any non-zero alpha counts, not just full opacity.
            if ((m_pPixels[size_t(y) * size_t(m_Width) + size_t(x)] & kAlphaMask) == 0)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    bounds[0] = float(left);
    bounds[1] = float(top);
    bounds[2] = float(right);
    bounds[3] = float(bottom);
    return bounds;
}

// Ownership of the new bitmap passes to the caller. The words are copied unchanged, alpha
// included.
TBitmap* CBitmap32::CreateIBitmap() const
{
    if (!IsValid())
        return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    if (bitmap == nullptr)
        return nullptr;
    bitmap->SetFormat(kBitmapFormat32);
    bitmap->SetWidth(m_Width);
    bitmap->SetHeight(m_Height);
    for (int row = 0; row < m_Height; ++row)
    {
        uint8_t* destination = nullptr;
        int stride = 0;
        if (bitmap->LockBits(row, &destination, &stride) == nullptr || destination == nullptr)
        {
            // The half-filled bitmap has not been handed out yet, so it is deleted here.
            delete bitmap;
            return nullptr;
        }
        std::memcpy(destination, m_pPixels + size_t(row) * size_t(m_Width), size_t(m_Width) * kBytesPerPixel);
    }
    bitmap->UnlockBits();
    return bitmap;
}

// Resets every field along with the block, so the object can be filled again. Pointers taken
// earlier from GetBuffer are dangling after this.
void CBitmap32::FreePixels()
{
    ZK_FREE(m_pPixels);
    m_pPixels = nullptr;
    m_Width = 0;
    m_Height = 0;
    m_ByteLength = 0;
    m_Valid = 0;
}

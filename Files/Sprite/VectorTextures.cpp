// Textures of vector sprites: gradient ramps made at load, and bitmap items
// decoded from the image bytes the body carries (JPEG with shared tables or
// zlib alpha, PNG, GIF, paletted and raw pixels).
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/Sprite/VectorSpriteInternal.h"
#include "Files/Support/Stream.h"
#include "Platform/MemoryManager.h"

namespace
{

// Gradients and stored images are turned into 32-bit pixels and then into textures. A gradient is
// sampled into a ramp or a disc through VectorGradient_ColourAt. A bitmap goes by its type to a
// decoder that returns an allocated pixel block or null, and VectorBitmap_Decode makes the texture
// and frees the block. That function also separates a bad body, which returns false, from an image
// that merely could not be decoded, which leaves the item without a texture.
constexpr int32_t kRatioMax = 255;
constexpr int32_t kWeightOne = 256;
// With 64 texels a side, centre 31 leaves 31 texels before it and 32 after, so the far edges lie
// just outside the radius.
constexpr int32_t kRadialCentre = 31;
constexpr double kRadialRadius = 31.0;
constexpr uint32_t kBytesPerPixel = 4;
// Deflate never inflates a byte to more than this many.
constexpr uint64_t kDeflateMaxRatio = 1032;

uint32_t Mix(uint32_t c0, uint32_t c1, int32_t t)
{
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8)
    {
        const int32_t a = int32_t((c0 >> shift) & 0xFF);
        const int32_t b = int32_t((c1 >> shift) & 0xFF);
        // Each product is divided on its own, so both can round down: mixing 255 with 255 at t =
        // 128 gives 127 + 127 = 254. At t = 0 the result is exactly c0.
        const int32_t channel = (kWeightOne - t) * a / kWeightOne + t * b / kWeightOne;
        out |= uint32_t(channel & 0xFF) << shift;
    }
    return out;
}

// Pixels as a texture; the id, or kNoTextureId.
int32_t MakeTexture(const void* pixels, int32_t width, int32_t height)
{
    // The byte count is a 32-bit product; at the largest side allowed, 16384 x 16384 x 4 is 2^30
    // and fits.
    return Texture_CreateFromPixels(width, height, static_cast<const uint8_t*>(pixels),
                                    uint32_t(width) * uint32_t(height) * kBytesPerPixel);
}

// Raw pixels: width x height words.
uint8_t* DecodeRaw(const VectorBitmapBytes& b)
{
    const uint64_t size = uint64_t(b.width) * uint64_t(b.height) * kBytesPerPixel;
    // Too few bytes give null, which the caller takes as a bad body; surplus bytes are ignored.
    if (b.imageLength < size)
        return nullptr;
    auto* pixels = static_cast<uint8_t*>(ZK_ALLOC(size_t(size)));
    std::memcpy(pixels, b.image, size_t(size));
    return pixels;
}

// Rows of 8-bit indices padded to 4 bytes, into a table of 32-bit colours;
// every index must name a colour of the table.
uint8_t* DecodePalette(const VectorBitmapBytes& b, bool* bad)
{
    // Rounds the row up to a multiple of 4: a width of 5 takes 8 bytes in the image, but only 5
    // pixels in the output.
    const uint64_t rowBytes = (uint64_t(b.width) + 3) & ~uint64_t(3);
    // A trailing partial colour does not count: 10 bytes hold 2 colours.
    const uint32_t colours = b.paletteLength / kBytesPerPixel;
    if (b.imageLength < rowBytes * uint64_t(b.height))
        return nullptr;
    auto* pixels = static_cast<uint8_t*>(ZK_ALLOC(size_t(b.width) * size_t(b.height) * kBytesPerPixel));
    for (int32_t y = 0; y < b.height; y++)
        for (int32_t x = 0; x < b.width; x++)
        {
            const uint32_t index = b.image[uint64_t(y) * rowBytes + uint64_t(x)];
            if (index >= colours)
            {
                ZK_FREE(pixels);
                *bad = true;
                return nullptr;
            }
            std::memcpy(pixels + (size_t(y) * size_t(b.width) + size_t(x)) * kBytesPerPixel,
                        b.palette + index * kBytesPerPixel, kBytesPerPixel);
        }
    return pixels;
}

// A PNG's size must fit the bitmap limit and what its bytes can inflate to,
// before any pixels are allocated for it.
bool PNGSizeIsSound(const VectorBitmapBytes& b)
{
    int w = 0;
    int h = 0;
    int format = 0;
    if (!PNG_ReadInfo(b.image, int(b.imageLength), &w, &h, &format))
        return false;
    // An image of 100 bytes passes with at most 103200 pixels.
    return w > 0 && h > 0 && w <= kVectorMaxBitmapSide && h <= kVectorMaxBitmapSide &&
           uint64_t(w) * uint64_t(h) <= uint64_t(b.imageLength) * kDeflateMaxRatio;
}

uint8_t* DecodePNG(const VectorBitmapBytes& b, int32_t* width, int32_t* height)
{
    if (!PNGSizeIsSound(b))
        return nullptr;
    int w = 0;
    int h = 0;
    uint8_t* decoded = PNG_Decode(b.image, int(b.imageLength), &w, &h, false);
    uint8_t* pixels = nullptr;
    if (decoded != nullptr && w > 0 && h > 0)
    {
        // Copied into a block of the engine allocator before PNG_Free runs, so the caller can
        // release it with ZK_FREE like the output of the other decoders.
        pixels = static_cast<uint8_t*>(ZK_ALLOC(size_t(w) * size_t(h) * kBytesPerPixel));
        std::memcpy(pixels, decoded, size_t(w) * size_t(h) * kBytesPerPixel);
        *width = w;
        *height = h;
    }
    PNG_Free();
    return pixels;
}

// The shared tables, then the image, as one JPEG stream.
uint8_t* DecodeSharedJPEG(const VectorBitmapBytes& b, const VectorBodyContext& context, int32_t* width, int32_t* height)
{
    // Without shared tables the image is decoded by itself.
    if (context.jpegTables == nullptr)
        return VectorBitmap_DecodeCompressed(kVectorImageJPEG, b.image, int32_t(b.imageLength), width, height);
    const size_t total = size_t(context.jpegLength) + b.imageLength;
    auto* joined = static_cast<uint8_t*>(ZK_ALLOC(total));
    std::memcpy(joined, context.jpegTables, context.jpegLength);
    std::memcpy(joined + context.jpegLength, b.image, b.imageLength);
    uint8_t* pixels = VectorBitmap_DecodeCompressed(kVectorImageJPEG, joined, int32_t(total), width, height);
    ZK_FREE(joined);
    return pixels;
}

// The zlib-packed alpha must hold a byte for every pixel. The stream is
// given the packed length: a length of 0 would make it inflate the whole
// stream, the length word included.
bool ApplyAlpha(const VectorBitmapBytes& b, uint8_t* pixels, int32_t width, int32_t height)
{
    // The length is written below as a signed 32-bit word, so it must fit one.
    if (b.alphaLength > uint32_t(INT32_MAX))
        return false;
    // Room for the length word and the packed bytes after it.
    CStream packed(int64_t(b.alphaLength) + 4);
    packed.WriteInt32(int32_t(b.alphaLength));
    packed.Write(b.alpha, b.alphaLength);
    packed.Seek(0, 0);
    CStream* alpha = b.alphaLength == 0 ? nullptr : packed.ZDecompressStream();
    const uint64_t count = uint64_t(width) * uint64_t(height);
    // Checked before any pixel is changed; alpha that is too short makes the whole body bad. Extra
    // bytes are ignored.
    const bool fits = alpha != nullptr && uint64_t(alpha->GetSize()) >= count;
    if (fits)
        for (uint64_t i = 0; i < count; i++)
            pixels[i * kBytesPerPixel + 3] = alpha->m_data[i];
    delete alpha;
    return fits;
}

} // namespace

// The entries must be sorted by ratio. Ratios outside their range take the nearest end colour;
// inside it, the two neighbours are mixed.
uint32_t VectorGradient_ColourAt(const VectorGradientEntry* entries, int32_t count, int32_t ratio)
{
    if (count <= 0 || entries == nullptr)
        return 0;
    if (ratio < entries[0].ratio)
        return entries[0].colour;
    if (ratio > entries[count - 1].ratio)
        return entries[count - 1].colour;
    // Finds the first entry at or above the ratio. With entries at 0 and 200, ratio 50 gives t =
    // 50 * 256 / 200 = 64, a quarter of the way to the higher colour.
    int32_t next = 0;
    while (next < count - 1 && entries[next].ratio < ratio)
        next++;
    const VectorGradientEntry& high = entries[next];
    const VectorGradientEntry& low = entries[next > 0 ? next - 1 : 0];
    const int32_t span = high.ratio - low.ratio;
    // The span is 0 when the ratio equals the first entry's, where low and high are the same
    // entry; the test avoids dividing by zero.
    const int32_t t = span == 0 ? 0 : ((ratio - low.ratio) * kWeightOne) / span;
    return Mix(low.colour, high.colour, t);
}

bool VectorGradient_Texels(const VectorFillStyle& style, uint32_t* out, int32_t* width, int32_t* height)
{
    if (style.gradientType == kVectorGradientLinear)
    {
        // The texture is 256 wide, so the texel index is itself the ratio.
        for (int32_t i = 0; i < kVectorLinearTextureWidth; i++)
            out[i] = VectorGradient_ColourAt(style.gradient, style.gradientCount, i);
        *width = kVectorLinearTextureWidth;
        *height = 1;
        return true;
    }
    if (style.gradientType != kVectorGradientRadial)
        return false;
    for (int32_t j = 0; j < kVectorRadialTextureSide; j++)
        for (int32_t k = 0; k < kVectorRadialTextureSide; k++)
        {
            const double d = std::sqrt(
                double((j - kRadialCentre) * (j - kRadialCentre) + (k - kRadialCentre) * (k - kRadialCentre)));
            // Distance from the centre becomes the ratio. Texel (31, 31) gives 0; the corner (63,
            // 63) is about 45.25 away, which would give 372 and is held at 255.
            const int32_t ratio = std::min(kRatioMax, int32_t(d / kRadialRadius * kRatioMax));
            out[j * kVectorRadialTextureSide + k] = VectorGradient_ColourAt(style.gradient, style.gradientCount, ratio);
        }
    *width = kVectorRadialTextureSide;
    *height = kVectorRadialTextureSide;
    return true;
}

void VectorGradient_CreateTexture(VectorFillStyle* style)
{
    // Sized for the radial case, which also covers the 256 linear texels. Being static, it is
    // shared by all calls, so two must not run at once.
    static uint32_t texels[kVectorRadialTextureSide * kVectorRadialTextureSide];
    int32_t width = 0;
    int32_t height = 0;
    if (VectorGradient_Texels(*style, texels, &width, &height))
        style->textureId = MakeTexture(texels, width, height);
}

bool VectorBitmap_Decode(VectorItem* item, const VectorBitmapBytes& b, const VectorBodyContext& context)
{
    if (b.width < 0 || b.height < 0 || b.width > kVectorMaxBitmapSide || b.height > kVectorMaxBitmapSide)
        return false;
    // Relies on the palette and raw types being numbered without gaps from 5 to 9. These take
    // their size from the body, so a zero side means there is nothing to decode.
    const bool stored = b.type >= kVectorImagePalette && b.type <= kVectorImageRaw3;
    if (stored && (b.width == 0 || b.height == 0))
        return true; // an empty image: no texture
    // Starts as the size the body states; the JPEG, GIF and PNG paths pass these on to be replaced
    // by the decoded size.
    int32_t width = b.width;
    int32_t height = b.height;
    uint8_t* pixels = nullptr;
    bool bad = false;
    switch (b.type)
    {
    case kVectorImageJPEGShared:
        pixels = DecodeSharedJPEG(b, context, &width, &height);
        break;
    case kVectorImageJPEG:
    case kVectorImageJPEGAlpha:
    case kVectorImageGIF:
        pixels = VectorBitmap_DecodeCompressed(b.type, b.image, int32_t(b.imageLength), &width, &height);
        // A JPEG that fails to decode is tolerated, but alpha that does not cover the decoded
        // image is a bad body.
        if (pixels != nullptr && b.type == kVectorImageJPEGAlpha && !ApplyAlpha(b, pixels, width, height))
            bad = true;
        break;
    case kVectorImagePNG:
        pixels = DecodePNG(b, &width, &height);
        break;
    case kVectorImagePalette:
    case kVectorImagePalette2:
        pixels = DecodePalette(b, &bad);
        // Null here means too few index bytes or an index outside the table; both fail the load.
        bad = bad || pixels == nullptr;
        break;
    case kVectorImageRaw:
    case kVectorImageRaw2:
    case kVectorImageRaw3:
        pixels = DecodeRaw(b);
        bad = pixels == nullptr;
        break;
    // An unknown type is accepted and leaves the item without a texture.
    default:
        return true;
    }
    if (pixels != nullptr && !bad && width > 0 && height > 0)
    {
        item->textureId = MakeTexture(pixels, width, height);
        item->width = width;
        item->height = height;
    }
    // Reached on success, on a bad body and with null after a failed decode, so no case above may
    // return while holding pixels.
    ZK_FREE(pixels);
    return !bad;
}

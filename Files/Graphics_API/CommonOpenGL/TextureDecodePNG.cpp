// PNG decoding through libpng, into the one shared decoder.
//
// libpng reports errors by long-jumping to the setjmp in the function that
// drove it, so the functions between a setjmp and libpng hold nothing with a
// destructor, and nothing in them throws: libpng's own memory and the pixel
// buffers come from the quiet engine allocator (null on failure, which libpng
// or the caller turns into an error).
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

int g_TextureScale = 1;

namespace
{

constexpr int kSignatureSize = 8;
constexpr int kBytesPerPixel = 4;
constexpr int kBitsPerChannel = 8;
constexpr png_uint_32 kAlphaFiller = 0xFF;
constexpr int kHalfBlock = 2;
constexpr int kBlockTexels = 4;
constexpr int kFailedSize = -1;

struct PNGDecoder
{
    uint8_t error;
    const uint8_t* source;
    size_t sourceSize;
    size_t readAt;
    png_uint_32 width;
    png_uint_32 height;
    png_structp png;
    png_infop info;
    png_infop endInfo;
    uint8_t* pixels;
    png_bytep* rows;
};

PNGDecoder* s_pDecoder = nullptr;

png_voidp PngAlloc(png_structp, png_alloc_size_t size)
{
    return MemoryManager_AllocQuiet(size, __FILE__, __LINE__, false);
}

void PngFree(png_structp, png_voidp p)
{
    MemoryManager_Free(p);
}

// Errors go back to the setjmp without libpng's own printing; the caller logs.
[[noreturn]] void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Copies from the memory block; running off its end is a libpng error.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* d = static_cast<PNGDecoder*>(png_get_io_ptr(png));
    if (count > d->sourceSize - d->readAt)
        png_error(png, "read past the end of the image");
    memcpy(out, d->source + d->readAt, count);
    d->readAt += count;
}

bool HasSignature(const void* bytes, int size)
{
    return bytes != nullptr && size >= kSignatureSize &&
           png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, kSignatureSize) == 0;
}

// A decoder for `size` bytes with its libpng structures, or null.
PNGDecoder* CreateDecoder(const void* bytes, int size)
{
    auto* d = static_cast<PNGDecoder*>(MemoryManager_AllocQuiet(sizeof(PNGDecoder), __FILE__, __LINE__, true));
    if (d == nullptr)
        return nullptr;
    memset(d, 0, sizeof(*d));
    d->source = static_cast<const uint8_t*>(bytes);
    d->sourceSize = static_cast<size_t>(size);
    d->readAt = kSignatureSize;
    d->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, nullptr, PngAlloc, PngFree);
    if (d->png != nullptr)
    {
        d->info = png_create_info_struct(d->png);
        d->endInfo = png_create_info_struct(d->png);
    }
    return d;
}

void DestroyDecoder(PNGDecoder* d)
{
    if (d->png != nullptr)
        png_destroy_read_struct(&d->png, d->info != nullptr ? &d->info : nullptr,
                                d->endInfo != nullptr ? &d->endInfo : nullptr);
    MemoryManager_Free(d->pixels);
    MemoryManager_Free(d->rows);
    MemoryManager_Free(d);
}

// Asks libpng for 8-bit RGBA whatever the image holds.
void RequestRGBA(png_structp png, png_infop info)
{
    const int colourType = png_get_color_type(png, info);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (png_get_bit_depth(png, info) > kBitsPerChannel)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (hasTransparency)
        png_set_tRNS_to_alpha(png);
    else if ((colourType & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_filler(png, kAlphaFiller, PNG_FILLER_AFTER);
}

// Everything that may long-jump. The checks after png_read_update_info keep
// the pixel buffer exactly 4 bytes a texel, which the callers rely on.
bool ReadImage(PNGDecoder* d)
{
    if (setjmp(png_jmpbuf(d->png)) != 0)
        return false;
    png_set_read_fn(d->png, d, ReadFromMemory);
    png_set_sig_bytes(d->png, kSignatureSize);
    png_read_info(d->png, d->info);
    RequestRGBA(d->png, d->info);
    png_read_update_info(d->png, d->info);
    d->width = png_get_image_width(d->png, d->info);
    d->height = png_get_image_height(d->png, d->info);
    const size_t rowBytes = png_get_rowbytes(d->png, d->info);
    if (png_get_channels(d->png, d->info) != kBytesPerPixel || png_get_bit_depth(d->png, d->info) != kBitsPerChannel ||
        rowBytes != static_cast<size_t>(d->width) * kBytesPerPixel)
        png_error(d->png, "unexpected pixel layout");
    d->pixels = static_cast<uint8_t*>(MemoryManager_AllocQuiet(rowBytes * d->height, __FILE__, __LINE__, false));
    d->rows =
        static_cast<png_bytep*>(MemoryManager_AllocQuiet(sizeof(png_bytep) * d->height, __FILE__, __LINE__, false));
    if (d->pixels == nullptr || d->rows == nullptr)
        png_error(d->png, "out of memory");
    for (png_uint_32 y = 0; y < d->height; y++)
        d->rows[y] = d->pixels + rowBytes * y;
    png_read_image(d->png, d->rows);
    return true;
}

// Halves the image in place: each texel of the result averages the 2 x 2
// block below it. Writes never overtake the reads still to come.
void HalveOnce(uint8_t* pixels, png_uint_32* width, png_uint_32* height)
{
    const png_uint_32 oldWidth = *width;
    const png_uint_32 newWidth = oldWidth / kHalfBlock;
    const png_uint_32 newHeight = *height / kHalfBlock;
    for (png_uint_32 y = 0; y < newHeight; y++)
    {
        for (png_uint_32 x = 0; x < newWidth; x++)
        {
            const uint8_t* top =
                pixels + (static_cast<size_t>(y) * kHalfBlock * oldWidth + x * kHalfBlock) * kBytesPerPixel;
            const uint8_t* bottom = top + static_cast<size_t>(oldWidth) * kBytesPerPixel;
            uint8_t* out = pixels + (static_cast<size_t>(y) * newWidth + x) * kBytesPerPixel;
            for (int c = 0; c < kBytesPerPixel; c++)
            {
                const int sum = top[c] + top[c + kBytesPerPixel] + bottom[c] + bottom[c + kBytesPerPixel];
                out[c] = static_cast<uint8_t>(sum / kBlockTexels);
            }
        }
    }
    *width = newWidth;
    *height = newHeight;
}

void HalveByScale(PNGDecoder* d)
{
    for (int s = g_TextureScale; s > 1; s /= kHalfBlock)
    {
        if (d->width <= 1 || d->height < 2)
            break;
        HalveOnce(d->pixels, &d->width, &d->height);
    }
}

uint8_t* Fail(int* outWidth, int* outHeight)
{
    *outWidth = kFailedSize;
    *outHeight = kFailedSize;
    return nullptr;
}

bool ReadHeader(PNGDecoder* d)
{
    if (setjmp(png_jmpbuf(d->png)) != 0)
        return false;
    png_set_read_fn(d->png, d, ReadFromMemory);
    png_set_sig_bytes(d->png, kSignatureSize);
    png_read_info(d->png, d->info);
    d->width = png_get_image_width(d->png, d->info);
    d->height = png_get_image_height(d->png, d->info);
    return true;
}

bool HasStructures(const PNGDecoder* d)
{
    return d->png != nullptr && d->info != nullptr && d->endInfo != nullptr;
}

} // namespace

uint8_t* PNG_Decode(const void* bytes, int size, int* outWidth, int* outHeight, bool halve)
{
    if (s_pDecoder != nullptr)
    {
        *outWidth = static_cast<int>(s_pDecoder->width);
        *outHeight = static_cast<int>(s_pDecoder->height);
        return s_pDecoder->pixels;
    }
    if (!HasSignature(bytes, size))
    {
        g_pConsole->Output("Not a PNG\n");
        return Fail(outWidth, outHeight);
    }
    PNGDecoder* d = CreateDecoder(bytes, size);
    if (d == nullptr || !HasStructures(d) || !ReadImage(d))
    {
        g_pConsole->Output("ReadPNG :: a PNG error occured\n");
        if (d != nullptr)
        {
            d->error = 1;
            DestroyDecoder(d);
        }
        return Fail(outWidth, outHeight);
    }
    if (halve)
        HalveByScale(d);
    s_pDecoder = d;
    *outWidth = static_cast<int>(d->width);
    *outHeight = static_cast<int>(d->height);
    return d->pixels;
}

void PNG_Free()
{
    if (s_pDecoder == nullptr)
        return;
    DestroyDecoder(s_pDecoder);
    s_pDecoder = nullptr;
}

void PNG_Free(uint8_t*)
{
    PNG_Free();
}

bool PNG_ReadInfo(const void* bytes, int size, int* outWidth, int* outHeight, int* outPixelFormat)
{
    PNGDecoder* d = HasSignature(bytes, size) ? CreateDecoder(bytes, size) : nullptr;
    const bool ok = d != nullptr && HasStructures(d) && ReadHeader(d);
    if (ok)
    {
        *outWidth = static_cast<int>(d->width);
        *outHeight = static_cast<int>(d->height);
        *outPixelFormat = kTexturePixelFormatPNG;
    }
    else
        g_pConsole->Output("getTextureInfo :: a PNG error occured\n");
    if (d != nullptr)
        DestroyDecoder(d);
    return ok;
}

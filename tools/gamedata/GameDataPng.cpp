// PNG encoding through libpng. libpng reports errors by longjmp back to the
// setjmp in EncodeInto; nothing between that setjmp and the library's calls
// owns a destructor, and the write callback cannot throw (it grows a plain
// malloc block), so no C++ object is skipped and no exception crosses a
// libpng frame.
#include "tools/gamedata/GameDataPng.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr int kBytesPerPixel = 4;
constexpr int kBitDepth = 8;
constexpr size_t kFirstCapacity = 4096;

// Encoded bytes collected by the write callback.
struct PngBuffer
{
    uint8_t* bytes;
    size_t size;
    size_t capacity;
};

void WriteBytes(png_structp png, png_bytep data, size_t length)
{
    auto* buffer = static_cast<PngBuffer*>(png_get_io_ptr(png));
    if (buffer->size + length > buffer->capacity)
    {
        size_t capacity = buffer->capacity == 0 ? kFirstCapacity : buffer->capacity;
        while (capacity < buffer->size + length)
            capacity *= 2;
        auto* grown = static_cast<uint8_t*>(std::realloc(buffer->bytes, capacity));
        if (grown == nullptr)
            png_error(png, "out of memory");
        buffer->bytes = grown;
        buffer->capacity = capacity;
    }
    std::memcpy(buffer->bytes + buffer->size, data, length);
    buffer->size += length;
}

void FlushBytes(png_structp)
{
}

// libpng's own handlers print to stderr; the caller learns of a failure
// from the result instead. An error handler must not return.
[[noreturn]] void OnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp)
{
}

// Runs the encoder; true when it finished. Only plain data lives here.
bool EncodeInto(const uint8_t* rgba, png_uint_32 width, png_uint_32 height, PngBuffer* buffer)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, buffer, WriteBytes, FlushBytes);
    png_set_IHDR(png, info, width, height, kBitDepth, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(width) * kBytesPerPixel;
    for (png_uint_32 row = 0; row < height; ++row)
        png_write_row(png, rgba + stride * row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool GameDataPng_Encode(const uint8_t* rgba, int32_t width, int32_t height, std::vector<uint8_t>* out)
{
    out->clear();
    if (rgba == nullptr || width <= 0 || height <= 0)
        return false;
    PngBuffer buffer = {};
    const bool encoded =
        EncodeInto(rgba, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), &buffer);
    if (encoded)
        out->assign(buffer.bytes, buffer.bytes + buffer.size);
    std::free(buffer.bytes);
    return encoded;
}

bool GameDataPng_EncodeWords(const uint32_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>* out)
{
    out->clear();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    // Words 0xAABBGGRR are the bytes R, G, B, A in memory on this
    // little-endian target; spelled out so the order does not depend on it.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> rgba(count * kBytesPerPixel);
    for (size_t i = 0; i < count; ++i)
    {
        for (int b = 0; b < kBytesPerPixel; ++b)
            rgba[i * kBytesPerPixel + b] = static_cast<uint8_t>(pixels[i] >> (8 * b));
    }
    return GameDataPng_Encode(rgba.data(), width, height, out);
}

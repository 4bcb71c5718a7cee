// The PNG writer (libpng, RGBA, 8 bits per channel) and the 24-bit BMP maker.
//
// libpng reports errors by longjmp back to the stage that set the jump
// buffer, so the stage functions hold only plain data: nothing with a
// destructor lives between a setjmp and a longjmp to it.
#include "Files/Graphics/Bitmap32.h"

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <png.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace
{

constexpr size_t kSavePathSize = 2048;
constexpr int kPngBitDepth = 8;
constexpr int kBytesPerPixel = 4;
constexpr size_t kPngBlockFirstCapacity = 4096;

constexpr const char* kMsgCreateWrite = "[write_png_file] png_create_write_struct failed\n";
constexpr const char* kMsgCreateInfo = "[write_png_file] png_create_info_struct failed\n";
constexpr const char* kMsgInitIO = "[write_png_file] Error during init_io\n";
constexpr const char* kMsgHeader = "[write_png_file] Error during writing header\n";
constexpr const char* kMsgBytes = "[write_png_file] Error during writing bytes";
constexpr const char* kMsgEnd = "[write_png_file] Error during end of write";
constexpr const char* kMsgCannotOpen = "[write_png_file] File %s could not be opened for writing\n";

// Where the bytes go: a C library file, or (file null) a growing block that
// is written to the save area whole, so that a file that cannot be made is
// reported instead of being lost when a buffered handle is closed.
struct PngSink
{
    FILE* file;
    uint8_t* data;
    size_t length;
    size_t capacity;
};

bool AppendToBlock(PngSink* sink, const uint8_t* data, size_t length)
{
    if (length > size_t(INT_MAX) - sink->length)
        return false;
    if (sink->length + length > sink->capacity)
    {
        size_t capacity = sink->capacity == 0 ? kPngBlockFirstCapacity : sink->capacity;
        while (capacity < sink->length + length)
            capacity *= 2;
        auto* grown = static_cast<uint8_t*>(ZK_REALLOC(sink->data, capacity));
        if (grown == nullptr)
            return false;
        sink->data = grown;
        sink->capacity = capacity;
    }
    std::memcpy(sink->data + sink->length, data, length);
    sink->length += length;
    return true;
}

void WriteToSink(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    const bool written =
        sink->file != nullptr ? std::fwrite(data, 1, length, sink->file) == length : AppendToBlock(sink, data, length);
    if (!written)
        png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

// libpng's own warnings and error texts are not the writer's messages; the
// stage that failed prints its own.
void SilentError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void SilentWarning(png_structp, png_const_charp) {}

// The stages; each returns the message of the stage that failed, or null.
const char* WriteStages(png_structp png, png_infop info, PngSink* sink, png_bytep* rows, int width, int height)
{
    if (setjmp(png_jmpbuf(png)))
        return kMsgInitIO;
    png_set_write_fn(png, sink, WriteToSink, FlushNothing);

    if (setjmp(png_jmpbuf(png)))
        return kMsgHeader;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), kPngBitDepth, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);

    if (setjmp(png_jmpbuf(png)))
        return kMsgBytes;
    png_write_image(png, rows);

    if (setjmp(png_jmpbuf(png)))
        return kMsgEnd;
    png_write_end(png, nullptr);
    return nullptr;
}

// Runs the whole write into `sink`; 1 on success. Every failure prints its
// stage's message; with `lineEnds` (the C-library writer) every message ends
// with a line end.
int WritePng(PngSink* sink, const uint8_t* pixels, int width, int height, bool lineEnds)
{
    if (pixels == nullptr || width < 1 || height < 1)
        return 0;
    // The library's own version: a header naming another version would make
    // png_create_write_struct refuse every write.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (png == nullptr)
    {
        g_pConsole->Output("%s", kMsgCreateWrite);
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        g_pConsole->Output("%s", kMsgCreateInfo);
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    auto* rows = static_cast<png_bytep*>(ZK_ALLOC(sizeof(png_bytep) * size_t(height)));
    const char* failure = nullptr;
    if (rows == nullptr)
    {
        failure = kMsgBytes;
    }
    else
    {
        const size_t rowBytes = size_t(width) * kBytesPerPixel;
        for (int row = 0; row < height; ++row)
            rows[row] = const_cast<png_bytep>(pixels + size_t(row) * rowBytes);
        failure = WriteStages(png, info, sink, rows, width, height);
    }
    ZK_FREE(rows);
    png_destroy_write_struct(&png, &info);
    if (failure == nullptr)
        return 1;
    g_pConsole->Output("%s%s", failure, lineEnds && failure[std::strlen(failure) - 1] != '\n' ? "\n" : "");
    return 0;
}

} // namespace

int write_png_file(const char* path, const uint8_t* pixels, int width, int height)
{
    // A refused name is refused before any work.
    char savePath[kSavePathSize];
    if (path == nullptr || !LoadSave_MakeSavePath(savePath, sizeof(savePath), path))
        return 0;
    PngSink sink = {nullptr, nullptr, 0, 0};
    int written = WritePng(&sink, pixels, width, height, false);
    if (written != 0)
        written = LoadSave_WriteSaveFile(path, sink.data, int(sink.length));
    ZK_FREE(sink.data);
    return written;
}

uint8_t* Bitmap_MakePNG(const uint8_t* pixels, int width, int height, int* outLength)
{
    *outLength = 0;
    PngSink sink = {nullptr, nullptr, 0, 0};
    if (WritePng(&sink, pixels, width, height, true) == 0)
    {
        ZK_FREE(sink.data);
        return nullptr;
    }
    *outLength = int(sink.length);
    return sink.data;
}

int Bitmap32_WritePNG(const CBitmap32* bitmap, const char* path)
{
    if (bitmap == nullptr || !bitmap->IsValid() || path == nullptr)
        return 0;
    // The bitmap keeps blue in the lowest byte; the file wants red first.
    const size_t count = size_t(bitmap->GetWidth()) * size_t(bitmap->GetHeight());
    auto* rgba = static_cast<uint8_t*>(ZK_ALLOC(count * kBytesPerPixel));
    if (rgba == nullptr)
        return 0;
    const uint32_t* pixels = bitmap->GetBuffer();
    for (size_t i = 0; i < count; ++i)
    {
        rgba[i * 4 + 0] = uint8_t(pixels[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(pixels[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(pixels[i]);
        rgba[i * 4 + 3] = uint8_t(pixels[i] >> 24);
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
    {
        g_pConsole->Output(kMsgCannotOpen, path);
        ZK_FREE(rgba);
        return 0;
    }
    PngSink sink = {file, nullptr, 0, 0};
    int written = WritePng(&sink, rgba, bitmap->GetWidth(), bitmap->GetHeight(), true);
    if (std::fclose(file) != 0)
        written = 0;
    ZK_FREE(rgba);
    return written;
}

namespace
{

constexpr int kBmpHeaderSize = 54;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr int kBmpBytesPerPixel = 3;
constexpr uint16_t kBmpBitsPerPixel = 24;

void PutU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

} // namespace

uint8_t* Bitmap_MakeBMP(const uint8_t* pixels, int width, int height, int* outLength, int stride)
{
    if (outLength != nullptr)
        *outLength = 0;
    if (pixels == nullptr || width < 1 || height < 1 || stride < kBmpBytesPerPixel)
        return nullptr;
    const int64_t imageSize = int64_t(width) * int64_t(height) * kBmpBytesPerPixel;
    if (imageSize + kBmpHeaderSize > int64_t(INT_MAX))
        return nullptr;
    const int total = int(imageSize) + kBmpHeaderSize;
    auto* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size_t(total)));
    if (block == nullptr)
        return nullptr;
    block[0] = 'B';
    block[1] = 'M';
    PutU32(block + 2, uint32_t(total));
    PutU32(block + 10, kBmpHeaderSize);
    PutU32(block + 14, kBmpInfoHeaderSize);
    PutU32(block + 18, uint32_t(width));
    PutU32(block + 22, uint32_t(height));
    PutU16(block + 26, 1);
    PutU16(block + 28, kBmpBitsPerPixel);
    PutU32(block + 34, uint32_t(imageSize));
    uint8_t* out = block + kBmpHeaderSize;
    for (int row = height - 1; row >= 0; --row)
    {
        const uint8_t* source = pixels + size_t(row) * size_t(width) * size_t(stride);
        for (int x = 0; x < width; ++x, source += stride, out += kBmpBytesPerPixel)
        {
            out[0] = source[0];
            out[1] = source[1];
            out[2] = source[2];
        }
    }
    if (outLength != nullptr)
        *outLength = total;
    return block;
}

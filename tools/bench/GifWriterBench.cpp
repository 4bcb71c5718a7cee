// GIF writer benchmark: 60 frames of a changing 320 x 240 and 960 x 540
// surface added with gif_add_surface and encoded with gif_save_buffer, with
// the fixed palette (quality 0) and with the quantiser. Prints milliseconds
// per frame: adding (read-back and palette or quantiser), encoding (giflib's
// LZW into the buffer), and both.
//
// With a folder argument it also writes the same frames there as PNG files
// (<folder>/<w>x<h>/frame_NNN.png) and the fixed palette as
// <folder>/palette332.png, for the ImageMagick comparison of run-gif.sh.
//
// Runs on $DISPLAY, or on a private Xvfb it starts when DISPLAY is unset.
// Usage: gif_writer_bench [frames] [png-folder]
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Gif.h"
#include "Files/Gif/GifEncoder.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/X11Window.h"

namespace
{

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr int kDefaultFrames = 60;
constexpr int kDelay = 4; // hundredths of a second
struct Size
{
    int width;
    int height;
};
constexpr Size kSizes[] = {{320, 240}, {960, 540}};

// Frame f: diagonal bands that scroll, a moving square and a slow gradient.
std::vector<uint8_t> FramePixels(int width, int height, int f)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    const int squareX = (f * 7) % std::max(1, width - 64);
    const int squareY = (f * 5) % std::max(1, height - 64);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const bool square = x >= squareX && x < squareX + 64 && y >= squareY && y < squareY + 64;
            p[0] = square ? 250 : uint8_t((x + y + f * 4) & 0xC0 ? 40 + (x * 200) / width : 220);
            p[1] = square ? 220 : uint8_t(30 + (y * 180) / height);
            p[2] = square ? 30 : uint8_t(((x / 16 + y / 16 + f) & 1) ? 160 : 90);
            p[3] = 0xFF;
        }
    return rgba;
}

bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
}

double Call(void (*handler)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> args)
{
    RValue result = RValue_MakeUndefined();
    handler(result, nullptr, nullptr, int(args.size()), args.data());
    return RValue_Kind(&result) == kRValueReal ? result.val : -1.0;
}

struct Timing
{
    double addMs;
    double encodeMs;
    size_t bytes;
};

Timing Measure(const Size& size, int frames, bool quantise)
{
    const int32_t surface = Surface_Create(size.width, size.height, -1);
    GPUTexture* texture = Texture_GetObject(Surface_GetTexture(surface));
    const double gif = Call(F_GifOpen, {RValue_MakeReal(size.width), RValue_MakeReal(size.height)});
    int64_t adding = 0;
    for (int f = 0; f < frames; ++f)
    {
        const std::vector<uint8_t> pixels = FramePixels(size.width, size.height, f);
        Texture_WritePixels(pixels.data(), texture, 0, 0, size.width, size.height);
        const int64_t start = Timing_Time();
        Call(F_GifAddSurface, {RValue_MakeReal(gif), RValue_MakeReal(surface), RValue_MakeReal(kDelay),
                               RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(quantise ? 1 : 0)});
        adding += Timing_Time() - start;
    }
    const int64_t start = Timing_Time();
    const double buffer = Call(F_GifSaveBuffer, {RValue_MakeReal(gif)});
    const int64_t encoding = Timing_Time() - start;
    IBuffer* out = Buffer_Get(int32_t(buffer));
    const size_t bytes = out != nullptr ? size_t(out->m_UsedSize) : 0;
    Buffer_Delete(int32_t(buffer));
    Surface_Free(surface, true);
    return {double(adding) / 1000.0 / frames, double(encoding) / 1000.0 / frames, bytes};
}

void WriteFrames(const std::string& folder, int frames)
{
    for (const Size& size : kSizes)
    {
        const std::string dir = folder + "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
        std::filesystem::create_directories(dir);
        for (int f = 0; f < frames; ++f)
        {
            char name[32];
            snprintf(name, sizeof(name), "/frame_%03d.png", f);
            WritePng(dir + name, FramePixels(size.width, size.height, f).data(), size.width, size.height);
        }
    }
    // The fixed palette as a 256 x 1 image, for ImageMagick's -remap.
    std::vector<uint8_t> palette(256 * 4);
    for (int i = 0; i < 256; ++i)
    {
        palette[size_t(i) * 4 + 0] = uint8_t(((i >> 5) * 2 + 1) * 255 / 16);
        palette[size_t(i) * 4 + 1] = uint8_t((((i >> 2) & 7) * 2 + 1) * 255 / 16);
        palette[size_t(i) * 4 + 2] = uint8_t(((i & 3) * 2 + 1) * 255 / 8);
        palette[size_t(i) * 4 + 3] = 0xFF;
    }
    WritePng(folder + "/palette332.png", palette.data(), 256, 1);
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = BenchWindow_Frames(argc, argv, kDefaultFrames);
    if (argc > 2)
        WriteFrames(argv[2], frames);
    return BenchWindow_Run(kWindowWidth, kWindowHeight,
                           [frames]
                           {
                               printf("%-10s %-10s %10s %12s %12s %12s\n", "size", "palette", "add ms/f", "encode ms/f",
                                      "total ms/f", "bytes");
                               for (const Size& size : kSizes)
                                   for (bool quantise : {false, true})
                                   {
                                       const Timing t = Measure(size, frames, quantise);
                                       printf("%4dx%-5d %-10s %10.2f %12.2f %12.2f %12zu\n", size.width, size.height,
                                              quantise ? "quantiser" : "fixed", t.addMs, t.encodeMs,
                                              t.addMs + t.encodeMs, t.bytes);
                                   }
                               Gif_FreeAll();
                               return 0;
                           });
}

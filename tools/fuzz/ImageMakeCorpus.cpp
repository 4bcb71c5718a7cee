// Writes the seed corpora of the image fuzz targets: small JPEG, GIF and PNG
// files of every kind the readers handle differently, made with the
// encoders, into <directory>/image_jpeg, image_gif and image_png.
// Usage: image_make_corpus <directory> (tools/fuzz/corpus).
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/assets/ImageEncode.h"
#include "tools/fuzz/CorpusFile.h"
#include "tools/gamedata/GameDataPng.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// One corpus file: `name` becomes the file name under the target's directory, and empty `bytes`
// mark a seed that could not be made, which WriteAll refuses.
struct Seed
{
    std::string name;
    Bytes bytes;
};

// A w x h x components block of a diagonal ramp, so that the scans hold
// more than flat blocks.
Bytes Ramp(int width, int height, int components)
{
    Bytes out;
    // Row by row, components interleaved. Pixel (3, 2) has component 1 at 48 + 16 + 64 = 128. Sums
    // past 255 wrap, so a 24-wide row starts its ramp again at x = 16.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < components; c++)
                out.push_back(static_cast<uint8_t>((x * 16 + y * 8 + c * 64) & 0xFF));
    return out;
}

// A failed encode is only reported here. The seed is still returned, and the run fails later in
// WriteAll if its bytes are empty.
Seed JpegSeed(const char* name, int width, int height, int components, JpegEncodeOptions options)
{
    Seed seed{name, {}};
    if (!ImageEncode_Jpeg(Ramp(width, height, components).data(), width, height, components, options, &seed.bytes))
        fprintf(stderr, "cannot encode %s\n", name);
    return seed;
}

std::vector<Seed> JpegSeeds()
{
    // Component counts 1 to 4 each appear. The 24 x 16 and 16 x 32 images are larger than a single
    // 8 x 8 block, so their scans hold several.
    std::vector<Seed> seeds = {
        JpegSeed("grey.jpg", 8, 8, 1, {}),
        JpegSeed("colour-subsampled.jpg", 24, 16, 3, {}),
        JpegSeed("progressive.jpg", 16, 16, 3, {75, true, 0, 0}),
        JpegSeed("cmyk.jpg", 8, 8, 4, {}),
        JpegSeed("two-components.jpg", 8, 8, 2, {}),
        JpegSeed("restarts-comment.jpg", 16, 32, 1, {90, false, 1, 40}),
    };
    // Two streams joined into one seed: the tables come first, since a decoder must have read them
    // before the image that refers to them.
    Seed shared{"shared-tables.jpg", {}};
    Bytes image;
    const Bytes samples = Ramp(8, 8, 1);
    if (ImageEncode_JpegWithSharedTables(samples.data(), 8, 8, 1, &shared.bytes, &image))
        shared.bytes.insert(shared.bytes.end(), image.begin(), image.end());
    seeds.push_back(shared);
    return seeds;
}

// The indices run 0, 1, 2, 3 over and over in row order, matching the four colours GifSeed
// supplies. A width of 4 gives vertical stripes, while a width of 9 shifts the pattern by one on
// each row.
GifFrameSpec GifFrame(int left, int top, int width, int height, int transparent, bool interlaced)
{
    GifFrameSpec frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.transparentIndex = transparent;
    frame.interlaced = interlaced;
    for (int i = 0; i < width * height; i++)
        frame.indices.push_back(static_cast<uint8_t>(i % 4));
    return frame;
}

// `frames` is taken by value because the local-map case writes colours into each frame before the
// list is moved into the spec. With `globalMap` false, `spec.colours` is not set and every frame
// carries its own map.
Seed GifSeed(const char* name, int screen, std::vector<GifFrameSpec> frames, bool globalMap = true)
{
    const std::vector<ImageRgb> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    GifSpec spec;
    spec.screenWidth = screen;
    spec.screenHeight = screen;
    if (globalMap)
        spec.colours = colours;
    else
        for (GifFrameSpec& frame : frames)
            frame.localColours = colours;
    spec.frames = std::move(frames);
    Seed seed{name, {}};
    if (!ImageEncode_Gif(spec, &seed.bytes))
        fprintf(stderr, "cannot encode %s\n", name);
    return seed;
}

std::vector<Seed> GifSeeds()
{
    // A transparent index of -1 matches no pixel, as the indices are 0 to 3. In two-frames.gif the
    // second frame covers columns and rows 1 to 2, and only its last pixel has the transparent
    // index 3. Nine interlaced rows give the first pass two rows, 0 and 8. The offset frame covers
    // columns 2 to 5 and rows 3 to 6, leaving the rest of the 16 x 16 screen without pixels.
    return {
        GifSeed("plain.gif", 4, {GifFrame(0, 0, 4, 4, -1, false)}),
        GifSeed("transparent.gif", 4, {GifFrame(0, 0, 4, 4, 0, false)}),
        GifSeed("two-frames.gif", 4, {GifFrame(0, 0, 4, 4, -1, false), GifFrame(1, 1, 2, 2, 3, false)}),
        GifSeed("interlaced.gif", 9, {GifFrame(0, 0, 9, 9, -1, true)}),
        GifSeed("offset-on-screen.gif", 16, {GifFrame(2, 3, 4, 4, -1, false)}),
        GifSeed("local-map.gif", 4, {GifFrame(0, 0, 4, 4, -1, false)}, false),
    };
}

// ---- PNG of other layouts than GameDataPng's 8-bit RGBA ---------------------------------

struct PngLayout
{
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    bool transparency; // a tRNS chunk
};

// libpng requires that an error handler never returns. This one jumps to the setjmp in WritePng,
// where the 1 arrives as a nonzero result.
[[noreturn]] void PngJumpOut(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// The io pointer is the seed's byte vector, handed over by png_set_write_fn in PngSeed.
void PngAppend(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered outside the vector. The function still has to exist: given a null flush,
// libpng falls back to its default, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// Everything that may long-jump; `rows` already in the layout's row format.
bool WritePng(png_structp png, png_infop info, const PngLayout& layout, int size, std::vector<png_bytep>* rows)
{
    // Zero on the direct call, nonzero when PngJumpOut lands here. The locals below have no
    // destructors, and the vectors belong to the caller, so a jump skips no cleanup.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), layout.bitDepth,
                 layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    png_byte alphas[4] = {0, 128, 255, 255};
    png_color_16 colourKey{};
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 4);
    // A palette takes one alpha per entry, here 0, 128, 255, 255. Other colour types take no alpha
    // list but a single key colour, all zero here.
    if (layout.transparency)
        png_set_tRNS(png, info, alphas, layout.colourType == PNG_COLOR_TYPE_PALETTE ? 4 : 0, &colourKey);
    // Palette and transparency must be set by now, as this writes the chunks that precede the
    // image data. png_write_image then runs all the Adam7 passes itself when the layout is
    // interlaced.
    png_write_info(png, info);
    png_write_image(png, rows->data());
    png_write_end(png, info);
    return true;
}

Seed PngSeed(const PngLayout& layout)
{
    constexpr int kSize = 8;
    Seed seed{layout.name, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngJumpOut, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &seed.bytes, PngAppend, PngFlush);
    // Rows of up to 8 bytes a pixel (16-bit RGBA), filled with a ramp; for
    // a palette of 4 the values are kept below 4.
    std::vector<Bytes> data(kSize, Ramp(kSize * 8, 1, 1));
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
        for (Bytes& row : data)
            for (uint8_t& b : row)
                b &= layout.bitDepth == 8 ? 0x03 : 0x00;
    // These point into `data`, which must not be resized or freed until WritePng is done.
    std::vector<png_bytep> rows;
    for (Bytes& row : data)
        rows.push_back(row.data());
    if (!WritePng(png, info, layout, kSize, &rows))
    {
        fprintf(stderr, "cannot encode %s\n", layout.name);
        // An error can strike after some chunks were appended. Clearing them keeps a truncated
        // file out of the corpus and makes WriteAll fail on this seed.
        seed.bytes.clear();
    }
    // Reached on success and failure alike, since WritePng turns a jump into a plain false.
    png_destroy_write_struct(&png, &info);
    return seed;
}

std::vector<Seed> PngSeeds()
{
    std::vector<Seed> seeds;
    Seed rgba{"rgba.png", {}};
    const Bytes pixels = Ramp(8, 8, 4);
    if (GameDataPng_Encode(pixels.data(), 8, 8, &rgba.bytes))
        seeds.push_back(rgba);
    const PngLayout layouts[] = {
        {"palette-transparent.png", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"palette-2bit.png", PNG_COLOR_TYPE_PALETTE, 2, false, false},
        {"grey-1bit.png", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey-alpha-16bit.png", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        {"rgb-colour-key.png", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgba-16bit-interlaced.png", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
    };
    for (const PngLayout& layout : layouts)
        seeds.push_back(PngSeed(layout));
    return seeds;
}

// Stops at the first seed that is empty or cannot be written; files written before it stay in
// place.
bool WriteAll(const std::filesystem::path& directory, const std::vector<Seed>& seeds)
{
    std::filesystem::create_directories(directory);
    for (const Seed& seed : seeds)
    {
        const std::filesystem::path path = directory / seed.name;
        if (seed.bytes.empty() || !FuzzCorpus_WriteFile(path.string(), seed.bytes))
        {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        printf("wrote %s (%zu bytes)\n", path.c_str(), seed.bytes.size());
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: image_make_corpus <directory>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    // The && chain runs left to right, so a failure in one format leaves the later ones neither
    // encoded nor written, and the exit code is 1.
    const bool ok = WriteAll(root / "image_jpeg", JpegSeeds()) && WriteAll(root / "image_gif", GifSeeds()) &&
                    WriteAll(root / "image_png", PngSeeds());
    return ok ? 0 : 1;
}

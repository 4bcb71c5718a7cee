// GIF decoding from memory through giflib: the whole file is read (every
// frame, so a file cut short anywhere fails), and the first image becomes a
// picture of the logical screen.
//
// The first image may be smaller than the screen and sit anywhere on it (or
// reach past it), so its raster, which holds only the image's own width x
// height bytes, is placed at its offset and clipped; the rest of the screen
// stays transparent black.
#include "Files/Graphics_API/JPEG_Main/ImageDecode.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/JPEG_Main/GifBlocks.h"
#include "Platform/MemoryManager.h"

#include <cstring>

#include <gif_lib.h>

static_assert(GIFLIB_MAJOR == 5, "the decoder is written for giflib 5");

namespace
{

constexpr int kBytesPerPixel = 4;
constexpr uint8_t kOpaque = 0xFF;
constexpr int kNoTransparentIndex = -1;
// A graphics control block: flags, delay (2 bytes), transparent index.
constexpr int kGraphicsControlBytes = 4;
constexpr int kGraphicsControlTransparentAt = 3;
constexpr GifByteType kGraphicsControlHasTransparency = 0x01;

struct GifInput
{
    const uint8_t* at;
    const uint8_t* end;
};

// giflib's reads: all the bytes asked for, or none (0) when fewer are left.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    if (count <= 0 || static_cast<size_t>(input->end - input->at) < static_cast<size_t>(count))
        return 0;
    memcpy(out, input->at, static_cast<size_t>(count));
    input->at += count;
    return count;
}

// The last graphics control block before the image decides.
int TransparentIndex(const SavedImage& image)
{
    int index = kNoTransparentIndex;
    for (int i = 0; i < image.ExtensionBlockCount; i++)
    {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == kGraphicsControlBytes &&
            (block.Bytes[0] & kGraphicsControlHasTransparency) != 0)
            index = block.Bytes[kGraphicsControlTransparentAt];
    }
    return index;
}

void WriteColour(const ColorMapObject& map, int index, int transparent, uint8_t* out)
{
    if (index >= map.ColorCount)
        return; // transparent black, as cleared
    const GifColorType& colour = map.Colors[index];
    out[0] = colour.Red;
    out[1] = colour.Green;
    out[2] = colour.Blue;
    out[3] = index == transparent ? 0 : kOpaque;
}

// The raster at its offset on a screen of `width` x `height` pixels.
void PlaceRaster(const SavedImage& image, const ColorMapObject& map, int width, int height, uint8_t* pixels)
{
    const GifImageDesc& desc = image.ImageDesc;
    const int transparent = TransparentIndex(image);
    for (int y = 0; y < desc.Height; y++)
    {
        const int screenY = desc.Top + y;
        if (screenY < 0 || screenY >= height)
            continue;
        const GifByteType* row = image.RasterBits + static_cast<size_t>(y) * static_cast<size_t>(desc.Width);
        for (int x = 0; x < desc.Width; x++)
        {
            const int screenX = desc.Left + x;
            if (screenX < 0 || screenX >= width)
                continue;
            const size_t at = static_cast<size_t>(screenY) * static_cast<size_t>(width) + static_cast<size_t>(screenX);
            WriteColour(map, row[x], transparent, pixels + at * kBytesPerPixel);
        }
    }
}

// The picture of the first image, or null (no image, an empty screen, no
// memory).
uint8_t* Compose(const GifFileType& gif, int* outWidth, int* outHeight)
{
    if (gif.ImageCount <= 0 || gif.SWidth <= 0 || gif.SHeight <= 0)
        return nullptr;
    const SavedImage& first = gif.SavedImages[0];
    const size_t bytes = static_cast<size_t>(gif.SWidth) * static_cast<size_t>(gif.SHeight) * kBytesPerPixel;
    auto* pixels = static_cast<uint8_t*>(MemoryManager_AllocQuiet(bytes, __FILE__, __LINE__, true));
    if (pixels == nullptr)
        return nullptr;
    memset(pixels, 0, bytes);
    const ColorMapObject* map = gif.SColorMap != nullptr ? gif.SColorMap : first.ImageDesc.ColorMap;
    if (map != nullptr && first.RasterBits != nullptr)
        PlaceRaster(first, *map, gif.SWidth, gif.SHeight, pixels);
    *outWidth = gif.SWidth;
    *outHeight = gif.SHeight;
    return pixels;
}

bool WithinLimit(const uint8_t* data, size_t length)
{
    const GifAreas areas = GifBlocks_Areas(data, length);
    if (areas.screen <= kImageDecodeMaxPixels && areas.images <= kImageDecodeMaxPixels)
        return true;
    g_pConsole->Output(kReadGifTooLargeFormat, static_cast<unsigned long long>(kImageDecodeMaxPixels));
    return false;
}

} // namespace

uint8_t* ReadGIF(const void* data, int length, int* outWidth, int* outHeight)
{
    if (data == nullptr || length <= 0)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!WithinLimit(bytes, static_cast<size_t>(length)))
        return nullptr;
    GifInput input{bytes, bytes + length};
    int error = D_GIF_SUCCEEDED;
    GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
    if (gif == nullptr)
        return nullptr;
    if (DGifSlurp(gif) != GIF_OK)
    {
        DGifCloseFile(gif, &error);
        g_pConsole->Output("%s", kReadGifErrorText);
        return nullptr;
    }
    uint8_t* pixels = Compose(*gif, outWidth, outHeight);
    DGifCloseFile(gif, &error);
    return pixels;
}

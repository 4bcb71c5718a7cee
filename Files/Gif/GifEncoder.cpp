// Frames become giflib saved images; the file is written with giflib's
// sequential encoder calls in the order of its own whole-file writer
// (EGifSpew), which in giflib 5.2 loses the global map it is given, a
// frame's local map when the next frame has none, and every saved image.
// Writing the frames here keeps each of those in hand.
#include "Files/Gif/GifEncoder.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/IBuffer.h"

#include <gif_lib.h>

#include <cstdint>
#include <cstdlib>
#include <exception>

namespace
{

constexpr int kColourResolution = 8;
constexpr int kRedLevels = 8;
constexpr int kGreenLevels = 8;
constexpr int kBlueLevels = 4;
constexpr int kRedStep = 32; // palette index of one red level
constexpr int kGreenStep = 4;

// The looping application extension: "NETSCAPE2.0" and the sub-block
// {1, 0, 0} (loop forever).
constexpr char kLoopApplication[] = "NETSCAPE2.0";
constexpr int kLoopApplicationLength = 11;
constexpr int kLoopSubBlockLength = 3;

// What the write callback caught (the allocator's failure path may throw
// while the buffer grows); thrown again once giflib has returned.
std::exception_ptr s_PendingFailure;

// Appends the bytes to the engine buffer; giflib learns of a failed append
// from a count of 0.
int WriteToBuffer(GifFileType* gif, const GifByteType* bytes, int length) noexcept
{
    try
    {
        IBuffer* buffer = Buffer_Get(GifEncoder_BufferIndex(gif));
        if (buffer == nullptr || length < 0)
            return 0;
        return buffer->WriteBytes(kBufferU8, bytes, length) == kBufferOk ? length : 0;
    }
    catch (...)
    {
        if (s_PendingFailure == nullptr)
            s_PendingFailure = std::current_exception();
        return 0;
    }
}

void RethrowPendingFailure()
{
    std::exception_ptr failure = s_PendingFailure;
    s_PendingFailure = nullptr;
    if (failure != nullptr)
        std::rethrow_exception(failure);
}

// Entry r x 32 + g x 4 + b is the middle of its red, green and blue ranges.
void FillFixedPalette(GifColorType* palette)
{
    for (int r = 0; r < kRedLevels; ++r)
        for (int g = 0; g < kGreenLevels; ++g)
            for (int b = 0; b < kBlueLevels; ++b)
            {
                GifColorType& c = palette[r * kRedStep + g * kGreenStep + b];
                c.Red = GifByteType((r * 2 + 1) * 255 / (kRedLevels * 2));
                c.Green = GifByteType((g * 2 + 1) * 255 / (kGreenLevels * 2));
                c.Blue = GifByteType((b * 2 + 1) * 255 / (kBlueLevels * 2));
            }
}

bool AddExtensions(SavedImage* image, int delay)
{
    GifByteType loop[kLoopSubBlockLength] = {1, 0, 0};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    const size_t controlLength = EGifGCBToExtension(&control, controlBytes);
    auto* application = reinterpret_cast<GifByteType*>(const_cast<char*>(kLoopApplication));
    return GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE,
                                kLoopApplicationLength, application) == GIF_OK &&
           GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE,
                                kLoopSubBlockLength, loop) == GIF_OK &&
           GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                                unsigned(controlLength), controlBytes) == GIF_OK;
}

// A continuation block belongs to the extension before it: one leader for
// the run, one trailer after it.
bool WriteExtensions(GifFileType* gif, const SavedImage& image)
{
    for (int j = 0; j < image.ExtensionBlockCount; ++j)
    {
        const ExtensionBlock& block = image.ExtensionBlocks[j];
        if (block.Function != CONTINUE_EXT_FUNC_CODE && EGifPutExtensionLeader(gif, block.Function) == GIF_ERROR)
            return false;
        if (EGifPutExtensionBlock(gif, block.ByteCount, block.Bytes) == GIF_ERROR)
            return false;
        const bool last =
            j == image.ExtensionBlockCount - 1 || image.ExtensionBlocks[j + 1].Function != CONTINUE_EXT_FUNC_CODE;
        if (last && EGifPutExtensionTrailer(gif) == GIF_ERROR)
            return false;
    }
    return true;
}

bool WriteFrame(GifFileType* gif, const SavedImage& image)
{
    if (!WriteExtensions(gif, image))
        return false;
    const GifImageDesc& d = image.ImageDesc;
    // giflib replaces its copy of the previous local map only when this frame
    // has one of its own; without one it would drop the copy unfreed.
    if (d.ColorMap == nullptr && gif->Image.ColorMap != nullptr)
    {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    if (EGifPutImageDesc(gif, d.Left, d.Top, d.Width, d.Height, d.Interlace, d.ColorMap) == GIF_ERROR)
        return false;
    for (int row = 0; row < d.Height; ++row)
    {
        if (EGifPutLine(gif, image.RasterBits + size_t(row) * size_t(d.Width), d.Width) == GIF_ERROR)
            return false;
    }
    return true;
}

bool WriteAll(GifFileType* gif)
{
    // The screen description takes a copy of the global map and forgets the
    // one it was handed.
    ColorMapObject* global = gif->SColorMap;
    const int written =
        EGifPutScreenDesc(gif, gif->SWidth, gif->SHeight, gif->SColorResolution, gif->SBackGroundColor, global);
    GifFreeMapObject(global);
    if (written == GIF_ERROR)
        return false;
    for (int i = 0; i < gif->ImageCount; ++i)
    {
        // A frame whose record could not be completed has no raster.
        if (gif->SavedImages[i].RasterBits != nullptr && !WriteFrame(gif, gif->SavedImages[i]))
            return false;
    }
    return true;
}

} // namespace

GifFileType* GifEncoder_Open(int32_t bufferIndex, int width, int height, uint8_t background)
{
    int error = 0;
    GifFileType* gif = EGifOpen(reinterpret_cast<void*>(intptr_t(bufferIndex)), WriteToBuffer, &error);
    if (gif == nullptr)
        return nullptr;
    GifColorType palette[kGifPaletteSize];
    FillFixedPalette(palette);
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = kColourResolution;
    gif->SBackGroundColor = background;
    gif->SColorMap = GifMakeMapObject(kGifPaletteSize, palette);
    if (gif->SColorMap == nullptr)
    {
        EGifCloseFile(gif, &error);
        return nullptr;
    }
    return gif;
}

int32_t GifEncoder_BufferIndex(const GifFileType* gif)
{
    return int32_t(reinterpret_cast<intptr_t>(gif->UserData));
}

bool GifEncoder_AddFrame(GifFileType* gif, uint8_t* raster, const uint8_t (*localMap)[3], int delay)
{
    SavedImage* image = GifMakeSavedImage(gif, nullptr);
    if (image == nullptr)
    {
        std::free(raster);
        return false;
    }
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = gif->SWidth;
    image->ImageDesc.Height = gif->SHeight;
    image->ImageDesc.Interlace = false;
    image->RasterBits = raster;
    bool kept = true;
    if (localMap != nullptr)
    {
        GifColorType colours[kGifPaletteSize];
        for (int i = 0; i < kGifPaletteSize; ++i)
            colours[i] = {localMap[i][0], localMap[i][1], localMap[i][2]};
        image->ImageDesc.ColorMap = GifMakeMapObject(kGifPaletteSize, colours);
        kept = image->ImageDesc.ColorMap != nullptr;
    }
    kept = kept && AddExtensions(image, delay);
    if (!kept)
    {
        // The record stays among the saved images without a raster, which
        // the writer passes over; the rest goes with the other records.
        std::free(image->RasterBits);
        image->RasterBits = nullptr;
    }
    return kept;
}

bool GifEncoder_Finish(GifFileType* gif)
{
    bool ok = WriteAll(gif);
    // giflib's close leaves the saved images to the caller.
    GifFreeSavedImages(gif);
    int error = 0;
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        ok = false;
    RethrowPendingFailure();
    return ok;
}

void GifEncoder_Discard(GifFileType* gif)
{
    GifFreeSavedImages(gif);
    int error = 0;
    EGifCloseFile(gif, &error);
    // The trailer's write may have failed; nothing is left to report it to.
    s_PendingFailure = nullptr;
}

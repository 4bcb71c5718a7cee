// Run-time sprite images: a file or a block of bytes recognised by its
// content (JPEG, GIF, PNG), decoded to 32-bit pixels and cut into a strip of
// frames that the sprite keeps as its own bitmaps. A bitmap loader that
// stores its frames separately gives one bitmap per frame instead.
#include <cstring>
#include <strings.h>

#include "Files/Base/Console.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/Graphics_API/JPEG_Main/ImageDecode.h"
#include "Files/IO/LoadSave.h"
#include "Files/Platform/Bitmap.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteEditInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr const char* kLoadStripFailed = "CSprite::LoadStrip :: Unable to load sprite data\n";
constexpr const char* kSkeletonSuffix = ".json";
constexpr size_t kSkeletonSuffixLength = 5;
constexpr int32_t kBytesPerPixel = 4;

constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
// Stops before the version digits differ, so GIF87a and GIF89a both match.
constexpr uint8_t kGifSignature[] = {'G', 'I', 'F', '8'};
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};

// N comes from the array, so the length test always fits the signature. Null data or a block
// shorter than the signature is no match.
template <size_t N> bool StartsWith(const uint8_t* data, int32_t length, const uint8_t (&signature)[N])
{
    return data != nullptr && length >= int32_t(N) && memcmp(data, signature, N) == 0;
}

// Ending in ".json", in any case.
bool IsSkeletonName(const char* name)
{
    // The length is tested before the subtraction, which for a name like "abc" would point before
    // the string.
    const size_t length = strlen(name);
    return length >= kSkeletonSuffixLength && strcasecmp(name + length - kSkeletonSuffixLength, kSkeletonSuffix) == 0;
}

// The whole file from the save area, else from the bundle area; null when
// neither holds it.
uint8_t* ReadLocalFile(const char* name, int32_t* length)
{
    // The length can be 0 although a buffer is returned, so the caller frees the result whatever
    // the length says.
    int size = 0;
    char* bytes =
        LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : LoadSave_ReadBundleFile(name, &size);
    *length = bytes != nullptr && size > 0 ? size : 0;
    return reinterpret_cast<uint8_t*>(bytes);
}

// One frame of the strip: the rectangle at (left, 0) of `image`.
SpriteBitmap* CutFrame(const CBitmap32& image, int32_t left, int32_t width)
{
    const int32_t height = image.GetHeight();
    auto* frame = static_cast<SpriteBitmap*>(ZK_ALLOC_ZEROED(sizeof(SpriteBitmap)));
    const size_t rowBytes = size_t(width) * kBytesPerPixel;
    auto* pixels = static_cast<uint8_t*>(ZK_ALLOC(rowBytes * size_t(height)));
    // One allocation may have succeeded without the other, so both are given back.
    if (frame == nullptr || pixels == nullptr)
    {
        ZK_FREE(frame);
        ZK_FREE(pixels);
        return nullptr;
    }
    for (int32_t y = 0; y < height; ++y)
    {
        // The buffer is made of 32-bit pixels, so the offset counts pixels, not bytes. In an image
        // 100 wide, row 2 of the frame at left 50 starts at pixel 250. Rows are copied one by one
        // because the image's rows are longer than the frame's.
        const uint32_t* row = image.GetBuffer() + size_t(y) * size_t(image.GetWidth()) + size_t(left);
        memcpy(pixels + size_t(y) * rowBytes, row, rowBytes);
    }
    frame->width = width;
    frame->height = height;
    frame->pixels = pixels;
    return frame;
}

// Frame `index` of the loader made opaque, then with the options; null when
// the loader gives no image for it.
SpriteBitmap* ConvertedFrame(IBitmapLoader* loader, int32_t index, bool transparentFlag, bool smoothFlag)
{
    // The frame returned by the loader is ours to delete, which is done as soon as the image has
    // been built from it.
    TBitmap* frame = loader->GetFrame(index);
    if (frame == nullptr)
        return nullptr;
    const CBitmap32 image(frame, transparentFlag, smoothFlag, false);
    delete frame;
    return SpriteBitmap_FromBitmap32(image);
}

} // namespace

// Cuts the loader's first image into equal columns, one per frame. Everything that can reject the
// image comes before Clear, so a bad image leaves the sprite's old content in place.
bool CSprite::LoadStrip(IBitmapLoader* loader, bool transparentFlag, bool smoothFlag, int32_t imageCount, bool keepAsIs)
{
    TBitmap* first = loader != nullptr ? loader->GetFrame(0) : nullptr;
    if (first == nullptr)
    {
        g_pConsole->Output("%s", kLoadStripFailed);
        return false;
    }
    const CBitmap32 image(first, transparentFlag, smoothFlag, keepAsIs);
    delete first;
    // A count of zero or below means the whole image is one frame.
    const int32_t count = imageCount < 1 ? 1 : imageCount;
    // More frames than pixel columns would leave frames without pixels (and
    // a script's count must not size the frame array past the image).
    const int32_t frameWidth = image.IsValid() ? image.GetWidth() / count : 0;
    // The division drops leftover columns: 100 pixels in 3 frames give a width of 33, and column
    // 99 is unused. 2 pixels in 3 frames give 0 and are refused here, as is an invalid image.
    if (frameWidth < 1)
        return false;

    Clear();
    transparent = transparentFlag;
    smooth = smoothFlag;
    bitmaps = static_cast<SpriteBitmap**>(ZK_ALLOC_ZEROED(size_t(count) * sizeof(SpriteBitmap*)));
    if (bitmaps == nullptr)
        return false;
    bitmapCount = count;
    frameCount = count;
    width = frameWidth;
    height = image.GetHeight();
    // With a width of 33 the frames start at 0, 33 and 66. A frame that could not be allocated
    // leaves null in its slot.
    for (int32_t i = 0; i < count; ++i)
        bitmaps[i] = CutFrame(image, i * frameWidth, frameWidth);
    return true;
}

// Converts all frames into a new array before Clear, so a failure leaves the sprite unchanged.
// Only the first frame is required; later ones may be null in the array.
bool CSprite::LoadFrames(IBitmapLoader* loader, bool transparentFlag, bool smoothFlag)
{
    const int32_t count = loader != nullptr ? loader->GetFrameCount() : 0;
    SpriteBitmap* first = count > 0 ? ConvertedFrame(loader, 0, transparentFlag, smoothFlag) : nullptr;
    if (first == nullptr)
        return false;
    auto** loaded = static_cast<SpriteBitmap**>(ZK_ALLOC_ZEROED(size_t(count) * sizeof(SpriteBitmap*)));
    if (loaded == nullptr)
    {
        // The first frame is not in an array yet, so it has to be freed by itself.
        SpriteBitmap_Free(first);
        return false;
    }
    loaded[0] = first;
    for (int32_t i = 1; i < count; ++i)
        loaded[i] = ConvertedFrame(loader, i, transparentFlag, smoothFlag);

    Clear();
    transparent = transparentFlag;
    smooth = smoothFlag;
    bitmaps = loaded;
    bitmapCount = count;
    frameCount = count;
    // The first frame alone sets the sprite's size; the others are not compared with it.
    width = first->width;
    height = first->height;
    return true;
}

int32_t CSprite::LoadFromBitmapLoader(IBitmapLoader* loader, int32_t imageCount, bool preciseFlag, bool transparentFlag,
                                      bool smoothFlag, int32_t xOrigin, int32_t yOrigin, bool keepAsIs)
{
    // A null loader takes the strip path, where LoadStrip prints the error and fails. With
    // separate frames, imageCount and keepAsIs have no effect.
    const bool separateFrames = loader != nullptr && loader->GetKind() != kBitmapLoaderKindOneImage;
    const bool loaded = separateFrames ? LoadFrames(loader, transparentFlag, smoothFlag)
                                       : LoadStrip(loader, transparentFlag, smoothFlag, imageCount, keepAsIs);
    if (!loaded)
        return 0;
    // These fields are set only after loading, because both load methods call Clear on the way.
    bboxMode = kSpriteBBoxAutomatic;
    this->xOrigin = xOrigin;
    this->yOrigin = yOrigin;
    precise = preciseFlag;
    preload = true;
    // Comes last, when the frames, origin, box mode and precise flag are all in place.
    RebuildFromBitmaps();
    return 1;
}

// The loader of a pixel block holds one image, which is cut as a strip.
int32_t CSprite::LoadFromPixels(const uint8_t* pixels, int32_t imageWidth, int32_t imageHeight, int32_t imageCount,
                                bool preciseFlag, bool transparentFlag, bool smoothFlag, int32_t xOrigin,
                                int32_t yOrigin, bool keepAsIs)
{
    // The loader is temporary and deleted below, while the pixels remain the caller's: each
    // decoding method releases its own after this returns.
    BitmapLoader* loader = BitmapLoader_CreateFromPixels(pixels, imageWidth, imageHeight);
    if (loader == nullptr)
        return 0;
    const int32_t result =
        LoadFromBitmapLoader(loader, imageCount, preciseFlag, transparentFlag, smoothFlag, xOrigin, yOrigin, keepAsIs);
    delete loader;
    return result;
}

// The decoded size comes back through w and h, and the whole picture is then cut into imageCount
// frames.
int32_t CSprite::LoadJPEGFromMemory(const uint8_t* data, int32_t length, int32_t imageCount, bool preciseFlag,
                                    bool transparentFlag, bool smoothFlag, int32_t xOrigin, int32_t yOrigin,
                                    bool keepAsIs)
{
    int w = 0;
    int h = 0;
    uint8_t* pixels = ReadJPEG(data, length, &w, &h);
    if (pixels == nullptr)
        return 0;
    const int32_t result =
        LoadFromPixels(pixels, w, h, imageCount, preciseFlag, transparentFlag, smoothFlag, xOrigin, yOrigin, keepAsIs);
    // Freed only now, because the pixels are needed until the frames have been cut.
    ZK_FREE(pixels);
    return result;
}

int32_t CSprite::LoadGIFFromMemory(const uint8_t* data, int32_t length, int32_t imageCount, bool preciseFlag,
                                   bool transparentFlag, bool smoothFlag, int32_t xOrigin, int32_t yOrigin,
                                   bool keepAsIs)
{
    int w = 0;
    int h = 0;
    uint8_t* pixels = ReadGIF(data, length, &w, &h);
    if (pixels == nullptr)
        return 0;
    const int32_t result =
        LoadFromPixels(pixels, w, h, imageCount, preciseFlag, transparentFlag, smoothFlag, xOrigin, yOrigin, keepAsIs);
    ZK_FREE(pixels);
    return result;
}

int32_t CSprite::LoadPNGFromMemory(const uint8_t* data, int32_t length, int32_t imageCount, bool preciseFlag,
                                   bool transparentFlag, bool smoothFlag, int32_t xOrigin, int32_t yOrigin,
                                   bool keepAsIs)
{
    int w = 0;
    int h = 0;
    // The decoder is shared: its pixels live until PNG_Free.
    const uint8_t* pixels = PNG_Decode(data, length, &w, &h, false);
    const int32_t result = pixels == nullptr ? 0
                                             : LoadFromPixels(pixels, w, h, imageCount, preciseFlag, transparentFlag,
                                                              smoothFlag, xOrigin, yOrigin, keepAsIs);
    // Runs after a failed decode too, and not before LoadFromPixels has finished with the shared
    // pixels.
    PNG_Free();
    return result;
}

// Returns 1 on success and 0 on failure. A skeleton name is tried first; otherwise the file's
// first bytes choose the decoder, so a JPEG named .png still loads as a JPEG.
int32_t CSprite::LoadFromFile(const char* name, int32_t imageCount, bool preciseFlag, bool transparentFlag,
                              bool smoothFlag, bool /*unusedPreload*/, int32_t xOrigin, int32_t yOrigin, bool keepAsIs)
{
    if (name == nullptr)
        return 0;
    const SpriteServices& services = Sprite_Services();
    if (IsSkeletonName(name) && services.loadSkeletonFile != nullptr)
    {
        CSkeletonResource* loadedSkeleton = services.loadSkeletonFile(name);
        // If the service gives nothing, the name goes on to the image path below and is judged by
        // its content.
        if (loadedSkeleton != nullptr)
        {
            // The old content is dropped only once the skeleton has loaded. The image count, flags
            // and origin passed in are not used for a skeleton.
            Clear();
            skeleton = loadedSkeleton;
            spriteType = kSpriteTypeSkeleton;
            frameCount = kSpriteSkeletonFrameCount;
            return 1;
        }
    }
    int32_t length = 0;
    uint8_t* data = ReadLocalFile(name, &length);
    int32_t result = 0;
    // A missing file has length 0, so it matches no signature and the result stays 0.
    if (StartsWith(data, length, kJpegSignature))
        result = LoadJPEGFromMemory(data, length, imageCount, preciseFlag, transparentFlag, smoothFlag, xOrigin,
                                    yOrigin, keepAsIs);
    else if (StartsWith(data, length, kGifSignature))
        result = LoadGIFFromMemory(data, length, imageCount, preciseFlag, transparentFlag, smoothFlag, xOrigin, yOrigin,
                                   keepAsIs);
    else if (StartsWith(data, length, kPngSignature))
        result = LoadPNGFromMemory(data, length, imageCount, preciseFlag, transparentFlag, smoothFlag, xOrigin, yOrigin,
                                   keepAsIs);
    // The decoders have finished with the file's bytes by now, whichever branch ran.
    ZK_FREE(data);
    return result;
}

// The image of a background made at run time: from a loaded image (with the
// placeholder for one larger than a texture may be), from pixels, one
// colour, a gradient, a copy of another background, or read back from the
// texture page of a background of the game data.
#include <algorithm>
#include <climits>
#include <cstring>

#include "Files/Background/Background.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Platform/Bitmap.h"
#include "Platform/MemoryManager.h"

namespace
{

// (the largest texture side)
constexpr const char* kTooLargeFormat =
    "Error creating background: image width or height exceeds maximum texture size of %d\n";
constexpr const char* kNoImagesText = "Both bitmaps need to be duplicated first\n";
// What an image too large for a texture shows instead (0xAABBGGRR: opaque red).
constexpr uint32_t kPlaceholderPixel = 0xFF0000FFu;
constexpr int kBytesPerPixel = 4;

// The largest side an image may have: the largest texture side, and never
// more than a page entry's 16-bit sizes hold.
int SideLimit()
{
    return std::min<int>(Gfx_GetMaxTextureSize(), INT16_MAX);
}

// A colour 0xBBGGRR as a background's image keeps it: red in the low byte,
// the order in which the decoders give pixels and textures take them.
uint32_t ImageOrder(uint32_t colour)
{
    return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// A loaded image of the given size filled with the placeholder colour.
TBitmap* MakePlaceholder(int width, int height)
{
    CBitmap32 filled(width, height, 0);
    std::fill(filled.GetBuffer(), filled.GetBuffer() + size_t(filled.GetWidth()) * size_t(filled.GetHeight()),
              kPlaceholderPixel);
    return filled.CreateIBitmap();
}

// A 32-bit bitmap of width x height, all zero, with the `source` rows
// (regionWidth x regionHeight, packed) copied in at (left, top). The caller
// has checked that the region lies inside.
TBitmap* MakeFrame(int width, int height, const uint8_t* source, int left, int top, int regionWidth, int regionHeight)
{
    TBitmap* frame = TBitmap_Create();
    frame->SetFormat(kBitmapFormat32);
    frame->SetWidth(width);
    frame->SetHeight(height);
    uint8_t* base = nullptr;
    int stride = 0;
    if (frame->LockBits(0, &base, &stride) == nullptr || base == nullptr)
    {
        delete frame;
        return nullptr;
    }
    std::memset(base, 0, size_t(stride) * size_t(height));
    const size_t rowBytes = size_t(regionWidth) * kBytesPerPixel;
    for (int row = 0; row < regionHeight; ++row)
        std::memcpy(base + size_t(top + row) * size_t(stride) + size_t(left) * kBytesPerPixel,
                    source + size_t(row) * rowBytes, rowBytes);
    frame->UnlockBits();
    return frame;
}

} // namespace

bool CBackgroundImage::CreateFromBitmap(IBitmap* loaded, bool removeBackground, bool smoothEdges, bool preloadTexture,
                                        bool keepFormat)
{
    Clear();
    transparent = removeBackground;
    smooth = smoothEdges;
    preload = preloadTexture;
    if (loaded == nullptr)
        return false;
    int imageWidth = loaded->GetWidth();
    int imageHeight = loaded->GetHeight();
    const int limit = SideLimit();
    TBitmap* placeholder = nullptr;
    if (imageWidth > limit || imageHeight > limit)
    {
        g_pConsole->Output(kTooLargeFormat, Gfx_GetMaxTextureSize());
        imageWidth = std::min(imageWidth, limit);
        imageHeight = std::min(imageHeight, limit);
        placeholder = MakePlaceholder(imageWidth, imageHeight);
        if (placeholder == nullptr)
            return false;
        loaded = placeholder;
    }
    image = new CBitmap32(loaded, removeBackground, smoothEdges, keepFormat);
    delete placeholder;
    if (!image->IsValid())
    {
        Clear();
        return false;
    }
    width = image->GetWidth();
    height = image->GetHeight();
    CreateTexture();
    MakeTexturePageEntry();
    return true;
}

bool CBackgroundImage::CreateFromPixels(const void* pixels, int pixelWidth, int pixelHeight, bool removeBackground,
                                        bool smoothEdges, bool preloadTexture, bool keepFormat)
{
    BitmapLoader* loader = BitmapLoader_CreateFromPixels(pixels, pixelWidth, pixelHeight);
    if (loader == nullptr)
        return false;
    TBitmap* frame = loader->GetFrame(0);
    const bool made = CreateFromBitmap(frame, removeBackground, smoothEdges, preloadTexture, keepFormat);
    delete frame;
    delete loader;
    return made;
}

bool CBackgroundImage::CreateFromColour(int imageWidth, int imageHeight, uint32_t colour, bool preloadTexture)
{
    Clear();
    preload = preloadTexture;
    const int limit = SideLimit();
    image = new CBitmap32(std::min(imageWidth, limit), std::min(imageHeight, limit), ImageOrder(colour));
    width = image->GetWidth();
    height = image->GetHeight();
    CreateTexture();
    MakeTexturePageEntry();
    return image->IsValid();
}

bool CBackgroundImage::CreateGradient(int imageWidth, int imageHeight, uint32_t colour1, uint32_t colour2, int kind,
                                      bool preloadTexture)
{
    Clear();
    preload = preloadTexture;
    const int limit = SideLimit();
    image = new CBitmap32(std::min(imageWidth, limit), std::min(imageHeight, limit), ImageOrder(colour1),
                          ImageOrder(colour2), kind);
    width = image->GetWidth();
    height = image->GetHeight();
    CreateTexture();
    MakeTexturePageEntry();
    return image->IsValid();
}

void CBackgroundImage::CopyFrom(const CBackgroundImage& source)
{
    if (&source == this)
        return;
    Clear();
    width = source.width;
    height = source.height;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    // An entry of the game data is shared; one the source made for its own
    // image is not (each owner frees its own).
    if (!source.ownsPageEntry)
    {
        pageEntry = source.pageEntry;
        ownsPageEntry = false;
    }
    if (source.image != nullptr)
        image = new CBitmap32(*source.image);
    CreateTexture();
    if (source.pageEntry == nullptr || source.ownsPageEntry)
        MakeTexturePageEntry();
}

bool CBackgroundImage::ExtractBitmap()
{
    if (image != nullptr || pageEntry == nullptr)
        return false;
    const TexturePageEntry entry = *pageEntry;
    GPUTexture* page = Texture_GetObject(entry.texturePage);
    if (page == nullptr || entry.width <= 0 || entry.height <= 0)
        return false;
    // The page may be stored at a reduced scale: the region is then smaller
    // than the size it is drawn at.
    const int scale = std::max(1, int(float(entry.drawnWidth) / float(entry.width)));
    const int frameWidth = entry.frameWidth / scale;
    const int frameHeight = entry.frameHeight / scale;
    const int left = entry.xOffset / scale;
    const int top = entry.yOffset / scale;
    if (left < 0 || top < 0 || left + entry.width > frameWidth || top + entry.height > frameHeight)
        return false;
    uint8_t* pixels = Texture_ReadPixels(page, entry.x, entry.y, entry.width, entry.height);
    if (pixels == nullptr)
        return false;
    TBitmap* frame = MakeFrame(frameWidth, frameHeight, pixels, left, top, entry.width, entry.height);
    ZK_FREE(pixels);
    if (frame == nullptr)
        return false;
    image = new CBitmap32(frame, false, false);
    delete frame;
    if (!ownsPageEntry)
        pageEntry = nullptr;
    CreateTexture();
    MakeTexturePageEntry();
    if (pageEntry != nullptr)
    {
        pageEntry->drawnWidth = int16_t(pageEntry->drawnWidth * scale);
        pageEntry->frameWidth = int16_t(pageEntry->frameWidth * scale);
        pageEntry->drawnHeight = int16_t(pageEntry->drawnHeight * scale);
        pageEntry->frameHeight = int16_t(pageEntry->frameHeight * scale);
    }
    return true;
}

bool CBackgroundImage::SetAlphaFrom(const CBackgroundImage& source)
{
    if (image == nullptr || source.image == nullptr)
    {
        g_pConsole->Output(kNoImagesText);
        return false;
    }
    image->SetAlphaFromBitmap(*source.image);
    CreateTexture();
    MakeTexturePageEntry();
    return true;
}

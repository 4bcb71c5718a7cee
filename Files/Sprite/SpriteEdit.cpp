// Changing run-time sprites in place: a sprite made from a grabbed image,
// frames added from one, frames appended from another sprite, alpha taken
// from another sprite, and what saving and fonts read of a frame.
//
// Every change ends with the rebuild (textures, owned entries, box, masks).
// A change first drops the frames' entries (DropFrameEntries), so that a
// sprite whose entries came from the game data never keeps an entry array
// shorter than its bitmaps.
#include <cstring>

#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Platform/Bitmap.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteEditInternal.h"
#include "Files/Sprite/VectorSprite.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int32_t kBoundsFields = 4;

constexpr const char* kMergeDestination = "sprite_merge() requires the destination sprite to have been duplicated";
constexpr const char* kMergeSource = "sprite_merge() requires the source sprite to have been duplicated";
constexpr const char* kAlphaDestination =
    "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated";
constexpr const char* kAlphaSource =
    "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated";

// The platform bitmap as a CBitmap32: keepAsIs copies its 32-bit rows, else
// the general converter makes every pixel opaque; then the options.
CBitmap32 Converted(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAsIs)
{
    if (keepAsIs)
        return CBitmap32(bitmap, removeBackground, smooth);
    return CBitmap32(bitmap, removeBackground, smooth, false);
}

// Room for `extra` more bitmaps (new slots null); false when memory runs out.
bool GrowBitmaps(CSprite* sprite, int32_t extra)
{
    const size_t count = size_t(sprite->bitmapCount) + size_t(extra);
    auto* grown = static_cast<SpriteBitmap**>(ZK_REALLOC(sprite->bitmaps, count * sizeof(SpriteBitmap*)));
    if (grown == nullptr)
        return false;
    for (size_t i = size_t(sprite->bitmapCount); i < count; i++)
        grown[i] = nullptr;
    sprite->bitmaps = grown;
    return true;
}

// A copy of a frame resized (nearest neighbour) to width x height, or null.
SpriteBitmap* ResizedCopy(const SpriteBitmap* frame, int32_t width, int32_t height)
{
    CBitmap32 bitmap;
    if (!SpriteBitmap_ToBitmap32(frame, &bitmap))
        return nullptr;
    bitmap.Resize(width, height);
    return SpriteBitmap_FromBitmap32(bitmap);
}

bool HasBitmaps(const CSprite* sprite)
{
    return sprite->bitmaps != nullptr && sprite->bitmapCount > 0;
}

// Frames whose entries come from the game data.
bool HasDataFrames(const CSprite* sprite)
{
    return sprite->frames != nullptr && !sprite->framesOwned;
}

float* NewBounds(float left, float top, float right, float bottom)
{
    auto* bounds = static_cast<float*>(ZK_ALLOC_ZEROED(sizeof(float) * kBoundsFields));
    if (bounds == nullptr)
        return nullptr;
    bounds[0] = left;
    bounds[1] = top;
    bounds[2] = right;
    bounds[3] = bottom;
    return bounds;
}

// A vector frame's bounds, stored left, right, top, bottom.
float* VectorFrameBounds(const CSprite* sprite, int32_t frame)
{
    const auto* timeline = static_cast<const VectorTimeline*>(sprite->vectorFrames);
    if (timeline == nullptr || timeline->frames == nullptr || frame >= timeline->frameCount)
        return NewBounds(0.0f, 0.0f, 0.0f, 0.0f);
    const float* b = timeline->frames[frame].bounds;
    return NewBounds(b[0], b[2], b[1], b[3]);
}

} // namespace

void CSprite::DropFrameEntries()
{
    if (framesOwned)
    {
        FreeOwnedEntries();
        return;
    }
    // A copied array of game-data entries: the entries are the image's.
    ZK_FREE(frames);
    frames = nullptr;
}

void CSprite::InitFromBitmap(IBitmap* bitmap, bool precise_, bool transparent_, bool smooth_, bool preload_,
                             int32_t xOrigin_, int32_t yOrigin_, bool keepAsIs)
{
    char* keptName = name;
    const int32_t keptIndex = index;
    Clear();
    name = keptName;
    index = keptIndex;
    SpriteBitmap* frame = SpriteBitmap_FromBitmap32(Converted(bitmap, transparent_, smooth_, keepAsIs));
    if (frame == nullptr || !GrowBitmaps(this, 1))
    {
        SpriteBitmap_Free(frame);
        return;
    }
    bitmaps[0] = frame;
    bitmapCount = 1;
    frameCount = 1;
    width = frame->width;
    height = frame->height;
    precise = precise_;
    transparent = transparent_;
    smooth = smooth_;
    preload = preload_;
    xOrigin = xOrigin_;
    yOrigin = yOrigin_;
    bboxMode = kSpriteBBoxAutomatic;
    RebuildFromBitmaps();
}

void CSprite::AddFrameFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth_, bool keepAsIs)
{
    CBitmap32 converted = Converted(bitmap, removeBackground, smooth_, keepAsIs);
    if (!converted.IsValid())
        return;
    if (frameCount <= 0)
    {
        width = converted.GetWidth();
        height = converted.GetHeight();
    }
    converted.Resize(width, height);
    SpriteBitmap* frame = SpriteBitmap_FromBitmap32(converted);
    if (frame == nullptr || !GrowBitmaps(this, 1))
    {
        SpriteBitmap_Free(frame);
        return;
    }
    bitmaps[bitmapCount++] = frame;
    frameCount++;
    DropFrameEntries();
    RebuildFromBitmaps();
}

void CSprite::Merge(const CSprite* source)
{
    if (!HasBitmaps(this))
    {
        RaiseRuntimeError("%s", kMergeDestination);
        return;
    }
    if (!HasBitmaps(source))
    {
        RaiseRuntimeError("%s", kMergeSource);
        return;
    }
    if (frameCount <= 0)
    {
        width = source->width;
        height = source->height;
    }
    // Counted before growing: the source may be this sprite.
    const int32_t added = source->bitmapCount;
    if (!GrowBitmaps(this, added))
        return;
    for (int32_t i = 0; i < added; i++)
        bitmaps[bitmapCount + i] = ResizedCopy(source->bitmaps[i], width, height);
    bitmapCount += added;
    frameCount += added;
    DropFrameEntries();
    RebuildFromBitmaps();
}

void CSprite::SetAlphaFromSprite(const CSprite* source)
{
    if (source->frameCount <= 0)
        return;
    if (HasDataFrames(this))
    {
        RaiseRuntimeError("%s", kAlphaDestination);
        return;
    }
    if (HasDataFrames(source))
    {
        RaiseRuntimeError("%s", kAlphaSource);
        return;
    }
    if (!HasBitmaps(source))
        return;
    for (int32_t i = 0; i < bitmapCount && i < frameCount; i++)
    {
        CBitmap32 target;
        CBitmap32 grey;
        if (!SpriteBitmap_ToBitmap32(bitmaps[i], &target) ||
            !SpriteBitmap_ToBitmap32(source->bitmaps[i % source->bitmapCount], &grey))
            continue;
        target.SetAlphaFromBitmap(grey);
        std::memcpy(bitmaps[i]->pixels, target.GetBuffer(), size_t(target.GetByteLength()));
    }
    CreateTextures();
    BuildFrameEntries();
}

TBitmap* CSprite::GetFrameImage(int32_t frame) const
{
    if (frame < 0 || frame >= frameCount || spriteType != kSpriteTypeBitmap || !HasBitmaps(this) ||
        frame >= bitmapCount)
        return nullptr;
    CBitmap32 copy;
    if (!SpriteBitmap_ToBitmap32(bitmaps[frame], &copy))
        return nullptr;
    return copy.CreateIBitmap();
}

float* CSprite::GetFrameBounds(int32_t frame) const
{
    if (frame < 0 || frame >= frameCount)
        return NewBounds(0.0f, 0.0f, 0.0f, 0.0f);
    if (spriteType == kSpriteTypeVector)
        return VectorFrameBounds(this, frame);
    if (frames == nullptr)
    {
        CBitmap32 bitmap;
        if (frame >= bitmapCount || !SpriteBitmap_ToBitmap32(bitmaps[frame], &bitmap))
            return NewBounds(0.0f, 0.0f, 0.0f, 0.0f);
        return bitmap.GetOpaqueBounds();
    }
    const TexturePageEntry* entry = GetFrameEntry(frame);
    if (entry == nullptr)
        return NewBounds(0.0f, 0.0f, 0.0f, 0.0f);
    return NewBounds(entry->xOffset, entry->yOffset, float(entry->xOffset + entry->width),
                     float(entry->yOffset + entry->height));
}

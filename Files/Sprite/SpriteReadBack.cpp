// A data sprite's frames read back from its texture pages into bitmaps: what
// duplicating such a sprite, and the automatic box of one, work from.
//
// Entries come from the game data, so each region is checked against the
// page texture before it is read, and each is placed inside its bitmap only
// as far as it fits.
#include <algorithm>
#include <cstring>

#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteEditInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr size_t kBytesPerTexel = 4;

// The page's scale: how many drawn pixels one stored pixel stands for.
int32_t PageScale(const TexturePageEntry& entry)
{
    const int32_t scale = entry.width > 0 ? entry.drawnWidth / entry.width : 1;
    return scale < 1 ? 1 : scale;
}

// The entry's region lies on its page texture.
bool RegionOnPage(const TexturePageEntry& entry, const TextureSlot& slot)
{
    return entry.x >= 0 && entry.y >= 0 && entry.width > 0 && entry.height > 0 &&
           int32_t(entry.x) + entry.width <= slot.width && int32_t(entry.y) + entry.height <= slot.height;
}

// Copies the w x h block into the frame at (left, top), clipped to the frame.
void PlaceBlock(SpriteBitmap* frame, const uint8_t* block, int32_t w, int32_t h, int32_t left, int32_t top)
{
    const int32_t firstColumn = std::max(left, 0);
    const int32_t endColumn = std::min(left + w, frame->width);
    if (endColumn <= firstColumn)
        return;
    const size_t rowBytes = size_t(endColumn - firstColumn) * kBytesPerTexel;
    for (int32_t row = 0; row < h; row++)
    {
        const int32_t y = top + row;
        if (y < 0 || y >= frame->height)
            continue;
        std::memcpy(frame->pixels + (size_t(y) * size_t(frame->width) + size_t(firstColumn)) * kBytesPerTexel,
                    block + (size_t(row) * size_t(w) + size_t(firstColumn - left)) * kBytesPerTexel, rowBytes);
    }
}

// A new bitmap of the frame the entry describes, at the page's scale; null
// when the entry or its page cannot be read.
SpriteBitmap* ReadFrame(const TexturePageEntry* entry)
{
    if (entry == nullptr)
        return nullptr;
    const TextureSlot* slot = Texture_GetSlot(entry->texturePage);
    if (slot == nullptr || slot->texture == nullptr || !RegionOnPage(*entry, *slot))
        return nullptr;
    const int32_t scale = PageScale(*entry);
    SpriteBitmap* frame = SpriteBitmap_NewCleared(entry->frameWidth / scale, entry->frameHeight / scale);
    if (frame == nullptr)
        return nullptr;
    uint8_t* block = Texture_ReadPixels(slot->texture, entry->x, entry->y, entry->width, entry->height);
    if (block == nullptr)
    {
        SpriteBitmap_Free(frame);
        return nullptr;
    }
    PlaceBlock(frame, block, entry->width, entry->height, entry->xOffset / scale, entry->yOffset / scale);
    ZK_FREE(block);
    return frame;
}

void FreeFrames(SpriteBitmap** frames, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        SpriteBitmap_Free(frames[i]);
    ZK_FREE(frames);
}

} // namespace

int32_t CSprite::BuildBitmapsFromFrames()
{
    if (spriteType != kSpriteTypeBitmap || frames == nullptr || frameCount <= 0 || bitmapCount > 0)
        return 0;
    auto* readBack = static_cast<SpriteBitmap**>(ZK_ALLOC_ZEROED(size_t(frameCount) * sizeof(SpriteBitmap*)));
    if (readBack == nullptr)
        return 0;
    for (int32_t i = 0; i < frameCount; i++)
    {
        readBack[i] = ReadFrame(frames[i]);
        if (readBack[i] == nullptr)
        {
            FreeFrames(readBack, i);
            return 0;
        }
    }
    ZK_FREE(bitmaps);
    bitmaps = readBack;
    bitmapCount = frameCount;
    return 1;
}

// SpriteCollisionServices::buildBitmapsFromFrames.
void Sprite_BuildBitmapsFromFrames(CSprite* sprite)
{
    if (sprite != nullptr)
        sprite->BuildBitmapsFromFrames();
}

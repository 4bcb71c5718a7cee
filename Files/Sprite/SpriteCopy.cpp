// Copying sprites: one sprite over another (sprite_assign) and a new slot
// holding a copy (sprite_duplicate), whose frames a data sprite gives by
// reading its texture pages back.
//
// A copy of a data sprite refers to the same game-data entries through an
// entry array of its own: Clear frees a data sprite's array, so two sprites
// never hold the same one.
#include <cstdio>
#include <cstring>

#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteEditInternal.h"
#include "Files/Sprite/SpriteTableInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

// A new array of the source's entry pointers (the entries stay the image's).
TexturePageEntry** CopyEntryArray(const CSprite* source)
{
    if (source->frames == nullptr || source->frameCount <= 0)
        return nullptr;
    const size_t bytes = size_t(source->frameCount) * sizeof(TexturePageEntry*);
    auto* frames = static_cast<TexturePageEntry**>(ZK_ALLOC(bytes));
    if (frames != nullptr)
        std::memcpy(frames, source->frames, bytes);
    return frames;
}

bool CopyBitmaps(CSprite* destination, const CSprite* source)
{
    if (source->bitmaps == nullptr || source->bitmapCount <= 0)
        return true;
    const size_t bytes = size_t(source->bitmapCount) * sizeof(SpriteBitmap*);
    destination->bitmaps = static_cast<SpriteBitmap**>(ZK_ALLOC_ZEROED(bytes));
    if (destination->bitmaps == nullptr)
        return false;
    destination->bitmapCount = source->bitmapCount;
    for (int32_t i = 0; i < source->bitmapCount; i++)
        destination->bitmaps[i] = SpriteBitmap_Copy(source->bitmaps[i]);
    return true;
}

// Assign keeping the destination's name and slot index (Clear resets them).
void AssignKeepingSlot(CSprite* destination, const CSprite* source)
{
    char* name = destination->name;
    const int32_t index = destination->index;
    destination->Assign(source);
    destination->name = name;
    destination->index = index;
}

// After the read-back of a copy that shared game-data entries: its own
// textures and entries, sized as the data's entries were. A frame stored on
// a scaled-down page was read back at the page's scale, so its entry's
// drawn and frame sizes are multiplied by that scale again.
void OwnReadBackFrames(CSprite* copy)
{
    const int32_t count = copy->frameCount;
    auto* saved = static_cast<TexturePageEntry*>(ZK_ALLOC_ZEROED(size_t(count) * sizeof(TexturePageEntry)));
    if (saved == nullptr)
        return;
    for (int32_t i = 0; i < count; i++)
        if (copy->frames[i] != nullptr)
            saved[i] = *copy->frames[i];
    copy->DropFrameEntries();
    copy->CreateTextures();
    copy->BuildFrameEntries();
    for (int32_t i = 0; i < copy->ownedEntryCount && i < count; i++)
    {
        TexturePageEntry* entry = copy->frames[i];
        const int32_t scale = saved[i].width > 0 ? saved[i].drawnWidth / saved[i].width : 1;
        if (entry == nullptr || scale <= 1)
            continue;
        entry->drawnWidth = int16_t(entry->drawnWidth * scale);
        entry->drawnHeight = int16_t(entry->drawnHeight * scale);
        entry->frameWidth = int16_t(entry->frameWidth * scale);
        entry->frameHeight = int16_t(entry->frameHeight * scale);
    }
    ZK_FREE(saved);
}

} // namespace

void CSprite::Assign(const CSprite* source)
{
    // Clearing this sprite first would empty a source that is this sprite.
    if (source == nullptr || source == this || source->spriteType != kSpriteTypeBitmap)
        return;
    Clear();
    width = source->width;
    height = source->height;
    bboxLeft = source->bboxLeft;
    bboxTop = source->bboxTop;
    bboxRight = source->bboxRight;
    bboxBottom = source->bboxBottom;
    transparent = source->transparent;
    smooth = source->smooth;
    preload = source->preload;
    bboxMode = source->bboxMode;
    xOrigin = source->xOrigin;
    yOrigin = source->yOrigin;
    frameCount = source->frameCount;
    cullRadius = source->cullRadius;
    precise = source->precise;
    if (!source->framesOwned)
        frames = CopyEntryArray(source);
    if (!CopyBitmaps(this, source))
        return;
    CreateTextures();
    if (source->frames == nullptr || source->framesOwned)
        BuildFrameEntries();
    BuildMasksFromAlpha();
    if (source->nineSlice != nullptr)
        SetNineSlice(NineSlice_CopySettings(source->nineSlice));
}

int32_t Sprite_Assign(int32_t destination, int32_t source)
{
    const CSprite* from = Sprite_Get(source);
    if (from == nullptr || destination < 0 || destination >= Sprite_Count())
        return 0;
    if (!Sprite_IsValid(destination))
    {
        char name[kSpriteNewNameSize];
        snprintf(name, sizeof(name), kSpriteNewNameFormat, destination);
        Sprite_SetLoaded(destination, new CSprite(), name);
    }
    AssignKeepingSlot(Sprite_Get(destination), from);
    return 1;
}

int32_t Sprite_Duplicate(int32_t index)
{
    const CSprite* source = Sprite_Get(index);
    if (source == nullptr)
        return -1;
    const int32_t copyIndex = Sprite_AddEmpty();
    CSprite* copy = Sprite_Get(copyIndex);
    if (copy == nullptr)
        return -1;
    // The table may have moved, but sprites are separate records.
    AssignKeepingSlot(copy, source);
    if (copy->bitmapCount > 0 || copy->BuildBitmapsFromFrames() == 0)
        return copyIndex;
    if (copy->frames != nullptr && !copy->framesOwned)
        OwnReadBackFrames(copy);
    return copyIndex;
}

// The animation state's slots: attachments (from the skins and made from
// sprite frames), slot colours and alpha.
#include "Files/Animation/Skeleton.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Sprite/Sprite.h"

#include <cmath>
#include <cstring>

namespace
{

// Keeps null away from %s and from names that are stored as strings.
const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// Colours carry red at shift 0, green at 8 and blue at 16. For 0x0080FF, shift 8 picks 0x80, which
// gives 128/255 or about 0.5.
float Channel(uint32_t colour, int32_t shift)
{
    return static_cast<float>((colour >> shift) & 0xFFu) / 255.0f;
}

// A size given as a real, as the region's whole pixels (0 for anything
// that is not a finite size).
int32_t RegionSize(float size)
{
    // Written as a negated test so that NaN, which fails every comparison, also ends up as 0.
    if (!(size > 0.0f) || !std::isfinite(size))
        return 0;
    // The limit comes before the cast, because converting a real outside the integer's range is
    // undefined. 40000 gives 32767 and 12.9 gives 12.
    return size >= 32767.0f ? 32767 : static_cast<int32_t>(size);
}

// Makes room for one item more than count and leaves the new place unset for the caller to fill.
// On failure the caller's pointer is not changed, so the items already held stay reachable.
bool Grow(void** array, int32_t count, size_t itemSize)
{
    void* grown = SkelKit_Realloc(*array, static_cast<size_t>(count + 1) * itemSize);
    if (grown == nullptr)
        return false;
    *array = grown;
    return true;
}

} // namespace

// Takes care of a missing skeleton and a null name, so the slot methods need only one null check.
SkelSlot* CSkeletonAnimation::FindSlot(const char* name) const
{
    return skeleton != nullptr && name != nullptr ? SkelSkeleton_FindSlot(skeleton, name) : nullptr;
}

// The first match wins, so of two made attachments with one name the older is found. The result
// stays owned by this state.
SkelRegionAttachment* CSkeletonAnimation::FindMade(const char* name) const
{
    for (int32_t i = 0; i < madeCount && name != nullptr; i++)
        if (madeAttachments[i] != nullptr && madeAttachments[i]->name == name)
            return madeAttachments[i];
    return nullptr;
}

const char* CSkeletonAnimation::GetAttachmentName(const char* slotName) const
{
    const SkelSlot* slot = FindSlot(slotName);
    return slot != nullptr && slot->attachment != nullptr ? slot->attachment->name.c_str() : "";
}

// Looks the name up in the current skin, then in the other skins, then among the made attachments;
// madeOnly goes straight to the last. A name found nowhere leaves the slot as it was.
void CSkeletonAnimation::SetAttachment(const char* slotName, const char* attachment, bool madeOnly)
{
    if (skeleton == nullptr)
    {
        g_pConsole->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                           OrEmpty(attachment), OrEmpty(slotName));
        return;
    }
    // The search below starts from the current skin. The check stands before everything else, so
    // clearing a slot or using a made attachment needs a skin as well.
    if (skeleton->skin == nullptr)
    {
        g_pConsole->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                           OrEmpty(attachment), OrEmpty(slotName));
        return;
    }
    SkelSlot* slot = FindSlot(slotName);
    if (slot == nullptr)
        return;
    // A null attachment empties the slot, unlike an unknown name.
    if (attachment == nullptr)
    {
        SkelSlot_SetAttachment(slot, nullptr);
        return;
    }
    if (!madeOnly)
    {
        // Skins file their attachments under the slot's index together with the name, so the same
        // name may mean another attachment in another slot.
        const int32_t index = slot->data->index;
        SkelAttachment* found = SkelSkin_GetAttachment(skeleton->skin, index, attachment);
        // The current skin was searched already and is passed over; the loop ends at the first
        // hit.
        for (size_t i = 0; found == nullptr && i < data->skins.size(); i++)
            if (data->skins[i].get() != skeleton->skin)
                found = SkelSkin_GetAttachment(data->skins[i].get(), index, attachment);
        if (found != nullptr)
        {
            SkelSlot_SetAttachment(slot, found);
            return;
        }
    }
    // Made attachments are not tied to a slot, so one of them can be shown in whichever slot is
    // asked for.
    if (SkelRegionAttachment* made = FindMade(attachment))
        SkelSlot_SetAttachment(slot, made);
}

// Searches the skins in data order without preferring the current one, so it works with no skin
// set. The name returned is the attachment's own text, not the caller's pointer, and lives as long
// as the attachment does.
const char* CSkeletonAnimation::FindAttachment(const char* slotName, const char* attachment) const
{
    if (data == nullptr || attachment == nullptr)
        return nullptr;
    const int32_t index = slotName != nullptr ? SkelSkeletonData_FindSlotIndex(data, slotName) : -1;
    for (const auto& skin : data->skins)
        if (const SkelAttachment* found = SkelSkin_GetAttachment(skin.get(), index, attachment))
            return found->name.c_str();
    // Reached for an unknown slot too, since made attachments are matched by name alone.
    const SkelRegionAttachment* made = FindMade(attachment);
    return made != nullptr ? made->name.c_str() : nullptr;
}

// ---- Slot colours --------------------------------------------------------------------------

void CSkeletonAnimation::SetSlotColour(const char* slotName, uint32_t colour)
{
    if (SkelSlot* slot = FindSlot(slotName))
        SkelColor_Set(&slot->color, Channel(colour, 0), Channel(colour, 8), Channel(colour, 16), slot->color.a);
}

// The value is stored as given, without limiting it to 0 to 1, and GetSlotAlpha returns it the
// same way.
void CSkeletonAnimation::SetSlotAlpha(const char* slotName, float alpha)
{
    if (SkelSlot* slot = FindSlot(slotName))
        slot->color.a = alpha;
}

int64_t CSkeletonAnimation::GetSlotColour(const char* slotName) const
{
    const SkelSlot* slot = FindSlot(slotName);
    if (slot == nullptr)
        return -1;
    SkelColor colour = slot->color;
    // Works on a copy, so the slot keeps its values. Without the clamp a channel above 1 would
    // spill into its neighbour when the bytes are added.
    SkelColor_Clamp(&colour);
    const uint32_t red = static_cast<uint32_t>(colour.r * 255.0f);
    const uint32_t green = static_cast<uint32_t>(colour.g * 255.0f);
    const uint32_t blue = static_cast<uint32_t>(colour.b * 255.0f);
    // The top byte is fixed at 0xFF whatever the slot's alpha. Red 1, green 0.5 and blue 0 give
    // 0xFF007FFF. Widened from unsigned, the result is never negative and cannot be mistaken for
    // the -1 of a missing slot.
    return static_cast<int64_t>(0xFF000000u + (blue << 16) + (green << 8) + red);
}

// A missing slot reads as fully opaque.
float CSkeletonAnimation::GetSlotAlpha(const char* slotName) const
{
    const SkelSlot* slot = FindSlot(slotName);
    return slot != nullptr ? slot->color.a : 1.0f;
}

// ---- Attachments made from sprites ---------------------------------------------------------

void CSkeletonAnimation::AddRegionAttachment(const char* name, const char* imageName, int32_t texture, float u0,
                                             float v0, float u1, float v1, float x, float y, float xScale, float yScale,
                                             float rotation, float red, float green, float blue, float alpha,
                                             float width, float height)
{
    if (name == nullptr || data == nullptr)
        return;
    const TextureSlot* textureSlot = Texture_GetSlot(texture);
    // Each made attachment gets an atlas of its own with one page and one region, so it can be
    // freed without regard to the others. An unknown texture gives a page of size 0.
    SkelAtlas* atlas = SkelAtlas_CreateEmpty(nullptr);
    SkelAtlasPage* page = atlas != nullptr
                              ? SkelAtlas_AddPage(atlas, OrEmpty(imageName), textureSlot ? textureSlot->width : 0,
                                                  textureSlot ? textureSlot->height : 0, texture)
                              : nullptr;
    // Each step needs the one before it, so a failure passes down as null and is cleaned up in one
    // place below.
    const bool regionMade = page != nullptr && SkelAtlas_AddRegion(atlas, page, name, 0, 0, RegionSize(width),
                                                                   RegionSize(height), u0, v0, u1, v1) != nullptr;
    SkelRegionAttachment* attachment = regionMade ? SkelAttachment_NewRegion(atlas, name, nullptr) : nullptr;
    // If only the second array fails to grow, the first merely has a spare place: madeCount has
    // not moved, so nothing reads it.
    if (attachment == nullptr || !Grow(reinterpret_cast<void**>(&madeAttachments), madeCount, sizeof(void*)) ||
        !Grow(reinterpret_cast<void**>(&madeAtlases), madeCount, sizeof(void*)))
    {
        SkelAttachment_Dispose(attachment);
        SkelAtlas_Dispose(atlas);
        return;
    }
    // The attachment keeps the size as a real, while its region holds whole pixels.
    attachment->width = width;
    attachment->height = height;
    attachment->x = x;
    attachment->y = y;
    attachment->scaleX = xScale;
    attachment->scaleY = yScale;
    attachment->rotation = rotation;
    SkelColor_Set(&attachment->color, red, green, blue, alpha);
    // The corner offsets are worked out from the size, position, scale and rotation, so those must
    // all be set by now.
    SkelRegion_UpdateOffset(attachment);
    // From here the state owns both. They share one index, and the count goes up last, once both
    // places are filled.
    madeAttachments[madeCount] = attachment;
    madeAtlases[madeCount] = atlas;
    madeCount++;
}

bool CSkeletonAnimation::CreateAttachmentFromSprite(const char* name, CSprite* sprite, int32_t frame, float x, float y,
                                                    float xScale, float yScale, float rotation, uint32_t colour,
                                                    float alpha)
{
    if (sprite == nullptr)
        return false;
    if (sprite->frames == nullptr || sprite->frameCount <= 0)
    {
        g_pConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", OrEmpty(sprite->name));
        return false;
    }
    // A negative frame counts back from the last one.
    int32_t index = frame % sprite->frameCount;
    // The remainder takes the sign of the frame: with 4 frames, -1 stays -1 and becomes 3, while 5
    // has already become 1.
    if (index < 0)
        index += sprite->frameCount;
    const TexturePageEntry* entry = sprite->frames[index];
    if (entry == nullptr)
    {
        g_pConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", OrEmpty(sprite->name));
        return false;
    }
    // A cropped sprite only earns a warning; the attachment is still made, from the cropped part.
    if (entry->width != entry->frameWidth || entry->height != entry->frameHeight)
        g_pConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                           OrEmpty(sprite->name));
    const int32_t texture = entry->texturePage;
    const TextureSlot* slot = Texture_GetSlot(texture);
    // The texel size turns page pixels into texture coordinates: at 1/256, a left edge at pixel 64
    // gives 0.25. Without a texture slot all coordinates become 0.
    const float texelWidth = slot != nullptr ? slot->texelWidth : 0.0f;
    const float texelHeight = slot != nullptr ? slot->texelHeight : 0.0f;
    AddRegionAttachment(name, sprite->name, texture, entry->x * texelWidth, entry->y * texelHeight,
                        (entry->x + entry->width) * texelWidth, (entry->y + entry->height) * texelHeight,
                        x - entry->xOffset, y - entry->yOffset, xScale, yScale, rotation, Channel(colour, 0),
                        Channel(colour, 8), Channel(colour, 16), alpha, entry->width, entry->height);
    return true;
}

// Builds every attachment anew with its own atlas, since each state frees what it made. Going
// through them in order keeps the same one first among equal names.
void CSkeletonAnimation::CopyMadeAttachments(const CSkeletonAnimation& other)
{
    for (int32_t i = 0; i < other.madeCount; i++)
    {
        const SkelRegionAttachment* made = other.madeAttachments[i];
        // The texture coordinates and page come from the region, so an entry without one cannot be
        // rebuilt.
        if (made == nullptr || made->type != SkelAttachmentType::Region || made->region == nullptr)
            continue;
        const SkelAtlasRegion* region = made->region;
        const SkelAtlasPage* page = region->page;
        // The size is taken from the attachment rather than the region, so a fraction of a pixel
        // is not lost in the copy.
        AddRegionAttachment(made->name.c_str(), page != nullptr ? page->name.c_str() : "",
                            page != nullptr ? page->texture : -1, region->u, region->v, region->u2, region->v2, made->x,
                            made->y, made->scaleX, made->scaleY, made->rotation, made->color.r, made->color.g,
                            made->color.b, made->color.a, made->width, made->height);
    }
}

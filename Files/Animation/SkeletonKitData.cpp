// Skeleton data: look-ups by name, skins, attachments and their disposal.
#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// Looks up parts of the skeleton data by name, keeps a skin's attachments, and works out where a
// region attachment's corners lie and which texture coordinates they use. The look-ups scan their
// lists linearly, return the first match and hand out pointers that the data or skin still owns.
// For a region, SkelRegion_UpdateOffset gives the corner positions and SkelRegion_UpdateUVs the
// matching texture coordinates, both in the same corner order. They do not run by themselves, so
// they have to be called again after the fields they read have changed.
template <class T> T* FindByName(const SkelVec<SkelOwned<T>>& list, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const auto& item : list)
        if (item->name == name)
            return item.get();
    return nullptr;
}

} // namespace

void SkelSkeletonData_Dispose(SkelSkeletonData* data)
{
    SkelDelete(data);
}

SkelBoneData* SkelSkeletonData_FindBone(const SkelSkeletonData* data, const char* name)
{
    return data != nullptr ? FindByName(data->bones, name) : nullptr;
}

SkelSlotData* SkelSkeletonData_FindSlot(const SkelSkeletonData* data, const char* name)
{
    return data != nullptr ? FindByName(data->slots, name) : nullptr;
}

// Gives the index stored in the slot data, or -1 when the data, the name or the slot is missing.
int32_t SkelSkeletonData_FindSlotIndex(const SkelSkeletonData* data, const char* name)
{
    const SkelSlotData* slot = SkelSkeletonData_FindSlot(data, name);
    return slot != nullptr ? slot->index : -1;
}

SkelSkin* SkelSkeletonData_FindSkin(const SkelSkeletonData* data, const char* name)
{
    return data != nullptr ? FindByName(data->skins, name) : nullptr;
}

SkelEventData* SkelSkeletonData_FindEvent(const SkelSkeletonData* data, const char* name)
{
    return data != nullptr ? FindByName(data->events, name) : nullptr;
}

SkelAnimation* SkelSkeletonData_FindAnimation(const SkelSkeletonData* data, const char* name)
{
    return data != nullptr ? FindByName(data->animations, name) : nullptr;
}

// An entry is identified by slot index and name together, so one name can serve several slots.
SkelAttachment* SkelSkin_GetAttachment(const SkelSkin* skin, int32_t slotIndex, const char* name)
{
    if (skin == nullptr || name == nullptr)
        return nullptr;
    for (const auto& entry : skin->entries)
        if (entry.slotIndex == slotIndex && entry.name == name)
            return entry.attachment.get();
    return nullptr;
}

void SkelSkin_SetAttachment(SkelSkin* skin, int32_t slotIndex, const char* name, SkelAttachment* attachment)
{
    // Ownership is taken before the checks, so the attachment is released rather than leaked when
    // the skin or name is null.
    SkelOwned<SkelAttachment> owned(attachment);
    if (skin == nullptr || name == nullptr)
        return;
    for (auto& entry : skin->entries)
        if (entry.slotIndex == slotIndex && entry.name == name)
        {
            // The entry's previous attachment is released here, so pointers to it obtained earlier
            // become invalid.
            entry.attachment = std::move(owned);
            return;
        }
    skin->entries.push_back(SkelSkinEntry{slotIndex, SkelString(name), std::move(owned)});
}

void SkelAttachment_Dispose(SkelAttachment* attachment)
{
    SkelDelete(attachment);
}

SkelRegionAttachment* SkelAttachment_NewRegion(const SkelAtlas* atlas, const char* name, const char* path)
{
    // The path picks the atlas region when given; otherwise the attachment's own name does.
    const char* regionName = path != nullptr ? path : name;
    SkelAtlasRegion* region = SkelAtlas_FindRegion(atlas, regionName);
    if (region == nullptr)
    {
        SkelKit_ReportError("region \"%s\" is not in the atlas", regionName != nullptr ? regionName : "");
        return nullptr;
    }
    return SkelKit_Guard(
        [&]() -> SkelRegionAttachment*
        {
            SkelRegionAttachment* attachment = SkelNew<SkelRegionAttachment>();
            attachment->name = name != nullptr ? name : "";
            attachment->path = regionName;
            attachment->region = region;
            attachment->width = static_cast<float>(region->width);
            attachment->height = static_cast<float>(region->height);
            // Both updates read the region, and the offsets also the size, so those fields have to
            // be filled in first.
            SkelRegion_UpdateOffset(attachment);
            SkelRegion_UpdateUVs(attachment);
            return attachment;
        });
}

// The trimmed image sits inside its untrimmed rectangle (orig) at `offset`,
// counted from the bottom left; the attachment's width and height span the
// untrimmed rectangle, centred on (x, y) before rotation.
void SkelRegion_UpdateOffset(SkelRegionAttachment* r)
{
    const SkelAtlasRegion* region = r->region;
    float originalW = r->width, originalH = r->height, trimW = r->width, trimH = r->height, offX = 0, offY = 0;
    // Without a region or a known original size, the image is treated as untrimmed and fills the
    // whole width and height.
    if (region != nullptr && region->originalWidth > 0 && region->originalHeight > 0)
    {
        originalW = static_cast<float>(region->originalWidth);
        originalH = static_cast<float>(region->originalHeight);
        trimW = static_cast<float>(region->width);
        trimH = static_cast<float>(region->height);
        offX = static_cast<float>(region->offsetX);
        offY = static_cast<float>(region->offsetY);
    }
    // Attachment units per source pixel, scale included. With width 100, original width 50,
    // trimmed width 40, offsetX 5 and scale 1, the unit is 2, so x1 = -50 + 10 = -40 and x2 = -40
    // + 80 = 40.
    const float unitX = originalW != 0 ? r->width / originalW * r->scaleX : 0;
    const float unitY = originalH != 0 ? r->height / originalH * r->scaleY : 0;
    const float x1 = -r->width / 2 * r->scaleX + offX * unitX;
    const float y1 = -r->height / 2 * r->scaleY + offY * unitY;
    const float x2 = x1 + trimW * unitX;
    const float y2 = y1 + trimH * unitY;
    const float cosR = std::cos(r->rotation * kSkelDegRad);
    const float sinR = std::sin(r->rotation * kSkelDegRad);
    // Bottom left, top left, top right, bottom right when the scale is positive. kRegionCorners
    // follows the same order, and changing one without the other would pair corners with the wrong
    // texture coordinates.
    const float corners[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
    for (int32_t i = 0; i < 8; i += 2)
    {
        // Rotates about the attachment's own centre and then moves to (x, y); the other order
        // would swing the image around the origin.
        r->offset[i] = r->x + corners[i] * cosR - corners[i + 1] * sinR;
        r->offset[i + 1] = r->y + corners[i] * sinR + corners[i + 1] * cosR;
    }
}

namespace
{

// A point of the upright image (across and down it, each 0..1) as its place
// in the rectangle the region covers on its page (right and down, 0..1).
// The region is stored there turned `degrees` counter-clockwise.
struct PagePlace
{
    float right, down;
};

// For a quarter turn the image's top left (0,0) goes to (0,1), the bottom left of the page
// rectangle, and its top right (1,0) to (0,0). Angles without a case of their own are treated as
// upright.
PagePlace OnPage(int32_t degrees, float across, float down)
{
    switch (degrees)
    {
    case kSkelQuarterTurn:
        return {down, 1 - across};
    case kSkelHalfTurn:
        return {1 - across, 1 - down};
    case kSkelThreeQuarterTurn:
        return {1 - down, across};
    default:
        return {across, down};
    }
}

void PageUV(const SkelAtlasRegion* g, float across, float down, float* u, float* v)
{
    // The turn is undone first, in 0..1 units, so one interpolation serves all orientations. With
    // a quarter turn, the image's bottom left (0,1) becomes (1,1) and so gets u2 and v2.
    const PagePlace at = OnPage(g->degrees, across, down);
    *u = std::lerp(g->u, g->u2, at.right);
    *v = std::lerp(g->v, g->v2, at.down);
}

// Bottom left, top left, top right, bottom right of the upright image.
constexpr float kRegionCorners[8] = {0, 1, 0, 0, 1, 0, 1, 1};

} // namespace

// Depends on the region alone, not on the attachment's position, size or rotation. Without a
// region the old coordinates stay.
void SkelRegion_UpdateUVs(SkelRegionAttachment* r)
{
    const SkelAtlasRegion* g = r->region;
    if (g == nullptr)
        return;
    for (int32_t i = 0; i < 8; i += 2)
        PageUV(g, kRegionCorners[i], kRegionCorners[i + 1], &r->uvs[i], &r->uvs[i + 1]);
}

void SkelMesh_UpdateUVs(SkelMeshAttachment* mesh)
{
    const SkelAtlasRegion* g = mesh->region;
    if (g == nullptr)
        return;
    // Rounds down to whole pairs, so 7 values give 6. The source regionUVs are left untouched,
    // which lets the mapping be repeated after the region changes.
    mesh->uvs.resize(mesh->regionUVs.size() / 2 * 2);
    for (size_t i = 0; i < mesh->uvs.size(); i += 2)
        PageUV(g, mesh->regionUVs[i], mesh->regionUVs[i + 1], &mesh->uvs[i], &mesh->uvs[i + 1]);
}

// sprite_get_info's members of a skeleton sprite: the resource's atlas pages
// and its data's names, bones and slots in setup pose, through the
// information built-in's skeleton view.
#include <vector>

#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonServices.h"
#include "Files/Function/Function_GraphicsInfoViews.h"
#include "Files/Sprite/Sprite.h"

namespace
{

// Copies a skeleton's setup data into plain view structs and hands them to the built-in that adds
// members to the information object. Skeleton_AddSpriteInfo gathers everything into one InfoLists,
// points a view at it and makes a single call. The names are borrowed pointers into the resource's
// own strings, so the resource has to stay unchanged until that call returns.
SkeletonColourView Colour(const SkelColor& colour)
{
    return {colour.r, colour.g, colour.b, colour.a};
}

SkeletonBoneView Bone(const SkelBoneData& bone)
{
    SkeletonBoneView view = {};
    view.name = bone.name.c_str();
    // A root bone has no parent and gives null here, not an empty name.
    view.parent = bone.parent != nullptr ? bone.parent->name.c_str() : nullptr;
    view.index = bone.index;
    view.length = bone.length;
    view.x = bone.x;
    view.y = bone.y;
    view.rotation = bone.rotation;
    view.scaleX = bone.scaleX;
    view.scaleY = bone.scaleY;
    return view; // no shear; every bone inherits normally (mode 0)
}

SkeletonSlotView Slot(const SkelSlotData& slot)
{
    SkeletonSlotView view = {};
    view.name = slot.name.c_str();
    view.index = slot.index;
    view.bone = slot.bone != nullptr ? slot.bone->name.c_str() : nullptr;
    // Null marks a slot without an attachment name, where CSkeletonResource::ListSlotData writes a
    // text instead.
    view.attachment = slot.hasAttachmentName ? slot.attachmentName.c_str() : nullptr;
    view.colour = Colour(slot.color);
    view.blendMode = int32_t(slot.blend);
    view.hasDarkColour = slot.hasDark;
    // Copied even when the slot has no dark colour, so hasDarkColour decides whether it means
    // anything.
    view.dark = Colour(slot.dark);
    return view;
}

// Every list of the view, kept alive for the builder call.
struct InfoLists
{
    std::vector<int32_t> textures;
    std::vector<const char*> animations;
    std::vector<const char*> skins;
    std::vector<SkeletonBoneView> bones;
    std::vector<SkeletonSlotView> slots;
};

void FillData(const SkelSkeletonData& data, InfoLists* lists)
{
    // Entries keep the order of the data's own lists.
    for (const auto& animation : data.animations)
        lists->animations.push_back(animation->name.c_str());
    for (const auto& skin : data.skins)
        lists->skins.push_back(skin->name.c_str());
    for (const auto& bone : data.bones)
        lists->bones.push_back(Bone(*bone));
    for (const auto& slot : data.slots)
        lists->slots.push_back(Slot(*slot));
}

} // namespace

void Skeleton_AddSpriteInfo(CSprite* sprite, ZkObjectBase* info)
{
    // The skeleton pointer is the test here; the sprite's type is not looked at.
    if (sprite == nullptr || sprite->skeleton == nullptr || info == nullptr)
        return;
    const CSkeletonResource& resource = *sprite->skeleton;
    InfoLists lists;
    // The count is 0 without an atlas, which keeps the loop from reaching through a null pointer.
    for (int32_t i = 0; i < resource.GetAtlasPageCount(); i++)
        lists.textures.push_back(resource.atlas->pages[size_t(i)]->texture);
    // A resource without data still gets its members: the name, bone and slot lists stay empty and
    // loaded is false.
    if (resource.data != nullptr)
        FillData(*resource.data, &lists);
    SkeletonInfoView view = {};
    // The lists are handed over only once full, since a later push_back could move a vector's
    // storage.
    view.atlasTextures = lists.textures;
    view.premultiplied = resource.IsPremultiplied();
    view.loaded = resource.data != nullptr;
    view.animationNames = lists.animations;
    view.skinNames = lists.skins;
    view.bones = lists.bones;
    view.slots = lists.slots;
    GraphicsInfo_AddSkeletonMembers(view, info);
}

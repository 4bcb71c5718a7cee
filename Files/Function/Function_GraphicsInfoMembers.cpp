// The skeleton and sequence members of sprite_get_info, built from the
// read-only views their owners fill (Function_GraphicsInfoViews.h).
#include "Files/Function/Function_GraphicsInfoViews.h"

#include <cstdint>

#include "Files/Code/GC.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Function/Function_GraphicsTextureInternal.h"

namespace
{

// What a slot without a bone reports as its bone.
constexpr const char* kNoBoneName = "(none)";

// Stores make(i) at each index of a new list member, from the last index
// down, so the array is sized once. The views' records had their counts
// checked (as 32-bit) when they were loaded.
template <typename Make> void AddListFromLast(ZkObjectBase* info, const char* name, size_t size, Make make)
{
    // For size 3 the stores go to 2, 1, 0. For size 0 the index starts at -1, nothing is stored,
    // and the member is still written with the list's starting value.
    RValue list = GraphicsInfo_NewList();
    for (int32_t i = int32_t(size) - 1; i >= 0; --i)
    {
        RValue element = make(i);
        GraphicsInfo_ListStore(&list, i, &element);
    }
    GraphicsInfo_MoveMember(info, name, &list);
}

// Null text becomes an empty string, so list elements built here are strings in every case.
RValue StringValue(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text != nullptr ? text : "");
    return value;
}

// The lambda borrows the span by reference, which holds because AddListFromLast calls it only
// before returning.
void AddStrings(ZkObjectBase* info, const char* name, std::span<const char* const> texts)
{
    AddListFromLast(info, name, texts.size(), [&](int32_t i) { return StringValue(texts[size_t(i)]); });
}

// ---- Skeletons --------------------------------------------------------------------------

RValue BoneStruct(const SkeletonBoneView& bone)
{
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    // Each setter below may create a string or member while only this function knows the struct.
    // The scope ends at the return, so the caller has to store the returned value in its list
    // before doing anything else.
    GCRootScope root(info);
    if (bone.parent != nullptr)
        GraphicsInfo_SetString(info, "parent", bone.parent);
    else
    {
        // Writes undefined explicitly, so a root bone still has a parent member and all bone
        // structs share one shape.
        RValue none = RValue_MakeUndefined();
        GraphicsInfo_MoveMember(info, "parent", &none);
    }
    GraphicsInfo_SetString(info, "name", bone.name);
    GraphicsInfo_SetInt(info, "index", bone.index);
    GraphicsInfo_SetReal(info, "length", bone.length);
    GraphicsInfo_SetReal(info, "x", bone.x);
    GraphicsInfo_SetReal(info, "y", bone.y);
    GraphicsInfo_SetReal(info, "rotation", bone.rotation);
    GraphicsInfo_SetReal(info, "scale_x", bone.scaleX);
    GraphicsInfo_SetReal(info, "scale_y", bone.scaleY);
    GraphicsInfo_SetReal(info, "shear_x", bone.shearX);
    GraphicsInfo_SetReal(info, "shear_y", bone.shearY);
    GraphicsInfo_SetInt(info, "transform_mode", bone.transformMode);
    return GraphicsInfo_ObjectValue(info);
}

// Member names for one colour, so SetColour can write both the setup and the dark colour of a slot
// into the same struct without the names colliding.
struct ColourNames
{
    const char* red;
    const char* green;
    const char* blue;
    const char* alpha;
};
constexpr ColourNames kSetupColour = {"red", "green", "blue", "alpha"};
constexpr ColourNames kDarkColour = {"dark_red", "dark_green", "dark_blue", "dark_alpha"};

void SetColour(ZkObjectBase* info, const ColourNames& names, const SkeletonColourView& colour)
{
    GraphicsInfo_SetReal(info, names.red, colour.red);
    GraphicsInfo_SetReal(info, names.green, colour.green);
    GraphicsInfo_SetReal(info, names.blue, colour.blue);
    GraphicsInfo_SetReal(info, names.alpha, colour.alpha);
}

RValue SlotStruct(const SkeletonSlotView& slot)
{
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    GCRootScope root(info);
    GraphicsInfo_SetString(info, "name", slot.name);
    GraphicsInfo_SetInt(info, "index", slot.index);
    GraphicsInfo_SetString(info, "bone", slot.bone != nullptr ? slot.bone : kNoBoneName);
    GraphicsInfo_SetString(info, "attachment", slot.attachment);
    SetColour(info, kSetupColour, slot.colour);
    GraphicsInfo_SetInt(info, "blend_mode", slot.blendMode);
    // Without a dark colour the four dark_ members are absent, not zero.
    if (slot.hasDarkColour)
        SetColour(info, kDarkColour, slot.dark);
    return GraphicsInfo_ObjectValue(info);
}

// ---- Sequences --------------------------------------------------------------------------

RValue MessageStruct(float frame, const char* message)
{
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    GCRootScope root(info);
    GraphicsInfo_SetReal(info, "frame", frame);
    GraphicsInfo_SetString(info, "message", message);
    return GraphicsInfo_ObjectValue(info);
}

// One struct per keyframe, unlike messages, where a keyframe yields as many structs as it has
// messages.
RValue FrameInfoStruct(const SequenceFrameKeyView& key)
{
    ZkObjectBase* info = GraphicsInfo_NewStruct();
    GCRootScope root(info);
    GraphicsInfo_SetReal(info, "frame", key.frame);
    GraphicsInfo_SetInt(info, "image_index", key.imageIndex);
    return GraphicsInfo_ObjectValue(info);
}

// Messages are appended from the first up: one per message of every keyframe
// that has channel data.
void AddMessages(ZkObjectBase* info, std::span<const SequenceMessageKeyView> keys)
{
    // The running count, not the keyframe's position, gives the index, so skipped keyframes leave
    // no gaps. Keyframes at 0 with two messages, at 10 without channel data and at 20 with one
    // message fill indexes 0, 1 and 2, whose frame members read 0, 0 and 20.
    RValue list = GraphicsInfo_NewList();
    int32_t count = 0;
    for (const SequenceMessageKeyView& key : keys)
    {
        if (!key.hasChannel)
            continue;
        for (const char* message : key.messages)
        {
            RValue element = MessageStruct(key.frame, message);
            GraphicsInfo_ListStore(&list, count++, &element);
        }
    }
    GraphicsInfo_MoveMember(info, "messages", &list);
}

void AddFrameInfo(ZkObjectBase* info, std::span<const SequenceFrameKeyView> keys)
{
    // Indexes are packed here too: of three keyframes whose middle one has no channel data, the
    // third lands at index 1. An entry's position therefore says nothing about its keyframe
    // number; its frame member does.
    RValue list = GraphicsInfo_NewList();
    int32_t count = 0;
    for (const SequenceFrameKeyView& key : keys)
    {
        if (!key.hasChannel)
            continue;
        RValue element = FrameInfoStruct(key);
        GraphicsInfo_ListStore(&list, count++, &element);
    }
    GraphicsInfo_MoveMember(info, "frame_info", &list);
}

} // namespace

void GraphicsInfo_AddSkeletonMembers(const SkeletonInfoView& view, ZkObjectBase* info)
{
    // Gives the length of atlas_textures directly, which also works when there are no pages and
    // that member is not an array.
    GraphicsInfo_SetInt(info, "num_atlas", int32_t(view.atlasTextures.size()));
    AddListFromLast(info, "atlas_textures", view.atlasTextures.size(),
                    [&](int32_t i) { return RValue_MakeReal(double(view.atlasTextures[size_t(i)])); });
    GraphicsInfo_SetBool(info, "premultiplied", view.premultiplied);
    // Stops before the remaining members when no skeleton is loaded, so they are absent instead of
    // empty. The view's names, bones and slots are not read in that case.
    if (!view.loaded)
        return;
    AddStrings(info, "animation_names", view.animationNames);
    AddStrings(info, "skin_names", view.skinNames);
    AddListFromLast(info, "bones", view.bones.size(), [&](int32_t i) { return BoneStruct(view.bones[size_t(i)]); });
    AddListFromLast(info, "slots", view.slots.size(), [&](int32_t i) { return SlotStruct(view.slots[size_t(i)]); });
}

void GraphicsInfo_AddSequenceMembers(const SequenceInfoView& view, ZkObjectBase* info)
{
    // The track flag decides whether the member exists, and the keyframes decide what it holds. A
    // track whose keyframes all lack channel data still writes its member, with a list that
    // received no stores, while a missing track writes nothing.
    if (view.hasMessageTrack)
        AddMessages(info, view.messageKeys);
    if (view.hasFramesTrack)
        AddFrameInfo(info, view.frameKeys);
}

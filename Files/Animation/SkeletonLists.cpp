// The names of a skeleton resource's data into ds_lists, and its slots as
// ds_maps.
#include "Files/Animation/Skeleton.h"
#include "Files/Function/Function_Data_Structures.h"

namespace
{

// Appends names from a skeleton resource's data to a list the caller passes by number. The four
// name methods differ just in which data list they hand to AddNames, while ListSlotData builds a
// map for each slot. Without data they return early, so the caller's list stays as it was.
constexpr const char* kNoAttachment = "(none)";

template <class Items> void AddNames(const Items& items, int32_t list)
{
    for (const auto& item : items)
        DsList_AddString(list, item->name.c_str());
}

} // namespace

void CSkeletonResource::ListAnimations(int32_t list) const
{
    if (data != nullptr)
        AddNames(data->animations, list);
}

void CSkeletonResource::ListSkins(int32_t list) const
{
    if (data != nullptr)
        AddNames(data->skins, list);
}

void CSkeletonResource::ListBones(int32_t list) const
{
    if (data != nullptr)
        AddNames(data->bones, list);
}

void CSkeletonResource::ListSlots(int32_t list) const
{
    if (data != nullptr)
        AddNames(data->slots, list);
}

void CSkeletonResource::ListSlotData(int32_t list) const
{
    if (data == nullptr)
        return;
    for (const auto& slot : data->slots)
    {
        // A slot without a bone gives an empty text, but one without an attachment name gives
        // kNoAttachment.
        const char* bone = slot->bone != nullptr ? slot->bone->name.c_str() : "";
        const char* attachment = slot->hasAttachmentName ? slot->attachmentName.c_str() : kNoAttachment;
        // The 3 counts the groups after it, each a key, a number and a text; it must change with
        // them.
        const int32_t map = DsMap_CreateWithValues(3, "name", 0.0, slot->name.c_str(), "bone", 0.0, bone, "attachment",
                                                   0.0, attachment);
        DsList_AddMap(list, map);
    }
}

// The skeleton JSON reader: the bones and constraints a skin makes active.
// In the array form of "skins" each skin may list, by name, the bones
// ("bones") and the IK, transform and path constraints ("ik", "transform",
// "path") it holds; a skin-required one is active only while a skin that
// lists it is the skeleton's. The lists are read once the constraints are,
// in the order the skins were read.
#include <cstring>

#include "Files/Animation/SkeletonKitJsonInternal.h"

namespace
{

// Each name of the skin's list `key` (none when absent), found by `find`
// (null: unknown, and the read fails naming it as a `what`).
template <class T, class Find>
void ReadNames(json_object* skin, const char* key, const char* what, const SkelString& where, Find find,
               SkelVec<const T*>* out)
{
    json_object* list = SkelJson_Array(skin, key, where);
    for (size_t i = 0; list != nullptr && i < json_object_array_length(list); i++)
    {
        const SkelString at = SkelJson_Index(SkelJson_Key(where, key), i);
        json_object* name = json_object_array_get_idx(list, i);
        if (!json_object_is_type(name, json_type_string))
            SkelJson_Fail(at, "not a string");
        const T* found = find(json_object_get_string(name));
        if (found == nullptr)
            SkelJson_Fail(at, "unknown %s \"%s\"", what, json_object_get_string(name));
        out->push_back(found);
    }
}

template <class T> const T* Named(const SkelVec<SkelOwned<T>>& list, const char* name)
{
    for (const auto& item : list)
        if (strcmp(item->name.c_str(), name) == 0)
            return item.get();
    return nullptr;
}

void ReadLists(SkelSkeletonData* data, SkelSkin* skin, json_object* map, const SkelString& where)
{
    ReadNames(
        map, "bones", "bone", where, [&](const char* name) { return Named(data->bones, name); }, &skin->bones);
    ReadNames(
        map, "ik", "IK constraint", where, [&](const char* name) { return Named(data->ikConstraints, name); },
        &skin->ikConstraints);
    ReadNames(
        map, "transform", "transform constraint", where,
        [&](const char* name) { return Named(data->transformConstraints, name); }, &skin->transformConstraints);
    ReadNames(
        map, "path", "path constraint", where, [&](const char* name) { return Named(data->pathConstraints, name); },
        &skin->pathConstraints);
}

} // namespace

void SkelJson_ReadSkinRequirements(SkelSkeletonData* data, json_object* root)
{
    json_object* skins = SkelJson_Member(root, "skins");
    if (skins == nullptr || !json_object_is_type(skins, json_type_array))
        return;
    const size_t count = json_object_array_length(skins);
    // The skins were read one per element, in order.
    if (count != data->skins.size())
        SkelJson_Fail("skins", "%zu skins read of %zu", data->skins.size(), count);
    for (size_t i = 0; i < count; i++)
        ReadLists(data, data->skins[i].get(), json_object_array_get_idx(skins, i), SkelJson_Index("skins", i));
}

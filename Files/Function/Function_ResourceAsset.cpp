// Asset lookup by name and by (index, type), and the asset-tag built-ins.
#include "Files/Background/Background.h"
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Font/Font.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_ResourceAssetHandlers.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameData.h"
#include "Files/Shader/Shader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Tags/Tags.h"
#include "Platform/MemoryManager.h"

namespace
{

// Turns asset names into (index, type) pairs and back, and builds the script calls for asset tags
// on top of that. Lookups by name walk a fixed list of finders and lookups by pair switch on the
// type; sounds, timelines, sequences and animation curves are reached through the hooks kept in
// this variable, which find nothing until they are set. The tag calls first put a default in the
// result, then read the asset and the tag list, ask the tag store, and free the temporary lists.
// An early return thus leaves a usable result.
AssetLookupServices s_AssetLookupServices = {};

} // namespace

void AssetLookup_SetServices(const AssetLookupServices* services)
{
    s_AssetLookupServices = services != nullptr ? *services : AssetLookupServices{};
}

// The reference is to the live table, so a later AssetLookup_SetServices call changes what the
// holder sees.
const AssetLookupServices& AssetLookup_Services()
{
    return s_AssetLookupServices;
}

namespace
{

// An unset hook answers -1, just like a table without a match, so the search in Asset_FindByName
// simply moves on to the next finder.
int32_t HookFind(const AssetTableHooks& hooks, const char* name)
{
    return hooks.find != nullptr ? hooks.find(name) : -1;
}

const char* HookName(const AssetTableHooks& hooks, int32_t index)
{
    return hooks.name != nullptr ? hooks.name(index) : nullptr;
}

// Backgrounds and tilesets share one table; only the number reported to scripts depends on the
// data version, 9 for newer data and 4 otherwise. Asset_GetName accepts either number.
int32_t BackgroundType()
{
    return GameData_IsMajorVersion2() ? kAssetTileset : kAssetBackground;
}

// The finder table is constant and needs fixed function addresses, while the hooks are set at run
// time. This wrapper and the three after it read the hook at each call.
int32_t FindSound(const char* name)
{
    return HookFind(s_AssetLookupServices.sounds, name);
}
int32_t FindTimeline(const char* name)
{
    return HookFind(s_AssetLookupServices.timelines, name);
}
int32_t FindSequence(const char* name)
{
    return HookFind(s_AssetLookupServices.sequences, name);
}
int32_t FindAnimCurve(const char* name)
{
    return HookFind(s_AssetLookupServices.animCurves, name);
}

// The tables asked by Asset_FindByName, in its order. The background row's
// type is decided at lookup time (-1 here).
struct AssetFinder
{
    int32_t type;
    int32_t (*find)(const char* name);
};
// This order settles names used by more than one kind of asset, and it is not the numeric order of
// the types. A font and a script with the same name give the font, type 7, because it is asked
// before the script, type 6.
constexpr AssetFinder kFinders[] = {
    {kAssetObject, Object_Find},    {kAssetSprite, Sprite_Lookup},
    {kAssetSound, FindSound},       {-1, Background_Find},
    {kAssetPath, Path_Find},        {kAssetFont, Font_Find},
    {kAssetTimeline, FindTimeline}, {kAssetScript, Script_FindByName},
    {kAssetRoom, Room_Lookup},      {kAssetShader, Shader_FindByName},
    {kAssetSequence, FindSequence}, {kAssetAnimCurve, FindAnimCurve},
};

// Both arguments are evaluated before the call, so the name has already been looked up; the flag
// only decides whether it is passed on.
const char* NameIf(bool valid, const char* name)
{
    return valid ? name : nullptr;
}

void SetReal(RValue& result, double x)
{
    // The result may already hold a counted value. Its reference has to be released before the
    // overwrite, or it would never be given back.
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    result = RValue_MakeReal(x);
}

void SetEmptyArray(RValue& result)
{
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    RValue_MakeRealArray(&result, 0);
}

void PushString(RValue& array, const char* text)
{
    RValue element = RValue_MakeUndefined();
    RValue_InitString(&element, text);
    RValue_ArrayPush(&array, &element);
    // Gives up the local reference once the element has been pushed; without this each pushed
    // string would keep one reference too many.
    RValue_DropRef(&element);
}

bool IsString(const RValue& value)
{
    return RValue_Kind(&value) == kRValueString;
}

// An asset argument (name or index) with the optional type argument at
// `typeAt`. False after the type-required error.
bool ReadAsset(const char* name, int argc, const RValue* args, int typeAt, int32_t* index, int32_t* type)
{
    *type = -1;
    // Callers check the argument count first, so args[0] exists. For a string the type comes from
    // the lookup, and a type argument is not read.
    if (IsString(args[0]))
    {
        *index = Asset_FindByName(RValue_StringText(&args[0]), type);
        // True means the arguments were readable, not that the asset exists: an unknown name
        // leaves both index and type at -1.
        return true;
    }
    // typeAt is zero-based, so with typeAt 2 a call with two arguments lacks the type and one with
    // three has it.
    if (argc <= typeAt)
    {
        RaiseRuntimeError("%s() - asset type argument is required", name);
        return false;
    }
    *index = ZkGI32(args, 0);
    *type = ZkGI32(args, typeAt);
    return true;
}

bool CountIn(int argc, int least, int most)
{
    return argc >= least && argc <= most;
}

// The shared body of asset_add_tags, asset_remove_tags, asset_has_tags and
// asset_has_any_tag: (asset, tags, [type]).
using TagOperation = bool (*)(int32_t index, int32_t type, const char* const* tags, int32_t count);

// errorName labels raised errors and listName the console lines about the tag list; the two differ
// for asset_has_any_tag.
void TagBuiltin(RValue& result, int argc, RValue* args, const char* errorName, const char* listName, TagOperation op)
{
    // Set before any check, so a wrong count, a missing type or a bad tag list all leave 0 behind.
    SetReal(result, 0.0);
    constexpr int kTypeAt = 2;
    if (!CountIn(argc, 2, 3))
    {
        RaiseRuntimeError("%s() - wrong number of arguments", errorName);
        return;
    }
    int32_t index = -1;
    int32_t type = -1;
    if (!ReadAsset(errorName, argc, args, kTypeAt, &index, &type))
        return;
    int32_t count = 0;
    // Position 2 counts from 1 and means args[1], whereas kTypeAt counts from 0.
    const char** tags = Tags_ReadTagList(args, 2, listName, &count);
    if (tags == nullptr)
        return;
    bool done = op(index, type, tags, count);
    // Frees only the array of pointers; the texts still belong to the script arguments.
    ZK_FREE(tags);
    SetReal(result, done ? 1.0 : 0.0);
}

bool HasAll(int32_t index, int32_t type, const char* const* tags, int32_t count)
{
    return Tags_AssetHasTags(index, type, tags, count, true);
}

bool HasAny(int32_t index, int32_t type, const char* const* tags, int32_t count)
{
    return Tags_AssetHasTags(index, type, tags, count, false);
}

} // namespace

int32_t Asset_FindByName(const char* name, int32_t* type)
{
    if (name == nullptr)
        return -1;
    for (const AssetFinder& finder : kFinders)
    {
        int32_t index = finder.find(name);
        // Index 0 is a real asset, so only negative values count as not found.
        if (index < 0)
            continue;
        *type = finder.type >= 0 ? finder.type : BackgroundType();
        return index;
    }
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t type)
{
    switch (type)
    {
    case kAssetObject:
        return NameIf(Object_Exists(index), Object_Name(index));
    case kAssetSprite:
        return NameIf(Sprite_IsValid(index), Sprite_GetName(index));
    case kAssetSound:
        return HookName(s_AssetLookupServices.sounds, index);
    case kAssetRoom:
        return NameIf(Room_IsValid(index), Room_GetName(index));
    case kAssetBackground:
    case kAssetTileset:
        return NameIf(Background_IsValid(index), Background_GetName(index));
    case kAssetPath:
        return NameIf(Path_Exists(index), Path_Name(index));
    case kAssetScript:
        return NameIf(Script_Exists(index), Script_GetName(index));
    case kAssetFont:
        return NameIf(Font_IsValid(index), Font_GetName(index));
    case kAssetTimeline:
        return HookName(s_AssetLookupServices.timelines, index);
    case kAssetShader:
        return NameIf(Shader_Exists(index), Shader_GetName(index));
    case kAssetSequence:
        return HookName(s_AssetLookupServices.sequences, index);
    case kAssetAnimCurve:
        return HookName(s_AssetLookupServices.animCurves, index);
    default:
        // Also reached with type -1, which a failed lookup by name leaves behind.
        return nullptr;
    }
}

const char** Tags_ReadTagList(const RValue* args, int32_t position, const char* builtinName, int32_t* outCount)
{
    *outCount = 0;
    const RValue& value = args[position - 1];
    if (IsString(value))
    {
        auto* list = static_cast<const char**>(ZK_ALLOC(sizeof(const char*)));
        if (list == nullptr)
            return nullptr;
        list[0] = RValue_StringText(&value);
        *outCount = 1;
        return list;
    }
    RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
    if (array == nullptr)
    {
        g_pConsole->Output("%s: parameter %d should be string or array of strings\n", builtinName, position);
        return nullptr;
    }
    int32_t length = Array_Length(array);
    // An empty array is refused here, but an array without any strings is accepted and gives a
    // list with a count of 0.
    if (length <= 0)
    {
        g_pConsole->Output("%s: array parameter %d invalid\n", builtinName, position);
        return nullptr;
    }
    // Sized for the whole array, since the number of strings is not known yet. For ["a", 5, "b"]
    // there is room for 3 pointers, and 2 are filled.
    auto* list = static_cast<const char**>(ZK_ALLOC(sizeof(const char*) * size_t(length)));
    if (list == nullptr)
        return nullptr;
    for (int32_t i = 0; i < length; ++i)
    {
        const RValue* element = Array_ElementAt(array, i);
        if (IsString(*element))
            list[(*outCount)++] = RValue_StringText(element);
    }
    return list;
}

void F_AssetGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, -1.0);
    if (argc < 1)
        return;
    // Relies on the finder that Resource_RegisterBuiltins installs, so registration has to come
    // first.
    Asset_GetIndexValue(ZkGS(args, 0), &result);
}

void F_AssetGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, -1.0);
    if (argc < 1)
        return;
    int32_t type = -1;
    // Objects have type 0, so a missing asset must stay at -1 to be told apart from an object.
    if (Asset_FindByName(ZkGS(args, 0), &type) >= 0)
        SetReal(result, type);
}

void F_TagGetAssetIds(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetEmptyArray(result);
    if (argc != 2)
    {
        RaiseRuntimeError("tag_get_asset_ids() - wrong number of arguments");
        return;
    }
    int32_t type = ZkGI32(args, 1);
    int32_t count = 0;
    const char** tags = Tags_ReadTagList(args, 1, "tag_get_asset_ids", &count);
    if (tags == nullptr)
        return;
    int32_t found = 0;
    int32_t* ids = Tags_GetAssetIds(tags, count, type, &found);
    // The ids are in an array of their own, so the tag list can go before they are read.
    ZK_FREE(tags);
    for (int32_t i = 0; i < found; ++i)
    {
        // A number holds no reference, so unlike in PushString there is nothing to drop after the
        // push.
        RValue element = RValue_MakeReal(ids[i]);
        RValue_ArrayPush(&result, &element);
    }
    ZK_FREE(ids);
}

void F_TagGetAssets(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetEmptyArray(result);
    if (argc != 1)
    {
        RaiseRuntimeError("tag_get_assets() - wrong number of arguments");
        return;
    }
    int32_t count = 0;
    const char** tags = Tags_ReadTagList(args, 1, "tag_get_assets", &count);
    if (tags == nullptr)
        return;
    int32_t found = 0;
    const char** names = Tags_GetAssetNames(tags, count, &found);
    ZK_FREE(tags);
    for (int32_t i = 0; i < found; ++i)
        PushString(result, names[i]);
    // Freed after the loop because PushString reads the texts through this array.
    ZK_FREE(names);
}

void F_AssetGetTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetEmptyArray(result);
    constexpr int kTypeAt = 1;
    if (!CountIn(argc, 1, 2))
    {
        RaiseRuntimeError("asset_get_tags() - wrong number of arguments");
        return;
    }
    int32_t index = -1;
    int32_t type = -1;
    // The index test catches an unknown name, which ReadAsset reports as read; the result then
    // stays an empty array.
    if (!ReadAsset("asset_get_tags", argc, args, kTypeAt, &index, &type) || index < 0)
        return;
    const TagList* list = Tags_GetAssetTags(index, type);
    // A null list means no tags. The list stays with the tag store and is not freed here.
    for (int32_t i = 0; list != nullptr && i < list->count; ++i)
        PushString(result, list->tags[i]);
}

void F_AssetClearTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, 0.0);
    constexpr int kTypeAt = 1;
    if (!CountIn(argc, 1, 2))
    {
        RaiseRuntimeError("asset_clear_tags() - wrong number of arguments");
        return;
    }
    int32_t index = -1;
    int32_t type = -1;
    if (!ReadAsset("asset_clear_tags", argc, args, kTypeAt, &index, &type))
        return;
    SetReal(result, Tags_ClearAsset(index, type) ? 1.0 : 0.0);
}

void F_AssetAddTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TagBuiltin(result, argc, args, "asset_add_tags", "asset_add_tags", Tags_AddToAsset);
}

void F_AssetRemoveTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TagBuiltin(result, argc, args, "asset_remove_tags", "asset_remove_tags", Tags_RemoveFromAsset);
}

void F_AssetHasTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TagBuiltin(result, argc, args, "asset_has_tag", "asset_has_tag", HasAll);
}

void F_AssetHasAnyTag(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TagBuiltin(result, argc, args, "asset_has_any_tag", "asset_has_tag", HasAny);
}

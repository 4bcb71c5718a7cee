// The resource built-in family: its registrar, and the asset lookup by name
// and by (index, type) that the tag built-ins and the tag store share.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

// Asset type numbers, as scripts and the tag store see them.
enum AssetType : int32_t
{
    kAssetObject = 0,
    kAssetSprite = 1,
    kAssetSound = 2,
    kAssetRoom = 3,
    kAssetBackground = 4,
    kAssetPath = 5,
    kAssetScript = 6,
    kAssetFont = 7,
    kAssetTimeline = 8,
    kAssetTileset = 9,
    kAssetShader = 10,
    kAssetSequence = 11,
    kAssetAnimCurve = 12,
};
constexpr int32_t kAssetTypeLast = kAssetAnimCurve;

// Enters the resource built-ins in their fixed order (the newer-data groups
// only when the header's version field is above 1).
void Resource_RegisterBuiltins();

// The index of the first asset named `name` (tables asked in the fixed
// order) with its type in *type; -1 (type untouched) when none.
int32_t Asset_FindByName(const char* name, int32_t* type);
// The name of asset (index, type), or null for an invalid index or type.
const char* Asset_GetName(int32_t index, int32_t type);

// A tag-list argument: a string, or an array of which the string elements
// count. A new array of the texts (ZK_FREE it; the texts belong to the
// arguments), or null after the console line for a bad argument. `position`
// is 1-based.
const char** Tags_ReadTagList(const RValue* args, int32_t position, const char* builtinName, int32_t* outCount);

// Lookups of asset tables owned by other subsystems (sounds, timelines,
// sequences, animation curves), filled by Wire_AssetLookupServices
// (Files/Run/Wiring.h). A null hook finds nothing.
struct AssetTableHooks
{
    int32_t (*find)(const char* name);  // index or -1
    const char* (*name)(int32_t index); // null when not valid
};
struct AssetLookupServices
{
    AssetTableHooks sounds;
    AssetTableHooks timelines;
    AssetTableHooks sequences;
    AssetTableHooks animCurves;
};
// Copies the table; null clears it.
void AssetLookup_SetServices(const AssetLookupServices* services);
const AssetLookupServices& AssetLookup_Services();

// interface settled

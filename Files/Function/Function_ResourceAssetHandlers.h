// The asset lookup and asset-tag built-ins the resource registrar lists.
#pragma once

#include "Files/Code/RValue.h"

class CInstance;

#define ZK_ASSET_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ZK_ASSET_HANDLER(F_AssetGetIndex);
ZK_ASSET_HANDLER(F_AssetGetType);
ZK_ASSET_HANDLER(F_TagGetAssetIds);
ZK_ASSET_HANDLER(F_TagGetAssets);
ZK_ASSET_HANDLER(F_AssetGetTags);
ZK_ASSET_HANDLER(F_AssetAddTags);
ZK_ASSET_HANDLER(F_AssetRemoveTags);
ZK_ASSET_HANDLER(F_AssetHasTags);
ZK_ASSET_HANDLER(F_AssetHasAnyTag);
ZK_ASSET_HANDLER(F_AssetClearTags);
#undef ZK_ASSET_HANDLER

// interface settled

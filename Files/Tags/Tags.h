// The asset tag store: tag texts interned so that tags compare by pointer,
// and one tag list per asset, keyed by (asset type << 24) | index. Loaded
// from the game data's TAGS chunk and changed by scripts at run time. Main
// thread only.
#pragma once

#include "Platform/Hash.h"

#include <cstddef>
#include <cstdint>

// Both maps start with this many entries (they double as they fill).
constexpr int32_t kTagsInitialCapacity = 128;
// The only TAGS chunk version this store reads.
constexpr uint32_t kTagsVersion = 1;
// The asset key: the type in the top byte, the index in the low 24 bits.
constexpr int32_t kTagsAssetTypeShift = 24;
constexpr uint32_t kTagsAssetIndexMask = 0xFFFFFFu;
constexpr uint32_t kTagsAssetTypeMask = 0xFFu;
// Tags_GetAssetIds / Tags_GetAssetNames start their result with this many
// slots and double it when full.
constexpr int32_t kTagsResultInitialCapacity = 256;
// TagList_Join's buffer: at most this many bytes including the NUL.
constexpr int32_t kTagsJoinBufferSize = 2048;

// One asset's tags: interned pointers, no duplicates.
struct TagList
{
    int32_t count;
    int32_t capacity;
    const char** tags;
};

// The asset key of (index, type); only the low 8 bits of the type count.
int32_t Tags_AssetKey(int32_t index, int32_t type);

// Makes both maps empty (created when they do not exist yet). The game-data
// load runs it before its chunk walk, so a game without a TAGS chunk still
// has a working, empty store.
void Tags_Reset();

// Reads a TAGS chunk: `chunk` points at its `length` data bytes inside the
// image [base, base + imageSize); offsets count from base. Returns 1; 0 on a
// wrong version ("unknown TAGS_VERSION:%d expected:%d\n") or a corrupt chunk
// (counts or offsets outside the chunk or image, names without their NUL),
// which leave the store empty.
int32_t Tags_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base, size_t imageSize);

// Rewrites `strings` in place with the interned pointers of the strings it
// keeps, in order, and returns how many it kept. Unknown strings are dropped
// unless `add` is set; then a non-empty unknown string is copied and interned.
int32_t Tags_Intern(const char** strings, int32_t count, bool add);

// Grows the list to hold count + n, then appends each non-null tag not yet in
// it. True when the list grew.
bool TagList_Add(TagList* list, const char* const* tags, int32_t count);

bool Tags_AddToAsset(int32_t index, int32_t type, const char* const* tags, int32_t count);
bool Tags_RemoveFromAsset(int32_t index, int32_t type, const char* const* tags, int32_t count);
bool Tags_ClearAsset(int32_t index, int32_t type);
// The asset's list, or null. Valid until the store changes.
const TagList* Tags_GetAssetTags(int32_t index, int32_t type);
bool Tags_AssetHasTags(int32_t index, int32_t type, const char* const* tags, int32_t count, bool all);
// A new array (ZK_FREE it) of the indices of the assets of `type` (-1: any)
// holding one of the tags, in the map's slot order; null with *outCount 0
// when none of the tags is known.
int32_t* Tags_GetAssetIds(const char* const* tags, int32_t count, int32_t type, int32_t* outCount);
// As Tags_GetAssetIds for every type, giving the assets' names (those
// Asset_GetName knows). The array is new (ZK_FREE it); the names are not.
const char** Tags_GetAssetNames(const char* const* tags, int32_t count, int32_t* outCount);
// The tags joined with "," into `out` (kTagsJoinBufferSize bytes).
void TagList_Join(const TagList* list, char* out);

// Frees both maps, the lists and the run-time tag copies.
void Tags_Free();
void Tags_DebugDump();

// interface settled

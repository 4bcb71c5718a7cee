// The skeleton resource's side of the sprite layer, the texture groups,
// sprite information and the runner's start-up check (installed by the
// wiring). Main thread only.
#pragma once

#include <cstdint>

class CSkeletonResource;
class CSprite;
class CInstance;
class ZkObjectBase;
struct GameDataReader;

// Builds the resource from a sprite record's skeleton body at `at` (its
// format version word). An invalid resource is reported under the record's
// name and still returned: the sprite keeps it. Null only when the body's
// header is outside the data (the reader is failed then).
CSkeletonResource* Skeleton_LoadSpriteBody(CSprite* sprite, GameDataReader* reader, uint32_t at,
                                           const char* recordName);
void Skeleton_FreeResource(CSkeletonResource* resource);
// A valid resource from a ".json" file and its ".atlas", else null.
CSkeletonResource* Skeleton_LoadResourceFile(const char* name);

// Atlas pages of sprite `sprite`'s resource: 0 (and -1) without one.
int32_t Skeleton_SpriteAtlasPageCount(int32_t sprite);
int32_t Skeleton_SpriteAtlasPageTexture(int32_t sprite, int32_t page);

// sprite_get_info's skeleton members of a skeleton sprite.
void Skeleton_AddSpriteInfo(CSprite* sprite, ZkObjectBase* info);

// The errors counted so far and the last error text.
int32_t Skeleton_StartupErrorCount(const char** lastError);

// The nine boss-room pictures the map viewer shows inside a dungeon
// (sprites "spr_boss1" .. "spr_boss9"), drawn procedurally: a walled room
// seen from above with its own palette, floor, furnishings and doors, and
// the dungeon's boss, a mirrored creature, in the middle. Deterministic:
// same call, same bytes, on every machine.
#pragma once

#include <cstdint>

#include "tools/assets/AssetImage.h"

constexpr int32_t kBossArtCount = 9;
constexpr int32_t kBossArtWidth = 240;
constexpr int32_t kBossArtHeight = 176;

// Sprite names by dungeon number - 1 ("spr_boss1" ...).
extern const char* const kBossArtNames[kBossArtCount];

// The picture of dungeon 1..9; any other number gives an empty image.
AssetImage BossArt_Make(int32_t dungeon);

// interface settled

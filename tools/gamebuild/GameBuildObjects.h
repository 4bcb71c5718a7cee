// The game's 27 objects (indices from game/Map/GameAssets.h): index, name,
// parent and sprite, listed once. Every
// object is visible (the room draws only visible instances, and every
// object with a draw event needs it), not solid, not persistent, depth 0
// (each instance gets its depth from the code that creates it), mask -1, no
// physics. The events are not listed here: an object's events are exactly
// the manifest units "vls_Object_<name>_<Event>_<n>".
#pragma once

#include "game/Map/GameAssets.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct GameBuildObjectRow
{
    int32_t index;
    const char* name;
    int32_t parent; // -1 for none
    int32_t sprite; // -1 for none
};

constexpr int32_t kGameBuildObjectCount = kObjectCount;
extern const GameBuildObjectRow kGameBuildObjects[kGameBuildObjectCount];

// The OBJT table, events bound by unit name from `units`.
GameDataObjects GameBuild_Objects(const std::vector<std::string>& units);

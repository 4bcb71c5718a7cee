// The compiled-code table as the game data sees it: the unit names of the
// manifest (game/GameUnits.h) in table order, and the object events they
// stand for. A unit's position in this list is its code id everywhere in the
// data (OBJT actions, SCPT code ids, GLOB), so the data can never name a unit
// the table does not hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Event types of the object event table, by the word of a unit name.
struct GameBuildEventWord
{
    const char* word; // "Create" in "vls_Object_CTRL_Create_0"
    int32_t type;
};
constexpr int32_t kGameBuildEventTypeCount = 15; // types 0..14
extern const GameBuildEventWord kGameBuildEventWords[];
extern const int32_t kGameBuildEventWordCount;

constexpr const char* kGameBuildObjectUnitPrefix = "vls_Object_";
constexpr const char* kGameBuildScriptUnitPrefix = "vls_Script_";
constexpr const char* kGameBuildGlobalUnitPrefix = "vls_GlobalScript_";

// "vls_<Kind>_<Rest>" of every manifest row, in table order.
const std::vector<std::string>& GameBuild_UnitNames();

// The event a unit name stands for when it is "vls_Object_<object>_<Word>_<n>"
// for exactly this object (a longer object name sharing the prefix does not
// match).
struct GameBuildEventKey
{
    int32_t type = 0;
    int32_t number = 0;
};
std::optional<GameBuildEventKey> GameBuild_EventOfUnit(const std::string& unit, const std::string& object);

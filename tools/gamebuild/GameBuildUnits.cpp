/*
 * Turns the manifest into unit names and reads object events back out of such names. The event
 * words link the two: a name is split into object prefix, word and number, and the word gives the
 * event type.
 */
#include "tools/gamebuild/GameBuildUnits.h"

#include "game/GameUnits.h"

#include <cstddef>
#include <limits>

const GameBuildEventWord kGameBuildEventWords[] = {
    {"Create", 0}, {"Alarm", 2}, {"Step", 3}, {"Mouse", 6}, {"Draw", 8}, {"KeyPress", 9}, {"PreCreate", 14},
};
// The header declares the array without a size, so other files need this count to walk it.
const int32_t kGameBuildEventWordCount = static_cast<int32_t>(std::size(kGameBuildEventWords));

const std::vector<std::string>& GameBuild_UnitNames()
{
    static const std::vector<std::string> names = {
#define ZK_GAME_BUILD_UNIT_NAME(kind, rest) "vls_" #kind "_" #rest,
        ZK_GAME_UNITS(ZK_GAME_BUILD_UNIT_NAME)
#undef ZK_GAME_BUILD_UNIT_NAME
    };
    return names;
}

namespace
{

constexpr int32_t kDecimalBase = 10;

// A non-empty run of decimal digits that fits an int32.
std::optional<int32_t> ParseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * kDecimalBase + (c - '0');
        // Checking after every digit keeps the 64-bit value far from overflow; 2147483647 passes
        // and 2147483648 is refused.
        if (value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

} // namespace

// For object CTRL, "vls_Object_CTRL_Alarm_3" leaves "Alarm_3" and gives type 2, number 3. A unit
// of an object CTRL_X leaves "X_Create_0", which starts with no event word and gives nothing.
std::optional<GameBuildEventKey> GameBuild_EventOfUnit(const std::string& unit, const std::string& object)
{
    const std::string prefix = std::string(kGameBuildObjectUnitPrefix) + object + "_";
    if (unit.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string rest = unit.substr(prefix.size());
    for (const GameBuildEventWord& word : kGameBuildEventWords)
    {
        const std::string head = std::string(word.word) + "_";
        if (rest.compare(0, head.size(), head) != 0)
            continue;
        const std::optional<int32_t> number = ParseNumber(rest.substr(head.size()));
        if (!number)
            return std::nullopt;
        return GameBuildEventKey{word.type, *number};
    }
    return std::nullopt;
}

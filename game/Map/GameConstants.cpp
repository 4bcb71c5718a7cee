/*
 * Builds one static set of script strings from the text list and the contributor tables, and hands
 * out pointers into it. Every getter checks its index, if it takes one, and then passes its slot
 * through Made, which fills the whole set if it is not there yet. Releasing clears the same flag,
 * so the next getter call fills the set again.
 */
#include "game/Map/GameConstants.h"

#include "Files/Code/SharedString.h"
#include "game/Map/ContributorTables.h"

#include <cstdlib>

namespace
{

// Expands the same list as the GameText enum, so position and enumerator agree: kGameText_Title is
// 0 and finds "title", kGameText_Map is 1 and finds "map".
constexpr const char* kTexts[kGameTextCount] = {
#define ZK_GAME_TEXT_ROW(name, text) text,
    ZK_GAME_TEXTS(ZK_GAME_TEXT_ROW)
#undef ZK_GAME_TEXT_ROW
};

// One value a contributor, so that all screens of one contributor share it.
struct Constants
{
    RValue texts[kGameTextCount];
    RValue contributorNames[kContributorCount];
    RValue contributorLinks[kContributorCount];
    RValue dungeonNames[kDungeonCount];
    RValue dungeonLinks[kDungeonCount];
    RValue placeholderLink;
    RValue projectLink;
    RValue creditsText;
};

Constants s_Constants;
bool s_Made = false;
bool s_ReleaseAtExit = false;

template <size_t N> void DropAll(RValue (&values)[N])
{
    for (RValue& value : values)
        RValue_DropRef(&value);
}

// The argument is only bound by address, so a getter may name a slot that is still unfilled; the
// set is made before the pointer goes back.
const RValue* Made(const RValue& value)
{
    GameConst_InitMapConstants();
    return &value;
}

} // namespace

void GameConst_InitMapConstants()
{
    if (s_Made)
        return;
    s_Made = true;
    Constants& c = s_Constants;
    for (int32_t i = 0; i < kGameTextCount; ++i)
        RValue_InitString(&c.texts[i], kTexts[i]);
    for (int32_t i = 0; i < kContributorCount; ++i)
    {
        RValue_InitString(&c.contributorNames[i], kContributors[i].name);
        RValue_InitString(&c.contributorLinks[i], kContributors[i].link);
    }
    for (int32_t i = 0; i < kDungeonCount; ++i)
    {
        RValue_InitString(&c.dungeonNames[i], kDungeonContributors[i].name);
        RValue_InitString(&c.dungeonLinks[i], kDungeonContributors[i].link);
    }
    RValue_InitString(&c.placeholderLink, kPlaceholderLink);
    RValue_InitString(&c.projectLink, kProjectLink);
    RValue_InitString(&c.creditsText, kCreditsText);
    // Kept apart from s_Made, which a release resets: filling the set a second time must not
    // register the exit handler again.
    if (!s_ReleaseAtExit)
    {
        s_ReleaseAtExit = true;
        std::atexit(GameConst_FreeMapConstants);
    }
}

void GameConst_FreeMapConstants()
{
    if (!s_Made)
        return;
    // With the flag cleared, the exit handler finds nothing to do after an earlier explicit
    // release, so no reference is dropped twice.
    s_Made = false;
    Constants& c = s_Constants;
    DropAll(c.texts);
    DropAll(c.contributorNames);
    DropAll(c.contributorLinks);
    DropAll(c.dungeonNames);
    DropAll(c.dungeonLinks);
    RValue_DropRef(&c.placeholderLink);
    RValue_DropRef(&c.projectLink);
    RValue_DropRef(&c.creditsText);
}

const RValue* GameConst_Text(int32_t text)
{
    if (text < 0 || text >= kGameTextCount)
        return nullptr;
    return Made(s_Constants.texts[text]);
}

const RValue* GameConst_OverworldName(int32_t k)
{
    if (k < 0 || k >= kOverworldScreenCount)
        return nullptr;
    // The table turns the screen number into a contributor index, so two screens of one
    // contributor yield the same pointer.
    return Made(s_Constants.contributorNames[kOverworldScreenContributor[k]]);
}

const RValue* GameConst_OverworldLink(int32_t k)
{
    if (k < 0 || k >= kOverworldScreenCount)
        return nullptr;
    return Made(s_Constants.contributorLinks[kOverworldScreenContributor[k]]);
}

const RValue* GameConst_DungeonName(int32_t n)
{
    if (n < 1 || n > kDungeonCount)
        return nullptr;
    // Dungeons count from 1, slots from 0: dungeon 1 reads slot 0, and 0 is refused above.
    return Made(s_Constants.dungeonNames[n - 1]);
}

const RValue* GameConst_DungeonLink(int32_t n)
{
    if (n < 1 || n > kDungeonCount)
        return nullptr;
    return Made(s_Constants.dungeonLinks[n - 1]);
}

const RValue* GameConst_PlaceholderLink()
{
    return Made(s_Constants.placeholderLink);
}

const RValue* GameConst_ProjectLink()
{
    return Made(s_Constants.projectLink);
}

const RValue* GameConst_CreditsText()
{
    return Made(s_Constants.creditsText);
}

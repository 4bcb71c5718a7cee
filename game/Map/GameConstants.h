// The map viewer's string constants: every text its units use, each one
// script string value made once (on first use, before any unit reads it) and
// held until the process exits. A unit copies a reference; nothing modifies
// a constant.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

// The texts of the game, listed once; GameConst_Text(kGameText_<Name>).
#define ZK_GAME_TEXTS(X)                                                                                               \
    X(Title, "title")                                                                                                  \
    X(Map, "map")                                                                                                      \
    X(Artist, "artist")                                                                                                \
    X(Original, "original")                                                                                            \
    X(Html5, "HTML5")                                                                                                  \
    X(Desktop, "Desktop")                                                                                              \
    X(StartPrompt, "Click to Start!\n\n(runs best on Desktop)")                                                        \
    X(NamePrefix, "@ ")                                                                                                \
    X(Empty, "")                                                                                                       \
    X(Unknown, "unknown ")                                                                                             \
    X(CommaSeparator, " , ")                                                                                           \
    X(BossSpritePrefix, "spr_boss")                                                                                    \
    X(Blank, "_blank")                                                                                                 \
    X(ChangeLog, "change= ")                                                                                           \
    X(PrevX, " prevX , ")                                                                                              \
    X(PrevY, " prevY")                                                                                                 \
    X(XLabel, " X , ")                                                                                                 \
    X(YLabel, " Y ")                                                                                                   \
    X(EnteringDungeon, "entering Dungeon ")                                                                            \
    X(ExitingDungeon, "Exiting Dungeon ")

enum GameText : int32_t
{
#define ZK_GAME_TEXT_ENUM(name, text) kGameText_##name,
    ZK_GAME_TEXTS(ZK_GAME_TEXT_ENUM)
#undef ZK_GAME_TEXT_ENUM
        kGameTextCount
};

// Makes every constant of the map viewer (texts, contributor names and
// links, the fixed links and the credits) once; later calls do nothing. The
// constants are released at process exit.
void GameConst_InitMapConstants();
// Releases them now (a later use makes them again).
void GameConst_FreeMapConstants();

// The constants; each makes the set on first use. An index out of range
// gives null.
const RValue* GameConst_Text(int32_t text);
// Name and link of overworld screen k (row * 16 + column): every screen of
// one contributor gives the same value, sharing its string.
const RValue* GameConst_OverworldName(int32_t k);
const RValue* GameConst_OverworldLink(int32_t k);
// Dungeon n, 1..9.
const RValue* GameConst_DungeonName(int32_t n);
const RValue* GameConst_DungeonLink(int32_t n);
const RValue* GameConst_PlaceholderLink();
const RValue* GameConst_ProjectLink();
const RValue* GameConst_CreditsText();

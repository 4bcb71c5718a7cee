// The map viewer's contributor tables: one name and one link for each of
// the 16 x 8 overworld screens, one for each of the nine dungeons, and the
// three fixed values that stand for people or addresses.
//
// Each contributor is listed once (kContributors); the overworld tables are
// derived from the per-screen contributor index, so every occurrence of a
// name is the identical string and carries the same link. All names and
// links are invented; links use the reserved example domains.
//
// Screen k = row * 16 + column: row 0 first, column 0 first within a row.
// Every text is plain printable ASCII (codes 32..126), inside the glyph set
// of the game's font.
#pragma once

#include <cstdint>

constexpr int32_t kOverworldColumns = 16;
constexpr int32_t kOverworldRows = 8;
constexpr int32_t kOverworldScreenCount = kOverworldColumns * kOverworldRows;
constexpr int32_t kContributorCount = 86;
constexpr int32_t kDungeonCount = 9;
// The dungeon (numbered from 1) whose link is empty: its name is drawn grey
// and opens nothing.
constexpr int32_t kDungeonWithoutLink = 4;

struct Contributor
{
    const char* name; // shown as stored, trailing blank included
    const char* link; // absolute https address; "" only for kDungeonWithoutLink
};

extern const Contributor kContributors[kContributorCount];
// Contributor of each overworld screen, indexed by row * 16 + column.
extern const uint8_t kOverworldScreenContributor[kOverworldScreenCount];
// Dungeon n (1..9) is element n - 1.
extern const Contributor kDungeonContributors[kDungeonCount];

// The address that several screens carry in place of a page of their own.
extern const char* const kGeneralPurposeLink;
// An invitation to the project's chat community: the link before a screen
// has been looked up.
extern const char* const kPlaceholderLink;
// The project's source page, opened from the information panel.
extern const char* const kProjectLink;
// Three lines: who organised the project, who made the music, who made the
// interactive viewer; each ends in a full stop, the first two followed by a
// blank before the line break.
extern const char* const kCreditsText;

// NAME[k] and URL[k] of the overworld tables, k = row * 16 + column; null
// when k is out of range.
const char* ContributorTables_OverworldName(int32_t k);
const char* ContributorTables_OverworldLink(int32_t k);
// Name and link of dungeon n (1..9); null when n is out of range.
const char* ContributorTables_DungeonName(int32_t n);
const char* ContributorTables_DungeonLink(int32_t n);

// The high-score table: the ten best scores with a player name each, kept
// for the whole run, read from "hiscore.dat" in the save area at start-up and
// written back at shutdown when an insert changed it.
//
// The file holds, as 32-bit little-endian integers: the magic "HISC", the
// total file length, then ten entries best first, each the name's length n
// (0 for a missing name), its n bytes padded with 0xF0 to a multiple of 4,
// and the signed score.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kHighScoreCount = 10;
// The longest name the file keeps; longer names are cut when added.
constexpr int32_t kHighScoreMaxName = 256;
constexpr const char* kHighScoreFileName = "hiscore.dat";
constexpr const char* kHighScoreNobody = "<nobody>";
constexpr uint32_t kHighScoreMagic = 0x43534948u; // "HISC"
constexpr uint8_t kHighScorePadding = 0xF0;

// Every name becomes a new copy of "<nobody>" (old names freed), every score
// 0. The changed flag is left as it is.
void HighScore_Reset();
// Inserts (name, score) before the first entry whose score is below it, so
// equal scores keep the older entry first; the last entry falls off. A score
// not above the tenth does nothing. Names are cut to kHighScoreMaxName bytes
// at a UTF-8 character boundary. Sets the changed flag when it inserts.
void HighScore_Add(const char* name, int32_t score);
// Positions 1..10; 0 outside them.
int32_t HighScore_Value(int32_t position);
// Positions 1..10; "" for a missing name and outside them.
const char* HighScore_Name(int32_t position);
bool HighScore_Changed();

// Reads the file over the table. A missing file, one shorter than its stored
// length or without the magic leaves the table alone; entries are taken in
// order until one does not fit the file or has a length above
// kHighScoreMaxName, which with the ones after it keeps its contents. Clears
// the changed flag.
void HighScore_Load();
// The same reading over the file's bytes (`size` of them); reads nothing past
// them. Leaves the changed flag alone.
void HighScore_LoadBytes(const uint8_t* data, size_t size);
// When the table changed: writes it to a temporary file in the save area and
// renames that over the file, so a failed write keeps the old file (one
// console line tells of it). Clears the changed flag either way.
void HighScore_Save();
// Shutdown: HighScore_Save, then every name is freed.
void HighScore_Shutdown();

// Draws the ten rows from y1 down, (y2 - y1) / 10 apart: the name at x1 and
// the score right-aligned on x2, with the current font, colour and alignment.
void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

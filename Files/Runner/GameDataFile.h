// The files around the game data: the options file beside it, the debug
// companion, and the texture pages the TXTR chunk makes.
#pragma once

#include <cstdint>

#include "Files/Runner/GameData.h"

class IniFile;

constexpr const char* kOptionsIniName = "options.ini";
constexpr const char* kOptionsIniSection = "Linux";
constexpr const char* kDebugCompanionExtension = ".zkdebug";
constexpr const char* kPreGraphicsEntryName = "PreGraphicsInitialisation";

// Applies an options file: the platform keys, the orientation keys, "Debug"
// and "Trace" of section [Linux].
void GameData_ReadOptionsIni(IniFile* ini);
// The platform's keys: [Linux] "DisplayName", and every section's
// "PreGraphicsInitFile" with its "PreGraphicsInitArg", in file order.
void Options_ReadPlatform(IniFile* ini);

// A table of the debug companion: a count and the words after it.
struct DebugCompanionTable
{
    uint32_t count;
    const uint8_t* entries; // count little-endian words, inside `bytes`
};

// The debug companion "<name>.zkdebug" as read at start-up, for the remote
// debugger: the whole file and its script, instance and debug-information
// tables.
struct DebugCompanion
{
    uint8_t* bytes; // engine block, null when none was read
    uint32_t size;
    DebugCompanionTable scripts;
    DebugCompanionTable instances;
    DebugCompanionTable debugInfo;
};
const DebugCompanion& GameData_DebugCompanion();
// By code index, the SCPT table's word is the companion offset of that code
// unit's source text (ending in NUL) and the DBGI table's word the offset of
// its line table: a word count n, then n words of {code position, source
// offset} pairs, 4-byte aligned. A word of 0 means none. Both lookups answer
// null for a missing index or a text or table that does not lie wholly inside
// the companion.
const char* GameData_DebugSourceText(int32_t codeIndex);
// Whether a byte lies inside the loaded companion.
bool GameData_IsInDebugCompanion(const void* pointer);
const uint8_t* GameData_DebugLineTable(int32_t codeIndex);
// Reads and walks the companion at a bundle name; false (and nothing kept)
// when it is missing or not a sound FORM container.
bool GameData_LoadDebugCompanion(const char* bundleName);
void GameData_FreeDebugCompanion();

// The TPAG chunk the main pass met (length 0 when none yet).
void GameData_RememberTexturePageEntries(const GameDataChunk& chunk);
bool GameData_LoadTextures(const GameDataChunk& chunk);
// The texture ids of the TXTR chunk's pages, by page number.
int32_t GameData_TexturePageCount();
int32_t GameData_TexturePageId(int32_t page); // -1 outside the table
void GameData_FreeTextures();

// TPAG entry layout: eleven signed 16-bit fields; the page index is the last.
constexpr uint32_t kTexturePageEntrySize = 22;
constexpr uint32_t kTexturePageEntryPageOffset = 20;
// TXTR page record: flags, value, image size, image offset.
constexpr uint32_t kTexturePageRecordSize = 16;

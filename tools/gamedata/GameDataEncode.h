// The chunk encoders behind CGameDataWriter: each turns one description into
// a chunk body. Mistakes are appended to `errors`, naming the asset.
#pragma once

#include "tools/gamedata/GameDataWriter.h"

#include <map>
#include <string>
#include <vector>

// Unit names of the compiled-code table and their positions.
struct GameDataCodeTable
{
    std::vector<std::string> names;
    std::map<std::string, int32_t> index;
};

// The code id a reference stands for; -1 (and an error naming `context`) for an
// unknown unit name, a number outside the table (when a table is set) or none
// where none is not allowed.
int32_t GameDataCodeTable_Resolve(const GameDataCodeTable& table, const GameDataCodeRef& code, bool allowNone,
                                  const std::string& context, std::vector<std::string>& errors);

// Prefix of the labels the encoders set themselves.
constexpr const char* kGameDataInternalLabel = "~";
std::string GameDataEncode_EntryLabel(const std::string& entryName);

CGameDataBlock GameDataEncode_Header(const GameDataHeader& header, std::vector<std::string>& errors);
CGameDataBlock GameDataEncode_Options(const GameDataOptions& options);
CGameDataBlock GameDataEncode_Languages(const GameDataLanguages& languages, std::vector<std::string>& errors);
CGameDataBlock GameDataEncode_Variables(const GameDataVariables& variables, bool formatAbove14);
CGameDataBlock GameDataEncode_Functions(const GameDataFunctions& functions, bool formatAbove14);
CGameDataBlock GameDataEncode_Code(const GameDataCode& code, bool formatAbove14);
CGameDataBlock GameDataEncode_Scripts(const GameDataScripts& scripts, const GameDataCodeTable& table,
                                      std::vector<std::string>& errors);
CGameDataBlock GameDataEncode_CodeList(const std::string& tag, const std::vector<GameDataCodeRef>& codes,
                                       const GameDataCodeTable& table, std::vector<std::string>& errors);
// STRG from the pool in order; `positions` receives each text's length-word
// position inside the block.
CGameDataBlock GameDataEncode_Strings(const std::vector<std::string>& pool, std::map<std::string, uint32_t>& positions);
// TPAG: the listing's offsets, then every entry's record (24 bytes each).
CGameDataBlock GameDataEncode_TexturePageEntries(const std::vector<GameDataTexturePageEntry>& entries,
                                                 const std::vector<std::string>& listing);
CGameDataBlock GameDataEncode_TexturePages(const std::vector<GameDataTexturePage>& pages);

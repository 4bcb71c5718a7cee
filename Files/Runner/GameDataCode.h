// Strings, variables, code and functions of the game data, and the binding of
// the compiled code's names.
//
// The chunk loaders themselves are declared in Files/Runner/GameData.h; this
// header holds what they leave behind for later readers (the string table,
// the variable counts, the game-end code list), the loaders with their layout
// made explicit (the plain loaders pick it from the header's format version),
// and the checks other loaders share (code ids, use chains).
#pragma once

#include "Files/Runner/GameData.h"

#include <cstdint>

// ---- Limits and texts ------------------------------------------------------------

// The variable counts of VARI size name tables and the slots of every new
// struct and "Locals" struct; a count above this is corrupt data.
constexpr uint32_t kGameDataVariableCountLimit = 0x10000;
// VARI shorter than this holds no variables.
constexpr uint32_t kVariChunkMinimumLength = 32;
// Newer VARI: three counts, then 20-byte records.
constexpr uint32_t kVariHeadLength = 12;
constexpr uint32_t kVariRecordLength = 20;
// Older VARI and both FUNC record lists: 12-byte records.
constexpr uint32_t kVariOldRecordLength = 12;
constexpr uint32_t kFuncRecordLength = 12;
// An instance-variable count of 0 in VARI stands for this one.
constexpr int32_t kVariDefaultInstanceCount = 2;

constexpr const char* kLoadUnknownVariableText = "Error on load\nUnable to find variable %s\n";
constexpr const char* kLoadUnknownFunctionText = "Error on load\nUnable to find function %s\n";

// ---- Use chains ----------------------------------------------------------------------

// How the uses of one variable or function are chained through the byte code:
// each use's operand word (at use offset + wordOffset) keeps the bits of
// keepMask, takes the id in the bits of valueMask, and its old content's low
// distanceBits, as a signed number, lead from this use to the next.
struct UseChainRule
{
    uint32_t wordOffset;
    uint32_t keepMask;
    uint32_t valueMask;
    uint32_t distanceBits;
};

constexpr UseChainRule kVariableChainNew = {4, 0xF8000000u, 0x07FFFFFFu, 28};
constexpr UseChainRule kVariableChainOld = {4, 0xF8000000u, 0x07FFFFFFu, 29};
constexpr UseChainRule kFunctionChainNew = {0, 0u, 0xFFFFFFFFu, 32};
constexpr UseChainRule kFunctionChainOld = {4, 0u, 0xFFFFFFFFu, 32};

// Patches `useCount` uses starting at file offset `firstUse`. Every operand
// word is checked inside the image, the walk takes no more steps than the
// count, and a count larger than the image could hold fails at once. False
// (reader failed) on bad data; a count of 0 touches nothing.
bool GameData_PatchUseChain(GameDataReader* reader, uint32_t firstUse, uint32_t useCount, int32_t id,
                            const UseChainRule& rule);

// ---- Code ids --------------------------------------------------------------------------

// A code id of the data is a position in the compiled-code table (bit 31 a
// flag, -1 none). With compiled code installed, debug builds fail the reader
// for an id whose position is not below the table's count; -1 always passes.
bool GameData_CheckCodeId(GameDataReader* reader, int32_t codeId);

// ---- Loaders with an explicit layout ---------------------------------------------------

// `newLayout`: the layouts of format version 15 and later.
bool VARI_LoadLayout(const GameDataChunk& chunk, bool newLayout);
bool Code_LoadLayout(const GameDataChunk& chunk, bool newLayout);
bool Function_LoadReferencesLayout(const GameDataChunk& chunk, bool newLayout);
// Code_FirstPass with the format version the code entries are read with.
bool Code_FirstPassVersion(const GameDataChunk& chunk, int32_t formatVersion);

// Converts one code entry's byte code of the older instruction set in place
// (`length` bytes at `code`, which the caller has checked).
void Code_ConvertOldByteCode(uint8_t* code, uint32_t length);

// ---- What the loaders leave -----------------------------------------------------------

// STRG: each entry points at a 32-bit length, the text and its NUL. Null
// (and length 0) outside the table or without game data.
int32_t Strings_Count();
const char* Strings_Get(int32_t index, uint32_t* length);

// VARI (newer layout, 32 bytes or more): the three counts of its head; 0 when
// not recorded. The instance count is the slot count of new structs and
// method objects, the local count that of "Locals" structs.
int32_t VARI_GlobalCount();
int32_t VARI_InstanceCount();
int32_t VARI_LocalCount();
// The VARI chunk's data (file offset) and its length in 32-bit words.
uint32_t VARI_ChunkOffset();
uint32_t VARI_ChunkWords();

// CODE was met in the first pass.
bool Code_ChunkPresent();

// VLEN: the game-end code ids, in order, for game_end.
int32_t GameEnd_Count();
// The id at the position, or -1 outside the list.
int32_t GameEnd_CodeId(int32_t index);

// Forgets everything above (and the code chunk view handed to the code
// records, which points into the image) and frees the code table's records;
// run before the image is freed.
void GameDataCode_Free();

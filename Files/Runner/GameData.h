// The game-data file: one FORM container of tagged chunks, read whole at
// start-up and kept, writable, for the whole run. Offsets stored inside chunks
// count from the start of the file image; 0 means none.
//
// Every loader reads the image through a GameDataReader, which checks each
// field against the chunk or the image before reading it: a truncated or
// corrupt file fails the load with a message naming the chunk and the offset,
// never a read outside the image. Multi-byte fields are read little-endian
// through byte accessors, never through casted pointers.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- The image -------------------------------------------------------------------

constexpr uint32_t kGameDataFormTag = 0x4D524F46;        // "FORM" read little-endian
constexpr uint32_t kGameDataFormTagSwapped = 0x464F524D; // "FORM" in the other byte order
constexpr uint32_t kGameDataContainerHead = 8;           // tag and length
constexpr uint32_t kGameDataChunkHead = 8;               // tag and length of each chunk

struct GameDataImage
{
    uint8_t* base; // null when no game data is loaded; writable (loaders patch it)
    uint32_t size;
};
extern GameDataImage g_GameDataImage;

// True when base <= pointer <= base + size. Code that frees names or tables
// asks first and never frees memory of the image.
bool GameData_IsInImage(const void* pointer);

// One chunk of the container: its tag as text, and the file offset and length
// of its data.
struct GameDataChunk
{
    char tag[5];
    uint32_t dataOffset;
    uint32_t length;
};

// ---- The bounds-checked reader ------------------------------------------------------

// Reads the fields of one chunk. Offsets passed to the plain readers are
// relative to the chunk's data; the *At readers take file offsets and check
// against the whole image. A read that does not fit returns 0 (or null), marks
// the reader failed and prints "bad game data: <tag> at offset <n>" to the error
// console once; a loader returns !reader.failed.
struct GameDataReader
{
    uint8_t* image;
    uint32_t imageSize;
    uint32_t start;  // file offset of the chunk's data
    uint32_t length; // the chunk's data length
    char tag[5];
    bool failed;
};

GameDataReader GameDataReader_ForChunk(const GameDataChunk& chunk);
// A reader over the whole image (tag "FORM"), for walks that are not chunk
// loaders.
GameDataReader GameDataReader_ForImage();

uint8_t GameDataReader_U8(GameDataReader* reader, uint32_t offset);
uint16_t GameDataReader_U16(GameDataReader* reader, uint32_t offset);
int16_t GameDataReader_I16(GameDataReader* reader, uint32_t offset);
uint32_t GameDataReader_U32(GameDataReader* reader, uint32_t offset);
int32_t GameDataReader_I32(GameDataReader* reader, uint32_t offset);
uint64_t GameDataReader_U64(GameDataReader* reader, uint32_t offset);
float GameDataReader_F32(GameDataReader* reader, uint32_t offset);

uint8_t GameDataReader_U8At(GameDataReader* reader, uint32_t fileOffset);
uint16_t GameDataReader_U16At(GameDataReader* reader, uint32_t fileOffset);
int16_t GameDataReader_I16At(GameDataReader* reader, uint32_t fileOffset);
uint32_t GameDataReader_U32At(GameDataReader* reader, uint32_t fileOffset);
int32_t GameDataReader_I32At(GameDataReader* reader, uint32_t fileOffset);
float GameDataReader_F32At(GameDataReader* reader, uint32_t fileOffset);

// The NUL-terminated text at a file offset, read in place: null for offset 0
// (none, not a failure); null and failed when the text does not end inside the
// image.
const char* GameDataReader_String(GameDataReader* reader, uint32_t fileOffset);

// Range checks that fail the reader like a read would: `length` bytes from a
// chunk offset lie inside the chunk; from a file offset, inside the image;
// `count` records of `recordSize` bytes from a chunk offset lie inside the chunk.
bool GameDataReader_Check(GameDataReader* reader, uint32_t offset, uint64_t length);
bool GameDataReader_CheckAt(GameDataReader* reader, uint32_t fileOffset, uint64_t length);
bool GameDataReader_CheckCount(GameDataReader* reader, uint32_t offset, uint64_t count, uint64_t recordSize);

// Writable bytes of the image for a loader that patches in place; null (and
// failed) when the range is outside the image.
uint8_t* GameDataReader_Patch(GameDataReader* reader, uint32_t fileOffset, uint32_t length);

// Marks the reader failed with a message of the loader's own ("bad game data:
// <tag> <what>"); later failures of the same reader print nothing more.
void GameDataReader_Fail(GameDataReader* reader, const char* what);

// Little-endian stores for patching in place.
void GameData_StoreU32(uint8_t* at, uint32_t value);
inline void GameData_StoreI32(uint8_t* at, int32_t value)
{
    GameData_StoreU32(at, static_cast<uint32_t>(value));
}

// ---- Chunk loaders -----------------------------------------------------------------

// A chunk loader of the main pass (or of the first pass); false fails the load.
using GameDataChunkLoader = bool (*)(const GameDataChunk& chunk);

// The container check both passes share: the image is more than 8 bytes and
// exactly its FORM length + 8. A mismatch reports the file name and both
// sizes to the error console and answers false.
bool GameData_CheckContainer(const uint8_t* image, uint32_t size, const char* fileName);

// Calls `visit` for every chunk of the image in file order, skipping chunks of
// length 0. A chunk whose head or data runs past the end of the image reports
// "bad game data" and stops the walk with false; a false from `visit` is
// remembered (the walk goes on) and answered at the end.
using GameDataChunkVisitor = bool (*)(const GameDataChunk& chunk, void* context);
bool GameData_WalkChunks(const uint8_t* image, uint32_t size, GameDataChunkVisitor visit, void* context);

// ---- The passes and start-up ----------------------------------------------------------

// Finds and reads the game-data file named by "-game" (or carried by the
// compiled game), its options.ini and debug companion. Answers false with
// the message shown when there is no file to run; start-up then ends with
// status 1.
bool RunnerLoadGame();
// Strings, variables, code and the header, before the window exists; the
// header registers the built-in functions. False on bad data.
bool GameData_FirstPass(uint8_t* image, uint32_t size);
// "LoadGameData()" and the main pass over the loaded image.
bool LoadGameData_Entry();
bool LoadGameData(uint8_t* image, uint32_t size);
// The tags of the main pass's chunk table, in its order (read by the fuzz
// corpus check); null outside 0..count-1.
int32_t GameData_ChunkTagCount();
const char* GameData_ChunkTag(int32_t index);
bool PrepareGame();
// At shutdown: the image and what refers into it.
void GameData_Free();

// The file names of the loaded game (null before RunnerLoadGame).
const char* GameData_FileName();

// ---- Header values other loaders read (set by the header's first pass) -------------------

// Format version of the data (header byte 1); layouts of many chunks follow it.
int32_t GameData_FormatVersion();
// Format above 14: the newer VARI, FUNC and CODE layouts.
bool GameData_IsFormatAbove14();
// Major version above 1: the newer runtime behaviour ("header version 2 or more").
bool GameData_IsMajorVersion2();

// ---- Chunk loaders the dispatcher calls, by owner ---------------------------------------

// The header (GEN8, GEN7, GENL): first-pass handling, which ends by
// registering the built-in functions, and the main-pass loaders, which set the
// data generation (800 or 700) first.
bool GameHeader_FirstPass(const GameDataChunk& chunk);
bool GameHeader_LoadGen8(const GameDataChunk& chunk);
bool GameHeader_LoadGen7(const GameDataChunk& chunk);
// OPTN and LANG.
void Options_SetDefaults();
bool Options_Load(const GameDataChunk& chunk);
bool Language_Load(const GameDataChunk& chunk);
// Strings, variables, code, functions, global-initialisation and game-end lists.
bool Strings_FirstPass(const GameDataChunk& chunk);
bool VARI_Load(const GameDataChunk& chunk);
bool Code_FirstPass(const GameDataChunk& chunk);
bool Code_Load(const GameDataChunk& chunk);
bool Function_LoadReferences(const GameDataChunk& chunk);
bool GlobalInit_Load(const GameDataChunk& chunk);
bool GameEnd_Load(const GameDataChunk& chunk);
// The binding of the compiled code's names before and after the chunk walk.
bool CompiledCode_BindBeforeWalk();
bool CompiledCode_BindAfterWalk();

// interface settled

// The debug companion "<name>.zkdebug": a FORM container beside the game data
// in the bundle whose SCPT, INST and DBGI tables serve the remote debugger.
// It is walked with the same checked walk as the game data; a table whose
// count does not fit its chunk is not kept.
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataFile.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr uint32_t kTableWord = 4;

DebugCompanion s_Companion = {};

// A table chunk: a count, then count words.
void RecordTable(GameDataReader* reader, DebugCompanionTable* table)
{
    const uint32_t count = GameDataReader_U32(reader, 0);
    if (!GameDataReader_CheckCount(reader, kTableWord, count, kTableWord))
        return;
    table->count = count;
    table->entries = reader->image + reader->start + kTableWord;
}

bool VisitCompanionChunk(const GameDataChunk& chunk, void*)
{
    g_pStartupConsole->Output("Process Chunk: %s   %d\n", chunk.tag, static_cast<int>(chunk.length));
    // The companion is not the game data: its reader covers the companion.
    GameDataReader reader = {};
    reader.image = s_Companion.bytes;
    reader.imageSize = s_Companion.size;
    reader.start = chunk.dataOffset;
    reader.length = chunk.length;
    memcpy(reader.tag, chunk.tag, sizeof(reader.tag));
    if (strcmp(chunk.tag, "SCPT") == 0)
        RecordTable(&reader, &s_Companion.scripts);
    else if (strcmp(chunk.tag, "INST") == 0)
        RecordTable(&reader, &s_Companion.instances);
    else if (strcmp(chunk.tag, "DBGI") == 0)
        RecordTable(&reader, &s_Companion.debugInfo);
    return !reader.failed;
}

constexpr uint32_t kPairWords = 2;

uint32_t ReadWord(const uint8_t* at)
{
    uint32_t word;
    memcpy(&word, at, sizeof(word));
    return word;
}

// The companion offset a table holds for a code index; 0 when none.
uint32_t TableOffset(const DebugCompanionTable& table, int32_t codeIndex)
{
    if (s_Companion.bytes == nullptr || table.entries == nullptr || codeIndex < 0 ||
        static_cast<uint32_t>(codeIndex) >= table.count)
        return 0;
    return ReadWord(table.entries + static_cast<size_t>(codeIndex) * kTableWord);
}

} // namespace

const DebugCompanion& GameData_DebugCompanion()
{
    return s_Companion;
}

bool GameData_IsInDebugCompanion(const void* pointer)
{
    const auto at = reinterpret_cast<uintptr_t>(pointer);
    const auto start = reinterpret_cast<uintptr_t>(s_Companion.bytes);
    return s_Companion.bytes != nullptr && at >= start && at - start < s_Companion.size;
}

const char* GameData_DebugSourceText(int32_t codeIndex)
{
    const uint32_t offset = TableOffset(s_Companion.scripts, codeIndex);
    if (offset == 0 || offset >= s_Companion.size)
        return nullptr;
    const uint8_t* text = s_Companion.bytes + offset;
    if (memchr(text, 0, s_Companion.size - offset) == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(text);
}

const uint8_t* GameData_DebugLineTable(int32_t codeIndex)
{
    const uint32_t offset = TableOffset(s_Companion.debugInfo, codeIndex);
    if (offset == 0 || offset % kTableWord != 0 || offset > s_Companion.size || s_Companion.size - offset < kTableWord)
        return nullptr;
    const uint8_t* table = s_Companion.bytes + offset;
    const uint64_t words = ReadWord(table);
    if (words % kPairWords != 0 || words * kTableWord > s_Companion.size - offset - kTableWord)
        return nullptr;
    return table;
}

bool GameData_LoadDebugCompanion(const char* bundleName)
{
    GameData_FreeDebugCompanion();
    if (bundleName == nullptr || !LoadSave_BundleFileExists(bundleName))
        return false;
    int size = 0;
    char* bytes = LoadSave_ReadBundleFile(bundleName, &size);
    if (bytes == nullptr)
        return false;
    s_Companion.bytes = reinterpret_cast<uint8_t*>(bytes);
    s_Companion.size = static_cast<uint32_t>(size);
    if (!GameData_CheckContainer(s_Companion.bytes, s_Companion.size, bundleName) ||
        !GameData_WalkChunks(s_Companion.bytes, s_Companion.size, VisitCompanionChunk, nullptr))
    {
        GameData_FreeDebugCompanion();
        return false;
    }
    return true;
}

void GameData_FreeDebugCompanion()
{
    ZK_FREE(s_Companion.bytes);
    s_Companion = {};
}

// The EMBI chunk: {version, count, count x {name offset, entry offset}}.
// Names and entries stay in the game-data image; the table only points at
// them and registers each entry for its script handle.
#include "Files/Graphics/EmbeddedImageTable.h"

#include <cstring>

#include "Files/Graphics/TexturePageEntry.h"
#include "Platform/MemoryManager.h"

// Turns the chunk into a heap array of records that point into the game-data image, and finds them
// by index or name. A load fills a local table, registers its entries and only then swaps it for
// the static one that the lookups read. The image must outlive the table, and a record pointer
// from a lookup is valid only until the next successful load or free.
void (*g_pEmbeddedImagesLoadedHook)() = nullptr;

namespace
{

constexpr uint32_t kVersionField = 0;
constexpr uint32_t kCountField = 4;
constexpr uint32_t kRecordsStart = 8;
constexpr uint32_t kRecordSize = 8;
constexpr uint32_t kRecordEntry = 4;

struct EmbeddedImageTable
{
    EmbeddedImage* images;
    int32_t count;
};
EmbeddedImageTable s_Table = {};

void FreeTable(EmbeddedImageTable* table)
{
    // Records without an entry keep a negative handle and have nothing to unregister.
    for (int32_t i = 0; i < table->count; ++i)
        if (table->images[i].handle >= 0)
            TPE_Unregister(table->images[i].handle);
    ZK_FREE(table->images);
    *table = {};
}

// Reads one record; false when the reader failed on it.
bool ReadRecord(GameDataReader* reader, uint32_t at, EmbeddedImage* image)
{
    const uint32_t nameOffset = GameDataReader_U32(reader, at);
    const uint32_t entryOffset = GameDataReader_U32(reader, at + kRecordEntry);
    image->name = GameDataReader_String(reader, nameOffset);
    image->entry = nullptr;
    image->handle = kTextureValueNone;
    // An offset of 0 is a valid record without an entry; any other must have room for a whole
    // TexturePageEntry.
    if (entryOffset != 0 && GameDataReader_CheckAt(reader, entryOffset, sizeof(TexturePageEntry)))
        image->entry = reinterpret_cast<TexturePageEntry*>(reader->image + entryOffset);
    return !reader->failed;
}

} // namespace

bool EmbeddedImages_Load(GameDataReader* reader)
{
    const uint32_t version = GameDataReader_U32(reader, kVersionField);
    if (reader->failed || version != kEmbeddedImagesVersion)
        return false;
    const uint32_t count = GameDataReader_U32(reader, kCountField);
    // The count is checked before it sizes the allocation below.
    if (!GameDataReader_CheckCount(reader, kRecordsStart, count, kRecordSize))
        return false;
    EmbeddedImageTable table = {};
    if (count > 0)
        table.images = static_cast<EmbeddedImage*>(ZK_ALLOC_ZEROED(sizeof(EmbeddedImage) * count));
    for (uint32_t i = 0; i < count; ++i)
    {
        // Record 2 starts at 8 + 2 * 8 = 24, with its name offset at 24 and its entry offset at
        // 28.
        if (!ReadRecord(reader, kRecordsStart + i * kRecordSize, &table.images[i]))
        {
            // Freeing the array is enough here, because no entry is registered until every record
            // has been read.
            ZK_FREE(table.images);
            return false;
        }
    }
    table.count = static_cast<int32_t>(count);
    for (int32_t i = 0; i < table.count; ++i)
        if (table.images[i].entry != nullptr)
            table.images[i].handle = TPE_Register(table.images[i].entry);
    FreeTable(&s_Table);
    s_Table = table;
    return true;
}

bool EmbeddedImages_LoadChunk(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    // The result is ignored because false also stands for another version, which must not fail the
    // load; the hook then still runs, over the table already in place.
    EmbeddedImages_Load(&reader);
    if (reader.failed)
        return false;
    if (g_pEmbeddedImagesLoadedHook != nullptr)
        g_pEmbeddedImagesLoadedHook();
    return true;
}

void EmbeddedImages_Free()
{
    FreeTable(&s_Table);
}

int32_t EmbeddedImages_Count()
{
    return s_Table.count;
}

const EmbeddedImage* EmbeddedImage_Get(int32_t index)
{
    if (index < 0 || index >= s_Table.count)
        return nullptr;
    return &s_Table.images[index];
}

const EmbeddedImage* EmbeddedImage_Find(const char* pattern, bool partial)
{
    if (pattern == nullptr)
        return nullptr;
    for (int32_t i = 0; i < s_Table.count; ++i)
    {
        const char* name = s_Table.images[i].name;
        // Nameless records are skipped, since strstr and strcmp need a real string.
        if (name == nullptr)
            continue;
        if (partial ? strstr(name, pattern) != nullptr : strcmp(name, pattern) == 0)
            return &s_Table.images[i];
    }
    return nullptr;
}

// The TGIN chunk: {version, count, count x group offset}; a group record is
// six offsets {name, pages, sprites, skeleton sprites, fonts, tilesets} and
// each list is {count, count numbers}. Every offset and count is checked
// against the image before the table is replaced.
#include "Files/Graphics/TextureGroups.h"

#include <cstring>

#include "Files/Runner/GameDataFile.h"
#include "Platform/MemoryManager.h"

namespace
{

TextureGroupSpriteServices s_TextureGroupSpriteServices = {};

} // namespace

void TextureGroups_SetSpriteServices(const TextureGroupSpriteServices* services)
{
    s_TextureGroupSpriteServices = services != nullptr ? *services : TextureGroupSpriteServices{};
}

const TextureGroupSpriteServices& TextureGroups_SpriteServices()
{
    return s_TextureGroupSpriteServices;
}

namespace
{

constexpr uint32_t kVersionField = 0;
constexpr uint32_t kCountField = 4;
constexpr uint32_t kOffsetsStart = 8;
constexpr uint32_t kWordSize = 4;
constexpr int32_t kNoTexture = -1;

// Fields of a group record.
enum GroupField : uint32_t
{
    kGroupName,
    kGroupPages,
    kGroupSprites,
    kGroupSkeletons,
    kGroupFonts,
    kGroupTilesets,
    kGroupFieldCount
};
constexpr uint32_t kGroupRecordSize = kGroupFieldCount * kWordSize;

struct TextureGroupTable
{
    TextureGroup* groups;
    int32_t count;
};
TextureGroupTable s_Table = {};

void FreeTable(TextureGroupTable* table)
{
    for (int32_t i = 0; i < table->count; ++i)
        ZK_FREE(table->groups[i].textures);
    ZK_FREE(table->groups);
    *table = {};
}

uint32_t ReadWord(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// A list at a file offset: its numbers and their count. An offset of 0 is an
// empty list. False (reader failed) when the list does not lie in the image
// or its count does not fit a signed 32-bit count.
bool ReadList(GameDataReader* reader, uint32_t offset, const uint8_t** numbers, int32_t* count)
{
    *numbers = nullptr;
    *count = 0;
    if (offset == 0)
        return true;
    const uint32_t length = GameDataReader_U32At(reader, offset);
    if (reader->failed)
        return false;
    if (length > uint32_t(INT32_MAX) / kWordSize)
    {
        GameDataReader_Fail(reader, "texture group list count out of range");
        return false;
    }
    if (!GameDataReader_CheckAt(reader, offset + kWordSize, uint64_t(length) * kWordSize))
        return false;
    *numbers = length > 0 ? reader->image + offset + kWordSize : nullptr;
    *count = static_cast<int32_t>(length);
    return true;
}

int32_t AtlasPageCount(int32_t sprite)
{
    if (s_TextureGroupSpriteServices.atlasPageCount == nullptr)
        return 0;
    const int32_t pages = s_TextureGroupSpriteServices.atlasPageCount(sprite);
    return pages > 0 ? pages : 0;
}

// The texture ids: the page numbers first, then each skeleton sprite's atlas
// pages in list order.
bool BuildTextures(GameDataReader* reader, TextureGroup* group)
{
    int64_t total = group->pageCount;
    for (int32_t i = 0; i < group->skeletonCount; ++i)
        total += AtlasPageCount(TextureGroup_ListValue(group->skeletons, i));
    if (total > INT32_MAX)
    {
        GameDataReader_Fail(reader, "texture group has too many textures");
        return false;
    }
    group->textureCount = static_cast<int32_t>(total);
    if (total == 0)
        return true;
    group->textures = static_cast<int32_t*>(ZK_ALLOC(sizeof(int32_t) * size_t(total)));
    int32_t next = 0;
    for (int32_t i = 0; i < group->pageCount; ++i)
        group->textures[next++] = TextureGroup_ListValue(group->pages, i);
    for (int32_t i = 0; i < group->skeletonCount; ++i)
    {
        const int32_t sprite = TextureGroup_ListValue(group->skeletons, i);
        const int32_t pages = AtlasPageCount(sprite);
        for (int32_t page = 0; page < pages && next < group->textureCount; ++page)
            group->textures[next++] = s_TextureGroupSpriteServices.atlasPageTexture != nullptr
                                          ? s_TextureGroupSpriteServices.atlasPageTexture(sprite, page)
                                          : kNoTexture;
    }
    // A count that shrank between the two calls leaves no unset entries.
    while (next < group->textureCount)
        group->textures[next++] = kNoTexture;
    return true;
}

// A record offset of 0 gives a group without a name and with empty lists,
// so the indices of the groups after it stay as in the file.
bool ReadGroup(GameDataReader* reader, uint32_t recordOffset, TextureGroup* group)
{
    *group = {};
    if (recordOffset == 0)
        return true;
    if (!GameDataReader_CheckAt(reader, recordOffset, kGroupRecordSize))
        return false;
    uint32_t fields[kGroupFieldCount];
    for (uint32_t f = 0; f < kGroupFieldCount; ++f)
        fields[f] = GameDataReader_U32At(reader, recordOffset + f * kWordSize);
    group->name = GameDataReader_String(reader, fields[kGroupName]);
    const bool listsRead = ReadList(reader, fields[kGroupPages], &group->pages, &group->pageCount) &&
                           ReadList(reader, fields[kGroupSprites], &group->sprites, &group->spriteCount) &&
                           ReadList(reader, fields[kGroupSkeletons], &group->skeletons, &group->skeletonCount) &&
                           ReadList(reader, fields[kGroupFonts], &group->fonts, &group->fontCount) &&
                           ReadList(reader, fields[kGroupTilesets], &group->tilesets, &group->tilesetCount);
    if (!listsRead || reader->failed)
        return false;
    return BuildTextures(reader, group);
}

} // namespace

int32_t TextureGroup_ListValue(const uint8_t* list, int32_t index)
{
    return static_cast<int32_t>(ReadWord(list + size_t(index) * kWordSize));
}

bool TextureGroups_Load(GameDataReader* reader)
{
    const uint32_t version = GameDataReader_U32(reader, kVersionField);
    if (reader->failed || version > kTextureGroupsMaxVersion)
        return false;
    const uint32_t count = GameDataReader_U32(reader, kCountField);
    if (!GameDataReader_CheckCount(reader, kOffsetsStart, count, kWordSize))
        return false;
    TextureGroupTable table = {};
    if (count > 0)
        table.groups = static_cast<TextureGroup*>(ZK_ALLOC_ZEROED(sizeof(TextureGroup) * count));
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t recordOffset = GameDataReader_U32(reader, kOffsetsStart + i * kWordSize);
        const bool read = ReadGroup(reader, recordOffset, &table.groups[i]);
        table.count = static_cast<int32_t>(i + 1);
        if (!read)
        {
            FreeTable(&table);
            return false;
        }
    }
    FreeTable(&s_Table);
    s_Table = table;
    return true;
}

bool TextureGroups_LoadChunk(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    TextureGroups_Load(&reader);
    return !reader.failed;
}

// Recomputed from the page numbers in the image, so running it again (or
// after more pages exist) never maps an id as if it were a page number.
void TextureGroups_ResolvePages()
{
    const int32_t pageCount = GameData_TexturePageCount();
    for (int32_t g = 0; g < s_Table.count; ++g)
    {
        TextureGroup& group = s_Table.groups[g];
        for (int32_t i = 0; i < group.pageCount; ++i)
        {
            const int32_t page = TextureGroup_ListValue(group.pages, i);
            if (page >= 0 && page < pageCount)
                group.textures[i] = GameData_TexturePageId(page);
        }
    }
}

void TextureGroups_Free()
{
    FreeTable(&s_Table);
}

int32_t TextureGroups_Count()
{
    return s_Table.count;
}

const TextureGroup* TextureGroup_Get(int32_t index)
{
    if (index < 0 || index >= s_Table.count)
        return nullptr;
    return &s_Table.groups[index];
}

const TextureGroup* TextureGroup_FindByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (int32_t g = 0; g < s_Table.count; ++g)
        if (s_Table.groups[g].name != nullptr && strcmp(s_Table.groups[g].name, name) == 0)
            return &s_Table.groups[g];
    return nullptr;
}

const TextureGroup* TextureGroup_FindByTexture(int32_t textureId)
{
    for (int32_t g = 0; g < s_Table.count; ++g)
    {
        const TextureGroup& group = s_Table.groups[g];
        for (int32_t i = 0; i < group.textureCount; ++i)
            if (group.textures[i] == textureId)
                return &group;
    }
    return nullptr;
}

// Texture pages (TXTR) and the texture-page entries (TPAG) that refer to them.
// TPAG is only remembered when met; TXTR creates one texture per page and then
// rewrites every listed entry's page index, in the image, as that page's
// texture id, and registers each entry in the handle table.
#include <cstdint>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/EmbeddedImageTable.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Platform/MemoryManager.h"

namespace
{

GameDataTextureServices s_GameDataTextureServices = {};

} // namespace

void GameData_SetTextureServices(const GameDataTextureServices* services)
{
    s_GameDataTextureServices = services != nullptr ? *services : GameDataTextureServices{};
}

const GameDataTextureServices& GameData_TextureServices()
{
    return s_GameDataTextureServices;
}

namespace
{

constexpr uint32_t kCountSize = 4;
constexpr uint32_t kOffsetSize = 4;
constexpr uint32_t kRecordValue = 4;
constexpr uint32_t kRecordImageSize = 8;
constexpr uint32_t kRecordImageOffset = 12;
constexpr uint32_t kPageFlagMask = 0x1;
constexpr int32_t kNoTexture = -1;

struct TextureState
{
    GameDataChunk entries; // the TPAG chunk; length 0 when none was met
    int32_t* pageIds;      // texture id of each page
    int32_t pageCount;
};
TextureState s_Textures = {};

void StoreI16(uint8_t* at, int32_t value)
{
    const auto bits = static_cast<uint16_t>(value);
    at[0] = static_cast<uint8_t>(bits);
    at[1] = static_cast<uint8_t>(bits >> 8);
}

int32_t CreatePage(GameDataReader* reader, uint32_t recordOffset)
{
    if (!GameDataReader_CheckAt(reader, recordOffset, kTexturePageRecordSize))
        return kNoTexture;
    const uint32_t flags = GameDataReader_U32At(reader, recordOffset);
    const uint32_t value = GameDataReader_U32At(reader, recordOffset + kRecordValue);
    uint32_t size = GameDataReader_U32At(reader, recordOffset + kRecordImageSize);
    const uint32_t imageOffset = GameDataReader_U32At(reader, recordOffset + kRecordImageOffset);
    const uint8_t* data = nullptr;
    if (imageOffset == 0)
        size = 0;
    else if (!GameDataReader_CheckAt(reader, imageOffset, size))
        return kNoTexture;
    else
        data = reader->image + imageOffset;
    const int32_t id = s_GameDataTextureServices.createTexture(data, size, flags & kPageFlagMask);
    if (value != 0 && id >= 0 && s_GameDataTextureServices.setTextureValue != nullptr)
        s_GameDataTextureServices.setTextureValue(id, value);
    return id;
}

// Each listed entry's page index becomes its page's texture id. An entry
// offset of 0 names no entry. Without a TPAG chunk there is nothing to patch.
bool PatchEntries()
{
    if (s_Textures.entries.length == 0)
        return true;
    GameDataReader reader = GameDataReader_ForChunk(s_Textures.entries);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (!GameDataReader_CheckCount(&reader, kCountSize, count, kOffsetSize))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t entry = GameDataReader_U32(&reader, kCountSize + i * kOffsetSize);
        if (entry == 0)
            continue;
        if (!GameDataReader_CheckAt(&reader, entry, kTexturePageEntrySize))
            return false;
        uint8_t* record = GameDataReader_Patch(&reader, entry, kTexturePageEntrySize);
        const int32_t index = GameDataReader_I16At(&reader, entry + kTexturePageEntryPageOffset);
        if (index >= 0 && index < s_Textures.pageCount)
            StoreI16(record + kTexturePageEntryPageOffset, s_Textures.pageIds[index]);
        else
            g_pConsole->Output("what!!!!\n");
        // Scripts name entries only through their handles.
        TPE_Register(reinterpret_cast<TexturePageEntry*>(record));
    }
    return !reader.failed;
}

} // namespace

void GameData_RememberTexturePageEntries(const GameDataChunk& chunk)
{
    s_Textures.entries = chunk;
}

bool GameData_LoadTextures(const GameDataChunk& chunk)
{
    if (s_GameDataTextureServices.createTexture == nullptr)
    {
        g_pConsole->Output("chunk %s is not supported yet\n", chunk.tag);
        return true;
    }
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (!GameDataReader_CheckCount(&reader, kCountSize, count, kOffsetSize))
        return false;
    ZK_FREE(s_Textures.pageIds);
    s_Textures.pageIds = static_cast<int32_t*>(ZK_ALLOC(sizeof(int32_t) * (size_t(count) + 1)));
    s_Textures.pageCount = 0;
    for (uint32_t i = 0; i < count && !reader.failed; ++i)
    {
        const uint32_t record = GameDataReader_U32(&reader, kCountSize + i * kOffsetSize);
        const int32_t id = CreatePage(&reader, record);
        if (reader.failed)
            break;
        s_Textures.pageIds[s_Textures.pageCount++] = id;
    }
    if (reader.failed)
        return false;
    const bool patched = PatchEntries();
    TextureGroups_ResolvePages();
    return patched;
}

int32_t GameData_TexturePageCount()
{
    return s_Textures.pageCount;
}

int32_t GameData_TexturePageId(int32_t page)
{
    if (page < 0 || page >= s_Textures.pageCount)
        return kNoTexture;
    return s_Textures.pageIds[page];
}

void GameData_FreeTextures()
{
    ZK_FREE(s_Textures.pageIds);
    s_Textures = {};
    // The embedded images and texture groups name entries and pages of this
    // data; they go before the entries' handles do.
    EmbeddedImages_Free();
    TextureGroups_Free();
    // Every registered entry lies in the image (or belongs to a game that is
    // going): none of their handles may name anything any more.
    TPE_ResetTable();
}

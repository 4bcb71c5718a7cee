// CBackgroundImage: loading a BGND record, its texture and page entry, and
// what it frees.
#include <cstring>

#include "Files/Background/Background.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

namespace
{

// Manages what a background holds, namely its bitmap, texture and texture page entry, either taken
// from a game data record or built from the bitmap. LoadFromData borrows the page entry and the
// tile table from the reader's data, so that data must outlive their use; ownsPageEntry marks an
// entry allocated here, the only kind that is freed. CreateTexture has to run before
// MakeTexturePageEntry, because the entry stores the texture id. Bitmap work goes through
// s_Bitmaps, one table of function pointers shared by all backgrounds.
BackgroundBitmapServices s_Bitmaps = {};

// Joins two 32-bit reads with the low half first, so the words 1 and 2 give 0x0000000200000001.
uint64_t ReadU64At(GameDataReader* reader, uint32_t fileOffset)
{
    const uint64_t low = GameDataReader_U32At(reader, fileOffset);
    const uint64_t high = GameDataReader_U32At(reader, fileOffset + 4);
    return low | (high << 32);
}

int32_t ImageWidth(const CBitmap32* image)
{
    return s_Bitmaps.width != nullptr ? s_Bitmaps.width(image) : 0;
}

int32_t ImageHeight(const CBitmap32* image)
{
    return s_Bitmaps.height != nullptr ? s_Bitmaps.height(image) : 0;
}

// Forgets every handle scripts were given for an entry about to be freed.
void UnregisterEntry(const TexturePageEntry* entry)
{
    for (int64_t handle = TPE_HandleOf(entry); handle != kTextureValueNone; handle = TPE_HandleOf(entry))
        TPE_Unregister(handle);
}

} // namespace

const BackgroundBitmapServices& Background_BitmapServices()
{
    return s_Bitmaps;
}

// Copies the table, so the caller's struct need not stay alive. Null resets every function
// pointer, after which image sizes read as 0 and CreateTexture makes no texture.
void Background_SetBitmapServices(const BackgroundBitmapServices* services)
{
    s_Bitmaps = services != nullptr ? *services : BackgroundBitmapServices{};
}

CBackgroundImage::CBackgroundImage()
    : width(0), height(0), transparent(false), smooth(false), preload(false), texture(kNoTextureId), image(nullptr),
      pageEntry(nullptr), ownsPageEntry(false), tileWidth(0), tileHeight(0), tileBorderX(0), tileBorderY(0),
      tileColumns(0), framesPerTile(0), tileCount(0), frameTime(0), tileIds(nullptr)
{
}

CBackgroundImage::~CBackgroundImage()
{
    Clear();
}

// An entry borrowed from the game data is only forgotten here, since its memory belongs to that
// data.
void CBackgroundImage::FreePageEntry()
{
    if (ownsPageEntry && pageEntry != nullptr)
    {
        // This must come before the free, or a registered handle would still lead to released
        // memory.
        UnregisterEntry(pageEntry);
        ZK_FREE(pageEntry);
    }
    pageEntry = nullptr;
    ownsPageEntry = false;
}

// Runs from the destructor and at the start of LoadFromData, so a background can be loaded again
// without leaking its earlier texture or owned entry.
void CBackgroundImage::Clear()
{
    if (image != nullptr && s_Bitmaps.destroy != nullptr)
        s_Bitmaps.destroy(image);
    image = nullptr;
    FreePageEntry();
    FreeTexture();
    width = 0;
    height = 0;
    transparent = false;
    smooth = false;
    preload = false;
    tileWidth = 0;
    tileHeight = 0;
    tileBorderX = 0;
    tileBorderY = 0;
    tileColumns = 0;
}

// Reads in two stages: the plain record first, then the tileset part if the data and the record
// are new enough. After a false result, fields read before the failure keep their new values.
bool CBackgroundImage::LoadFromData(GameDataReader* reader, uint32_t record)
{
    Clear();
    if (!GameDataReader_CheckAt(reader, record, kBackgroundRecordPlainSize))
        return false;
    const uint32_t entry = GameDataReader_U32At(reader, record + kBackgroundRecordEntry);
    // An offset of zero means the record has no page entry; width and height then stay 0 from
    // Clear.
    if (entry != 0)
    {
        uint8_t* bytes = GameDataReader_Patch(reader, entry, sizeof(TexturePageEntry));
        if (bytes == nullptr)
            return false;
        pageEntry = reinterpret_cast<TexturePageEntry*>(bytes);
        width = pageEntry->frameWidth;
        height = pageEntry->frameHeight;
    }
    transparent = GameDataReader_U32At(reader, record + kBackgroundRecordTransparent) != 0;
    smooth = GameDataReader_U32At(reader, record + kBackgroundRecordSmooth) != 0;
    preload = GameDataReader_U32At(reader, record + kBackgroundRecordPreload) != 0;
    ownsPageEntry = false;

    const uint32_t version = GameDataReader_U32At(reader, record + kBackgroundRecordTilesetVersion);
    // Leaving here keeps the longer tileset part from being read out of a record that does not
    // have it.
    if (!GameData_IsMajorVersion2() || version <= kBackgroundTilesetVersionOld)
        return !reader->failed;
    if (!GameDataReader_CheckAt(reader, record, kBackgroundRecordTilesetSize))
        return false;
    const int32_t tiles = GameDataReader_I32At(reader, record + kBackgroundRecordTileCount);
    const int32_t frames = GameDataReader_I32At(reader, record + kBackgroundRecordFramesPerTile);
    // The tile-id table is read in place, so its whole length must lie in
    // the image; a negative count has no table.
    if (tiles < 0 || frames < 0)
    {
        GameDataReader_Fail(reader, "tileset with a negative tile or frame count");
        return false;
    }
    // Widened before multiplying, because 65536 tiles of 65536 frames would wrap to 0 in 32 bits
    // and pass the length check below.
    const uint64_t tableBytes = uint64_t(tiles) * uint64_t(frames) * kBackgroundTileIdSize;
    if (!GameDataReader_CheckAt(reader, record + kBackgroundRecordTileIds, tableBytes))
        return false;
    tileWidth = GameDataReader_I32At(reader, record + kBackgroundRecordTileWidth);
    tileHeight = GameDataReader_I32At(reader, record + kBackgroundRecordTileHeight);
    tileBorderX = GameDataReader_I32At(reader, record + kBackgroundRecordBorderX);
    tileBorderY = GameDataReader_I32At(reader, record + kBackgroundRecordBorderY);
    tileColumns = GameDataReader_I32At(reader, record + kBackgroundRecordColumns);
    framesPerTile = frames;
    tileCount = tiles;
    frameTime = static_cast<int64_t>(ReadU64At(reader, record + kBackgroundRecordFrameTime));
    tileIds = reader->image + record + kBackgroundRecordTileIds;
    return !reader->failed;
}

int64_t CBackgroundImage::TileIdCount() const
{
    // A count of zero makes GetTileId answer -1 for every index, so it does not touch a null
    // table.
    if (tileIds == nullptr || tileCount <= 0 || framesPerTile <= 0)
        return 0;
    return int64_t(tileCount) * framesPerTile;
}

int32_t CBackgroundImage::GetTileId(int32_t index) const
{
    if (index < 0 || index >= TileIdCount())
        return -1;
    uint32_t value = 0;
    const uint8_t* at = tileIds + size_t(index) * kBackgroundTileIdSize;
    // Built byte by byte, low byte first, so the table needs no alignment: the bytes 02 01 00 00
    // give 258.
    value = uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
    return static_cast<int32_t>(value);
}

void CBackgroundImage::FreeTexture()
{
    if (texture >= 0)
        Texture_Delete(texture);
    texture = kNoTextureId;
}

void CBackgroundImage::CreateTexture()
{
    // The old texture goes first, since overwriting its id would leak it.
    FreeTexture();
    if (image != nullptr && s_Bitmaps.createTexture != nullptr)
        texture = s_Bitmaps.createTexture(image);
    if (preload && texture >= 0)
        Texture_Preload(texture);
}

void CBackgroundImage::MakeTexturePageEntry()
{
    // An entry from the game data already describes where the image lies, so it is kept; only an
    // owned entry is rebuilt.
    if (pageEntry != nullptr && !ownsPageEntry)
        return;
    FreePageEntry();
    if (image == nullptr)
        return;
    auto* entry = static_cast<TexturePageEntry*>(ZK_ALLOC_ZEROED(sizeof(TexturePageEntry)));
    // The values are narrowed to 16 bits, so a width or height above 32767 does not fit.
    const auto w = static_cast<int16_t>(ImageWidth(image));
    const auto h = static_cast<int16_t>(ImageHeight(image));
    entry->width = w;
    entry->height = h;
    entry->drawnWidth = w;
    entry->drawnHeight = h;
    entry->frameWidth = w;
    entry->frameHeight = h;
    entry->texturePage = static_cast<int16_t>(texture);
    pageEntry = entry;
    ownsPageEntry = true;
}

// Gives the plain texture id without a page entry and a registration handle with one. The call may
// add a registration, so it is more than a read.
int64_t CBackgroundImage::GetTexture()
{
    if (pageEntry == nullptr)
        return texture;
    // Entries of the data are registered when their page is loaded; one that
    // is not (or no longer) gets its own registration so that the value
    // still names it.
    const int64_t handle = TPE_HandleOf(pageEntry);
    return handle != kTextureValueNone ? handle : TPE_Register(pageEntry);
}

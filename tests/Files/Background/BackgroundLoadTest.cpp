// The background table built from BGND chunks written by the game-data
// writer: names, flags, sizes from the page entry, tileset data and its
// version gates, lookups by index and name, texture values, corrupt offsets
// and counts, and the hooks the background module installs.
#include "Files/Background/Background.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Variables.h"
#include "Files/Room/Room.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Region, drawn size and frame size are all equal, so the entry describes an untrimmed, unscaled
// image and a background's size can be compared with the two arguments directly.
GameDataTexturePageEntry Entry(const std::string& name, int16_t frameWidth, int16_t frameHeight)
{
    GameDataTexturePageEntry entry;
    entry.name = name;
    entry.width = frameWidth;
    entry.height = frameHeight;
    entry.drawnWidth = frameWidth;
    entry.drawnHeight = frameHeight;
    entry.frameWidth = frameWidth;
    entry.frameHeight = frameHeight;
    return entry;
}

// The id list holds tileCount * framesPerTile = 3 * 2 = 6 values. The negative id shows that ids
// are read as signed, and the frame time needs more than 32 bits, so a reader that takes only half
// of it fails.
GameDataTileset Tileset()
{
    GameDataTileset tileset;
    tileset.tileWidth = 16;
    tileset.tileHeight = 8;
    tileset.borderX = 2;
    tileset.borderY = 1;
    tileset.columns = 3;
    tileset.framesPerTile = 2;
    tileset.tileCount = 3;
    tileset.frameTime = 0x123456789ll; // past 32 bits
    tileset.tileIds = {0, 1, 1, 2, 2, -7};
    return tileset;
}

// The entry name must be one of those Build adds, "a" or "b".
GameDataBackground Named(const std::string& name, const std::string& entry)
{
    GameDataBackground background;
    background.name = name;
    background.entry = entry;
    return background;
}

// Loading is split in two steps so that a test can damage the bytes in between: Build writes the
// image and runs the header pass, Reload reads the background chunk from whatever m_image then
// holds, and Load does both. The loaded table points into m_image, so the fixture clears the table
// before the image goes.
class BackgroundLoadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        GameHeader_Reset();
        Background_Clear();
        TPE_ResetTable();
    }

    void TearDown() override
    {
        // The table is cleared first, while the services its images need and the data bytes its
        // records point into are still in place.
        Background_Clear();
        Background_SetBitmapServices(nullptr);
        TPE_ResetTable();
        g_GameDataImage = {nullptr, 0};
        GameHeader_Reset();
        if (m_firstPassRan)
        {
            // The header's first pass registers the built-ins and picks the code layout.
            Builtin_FreeAll();
            Variable_SetByteCodeVersionFlag(false);
        }
    }

    // Writes the backgrounds with entries "a" (32 x 24) and "b" (7 x 5),
    // runs the header's first pass (for its major version) and keeps the
    // image; Reload then loads its BGND chunk.
    void Build(const GameDataBackgrounds& backgrounds, uint32_t majorVersion = 2)
    {
        CGameDataWriter writer;
        GameDataHeader header;
        header.majorVersion = majorVersion;
        writer.SetHeader(header);
        // The page carries no PNG bytes: these tests read only the entries and never load a page
        // texture.
        writer.AddTexturePage({0, 0, {}});
        writer.AddTexturePageEntry(Entry("a", 32, 24));
        writer.AddTexturePageEntry(Entry("b", 7, 5));
        writer.SetBackgrounds(backgrounds);
        m_image = writer.Build();
        m_bgnd = writer.ChunkOffset("BGND");
        m_entryA = writer.TexturePageEntryOffset("a");
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        const uint32_t gen8 = writer.ChunkOffset("GEN8");
        // The chunk is described by hand in place of a file walk: the head holds the tag and, 4
        // bytes in, the length, and the data follows the head.
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, "GEN8", 4);
        chunk.dataOffset = gen8 + kGameDataChunkHead;
        chunk.length = Word(gen8 + 4);
        // Set before the pass runs, so that TearDown undoes its registrations even when the pass
        // fails.
        m_firstPassRan = true;
        ASSERT_TRUE(GameHeader_FirstPass(chunk));
    }

    // The length is read from m_image on each call, so changes made with PutWord take effect. It
    // may be called again without clearing the table first.
    bool Reload()
    {
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, "BGND", 4);
        chunk.dataOffset = m_bgnd + kGameDataChunkHead;
        chunk.length = Word(m_bgnd + 4);
        return Background_LoadAll(chunk);
    }

    bool Load(const GameDataBackgrounds& backgrounds, uint32_t majorVersion = 2)
    {
        Build(backgrounds, majorVersion);
        // A failed ASSERT inside Build only returns from Build, so the failure has to be asked for
        // here before going on to load.
        return !HasFatalFailure() && Reload();
    }

    // Assembles a little-endian word from the highest byte down: the bytes 78 56 34 12 give
    // 0x12345678. Using at() turns a wrong offset into an exception instead of a read outside the
    // image.
    uint32_t Word(uint32_t at) const
    {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | m_image.at(at + uint32_t(i));
        return value;
    }
    // The inverse of Word, lowest byte first. It changes bytes in place and never resizes the
    // image, so pointers into it stay valid.
    void PutWord(uint32_t at, uint32_t value)
    {
        for (uint32_t i = 0; i < 4; ++i)
            m_image.at(at + i) = uint8_t(value >> (8 * i));
    }
    // File offset of record i.
    uint32_t Record(uint32_t i) const { return Word(m_bgnd + kGameDataChunkHead + 4 + 4 * i); }

    // Loaded backgrounds use their page entries and tile ids directly from these bytes, so the
    // vector must not reallocate while the table is filled.
    std::vector<uint8_t> m_image;
    uint32_t m_bgnd = 0;
    uint32_t m_entryA = 0;
    bool m_firstPassRan = false;
};

TEST_F(BackgroundLoadTest, RecordsRoundTripWithTheirTilesetAndLeaveHoles)
{
    GameDataBackground first = Named("bg_sky", "a");
    first.transparent = true;
    first.preload = true;
    first.tileset = Tileset();
    GameDataBackground third = Named("bg_sea", "b");
    third.smooth = true;
    // The empty optional in the middle becomes a hole: it keeps its index, so "bg_sea" stays at 2.
    ASSERT_TRUE(Load({first, std::nullopt, third}));

    ASSERT_EQ(Background_Count(), 3);
    CBackgroundImage* sky = Background_Get(0);
    ASSERT_NE(sky, nullptr);
    EXPECT_STREQ(Background_GetName(0), "bg_sky");
    EXPECT_EQ(sky->GetWidth(), 32) << "the frame size of the entry";
    EXPECT_EQ(sky->GetHeight(), 24);
    EXPECT_TRUE(sky->GetTransparent());
    EXPECT_FALSE(sky->GetSmooth());
    EXPECT_TRUE(sky->GetPreload());
    EXPECT_EQ(sky->pageEntry, reinterpret_cast<TexturePageEntry*>(m_image.data() + m_entryA)) << "used in place";
    EXPECT_FALSE(sky->ownsPageEntry);
    EXPECT_EQ(sky->texture, -1);
    EXPECT_EQ(sky->image, nullptr);
    EXPECT_EQ(sky->tileWidth, 16);
    EXPECT_EQ(sky->tileHeight, 8);
    EXPECT_EQ(sky->tileBorderX, 2);
    EXPECT_EQ(sky->tileBorderY, 1);
    EXPECT_EQ(sky->tileColumns, 3);
    EXPECT_EQ(sky->framesPerTile, 2);
    EXPECT_EQ(sky->tileCount, 3);
    EXPECT_EQ(sky->frameTime, 0x123456789ll);
    EXPECT_EQ(sky->tileIds, m_image.data() + Record(0) + kBackgroundRecordTileIds) << "used in place";
    // Three tiles of two frames each give six ids; index 6 is thus the first one outside and reads
    // as -1, like a negative index.
    ASSERT_EQ(sky->TileIdCount(), 6);
    const int32_t ids[] = {0, 1, 1, 2, 2, -7};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(sky->GetTileId(i), ids[i]) << i;
    EXPECT_EQ(sky->GetTileId(6), -1);
    EXPECT_EQ(sky->GetTileId(-1), -1);

    // A hole counts towards Background_Count but is not valid, so a loop over the table has to
    // expect null.
    EXPECT_FALSE(Background_IsValid(1));
    EXPECT_EQ(Background_Get(1), nullptr);
    EXPECT_STREQ(Background_GetName(1), "<undefined>");

    CBackgroundImage* sea = Background_Get(2);
    ASSERT_NE(sea, nullptr);
    EXPECT_STREQ(Background_GetName(2), "bg_sea");
    EXPECT_EQ(sea->GetWidth(), 7);
    EXPECT_TRUE(sea->GetSmooth());
    EXPECT_EQ(sea->tileCount, 0) << "no tileset block written";
    EXPECT_EQ(sea->TileIdCount(), 0);
}

TEST_F(BackgroundLoadTest, LookupsOutsideTheTableAndByName)
{
    // Four slots with a hole at 1 and one name used twice, so the lookups below meet both a
    // duplicate and an empty slot. Index 4 is the first one past the end.
    ASSERT_TRUE(Load({Named("bg_sky", "a"), std::nullopt, Named("bg_sea", "b"), Named("bg_sky", "b")}));
    for (int32_t index : {-1, 4, 1000, INT32_MIN})
    {
        EXPECT_EQ(Background_Get(index), nullptr) << index;
        EXPECT_FALSE(Background_IsValid(index)) << index;
        EXPECT_STREQ(Background_GetName(index), "<undefined>") << index;
    }
    EXPECT_EQ(Background_Find("bg_sky"), 0) << "the first of two with that name";
    EXPECT_EQ(Background_Find("bg_sea"), 2);
    EXPECT_EQ(Background_Find("BG_SEA"), -1) << "names compare case-sensitively";
    EXPECT_EQ(Background_Find("bg_se"), -1);
    // The hole must not answer to the empty name. Only a record that was really written without a
    // name does, as a later test shows.
    EXPECT_EQ(Background_Find(""), -1);
    EXPECT_EQ(Background_Find(nullptr), -1);
}

TEST_F(BackgroundLoadTest, AnEmptyChunkGivesAnEmptyTable)
{
    ASSERT_TRUE(Load({}));
    EXPECT_EQ(Background_Count(), 0);
    EXPECT_EQ(Background_Get(0), nullptr);
    EXPECT_EQ(Background_Find("anything"), -1);
    // Both calls must cope with a table that has no slots.
    Background_InitTextures();
    Background_FreeTextures();
}

TEST_F(BackgroundLoadTest, ARecordWithoutEntryHasNoSizeTextureOrEntry)
{
    GameDataBackground bare;
    bare.name = "bare";
    ASSERT_TRUE(Load({bare}));
    CBackgroundImage* background = Background_Get(0);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetWidth(), 0);
    EXPECT_EQ(background->GetHeight(), 0);
    EXPECT_EQ(background->pageEntry, nullptr);
    // The texture step must not invent an entry or a texture for a record that has neither.
    Background_InitTextures();
    EXPECT_EQ(background->pageEntry, nullptr);
    EXPECT_EQ(background->texture, -1);
    EXPECT_EQ(background->GetTexture(), -1) << "the texture id, none";
    EXPECT_FALSE(background->Draw(0, 0));
    EXPECT_FALSE(background->DrawStretched(0xFFFFFF, 0, 0, 10, 10, 1)) << "a background of no size";
}

TEST_F(BackgroundLoadTest, ARecordWithoutNameGetsTheEmptyName)
{
    GameDataBackground unnamed;
    unnamed.entry = "a";
    ASSERT_TRUE(Load({unnamed}));
    ASSERT_TRUE(Background_IsValid(0));
    EXPECT_STREQ(Background_GetName(0), "");
    EXPECT_EQ(Background_Find(""), 0);
}

// The tileset members are read only for a tileset version above 1 in data
// whose header version field is above 1.
struct VersionCase
{
    uint32_t majorVersion;
    uint32_t tilesetVersion;
    bool read;
};

// Joins the loading fixture with a parameter, so each version pair gets its own fresh table.
class BackgroundVersionTest : public BackgroundLoadTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(BackgroundVersionTest, TilesetMembersFollowBothVersions)
{
    GameDataBackground background = Named("tiles", "a");
    background.tilesetVersion = GetParam().tilesetVersion;
    // The tileset is handed to the writer in every case, so the zeros expected below come from the
    // version check and not from a test that left the values out.
    background.tileset = Tileset();
    ASSERT_TRUE(Load({background}, GetParam().majorVersion));
    const CBackgroundImage* loaded = Background_Get(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetWidth(), 32) << "the entry is read either way";
    if (GetParam().read)
    {
        EXPECT_EQ(loaded->tileWidth, 16);
        EXPECT_EQ(loaded->tileColumns, 3);
        EXPECT_EQ(loaded->tileCount, 3);
        EXPECT_EQ(loaded->GetTileId(3), 2);
        return;
    }
    // When either version is too low, the members must keep their zero defaults, and with no tile
    // table even id 0 reads as -1.
    for (int32_t member : {loaded->tileWidth, loaded->tileHeight, loaded->tileBorderX, loaded->tileBorderY,
                           loaded->tileColumns, loaded->framesPerTile, loaded->tileCount})
        EXPECT_EQ(member, 0);
    EXPECT_EQ(loaded->frameTime, 0);
    EXPECT_EQ(loaded->tileIds, nullptr);
    EXPECT_EQ(loaded->GetTileId(0), -1);
}

// Only the pairs with both numbers above 1 are read. Version 7 shows that the check is a lower
// bound and not a match with 2.
INSTANTIATE_TEST_SUITE_P(Versions, BackgroundVersionTest,
                         ::testing::Values(VersionCase{2, 2, true}, VersionCase{2, 7, true}, VersionCase{1, 2, false},
                                           VersionCase{2, 1, false}, VersionCase{2, 0, false},
                                           VersionCase{1, 1, false}));

// Corrupt offsets and counts fail the load instead of reading outside the image.
enum class Corruption
{
    CountPastChunk,
    RecordPastImage,
    EntryPastImage,
    NamePastImage,
    NegativeTileCount,
    NegativeFrames,
    TileTablePastImage,
    RecordCutAtTileset,
};

// Each case damages one value in an otherwise good image and expects the load to report failure.
class BackgroundCorruptTest : public BackgroundLoadTest, public ::testing::WithParamInterface<Corruption>
{
};

TEST_P(BackgroundCorruptTest, FailsTheLoadWithoutReadingOutside)
{
    // The damage goes into the second record, so in most cases the loader has already handled a
    // good one when it meets the fault.
    GameDataBackground first = Named("first", "b");
    GameDataBackground tiles = Named("tiles", "a");
    tiles.tileset = Tileset();
    Build({first, tiles});
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t size = uint32_t(m_image.size());
    const uint32_t record = Record(1);
    switch (GetParam())
    {
    case Corruption::CountPastChunk:
        // The count is the first word of the chunk. At 4 bytes per offset this one needs
        // 0x100000000 bytes, which wraps to 0 in 32 bits, so a bounds check on a 32-bit product
        // would let it through.
        PutWord(m_bgnd + kGameDataChunkHead, 0x40000000u);
        break;
    case Corruption::RecordPastImage:
        // The offset list follows the count, so record 0 is at +4 and record 1 at +8. The new
        // offset lies inside the image, but the 8 bytes left there are too few for a record.
        PutWord(m_bgnd + kGameDataChunkHead + 8, size - 8);
        break;
    case Corruption::EntryPastImage:
        // The entry starts inside the image and runs past its end, so checking only the start
        // would not be enough.
        PutWord(record + kBackgroundRecordEntry, size - 10);
        break;
    case Corruption::NamePastImage:
        PutWord(record + kBackgroundRecordName, size + 100);
        break;
    case Corruption::NegativeTileCount:
        PutWord(record + kBackgroundRecordTileCount, uint32_t(-3));
        break;
    case Corruption::NegativeFrames:
        PutWord(record + kBackgroundRecordFramesPerTile, 0x80000000u);
        break;
    case Corruption::TileTablePastImage:
        // Multiplied by the two frames per tile this gives 4294967294, which is -2 as a signed
        // 32-bit number; the size has to be worked out in a wider type to be seen as too large.
        PutWord(record + kBackgroundRecordTileCount, 0x7FFFFFFF);
        break;
    case Corruption::RecordCutAtTileset:
        // The second record moved so that its tileset block would pass the end.
        PutWord(m_bgnd + kGameDataChunkHead + 8, size - kBackgroundRecordPlainSize);
        for (uint32_t i = 0; i < kBackgroundRecordPlainSize; i += 4)
            PutWord(size - kBackgroundRecordPlainSize + i, Word(record + i));
        PutWord(size - kBackgroundRecordPlainSize + kBackgroundRecordName, 0);
        break;
    }
    EXPECT_FALSE(Reload());
    // What was loaded before the fault stays a sound table.
    EXPECT_EQ(Background_Count(), GetParam() == Corruption::CountPastChunk ? 0 : 2);
    // Once the count is accepted the table has its two slots, and the one whose record failed
    // stays empty. A rejected count leaves no slots at all.
    EXPECT_EQ(Background_Get(1), nullptr);
    Background_Clear();
    EXPECT_EQ(Background_Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackgroundCorruptTest,
                         ::testing::Values(Corruption::CountPastChunk, Corruption::RecordPastImage,
                                           Corruption::EntryPastImage, Corruption::NamePastImage,
                                           Corruption::NegativeTileCount, Corruption::NegativeFrames,
                                           Corruption::TileTablePastImage, Corruption::RecordCutAtTileset));

TEST_F(BackgroundLoadTest, ADataBackgroundsTextureIsItsEntrysHandle)
{
    ASSERT_TRUE(Load({Named("sky", "a")}));
    CBackgroundImage* sky = Background_Get(0);
    ASSERT_NE(sky, nullptr);
    Background_InitTextures();
    EXPECT_EQ(sky->pageEntry, reinterpret_cast<TexturePageEntry*>(m_image.data() + m_entryA)) << "kept";
    EXPECT_EQ(sky->texture, -1);
    const int64_t value = sky->GetTexture();
    EXPECT_GE(value, kTPEHandleBase) << "a handle, never an address";
    EXPECT_LE(value, kTPEHandleLimit);
    EXPECT_EQ(TPE_FromHandle(value), sky->pageEntry);
    EXPECT_EQ(sky->GetTexture(), value) << "the same handle each time";
    const int64_t registered = TPE_Register(sky->pageEntry);
    // The entry was registered again just before, so one registration still stands after the first
    // handle is withdrawn, and GetTexture must return that one.
    TPE_Unregister(value);
    EXPECT_EQ(sky->GetTexture(), registered) << "the entry's live registration";
}

// ---- Backgrounds with a run-time image --------------------------------------------------------

// A stand-in for the run-time bitmap: the background only hands the pointer
// to the services.
struct FakeBitmap
{
    // Pointers to this struct are cast to the real bitmap type, which works only as long as
    // nothing but the fake services looks behind them. The last field counts destructions instead
    // of freeing anything.
    int32_t width;
    int32_t height;
    int destroyed;
};
constexpr int32_t kFakeTextureId = 987654; // outside any texture table: deleting it is ignored
// Global because the service functions capture nothing; a test that reads it has to reset it
// first.
int g_TexturesMade = 0;

// In order: make a texture, give the width, give the height, destroy. The first uses the comma
// operator to count the call and then return the fixed id.
const BackgroundBitmapServices kFakeBitmaps = {
    [](const CBitmap32*) { return ++g_TexturesMade, kFakeTextureId; },
    [](const CBitmap32* image) { return reinterpret_cast<const FakeBitmap*>(image)->width; },
    [](const CBitmap32* image) { return reinterpret_cast<const FakeBitmap*>(image)->height; },
    [](CBitmap32* image) { ++reinterpret_cast<FakeBitmap*>(image)->destroyed; },
};

TEST_F(BackgroundLoadTest, AnImageGetsATextureAndAnOwnedEntryThatDieWithIt)
{
    Background_SetBitmapServices(&kFakeBitmaps);
    g_TexturesMade = 0;
    FakeBitmap bitmap = {40, 30, 0};
    // Created outside the table, so the test has to delete it itself.
    auto* background = new CBackgroundImage();
    background->image = reinterpret_cast<CBitmap32*>(&bitmap);
    // The texture comes before the entry, because the entry stores the texture's id in its page
    // field.
    background->CreateTexture();
    EXPECT_EQ(background->texture, kFakeTextureId);
    background->MakeTexturePageEntry();
    ASSERT_NE(background->pageEntry, nullptr);
    EXPECT_TRUE(background->ownsPageEntry);
    const TexturePageEntry& entry = *background->pageEntry;
    EXPECT_EQ(entry.x, 0);
    EXPECT_EQ(entry.xOffset, 0);
    EXPECT_EQ(entry.width, 40);
    EXPECT_EQ(entry.height, 30);
    EXPECT_EQ(entry.drawnWidth, 40);
    EXPECT_EQ(entry.frameHeight, 30);
    // The field has 16 bits, so only the low part of the id is kept: 987654 is 15 * 65536 + 4614,
    // and 4614 is stored.
    EXPECT_EQ(entry.texturePage, int16_t(kFakeTextureId & 0xFFFF)) << "the page field holds the texture id";
    const int64_t value = background->GetTexture();
    EXPECT_EQ(TPE_FromHandle(value), background->pageEntry);

    // Making the entry again replaces it; the old handle names nothing.
    background->MakeTexturePageEntry();
    EXPECT_EQ(TPE_FromHandle(value), nullptr);
    const int64_t second = background->GetTexture();
    // The new entry must not reuse the old handle, or a caller still holding it would reach an
    // entry it never asked for.
    EXPECT_NE(second, value);

    // Clear gives up the image, the entry and the texture together and resets the fields, so the
    // delete below finds nothing left to free.
    background->Clear();
    EXPECT_EQ(bitmap.destroyed, 1);
    EXPECT_EQ(background->image, nullptr);
    EXPECT_EQ(background->pageEntry, nullptr);
    EXPECT_EQ(background->texture, -1);
    EXPECT_EQ(TPE_FromHandle(second), nullptr) << "the freed entry's handle is dead";
    EXPECT_EQ(background->GetTexture(), -1);
    delete background;
    // Making the entry twice did not make a second texture.
    EXPECT_EQ(g_TexturesMade, 1);
}

TEST_F(BackgroundLoadTest, WithoutBitmapServicesAnImageMakesNoTexture)
{
    FakeBitmap bitmap = {40, 30, 0};
    CBackgroundImage background;
    background.image = reinterpret_cast<CBitmap32*>(&bitmap);
    background.CreateTexture();
    EXPECT_EQ(background.texture, -1);
    // The bitmap lives on the stack and belongs to the test, so it is taken back before the
    // background's destructor runs.
    background.image = nullptr;
}

// ---- The table's life -----------------------------------------------------------------------------

TEST_F(BackgroundLoadTest, DeleteAllKeepsTheNamesUntilClear)
{
    ASSERT_TRUE(Load({Named("sky", "a"), Named("sea", "b")}));
    // Deletes the backgrounds but keeps the slots and their names. Find must still report -1, so a
    // remaining name alone does not count as a match, and the two texture calls below must skip
    // the empty slots.
    Background_DeleteAll();
    EXPECT_EQ(Background_Get(0), nullptr);
    EXPECT_FALSE(Background_IsValid(1));
    EXPECT_EQ(Background_Find("sky"), -1);
    Background_FreeTextures();
    Background_InitTextures();
    // Clear frees the names the deletion left (the leak checker sees them otherwise).
    Background_Clear();
    EXPECT_EQ(Background_Count(), 0);
}

TEST_F(BackgroundLoadTest, ASecondChunkReplacesTheTable)
{
    ASSERT_TRUE(Load({Named("sky", "a"), Named("sea", "b")}));
    // Loaded again without a clear in between: the count stays 2 and does not grow to 4, and the
    // indices are the same as before.
    ASSERT_TRUE(Reload());
    EXPECT_EQ(Background_Count(), 2);
    EXPECT_EQ(Background_Find("sea"), 1);
}

TEST_F(BackgroundLoadTest, TheWiringSetsTheResetAndTheRoomSizeHook)
{
    // Both service tables are global, so copies are taken before the wiring overwrites them and
    // put back at the end for the tests that follow.
    const GameDataTableServices savedTables = GameData_TableServices();
    const RoomServices savedRooms = Room_Services();
    Wire_GameDataTableServices();
    Wire_RoomServices();
    EXPECT_EQ(GameData_TableServices().resetBackgrounds, &Background_Clear);
    ASSERT_EQ(Room_Services().backgroundSize, &Background_Size);

    // The hole at index 0 and the index 2 past the end must both make the size hook return false;
    // only index 1 has a size, the 32 x 24 frame of entry "a".
    ASSERT_TRUE(Load({std::nullopt, Named("sky", "a")}));
    int32_t width = -1;
    int32_t height = -1;
    EXPECT_TRUE(Room_Services().backgroundSize(1, &width, &height));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 24);
    EXPECT_FALSE(Room_Services().backgroundSize(0, &width, &height));
    EXPECT_FALSE(Room_Services().backgroundSize(2, &width, &height));

    GameData_SetTableServices(&savedTables);
    Room_SetServices(&savedRooms);
}

} // namespace

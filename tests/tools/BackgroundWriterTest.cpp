// The writer's BGND chunk: the slot table, the record words, the tileset block
// with its 64-bit frame time and tile ids, the default tileset versions, and
// the mistakes that fail the build.
#include <gtest/gtest.h>

#include "tests/tools/WriterTestUtil.h"
#include "tools/gamedata/GameDataBackgroundEncode.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// ChunkOffset leads to the chunk's head; the data that the tests read starts this many bytes
// later.
constexpr uint32_t kChunkHead = 8;

// Gives each test a fresh writer with one texture page and one entry, "tiles", the only entry name
// a record here can refer to. Build keeps the image in m_image, and the offsets that the tests
// follow count from that image's start.
class BackgroundWriterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_writer.AddTexturePage({0, 0, {}});
        GameDataTexturePageEntry entry;
        entry.name = "tiles";
        entry.frameWidth = 64;
        m_writer.AddTexturePageEntry(entry);
    }

    // Builds and returns the BGND data offset.
    uint32_t Build(const GameDataBackgrounds& backgrounds)
    {
        m_writer.SetBackgrounds(backgrounds);
        m_image = m_writer.Build();
        return m_writer.ChunkOffset("BGND") + kChunkHead;
    }

    // Returns the text of the writer's error, or "" when the build succeeds, in which case a
    // test's search for a message fails.
    std::string BuildError(const GameDataBackgrounds& backgrounds)
    {
        m_writer.SetBackgrounds(backgrounds);
        try
        {
            m_writer.Build();
        }
        catch (const GameDataWriterError& error)
        {
            return error.what();
        }
        return "";
    }

    CGameDataWriter m_writer;
    std::vector<uint8_t> m_image;
};

TEST_F(BackgroundWriterTest, RecordsFollowTheSlotTableWithTheirTilesets)
{
    GameDataBackground tiles;
    tiles.name = "ts_ground";
    tiles.transparent = true;
    tiles.preload = true;
    tiles.entry = "tiles";
    GameDataTileset tileset;
    tileset.tileWidth = 16;
    tileset.tileHeight = 12;
    tileset.borderX = 2;
    tileset.borderY = 3;
    tileset.columns = 4;
    tileset.framesPerTile = 2;
    tileset.tileCount = 2;
    // In two's complement this is 0xFFFFFFFEFFFFFFFF. Its halves differ, so swapped words or a
    // value cut to 32 bits would show in the checks below.
    tileset.frameTime = -0x100000001ll;
    // Two tiles of two frames each need 2 x 2 = 4 ids; any other count fails the build.
    tileset.tileIds = {5, 6, 7, -1};
    tiles.tileset = tileset;
    GameDataBackground plain;
    plain.smooth = true;

    // The empty slot sits between two records to show that it keeps its place in the table but
    // takes no space among the records.
    const uint32_t data = Build({tiles, std::nullopt, plain});
    // The data starts with the slot count, followed by one offset per slot at +4, +8 and +12. The
    // first record can therefore start at +16.
    ASSERT_EQ(ImageU32(m_image, data), 3u);
    EXPECT_EQ(ImageU32(m_image, data + 8), 0u) << "an empty slot";
    const uint32_t first = ImageU32(m_image, data + 4);
    const uint32_t third = ImageU32(m_image, data + 12);
    EXPECT_EQ(first, data + 16) << "records follow the table";
    EXPECT_EQ(first % 4, 0u);
    EXPECT_EQ(ImageText(m_image, ImageU32(m_image, first)), "ts_ground");
    EXPECT_EQ(ImageU32(m_image, first + 4), 1u);
    EXPECT_EQ(ImageU32(m_image, first + 8), 0u);
    EXPECT_EQ(ImageU32(m_image, first + 12), 1u);
    EXPECT_EQ(ImageU32(m_image, first + 16), m_writer.TexturePageEntryOffset("tiles"));
    // The test gave no version: a record with a tileset gets this one, and the plain record below
    // gets kGameDataBackgroundNoTileset.
    EXPECT_EQ(ImageU32(m_image, first + 20), kGameDataBackgroundTilesetVersion);
    // The words follow the order tile width and height, borders, columns, frames per tile and tile
    // count, then a 0 that the test never set. Eight words from +24 end at +56, where the frame
    // time begins.
    const int32_t block[] = {16, 12, 2, 3, 4, 2, 2, 0};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(ImageI32(m_image, first + 24 + 4 * i), block[i]) << "tileset word " << i;
    EXPECT_EQ(ImageU32(m_image, first + 56), 0xFFFFFFFFu) << "frame time, low word";
    EXPECT_EQ(ImageU32(m_image, first + 60), 0xFFFFFFFEu) << "frame time, high word";
    const int32_t ids[] = {5, 6, 7, -1};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(ImageI32(m_image, first + kGameDataBackgroundTilesetRecordSize + 4 * i), ids[i]);

    // The four ids take 16 bytes after the fixed part, and the next record follows directly.
    EXPECT_EQ(third, first + kGameDataBackgroundTilesetRecordSize + 16);
    EXPECT_EQ(ImageU32(m_image, third), 0u) << "no name";
    EXPECT_EQ(ImageU32(m_image, third + 8), 1u);
    EXPECT_EQ(ImageU32(m_image, third + 16), 0u) << "no entry";
    EXPECT_EQ(ImageU32(m_image, third + 20), kGameDataBackgroundNoTileset);
}

TEST_F(BackgroundWriterTest, AGivenTilesetVersionIsWrittenAsIs)
{
    GameDataBackground background;
    background.tilesetVersion = 1;
    background.tileset = GameDataTileset();
    const uint32_t data = Build({background});
    // The slot at data + 4 holds the record's offset, and the version is the word at +20 in that
    // record.
    EXPECT_EQ(ImageU32(m_image, ImageU32(m_image, data + 4) + 20), 1u);
}

// One build gets three faulty records and its single error must mention each of them, so the
// writer may not stop at the first mistake.
TEST_F(BackgroundWriterTest, MistakesFailTheBuildNamingTheRecord)
{
    GameDataBackground unknownEntry;
    unknownEntry.entry = "missing";
    GameDataBackground wrongLength;
    wrongLength.tileset = GameDataTileset();
    // The frames per tile keep their default, so the message's expected 3 is the tile count times
    // one frame, against the two ids given.
    wrongLength.tileset->tileCount = 3;
    wrongLength.tileset->tileIds = {1, 2};
    GameDataBackground negative;
    negative.tileset = GameDataTileset();
    negative.tileset->framesPerTile = -1;
    const std::string error = BuildError({unknownEntry, wrongLength, negative});
    EXPECT_NE(error.find("BGND record 0 refers to texture-page entry \"missing\""), std::string::npos) << error;
    EXPECT_NE(error.find("BGND record 1: 2 tile ids, but tile count x frames per tile is 3"), std::string::npos)
        << error;
    EXPECT_NE(error.find("BGND record 2: the tile count and frames per tile must not be negative"), std::string::npos)
        << error;
}

} // namespace

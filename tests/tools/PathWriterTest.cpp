// The writer's PATH chunk: the slot table, the record words and the points,
// and the same paths read back by the runner's loader.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Path/Path.h"
#include "Files/Runner/GameData.h"
#include "tests/tools/WriterTestUtil.h"
#include "tools/gamedata/GameDataPathEncode.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Four bytes of tag and four of length stand before a chunk's data.
constexpr uint32_t kChunkHead = 8;

// Three slots: a path with its fields set, an empty slot, and a path with nothing but one point,
// which shows the defaults.
GameDataPaths TwoPaths()
{
    GameDataPath walk;
    walk.name = "pth_walk";
    walk.kind = 1;
    walk.closed = true;
    walk.precision = 3;
    walk.points = {{1.5f, -2.0f, 100.0f}, {40.0f, 8.25f, 25.0f}};
    GameDataPath unnamed;
    unnamed.points = {{7.0f, 9.0f, 100.0f}};
    return {walk, std::nullopt, unnamed};
}

TEST(PathWriter, RecordsFollowTheSlotTableWithTheirPoints)
{
    CGameDataWriter writer;
    writer.SetPaths(TwoPaths());
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t data = writer.ChunkOffset("PATH") + kChunkHead;
    ASSERT_EQ(ImageU32(image, data), 3u);
    EXPECT_EQ(ImageU32(image, data + 8), 0u) << "an empty slot";
    const uint32_t first = ImageU32(image, data + 4);
    const uint32_t third = ImageU32(image, data + 12);
    // The table is the count and three offsets, 4 + 3 * 4 = 16 bytes.
    EXPECT_EQ(first, data + 16) << "records follow the table";
    // The empty slot takes no room, so the third record starts where the first path's two points
    // end.
    EXPECT_EQ(third, first + kGameDataPathRecordSize + 2 * kGameDataPathPointSize);

    EXPECT_EQ(ImageText(image, ImageU32(image, first)), "pth_walk");
    EXPECT_EQ(ImageI32(image, first + 4), 1);
    EXPECT_EQ(ImageI32(image, first + 8), 1);
    EXPECT_EQ(ImageI32(image, first + 12), 3);
    EXPECT_EQ(ImageI32(image, first + 16), 2);
    // The points come straight after the record, three floats each: x, y and speed. The second one
    // starts 12 bytes on.
    const uint32_t points = first + kGameDataPathRecordSize;
    EXPECT_EQ(ImageF32(image, points), 1.5f);
    EXPECT_EQ(ImageF32(image, points + 4), -2.0f);
    EXPECT_EQ(ImageF32(image, points + 8), 100.0f);
    EXPECT_EQ(ImageF32(image, points + 12), 40.0f);
    EXPECT_EQ(ImageF32(image, points + 16), 8.25f);
    EXPECT_EQ(ImageF32(image, points + 20), 25.0f);

    EXPECT_EQ(ImageU32(image, third), 0u) << "no name: offset 0";
    EXPECT_EQ(ImageI32(image, third + 8), 0) << "open";
    EXPECT_EQ(ImageI32(image, third + 12), 4) << "the default precision";
}

TEST(PathWriter, TheRunnerReadsBackWhatWasWritten)
{
    CGameDataWriter writer;
    writer.SetPaths(TwoPaths());
    std::vector<uint8_t> image = writer.Build();
    const uint32_t at = writer.ChunkOffset("PATH");
    // Path_Load is handed just a chunk of offsets, so the image they count from has to be set
    // first.
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    GameDataChunk chunk = {};
    std::memcpy(chunk.tag, "PATH", 4);
    chunk.dataOffset = at + kChunkHead;
    chunk.length = ImageU32(image, at + 4);
    ASSERT_TRUE(Path_Load(chunk));

    ASSERT_EQ(Path_Count(), 3);
    // The empty slot still counts, so later paths keep their indices.
    EXPECT_FALSE(Path_Exists(1));
    const CPathData* walk = Path_Get(0);
    ASSERT_NE(walk, nullptr);
    EXPECT_STREQ(Path_Name(0), "pth_walk");
    EXPECT_EQ(walk->GetKind(), 1);
    EXPECT_TRUE(walk->GetClosed());
    EXPECT_EQ(walk->GetPrecision(), 3);
    ASSERT_EQ(walk->GetPointCount(), 2);
    EXPECT_EQ(walk->GetPoint(1).x, 40.0f);
    EXPECT_EQ(walk->GetPoint(1).y, 8.25f);
    EXPECT_EQ(walk->GetPoint(1).speed, 25.0f);
    ASSERT_NE(Path_Get(2), nullptr);
    EXPECT_EQ(Path_Get(2)->GetPoint(0).y, 9.0f);
    // The zero name offset reads back as this text and not as an empty one.
    EXPECT_STREQ(Path_Name(2), "<undefined>");

    // Both steps come before the local image goes out of scope, so that no global is left pointing
    // into it.
    Path_FreeAll();
    g_GameDataImage = {nullptr, 0};
}

} // namespace

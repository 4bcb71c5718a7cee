// The writer's TMLN chunk: the slot table, each record's moments and their
// one-word code records, unknown code units, and the same timelines read
// back by the runner's loader.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Runner/GameData.h"
#include "Files/TimeLine/TimeLine.h"
#include "tests/tools/WriterTestUtil.h"
#include "tools/gamedata/GameDataTimelineEncode.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// A chunk opens with a four-byte tag and a four-byte length, so its data starts 8 bytes past the
// offset that ChunkOffset returns.
constexpr uint32_t kChunkHead = 8;

// Slot 0 holds a named timeline, slot 1 is empty and slot 2 holds a timeline with neither name nor
// moments. The three moments of slot 0 cover the three kinds of code reference: by unit name,
// none, and by number.
GameDataTimelines TwoTimelines()
{
    GameDataTimeline walk;
    walk.name = "tl_walk";
    walk.moments = {{2, GameDataCodeRef::Unit("unit_b")}, {6, GameDataCodeRef::None()}, {9, GameDataCodeRef::Id(0)}};
    GameDataTimeline unnamed;
    return {walk, std::nullopt, unnamed};
}

// The order of the unit list matters: "unit_b" stands second, so a reference to it must be written
// as 1.
CGameDataWriter WriterWithUnits()
{
    CGameDataWriter writer;
    writer.SetCodeUnits({"unit_a", "unit_b"});
    writer.SetTimelines(TwoTimelines());
    return writer;
}

TEST(TimelineWriter, RecordsFollowTheSlotTableWithTheirMomentsAndCodeRecords)
{
    CGameDataWriter writer = WriterWithUnits();
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t data = writer.ChunkOffset("TMLN") + kChunkHead;
    ASSERT_EQ(ImageU32(image, data), 3u);
    EXPECT_EQ(ImageU32(image, data + 8), 0u) << "an empty slot";
    // The count takes data + 0 and the three slot offsets take data + 4, + 8 and + 12, so the
    // table ends at data + 16.
    const uint32_t walk = ImageU32(image, data + 4);
    EXPECT_EQ(walk, data + 16) << "records follow the table";
    EXPECT_EQ(ImageText(image, ImageU32(image, walk)), "tl_walk");
    ASSERT_EQ(ImageU32(image, walk + 4), 3u);

    const uint32_t moments = walk + kGameDataTimelineRecordSize;
    const uint32_t codes = moments + 3 * kGameDataTimelineMomentSize;
    EXPECT_EQ(ImageI32(image, moments), 2);
    EXPECT_EQ(ImageU32(image, moments + 4), codes) << "code records follow the moments";
    EXPECT_EQ(ImageI32(image, codes), 1) << "unit_b's position";
    EXPECT_EQ(ImageI32(image, moments + 8), 6);
    EXPECT_EQ(ImageU32(image, moments + 12), 0u) << "no code: offset 0";
    // The third moment starts at moments + 16 and keeps its code offset 4 bytes further on. It
    // points at the second code record, not a third, because the moment without code gets no
    // record.
    EXPECT_EQ(ImageU32(image, moments + 20), codes + kGameDataTimelineCodeSize);
    // A reference to id 0 still gets a record holding 0. Only the offset tells it apart from a
    // moment without code.
    EXPECT_EQ(ImageI32(image, codes + kGameDataTimelineCodeSize), 0);

    const uint32_t unnamed = ImageU32(image, data + 12);
    EXPECT_EQ(unnamed, codes + 2 * kGameDataTimelineCodeSize);
    EXPECT_EQ(ImageU32(image, unnamed), 0u) << "no name: offset 0";
    EXPECT_EQ(ImageU32(image, unnamed + 4), 0u);
}

// The timeline has no name, so the error must identify the moment by the slot index and by its
// time, 4, not by its position, 0.
TEST(TimelineWriter, AnUnknownCodeUnitFailsTheBuildNamingTheMoment)
{
    CGameDataWriter writer;
    writer.SetCodeUnits({"unit_a"});
    GameDataTimeline timeline;
    timeline.moments = {{4, GameDataCodeRef::Unit("missing")}};
    writer.SetTimelines({timeline});
    try
    {
        writer.Build();
        // FAIL records the failure and returns, so a build that throws nothing cannot pass by
        // merely skipping the catch block.
        FAIL() << "the build went through";
    }
    catch (const GameDataWriterError& error)
    {
        EXPECT_NE(std::string(error.what()).find("TMLN record 0 moment 4"), std::string::npos) << error.what();
    }
}

TEST(TimelineWriter, TheRunnerReadsBackWhatWasWritten)
{
    CGameDataWriter writer = WriterWithUnits();
    std::vector<uint8_t> image = writer.Build();
    const uint32_t at = writer.ChunkOffset("TMLN");
    // The loader follows offsets counted from the start of the image, so the whole image is
    // installed, not the chunk alone. Only a pointer is stored, so the vector must stay alive and
    // unchanged until the reset at the end.
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    GameDataChunk chunk = {};
    std::memcpy(chunk.tag, "TMLN", 4);
    chunk.dataOffset = at + kChunkHead;
    chunk.length = ImageU32(image, at + 4);
    ASSERT_TRUE(TimeLine_Load(chunk));

    ASSERT_EQ(TimeLine_Count(), 3);
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_GetName(0), "tl_walk");
    const CTimeLine* walk = TimeLine_Get(0);
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->GetMomentCount(), 3);
    EXPECT_EQ(walk->GetMomentTime(0), 2);
    EXPECT_EQ(walk->GetMomentTime(1), 6);
    EXPECT_EQ(walk->GetMomentTime(2), 9);
    ASSERT_TRUE(TimeLine_Exists(2));
    EXPECT_STREQ(TimeLine_GetName(2), "<undefined>") << "a timeline without a name";
    EXPECT_EQ(TimeLine_Get(2)->GetMomentCount(), 0);

    TimeLine_FreeAll();
    g_GameDataImage = {nullptr, 0};
}

} // namespace

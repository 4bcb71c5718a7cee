// The writer's ACRV chunk: the slot table, each curve record with its
// channels and their 24-byte points, records following one another, and the
// place of ACRV before SPRT and SEQN in the file.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/WriterTestUtil.h"
#include "tools/gamedata/GameDataCurveEncode.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Builds files with an ACRV chunk and reads them back with an ImageCursor, whose position moves on
// with each value read. TwoCurves() gives the description, and ExpectChannel() and ExpectPoint()
// compare it with the bytes at the cursor, so fields must be read in file order. The position
// after the reads also proves that records touch without gaps. The last test looks at chunk tags
// alone and ignores the contents.
constexpr uint32_t kChunkHead = 8;

// Covers the uneven cases in one table: channels with two, one and no points, a channel without a
// name, and an empty slot between two curves.
GameDataCurves TwoCurves()
{
    GameDataCurve first;
    first.name = "ac_move";
    first.unreadWord = 0xABCD;
    GameDataCurveChannel x;
    x.name = "x";
    x.type = kGameDataCurveBezier;
    x.iterations = 5;
    x.points = {{0.0f, 1.0f, 0.25f, 0.5f, 0.75f, 1.25f}, {1.0f, -2.0f, -0.5f, 3.0f, 4.0f, 5.0f}};
    GameDataCurveChannel y;
    y.name = "y";
    y.type = kGameDataCurveSmooth;
    y.points = {{0.5f, 7.0f}};
    GameDataCurveChannel empty; // no name, no points
    first.channels = {x, y, empty};
    GameDataCurve second;
    second.name = "ac_fade";
    GameDataCurveChannel alpha;
    alpha.name = "alpha";
    // Points given by two values leave their four handle fields at the defaults, which are written
    // and compared like the others.
    alpha.points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    second.channels = {alpha};
    GameDataCurves curves;
    curves.word0 = 3;
    curves.curves = {first, std::nullopt, second};
    return curves;
}

void ExpectPoint(ImageCursor& cursor, const GameDataCurvePoint& point)
{
    EXPECT_EQ(cursor.F32(), point.posx);
    EXPECT_EQ(cursor.F32(), point.value);
    EXPECT_EQ(cursor.F32(), point.handleInX);
    EXPECT_EQ(cursor.F32(), point.handleInY);
    EXPECT_EQ(cursor.F32(), point.handleOutX);
    EXPECT_EQ(cursor.F32(), point.handleOutY);
}

void ExpectChannel(ImageCursor& cursor, const GameDataCurveChannel& channel)
{
    EXPECT_EQ(cursor.Text(), channel.name.value_or("<none>"));
    EXPECT_EQ(cursor.I32(), channel.type);
    EXPECT_EQ(cursor.I32(), channel.iterations);
    // Stops here on a wrong count, because the point loop would then read from the wrong places.
    ASSERT_EQ(cursor.U32(), channel.points.size());
    for (const GameDataCurvePoint& point : channel.points)
        ExpectPoint(cursor, point);
}

TEST(CurveWriter, RecordsHoldTheirChannelsAndPointsFieldByField)
{
    const GameDataCurves curves = TwoCurves();
    CGameDataWriter writer;
    writer.SetCurves(curves);
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t data = writer.ChunkOffset("ACRV") + kChunkHead;
    ImageCursor cursor{image, data};
    EXPECT_EQ(cursor.U32(), 3u) << "the unread word as given";
    ASSERT_EQ(cursor.U32(), 3u);
    const uint32_t first = cursor.U32();
    EXPECT_EQ(cursor.U32(), 0u) << "an empty slot";
    const uint32_t second = cursor.U32();
    // The word, the count and three slots have been read, so the cursor stands 20 bytes into the
    // data, where the first record must begin.
    EXPECT_EQ(first, cursor.at) << "records follow the table";

    EXPECT_EQ(cursor.Text(), "ac_move");
    EXPECT_EQ(cursor.U32(), 0xABCDu);
    ASSERT_EQ(cursor.U32(), 3u);
    for (const GameDataCurveChannel& channel : curves.curves[0]->channels)
        ExpectChannel(cursor, channel);
    EXPECT_EQ(second, cursor.at) << "the next record starts after the last point";
    // The three channels hold 2 + 1 + 0 points, hence three point sizes beside the three channel
    // heads.
    const uint32_t expectedSize =
        kGameDataCurveRecordHead + 3 * kGameDataCurveChannelHead + 3 * kGameDataCurvePointSize;
    EXPECT_EQ(second - first, expectedSize);

    EXPECT_EQ(cursor.Text(), "ac_fade");
    EXPECT_EQ(cursor.U32(), 0u);
    ASSERT_EQ(cursor.U32(), 1u);
    ExpectChannel(cursor, curves.curves[2]->channels[0]);
    // The word just before the data is the chunk's length.
    EXPECT_EQ(cursor.at, data + ImageU32(image, data - 4)) << "the chunk ends after the last record";
}

TEST(CurveWriter, AnEmptyTableIsTwoWords)
{
    CGameDataWriter writer;
    writer.SetCurves(GameDataCurves{});
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t at = writer.ChunkOffset("ACRV");
    // ChunkOffset() gives 0 for a tag that is not in the file.
    ASSERT_NE(at, 0u);
    EXPECT_EQ(ImageU32(image, at + 4), 8u);
    EXPECT_EQ(ImageU32(image, at + 12), 0u);
}

// Curves must be in the table before sprites and sequences refer to them by
// index, whatever order the description was given in.
TEST(CurveWriter, AcrvComesBeforeSprtAndSeqn)
{
    CGameDataWriter writer;
    GameDataSequences sequences;
    sequences.sequences = {GameDataSequence{}};
    writer.SetSequences(sequences);
    GameDataSprite sprite;
    sprite.extended = true;
    sprite.recordVersion = 2;
    sprite.sequence = GameDataSequence{};
    writer.SetSprites({sprite});
    writer.SetTimelines({GameDataTimeline{}});
    // Set last on purpose, to show that the order of calls does not decide the order of chunks.
    writer.SetCurves(TwoCurves());
    const std::vector<std::string> tags = ImageTags(writer.Build());
    // A tag that is absent gets the rank tags.size(). The check that SEQN ranks below it, with the
    // comparisons after it, therefore also proves that the other chunks are present.
    const auto rank = [&](const char* tag) { return std::find(tags.begin(), tags.end(), tag) - tags.begin(); };
    ASSERT_LT(rank("SEQN"), static_cast<long>(tags.size()));
    EXPECT_LT(rank("ACRV"), rank("SPRT"));
    EXPECT_LT(rank("SPRT"), rank("SEQN"));
    EXPECT_LT(rank("TMLN"), rank("SEQN"));
}

} // namespace

// The TMLN chunk read into the timeline table from images written by the
// game-data writer: records and empty slots, names kept in the image, moment
// code records, and corrupt counts and offsets that must refuse the chunk,
// naming it, without reading outside the image.
#include "Files/TimeLine/TimeLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Runner/GameData.h"
#include "tests/support/CapturingConsole.h"
#include "tools/gamedata/GameDataTimelineEncode.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Builds whole game-data images in memory, optionally overwrites a word or the chunk length, and
// loads the result through a hand-made chunk descriptor. A test calls Build first, since it fills
// m_image and notes where the chunk lies; corruption comes next and Reload last. The offset
// helpers follow the image's own words, from the chunk to a record to a moment, so their results
// hold only for the image last built. Console output is redirected to m_console for the length of
// a test, which lets it check what a load printed.
GameDataTimeline MakeTimeline(const char* name, std::vector<GameDataTimelineMoment> moments)
{
    GameDataTimeline timeline;
    if (name != nullptr)
        timeline.name = name;
    timeline.moments = std::move(moments);
    return timeline;
}

// Slot 0: "tl_walk" with moments at 3 (code 7), 8 (no code), 15 (code 2);
// slot 1 empty; slot 2: "tl_quiet" without moments.
GameDataTimelines Sample()
{
    return {MakeTimeline("tl_walk",
                         {{3, GameDataCodeRef::Id(7)}, {8, GameDataCodeRef::None()}, {15, GameDataCodeRef::Id(2)}}),
            std::nullopt, MakeTimeline("tl_quiet", {})};
}

// The members are public because the corruption lambdas reach them through a TimeLineLoad
// reference, which protected access would not allow from a test class derived from this one.
class TimeLineLoad : public ::testing::Test
{
  public:
    void SetUp() override
    {
        TimeLine_Init();
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override
    {
        // Loaded names point into m_image, so the table is emptied before the image global is
        // cleared.
        TimeLine_FreeAll();
        g_pConsole = m_saved;
        g_GameDataImage = {nullptr, 0};
    }

    void Build(const GameDataTimelines& timelines)
    {
        CGameDataWriter writer;
        writer.SetTimelines(timelines);
        m_image = writer.Build();
        m_chunk = writer.ChunkOffset("TMLN");
        // The chunk's length is the word after its four tag bytes. Keeping it in a member lets a
        // test shorten the chunk without touching the image.
        m_length = Word(m_chunk + 4);
    }

    bool Reload()
    {
        // Set on every load, because Build replaces m_image and its bytes may have moved.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, "TMLN", 4);
        chunk.dataOffset = Data();
        chunk.length = m_length;
        return TimeLine_Load(chunk);
    }

    uint32_t Word(uint32_t at) const
    {
        uint32_t value = 0;
        std::memcpy(&value, &m_image.at(at), sizeof value);
        return value;
    }
    void PutWord(uint32_t at, uint32_t value) { std::memcpy(&m_image.at(at), &value, sizeof value); }
    uint32_t Data() const { return m_chunk + kGameDataChunkHead; }
    // The chunk data starts with the slot count, followed by one offset per slot: slot 2's offset
    // is at Data() + 12. The offsets count from the start of the image, so the result can go
    // straight to Word or PutWord.
    uint32_t Record(uint32_t i) const { return Word(Data() + 4 + 4 * i); }
    // Moments lie back to back behind the record's fixed part. The second word of each is the
    // offset of its code record.
    uint32_t Moment(uint32_t record, uint32_t k) const
    {
        return record + kGameDataTimelineRecordSize + k * kGameDataTimelineMomentSize;
    }
    bool InImage(const char* text) const
    {
        const auto* at = reinterpret_cast<const uint8_t*>(text);
        return at >= m_image.data() && at < m_image.data() + m_image.size();
    }

    std::vector<uint8_t> m_image;
    uint32_t m_chunk = 0;
    uint32_t m_length = 0;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(TimeLineLoad, RecordsBecomeTimelinesInTheirSlotsWithTheirMoments)
{
    Build(Sample());
    ASSERT_TRUE(Reload()) << m_console.text;
    // Empty slot 1 is counted here, but not among the live timelines below.
    ASSERT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_CountLive(), 2);
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_GetName(0), "tl_walk");
    EXPECT_TRUE(InImage(TimeLine_GetName(0))) << "loaded names stay in the image";
    EXPECT_EQ(TimeLine_Find("tl_quiet"), 2);
    EXPECT_EQ(TimeLine_Get(2)->GetMomentCount(), 0);

    const CTimeLine* walk = TimeLine_Get(0);
    ASSERT_EQ(walk->GetMomentCount(), 3);
    for (int32_t k = 0; k < 3; k++)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(walk->GetMomentTime(k), std::vector<int32_t>({3, 8, 15})[size_t(k)]);
        EXPECT_EQ(walk->GetEvent(k).kind, TimeLineMomentCode::Kind::Handler);
        EXPECT_NE(walk->GetEvent(k).handler, nullptr) << "a moment without code still has its handler";
    }
    EXPECT_EQ(m_console.text, "");
}

TEST_F(TimeLineLoad, ImageNamesAreNeverFreedWhileRunTimeNamesAre)
{
    Build(Sample());
    ASSERT_TRUE(Reload());
    const int32_t added = TimeLine_Add();
    // The new timeline goes behind the three loaded slots.
    EXPECT_EQ(added, 3);
    EXPECT_FALSE(InImage(TimeLine_GetName(added)));
    // Deleting, reloading over the table and freeing it each drop the names:
    // freeing a name inside the image would be caught by the sanitizers.
    EXPECT_TRUE(TimeLine_Delete(0));
    // The table still holds the added timeline with its run-time name here, so this load has to
    // drop both kinds of name.
    EXPECT_TRUE(Reload());
    EXPECT_STREQ(TimeLine_GetName(0), "tl_walk");
    // Gives TimeLine_Init a run-time name to drop next to the loaded ones.
    TimeLine_Add();
    TimeLine_Init();
    EXPECT_EQ(TimeLine_Count(), 0);
}

TEST_F(TimeLineLoad, CorruptCountsAndOffsetsRefuseTheChunkNamingIt)
{
    struct Case
    {
        const char* name;
        std::function<void(TimeLineLoad&)> corrupt;
    };
    // Far past the image, yet still positive as a signed 32-bit value; adding 16 more would pass
    // the signed limit.
    const uint32_t kFar = 0x7FFFFFF0u;
    // Three slots need 4 + 3 * 4 = 16 bytes of chunk, so a length of 8 cuts the table after its
    // first offset. A count of 0xFFFFFFFF is -1 when read as signed. An offset of size - 2 lies
    // inside the image but leaves two bytes, too few for even one word.
    const Case cases[] = {
        {"the chunk ends inside the offset table", [](TimeLineLoad& t) { t.m_length = 8; }},
        {"a count past the chunk", [](TimeLineLoad& t) { t.PutWord(t.Data(), 1000); }},
        {"a record past the image", [&](TimeLineLoad& t) { t.PutWord(t.Data() + 4, kFar); }},
        {"a name offset past the image", [&](TimeLineLoad& t) { t.PutWord(t.Record(0), kFar); }},
        {"a moment count past the image", [](TimeLineLoad& t) { t.PutWord(t.Record(0) + 4, 0x10000000u); }},
        {"a moment count below zero", [](TimeLineLoad& t) { t.PutWord(t.Record(0) + 4, 0xFFFFFFFFu); }},
        {"a code record past the image", [&](TimeLineLoad& t) { t.PutWord(t.Moment(t.Record(0), 2) + 4, kFar); }},
        {"a code record at the image's last bytes",
         [](TimeLineLoad& t) { t.PutWord(t.Moment(t.Record(0), 0) + 4, uint32_t(t.m_image.size() - 2)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh image and length for each case undo the previous corruption.
        Build(Sample());
        c.corrupt(*this);
        // Otherwise the message of an earlier case could satisfy the search below.
        m_console.text.clear();
        EXPECT_FALSE(Reload());
        EXPECT_NE(m_console.text.find("bad game data: TMLN"), std::string::npos) << m_console.text;
        EXPECT_EQ(TimeLine_Count(), 0) << "a refused chunk leaves the table empty";
    }
}

} // namespace

// Embedded curve records read from hand-built byte images: the curve, its
// channels and points as the record gives them, the cursor moved past the
// record, and damaged records (short images, counts too large for the image
// or below zero, names outside it) refused with the reader failed, naming the
// chunk, and nothing made.
#include "AnimCurveTestSupport.h"

#include "Files/Runner/GameData.h"
#include "tests/support/FailingAllocations.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

using curvetest::CurveTest;

// Four characters and a NUL, the 5 bytes that Reader copies into the tag.
constexpr const char* kChunk = "SEQN";
// Where the test records start: offset 0 of an image is never a record.
constexpr uint32_t kRecordAt = 12;

// A little-endian image written field by field.
class Image
{
  public:
    // The filler before the record is not zero, so a read from a wrong offset there can't pass for
    // an empty field.
    Image() : m_bytes(kRecordAt, 0xEE) {}

    uint32_t Here() const { return uint32_t(m_bytes.size()); }
    // Writes the low byte first whatever the host's byte order. The value is shifted as unsigned,
    // so -1 becomes four 0xFF bytes.
    void Word(int32_t value)
    {
        for (int32_t i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    }
    void Float(float value)
    {
        int32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Word(bits);
    }
    void Text(const char* text) { m_bytes.insert(m_bytes.end(), text, text + std::strlen(text) + 1); }
    // Overwrites in place and keeps the size. at() throws if the word doesn't lie within the
    // image.
    void PatchWord(uint32_t at, int32_t value)
    {
        for (uint32_t i = 0; i < 4; ++i)
            m_bytes.at(at + i) = uint8_t(uint32_t(value) >> (8 * i));
    }
    void Truncate(uint32_t size) { m_bytes.resize(size); }

    // The reader borrows the vector's buffer and records its present size, so take it after the
    // last write, patch or truncation and keep the Image alive while it is used.
    GameDataReader Reader()
    {
        GameDataReader reader = {};
        reader.image = m_bytes.data();
        reader.imageSize = uint32_t(m_bytes.size());
        reader.start = 0;
        reader.length = reader.imageSize;
        std::memcpy(reader.tag, kChunk, 5);
        return reader;
    }
    const uint8_t* Data() const { return m_bytes.data(); }

  private:
    std::vector<uint8_t> m_bytes;
};

// Offsets of the fields of the sample record, for damaging them.
struct Layout
{
    // The offsets count from the start of the image, as PatchWord and Truncate expect. In the
    // sample the channel count is at 16, the first name at 20, the point counts at 32 and 96, and
    // both the end and the text at 124.
    uint32_t channelCount;
    uint32_t firstName;
    uint32_t firstPointCount;
    uint32_t secondPointCount;
    uint32_t firstPoint;
    uint32_t end;        // just past the last point
    uint32_t textOffset; // where the name text lies
};

// Two channels: "alpha" (smooth, 4 iterations, two points) and one without a
// name (bezier, 3 iterations, one point); the name text follows the record.
Layout WriteSample(Image& image)
{
    // A record is a head of two words, then per channel four words (name offset, type, iterations,
    // point count) and 24 bytes per point. From offset 12 that gives 8 + (16 + 48) + (16 + 24) =
    // 112 bytes, so the record ends at 124.
    Layout layout = {};
    image.Word(0x7777); // not read
    layout.channelCount = image.Here();
    image.Word(2);
    layout.firstName = image.Here();
    image.Word(0); // patched below
    image.Word(kCurveChannelSmooth);
    image.Word(4);
    layout.firstPointCount = image.Here();
    image.Word(2);
    layout.firstPoint = image.Here();
    // A point is six floats in the order posx, value, handleInX, handleInY, handleOutX,
    // handleOutY.
    for (const float f : {0.0f, 1.5f, -0.1f, -0.2f, 0.1f, 0.2f})
        image.Float(f);
    for (const float f : {1.0f, 3.5f, -0.3f, -0.4f, 0.3f, 0.4f})
        image.Float(f);
    // A name offset of 0 means the channel has no name.
    image.Word(0);
    image.Word(kCurveChannelBezier);
    image.Word(3);
    layout.secondPointCount = image.Here();
    image.Word(1);
    for (const float f : {0.5f, -2.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        image.Float(f);
    layout.end = image.Here();
    layout.textOffset = image.Here();
    image.Text("alpha");
    // The name's place is known only once the record is complete. The offset counts from the start
    // of the image, not of the record.
    image.PatchWord(layout.firstName, int32_t(layout.textOffset));
    return layout;
}

using CurveEmbeddedTest = CurveTest;

TEST_F(CurveEmbeddedTest, ReadsChannelsAndPointsAndMovesTheCursorPastTheRecord)
{
    Image image;
    const Layout layout = WriteSample(image);
    GameDataReader reader = image.Reader();
    uint32_t at = kRecordAt;
    const int32_t before = SequenceChangeCounter();

    CAnimCurve* curve = AnimCurve_ReadEmbedded(&reader, &at, kChunk);
    ASSERT_NE(curve, nullptr);
    EXPECT_FALSE(reader.failed);
    EXPECT_EQ(at, layout.end);
    EXPECT_EQ(TakeConsole(), "");

    // An embedded curve is not entered in the manager's table, so it has no slot number and
    // doesn't count there.
    EXPECT_EQ(curve->id, -1);
    EXPECT_EQ(curve->name, nullptr);
    EXPECT_FALSE(curve->fromGameData);
    EXPECT_FALSE(g_AnimCurveManager.IsCurve(curve));
    EXPECT_EQ(g_AnimCurveManager.curveCount, 0);
    ASSERT_EQ(curve->channelCount, 2);

    CAnimCurveChannel* alpha = curve->channels[0];
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(alpha->name, nullptr);
    EXPECT_STREQ(alpha->name, "alpha");
    // A copy, not the image's text.
    EXPECT_NE(reinterpret_cast<const uint8_t*>(alpha->name), image.Data() + layout.textOffset);
    EXPECT_EQ(alpha->type, kCurveChannelSmooth);
    EXPECT_EQ(alpha->iterations, 4);
    ASSERT_EQ(alpha->pointCount, 2);
    const CCurvePoint* p = alpha->points[1];
    EXPECT_EQ(p->kind, kObjectKindCurvePoint);
    const float expected[] = {1.0f, 3.5f, -0.3f, -0.4f, 0.3f, 0.4f};
    const float read[] = {p->posx, p->value, p->handleInX, p->handleInY, p->handleOutX, p->handleOutY};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(read[i], expected[i]) << "field " << i;

    CAnimCurveChannel* second = curve->channels[1];
    EXPECT_EQ(second->name, nullptr);
    EXPECT_EQ(second->type, kCurveChannelBezier);
    EXPECT_EQ(second->iterations, 3);
    ASSERT_EQ(second->pointCount, 1);
    EXPECT_EQ(second->points[0]->value, -2.0f);

    // Curve, channels and points were marked changed in reading order.
    EXPECT_GE(curve->modifiedStamp, before);
    EXPECT_LT(curve->modifiedStamp, alpha->modifiedStamp);
    EXPECT_LT(alpha->modifiedStamp, alpha->points[0]->modifiedStamp);
    EXPECT_LT(alpha->points[0]->modifiedStamp, alpha->points[1]->modifiedStamp);
    EXPECT_LT(alpha->points[1]->modifiedStamp, second->modifiedStamp);

    // The channels sample what was read: two points, four steps each side.
    EXPECT_EQ(alpha->Evaluate(0.0f), 1.5f);
    EXPECT_EQ(alpha->sampleCount, 5);

    // Held, the curve keeps everything it read through collections.
    Hold("curve", curve);
    const int32_t used = ObjectSlotTable_UsedCount();
    CollectAll();
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used);
    LetGo("curve");
    CollectAll();
    // The six objects let go are one curve, two channels and three points.
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used - 6);
}

TEST_F(CurveEmbeddedTest, RecordsFollowOneAnother)
{
    Image image;
    image.Word(0);
    image.Word(0); // no channels
    image.Word(0);
    image.Word(1);
    image.Word(0);
    image.Word(kCurveChannelLinear);
    image.Word(16);
    image.Word(0); // no points
    const uint32_t end = image.Here();
    GameDataReader reader = image.Reader();
    uint32_t at = kRecordAt;

    CAnimCurve* empty = AnimCurve_ReadEmbedded(&reader, &at, kChunk);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->channelCount, 0);
    EXPECT_EQ(empty->channels, nullptr);
    // The empty record is its two head words alone, so the cursor goes from 12 to 20. The second
    // read starts there, and its 8 + 16 bytes end at 44.
    EXPECT_EQ(at, kRecordAt + 8);

    CAnimCurve* one = AnimCurve_ReadEmbedded(&reader, &at, kChunk);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->channelCount, 1);
    EXPECT_EQ(one->channels[0]->pointCount, 0);
    EXPECT_EQ(one->channels[0]->points, nullptr);
    EXPECT_EQ(at, end);
    EXPECT_FALSE(reader.failed);
}

TEST_F(CurveEmbeddedTest, DamagedRecordsAreRefusedNamingTheChunkAndMakeNothing)
{
    struct Case
    {
        const char* what;
        void (*damage)(Image& image, const Layout& layout, uint32_t& at);
        const char* message;
    };
    // Some numbers aim at 32-bit overflow: 0x0AAAAAAB points of 24 bytes come to 2^32 + 8, which
    // wraps to 8, and a cursor of 0xFFFFFFFC plus the 8-byte head wraps to 4. A count of 3
    // channels would fit the image by size, but the third would start at 124, where only the 6
    // bytes of "alpha" are left.
    const Case cases[] = {
        {"channel count below zero", [](Image& i, const Layout& l, uint32_t&) { i.PatchWord(l.channelCount, -1); },
         "channel count below zero"},
        {"channel count larger than the image",
         [](Image& i, const Layout& l, uint32_t&) { i.PatchWord(l.channelCount, 0x7FFFFFFF); },
         "channel count larger than the image"},
        {"one channel too many", [](Image& i, const Layout& l, uint32_t&) { i.PatchWord(l.channelCount, 3); },
         "channel record runs past the end of the image"},
        {"point count below zero", [](Image& i, const Layout& l, uint32_t&) { i.PatchWord(l.secondPointCount, -5); },
         "point count below zero"},
        {"point count larger than the image",
         [](Image& i, const Layout& l, uint32_t&) { i.PatchWord(l.firstPointCount, 0x0AAAAAAB); },
         "points run past the end of the image"},
        {"image cut inside the last point",
         [](Image& i, const Layout& l, uint32_t&)
         {
             // Cutting the image also removes the name text behind the record. With the name
             // offset cleared, the cut point is the only damage left to report.
             i.PatchWord(l.firstName, 0);
             i.Truncate(l.end - 3);
         },
         "points run past the end of the image"},
        {"image cut inside the first channel",
         [](Image& i, const Layout& l, uint32_t&) { i.Truncate(l.firstName + 6); },
         "channel count larger than the image"},
        {"image cut inside the record head", [](Image& i, const Layout&, uint32_t&) { i.Truncate(kRecordAt + 6); },
         "record runs past the end of the image"},
        {"cursor past the image", [](Image&, const Layout& l, uint32_t& at) { at = l.end + 1000; },
         "record runs past the end of the image"},
        {"cursor near the 32-bit end", [](Image&, const Layout&, uint32_t& at) { at = 0xFFFFFFFCu; },
         "record runs past the end of the image"},
        {"name beyond the image", [](Image& i, const Layout& l, uint32_t&) { i.PatchWord(l.firstName, 0x40000000); },
         "channel name outside the image"},
        {"name without its end", [](Image& i, const Layout& l, uint32_t&) { i.Truncate(l.textOffset + 3); },
         "channel name outside the image"},
    };
    for (const Case& c : cases)
    {
        Image image;
        const Layout layout = WriteSample(image);
        uint32_t at = kRecordAt;
        c.damage(image, layout, at);
        // A case may move the cursor itself, so the value to compare with is taken after the
        // damage.
        const uint32_t from = at;
        GameDataReader reader = image.Reader();
        const int32_t used = ObjectSlotTable_UsedCount();
        const int32_t counter = SequenceChangeCounter();

        EXPECT_EQ(AnimCurve_ReadEmbedded(&reader, &at, kChunk), nullptr) << c.what;
        EXPECT_TRUE(reader.failed) << c.what;
        EXPECT_EQ(at, from) << c.what;
        // No collection runs before these checks, so a refused record must not even leave garbage
        // behind or advance the change counter, however far into it the damage lies.
        EXPECT_EQ(ObjectSlotTable_UsedCount(), used) << c.what;
        EXPECT_EQ(SequenceChangeCounter(), counter) << c.what;
        const std::string text = TakeConsole();
        // rfind with position 0 matches only at the start of the text. The first SEQN is the
        // reader's tag, the second the chunk name passed in.
        EXPECT_EQ(text.rfind("bad game data: SEQN embedded curve of SEQN at offset ", 0), 0u) << c.what << ": " << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
        // The first newline is also the last character, so exactly one message was printed.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << c.what << ": one line";
    }
}

TEST_F(CurveEmbeddedTest, AReaderOfAnotherChunkStillNamesTheRecordsChunk)
{
    Image image;
    const Layout layout = WriteSample(image);
    image.PatchWord(layout.channelCount, -2);
    GameDataReader reader = image.Reader();
    // The two names now differ, which shows their places in the message: FORM comes from the
    // reader's tag, ACRV from the argument.
    std::memcpy(reader.tag, "FORM", 5);
    uint32_t at = kRecordAt;
    EXPECT_EQ(AnimCurve_ReadEmbedded(&reader, &at, "ACRV"), nullptr);
    EXPECT_EQ(TakeConsole(), "bad game data: FORM embedded curve of ACRV at offset 12: channel count below zero\n");

    // A reader failed already reads nothing more and says nothing more.
    Image good;
    WriteSample(good);
    GameDataReader failed = good.Reader();
    failed.failed = true;
    at = kRecordAt;
    EXPECT_EQ(AnimCurve_ReadEmbedded(&failed, &at, kChunk), nullptr);
    EXPECT_EQ(at, kRecordAt);
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(CurveEmbeddedTest, RunningOutOfMemoryFailsTheReaderAndLeavesTheRestToTheCollector)
{
    // Channels without points, so many that their array is the one request
    // large enough to fail.
    constexpr int32_t kChannels = 100000;
    // With 8-byte pointers this is 800000 bytes. The image really holds 16 bytes for each of the
    // 100000 channels, so the count itself is accepted and the failure comes from the allocation.
    constexpr size_t kArrayBytes = sizeof(CAnimCurveChannel*) * kChannels;
    Image image;
    image.Word(0);
    image.Word(kChannels);
    for (int32_t i = 0; i < kChannels; ++i)
    {
        image.Word(0);
        image.Word(kCurveChannelLinear);
        image.Word(1);
        image.Word(0);
    }
    GameDataReader reader = image.Reader();
    uint32_t at = kRecordAt;
    new CAnimCurve(); // the class prototype is made before counting
    const int32_t used = ObjectSlotTable_UsedCount();
    {
        // Allocations are refused only inside this block, so the checks and the collection below
        // run normally.
        FailingAllocations refused(kArrayBytes);
        EXPECT_EQ(AnimCurve_ReadEmbedded(&reader, &at, kChunk), nullptr);
    }
    EXPECT_TRUE(reader.failed);
    EXPECT_EQ(at, kRecordAt);
    EXPECT_NE(TakeConsole().find("embedded curve of SEQN at offset 12: out of memory"), std::string::npos);
    CollectAll();
    // The curve made above is held by nothing and was counted in used, so the collection takes it
    // as well as all that the failed read had made, ending one below.
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used - 1);
}

} // namespace

// The ACRV chunk read into the curve table from images written by the
// game-data writer: curves with their channels and points in the slots of
// their index whatever chunk registered curves first, and damaged chunks
// refused naming the chunk, taking their curves out of the table again.
#include "SequenceLoadTestSupport.h"

namespace
{

using seqloadtest::SequenceLoadTest;

GameDataCurves Curves()
{
    GameDataCurve ease;
    ease.name = std::string("curve_ease");
    ease.channels = {{.name = "x",
                      .type = kGameDataCurveBezier,
                      .iterations = 7,
                      .points = {{0, 0, 0.1f, 0.2f, 0.3f, 0.4f}, {1, 1, -0.5f, 0.5f, 0.25f, -0.25f}}},
                     {.name = std::nullopt, .type = kGameDataCurveSmooth, .points = {{0.5f, 3}}}};
    GameDataCurve flat;
    flat.name = std::string("curve_flat");
    flat.unreadWord = 0xFFFFFFFF;
    GameDataCurve unnamed;
    unnamed.channels = {{.name = "only", .points = {{0, -1}, {0.25f, 2}, {1, 4}}}};
    return {.curves = {ease, flat, unnamed}};
}

// A sequence whose two tracks each own one curve.
GameDataSequences TracksWithCurves()
{
    GameDataTrack track;
    track.type = GameDataTrackType::Group;
    track.name = std::string("owner");
    track.resources = {GameDataTrackResource::Curve({.channels = {{.name = "own", .points = {{0, 5}}}}}),
                       GameDataTrackResource::Curve({.channels = {{.name = "own too", .points = {{0, 6}}}}})};
    GameDataSequence sequence;
    sequence.tracks = {track};
    return {.sequences = {sequence}};
}

void ExpectCurvesInTheirSlots(const GameDataCurves& want)
{
    for (size_t i = 0; i < want.curves.size(); ++i)
    {
        SCOPED_TRACE("curve " + std::to_string(i));
        CAnimCurve* curve = g_AnimCurveManager.GetCurve(int32_t(i));
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->id, int32_t(i));
        EXPECT_TRUE(curve->fromGameData);
        seqloadtest::ExpectText(want.curves[i]->name, curve->name, "name");
        seqloadtest::ExpectChannels(want.curves[i]->channels, curve);
    }
}

TEST_F(SequenceLoadTest, CurvesRoundTripIntoTheSlotsOfTheirIndex)
{
    CGameDataWriter writer;
    writer.SetCurves(Curves());
    Build(writer);
    ASSERT_TRUE(LoadCurves()) << m_console.text;
    EXPECT_EQ(m_console.text, "");
    EXPECT_EQ(g_AnimCurveManager.curveCount, 3);
    EXPECT_EQ(AnimCurve_GameDataCount(), 3);
    ExpectCurvesInTheirSlots(Curves());
    // Built and stamped: a point changed later is seen by its channel.
    CAnimCurveChannel* channel = g_AnimCurveManager.GetCurve(0)->channels[0];
    EXPECT_EQ(channel->Evaluate(0.0f), 0.0f);
    channel->points[0]->value = 2.0f;
    channel->points[0]->MarkChanged();
    EXPECT_EQ(channel->Evaluate(0.0f), 2.0f);
}

// Curves that tracks registered before the chunk are moved out of its slots,
// so that key data naming curve i reach curve i.
TEST_F(SequenceLoadTest, CurveIdsEqualTheirSlotsWhicheverChunkComesFirst)
{
    for (const bool sequencesFirst : {true, false})
    {
        SCOPED_TRACE(sequencesFirst ? "SEQN before ACRV" : "ACRV before SEQN");
        Sequences_FreeAll();
        CollectAll();
        CGameDataWriter writer;
        writer.SetCurves(Curves());
        writer.SetSequences(TracksWithCurves());
        Build(writer);
        if (sequencesFirst)
        {
            ASSERT_TRUE(LoadSequences()) << m_console.text;
            ASSERT_EQ(g_AnimCurveManager.GetCurve(0)->channels[0]->name, std::string("own"));
        }
        ASSERT_TRUE(LoadCurves()) << m_console.text;
        if (!sequencesFirst)
        {
            ASSERT_TRUE(LoadSequences()) << m_console.text;
        }
        ExpectCurvesInTheirSlots(Curves());
        EXPECT_EQ(g_AnimCurveManager.curveCount, 5);
        // Every curve's id is its slot, the tracks' curves after the chunk's.
        for (int32_t slot = 0; slot < g_AnimCurveManager.curveCapacity; ++slot)
        {
            if (CAnimCurve* curve = g_AnimCurveManager.GetCurve(slot))
            {
                EXPECT_EQ(curve->id, slot);
            }
        }
        CSequenceBaseTrack* owner = g_SequenceManager.GetSequence(0)->firstTrack;
        ASSERT_EQ(owner->ownCurveCount, 2);
        for (int32_t c = 0; c < 2; ++c)
        {
            CAnimCurve* own = owner->ownCurves[c];
            EXPECT_GE(own->id, 3);
            EXPECT_EQ(g_AnimCurveManager.GetCurve(own->id), own);
            EXPECT_EQ(owner->FindOwnCurve(own->id), own);
        }
        EXPECT_STREQ(owner->ownCurves[0]->channels[0]->name, "own");
    }
}

TEST_F(SequenceLoadTest, DamagedCurveChunksAreRefusedNamingTheChunkAndTheirCurvesLeaveTheTable)
{
    struct Case
    {
        const char* name;
        int32_t emptySlot;       // -1: none
        int32_t damagedChannels; // curve whose channel count becomes huge; -1: none
        const char* message;
    };
    const Case cases[] = {
        {"a slot without a record", 1, -1, "bad game data: ACRV curve 1 has no record"},
        {"the first slot without a record", 0, -1, "bad game data: ACRV curve 0 has no record"},
        {"a channel count past the image", -1, 2, "bad game data: ACRV embedded curve of ACRV"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sequences_FreeAll();
        CollectAll();
        GameDataCurves curves = Curves();
        if (c.emptySlot >= 0)
            curves.curves[size_t(c.emptySlot)] = std::nullopt;
        CGameDataWriter writer;
        writer.SetCurves(curves);
        writer.SetSequences(TracksWithCurves());
        Build(writer);
        if (c.damagedChannels >= 0)
        {
            const uint32_t record = Word(ChunkAt("ACRV") + kGameDataChunkHead + 8 + 4 * uint32_t(c.damagedChannels));
            // {name, unread word, channel count, ...}
            PutWord(record + 8, 0x20000000);
        }
        ASSERT_TRUE(LoadSequences()) << m_console.text;
        EXPECT_FALSE(LoadCurves());
        const std::string console = TakeConsole();
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
        // The tracks' curves stay (moved); none of the chunk's is left.
        EXPECT_EQ(g_AnimCurveManager.curveCount, 2);
        for (int32_t slot = 0; slot < 3; ++slot)
            EXPECT_EQ(g_AnimCurveManager.GetCurve(slot), nullptr) << slot;
    }
}

} // namespace

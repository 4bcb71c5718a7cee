// Shared fixture of the sequence and curve loader tests: the keyframe
// fixture with empty sequence and curve tables, the console captured, images
// built by the game-data writer and their SEQN and ACRV chunks loaded, and
// comparisons of loaded objects with the descriptions they were written
// from, field by field.
#pragma once

#include "KeyframeTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Runner/GameData.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceLoad.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceParameterTrack.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "tests/support/CapturingConsole.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace seqloadtest
{

// Tests fill a writer, call Build or BuildSequences, load with LoadSequences or LoadCurves, then
// compare the tables with the descriptions. Building must come first, because the load calls find
// their chunk through the offsets that Build records.
class SequenceLoadTest : public seqtest::KeyframeTest
{
  protected:
    void SetUp() override
    {
        KeyframeTest::SetUp();
        Sequences_FreeAll();
        Function_LookupHooks() = {};
        // The console in place is kept so that TearDown can restore it. The capturing console is a
        // member and dies with the fixture, so the global must not go on pointing at it.
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        // The teardown runs in the reverse order of SetUp: the loaded objects go first, and the
        // base fixture goes last.
        Sequences_FreeAll();
        Function_LookupHooks() = {};
        // The global image only points into m_image, which is destroyed with the fixture, so the
        // view is emptied here.
        g_GameDataImage = {nullptr, 0};
        g_pConsole = m_savedConsole;
        KeyframeTest::TearDown();
    }

    // Builds the image of the writer's chunks; it stays in m_image.
    void Build(CGameDataWriter& writer)
    {
        // A second call replaces the bytes and the offsets together. A global image set by an
        // earlier load then no longer matches m_image until the next load sets it again.
        m_image = writer.Build();
        m_chunks.clear();
        // The offsets are taken now because the writer need not outlive this call. ChunkAt answers
        // 0 for a tag outside this list.
        for (const char* tag : {"SEQN", "ACRV", "SPRT"})
            m_chunks.push_back({tag, writer.ChunkOffset(tag)});
    }
    void BuildSequences(const GameDataSequences& sequences)
    {
        // The local writer may go out of scope, since Build keeps both the bytes and the chunk
        // offsets.
        CGameDataWriter writer;
        writer.SetSequences(sequences);
        Build(writer);
    }

    // The built chunk of that tag as the walk hands it over; its length is
    // cut to the image when the image was cut.
    GameDataChunk Chunk(const char* tag) const
    {
        GameDataChunk chunk = {};
        // Four characters are copied without a terminator, so the tag passed in must have at least
        // four.
        std::memcpy(chunk.tag, tag, 4);
        const uint32_t at = ChunkAt(tag);
        // This check does not stop the function: the fatal gtest assertions need a void function,
        // and this one returns the chunk.
        EXPECT_NE(at, 0u) << tag;
        chunk.dataOffset = at + kGameDataChunkHead;
        // The second word of the chunk head is the length as written, which may reach past the end
        // of an image that was cut.
        const uint32_t length = Word(at + 4);
        // Comparing before subtracting keeps the unsigned difference from wrapping. With data at
        // 40 and an image of 100 bytes the room is 60, so a stored length of 80 becomes 60; with
        // an image cut to 40 bytes the room is 0.
        const uint32_t room =
            uint32_t(m_image.size()) > chunk.dataOffset ? uint32_t(m_image.size()) - chunk.dataOffset : 0;
        chunk.length = length < room ? length : room;
        return chunk;
    }

    bool LoadSequences()
    {
        // The view is taken at each load rather than in Build, so bytes changed or cut by a test
        // after building are what the loader sees.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        return Sequence_Load(Chunk("SEQN"));
    }
    // One built image can serve this and LoadSequences. BuildSequences gives the writer sequences
    // only, so a test that needs curves fills its own writer and calls Build.
    bool LoadCurves()
    {
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        return AnimCurve_Load(Chunk("ACRV"));
    }

    uint32_t ChunkAt(const char* tag) const
    {
        // The stored tag is a std::string, so this compares text and not pointers. The offset
        // found is that of the chunk head, not of its data.
        for (const auto& [name, at] : m_chunks)
            if (name == tag)
                return at;
        return 0;
    }
    uint32_t Word(uint32_t at) const
    {
        uint32_t value = 0;
        // Copying the bytes allows any alignment of the offset. Only the first byte is range
        // checked by at(), so the caller keeps at + 4 within the image.
        std::memcpy(&value, &m_image.at(at), sizeof value);
        return value;
    }
    // Overwrites a word of the built image in place, which lets a test damage one field and then
    // load or read the image again.
    void PutWord(uint32_t at, uint32_t value) { std::memcpy(&m_image.at(at), &value, sizeof value); }
    // File offset of sequence record i of the SEQN chunk.
    uint32_t SequenceRecord(uint32_t i) const { return Word(ChunkAt("SEQN") + kGameDataChunkHead + 8 + 4 * i); }
    // The first file offset at or after `from` holding `value`.
    uint32_t FindWord(uint32_t from, uint32_t value) const
    {
        // Steps four bytes at a time from the start offset, so only words in step with it are
        // seen: from 8 it tests 8, 12, 16. In an image of 20 bytes the last one read is at 16.
        for (uint32_t at = from; at + 4 <= m_image.size(); at += 4)
            if (Word(at) == value)
                return at;
        // The failure is recorded but the test goes on with offset 0.
        ADD_FAILURE() << "no word " << value;
        return 0;
    }

    std::string TakeConsole()
    {
        std::string text = std::move(m_console.text);
        // A moved-from string has no guaranteed content, so it is cleared before the console
        // captures more text.
        m_console.text.clear();
        return text;
    }

    // The global image points into these bytes after a load, so they must not be resized while
    // that view is in use.
    std::vector<uint8_t> m_image;
    // Pairs of a chunk tag and the file offset of its head, filled by Build.
    std::vector<std::pair<std::string, uint32_t>> m_chunks;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

// ---- Comparisons with the descriptions ------------------------------------------------

inline void ExpectText(const GameDataText& want, const char* got, const std::string& what)
{
    // Missing text must load as a null pointer. Text that is present but empty must load as a
    // non-null string, and EXPECT_STREQ tells the two apart.
    if (!want)
    {
        EXPECT_EQ(got, nullptr) << what;
    }
    else
    {
        EXPECT_STREQ(got, want->c_str()) << what;
    }
}

inline void ExpectChannels(const std::vector<GameDataCurveChannel>& want, const CAnimCurve* curve)
{
    ASSERT_NE(curve, nullptr);
    // The count is asserted, not just expected, because the loop indexes the loaded channels by
    // the size of the description.
    ASSERT_EQ(curve->channelCount, int32_t(want.size()));
    for (size_t c = 0; c < want.size(); ++c)
    {
        SCOPED_TRACE("curve channel " + std::to_string(c));
        const CAnimCurveChannel* channel = curve->channels[c];
        ASSERT_NE(channel, nullptr);
        ExpectText(want[c].name, channel->name, "name");
        EXPECT_EQ(channel->type, want[c].type);
        EXPECT_EQ(channel->iterations, want[c].iterations);
        ASSERT_EQ(channel->pointCount, int32_t(want[c].points.size()));
        for (size_t p = 0; p < want[c].points.size(); ++p)
        {
            const GameDataCurvePoint& w = want[c].points[p];
            const CCurvePoint* point = channel->points[p];
            ASSERT_NE(point, nullptr);
            // All six numbers are compared at once, so a failure prints both whole points. The
            // floats must match exactly, as the loader is expected to return them unchanged.
            EXPECT_EQ(std::vector<float>({point->posx, point->value, point->handleInX, point->handleInY,
                                          point->handleOutX, point->handleOutY}),
                      std::vector<float>({w.posx, w.value, w.handleInX, w.handleInY, w.handleOutX, w.handleOutY}))
                << "point " << p;
        }
    }
}

// The key data of one channel record, by the record's kind.
struct KeyMatcher
{
    // Borrowed from the loaded keyframe; ExpectKeyframes checks it for null before making the
    // matcher.
    CTrackKeyBase* key;

    template <typename K> K* As() const
    {
        // The visited description decides which class is asked for. A key of another class gives
        // null, which fails here and makes the calling operator skip its field checks.
        auto* typed = dynamic_cast<K*>(key);
        EXPECT_NE(typed, nullptr) << "key of another class";
        return typed;
    }
    void operator()(const GameDataGraphicKey& w) const
    {
        if (auto* k = As<CGraphicTrackKey>())
        {
            EXPECT_EQ(k->spriteIndex, w.spriteIndex);
        }
    }
    void operator()(const GameDataInstanceKey& w) const
    {
        if (auto* k = As<CInstanceTrackKey>())
        {
            EXPECT_EQ(k->objectIndex, w.objectIndex);
        }
    }
    void operator()(const GameDataSequenceKey& w) const
    {
        if (auto* k = As<CSequenceTrackKey>())
        {
            EXPECT_EQ(k->sequence, w.sequence);
        }
    }
    void operator()(const GameDataAudioKey& w) const
    {
        if (auto* k = As<CAudioTrackKey>())
        {
            EXPECT_EQ(std::vector<int32_t>({k->soundIndex, k->emitterIndex, k->playbackMode}),
                      std::vector<int32_t>({w.soundIndex, w.emitterIndex, w.playbackMode}));
        }
    }
    void operator()(const GameDataTextKey& w) const
    {
        if (auto* k = As<CTextTrackKey>())
        {
            ExpectText(w.text, k->text, "text");
            // Wrapping is on for the value 1 alone: 2, -1 and 0x101 all count as off.
            EXPECT_EQ(k->wrap, w.wrap == 1);
            EXPECT_EQ(uint32_t(k->alignment), w.alignment);
            EXPECT_EQ(k->fontIndex, w.fontIndex);
        }
    }
    void operator()(const GameDataBoolKey& w) const
    {
        if (auto* k = As<CBoolTrackKey>())
        {
            // The low byte alone decides: 0x100 is false, 0x1FF is true, and -256 is 0xFFFFFF00
            // and so false.
            EXPECT_EQ(k->value, (uint32_t(w.value) & 0xFFu) != 0);
        }
    }
    void operator()(const GameDataStringKey& w) const
    {
        if (auto* k = As<CStringTrackKey>())
        {
            ExpectText(w.value, k->value, "value");
        }
    }
    void operator()(const GameDataSpriteFramesKey& w) const
    {
        if (auto* k = As<CSpriteFramesTrackKey>())
        {
            EXPECT_EQ(k->imageIndex, w.imageIndex);
        }
    }
    // Shared by the real and colour keys, whose curve fields have the same names. The curve index
    // is compared even when a curve is embedded, and the embedded flag must agree with the
    // presence of a curve.
    template <typename K, typename W> void ExpectCurve(K* k, const W& w) const
    {
        EXPECT_EQ(k->curve, w.curveIndex);
        EXPECT_EQ(k->embedded != 0, w.curve.has_value());
        if (!w.curve)
        {
            EXPECT_EQ(k->embeddedCurve, nullptr);
            return;
        }
        ExpectChannels(w.curve->channels, k->embeddedCurve);
        // A key's curve stays out of the curve table.
        EXPECT_EQ(k->embeddedCurve->id, -1);
        EXPECT_FALSE(g_AnimCurveManager.IsCurve(k->embeddedCurve));
    }
    void operator()(const GameDataColourKey& w) const
    {
        if (auto* k = As<CColorTrackKey>())
        {
            EXPECT_EQ(k->colour, w.colour);
            ExpectCurve(k, w);
        }
    }
    void operator()(const GameDataRealKey& w) const
    {
        if (auto* k = As<CRealTrackKey>())
        {
            EXPECT_EQ(k->value, w.value);
            ExpectCurve(k, w);
        }
    }
};

inline int32_t ChannelOf(const GameDataKeyChannel& channel)
{
    // The generic lambda compiles only while each record type of the variant has a member called
    // channel.
    return std::visit([](const auto& record) { return record.channel; }, channel);
}

// Keyframes written in frame order with distinct frames and channels.
inline void ExpectKeyframes(const std::vector<GameDataTrackKeyframe>& want, const IKeyframeStore* store)
{
    ASSERT_NE(store, nullptr);
    // Wanted and stored keyframes are paired by position below, so the counts must agree first.
    ASSERT_EQ(store->count, int32_t(want.size()));
    for (size_t i = 0; i < want.size(); ++i)
    {
        SCOPED_TRACE("keyframe " + std::to_string(i));
        const Keyframe<int>* keyframe = store->At(int32_t(i));
        EXPECT_EQ(keyframe->frame, want[i].frame);
        EXPECT_EQ(keyframe->length, want[i].length);
        EXPECT_EQ(keyframe->stretch, want[i].stretch);
        // The description has no expected value for this; a loaded keyframe must start enabled.
        EXPECT_FALSE(keyframe->disabled);
        ASSERT_NE(keyframe->channels, nullptr);
        // The loop below looks up the wanted channels only, so this count is what catches an extra
        // one.
        EXPECT_EQ(keyframe->channels->count, int32_t(want[i].channels.size()));
        for (const GameDataKeyChannel& channel : want[i].channels)
        {
            // The lookup goes by channel number, so the order in which the store keeps its
            // channels does not matter.
            CTrackKeyBase* key = keyframe->FindChannelData(ChannelOf(channel));
            ASSERT_NE(key, nullptr) << "channel " << ChannelOf(channel);
            EXPECT_EQ(key->channel, ChannelOf(channel));
            std::visit(KeyMatcher{key}, channel);
        }
    }
}

// The tracks of a list from its first (the list runs in reverse record
// order).
inline std::vector<CSequenceBaseTrack*> TrackList(CSequenceBaseTrack* first)
{
    std::vector<CSequenceBaseTrack*> tracks;
    // Follows the sibling links only, so sub-tracks are left out. A null first track gives an
    // empty vector.
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->next)
        tracks.push_back(track);
    return tracks;
}

// Declared ahead because ExpectTrackList and ExpectTrack call each other to walk the tree of
// sub-tracks.
inline void ExpectTrack(const GameDataTrack& want, CSequenceBaseTrack* track);

inline void ExpectTrackList(const std::vector<GameDataTrack>& want, CSequenceBaseTrack* first,
                            const CSequenceBaseTrack* parent)
{
    const std::vector<CSequenceBaseTrack*> tracks = TrackList(first);
    ASSERT_EQ(tracks.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        // Mirrors the index to undo the reversed list: of three tracks, record 0 is at position 2
        // and record 2 at position 0.
        CSequenceBaseTrack* track = tracks[want.size() - 1 - i];
        EXPECT_EQ(track->parent, parent);
        ExpectTrack(want[i], track);
    }
}

inline void ExpectTrack(const GameDataTrack& want, CSequenceBaseTrack* track)
{
    // Traces nest through the recursion, so a failure in a sub-track also names its parents.
    SCOPED_TRACE("track " + want.name.value_or("(no name)"));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->type, int32_t(want.type));
    // Each track, sub-tracks included, must be registered under its id as the very same object.
    EXPECT_EQ(g_SequenceManager.FindTrack(track->id), track);
    ExpectText(want.name, track->name, "name");
    EXPECT_EQ(track->subType, want.subType);
    EXPECT_EQ(track->traits, want.traits);
    EXPECT_EQ(track->defaultFlag, want.defaultFlag);
    // Only the described tags are looked up, so an extra tag on the track would go unnoticed here;
    // a test that cares compares the tag count itself.
    for (const GameDataTrackTag& tag : want.tags)
    {
        // Types other than link, invisible and disable add nothing.
        if (tag.type < kGameDataTagLink || tag.type > kGameDataTagDisable)
        {
            EXPECT_EQ(track->FindTag(tag.type), nullptr) << "tag " << tag.type;
            continue;
        }
        TrackTag* got = track->FindTag(tag.type);
        ASSERT_NE(got, nullptr) << "tag " << tag.type;
        if (tag.type == kGameDataTagLink)
        {
            EXPECT_EQ(static_cast<TagLink*>(got)->trackId, tag.linkedTrack);
        }
    }
    // Resources without a curve add nothing to the track, so they are filtered out before pairing
    // by index. For a list of no kind, curve and other kind, the curve is own curve 0.
    std::vector<const GameDataTrackResource*> curves;
    for (const GameDataTrackResource& resource : want.resources)
        if (resource.curve)
            curves.push_back(&resource);
    ASSERT_EQ(track->ownCurveCount, int32_t(curves.size()));
    for (size_t c = 0; c < curves.size(); ++c)
    {
        CAnimCurve* curve = track->ownCurves[c];
        ExpectChannels(curves[c]->curve->channels, curve);
        // A track's own curve is an entry of the curve table.
        EXPECT_TRUE(g_AnimCurveManager.IsCurve(curve));
        EXPECT_EQ(g_AnimCurveManager.GetCurve(curve->id), curve);
    }
    ExpectTrackList(want.subTracks, track->firstChild, track);
    if (GameDataTrack_IsParameter(want.type))
    {
        EXPECT_EQ(static_cast<CSequenceParameterTrack*>(track)->interpolation, want.interpolation);
    }
    // A type that has keyframes needs a store even when its list is empty, while the other types
    // must have no store at all.
    if (GameDataTrack_HasKeyframes(want.type))
        ExpectKeyframes(want.keyframes, track->GetKeyframeStore());
    else
    {
        EXPECT_EQ(track->GetKeyframeStore(), nullptr);
    }
}

inline void ExpectSettings(const GameDataSequence& want, const CSequence* sequence)
{
    ASSERT_NE(sequence, nullptr);
    ExpectText(want.name, sequence->name, "sequence name");
    EXPECT_EQ(sequence->loopmode, want.loopmode);
    EXPECT_EQ(sequence->playbackSpeed, want.playbackSpeed);
    EXPECT_EQ(sequence->playbackSpeedType, want.playbackSpeedType);
    EXPECT_EQ(sequence->length, want.length);
    // The description holds the origin as an integer and the sequence as a float, so 12 is
    // compared as 12.0.
    EXPECT_EQ(sequence->xorigin, float(want.xorigin));
    EXPECT_EQ(sequence->yorigin, float(want.yorigin));
    EXPECT_EQ(sequence->volume, want.volume);
}

} // namespace seqloadtest

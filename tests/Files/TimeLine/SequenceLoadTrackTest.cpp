// Track records and their keyframe lists read from images written by the
// game-data writer: every track type with its settings, tags, sub-tracks and
// keys, keyframes sorted with equal frames dropped, the channel-record rules
// (text wrap, bool byte, embedded curves read in line), own curves from the
// resource list, and links that send keys to another track's store.
#include "SequenceLoadTestSupport.h"

namespace
{

using seqloadtest::SequenceLoadTest;

// Fields not passed in, such as stretch, keep the defaults of the description; a test changes them
// on the result.
GameDataTrackKeyframe Frame(float frame, std::vector<GameDataKeyChannel> channels, float length = 1.0f)
{
    GameDataTrackKeyframe keyframe;
    keyframe.frame = frame;
    keyframe.length = length;
    keyframe.channels = std::move(channels);
    return keyframe;
}

GameDataTrack Track(GameDataTrackType type, const char* name, std::vector<GameDataTrackKeyframe> keyframes = {})
{
    GameDataTrack track;
    track.type = type;
    // The name must not be null, since a std::string is made from it. A test that wants an unnamed
    // track clears the field afterwards.
    track.name = std::string(name);
    track.keyframes = std::move(keyframes);
    return track;
}

GameDataEmbeddedCurve Curve(std::vector<GameDataCurvePoint> points, int32_t type = kGameDataCurveLinear)
{
    // One channel with a fixed name and iteration count, so the points and the type are what vary
    // between tests. The comparisons do not look at unreadWord.
    return {.unreadWord = 0x5A5A, .channels = {{.name = "curve", .type = type, .iterations = 5, .points = points}}};
}

// One track of each of the fourteen types, every field away from its default.
std::vector<GameDataTrack> EveryType()
{
    using T = GameDataTrackType;
    // The positions in this list matter: the lines below and the round-trip test pick tracks by
    // index, so a new entry belongs at the end. The clip, mask, subject and group tracks get no
    // keyframes.
    std::vector<GameDataTrack> tracks = {
        Track(T::Graphic, "graphic",
              {Frame(0, {GameDataGraphicKey{0, 4}}),
               Frame(3, {GameDataGraphicKey{0, 5}, GameDataGraphicKey{2, 6}}, 2.5f)}),
        Track(T::Audio, "audio", {Frame(1, {GameDataAudioKey{0, 7, 2, 1}})}),
        Track(T::Real, "position",
              {Frame(0, {GameDataRealKey{0, 2.5f, 3}, GameDataRealKey{1, -1.0f, -1, Curve({{0, 0}, {1, 2}})}})}),
        Track(T::Colour, "colour",
              {Frame(2, {GameDataColourKey{.channel = 0, .colour = 0x80FF0010u, .curveIndex = 12},
                         GameDataColourKey{1, 0x00000000u, -1, Curve({{0, 1}}, kGameDataCurveBezier)}})}),
        Track(T::Bool, "bool", {Frame(0, {GameDataBoolKey{0, 1}}), Frame(4, {GameDataBoolKey{0, 0}})}),
        Track(T::String, "string", {Frame(0, {GameDataStringKey{0, "hello"}, GameDataStringKey{1, std::nullopt}})}),
        Track(T::Sequence, "sequence", {Frame(0, {GameDataSequenceKey{0, 3}})}),
        Track(T::ClipMask, "clip"),
        Track(T::ClipMaskMask, "mask"),
        Track(T::ClipMaskSubject, "subject"),
        Track(T::Group, "group"),
        Track(T::SpriteFrames, "frames", {Frame(0, {GameDataSpriteFramesKey{0, 9}})}),
        Track(T::Instance, "instance", {Frame(0, {GameDataInstanceKey{0, 11}})}),
        Track(T::Text, "text",
              {Frame(0, {GameDataTextKey{
                            .channel = 0, .text = "caption", .wrap = 1, .alignment = 0x0201u, .fontIndex = 2}})}),
    };
    int32_t n = 0;
    for (GameDataTrack& track : tracks)
    {
        // Varies the settings from track to track, so values taken from a neighbouring record show
        // up. Track 3 gets subType 103, traits 1 and a set default flag; track 4 gets 104, 0 and a
        // clear one.
        track.subType = 100 + n;
        track.traits = n % 2;
        track.defaultFlag = n % 3 == 0;
        ++n;
    }
    tracks[0].interpolation = 0;
    tracks[2].interpolation = 0;
    tracks[3].interpolation = 1;
    tracks[2].keyframes[0].stretch = true;
    // The first two tags must load, and the one of type 7 must not, which leaves the bool track
    // with two.
    tracks[4].tags = {{kGameDataTagInvisible}, {kGameDataTagDisable}, {.type = 7}};
    // Nested records make the reader go down a level and come back for the tracks that follow.
    // These two also take an id each.
    tracks[10].subTracks = {Track(T::Real, "group child", {Frame(0, {GameDataRealKey{0, 8.0f}})}),
                            Track(T::Group, "second child")};
    tracks[10].resources = {GameDataTrackResource::Curve(Curve({{0, 3}, {0.5f, 4}, {1, 5}}, kGameDataCurveSmooth))};
    return tracks;
}

// Wraps the build, load and fetch steps for tests that need only tracks. Top-level tracks come
// back in reverse, so lastTrack is the first one passed in and firstTrack the last.
class SequenceTrackLoadTest : public SequenceLoadTest
{
  protected:
    // One sequence holding `tracks`, loaded; null when the load failed.
    CSequence* LoadTracks(std::vector<GameDataTrack> tracks)
    {
        GameDataSequence sequence;
        sequence.length = 20.0f;
        sequence.tracks = std::move(tracks);
        BuildSequences({.sequences = {sequence}});
        if (!LoadSequences())
        {
            // Reports what the loader printed and returns null without ending the test, so callers
            // assert on the result before using it.
            ADD_FAILURE() << m_console.text;
            return nullptr;
        }
        // Slot 0 is the right one because SetUp emptied the table and the image holds a single
        // sequence.
        return g_SequenceManager.GetSequence(0);
    }
};

TEST_F(SequenceTrackLoadTest, EveryTrackTypeRoundTripsWithItsSettingsTagsSubTracksAndKeys)
{
    const std::vector<GameDataTrack> tracks = EveryType();
    // Read before the load, because the next id depends on the tracks made earlier and cannot be
    // written as a constant.
    const int32_t firstId = SequenceTrack_NextId();
    CSequence* sequence = LoadTracks(tracks);
    ASSERT_NE(sequence, nullptr);
    seqloadtest::ExpectTrackList(tracks, sequence->firstTrack, nullptr);
    // Ids run in record order, a parent before its sub-tracks.
    EXPECT_EQ(sequence->lastTrack->id, firstId);
    // Fourteen top-level tracks and the two sub-tracks of the group take sixteen ids.
    EXPECT_EQ(SequenceTrack_NextId(), firstId + int32_t(tracks.size()) + 2);
    // An unknown tag type adds nothing; the record's subType stands over the
    // one the name selects ("position").
    CSequenceBaseTrack* boolTrack = seqloadtest::TrackList(sequence->firstTrack)[tracks.size() - 1 - 4];
    // The bool track is record 4, found at position 14 - 1 - 4 = 9 of the reversed list.
    EXPECT_EQ(boolTrack->tags->count, 2);
    // Record 2 was given subType 100 + 2, and that must win over whatever the name would choose.
    EXPECT_EQ(seqloadtest::TrackList(sequence->firstTrack)[tracks.size() - 1 - 2]->subType, 102);
    // Nothing but the group's own curve entered the curve table.
    EXPECT_EQ(g_AnimCurveManager.curveCount, 1);
}

TEST_F(SequenceTrackLoadTest, KeyframesAreSortedTheFirstOfAFrameIsKeptAndEveryOneStartsEnabled)
{
    // Put first in the list although its frame is the highest, so that the order of the records
    // alone cannot pass the test.
    GameDataTrackKeyframe eight = Frame(8, {GameDataGraphicKey{0, 8}});
    eight.unreadWord = 1; // not read: the keyframe starts enabled
    // Five records come in as frames 8, 2, 5, 2, 6. Sorting and dropping the second frame 2 must
    // leave four.
    CSequence* sequence =
        LoadTracks({Track(GameDataTrackType::Graphic, "g",
                          {eight, Frame(2, {GameDataGraphicKey{0, 2}}), Frame(5, {GameDataGraphicKey{0, 5}}),
                           Frame(2, {GameDataGraphicKey{0, 99}}),
                           // A later record of a channel replaces the earlier one.
                           Frame(6, {GameDataGraphicKey{1, 60}, GameDataGraphicKey{1, 61}})})});
    ASSERT_NE(sequence, nullptr);
    IKeyframeStore* store = sequence->firstTrack->GetKeyframeStore();
    EXPECT_EQ(seqtest::FramesOf(store), std::vector<float>({2, 5, 6, 8}));
    // Sprite 2 and not 99 shows that the earlier record of an equal frame wins.
    EXPECT_EQ(static_cast<CGraphicTrackKey*>(store->At(0)->FindChannelData(0))->spriteIndex, 2);
    // Frame 6 is at index 2 after sorting. Its channel 1 was written twice but counts once and
    // holds 61, so for channels the later record wins, the opposite of the rule for frames.
    EXPECT_EQ(store->At(2)->channels->count, 1);
    EXPECT_EQ(static_cast<CGraphicTrackKey*>(store->At(2)->FindChannelData(1))->spriteIndex, 61);
    for (int32_t i = 0; i < store->count; ++i)
        EXPECT_FALSE(store->At(i)->disabled) << i;
}

TEST_F(SequenceTrackLoadTest, ChannelRecordsFollowTheirRules)
{
    struct TextCase
    {
        int32_t wrap;
        bool wraps;
    };
    struct BoolCase
    {
        int32_t value;
        bool on;
    };
    // 0x101 has a low byte of 1 and still must not wrap: the whole word is compared with 1, unlike
    // the bool values below, where the low byte counts.
    const TextCase texts[] = {{0, false}, {1, true}, {2, false}, {-1, false}, {0x101, false}};
    const BoolCase bools[] = {{0, false}, {1, true}, {0x100, false}, {0x1FF, true}, {-256, false}};
    std::vector<GameDataKeyChannel> textKeys;
    std::vector<GameDataKeyChannel> boolKeys;
    // Each case gets a channel number of its own, so one keyframe carries them all and none
    // replaces another.
    for (int32_t i = 0; i < int32_t(std::size(texts)); ++i)
        textKeys.push_back(GameDataTextKey{.channel = i, .text = "t", .wrap = texts[i].wrap});
    for (int32_t i = 0; i < int32_t(std::size(bools)); ++i)
        boolKeys.push_back(GameDataBoolKey{i, bools[i].value});
    CSequence* sequence = LoadTracks({Track(GameDataTrackType::Text, "text", {Frame(0, textKeys)}),
                                      Track(GameDataTrackType::Bool, "bool", {Frame(0, boolKeys)})});
    ASSERT_NE(sequence, nullptr);
    // The bool track was written second, so in the reversed list it comes first.
    const Keyframe<int>* boolFrame = sequence->firstTrack->GetKeyframeStore()->At(0);
    const Keyframe<int>* textFrame = sequence->lastTrack->GetKeyframeStore()->At(0);
    for (int32_t i = 0; i < int32_t(std::size(texts)); ++i)
        EXPECT_EQ(static_cast<CTextTrackKey*>(textFrame->FindChannelData(i))->wrap, texts[i].wraps) << texts[i].wrap;
    for (int32_t i = 0; i < int32_t(std::size(bools)); ++i)
        EXPECT_EQ(static_cast<CBoolTrackKey*>(boolFrame->FindChannelData(i))->value, bools[i].on) << bools[i].value;
}

TEST_F(SequenceTrackLoadTest, ReadingResumesAfterAnEmbeddedCurveOfARealOrColourKey)
{
    // An embedded curve varies in size, so it must be read to its exact end. The second channel
    // has neither a name nor points, which covers the shortest form, and the first has a point
    // with all its handles set.
    const GameDataEmbeddedCurve twoChannels = {
        .channels = {{.name = "a", .type = kGameDataCurveBezier, .points = {{0, 1, 0.1f, 0.2f, 0.3f, 0.4f}, {1, 2}}},
                     {.name = std::nullopt, .iterations = 3, .points = {}}}};
    // Something follows each embedded curve: another channel record, then a further keyframe or
    // track. A reader that stops at the wrong word would get those values wrong.
    std::vector<GameDataTrack> tracks = {
        Track(GameDataTrackType::Real, "real",
              {Frame(0, {GameDataRealKey{0, 1.5f, -1, twoChannels}, GameDataRealKey{1, 2.5f, 7}}),
               Frame(4, {GameDataRealKey{0, 3.5f, 2}})}),
        Track(GameDataTrackType::Colour, "colour",
              {Frame(0, {GameDataColourKey{0, 0xFF00FF00u, -1, twoChannels}, GameDataColourKey{1, 0x12345678u, 4}})}),
        // A track after them reads from the right place too.
        Track(GameDataTrackType::Graphic, "after", {Frame(1, {GameDataGraphicKey{0, 42}})}),
    };
    CSequence* sequence = LoadTracks(tracks);
    ASSERT_NE(sequence, nullptr);
    seqloadtest::ExpectTrackList(tracks, sequence->firstTrack, nullptr);
    // Key curves never enter the curve table.
    EXPECT_EQ(g_AnimCurveManager.curveCount, 0);
}

TEST_F(SequenceTrackLoadTest, OnlyTheCurveResourceGivesAnOwnCurveWhichEntersTheCurveTable)
{
    GameDataTrack track = Track(GameDataTrackType::Group, "resources");
    // The curve sits between a resource with no kind and one of an unknown kind, and a second
    // track follows, so both must be passed over without losing the place.
    track.resources = {{.kind = std::nullopt},
                       GameDataTrackResource::Curve(Curve({{0, 1}, {1, 0}})),
                       {.kind = std::string("VLSomethingElse")}};
    GameDataTrack after = Track(GameDataTrackType::Group, "after");
    // The comparison checks only that the tag stores 77; it does not follow the link to a track.
    after.tags = {GameDataTrackTag::Link(77)};
    CSequence* sequence = LoadTracks({track, after});
    ASSERT_NE(sequence, nullptr);
    CSequenceBaseTrack* loaded = sequence->lastTrack;
    // Asserted because the next line indexes the array.
    ASSERT_EQ(loaded->ownCurveCount, 1);
    CAnimCurve* curve = loaded->ownCurves[0];
    EXPECT_EQ(g_AnimCurveManager.curveCount, 1);
    EXPECT_EQ(g_AnimCurveManager.GetCurve(curve->id), curve);
    // The name "curve" belongs to the channel inside; the curve itself stays unnamed.
    EXPECT_EQ(curve->name, nullptr);
    EXPECT_FALSE(curve->fromGameData);
    seqloadtest::ExpectTrackList({track, after}, sequence->firstTrack, nullptr);
}

TEST_F(SequenceTrackLoadTest, ALinkedRealTrackKeepsItsInterpolationWhileItsKeysGoToTheLinkedStore)
{
    // The link has to be written into the image before any track exists. The target is the first
    // record, so it will receive the next free id.
    const int32_t targetId = SequenceTrack_NextId();
    // Its keyframe at frame 3 has no channels, which makes it possible to tell later whose
    // keyframe survived there.
    GameDataTrack target =
        Track(GameDataTrackType::Real, "target", {Frame(0, {GameDataRealKey{0, 1.0f}}), Frame(3, {})});
    target.interpolation = 0;
    GameDataTrack linked = Track(GameDataTrackType::Real, "linked",
                                 {Frame(3, {GameDataRealKey{0, 9.0f}}), Frame(6, {GameDataRealKey{0, 6.0f}})});
    linked.interpolation = 1;
    linked.tags = {GameDataTrackTag::Link(targetId)};
    // The target comes first, so its own keyframes are in the store before those of the linked
    // track arrive.
    CSequence* sequence = LoadTracks({target, linked});
    ASSERT_NE(sequence, nullptr);
    auto* loadedTarget = static_cast<CSequenceRealTrack*>(sequence->lastTrack);
    auto* loadedLinked = static_cast<CSequenceRealTrack*>(sequence->firstTrack);
    ASSERT_EQ(loadedTarget->id, targetId);
    EXPECT_EQ(loadedLinked->GetLinkedTrack(), loadedTarget);
    // Interpolation belongs to each track and is not shared through the link, although the
    // keyframes are.
    EXPECT_EQ(loadedTarget->interpolation, 0);
    EXPECT_EQ(loadedLinked->interpolation, 1);
    // Frame 3 was the target's already: the linked track's keyframe there is
    // dropped.
    EXPECT_EQ(seqtest::FramesOf(loadedTarget->keyframeStore), std::vector<float>({0, 3, 6}));
    // Index 1 is frame 3. Zero channels show that the empty keyframe of the target was kept and
    // that the 9.0 key was not merged into it.
    EXPECT_EQ(loadedTarget->keyframeStore->At(1)->channels->count, 0);
    // The linked track still has a store of its own, but nothing was put in it.
    EXPECT_EQ(loadedLinked->keyframeStore->count, 0);
}

} // namespace

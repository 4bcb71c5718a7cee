// The sequence built-ins called through the registry: sequences made, found,
// changed and destroyed; new tracks, keyframes and key data by type; the
// track getters; a keyframe read back as a ds_map; and every argument-count
// and wrong-argument error.
#include "tests/Files/Function/SequenceBuiltinCall.h"

#include "Files/TimeLine/SequenceKeyData.h"
#include "Files/TimeLine/SequenceTrack.h"

namespace
{

using namespace seqbuiltins;
using seqtest::ChannelsOf;

class SequenceBuiltinsTest : public SequenceBuiltinTest
{
  protected:
    // A new sequence made by the built-in.
    static CSequence* NewSequence() { return dynamic_cast<CSequence*>(Call("sequence_create", Args{}).Object()); }
};

// Finds one sequence by id, by name and by struct, then checks that destroying it closes all three
// ways and frees its id.
TEST_F(SequenceBuiltinsTest, CreateFindAndDestroyRoundTrip)
{
    CSequence* sequence = NewSequence();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->kind, kObjectKindSequence);
    EXPECT_STREQ(sequence->className, "Sequence");
    // The fixture emptied the table, so the first sequence gets id 0, and R(0) below means this
    // one.
    EXPECT_EQ(sequence->id, 0);
    EXPECT_FALSE(sequence->fromGameData);

    Call("sequence_name", Args{O(sequence), S("walk")});
    EXPECT_EQ(Call("sequence_get", Args{R(0)}).Object(), sequence);
    EXPECT_EQ(Call("sequence_get", Args{S("walk")}).Object(), sequence);
    EXPECT_EQ(Call("sequence_get", Args{O(sequence)}).Object(), sequence);
    EXPECT_EQ(Call("sequence_exists", Args{O(sequence)}).Real(), 1.0);
    EXPECT_EQ(Call("sequence_exists", Args{R(0)}).Real(), 1.0);

    // -1 is the normal answer of a successful destroy here, not a sign of failure; failure raises
    // an error instead.
    EXPECT_EQ(Call("sequence_destroy", Args{R(0)}).Real(), -1.0);
    EXPECT_EQ(g_SequenceManager.GetSequence(0), nullptr);
    // Passing the struct itself still answers 0, so sequence_exists asks whether the table holds
    // the sequence and not merely whether the value is one.
    EXPECT_EQ(Call("sequence_exists", Args{O(sequence)}).Real(), 0.0) << "no longer in the table";
    EXPECT_EQ(Call("sequence_exists", Args{R(0)}).Real(), 0.0);
    EXPECT_EQ(Raises("sequence_get", Args{R(0)}), "sequence_get() - specified sequence not valid");
    EXPECT_EQ(Raises("sequence_get", Args{S("walk")}), "sequence_get() - specified sequence not valid");
    EXPECT_EQ(Raises("sequence_destroy", Args{R(0)}), "sequence_destroy() - specified sequence not valid");
    // Unlike timelines, whose deleted indices stay empty, a destroyed sequence's id is given out
    // again, so an id kept across a destroy can come to mean another sequence.
    EXPECT_EQ(NewSequence()->id, 0) << "the slot is free again";
}

TEST_F(SequenceBuiltinsTest, ASequenceFromTheGameDataIsNotDestroyed)
{
    CSequence* sequence = NewSequence();
    // The flag is set by hand, since a sequence made by the built-in starts without it.
    sequence->fromGameData = true;
    EXPECT_EQ(Raises("sequence_destroy", Args{O(sequence)}),
              "sequence_destroy() - can't delete a sequence created in the IDE");
    // The refusal comes before anything is removed: the table still gives the same sequence.
    EXPECT_EQ(g_SequenceManager.GetSequence(0), sequence);
}

// sequence_get takes a string as a name, but sequence_exists converts it to a number: "0" finds id
// 0, while "walk" raises an error although a sequence has that name.
TEST_F(SequenceBuiltinsTest, ExistsReadsAStringAsANumberAndDoesNotSearchNames)
{
    CSequence* sequence = NewSequence();
    sequence->SetName("walk");
    EXPECT_EQ(Call("sequence_exists", Args{S("0")}).Real(), 1.0);
    // Only the fact that an error is raised is checked, not its wording.
    EXPECT_NE(Raises("sequence_exists", Args{S("walk")}), "");
    EXPECT_EQ(Call("sequence_exists", Args{R(5)}).Real(), 0.0);
    // An object of another kind is no sequence.
    EXPECT_EQ(Call("sequence_exists", Args{O(g_AnimCurveManager.NewCurve())}).Real(), 0.0);
}

TEST_F(SequenceBuiltinsTest, SettersStoreTheirValuesAndGettersReadThem)
{
    CSequence* sequence = NewSequence();
    // Loop mode has no wanted value of its own because it is expected back exactly as given.
    struct Case
    {
        double length, fps, loopmode;
        double wantLength, wantFps;
    };
    // Length loses its fraction and does not go below 0: 12.7 reads back as 12 and -5 as 0. Speed
    // keeps 24 and turns -2 into 0. Loop mode is neither clamped nor checked, so 7 and -1 come
    // back unchanged.
    const Case cases[] = {
        {12.7, 24.0, 2.0, 12.0, 24.0},
        {-5.0, -2.0, 7.0, 0.0, 0.0},
        {0.0, 0.0, -1.0, 0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        // The setter answers -1 on success as well as for a sequence that is not there, so the
        // stored value has to be read to see whether it worked.
        EXPECT_EQ(Call("sequence_length", Args{R(0), R(c.length)}).Real(), -1.0);
        Call("sequence_fps", Args{R(0), R(c.fps)});
        Call("sequence_loopmode", Args{R(0), R(c.loopmode)});
        EXPECT_EQ(sequence->length, float(c.wantLength)) << c.length;
        EXPECT_EQ(Call("sequence_get_length", Args{R(0)}).Real(), c.wantLength);
        EXPECT_EQ(Call("sequence_get_fps", Args{O(sequence)}).Real(), c.wantFps) << c.fps;
        EXPECT_EQ(Call("sequence_get_loopmode", Args{R(0)}).Real(), c.loopmode);
    }
    // Every ordered comparison with NaN is false, so a test for "above 0" fails and the speed
    // becomes 0 instead of storing NaN.
    const double nan = __builtin_nan("");
    Call("sequence_fps", Args{R(0), R(nan)});
    EXPECT_EQ(sequence->playbackSpeed, 0.0f) << "NaN is not above 0";

    // An unnamed sequence holds a null name pointer, which the getter turns into an empty string.
    EXPECT_EQ(Call("sequence_get_name", Args{R(0)}).Text(), "") << "no name yet";
    Call("sequence_name", Args{R(0), S("jump")});
    EXPECT_EQ(Call("sequence_get_name", Args{S("jump")}).Text(), "jump");
    // The sequence is looked up by its old name and renamed in the same call.
    Call("sequence_name", Args{S("jump"), S("hop")});
    EXPECT_STREQ(sequence->name, "hop");
}

TEST_F(SequenceBuiltinsTest, ASequenceThatIsNotThereChangesNothingAndReadsMinusOne)
{
    CSequence* sequence = NewSequence();
    // A recognisable length: had a setter fallen back to the existing sequence, the 4 passed below
    // would have replaced the 9.
    sequence->length = 9.0f;
    for (const char* setter : {"sequence_length", "sequence_fps", "sequence_loopmode"})
        EXPECT_EQ(Call(setter, Args{R(3), R(4)}).Real(), -1.0) << setter;
    EXPECT_EQ(Call("sequence_name", Args{S("none"), S("x")}).Real(), -1.0);
    // The answer is the number -1 even for the name and the track list, which otherwise give a
    // string and an array; callers must check the type before using them.
    for (const char* getter : {"sequence_get_length", "sequence_get_fps", "sequence_get_loopmode", "sequence_get_name",
                               "sequence_get_tracks"})
        EXPECT_EQ(Call(getter, Args{R(3)}).Real(), -1.0) << getter;
    EXPECT_EQ(sequence->length, 9.0f);
    EXPECT_EQ(sequence->name, nullptr);
}

TEST_F(SequenceBuiltinsTest, GetTracksListsTheTopLevelTrackIdsInListOrder)
{
    CSequence* sequence = NewSequence();
    // A sequence without tracks gives an empty list.
    EXPECT_EQ(Call("sequence_get_tracks", Args{R(0)}).Reals(), std::vector<double>{});
    CSequenceBaseTrack* a = SequenceTrack_New(kTrackTypeGraphic);
    CSequenceBaseTrack* b = SequenceTrack_New(kTrackTypeGroup);
    a->AddSubTrack(SequenceTrack_New(kTrackTypeReal)); // not top level
    sequence->AddTrack(a);
    sequence->AddTrack(b);
    // The track added last comes first: a is added before b, and the ids read back as b, a. The
    // sub-track of a does not appear.
    EXPECT_EQ(Call("sequence_get_tracks", Args{R(0)}).Reals(), (std::vector<double>{double(b->id), double(a->id)}));
}

TEST_F(SequenceBuiltinsTest, NewTracksByType)
{
    struct Case
    {
        int32_t type;
        const char* className;
        bool keyed;
    };
    // Types 8 to 11 make tracks without a keyframe store; the other types in this table have one.
    // Real, colour and clip mask tracks have a class name of their own, the rest share
    // "SequenceTrack".
    const Case cases[] = {
        {1, "SequenceTrack", true},       {2, "SequenceTrack", true},          {3, "SequenceRealTrack", true},
        {4, "SequenceColourTrack", true}, {5, "SequenceTrack", true},          {6, "SequenceTrack", true},
        {7, "SequenceTrack", true},       {8, "SequenceClipMaskTrack", false}, {9, "SequenceTrack", false},
        {10, "SequenceTrack", false},     {11, "SequenceTrack", false},        {13, "SequenceTrack", true},
        {14, "SequenceTrack", true},      {17, "SequenceTrack", true},
    };
    for (const Case& c : cases)
    {
        auto* track = dynamic_cast<CSequenceBaseTrack*>(Call("sequence_track_new", Args{R(c.type)}).Object());
        ASSERT_NE(track, nullptr) << c.type;
        EXPECT_EQ(track->kind, kObjectKindSequenceTrack);
        EXPECT_EQ(track->type, c.type);
        EXPECT_STREQ(track->className, c.className) << c.type;
        EXPECT_EQ(g_SequenceManager.FindTrack(track->id), track) << "a new track id in the map";
        IKeyframeStore* store = track->GetKeyframeStore();
        EXPECT_EQ(store != nullptr, c.keyed) << c.type;
        if (store != nullptr)
        {
            EXPECT_EQ(store->count, 0);
            // The id is checked first because FindId answers -1 for an unknown name, and a lookup
            // with -1 would say nothing about the member.
            EXPECT_NE(objtest::FindId("keyframes"), -1);
            EXPECT_NE(store->FindMember(objtest::FindId("keyframes")), nullptr) << c.type;
        }
        EXPECT_EQ(Call("sequence_track_get_type", Args{R(track->id)}).Real(), c.type);
    }
    // The gaps in the table and the values just outside it are refused. 15 and 16 are refused as
    // tracks, yet they are valid types for keyframes and key data.
    for (double type : {0.0, 12.0, 15.0, 16.0, 18.0, -1.0})
        EXPECT_EQ(Raises("sequence_track_new", Args{R(type)}), "Unsupported track type") << type;
}

TEST_F(SequenceBuiltinsTest, NewKeyframesAndKeyDataByType)
{
    struct Case
    {
        int32_t type;
        const char* keyClass;
    };
    // The class names are what scripts see for each type. Type 16 gives the plain
    // "SequenceKeyframeData" name, while the others name their kind of value.
    const Case cases[] = {
        {1, "SequenceGraphicKeyframeData"},   {2, "SequenceAudioKeyframeData"},
        {3, "SequenceRealKeyframeData"},      {4, "SequenceColourKeyframeData"},
        {5, "SequenceBoolKeyframeData"},      {6, "SequenceStringKeyframeData"},
        {7, "SequenceSequenceKeyframeData"},  {13, "SequenceSpriteFramesKeyframeData"},
        {14, "SequenceInstanceKeyframeData"}, {15, "SequenceMessageEventKeyframeData"},
        {16, "SequenceKeyframeData"},         {17, "SequenceTextKeyframeData"},
    };
    for (const Case& c : cases)
    {
        // The cast to Keyframe<int> succeeds for every type in the table, so the object's C++ type
        // does not show which keys it takes; TakesKeyData has to be asked.
        auto* keyframe = dynamic_cast<Keyframe<int>*>(Call("sequence_keyframe_new", Args{R(c.type)}).Object());
        ASSERT_NE(keyframe, nullptr) << c.type;
        EXPECT_EQ(keyframe->kind, kObjectKindKeyframe);
        EXPECT_STREQ(keyframe->className, "SequenceKeyframe");
        EXPECT_EQ(keyframe->frame, 0.0f);
        EXPECT_EQ(keyframe->length, 0.0f);
        EXPECT_FALSE(keyframe->stretch);
        EXPECT_FALSE(keyframe->disabled);
        EXPECT_EQ(keyframe->FirstChannelData(), nullptr);

        auto* key = dynamic_cast<CTrackKeyBase*>(Call("sequence_keyframedata_new", Args{R(c.type)}).Object());
        ASSERT_NE(key, nullptr) << c.type;
        EXPECT_EQ(key->kind, kObjectKindTrackKey);
        // A new key sits on no channel; code that puts it into a keyframe must set one first, as
        // AddKey does further down.
        EXPECT_EQ(key->channel, -1);
        EXPECT_STREQ(key->className, c.keyClass) << c.type;
        // Ties the two built-ins together: a keyframe and key data made from the same type number
        // must fit each other.
        EXPECT_TRUE(keyframe->TakesKeyData(key)) << "one key class per type";
    }
    // Both built-ins refuse a type with the same text, so the message alone does not tell which
    // one raised it.
    for (double type : {0.0, 8.0, 11.0, 12.0, 18.0})
    {
        EXPECT_EQ(Raises("sequence_keyframe_new", Args{R(type)}), "Unsupported keyframe type") << type;
        EXPECT_EQ(Raises("sequence_keyframedata_new", Args{R(type)}), "Unsupported keyframe type") << type;
    }
}

TEST_F(SequenceBuiltinsTest, TrackGettersAndTheirAnswersWithoutATrack)
{
    CSequenceBaseTrack* track = SequenceTrack_New(kTrackTypeGraphic);
    // Ids are kept as double because script numbers are doubles; a track can be passed by this id
    // or as a struct.
    const double id = track->id;
    EXPECT_EQ(Call("sequence_track_get_name", Args{R(id)}).Text(), "");
    track->SetName("body");
    EXPECT_EQ(Call("sequence_track_get_name", Args{O(track)}).Text(), "body");

    CSequenceBaseTrack* first = SequenceTrack_New(kTrackTypeReal);
    CSequenceBaseTrack* second = SequenceTrack_New(kTrackTypeReal);
    track->AddSubTrack(first);
    track->AddSubTrack(second);
    // Sub-tracks are listed newest first, like the top-level tracks of a sequence: first is added
    // before second, and the ids read back as second, first.
    EXPECT_EQ(Call("sequence_track_get_tracks", Args{R(id)}).Reals(),
              (std::vector<double>{double(second->id), double(first->id)}));

    std::vector<double> curveIds;
    for (int32_t i = 0; i < 3; ++i)
    {
        // Three curves, so that the order shows: a track's own curves are listed in the order they
        // were added, the reverse of its sub-tracks.
        CAnimCurve* curve = g_AnimCurveManager.NewCurve();
        track->AddOwnCurve(curve);
        curveIds.push_back(curve->id);
    }
    EXPECT_EQ(Call("sequence_track_get_animcurves", Args{R(id)}).Reals(), curveIds);

    // The store is typed by key class, so the cast must name the class that belongs to a graphic
    // track, or it gives null.
    auto* store = dynamic_cast<CKeyFrameStore<CGraphicTrackKey*>*>(track->GetKeyframeStore());
    seqtest::AddFrames(store, {0.0f, 4.0f}, 1.0f);
    EXPECT_EQ(Call("sequence_track_get_numkeyframes", Args{R(id)}).Real(), 2.0);

    // With an id that no track has, the answers are not uniform: the track list and the keyframe
    // count give the number 0, the other getters give -1. The 0 for the track list is a number and
    // not an empty array.
    const double missing = SequenceTrack_NextId();
    EXPECT_EQ(Call("sequence_track_get_type", Args{R(missing)}).Real(), -1.0);
    EXPECT_EQ(Call("sequence_track_get_name", Args{R(missing)}).Real(), -1.0);
    EXPECT_EQ(Call("sequence_track_get_tracks", Args{R(missing)}).Real(), 0.0);
    EXPECT_EQ(Call("sequence_track_get_animcurves", Args{R(missing)}).Real(), -1.0);
    EXPECT_EQ(Call("sequence_track_get_numkeyframes", Args{R(missing)}).Real(), 0.0);
    EXPECT_EQ(Call("sequence_track_get_keyframe", Args{R(missing), R(0)}).Real(), -1.0);
}

TEST_F(SequenceBuiltinsTest, WrongArgumentCountsAndArgumentsRaiseTheirTexts)
{
    struct Case
    {
        const char* name;
        int argc;
        const char* message;
    };
    // Several messages spell the built-in differently from its registered name, for example
    // "sequencetrack_new()" for sequence_track_new and "animcurvechannel_evaluate()" for
    // animcurve_channel_evaluate. The texts are therefore written out in full and cannot be built
    // from the name.
    const Case cases[] = {
        {"sequence_exists", 0, "sequence_exists() - requires a sequence ID or struct"},
        {"sequence_get", 2, "sequence_get() - requires a sequence ID"},
        {"sequence_destroy", 0, "sequence_destroy() - requires a sequence ID or object"},
        {"sequence_name", 1, "sequence_name() - wrong number of arguments"},
        {"sequence_length", 3, "sequence_length() - wrong number of arguments"},
        {"sequence_fps", 1, "sequence_fps() - wrong number of arguments"},
        {"sequence_loopmode", 1, "sequence_loopmode() - wrong number of arguments"},
        {"sequence_get_name", 2, "sequence_get_name() - wrong number of arguments"},
        {"sequence_get_length", 0, "sequence_get_length() - wrong number of arguments"},
        {"sequence_get_fps", 2, "sequence_get_fps() - wrong number of arguments"},
        {"sequence_get_loopmode", 0, "sequence_get_loopmode() - wrong number of arguments"},
        {"sequence_get_tracks", 2, "sequence_get_tracks() - wrong number of arguments"},
        {"sequence_track_new", 0, "sequencetrack_new() - requires a type parameter"},
        {"sequence_track_new", 2, "sequencetrack_new() - requires a type parameter"},
        {"sequence_keyframe_new", 0, "sequencekeyframe_new() - requires a type parameter"},
        {"sequence_keyframedata_new", 2, "sequencekeyframedata_new() - requires a type parameter"},
        {"sequence_track_get_type", 0, "sequence_track_get_type() - wrong number of arguments"},
        {"sequence_track_get_name", 2, "sequence_track_get_name() - wrong number of arguments"},
        {"sequence_track_get_tracks", 0, "sequence_track_get_tracks() - wrong number of arguments"},
        {"sequence_track_get_animcurves", 2, "sequence_track_get_animcurves() - wrong number of arguments"},
        {"sequence_track_get_numkeyframes", 0, "sequence_track_get_numkeyframes() - wrong number of arguments"},
        {"sequence_track_get_keyframe", 1, "sequence_track_get_keyframe() - wrong number of arguments"},
        {"animcurve_destroy", 0, "animcurve_destroy() - requires a curve ID or object"},
        {"animcurve_exists", 2, "animcurve_exists() - requires an animcurve ID or struct"},
        {"animcurve_get", 0, "animcurve_get() - requires a curve ID"},
        {"animcurve_get_channel", 1, "animcurve_get_channel() - wrong number of arguments"},
        {"animcurve_get_channel_index", 3, "animcurve_get_channel_index() - wrong number of arguments"},
        {"animcurve_channel_evaluate", 1, "animcurvechannel_evaluate() - wrong number of arguments"},
    };
    for (const Case& c : cases)
    {
        // The arguments are all 0, and no sequence, track or curve was made in this test. Getting
        // the count message anyway shows that the count is checked before an argument is looked
        // up.
        std::vector<RValue> values;
        for (int i = 0; i < c.argc; ++i)
            values.push_back(R(0));
        EXPECT_EQ(Raises(c.name, Args(values)), c.message) << c.name << " with " << c.argc;
    }
}

// Keyframes of a track read back as ds_maps.
class SequenceKeyframeMapTest : public SequenceBuiltinTest
{
  protected:
    // Adds a keyframe at `frame` holding `key` on channel 0 to the track's
    // store of key class K.
    template <typename K> static void AddKey(CSequenceBaseTrack* track, float frame, K* key, bool stretch = false)
    {
        // The cast gives null when K is not the key class of this track's store. ASSERT returns
        // from this helper only, so the calling test runs on after a failure here.
        auto* store = dynamic_cast<CKeyFrameStore<K*>*>(track->GetKeyframeStore());
        ASSERT_NE(store, nullptr);
        // A new key has channel -1, and the map is read from channel 0, so the channel is set
        // before the key goes into the store.
        key->channel = 0;
        ASSERT_TRUE(store->AddKeyframe(frame, 2.0f, stretch, ChannelsOf({key})));
    }

    // Asks for the entries directly, because looking up keys in a ds_map would not show their
    // order. A count of 0 gives an empty list.
    static std::vector<std::string> KeysOf(CSequenceBaseTrack* track, int32_t index)
    {
        SequenceKeyframeMapEntry entries[kSequenceKeyframeMapMaxEntries] = {};
        const int32_t count = SequenceKeyframe_MapEntries(track, index, entries);
        std::vector<std::string> keys;
        for (int32_t i = 0; i < count; ++i)
            keys.emplace_back(entries[i].key);
        return keys;
    }
};

// The first four entries are common to the mapped types and describe the keyframe; what follows
// comes from the key data.
TEST_F(SequenceKeyframeMapTest, ASequenceKeyGivesFiveEntriesEndingInItsSequenceIndex)
{
    CSequenceBaseTrack* track = SequenceTrack_New(kTrackTypeSequence);
    auto* key = new CSequenceTrackKey();
    key->sequence = 3;
    AddKey(track, 5.0f, key, true);

    EXPECT_EQ(KeysOf(track, 0), (std::vector<std::string>{"key", "length", "stretch", "disabled", "sequence_index"}));
    const int32_t map = int32_t(Call("sequence_track_get_keyframe", Args{R(track->id), R(0)}).Real());
    ASSERT_NE(DsMap_Get(map), nullptr);
    // The map's size equals the number of entries listed above, so nothing else was put into it.
    EXPECT_EQ(DsMap_Get(map)->Size(), 5);
    EXPECT_EQ(MapReal(map, "key"), 5.0);
    // The 2 is the length that AddKey gives to each keyframe.
    EXPECT_EQ(MapReal(map, "length"), 2.0);
    EXPECT_EQ(MapReal(map, "stretch"), 1.0);
    EXPECT_EQ(MapReal(map, "disabled"), 0.0);
    EXPECT_EQ(MapReal(map, "sequence_index"), 3.0);
}

TEST_F(SequenceKeyframeMapTest, StringAndTextKeysGiveTextEntries)
{
    CSequenceBaseTrack* strings = SequenceTrack_New(kTrackTypeString);
    auto* word = new CStringTrackKey();
    word->SetValue("hello");
    AddKey(strings, 1.0f, word);
    const int32_t map = int32_t(Call("sequence_track_get_keyframe", Args{O(strings), R(0)}).Real());
    std::string text;
    // The returned NaN is ignored: a string entry comes back through `text`.
    MapReal(map, "value", &text);
    EXPECT_EQ(text, "hello");

    CSequenceBaseTrack* texts = SequenceTrack_New(kTrackTypeText);
    auto* line = new CTextTrackKey();
    line->SetText("caption");
    line->wrap = true;
    // Both alignments share one integer, the vertical one shifted up by kTextKeyAlignVShift and
    // the horizontal one in the low bits. The halves differ, 2 and 1, so reading them the wrong
    // way round would fail below.
    line->alignment = (2 << kTextKeyAlignVShift) | 1;
    line->fontIndex = 4;
    AddKey(texts, 0.0f, line);
    EXPECT_EQ(KeysOf(texts, 0), (std::vector<std::string>{"key", "length", "stretch", "disabled", "text", "wrap",
                                                          "alignmentV", "alignmentH", "font_index"}));
    const int32_t textMap = int32_t(Call("sequence_track_get_keyframe", Args{O(texts), R(0)}).Real());
    // `text` still holds "hello" from the first map, so an entry that is not a string would leave
    // it and fail the next check.
    MapReal(textMap, "text", &text);
    EXPECT_EQ(text, "caption");
    EXPECT_EQ(MapReal(textMap, "wrap"), 1.0);
    EXPECT_EQ(MapReal(textMap, "alignmentV"), 2.0);
    EXPECT_EQ(MapReal(textMap, "alignmentH"), 1.0);
    EXPECT_EQ(MapReal(textMap, "font_index"), 4.0);
}

TEST_F(SequenceKeyframeMapTest, EntriesOfTheOtherKeyedTypes)
{
    CSequenceBaseTrack* graphic = SequenceTrack_New(kTrackTypeGraphic);
    auto* sprite = new CGraphicTrackKey();
    sprite->spriteIndex = 6;
    AddKey(graphic, 0.0f, sprite);
    // The sprite entry stands last because it follows the four common ones.
    EXPECT_EQ(KeysOf(graphic, 0).back(), "sprite_index");
    EXPECT_EQ(MapReal(int32_t(Call("sequence_track_get_keyframe", Args{O(graphic), R(0)}).Real()), "sprite_index"),
              6.0);

    CSequenceBaseTrack* audio = SequenceTrack_New(kTrackTypeAudio);
    auto* sound = new CAudioTrackKey();
    sound->soundIndex = 2;
    sound->emitterIndex = 1;
    sound->playbackMode = 1;
    AddKey(audio, 0.0f, sound);
    const int32_t audioMap = int32_t(Call("sequence_track_get_keyframe", Args{O(audio), R(0)}).Real());
    EXPECT_EQ(MapReal(audioMap, "sound_index"), 2.0);
    EXPECT_EQ(MapReal(audioMap, "emitter_index"), 1.0);
    EXPECT_EQ(MapReal(audioMap, "mode"), 1.0);

    CSequenceBaseTrack* colour = SequenceTrack_New(kTrackTypeColour);
    // The key keeps its initial colour, which has all 32 bits set. Read as unsigned that is
    // 4294967295; going through a signed 32-bit integer would give -1.
    AddKey(colour, 0.0f, new CColorTrackKey());
    EXPECT_EQ(MapReal(int32_t(Call("sequence_track_get_keyframe", Args{O(colour), R(0)}).Real()), "value"),
              4294967295.0)
        << "the colour as an unsigned number";

    CSequenceBaseTrack* flags = SequenceTrack_New(kTrackTypeBool);
    auto* flag = new CBoolTrackKey();
    flag->value = true;
    AddKey(flags, 0.0f, flag);
    // A bool key is stored in the map as a real, 1 for true.
    EXPECT_EQ(MapReal(int32_t(Call("sequence_track_get_keyframe", Args{O(flags), R(0)}).Real()), "value"), 1.0);

    CSequenceBaseTrack* instances = SequenceTrack_New(kTrackTypeInstance);
    auto* object = new CInstanceTrackKey();
    object->objectIndex = 9;
    AddKey(instances, 0.0f, object);
    EXPECT_EQ(MapReal(int32_t(Call("sequence_track_get_keyframe", Args{O(instances), R(0)}).Real()), "object_index"),
              9.0);
}

// The embedded flag chooses where a key's curve id is looked up: 0 means the global curve table, 1
// the track's own curves. An id not found there is reported as -1.
TEST_F(SequenceKeyframeMapTest, ARealKeyNamesItsCurveByWhereTheKeyLooksItUp)
{
    CSequenceBaseTrack* track = SequenceTrack_New(kTrackTypeReal);
    // This curve takes the first id, so the two curves under test get later ones.
    g_AnimCurveManager.NewCurve();
    CAnimCurve* tableCurve = g_AnimCurveManager.NewCurve();
    CAnimCurve* ownCurve = g_AnimCurveManager.NewCurve();
    track->AddOwnCurve(ownCurve);
    struct Case
    {
        int32_t curve;
        int32_t embedded;
        double want;
    };
    // The second and fourth rows use the same curve id: with embedded 0 it is found in the table,
    // with embedded 1 it is not, because only ownCurve was added to the track. Id 40 belongs to no
    // curve, and -1 means that none is set.
    const Case cases[] = {
        {-1, 0, -1.0},
        {tableCurve->id, 0, double(tableCurve->id)},
        {ownCurve->id, 1, double(ownCurve->id)},
        {tableCurve->id, 1, -1.0}, // not one of the track's own curves
        {40, 0, -1.0},
    };
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i)
    {
        auto* key = new CRealTrackKey();
        // 0.5 is exact in a float, so it can be compared with the double read from the map.
        key->value = 0.5f;
        key->curve = cases[i].curve;
        key->embedded = cases[i].embedded;
        // Row i is placed at frame i, so the keyframes are in row order and index i reads back the
        // key just added.
        AddKey(track, float(i), key);
        const int32_t map = int32_t(Call("sequence_track_get_keyframe", Args{O(track), R(i)}).Real());
        EXPECT_EQ(MapReal(map, "value"), 0.5);
        EXPECT_EQ(MapReal(map, "curve_index"), cases[i].want) << i;
    }
}

TEST_F(SequenceKeyframeMapTest, NoMapForMissingKeyframesEmptyChannelsOtherKeyClassesAndUnmappedTypes)
{
    CSequenceBaseTrack* track = SequenceTrack_New(kTrackTypeSequence);
    auto* store = dynamic_cast<CKeyFrameStore<CSequenceTrackKey*>*>(track->GetKeyframeStore());
    store->AddKeyframe(0.0f, 1.0f, false, nullptr); // no channel entry
    auto* graphic = new CGraphicTrackKey();
    graphic->channel = 0;
    store->AddKeyframe(1.0f, 1.0f, false, ChannelsOf({graphic})); // key data of another class
    // In turn: a keyframe without channel data, one holding key data of another class, an index
    // past the end and a negative index.
    for (double index : {0.0, 1.0, 2.0, -1.0})
        EXPECT_EQ(Call("sequence_track_get_keyframe", Args{O(track), R(index)}).Real(), -1.0) << index;

    // Sprite-frame tracks do hold keyframes, but their type has no map form, so even a valid
    // keyframe answers -1.
    CSequenceBaseTrack* frames = SequenceTrack_New(kTrackTypeSpriteFrames);
    AddKey(frames, 0.0f, new CSpriteFramesTrackKey());
    EXPECT_EQ(Call("sequence_track_get_keyframe", Args{O(frames), R(0)}).Real(), -1.0) << "type 13 gives no map";
    CSequenceBaseTrack* group = SequenceTrack_New(kTrackTypeGroup);
    EXPECT_EQ(Call("sequence_track_get_keyframe", Args{O(group), R(0)}).Real(), -1.0);
    // The fixture emptied the map table, so a first map would have handle 0. Null there shows that
    // none of the calls above made a map before giving up.
    EXPECT_EQ(DsMap_Get(0), nullptr) << "no map was made";
}

} // namespace

// The SEQN chunk read into the sequence table from images written by the
// game-data writer: records and empty slots with their settings and track
// lists, message and moment keyframes, event handlers, and damaged data
// refused naming the chunk with nothing of the chunk left behind.
#include "SequenceLoadTestSupport.h"

#include "Files/TimeLine/SequenceLoadInternal.h"

#include <functional>

namespace
{

using seqloadtest::SequenceLoadTest;
using seqloadtest::TrackList;

// A group needs no keyframes, which makes it the simplest track for building trees whose order and
// nesting are under test.
GameDataTrack Group(const char* name, std::vector<GameDataTrack> subTracks = {})
{
    GameDataTrack track;
    track.type = GameDataTrackType::Group;
    track.name = std::string(name);
    track.subTracks = std::move(subTracks);
    return track;
}

// "seq_walk": every setting away from its default, tracks A, B (holding B1
// and B2) and C in record order, one of them with its own curve.
GameDataSequence Walk()
{
    GameDataSequence walk;
    walk.name = std::string("seq_walk");
    walk.loopmode = 2;
    walk.playbackSpeed = 12.5f;
    walk.playbackSpeedType = 1;
    walk.length = 40.0f;
    walk.xorigin = -7;
    walk.yorigin = 19;
    walk.volume = 0.25f;
    // Only B gets a sub type, traits, flags, tags and a curve. A loader that put them on a
    // neighbouring track would fail the comparison with A or C.
    GameDataTrack b = Group("B", {Group("B1"), Group("B2")});
    b.subType = 9;
    b.traits = 1;
    b.defaultFlag = true;
    b.tags = {{kGameDataTagInvisible}, {kGameDataTagDisable}};
    b.resources = {GameDataTrackResource::Curve({.channels = {{.name = "x", .points = {{0, 1}, {1, 0}}}}})};
    walk.tracks = {Group("A"), b, Group("C")};
    return walk;
}

// The length is a parameter only so that a test can write one that is not zero and show that the
// loader drops it.
GameDataMessageKeyframe Message(float frame, std::vector<GameDataMessageChannel> channels, float length = 0.0f)
{
    GameDataMessageKeyframe keyframe;
    keyframe.frame = frame;
    keyframe.length = length;
    keyframe.channels = std::move(channels);
    return keyframe;
}

// Lists a key's texts in a form that can be compared at once. A missing key gives "(no key)", a
// key without messages an empty list and a null message "(null)", so the three cases stay apart.
std::vector<std::string> MessagesOf(const Keyframe<int>* keyframe, int32_t channel)
{
    // The cast gives null both when the channel has no data and when its data is of another class,
    // so either ends as "(no key)".
    auto* key = dynamic_cast<CMessageEventKey*>(keyframe->FindChannelData(channel));
    std::vector<std::string> texts;
    if (key == nullptr)
        return {"(no key)"};
    for (int32_t i = 0; i < key->messageCount; ++i)
        texts.push_back(key->messages[i] != nullptr ? key->messages[i] : "(null)");
    return texts;
}

TEST_F(SequenceLoadTest, RecordsBecomeSequencesInTheirSlotsWithTheirSettingsAndTracks)
{
    GameDataSequence quiet;
    quiet.name = std::string("seq_quiet");
    // The middle slot is left empty on purpose: the id of the record after it shows whether empty
    // slots keep their place.
    BuildSequences({.sequences = {Walk(), std::nullopt, quiet}});
    ASSERT_TRUE(LoadSequences()) << m_console.text;
    EXPECT_EQ(m_console.text, "");
    // The empty slot counts too. With only two entries, seq_quiet would move to id 1 and ids would
    // no longer match record positions.
    ASSERT_EQ(g_SequenceManager.sequenceCount, 3);
    EXPECT_EQ(Sequence_GameDataCount(), 3);
    for (int32_t id = 0; id < 3; ++id)
    {
        CSequence* sequence = g_SequenceManager.GetSequence(id);
        ASSERT_NE(sequence, nullptr) << id;
        EXPECT_EQ(sequence->id, id);
        EXPECT_TRUE(sequence->fromGameData) << id;
    }
    CSequence* walk = g_SequenceManager.GetSequence(0);
    // Walk() is called again to describe what is expected, so the comparison does not depend on
    // anything the writer or loader did to the first one.
    seqloadtest::ExpectSettings(Walk(), walk);
    // Record order A, B, C: each track goes to the front of the list.
    std::vector<std::string> names;
    for (CSequenceBaseTrack* track : TrackList(walk->firstTrack))
        names.push_back(track->name);
    EXPECT_EQ(names, std::vector<std::string>({"C", "B", "A"}));
    EXPECT_EQ(walk->lastTrack->name, std::string("A"));
    seqloadtest::ExpectTrackList(Walk().tracks, walk->firstTrack, nullptr);
    // An empty slot: a sequence with every default.
    seqloadtest::ExpectSettings(GameDataSequence{}, g_SequenceManager.GetSequence(1));
    seqloadtest::ExpectSettings(quiet, g_SequenceManager.GetSequence(2));
    EXPECT_EQ(Sequence_GameDataCount(), 3);
}

// Snapping comes before the test for duplicates. The record at 9.9999 is 0.0001 short of the
// length 10 and becomes 10, so the later record that lies exactly on 10 is the one dropped. The
// record at 9.9997 is 0.0003 short and stays where it is.
TEST_F(SequenceLoadTest, MessageKeyframesSnapToTheEndKeepTheFirstOfAFrameAndHoldTheirMessages)
{
    GameDataSequence sequence;
    sequence.length = 10.0f;
    sequence.messages = {
        Message(9.9999f, {{.channel = 0, .messages = {"near end"}}}),
        // Lands on 10 as well: dropped.
        Message(10.0f, {{.channel = 0, .messages = {"at end"}}}),
        Message(5.0f, {{.channel = 0, .messages = {"a", std::nullopt}}, {.channel = 1, .messages = {"b"}}}, 3.0f),
        Message(5.0f, {{.channel = 0, .messages = {"second at 5"}}}),
        // Outside the snapping distance.
        Message(9.9997f, {{.channel = 2, .messages = {}}}),
        // A later record of a channel replaces the earlier one.
        Message(2.0f, {{.channel = 4, .messages = {"first"}}, {.channel = 4, .messages = {"replacing"}}}),
    };
    // Index 2 is the first record at frame 5. After loading it is found at index 1, because the
    // store is ordered by frame and not by record.
    sequence.messages[2].stretch = true;
    BuildSequences({.sequences = {sequence}});
    ASSERT_TRUE(LoadSequences()) << m_console.text;
    const IKeyframeStore* store = g_SequenceManager.GetSequence(0)->messageEventKeyframes;
    // Six records written in the order 10, 10, 5, 5, 9.9997, 2 (after snapping) come out as four
    // in ascending order.
    EXPECT_EQ(seqtest::FramesOf(store), std::vector<float>({2.0f, 5.0f, 9.9997f, 10.0f}));
    EXPECT_EQ(MessagesOf(store->At(3), 0), std::vector<std::string>({"near end"}));
    EXPECT_EQ(MessagesOf(store->At(1), 0), std::vector<std::string>({"a", "(null)"}));
    EXPECT_EQ(MessagesOf(store->At(1), 1), std::vector<std::string>({"b"}));
    EXPECT_EQ(store->At(2)->channels->count, 1);
    // The list is empty and not "(no key)": a channel record without messages still makes a key.
    EXPECT_EQ(MessagesOf(store->At(2), 2), std::vector<std::string>());
    EXPECT_EQ(store->At(0)->channels->count, 1);
    // Within one keyframe the later record of a channel wins, the opposite of keyframes on the
    // same frame, where the first one stays.
    EXPECT_EQ(MessagesOf(store->At(0), 4), std::vector<std::string>({"replacing"}));
    // Event keyframes have no length; the stretch flag is kept.
    for (int32_t i = 0; i < store->count; ++i)
        EXPECT_EQ(store->At(i)->length, 0.0f) << i;
    EXPECT_TRUE(store->At(1)->stretch);
    EXPECT_FALSE(store->At(0)->stretch);
}

TEST_F(SequenceLoadTest, AMomentChannelReadsOneFunctionNameWhateverItsCount)
{
    // The three channels carry counts 3, 0 and 1. A count above zero means exactly one name
    // follows and zero means none, so a reader that took the count as a number of names would lose
    // its place before the second keyframe.
    GameDataSequence sequence;
    sequence.length = 30.0f;
    GameDataMomentKeyframe first;
    first.frame = 4.0f;
    // Count 3 still carries one name; the next record follows it at once.
    first.channels = {{.channel = 0, .count = 3, .function = "scr_first"},
                      {.channel = 1, .count = 0},
                      {.channel = 2, .count = 1, .function = "scr_third"}};
    GameDataMomentKeyframe second;
    // This frame is within the snapping distance of the length 30, so moment keyframes are shown
    // to snap as message keyframes do.
    second.frame = 29.9999f;
    second.channels = {{.channel = 0, .count = 1, .function = "scr_last"}};
    sequence.moments = {first, second};
    BuildSequences({.sequences = {sequence}});
    ASSERT_TRUE(LoadSequences()) << m_console.text;
    const IKeyframeStore* store = g_SequenceManager.GetSequence(0)->momentKeyframes;
    EXPECT_EQ(seqtest::FramesOf(store), std::vector<float>({4.0f, 30.0f}));
    struct Want
    {
        int32_t keyframe;
        int32_t channel;
        const char* function;
    };
    // Channel 1 has count 0: its key exists but its function name is null, which is why null is a
    // wanted value here and not a failure.
    for (const Want& want :
         {Want{0, 0, "scr_first"}, Want{0, 1, nullptr}, Want{0, 2, "scr_third"}, Want{1, 0, "scr_last"}})
    {
        auto* key = dynamic_cast<CMomentEventKey*>(store->At(want.keyframe)->FindChannelData(want.channel));
        ASSERT_NE(key, nullptr) << want.keyframe << "/" << want.channel;
        if (want.function == nullptr)
            EXPECT_EQ(key->functionName, nullptr);
        else
            EXPECT_STREQ(key->functionName, want.function);
        const RValue* event = key->FindMember(objtest::FindId("event"));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->val, -1.0) << "bound later, by the preparation";
    }
    // All three channels are kept, including the one without a function.
    EXPECT_EQ(store->At(0)->channels->count, 3);
}

TEST_F(SequenceLoadTest, EventHandlersCountEveryNamedEntryAndMapKnownFunctionsByEventIndex)
{
    // The lookup hook stands in for the script table, so the names get fixed indices, 3 and 8,
    // without any scripts loaded. Every other name is answered with -1, not found.
    Function_LookupHooks().scriptFindIndex = [](const char* name) -> int32_t
    {
        if (std::strcmp(name, "scr_create") == 0)
            return 3;
        if (std::strcmp(name, "scr_step") == 0)
            return 8;
        return -1;
    };
    // "scr_step" appears under 3 and under -1, so it is the negative index and not the name that
    // keeps the second from binding. "scr_create" under 0 and 9 shows that one function may serve
    // two events.
    GameDataSequence sequence;
    sequence.eventHandlers = {{0, "scr_create"},  {3, "scr_step"},    {-1, "scr_step"},
                              {5, "scr_missing"}, {4, std::string()}, {9, "scr_create"}};
    BuildSequences({.sequences = {sequence}});
    ASSERT_TRUE(LoadSequences()) << m_console.text;
    CSequence* loaded = g_SequenceManager.GetSequence(0);
    // The empty name is skipped; the unknown one and index -1 count but bind
    // nothing; index 9 is kept here (the preparation skips it).
    EXPECT_EQ(loaded->eventHandlerCount, 5);
    // Of the five counted entries, "scr_missing" and the one at index -1 are not in the map. The
    // two counts therefore differ, and neither can replace the other.
    EXPECT_EQ(loaded->eventHandlers.count, 3);
    struct Want
    {
        int32_t event;
        int32_t function;
    };
    for (const Want& want :
         {Want{0, kFunctionIdScriptBase + 3}, Want{3, kFunctionIdScriptBase + 8}, Want{9, kFunctionIdScriptBase + 3}})
    {
        auto* entry = loaded->eventHandlers.Find(want.event);
        ASSERT_NE(entry, nullptr) << want.event;
        // The map holds function ids and not script indices: index 3 is stored as
        // kFunctionIdScriptBase + 3.
        EXPECT_EQ(entry->value, want.function) << want.event;
    }
}

// ---- Refused data ----------------------------------------------------------------------

// The fixture's helpers, for the damage functions of the cases.
class SequenceRefusalTest : public SequenceLoadTest
{
  public:
    using SequenceLoadTest::FindWord;
    using SequenceLoadTest::PutWord;
};

// A case can act at two points. The first function changes the description before the image is
// built, for faults the writer can express; the second overwrites words of the finished image, for
// counts the writer would otherwise fill in correctly.
struct RefusalCase
{
    const char* name;
    std::function<void(GameDataSequence&)> describe;
    // Damages the built image (null: none) given the damaged record's offset.
    std::function<void(SequenceRefusalTest&, uint32_t)> damage;
    // Only the start of the message needs to be given, since the test searches for it in the
    // console text.
    const char* message; // after "bad game data: SEQN "
};

// The unread word serves as a marker. The damage function searches the image for 0xC0FFEE and
// overwrites the word after it, so the value must not occur earlier in the record.
GameDataTrack RealTrackWithEmbeddedCurve()
{
    GameDataTrack track;
    track.type = GameDataTrackType::Real;
    track.name = std::string("wobble");
    GameDataTrackKeyframe keyframe;
    keyframe.channels = {
        GameDataRealKey{.channel = 0,
                        .value = 1.0f,
                        .curve = GameDataEmbeddedCurve{.unreadWord = 0xC0FFEE, .channels = {{.points = {{0, 0}}}}}}};
    track.keyframes = {keyframe};
    return track;
}

// The depth counts the wrappers and not the groups: Nested(0) is one group without children, and
// Nested(2) is three groups, one inside the other.
GameDataTrack Nested(int32_t depth)
{
    GameDataTrack track = Group("deep");
    for (int32_t i = 0; i < depth; ++i)
        track = Group("deep", {track});
    return track;
}

TEST_F(SequenceRefusalTest, DamagedRecordsAreRefusedNamingTheChunkAndLeaveNothingBehind)
{
    // Settings (8 words), then the message keyframe count at +32 and, with no
    // messages, the track count at +36.
    constexpr uint32_t kTrackCountAt = 36;
    // The message count lies one word before the track count, at 36 - 4 = 32. This works only
    // while the damaged record has no message keyframes, as Walk() has none; with some, the track
    // count would lie further on.
    const RefusalCase cases[] = {
        {"unknown track type", [](GameDataSequence& s) { s.tracks[1].typeName = "VLWobbleTrack"; }, nullptr,
         "unknown track type \"VLWobbleTrack\""},
        {"type name without its prefix", [](GameDataSequence& s) { s.tracks[1].typeName = "GroupTrack"; }, nullptr,
         "unknown track type \"GroupTrack\""},
        {"no type name", [](GameDataSequence& s) { s.tracks[0].typeName = ""; }, nullptr, "unknown track type \"\""},
        {"event handler without a function name",
         [](GameDataSequence& s) {
             // A missing name is refused, whereas an empty one is merely skipped, as the event
             // handler test shows.
             s.eventHandlers = {{0, std::nullopt}};
         },
         nullptr, "event handler without a function name"},
        {"track count past the image", nullptr,
         [](SequenceRefusalTest& t, uint32_t record) { t.PutWord(record + kTrackCountAt, 0x7FFFFFFF); }, "track count"},
        {"message count below zero", nullptr,
         [](SequenceRefusalTest& t, uint32_t record) { t.PutWord(record + kTrackCountAt - 4, 0xFFFFFFFF); },
         "event keyframe count"},
        {"embedded curve of a key past the image",
         [](GameDataSequence& s) { s.tracks.push_back(RealTrackWithEmbeddedCurve()); },
         [](SequenceRefusalTest& t, uint32_t record)
         {
             // The curve's channel count follows its marked unread word.
             t.PutWord(t.FindWord(record, 0xC0FFEE) + 4, 0x10000000);
         },
         "embedded curve of SEQN"},
        {"sub-tracks nested too deeply",
         [](GameDataSequence& s) { s.tracks.push_back(Nested(seqload::kMaxTrackDepth + 1)); }, nullptr,
         "tracks nested too deeply"},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh description, so the damage of one does not carry over into
        // the next.
        GameDataSequence damaged = Walk();
        // Calling an empty std::function throws, so both optional steps are tested first.
        if (c.describe)
            c.describe(damaged);
        // The sound record comes first and the damaged one second. The refusal therefore happens
        // after a sequence has been read, and that sequence has to go as well.
        BuildSequences({.sequences = {Walk(), damaged}});
        if (c.damage)
            c.damage(*this, SequenceRecord(1));
        EXPECT_FALSE(LoadSequences());
        const std::string console = TakeConsole();
        EXPECT_NE(console.find(std::string("bad game data: SEQN ") + c.message), std::string::npos) << console;
        // The chunk's sequences leave the table, and with them (once
        // collected) their tracks' curves.
        EXPECT_EQ(g_SequenceManager.sequenceCount, 0);
        CollectAll();
        // Track B of the sound record carries a curve of its own, so this check has something to
        // find if the refused sequences were still reachable.
        EXPECT_EQ(g_AnimCurveManager.curveCount, 0);
    }
    // Nested as deeply as allowed still loads.
    GameDataSequence deep;
    // This is the other side of the limit: one level less than the refused case. It also shows
    // that loading works again after a row of refusals.
    deep.tracks = {Nested(seqload::kMaxTrackDepth)};
    BuildSequences({.sequences = {deep}});
    EXPECT_TRUE(LoadSequences()) << m_console.text;
}

TEST_F(SequenceLoadTest, EveryCutOfTheImageInsideTheChunkIsRefusedWithoutReadingPastIt)
{
    // The sequence holds messages, tracks with both kinds of curve, an event handler and a moment,
    // so that the cuts fall inside every one of these parts.
    GameDataSequence sequence = Walk();
    sequence.messages = {Message(3.0f, {{.channel = 0, .messages = {"hello"}}})};
    sequence.tracks.push_back(RealTrackWithEmbeddedCurve());
    sequence.eventHandlers = {{0, "scr_create"}};
    sequence.moments = {{.frame = 6.0f, .channels = {{.channel = 0, .function = "scr_moment"}}}};
    BuildSequences({.sequences = {sequence}});
    // The whole image is copied first because each round replaces m_image, and each cut has to be
    // taken from the undamaged bytes.
    const std::vector<uint8_t> whole = m_image;
    const GameDataChunk chunk = Chunk("SEQN");
    // The cuts go word by word from no chunk data at all up to four bytes short of the end. The
    // complete chunk is left out because it would load.
    for (uint32_t cut = chunk.dataOffset; cut < chunk.dataOffset + chunk.length; cut += 4)
    {
        SCOPED_TRACE(cut);
        // An exact-size copy: a read past its end is a reported overflow.
        m_image = std::vector<uint8_t>(whole.begin(), whole.begin() + cut);
        EXPECT_FALSE(LoadSequences());
        // Only the chunk's name is looked for, because the field reported depends on where the cut
        // falls.
        EXPECT_NE(TakeConsole().find("bad game data: SEQN"), std::string::npos);
        EXPECT_EQ(g_SequenceManager.sequenceCount, 0);
    }
    // One collection after all the rounds is enough: a curve left reachable by any of the refused
    // loads would still be counted.
    CollectAll();
    EXPECT_EQ(g_AnimCurveManager.curveCount, 0);
}

} // namespace

// The writer's SEQN chunk and a sprite's sequence block, read back word by
// word as the loader's cursor walks them: the sequence head, message and
// moment keyframes, event handlers, track records with tags, own curves and
// sub-tracks, one keyframe list of each key kind (an embedded curve inside a
// key followed by the next key), and the mistakes that fail the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <variant>

#include "tests/tools/WriterTestUtil.h"
#include "tools/gamedata/GameDataSequenceEncode.h"
#include "tools/gamedata/GameDataTrackEncode.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Tag and length, 4 bytes each, stand before the chunk's data.
constexpr uint32_t kChunkHead = 8;

// One expected word: a number, a float or the text it points at.
struct Word
{
    // 64 bits hold negative numbers as well as unsigned words such as 0xFFFFFFFF. The alternative
    // in use decides how ExpectWords reads the word.
    std::variant<int64_t, float, std::string> value;
};
Word I(int64_t value)
{
    return {value};
}
Word F(float value)
{
    return {value};
}
// The text behind the word is compared and not its offset, so expected lists do not depend on
// where the strings lie.
Word T(const std::string& text)
{
    return {text};
}
// Stands for a text that is absent. It differs from T(""), which expects an empty text that was
// written.
const Word kNoText = T("<none>");

// Reads one word per entry and leaves the cursor behind the last one, so calls can be chained
// along the image. A mismatch does not stop the walk. Words beyond the list go unseen here, so the
// callers compare the cursor with the chunk's end afterwards.
void ExpectWords(ImageCursor& cursor, const std::vector<Word>& words, const std::string& what)
{
    for (size_t i = 0; i < words.size(); i++)
    {
        // Taken before the read, since the read moves the cursor.
        const uint32_t at = cursor.at;
        // The cast wraps a negative number to its 32-bit pattern, so I(-1) matches 0xFFFFFFFF.
        if (const auto* number = std::get_if<int64_t>(&words[i].value))
            EXPECT_EQ(cursor.U32(), static_cast<uint32_t>(*number)) << what << ", word " << i << " at " << at;
        else if (const auto* real = std::get_if<float>(&words[i].value))
            EXPECT_EQ(cursor.F32(), *real) << what << ", word " << i << " at " << at;
        else
            EXPECT_EQ(cursor.Text(), std::get<std::string>(words[i].value)) << what << ", word " << i << " at " << at;
    }
}

std::vector<Word> Concat(std::initializer_list<std::vector<Word>> parts)
{
    std::vector<Word> all;
    for (const std::vector<Word>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A two-point linear curve and the words of its embedded record.
GameDataEmbeddedCurve Ramp(const char* name)
{
    GameDataEmbeddedCurve curve;
    // Not zero, so the word can be recognised at its place in the record.
    curve.unreadWord = 9;
    GameDataCurveChannel channel;
    channel.name = std::string(name);
    // The second point leaves out its last four values, and they are written as zeros.
    channel.points = {{0.0f, 0.5f, 1, 2, 3, 4}, {1.0f, 1.5f}};
    curve.channels = {channel};
    return curve;
}
// Has to stay in step with Ramp. The curve lies inline, 2 + 4 + 6 + 6 = 18 words, so whatever
// follows it starts 72 bytes later.
std::vector<Word> RampWords(const char* name)
{
    return Concat({
        {I(9), I(1)},                                    // unread word, channel count
        {T(name), I(kGameDataCurveLinear), I(16), I(2)}, // channel head
        {F(0.0f), F(0.5f), F(1), F(2), F(3), F(4)},      // first point
        {F(1.0f), F(1.5f), F(0), F(0), F(0), F(0)},      // second point
    });
}

// The image built from `sequences`: where SEQN's data starts and ends.
struct BuiltSequences
{
    std::vector<uint8_t> image;
    uint32_t data = 0;
    uint32_t end = 0;
};
// The chunk's end comes from its own head: the length word stands 4 bytes before the data.
BuiltSequences Build(const GameDataSequences& sequences)
{
    CGameDataWriter writer;
    writer.SetSequences(sequences);
    BuiltSequences built;
    built.image = writer.Build();
    built.data = writer.ChunkOffset("SEQN") + kChunkHead;
    built.end = built.data + ImageU32(built.image, built.data - 4);
    return built;
}
// With one record the table is the leading word, the count and one offset, so the record starts at
// data + 12. The tests below rely on that.
BuiltSequences BuildOne(const GameDataSequence& sequence)
{
    GameDataSequences sequences;
    sequences.sequences = {sequence};
    return Build(sequences);
}

// Five words that message, moment and track keyframes have in common. The channel count comes
// last, and the channel records follow it.
std::vector<Word> KeyframeHead(float frame, float length, bool stretch, int32_t word, uint32_t channels)
{
    return {F(frame), F(length), I(stretch ? 1 : 0), I(word), I(channels)};
}

TEST(SequenceWriter, TheTableAndTheSequenceHeadLieFieldByField)
{
    GameDataSequence sequence;
    sequence.name = "seq_walk";
    sequence.loopmode = 2;
    sequence.playbackSpeed = 12.5f;
    sequence.playbackSpeedType = 1;
    sequence.length = 40.0f;
    sequence.xorigin = -3;
    sequence.yorigin = 7;
    sequence.volume = 0.25f;
    GameDataSequences sequences;
    sequences.word0 = 1;
    // An empty slot, a filled record and a default one, to see the zero offset, the field order
    // and the defaults in turn.
    sequences.sequences = {std::nullopt, sequence, GameDataSequence{}};
    const BuiltSequences built = Build(sequences);
    ImageCursor cursor{built.image, built.data};
    ExpectWords(cursor, {I(1), I(3), I(0)}, "table");
    const uint32_t walk = cursor.U32();
    const uint32_t unnamed = cursor.U32();
    // The cursor has just passed the last offset, so no gap is allowed before the first record.
    EXPECT_EQ(walk, cursor.at) << "records follow the table";
    // Eight head words and then the counts of messages, tracks, handlers and moments, all 0.
    ExpectWords(cursor, {T("seq_walk"), I(2), F(12.5f), I(1), F(40.0f), I(-3), I(7), F(0.25f), I(0), I(0), I(0), I(0)},
                "seq_walk");
    EXPECT_EQ(unnamed, cursor.at) << "an empty sequence is the head and four zero counts";
    EXPECT_EQ(unnamed - walk, kGameDataSequenceHead + 16);
    // Playback speed 30 and volume 1 are the defaults that are not zero.
    ExpectWords(cursor, {kNoText, I(0), F(30.0f), I(0), F(0.0f), I(0), I(0), F(1.0f), I(0), I(0), I(0), I(0)},
                "defaults");
    EXPECT_EQ(cursor.at, built.end);
}

// Messages come first, then the tracks, the handlers and the moments. A
// moment channel with a count above one still carries one name; with count 0
// it carries none, and the next record starts right after its count.
TEST(SequenceWriter, MessagesHandlersAndMomentsSurroundTheTracks)
{
    GameDataSequence sequence;
    GameDataMessageKeyframe message;
    // A fraction just below 10 shows that the frame is stored as given and not rounded.
    message.frame = 9.9999f;
    message.length = 3.0f;
    message.stretch = true;
    message.unreadWord = 1;
    // The first channel has two names, and the absent one still takes a word. The second has no
    // names and is just its number 4 and a count of 0.
    message.channels = {{0, {std::string("hit"), std::nullopt}}, {4, {}}};
    GameDataMessageKeyframe second;
    second.frame = 2.0f;
    second.channels = {{1, {std::string("go")}}};
    sequence.messages = {message, second};
    // A default track is a group, which has no keyframe list, so the handler count follows its
    // eight words directly.
    GameDataTrack group;
    group.name = "g";
    sequence.tracks = {group};
    // An empty name and a missing one are kept apart: the first is written as a text, the second
    // as none.
    sequence.eventHandlers = {{0, std::string("seq_create")}, {-1, std::string("")}, {5, std::nullopt}};
    GameDataMomentKeyframe moment;
    moment.frame = 5.0f;
    // The counts cover three cases: 3 with a single name, 0 where the given name is left out, and
    // 1 with an absent name that still takes a word.
    moment.channels = {{0, 3, std::string("seq_moment")}, {1, 0, std::string("dropped")}, {2, 1, std::nullopt}};
    sequence.moments = {moment};

    const BuiltSequences built = BuildOne(sequence);
    // Skips the 12-byte table and the head, so the walk starts at the message count.
    ImageCursor cursor{built.image, built.data + 12 + kGameDataSequenceHead};
    const std::vector<Word> words = Concat({
        {I(2)},
        KeyframeHead(9.9999f, 3.0f, true, 1, 2),
        {I(0), I(2), T("hit"), kNoText, I(4), I(0)},
        KeyframeHead(2.0f, 0.0f, false, 0, 1),
        {I(1), I(1), T("go")},
        {I(1), T("VLGroupTrack"), T("g"), I(0), I(0), I(0), I(0), I(0), I(0)},
        {I(3), I(0), T("seq_create"), I(-1), T(""), I(5), kNoText},
        {I(1)},
        KeyframeHead(5.0f, 0.0f, false, 0, 3),
        {I(0), I(3), T("seq_moment"), I(1), I(0), I(2), I(1), kNoText},
    });
    ExpectWords(cursor, words, "sequence body");
    EXPECT_EQ(cursor.at, built.end) << "a moment with count 0 wrote no name";
}

// Tracks in record order, each with its tags (only a link has a payload),
// resources (a curve resource is followed by its curve; any other kind by
// nothing), sub-tracks and then its own keyframe list.
TEST(SequenceWriter, TrackRecordsCarryTagsOwnCurvesAndSubTracks)
{
    GameDataTrack a;
    a.type = GameDataTrackType::Real;
    a.name = "position";
    a.subType = 14;
    a.traits = 1;
    a.defaultFlag = true;
    // Four tags make five words: the link is 0 followed by its payload 42, and the others are the
    // single numbers 1, 2 and 7.
    a.tags = {GameDataTrackTag::Link(42), GameDataTrackTag{kGameDataTagInvisible},
              GameDataTrackTag{kGameDataTagDisable}, GameDataTrackTag{7}};
    // The curve sits in the middle to show that the third resource is still found after the 18
    // inline words.
    a.resources = {GameDataTrackResource{}, GameDataTrackResource::Curve(Ramp("own")),
                   GameDataTrackResource{std::string("other"), std::nullopt}};
    // Differs from the 1 that KindCases expects by default, so the 0 ahead of the keyframe count
    // must come from here.
    a.interpolation = 0;
    GameDataTrack child;
    child.type = GameDataTrackType::Bool;
    child.name = "flag";
    GameDataTrackKeyframe on;
    on.frame = 1.0f;
    on.channels = {GameDataBoolKey{0, 1}};
    child.keyframes = {on};
    // The sub-track's whole record, its list included, stands between the parent's resources and
    // the parent's own interpolation and count.
    a.subTracks = {child};
    GameDataTrackKeyframe key;
    // Without a curve, the value is followed by a flag of 0 and the curve number -1.
    key.channels = {GameDataRealKey{0, 2.0f}};
    a.keyframes = {key};
    GameDataTrack b;
    b.type = GameDataTrackType::ClipMask;
    b.name = "B";
    GameDataTrack c;
    c.type = GameDataTrackType::Graphic;
    // This text replaces the usual type name in the record, but the type still decides about the
    // list, so a count of 0 follows as for a graphic track.
    c.typeName = "XXNoSuchTrack";
    GameDataSequence sequence;
    sequence.tracks = {a, b, c};

    const BuiltSequences built = BuildOne(sequence);
    // The extra 4 bytes skip the message count, which is 0.
    ImageCursor cursor{built.image, built.data + 12 + kGameDataSequenceHead + 4};
    // In the first track's head, 14, 1, 1 are subtype, traits and default flag, and 4, 3, 1 are
    // the counts of tags, resources and sub-tracks.
    const std::vector<Word> words = Concat({
        {I(3)},
        {T("VLRealTrack"), T("position"), I(14), I(1), I(1), I(4), I(3), I(1)},
        {I(0), I(42), I(1), I(2), I(7)},
        {kNoText, T("VLAnimCurve")},
        RampWords("own"),
        {T("other")},
        {T("VLBoolTrack"), T("flag"), I(0), I(0), I(0), I(0), I(0), I(0)},
        {I(1)},
        KeyframeHead(1.0f, 0.0f, false, 0, 1),
        {I(0), I(1)},
        {I(0), I(1)},
        KeyframeHead(0.0f, 0.0f, false, 0, 1),
        {I(0), F(2.0f), I(0), I(-1)},
        {T("VLClipMaskTrack"), T("B"), I(0), I(0), I(0), I(0), I(0), I(0)},
        {T("XXNoSuchTrack"), kNoText, I(0), I(0), I(0), I(0), I(0), I(0), I(0)},
        {I(0), I(0)},
    });
    ExpectWords(cursor, words, "tracks");
    EXPECT_EQ(cursor.at, built.end);
}

// One keyframe list of each key kind. Each track holds one keyframe with two
// channels, so that the second record shows where the first ended.
struct KindCase
{
    const char* name;
    GameDataTrackType type;
    // Where the second channel is left to its defaults, its words show what they are.
    std::vector<GameDataKeyChannel> channels;
    std::vector<Word> words; // after the type name, from the interpolation or count on
};

// The expected words open with the keyframe count of 1. Colour and real have an interpolation word
// ahead of it, so these two open with 1, 1. In their keys a flag of 1 means that a curve follows
// the curve number inline; with 0 the next channel starts directly. The bool value 0x100 has to
// stay a full word and not turn into 1.
std::vector<KindCase> KindCases()
{
    // Matches the keyframe that the test below builds, with frame 3, length 2 and stretch, so the
    // two have to change together.
    const std::vector<Word> head = KeyframeHead(3.0f, 2.0f, true, 0, 2);
    return {
        {"graphic",
         GameDataTrackType::Graphic,
         {GameDataGraphicKey{0, 5}, GameDataGraphicKey{1}},
         Concat({{I(1)}, head, {I(0), I(5), I(1), I(-1)}})},
        {"instance",
         GameDataTrackType::Instance,
         {GameDataInstanceKey{0, 6}, GameDataInstanceKey{2, 7}},
         Concat({{I(1)}, head, {I(0), I(6), I(2), I(7)}})},
        {"sequence",
         GameDataTrackType::Sequence,
         {GameDataSequenceKey{0, 1}, GameDataSequenceKey{1}},
         Concat({{I(1)}, head, {I(0), I(1), I(1), I(-1)}})},
        {"audio",
         GameDataTrackType::Audio,
         {GameDataAudioKey{0, 3, 4, 1}, GameDataAudioKey{1}},
         Concat({{I(1)}, head, {I(0), I(3), I(4), I(1), I(1), I(-1), I(-1), I(0)}})},
        {"text",
         GameDataTrackType::Text,
         {GameDataTextKey{0, std::string("hello"), 2, 0x0201u, 3}, GameDataTextKey{1}},
         Concat({{I(1)}, head, {I(0), T("hello"), I(2), I(0x0201), I(3), I(1), kNoText, I(0), I(0), I(-1)}})},
        {"bool",
         GameDataTrackType::Bool,
         {GameDataBoolKey{0, 0x100}, GameDataBoolKey{1, 1}},
         Concat({{I(1)}, head, {I(0), I(0x100), I(1), I(1)}})},
        {"string",
         GameDataTrackType::String,
         {GameDataStringKey{0, std::string("go")}, GameDataStringKey{1}},
         Concat({{I(1)}, head, {I(0), T("go"), I(1), kNoText}})},
        {"sprite frames",
         GameDataTrackType::SpriteFrames,
         {GameDataSpriteFramesKey{0, 4}, GameDataSpriteFramesKey{1}},
         Concat({{I(1)}, head, {I(0), I(4), I(1), I(0)}})},
        {"colour with an embedded curve",
         GameDataTrackType::Colour,
         {GameDataColourKey{0, 0x80FF0000u, 2, Ramp("tint")}, GameDataColourKey{1}},
         Concat({{I(1), I(1)},
                 head,
                 {I(0), I(0x80FF0000u), I(1), I(2)},
                 RampWords("tint"),
                 {I(1), I(0xFFFFFFFFu), I(0), I(-1)}})},
        {"real with an embedded curve",
         GameDataTrackType::Real,
         {GameDataRealKey{0, 1.5f, -1, Ramp("ease")}, GameDataRealKey{1, -2.5f, 4}},
         Concat({{I(1), I(1)}, head, {I(0), F(1.5f), I(1), I(-1)}, RampWords("ease"), {I(1), F(-2.5f), I(0), I(4)}})},
    };
}

// One sequence with one nameless track is built per kind, so a list of the wrong size shows up at
// the two zero counts behind it.
TEST(SequenceWriter, EachKeyKindWritesItsChannelRecords)
{
    for (const KindCase& kind : KindCases())
    {
        SCOPED_TRACE(kind.name);
        GameDataTrackKeyframe keyframe;
        keyframe.frame = 3.0f;
        keyframe.length = 2.0f;
        keyframe.stretch = true;
        keyframe.channels = kind.channels;
        GameDataTrack track;
        track.type = kind.type;
        track.keyframes = {keyframe};
        GameDataSequence sequence;
        sequence.tracks = {track};
        const BuiltSequences built = BuildOne(sequence);
        // The last 8 bytes are the message count of 0 and the track count of 1, which brings the
        // cursor to the track's type name.
        ImageCursor cursor{built.image, built.data + 12 + kGameDataSequenceHead + 8};
        EXPECT_EQ(cursor.Text(), GameDataTrack_TypeName(kind.type));
        // Text() has already moved 4 bytes, so this skips the rest of the head to reach the list.
        cursor.at += kGameDataTrackHead - 4;
        ExpectWords(cursor, kind.words, kind.name);
        ExpectWords(cursor, {I(0), I(0)}, "handler and moment counts after the list");
        EXPECT_EQ(cursor.at, built.end);
    }
}

// Whether a type has a list is checked twice, by asking GameDataTrack_HasKeyframes and by
// measuring what an empty track takes up in the chunk.
TEST(SequenceWriter, TypeNamesCarryThePrefixAndOnlyKeyedTypesHaveLists)
{
    // ClipMaskMask and ClipMaskSubject are the two whose names do not end in Track, so a name
    // cannot be put together from prefix and suffix alone.
    const struct
    {
        GameDataTrackType type;
        const char* name;
        bool keyed;
    } cases[] = {
        {GameDataTrackType::Graphic, "VLGraphicTrack", true},
        {GameDataTrackType::Audio, "VLAudioTrack", true},
        {GameDataTrackType::Real, "VLRealTrack", true},
        {GameDataTrackType::Colour, "VLColourTrack", true},
        {GameDataTrackType::Bool, "VLBoolTrack", true},
        {GameDataTrackType::String, "VLStringTrack", true},
        {GameDataTrackType::Sequence, "VLSequenceTrack", true},
        {GameDataTrackType::ClipMask, "VLClipMaskTrack", false},
        {GameDataTrackType::ClipMaskMask, "VLClipMask_Mask", false},
        {GameDataTrackType::ClipMaskSubject, "VLClipMask_Subject", false},
        {GameDataTrackType::Group, "VLGroupTrack", false},
        {GameDataTrackType::SpriteFrames, "VLSpriteFramesTrack", true},
        {GameDataTrackType::Instance, "VLInstanceTrack", true},
        {GameDataTrackType::Text, "VLTextTrack", true},
    };
    for (const auto& entry : cases)
    {
        EXPECT_EQ(GameDataTrack_TypeName(entry.type), entry.name);
        EXPECT_EQ(GameDataTrack_HasKeyframes(entry.type), entry.keyed) << entry.name;
        // An empty track: the head, then a count of 0 only for keyed types
        // (after the interpolation for real and colour tracks).
        GameDataTrack track;
        track.type = entry.type;
        GameDataSequence sequence;
        sequence.tracks = {track};
        const BuiltSequences built = BuildOne(sequence);
        // Parameter tracks are tested first because real and colour are keyed too: they need 8
        // bytes for interpolation and count, the other keyed types 4 and the rest none. Bool and
        // string are keyed but not parameter tracks.
        const uint32_t list = GameDataTrack_IsParameter(entry.type) ? 8 : entry.keyed ? 4 : 0;
        // The 12 is the table and the 16 the sequence's four counts. A group adds nothing to the
        // sum, a text track 4 and a real track 8.
        EXPECT_EQ(built.end - built.data, 12 + kGameDataSequenceHead + 16 + kGameDataTrackHead + list) << entry.name;
    }
}

// The sprite's block is a skipped word and then exactly the record SEQN holds
// for the same description; the nine-slice block follows it.
TEST(SequenceWriter, ASpriteSequenceBlockIsTheSameRecordAsInSeqn)
{
    GameDataTrack frames;
    frames.type = GameDataTrackType::SpriteFrames;
    frames.name = "frames";
    GameDataTrackKeyframe first;
    first.length = 1.0f;
    first.channels = {GameDataSpriteFramesKey{0, 0}};
    // Copied to keep the length of 1. Frame and channels are then replaced, so sprite frame 1
    // follows at time 1.
    GameDataTrackKeyframe second = first;
    second.frame = 1.0f;
    second.channels = {GameDataSpriteFramesKey{0, 1}};
    frames.keyframes = {first, second};
    GameDataSequence sequence;
    sequence.name = "spr_walk";
    sequence.length = 2.0f;
    sequence.tracks = {frames};
    GameDataMessageKeyframe message;
    message.channels = {{0, {std::string("step")}}};
    sequence.messages = {message};

    GameDataSprite sprite;
    sprite.name = "spr_walk";
    sprite.extended = true;
    // Version 3 carries both the sequence and the nine-slice block.
    sprite.recordVersion = 3;
    sprite.sequence = sequence;
    sprite.nineSlice = std::array<int32_t, 10>{1, 2, 3, 4, 1, 0, 0, 0, 0, 0};
    CGameDataWriter writer;
    writer.SetSprites({sprite});
    GameDataSequences sequences;
    sequences.sequences = {sequence};
    writer.SetSequences(sequences);
    const std::vector<uint8_t> image = writer.Build();

    const uint32_t seqn = writer.ChunkOffset("SEQN") + kChunkHead;
    // The leading word and the count come first, so the single offset is at 8.
    const uint32_t record = ImageU32(image, seqn + 8);
    // The one record runs to the end of the chunk, so the chunk's length gives its size.
    const uint32_t recordEnd = seqn + ImageU32(image, seqn - 4);
    // SPRT has no leading word, so its first offset is right behind the count.
    const uint32_t sprt = ImageU32(image, writer.ChunkOffset("SPRT") + kChunkHead + 4);
    // The sprite record keeps the sequence's offset at 76 and the nine-slice block's at 80.
    const uint32_t block = ImageU32(image, sprt + 76);
    const uint32_t nine = ImageU32(image, sprt + 80);
    EXPECT_EQ(ImageU32(image, block), 0u) << "the skipped word";
    ASSERT_EQ(nine, block + 4 + (recordEnd - record)) << "the nine-slice block follows the record";
    // Texts are stored as offsets into the image, so equal bytes also mean that both records point
    // at the same stored strings.
    EXPECT_TRUE(std::equal(image.begin() + record, image.begin() + recordEnd, image.begin() + block + 4));
    EXPECT_EQ(ImageText(image, ImageU32(image, block + 4)), "spr_walk");
    EXPECT_EQ(ImageI32(image, nine), 1);
}

struct MistakeCase
{
    const char* name;
    GameDataTrack track;
    // A part of the error text, starting with the place where the mistake sits.
    const char* message;
};

std::vector<MistakeCase> MistakeCases()
{
    GameDataTrack wrongKey;
    wrongKey.type = GameDataTrackType::Real;
    wrongKey.name = "x";
    GameDataTrackKeyframe keyframe;
    // The first key fits the track and the second does not, so the message has to name channel 1.
    keyframe.channels = {GameDataRealKey{}, GameDataColourKey{}};
    wrongKey.keyframes = {keyframe};
    GameDataTrack keyedGroup;
    // The default type is a group, so even one empty keyframe is a mistake.
    keyedGroup.keyframes = {GameDataTrackKeyframe{}};
    GameDataTrack curveless;
    // This case and the next are two halves of one rule: the curve kind and a curve go together,
    // and either one alone fails.
    curveless.resources = {GameDataTrackResource{std::string(kGameDataCurveResourceKind), std::nullopt}};
    GameDataTrack strayCurve;
    strayCurve.resources = {GameDataTrackResource{std::string("other"), Ramp("r")}};
    GameDataTrack unknownType;
    // The type numbers have a gap at 12, so the cast makes a value that no type has.
    unknownType.type = static_cast<GameDataTrackType>(12);
    GameDataTrack nested;
    nested.name = "outer";
    // Nesting the wrong key makes the place longer by one step: outer, then x, then the keyframe
    // and channel.
    nested.subTracks = {wrongKey};
    return {
        {"a key of another type", wrongKey,
         "SEQN record 0 track \"x\" keyframe 0 channel 1: a VLColourTrack key in a VLRealTrack"},
        {"keyframes on a group", keyedGroup, "SEQN record 0 track #0: a VLGroupTrack has no keyframe list"},
        {"a curve resource without its curve", curveless,
         "SEQN record 0 track #0 resource 0: kind VLAnimCurve needs its curve"},
        {"a curve on another resource", strayCurve,
         "SEQN record 0 track #0 resource 0: only kind VLAnimCurve carries a curve"},
        {"an unused type number", unknownType, "SEQN record 0 track #0: track type 12 is not one of the fourteen"},
        {"a mistake in a sub-track", nested, "SEQN record 0 track \"outer\" sub-track \"x\" keyframe 0 channel 1"},
    };
}

// Named tracks appear in quotes and nameless ones as # with their index. A new writer per case
// keeps the errors of one case out of the next.
TEST(SequenceWriter, MistakesFailTheBuildNamingThePlace)
{
    for (const MistakeCase& mistake : MistakeCases())
    {
        SCOPED_TRACE(mistake.name);
        GameDataSequence sequence;
        sequence.tracks = {mistake.track};
        GameDataSequences sequences;
        sequences.sequences = {sequence};
        CGameDataWriter writer;
        writer.SetSequences(sequences);
        try
        {
            writer.Build();
            // Unlike FAIL this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "the build went through";
        }
        catch (const GameDataWriterError& error)
        {
            EXPECT_NE(std::string(error.what()).find(mistake.message), std::string::npos) << error.what();
        }
    }
}

// The track part of the message reads as it does for SEQN. Just its start changes, to the sprite's
// record and its sequence.
TEST(SequenceWriter, AMistakeInASpriteSequenceNamesTheSprite)
{
    GameDataTrack group;
    group.keyframes = {GameDataTrackKeyframe{}};
    GameDataSprite sprite;
    sprite.extended = true;
    sprite.recordVersion = 2;
    // The optional sequence needs a value before its tracks can be set.
    sprite.sequence = GameDataSequence{};
    sprite.sequence->tracks = {group};
    CGameDataWriter writer;
    writer.SetSprites({sprite});
    try
    {
        writer.Build();
        FAIL() << "the build went through";
    }
    catch (const GameDataWriterError& error)
    {
        EXPECT_NE(
            std::string(error.what()).find("SPRT record 0 sequence track #0: a VLGroupTrack has no keyframe list"),
            std::string::npos)
            << error.what();
    }
}

} // namespace

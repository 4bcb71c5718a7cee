// The script view of keyframes, key data and keyframe stores: the channel
// list and its key class, the fields of every key data class, colours,
// curves and message texts, the "keyframes" member of stores, and that every
// write reaches the samples a parameter track rebuilds.
#include "SequencePropertiesTestSupport.h"

#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceParameterTrack.h"

namespace
{

using seqtest::ChannelsOf;
using seqtest::PropertyTest;

// Key data, keyframes and stores are driven through their script properties, and the results are
// checked both by reading back and on the C++ fields. Key data sits in a keyframe's channels and
// keyframes sit in a track's store; a parameter track caches samples made from them. The modified
// stamps tie these together: an accepted write raises the stamp, and the track's next evaluation
// then rebuilds its samples. Refused writes are followed by a check that the old content still
// stands.
class KeyPropertyTest : public PropertyTest
{
  protected:
    template <typename K> K* NewKey(int32_t channel = 0)
    {
        auto* key = new K();
        key->channel = channel;
        return key;
    }
};

TEST_F(KeyPropertyTest, ChannelsReadSortedAndAreReplacedOnlyByKeyDataOfTheKeyframesClass)
{
    // The track type given here fixes which key data class the channel list accepts.
    Keyframe<int>* keyframe = Keyframe_New(kTrackTypeReal);
    Hold("keyframe", keyframe);
    auto* three = NewKey<CRealTrackKey>(3);
    auto* zero = NewKey<CRealTrackKey>(0);
    auto* one = NewKey<CRealTrackKey>(1);
    keyframe->ReplaceChannels(ChannelsOf({three, zero, one}));
    keyframe->LinkChannelData();
    EXPECT_EQ(ObjectsOf(Read(keyframe, "channels")), (std::vector<ZkObjectBase*>{zero, one, three}));
    // The index is a position in the sorted list, not a channel number: entry 2 is the key of
    // channel 3, and no key has channel 2.
    EXPECT_NE(Read(keyframe, "channels", 2).ptr, nullptr);

    // A later entry of the same channel replaces an earlier one.
    auto* a = NewKey<CRealTrackKey>(2);
    auto* b = NewKey<CRealTrackKey>(2);
    // Taken just before the write, so that the setup above cannot account for a higher stamp.
    const int32_t stampBefore = keyframe->modifiedStamp;
    Write(keyframe, "channels", ArrayOf({Object(a), Object(b)}));
    EXPECT_EQ(ObjectsOf(Read(keyframe, "channels")), (std::vector<ZkObjectBase*>{b}));
    EXPECT_GT(keyframe->modifiedStamp, stampBefore);

    // Entries that are not key data of this keyframe's class: nothing changes.
    struct Refused
    {
        RValue entry;
        const char* error;
    };
    // Key data of two other classes, an object that is no key data at all, and a plain number. The
    // valid key placed in front of each would show up in the list if entries were taken one by
    // one.
    const Refused refused[] = {
        {Object(NewKey<CColorTrackKey>()), "Entry 1 in array passed to channels property is not an keyframe channel"},
        {Object(NewKey<CMomentEventKey>()), "Entry 1 in array passed to channels property is not an keyframe channel"},
        {Object(keyframe), "Entry 1 in array passed to channels property is not an keyframe channel"},
        {RValue_MakeReal(4), "Entry 1 in array passed to channels property is not an keyframe channel"},
    };
    for (const Refused& r : refused)
    {
        // The write is passed as a lambda because ErrorOf has to run it itself to get at the error
        // text.
        EXPECT_EQ(ErrorOf([&] { Write(keyframe, "channels", ArrayOf({Object(zero), r.entry})); }), r.error);
        EXPECT_EQ(ObjectsOf(Read(keyframe, "channels")), (std::vector<ZkObjectBase*>{b}));
    }
}

TEST_F(KeyPropertyTest, KeyframeFieldsReadAsRealsAndWritesMarkTheKeyframe)
{
    Keyframe<int>* keyframe = Keyframe_New(kTrackTypeBool);
    struct Case
    {
        const char* property;
        double written;
        double read;
    };
    // Frames keep their fraction. The flag is not cut to a whole number first: 0.6 reads back as
    // 1, where truncation would give 0.
    const Case cases[] = {
        {"frame", 12.5, 12.5}, {"length", 3, 3}, {"stretch", 1, 1}, {"disabled", 0.6, 1}, {"disabled", 0, 0},
    };
    for (const Case& c : cases)
    {
        const int32_t stampBefore = keyframe->modifiedStamp;
        Write(keyframe, c.property, RValue_MakeReal(c.written));
        EXPECT_EQ(ReadReal(keyframe, c.property), c.read) << c.property;
        // The stamp must rise on each write, also when the same property is written twice in a
        // row.
        EXPECT_GT(keyframe->modifiedStamp, stampBefore) << c.property;
    }
}

TEST_F(KeyPropertyTest, EveryKeyDataClassReadsAndWritesItsFields)
{
    struct Case
    {
        CTrackKeyBase* key;
        const char* property;
        double written;
        double read;
    };
    // One text key is shared by several rows, so its two alignments build up in a single field
    // from row to row.
    auto* text = NewKey<CTextTrackKey>();
    // Indices are cut towards zero, 7.9 to 7, while a real value keeps its fraction and sign. Each
    // alignment keeps only the low byte of what is written: 0x102 gives 2 and 0x1FF gives 0xFF.
    const Case cases[] = {
        {NewKey<CMomentEventKey>(), "channel", 4, 4},
        {NewKey<CGraphicTrackKey>(), "spriteIndex", 7.9, 7},
        {NewKey<CInstanceTrackKey>(), "objectIndex", 3, 3},
        {NewKey<CAudioTrackKey>(), "soundIndex", 2, 2},
        {NewKey<CAudioTrackKey>(), "emitterIndex", 5, 5},
        {NewKey<CAudioTrackKey>(), "playbackMode", 1, 1},
        {NewKey<CSpriteFramesTrackKey>(), "imageIndex", 9, 9},
        {NewKey<CBoolTrackKey>(), "value", 1, 1},
        {NewKey<CRealTrackKey>(), "value", -2.5, -2.5},
        {text, "wrap", 1, 1},
        {text, "fontIndex", 6, 6},
        {text, "alignmentH", 0x102, 2},
        {text, "alignmentV", 0x1FF, 0xFF},
        {text, "alignmentH", 1, 1},
    };
    for (const Case& c : cases)
    {
        const int32_t stampBefore = c.key->modifiedStamp;
        Write(c.key, c.property, RValue_MakeReal(c.written));
        EXPECT_EQ(ReadReal(c.key, c.property), c.read) << c.key->className << "." << c.property;
        EXPECT_GT(c.key->modifiedStamp, stampBefore) << c.key->className << "." << c.property;
    }
    // The horizontal alignment is the low byte and the vertical one the byte above it. The rows
    // give 0x0002, then 0xFF02, then 0xFF01, so writing one leaves the other alone.
    EXPECT_EQ(text->alignment, 0xFF01);
    const RValue alignment = Read(text, "alignmentV");
    // The alignment is handed out as an integer, not as a real like most script numbers.
    EXPECT_EQ(RValue_Kind(&alignment), uint32_t(kRValueInt32));

    Write(text, "text", Text("hello"));
    EXPECT_STREQ(text->text, "hello");
    auto* string = NewKey<CStringTrackKey>();
    Write(string, "value", Text("there"));
    EXPECT_EQ(ReadText(string, "value"), "there");
}

TEST_F(KeyPropertyTest, ColoursAreFourComponentsAndWritingAValueDropsTheCurve)
{
    auto* key = NewKey<CColorTrackKey>();
    // The components run alpha, red, green, blue, each from 0 to 1. Packed, alpha is the top byte
    // and red the lowest, so opaque red is 0xFF0000FF.
    Write(key, "colour", Reals({1, 1, 0, 0}));
    EXPECT_EQ(key->colour, 0xFF0000FFu);
    // Both spellings of the property reach the same field.
    EXPECT_EQ(RealsOf(Read(key, "color")), (std::vector<double>{1, 1, 0, 0}));
    const RValue red = Read(key, "colour", 1);
    EXPECT_EQ(RValue_ToReal(&red), 1.0);
    EXPECT_EQ(ErrorOf([&] { Read(key, "colour", 4); }), "trying to access index 4 from an array with 4 elements");

    // One component too few and one too many; the array must have exactly four.
    for (const RValue& bad : {Reals({1, 1, 0}), Reals({1, 1, 0, 0, 0})})
        EXPECT_EQ(ErrorOf([&] { Write(key, "color", bad); }), "Invalid array passed to color property");
    EXPECT_EQ(key->colour, 0xFF0000FFu);

    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    // A curve may be given by its id, but reading gives the curve object.
    Write(key, "curve", RValue_MakeReal(curve->id));
    EXPECT_EQ(key->curve, curve->id);
    EXPECT_EQ(Read(key, "curve").ptr, curve);
    // A plain number is taken as the packed colour itself, without any conversion of components.
    Write(key, "colour", RValue_MakeReal(0x40302010));
    EXPECT_EQ(key->colour, 0x40302010u);
    // -1 stands for no curve. Without this reset the curve would go on supplying the samples in
    // place of the new colour.
    EXPECT_EQ(ReadReal(key, "curve"), -1.0);

    auto* real = NewKey<CRealTrackKey>();
    // A curve made by the manager is stored by its id, even when the object is passed.
    Write(real, "curve", Object(curve));
    EXPECT_EQ(real->curve, curve->id);
    EXPECT_EQ(ErrorOf([&] { Write(real, "curve", RValue_MakeReal(-5)); }),
              "Invalid curve passed to curve property of keyframe channel");
    // The refused id leaves the earlier curve in place.
    EXPECT_EQ(real->curve, curve->id);
    Write(real, "value", RValue_MakeReal(2));
    EXPECT_EQ(ReadReal(real, "curve"), -1.0);

    // This curve is made directly and not through the manager, so the key holds the object itself,
    // sets the embedded flag and clears the id to -1. Reading the property gives that object.
    auto* embedded = new CAnimCurve();
    Write(real, "curve", Object(embedded));
    EXPECT_EQ(real->embeddedCurve, embedded);
    EXPECT_EQ(real->embedded, 1);
    EXPECT_EQ(real->curve, -1);
    EXPECT_EQ(Read(real, "curve").ptr, embedded);
}

TEST_F(KeyPropertyTest, SequenceKeysNameOnlyLiveSequences)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    auto* key = NewKey<CSequenceTrackKey>();
    // A new key names no sequence and reads as -1, not as an object.
    EXPECT_EQ(ReadReal(key, "sequence"), -1.0);
    Write(key, "sequence", Object(sequence));
    EXPECT_EQ(key->sequence, sequence->id);
    EXPECT_EQ(Read(key, "sequence").ptr, sequence);
    // An id that belongs to no sequence and an object of another class get the same error, and
    // neither disturbs the stored id.
    for (const RValue& bad : {RValue_MakeReal(7), Object(key)})
        EXPECT_EQ(ErrorOf([&] { Write(key, "sequence", bad); }),
                  "Invalid sequence passed to sequence property of keyframe channel");
    EXPECT_EQ(key->sequence, sequence->id);
}

TEST_F(KeyPropertyTest, MessageKeysReplaceTheirTextsWhole)
{
    auto* key = NewKey<CMessageEventKey>();
    Write(key, "events", ArrayOf({Text("hello"), Text("there")}));
    // A fatal check, because the next line reads the second message.
    ASSERT_EQ(key->messageCount, 2);
    EXPECT_STREQ(key->messages[1], "there");
    EXPECT_EQ(ReadText(key, "events", 1), "there");
    const RValue all = Read(key, "events");
    RefDynamicArrayOfRValue* texts = RValue_GetArray(&all);
    // Also fatal: the array is used right below.
    ASSERT_NE(texts, nullptr);
    ASSERT_EQ(Array_Length(texts), 2);
    EXPECT_STREQ(RValue_StringText(Array_ElementAt(texts, 0)), "hello");
    EXPECT_STREQ(RValue_StringText(Array_ElementAt(texts, 1)), "there");
    EXPECT_EQ(ErrorOf([&] { Read(key, "events", 2); }), "Trying to access entry 2 in an array with 2 elements");
    // The first entry is a good string, yet the number behind it refuses the whole array.
    EXPECT_EQ(ErrorOf(
                  [&] {
                      Write(key, "events", ArrayOf({Text("x"), RValue_MakeReal(3)}));
                  }),
              "Entry 1 in array passed to events property is not a string");
    // Single entries can be read by index but not written.
    EXPECT_EQ(ErrorOf([&] { Write(key, "events", Text("x"), 0); }),
              "Can't currently set an individual element of the events property");
    EXPECT_EQ(key->messageCount, 2);
    // An empty array is a valid value and clears the list.
    Write(key, "events", ArrayOf({}));
    EXPECT_EQ(key->messageCount, 0);
}

TEST_F(KeyPropertyTest, AStoreKeepsTheWrittenOrderAndRefusesKeyframesOfAnotherClass)
{
    auto* track = new CSequenceRealTrack();
    Hold("track", track);
    IKeyframeStore* store = track->keyframeStore;
    Keyframe<int>* five = Keyframe_New(kTrackTypeReal);
    Keyframe<int>* one = Keyframe_New(kTrackTypeReal);
    // The frames are set out of order on purpose, 5 before 1, to show that the write does not
    // sort.
    five->frame = 5.0f;
    one->frame = 1.0f;
    Write(store, "keyframes", ArrayOf({Object(five), Object(one)}));
    EXPECT_EQ(seqtest::FramesOf(store), (std::vector<float>{5.0f, 1.0f}));
    // The store records that its frames do not ascend, so code that needs them sorted can tell.
    EXPECT_FALSE(store->inOrder);
    EXPECT_EQ(ObjectsOf(Read(store, "keyframes")), (std::vector<ZkObjectBase*>{five, one}));
    EXPECT_EQ(Read(store, "keyframes", 1).ptr, one);

    const char* kInvalid = "Invalid value found in keyframe array passed to keyframes property";
    // A keyframe of another track type, key data in place of a keyframe, and a number. Each
    // follows a valid keyframe, so a write that stopped halfway would leave different frames.
    for (const RValue& bad :
         {Object(Keyframe_New(kTrackTypeColour)), Object(NewKey<CRealTrackKey>()), RValue_MakeReal(1)})
    {
        EXPECT_EQ(ErrorOf([&] { Write(store, "keyframes", ArrayOf({Object(one), bad})); }), kInvalid);
        EXPECT_EQ(seqtest::FramesOf(store), (std::vector<float>{5.0f, 1.0f}));
    }
}

// A script's new key value, keyframe or store content reaches the samples of
// the track on its next evaluation.
TEST_F(KeyPropertyTest, ScriptWritesReachTheTracksSamples)
{
    auto* track = new CSequenceRealTrack();
    Hold("track", track);
    auto* key = NewKey<CRealTrackKey>();
    key->value = 1.0f;
    ASSERT_TRUE(KeyframeStore_AddKeyframe(track->keyframeStore, kTrackTypeReal, 0.0f, 10.0f, false, ChannelsOf({key})));
    Keyframe<int>* keyframe = track->keyframeStore->At(0);
    ParameterValue value = {};
    // This first evaluation fills the track's samples with 1. The later steps give new values only
    // if each write marks its change.
    ASSERT_TRUE(track->EvaluateAt(0, &value, 5.0f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 1.0f);

    Write(key, "value", RValue_MakeReal(7));
    ASSERT_TRUE(track->EvaluateAt(0, &value, 5.0f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 7.0f);

    auto* replacement = NewKey<CRealTrackKey>();
    replacement->value = 4.0f;
    // The written key is no longer in the keyframe after this; the change is now one of the
    // keyframe, not of its key data.
    Write(keyframe, "channels", ArrayOf({Object(replacement)}));
    ASSERT_TRUE(track->EvaluateAt(0, &value, 5.0f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 4.0f);

    // The length stays 10, so the keyframe now covers 20..30 and the position asked for moves with
    // it.
    Write(keyframe, "frame", RValue_MakeReal(20));
    ASSERT_TRUE(track->EvaluateAt(0, &value, 25.0f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 4.0f);

    // A keyframe made outside the store needs its key data put in and linked by hand before the
    // store takes it.
    Keyframe<int>* other = Keyframe_New(kTrackTypeReal);
    auto* otherKey = NewKey<CRealTrackKey>();
    otherKey->value = 9.0f;
    other->ReplaceChannels(ChannelsOf({otherKey}));
    other->LinkChannelData();
    other->length = 30.0f;
    // The list is replaced whole, so the old keyframe and its 4 are gone and 9 is the only value
    // left.
    Write(track->keyframeStore, "keyframes", ArrayOf({Object(other)}));
    ASSERT_TRUE(track->EvaluateAt(0, &value, 5.0f, 30.0f));
    EXPECT_FLOAT_EQ(value.real, 9.0f);
}

} // namespace

// Key data and keyframes: the classes a type number selects, their initial
// values and script classes, owned texts, and the curves a real or colour
// key keeps alive.
#include "KeyframeTestSupport.h"

#include "Files/TimeLine/AnimCurve.h"

#include <string>

namespace
{

using seqtest::KeyframeTest;

using KeyDataTest = KeyframeTest;

// Each row's number goes through all three factories, so a type known to one of them but not to
// the others fails here. The number is streamed into most checks because the loop would otherwise
// not tell which row failed.
TEST_F(KeyDataTest, EachKeyedTypeMakesItsKeyKeyframeAndStoreClasses)
{
    struct Case
    {
        int32_t type;
        const char* className;
    };
    // The moment event row breaks the naming pattern: its class is plain "SequenceKeyframeData",
    // so a class name cannot be built from the type and has to be listed.
    const Case cases[] = {
        {kTrackTypeGraphic, "SequenceGraphicKeyframeData"},
        {kTrackTypeAudio, "SequenceAudioKeyframeData"},
        {kTrackTypeReal, "SequenceRealKeyframeData"},
        {kTrackTypeColour, "SequenceColourKeyframeData"},
        {kTrackTypeBool, "SequenceBoolKeyframeData"},
        {kTrackTypeString, "SequenceStringKeyframeData"},
        {kTrackTypeSequence, "SequenceSequenceKeyframeData"},
        {kTrackTypeSpriteFrames, "SequenceSpriteFramesKeyframeData"},
        {kTrackTypeInstance, "SequenceInstanceKeyframeData"},
        {kKeyTypeMessageEvent, "SequenceMessageEventKeyframeData"},
        {kKeyTypeMomentEvent, "SequenceKeyframeData"},
        {kTrackTypeText, "SequenceTextKeyframeData"},
    };
    for (const Case& c : cases)
    {
        CTrackKeyBase* key = TrackKey_New(c.type);
        ASSERT_NE(key, nullptr) << c.type;
        EXPECT_EQ(key->kind, kObjectKindTrackKey) << c.type;
        EXPECT_EQ(key->channel, -1) << c.type;
        EXPECT_STREQ(key->className, c.className);
        ASSERT_NE(key->prototype, nullptr) << c.type;
        // The prototype's name is the key's class name with a suffix, for example
        // "SequenceRealKeyframeDataPrototype" for a real key.
        EXPECT_EQ(key->prototype->className, std::string(c.className) + "Prototype");

        Keyframe<int>* keyframe = Keyframe_New(c.type);
        ASSERT_NE(keyframe, nullptr) << c.type;
        EXPECT_EQ(keyframe->kind, kObjectKindKeyframe) << c.type;
        EXPECT_STREQ(keyframe->className, "SequenceKeyframe");
        EXPECT_EQ(keyframe->frame, 0.0f);
        EXPECT_EQ(keyframe->length, 0.0f);
        EXPECT_FALSE(keyframe->stretch);
        EXPECT_FALSE(keyframe->disabled);
        // The channel container exists before any key is put in it. Its capacity of 1 is room, not
        // content.
        ASSERT_NE(keyframe->channels, nullptr);
        EXPECT_EQ(keyframe->channels->capacity, 1);

        IKeyframeStore* store = KeyframeStore_New(c.type);
        ASSERT_NE(store, nullptr) << c.type;
        EXPECT_EQ(store->kind, kObjectKindKeyframeStore) << c.type;
        EXPECT_STREQ(store->className, "SequenceKeyframeStore");
        EXPECT_EQ(store->GetKeyframeCount(), 0);
        // An empty store has no keyframe array at all, so code that walks one must go by the count
        // and not by the pointer.
        EXPECT_EQ(store->keyframes, nullptr);
        // Each store takes only keyframes of its own type's class.
        EXPECT_TRUE(KeyframeStore_AddKeyframe(store, c.type, 1.0f, 1.0f, false, nullptr)) << c.type;
    }
    // Types without keys: the clip-mask family, groups and unknown numbers.
    for (int32_t type : {0, 8, 9, 10, 11, 12, 18, -1})
    {
        // An unsupported number yields null from every factory, not some generic object, so a
        // caller has to test the result before using it.
        EXPECT_EQ(TrackKey_New(type), nullptr) << type;
        EXPECT_EQ(Keyframe_New(type), nullptr) << type;
        EXPECT_EQ(KeyframeStore_New(type), nullptr) << type;
    }
}

TEST_F(KeyDataTest, NewKeysHoldTheirInitialValues)
{
    // The keys are made with new instead of through TrackKey_New, which pins the values to the
    // constructors themselves.
    auto* graphic = new CGraphicTrackKey();
    EXPECT_EQ(graphic->spriteIndex, -1);
    EXPECT_EQ((new CInstanceTrackKey())->objectIndex, -1);
    EXPECT_EQ((new CSequenceTrackKey())->sequence, -1);
    auto* audio = new CAudioTrackKey();
    EXPECT_EQ(audio->soundIndex, -1);
    EXPECT_EQ(audio->emitterIndex, -1);
    EXPECT_EQ(audio->playbackMode, 0);
    auto* text = new CTextTrackKey();
    EXPECT_EQ(text->text, nullptr);
    EXPECT_FALSE(text->wrap);
    EXPECT_EQ(text->alignment, 0);
    EXPECT_EQ(text->fontIndex, -1);
    // The image index starts at 0, unlike the sprite, object, sequence, sound and font indices,
    // which start at -1.
    EXPECT_EQ((new CSpriteFramesTrackKey())->imageIndex, 0);
    EXPECT_FALSE((new CBoolTrackKey())->value);
    EXPECT_EQ((new CStringTrackKey())->value, nullptr);
    auto* real = new CRealTrackKey();
    EXPECT_EQ(real->value, 0.0f);
    // With the flag at 0, the curve id at -1 and no embedded curve, HasCurve is false and GetCurve
    // gives null. The three fields have to start this way together for a plain value key.
    EXPECT_EQ(real->embedded, 0);
    EXPECT_EQ(real->curve, -1);
    EXPECT_EQ(real->embeddedCurve, nullptr);
    EXPECT_FALSE(real->HasCurve());
    EXPECT_EQ(real->GetCurve(), nullptr);
    auto* colour = new CColorTrackKey();
    // All four bytes are 255, so the initial colour reads the same in any byte order.
    EXPECT_EQ(colour->colour, 0xFFFFFFFFu);
    EXPECT_EQ(colour->curve, -1);
    auto* message = new CMessageEventKey();
    // A zero count goes with a null array, so a loop bounded by messageCount does not touch the
    // pointer.
    EXPECT_EQ(message->messageCount, 0);
    EXPECT_EQ(message->messages, nullptr);

    // A moment key carries its unbound "event" member from the start.
    auto* moment = new CMomentEventKey();
    EXPECT_EQ(moment->functionName, nullptr);
    const int32_t id = objtest::FindId("event");
    // A negative id would make the member lookup below meaningless, so the test stops here if the
    // name has none.
    ASSERT_GE(id, 0);
    const RValue* event = moment->FindMember(id);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(RValue_Kind(event), kRValueReal);
    // The unbound state is the real number -1, not an undefined value or a missing member.
    EXPECT_EQ(event->val, -1.0);
    // The message key lacks the member, which shows that the moment key adds it and that it is not
    // common to both event keys.
    EXPECT_EQ(message->FindMember(id), nullptr);
}

TEST_F(KeyDataTest, KeysOwnTheirTextsAndReplaceThemWhole)
{
    std::string source = "first";
    auto* text = new CTextTrackKey();
    ASSERT_TRUE(text->SetText(source.c_str()));
    // Writing to the caller's buffer after the call tells a copy from a kept pointer: a key that
    // had kept the pointer would now read "Xirst".
    source[0] = 'X';
    EXPECT_STREQ(text->text, "first");
    ASSERT_TRUE(text->SetText("second"));
    EXPECT_STREQ(text->text, "second");
    // Null is a valid argument that clears the text. It reports success, and the field goes back
    // to null instead of to an empty string.
    ASSERT_TRUE(text->SetText(nullptr));
    EXPECT_EQ(text->text, nullptr);

    auto* value = new CStringTrackKey();
    ASSERT_TRUE(value->SetValue("a"));
    ASSERT_TRUE(value->SetValue("b"));
    EXPECT_STREQ(value->value, "b");

    auto* message = new CMessageEventKey();
    // The null in the middle has to survive as a null entry. Skipping it would shift "three" to
    // index 1 and make the count 2.
    const char* first[] = {"one", nullptr, "three"};
    ASSERT_TRUE(message->SetMessages(first, 3));
    ASSERT_EQ(message->messageCount, 3);
    EXPECT_STREQ(message->messages[0], "one");
    EXPECT_EQ(message->messages[1], nullptr);
    EXPECT_STREQ(message->messages[2], "three");
    // Different addresses with equal characters show that the list's texts are copied too, not
    // just the array of pointers.
    EXPECT_NE(message->messages[0], first[0]);
    // A bad list changes nothing.
    EXPECT_FALSE(message->SetMessages(nullptr, 2));
    // Both refusals, a null list with a positive count and a negative count, must come before the
    // old messages are let go, or the count of 3 checked next would be lost.
    EXPECT_FALSE(message->SetMessages(first, -1));
    EXPECT_EQ(message->messageCount, 3);
    const char* second[] = {"only"};
    ASSERT_TRUE(message->SetMessages(second, 1));
    // Going from three messages to one shows that a new list replaces the old one and is not
    // merged into it.
    ASSERT_EQ(message->messageCount, 1);
    EXPECT_STREQ(message->messages[0], "only");

    auto* moment = new CMomentEventKey();
    ASSERT_TRUE(moment->SetFunctionName("scr_moment"));
    EXPECT_STREQ(moment->functionName, "scr_moment");
    ASSERT_TRUE(moment->SetFunctionName(nullptr));
    EXPECT_EQ(moment->functionName, nullptr);
    // What is still held when the keys go is freed with them (the leak check
    // of the sanitizer build sees it otherwise).
}

TEST_F(KeyDataTest, ARealOrColourKeyPicksItsCurveAndKeepsItAlive)
{
    // The two curves are reached in different ways: the first through its id in the manager's
    // table, the second only through the pointer stored in a key.
    CAnimCurve* asset = g_AnimCurveManager.NewCurve();
    ASSERT_NE(asset, nullptr);
    auto* embedded = new CAnimCurve();

    auto* real = new CRealTrackKey();
    real->curve = asset->id;
    EXPECT_TRUE(real->HasCurve());
    EXPECT_EQ(real->GetCurve(), asset);
    // The embedded curve wins only with its flag set.
    real->embeddedCurve = embedded;
    // The pointer is set but the flag is still 0, so the id decides.
    EXPECT_EQ(real->GetCurve(), asset);
    real->embedded = 1;
    EXPECT_EQ(real->GetCurve(), embedded);

    auto* colour = new CColorTrackKey();
    // No curve has this id. HasCurve still answers true while GetCurve finds nothing, so a true
    // HasCurve does not allow using GetCurve's result without a null test.
    colour->curve = asset->id + 1000;
    EXPECT_TRUE(colour->HasCurve());
    EXPECT_EQ(colour->GetCurve(), nullptr);
    colour->embedded = 1;
    colour->embeddedCurve = new CAnimCurve();

    // The keys keep their embedded curves alive.
    Hold("real", real);
    // The keys are held before the collection so that they survive it themselves. Only then does
    // the check show that a key passes its own reachability on to its embedded curve.
    Hold("colour", colour);
    CollectAll();
    EXPECT_TRUE(IsLive(embedded, embedded->slotIndex));
    EXPECT_TRUE(IsLive(colour->embeddedCurve, colour->embeddedCurve->slotIndex));
}

} // namespace

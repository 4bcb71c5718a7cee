// Keyframe stores: sorted insertion, change stamps over keyframes and key
// data, the range search under each loop mode, the lookup of the keyframe
// at a position, and what stores and keyframes keep alive.
#include "KeyframeTestSupport.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{

using seqtest::AddFrames;
using seqtest::ChannelsOf;
using seqtest::FramesOf;
using seqtest::KeyframeTest;

using GraphicStore = CKeyFrameStore<CGraphicTrackKey*>;

// ---- Insertion --------------------------------------------------------------------------

using KeyframeInsertTest = KeyframeTest;

// Frames are added as 10, 0, 5, so one insertion lands at the front and one in the middle. The
// index order must come out as 0, 5, 10, which moves the keyframe added first to index 2.
TEST_F(KeyframeInsertTest, KeyframesGoInFrameOrderAndAFrameTakenOrNotANumberIsRefused)
{
    auto* store = new GraphicStore();
    auto* data = new CGraphicTrackKey();
    data->channel = 0;
    KeyChannelMap* channels = ChannelsOf({data});

    EXPECT_TRUE(store->AddKeyframe(10.0f, 2.0f, true, channels));
    EXPECT_TRUE(store->AddKeyframe(0.0f, 1.0f, false, nullptr));
    EXPECT_TRUE(store->AddKeyframe(5.0f, 1.0f, false, nullptr));
    EXPECT_EQ(FramesOf(store), (std::vector<float>{0.0f, 5.0f, 10.0f}));

    // The keyframe at 10 took the map and its fields.
    Keyframe<CGraphicTrackKey*>* ten = store->KeyframeAt(2);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->channels, channels);
    EXPECT_EQ(ten->GetChannelData(0), data);
    EXPECT_FLOAT_EQ(ten->length, 2.0f);
    EXPECT_TRUE(ten->stretch);
    EXPECT_FALSE(ten->disabled);
    EXPECT_EQ(ten->kind, kObjectKindKeyframe);
    EXPECT_STREQ(ten->className, "SequenceKeyframe");
    // A keyframe added without a map keeps its own empty one.
    ASSERT_NE(store->At(0)->channels, nullptr);
    EXPECT_EQ(store->At(0)->channels->count, 0);

    // Refused: the map stays the caller's and nothing changes.
    KeyChannelMap* refused = KeyChannelMap_New();
    // Taken before the refused calls. An equal stamp afterwards shows that a refusal does not mark
    // the store as changed, so watchers of the stamp are not woken for nothing.
    const int32_t stamp = store->modifiedStamp;
    EXPECT_FALSE(store->AddKeyframe(5.0f, 9.0f, false, refused));
    // Not a number compares false with every frame, so it equals no taken frame and has no place
    // in a sorted array. It therefore has to be refused in its own right and not as a duplicate.
    EXPECT_FALSE(store->AddKeyframe(std::nanf(""), 1.0f, false, refused));
    EXPECT_EQ(FramesOf(store), (std::vector<float>{0.0f, 5.0f, 10.0f}));
    // Still 1 and not 9: a refused insertion does not overwrite the keyframe that holds the frame.
    EXPECT_FLOAT_EQ(store->At(1)->length, 1.0f);
    EXPECT_EQ(store->modifiedStamp, stamp);
    // A map passes to the keyframe only when the insertion succeeds. After a refusal the caller
    // has to destroy it, while the map accepted at frame 10 must not be destroyed here.
    KeyChannelMap::Destroy(refused);
}

// Pins the growth of the array and the order of the stamps. The keyframe is marked before the
// store, so right after an insertion the store's stamp is the newer of the two.
TEST_F(KeyframeInsertTest, TheArrayDoublesFromOneAndAnInsertionMarksTheKeyframeThenTheStore)
{
    auto* store = new GraphicStore();
    EXPECT_EQ(store->capacity, 0);
    // Capacity after each of the five insertions, starting from 0: it becomes 1, 2 and 4, the
    // fourth keyframe fills the spare slot, and the fifth doubles it to 8.
    const int32_t expected[] = {1, 2, 4, 4, 8};
    for (int32_t i = 0; i < 5; ++i)
    {
        // Each insertion moves the counter by three. If it reads 40 before, the keyframe ends with
        // stamp 41, the store with 42, and the counter then reads 43.
        const int32_t before = SequenceChangeCounter();
        ASSERT_TRUE(store->AddKeyframe(float(i), 1.0f, false, nullptr));
        EXPECT_EQ(store->capacity, expected[i]) << i;
        // Construction, then the keyframe's change, then the store's.
        Keyframe<int>* added = store->At(i);
        EXPECT_EQ(added->modifiedStamp, before + 1) << i;
        EXPECT_EQ(store->modifiedStamp, before + 2) << i;
        EXPECT_EQ(SequenceChangeCounter(), before + 3) << i;
    }
    EXPECT_EQ(store->GetKeyframeCount(), 5);
}

// The type passed in has to match the class the store was made for. A mismatch gives false and
// leaves the store empty; it does not add a keyframe of the wrong kind.
TEST_F(KeyframeInsertTest, AddingByTypeNeedsAStoreOfThatTypesClass)
{
    IKeyframeStore* store = KeyframeStore_New(kTrackTypeReal);
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(KeyframeStore_AddKeyframe(store, kTrackTypeColour, 1.0f, 1.0f, false, nullptr));
    EXPECT_FALSE(KeyframeStore_AddKeyframe(store, kTrackTypeClipMask, 1.0f, 1.0f, false, nullptr));
    EXPECT_EQ(store->count, 0);
    EXPECT_TRUE(KeyframeStore_AddKeyframe(store, kTrackTypeReal, 1.0f, 1.0f, false, nullptr));
    ASSERT_EQ(store->count, 1);
    // The cast tells which class of keyframe was really built, which the count alone would not
    // show.
    EXPECT_NE(dynamic_cast<Keyframe<CRealTrackKey*>*>(store->At(0)), nullptr);
}

// ---- Change stamps --------------------------------------------------------------------------

using KeyframeStampTest = KeyframeTest;

// The store's stamp is refreshed on demand. Marking a keyframe does not touch the store;
// HasChangedSince gathers the newer stamps, and does so only when the change counter has moved
// since the last look.
TEST_F(KeyframeStampTest, AStoreTakesAChangedKeyframesStampThenRevisitsNothingUntilTheCounterMoves)
{
    auto* store = new GraphicStore();
    auto* data = new CGraphicTrackKey();
    data->channel = 0;
    store->AddKeyframe(0.0f, 1.0f, false, ChannelsOf({data}));
    store->AddKeyframe(10.0f, 1.0f, false, nullptr);
    Keyframe<int>* first = store->At(0);
    Keyframe<int>* second = store->At(1);
    const int32_t seen = store->modifiedStamp;
    // The comparison is strict: a store is not changed since its own current stamp.
    EXPECT_FALSE(store->HasChangedSince(seen));

    first->MarkChanged();
    EXPECT_TRUE(store->HasChangedSince(seen));
    // This holds only because the query above ran. Read directly after MarkChanged, the store's
    // stamp could still be the old one.
    EXPECT_EQ(store->modifiedStamp, first->modifiedStamp);
    const int32_t taken = store->modifiedStamp;

    // A stamp raised behind the counter's back is not seen: with the counter
    // where it was, neither the store nor its keyframes are visited again.
    second->modifiedStamp = taken + 100;
    EXPECT_FALSE(store->HasChangedSince(taken));
    EXPECT_EQ(store->modifiedStamp, taken);

    // Any construction moves the counter, and the next query rescans.
    new CBoolTrackKey();
    EXPECT_TRUE(store->HasChangedSince(taken));
    // The store takes the highest stamp it finds, even one set by hand 100 above its own.
    EXPECT_EQ(store->modifiedStamp, taken + 100);
}

// The refresh goes down two levels, from the store to its keyframes and from each keyframe to its
// key data. One query on the store therefore brings both the keyframe's and the store's stamp up
// to that of the data.
TEST_F(KeyframeStampTest, AKeyDataChangeReachesTheStoreThroughItsKeyframe)
{
    auto* store = new GraphicStore();
    auto* data = new CGraphicTrackKey();
    data->channel = 3;
    store->AddKeyframe(4.0f, 1.0f, false, ChannelsOf({data}));
    const int32_t seen = store->modifiedStamp;
    EXPECT_FALSE(store->HasChangedSince(seen));

    data->MarkChanged();
    EXPECT_TRUE(store->HasChangedSince(seen));
    EXPECT_EQ(store->modifiedStamp, data->modifiedStamp);
    EXPECT_EQ(store->At(0)->modifiedStamp, data->modifiedStamp);

    // The store's own later change is never lowered by an older child.
    store->MarkChanged();
    // The store is now newer than its keyframe and key data. The construction below forces a
    // rescan, so the test can tell a stamp that is kept from one that was merely not looked at
    // again.
    const int32_t own = store->modifiedStamp;
    new CBoolTrackKey();
    EXPECT_TRUE(store->HasChangedSince(seen));
    EXPECT_EQ(store->modifiedStamp, own);
}

// ---- Range search -----------------------------------------------------------------------------

// Keyframes at 0, 10 and 20, each of length 1, in a sequence of length 30.
class KeyframeRangeTest : public KeyframeTest
{
  protected:
    // The base set-up comes first because it installs the property model that stores are built on.
    void SetUp() override
    {
        KeyframeTest::SetUp();
        m_store = new CKeyFrameStore<CMessageEventKey*>();
        AddFrames(m_store, {0.0f, 10.0f, 20.0f}, 1.0f);
    }

    CKeyFrameStore<CMessageEventKey*>* m_store = nullptr;
};

// One search and its expected result. A search fills two index ranges, both ends included: slot 0
// for the first stretch of the move and slot 1 for the stretch after a wrap or turn. A slot with
// no keyframe holds -1 at both ends. When moving backward the start index is the higher one, so
// walking from start to end visits the keyframes in travel order.
struct RangeCase
{
    const char* what;
    int32_t loopMode;
    float from, to, direction;
    bool wrapped;
    bool found;
    int32_t start0, end0, start1, end1;
};

// Runs each case with one frame per step (reciprocal step 1), a sequence of
// length 30 and the ends inclusive, as the event collection searches.
template <size_t N> void ExpectRanges(IKeyframeStore* store, const RangeCase (&cases)[N])
{
    for (const RangeCase& c : cases)
    {
        // Seeded with 7, which no case expects, so the checks also prove that the search writes
        // both slots each time, including when it returns false.
        int32_t starts[2] = {7, 7};
        int32_t ends[2] = {7, 7};
        const bool found = store->FindKeyframesInRange(c.loopMode, starts, ends, 1.0f, 30.0f, c.from, c.to, c.direction,
                                                       true, c.wrapped);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(starts[0], c.start0) << c.what;
        EXPECT_EQ(ends[0], c.end0) << c.what;
        EXPECT_EQ(starts[1], c.start1) << c.what;
        EXPECT_EQ(ends[1], c.end1) << c.what;
    }
}

// A keyframe covers its frame up to, but not including, frame plus length. A forward move leaves
// out the frame it arrives at: 0 to 10 takes index 0 only, and the next step from 10 to 12 takes
// index 1. Backward, 15 to 11 misses the keyframe covering 10 to 11, while 15 to 10.5 reaches into
// it.
TEST_F(KeyframeRangeTest, TheCrossedKeyframesComeInTravelOrderUnderEachLoopMode)
{
    // Looping forward from 25 to 5 searches 25 to 30, which holds nothing, then 0 to 5, which
    // gives index 0 in slot 1. The same numbers without the wrapped flag give the same result, as
    // a target behind the head implies a wrap. In ping-pong a move shorter than one step counts as
    // a turn: 5 to 5.5 forward means 5 down to 0 and back up to 5.5, so index 0 appears in both
    // slots. A move of 10 frames, from 5 to 15, is searched as one plain stretch.
    const RangeCase cases[] = {
        {"once forward", kLoopModePlayOnce, 5, 15, 1, false, true, 1, 1, -1, -1},
        {"once backward", kLoopModePlayOnce, 15, 5, -1, false, true, 1, 1, -1, -1},
        {"once backward over two", kLoopModePlayOnce, 25, 5, -1, false, true, 2, 1, -1, -1},
        {"once from a keyframe to the next", kLoopModePlayOnce, 0, 10, 1, false, true, 0, 0, -1, -1},
        {"once the next step takes it", kLoopModePlayOnce, 10, 12, 1, false, true, 1, 1, -1, -1},
        {"once backward to a keyframe's end", kLoopModePlayOnce, 15, 11, -1, false, false, -1, -1, -1, -1},
        {"once backward into a keyframe", kLoopModePlayOnce, 15, 10.5f, -1, false, true, 1, 1, -1, -1},
        {"once past the last keyframe", kLoopModePlayOnce, 30, 29, -1, false, false, -1, -1, -1, -1},
        {"loop wrapped forward", kLoopModeLoop, 25, 5, 1, true, true, -1, -1, 0, 0},
        {"loop unwrapped but to < from", kLoopModeLoop, 25, 5, 1, false, true, -1, -1, 0, 0},
        {"loop from the end itself", kLoopModeLoop, 30, 5, 1, true, true, -1, -1, 0, 0},
        {"loop plain forward", kLoopModeLoop, 5, 25, 1, false, true, 1, 2, -1, -1},
        {"loop wrapped backward", kLoopModeLoop, 5, 25, -1, true, true, 0, 0, -1, -1},
        {"ping-pong short step turns at 0", kLoopModePingPong, 5, 5.5f, 1, false, true, 0, 0, 0, 0},
        {"ping-pong full step", kLoopModePingPong, 5, 15, 1, false, true, 1, 1, -1, -1},
        {"ping-pong short step turns at the end", kLoopModePingPong, 20.5f, 20.2f, -1, false, true, 2, 2, 2, 2},
        {"unknown loop mode", 3, 5, 15, 1, false, false, -1, -1, -1, -1},
    };
    ExpectRanges(m_store, cases);
}

TEST_F(KeyframeTest, AKeyframeAtAnEndIsNotTakenAgainAfterTheWrap)
{
    // Keyframes exactly at 0 and at the end: the step that reached the end
    // (or 0) took them, so the wrapped step starts past them.
    auto* store = new CKeyFrameStore<CMessageEventKey*>();
    // Length 0 leaves each keyframe on a single frame, with index 1 exactly on the sequence length
    // of 30 that ExpectRanges passes.
    AddFrames(store, {0.0f, 30.0f}, 0.0f);
    // Looping from 30 to 5 leaves slot 0 empty although index 1 sits on 30, and slot 1 takes index
    // 0. The unwrapped step from 25 to 30 is the one that takes index 1, which works because the
    // search includes the ends.
    const RangeCase cases[] = {
        {"loop forward from the end", kLoopModeLoop, 30, 5, 1, true, true, -1, -1, 0, 0},
        {"loop backward from 0", kLoopModeLoop, 0, 25, -1, true, true, -1, -1, 1, 1},
        {"loop forward onto the end", kLoopModeLoop, 25, 30, 1, false, true, 1, 1, -1, -1},
        {"ping-pong forward from 0", kLoopModePingPong, 0, 0.5f, 1, true, true, -1, -1, 0, 0},
        {"ping-pong backward from the end", kLoopModePingPong, 30, 29.5f, -1, true, true, -1, -1, 1, 1},
    };
    ExpectRanges(store, cases);
}

// Tests the single-interval search, which gives one index range and takes the sequence length and
// the inclusive flag directly, with no loop mode.
TEST_F(KeyframeRangeTest, IntervalBoundsFollowTheDirectionAndTheSequenceEnds)
{
    struct Case
    {
        const char* what;
        bool endsInclusive;
        float x0, x1, direction, length;
        bool found;
        int32_t first, last;
    };
    // A keyframe exactly at the sequence's end (forward) or at 0 (backward)
    // counts only with the ends inclusive; elsewhere the far bound is
    // exclusive.
    auto* store = new CKeyFrameStore<CMomentEventKey*>();
    AddFrames(store, {0.0f, 10.0f}, 0.0f);
    // The same move from 5 to 10 is tried with lengths 10 and 30. Only with length 10 is the far
    // bound the sequence's end, so only there can the keyframe at 10 count. Where nothing is
    // found, the zeros for first and last are not compared.
    const Case cases[] = {
        {"forward to the end, inclusive", true, 5, 10, 1, 10, true, 1, 1},
        {"forward to the end, exclusive", false, 5, 10, 1, 10, false, 0, 0},
        {"forward to 10 short of the end", true, 5, 10, 1, 30, false, 0, 0},
        {"backward to 0, inclusive", true, 5, 0, -1, 10, true, 0, 0},
        {"backward to 0, exclusive", false, 5, 0, -1, 10, false, 0, 0},
        {"a direction that is not a number reads as backward", true, 5, 0, std::nanf(""), 10, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        // A value no index can have. Where nothing is found it must still be there: this search
        // leaves its outputs alone, unlike FindKeyframesInRange, which writes -1.
        int32_t first = -5;
        int32_t last = -5;
        const bool found =
            store->FindKeyframesInInterval(&first, &last, c.endsInclusive, c.x0, c.x1, c.direction, c.length);
        EXPECT_EQ(found, c.found) << c.what;
        if (c.found)
        {
            EXPECT_EQ(first, c.first) << c.what;
            EXPECT_EQ(last, c.last) << c.what;
        }
        else
        {
            EXPECT_EQ(first, -5) << c.what;
        }
    }
}

// The move from 25 to 5 is flagged as wrapped, so loop mode has two stretches to search. With no
// keyframes, all four outputs must still be overwritten with -1, since a caller may read the slots
// without looking at the result.
TEST_F(KeyframeTest, AnEmptyStoreFindsNothingInAnyLoopMode)
{
    auto* store = new CKeyFrameStore<CMessageEventKey*>();
    for (int32_t mode : {0, 1, 2})
    {
        int32_t starts[2] = {3, 3};
        int32_t ends[2] = {3, 3};
        EXPECT_FALSE(store->FindKeyframesInRange(mode, starts, ends, 1.0f, 30.0f, 25.0f, 5.0f, 1.0f, true, true));
        EXPECT_EQ(starts[0], -1);
        EXPECT_EQ(starts[1], -1);
        EXPECT_EQ(ends[0], -1);
        EXPECT_EQ(ends[1], -1);
    }
}

// ---- The keyframe at a position ------------------------------------------------------------

using KeyframeAtTest = KeyframeTest;

// The second argument of FindKeyframeAt is the sequence length. It matters only when the position
// equals it: the last keyframe then counts as holding the position, although its own end is
// exclusive.
TEST_F(KeyframeAtTest, TheKeyframeHoldingAPositionAndTheLastOneAtTheVeryEnd)
{
    struct Case
    {
        float x;
        int32_t expected;
    };
    auto* plain = new GraphicStore();
    AddFrames(plain, {0.0f, 10.0f, 29.0f}, 1.0f);
    // The last keyframe covers 29 up to 30, so 30 is found only through the rule for the
    // sequence's end, and 30.5 is already outside. Position 1 misses because the first keyframe
    // ends there, and 5 lies in a gap. Infinity and not a number give -1.
    const Case plainCases[] = {
        {30.0f, 2}, {30.5f, -1}, {5.0f, -1},          {10.5f, 1},  {0.0f, 0},
        {1.0f, -1}, {29.5f, 2},  {std::nanf(""), -1}, {-1.0f, -1}, {std::numeric_limits<float>::infinity(), -1}};
    for (const Case& c : plainCases)
        EXPECT_EQ(plain->FindKeyframeAt(c.x, 30.0f), c.expected) << "plain at " << c.x;

    // Stretched keyframes reach to the next frame; the last one never ends.
    auto* stretched = new CKeyFrameStore<CInstanceTrackKey*>();
    AddFrames(stretched, {5.0f, 10.0f, 20.0f}, 1.0f, true);
    // The length of 1 is ignored here: 7 is past 5 + 1 but still belongs to index 0. Position 10
    // goes to the keyframe starting there, not to the one reaching up to it, and 1000 gives the
    // last one although the sequence is 30 long.
    const Case stretchedCases[] = {{3.0f, -1}, {7.0f, 0}, {12.0f, 1}, {25.0f, 2}, {1000.0f, 2}, {10.0f, 1}};
    for (const Case& c : stretchedCases)
        EXPECT_EQ(stretched->FindKeyframeAt(c.x, 30.0f), c.expected) << "stretched at " << c.x;

    // One store checked empty and then with a single keyframe covering 4 up to 6. Position 6 is
    // found when the sequence also ends at 6 and missed when it is 30 long.
    auto* single = new GraphicStore();
    EXPECT_EQ(single->FindKeyframeAt(0.0f, 30.0f), -1);
    AddFrames(single, {4.0f}, 2.0f);
    EXPECT_EQ(single->FindKeyframeAt(5.0f, 30.0f), 0);
    EXPECT_EQ(single->FindKeyframeAt(6.0f, 6.0f), 0);
    EXPECT_EQ(single->FindKeyframeAt(6.0f, 30.0f), -1);
}

// ---- Marking and destruction ------------------------------------------------------------------

using KeyframeCollectTest = KeyframeTest;

// Only the store is held, so the keyframe and its key data survive only if marking passes from the
// store to the keyframe and on through its channel map.
TEST_F(KeyframeCollectTest, AHeldStoreKeepsItsKeyframesAndTheirKeyDataAndSkipsNullEntries)
{
    auto* store = new GraphicStore();
    auto* data = new CGraphicTrackKey();
    data->channel = 0;
    store->AddKeyframe(1.0f, 1.0f, false, ChannelsOf({data}));
    store->AddKeyframe(2.0f, 1.0f, false, nullptr);
    Keyframe<int>* keyframe = store->At(0);
    Keyframe<int>* nulled = store->At(1);
    // Takes the second keyframe out of the store without removing the entry. The count stays 2, so
    // loops over the store meet a null, and nothing holds the keyframe any longer.
    store->keyframes[1] = nullptr;
    Hold("store", store);

    CollectAll();
    EXPECT_TRUE(IsLive(keyframe, keyframe->slotIndex));
    EXPECT_TRUE(IsLive(data, data->slotIndex));
    // The keyframe is expected to be gone, so its slot index must not be read from it; -1 is
    // passed instead.
    EXPECT_FALSE(IsLive(nulled, -1));
    // The refresh skips the null entry too.
    keyframe->MarkChanged();
    // One below the keyframe's stamp, as the comparison is strict and the keyframe's own stamp
    // would give false.
    EXPECT_TRUE(store->HasChangedSince(keyframe->modifiedStamp - 1));
    EXPECT_EQ(store->modifiedStamp, keyframe->modifiedStamp);
}

// Holding works downward only. Held key data does not keep its keyframe, nor a held keyframe its
// store, and destroying the upper object must not take the lower one with it.
TEST_F(KeyframeCollectTest, ADestroyedKeyframeLeavesItsKeyDataAndADestroyedStoreItsKeyframes)
{
    auto* data = new CStringTrackKey();
    data->channel = 0;
    ASSERT_TRUE(data->SetValue("kept"));
    Keyframe<int>* keyframe = Keyframe_New(kTrackTypeString);
    keyframe->ReplaceChannels(ChannelsOf({data}));
    keyframe->LinkChannelData();
    Hold("data", data);
    CollectAll();
    EXPECT_FALSE(IsLive(keyframe, -1));
    // An ASSERT, since the next line reads the text through the pointer and must not run if the
    // data has been freed.
    ASSERT_TRUE(IsLive(data, data->slotIndex));
    EXPECT_STREQ(data->value, "kept");

    auto* store = new CKeyFrameStore<CStringTrackKey*>();
    store->AddKeyframe(0.0f, 1.0f, false, nullptr);
    Keyframe<int>* held = store->At(0);
    Hold("keyframe", held);
    // Read before the release, because the store can no longer be asked for it afterwards.
    const int32_t storeSlot = store->slotIndex;
    store->Release(false);
    // The slot is empty straight after the release, before any collection runs.
    EXPECT_EQ(ObjectSlotTable_Get(storeSlot), nullptr);
    CollectAll();
    EXPECT_TRUE(IsLive(held, held->slotIndex));
    // Reads the keyframe's own empty map, which must have outlived both the store and the
    // collection.
    EXPECT_EQ(held->channels->count, 0);
}

} // namespace

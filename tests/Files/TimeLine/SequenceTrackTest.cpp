// Tracks: the class each type makes, ids and the track-id map, names and
// their parameter ids, sub-tracks, own curves, tags, the sprite-frames image
// lookup, and what a track keeps alive and gives up when it is released.
#include "KeyframeTestSupport.h"

#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceParameterTrack.h"

#include <cmath>
#include <string>

namespace
{

using seqtest::ChannelsOf;
using seqtest::KeyframeTest;

using SequenceTrackTest = KeyframeTest;

// Exercises tracks on their own, without playing a sequence: tracks are made by the type factory
// or directly, changed through their setters, and then read back. The tests follow a track's life
// from its first id and empty store, through names, relatives, curves, tags and image lookup, to
// collection and release. Tracks and curves also live in manager tables shared by the tests, so
// the checks compare against ids and counts read just beforehand instead of fixed numbers.
TEST_F(SequenceTrackTest, EachTypeMakesItsTrackClassWithAStoreWhenItHasKeys)
{
    struct Case
    {
        int32_t type;
        const char* className;
        bool keyed;
    };
    // The three clip-mask types and the group carry no keyframes of their own, so every store
    // accessor must give null for them.
    const Case cases[] = {
        {kTrackTypeGraphic, "SequenceTrack", true},       {kTrackTypeAudio, "SequenceTrack", true},
        {kTrackTypeReal, "SequenceRealTrack", true},      {kTrackTypeColour, "SequenceColourTrack", true},
        {kTrackTypeBool, "SequenceTrack", true},          {kTrackTypeString, "SequenceTrack", true},
        {kTrackTypeSequence, "SequenceTrack", true},      {kTrackTypeClipMask, "SequenceClipMaskTrack", false},
        {kTrackTypeClipMaskMask, "SequenceTrack", false}, {kTrackTypeClipMaskSubject, "SequenceTrack", false},
        {kTrackTypeGroup, "SequenceTrack", false},        {kTrackTypeSpriteFrames, "SequenceTrack", true},
        {kTrackTypeInstance, "SequenceTrack", true},      {kTrackTypeText, "SequenceTrack", true},
    };
    for (const Case& c : cases)
    {
        // Read before the track is made, since making it takes this id and moves the counter on by
        // one.
        const int32_t expectedId = SequenceTrack_NextId();
        CSequenceBaseTrack* track = SequenceTrack_New(c.type);
        ASSERT_NE(track, nullptr) << c.type;
        EXPECT_EQ(track->type, c.type);
        EXPECT_EQ(track->kind, kObjectKindSequenceTrack) << c.type;
        EXPECT_STREQ(track->className, c.className);
        // Ids come from the counter, one per track, and find the track.
        EXPECT_EQ(track->id, expectedId) << c.type;
        EXPECT_EQ(SequenceTrack_NextId(), expectedId + 1) << c.type;
        EXPECT_EQ(g_SequenceManager.FindTrack(track->id), track) << c.type;
        // A new track: no name, tags, links or relatives.
        EXPECT_EQ(track->name, nullptr);
        EXPECT_EQ(track->subType, 0);
        EXPECT_EQ(track->tags, nullptr);
        EXPECT_TRUE(track->IsVisible());
        EXPECT_TRUE(track->IsEnabled());
        EXPECT_EQ(track->GetLinkedTrack(), nullptr);
        EXPECT_EQ(track->parent, nullptr);
        EXPECT_EQ(track->firstChild, nullptr);
        EXPECT_EQ(track->ownCurveCount, 0);

        IKeyframeStore* store = track->GetKeyframeStore();
        EXPECT_EQ(store != nullptr, c.keyed) << c.type;
        EXPECT_EQ(track->GetKeyframeStoreRef() != nullptr, c.keyed) << c.type;
        // Without a linked track the linked store is the track's own, or null for a type without
        // keys.
        EXPECT_EQ(track->GetLinkedKeyframeStore(), store) << c.type;
        if (store != nullptr)
        {
            EXPECT_EQ(*track->GetKeyframeStoreRef(), store);
            EXPECT_EQ(store->count, 0);
            // The store is of the track's key class.
            EXPECT_TRUE(KeyframeStore_AddKeyframe(store, c.type, 0.0f, 1.0f, false, nullptr)) << c.type;
            EXPECT_EQ(track->GetNumKeyframes(), 1);
        }
    }
    // Types without a track class give null, whether they are gaps between known types, zero or
    // negative.
    for (int32_t type : {0, 12, 15, 16, 18, -3})
        EXPECT_EQ(SequenceTrack_New(type), nullptr) << type;

    // Made directly instead of through the factory, to read the class's own defaults. The
    // keyframes stamp is the store's, so a change to the keys shows up in the track.
    auto* real = new CSequenceRealTrack();
    EXPECT_EQ(real->interpolation, kInterpolationStep);
    EXPECT_EQ(real->channelCount, 0);
    EXPECT_EQ(real->GetKeyframesChangeStamp(), real->keyframeStore->modifiedStamp);
    auto* mask = new CSequenceClipMaskTrack();
    EXPECT_EQ(mask->maskTrack, nullptr);
    EXPECT_EQ(mask->subjectTrack, nullptr);
}

TEST_F(SequenceTrackTest, ANameSetsTheParameterIdByTheTableIgnoringCase)
{
    struct Case
    {
        const char* name;
        int32_t subType;
    };
    // Several spellings may share one id, as Image_Angle and rotation both give 8. The whole name
    // has to match: "posit" is too short and "positions" too long for "Position", so both give 0.
    const Case cases[] = {
        {"Image_Angle", 8},
        {"rotation", 8},
        {"alpha", 0},
        {"IMAGE_BLEND", 10},
        {"blend_multiply", 10},
        {"Position", 14},
        {"positions", 0},
        {"posit", 0},
        {"frameSize", 20},
        {"FRAME_SIZE", 20},
        {"gain", 5},
        {"image_index", 18},
        {"lineSpacing", 22},
        {"", 0},
        {"paragraph_spacing", 23},
        {"mask", 12},
        {"subject", 13},
        {"characterSpacing", 21},
    };
    // One track takes every name in turn, so a miss must also clear the id before it: "alpha"
    // follows "rotation" and has to turn 8 into 0.
    auto* track = new CSequenceGroupTrack();
    for (const Case& c : cases)
    {
        ASSERT_TRUE(track->SetName(c.name));
        EXPECT_STREQ(track->name, c.name);
        EXPECT_EQ(track->subType, c.subType) << c.name;
    }
    // Renaming recomputes it; no name gives 0.
    ASSERT_TRUE(track->SetName("gain"));
    EXPECT_EQ(track->subType, 5);
    ASSERT_TRUE(track->SetName("pitch"));
    EXPECT_EQ(track->subType, 6);
    ASSERT_TRUE(track->SetName(nullptr));
    EXPECT_EQ(track->name, nullptr);
    EXPECT_EQ(track->subType, 0);
    EXPECT_EQ(SequenceTrack_SubTypeForName(nullptr), 0);
}

// Each sub-track is put before the earlier ones, so adding first and then second gives the order
// second, first. Code that walks the children from firstChild therefore meets the latest one
// first.
TEST_F(SequenceTrackTest, SubTracksGoToTheFrontAndOwnCurvesToTheEnd)
{
    auto* parent = new CSequenceGraphicTrack();
    auto* first = new CSequenceRealTrack();
    auto* second = new CSequenceRealTrack();
    first->SetName("position");
    second->SetName("scale");
    parent->AddSubTrack(first);
    parent->AddSubTrack(second);
    // A null sub-track is ignored and leaves both ends of the list as they were.
    parent->AddSubTrack(nullptr);
    EXPECT_EQ(parent->firstChild, second);
    EXPECT_EQ(parent->lastChild, first);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->prev, second);
    EXPECT_EQ(second->prev, nullptr);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->parent, parent);
    EXPECT_EQ(second->parent, parent);
    // The search uses the id that SetName derived: 14 from "position" and 15 from "scale". No
    // child has 5, the id of "gain", so that search gives null.
    EXPECT_EQ(parent->FindSubTrackBySubType(14), first);
    EXPECT_EQ(parent->FindSubTrackBySubType(15), second);
    EXPECT_EQ(parent->FindSubTrackBySubType(5), nullptr);

    auto* curveA = new CAnimCurve();
    auto* curveB = new CAnimCurve();
    curveA->id = 4;
    curveB->id = 9;
    EXPECT_TRUE(parent->AddOwnCurve(curveA));
    // A null curve counts as success but takes no slot, which is why three calls leave a count and
    // capacity of 2.
    EXPECT_TRUE(parent->AddOwnCurve(nullptr));
    EXPECT_TRUE(parent->AddOwnCurve(curveB));
    EXPECT_EQ(parent->ownCurveCount, 2);
    EXPECT_EQ(parent->ownCurveCapacity, 2);
    EXPECT_EQ(parent->FindOwnCurve(9), curveB);
    EXPECT_EQ(parent->FindOwnCurve(4), curveA);
    EXPECT_EQ(parent->FindOwnCurve(-1), nullptr);
}

// A track is visible and enabled when it lacks the matching tag, so hiding or disabling adds a tag
// and the reverse removes it. The two states use separate tags and do not affect each other.
TEST_F(SequenceTrackTest, VisibleAndEnabledAddOrRemoveOneTagEach)
{
    auto* track = new CSequenceAudioTrack();
    // Nothing needs removing from a new track, so the tag map is not even created.
    EXPECT_TRUE(track->SetVisible(true));
    EXPECT_EQ(track->tags, nullptr);

    EXPECT_TRUE(track->SetVisible(false));
    // Hiding twice must leave one tag; a second one would survive the single SetVisible(true)
    // below.
    EXPECT_TRUE(track->SetVisible(false));
    ASSERT_NE(track->tags, nullptr);
    EXPECT_EQ(track->tags->capacity, kTrackTagMapInitialCapacity);
    EXPECT_EQ(track->tags->count, 1);
    EXPECT_FALSE(track->IsVisible());
    EXPECT_TRUE(track->IsEnabled());

    EXPECT_TRUE(track->SetEnabled(false));
    EXPECT_FALSE(track->IsEnabled());
    EXPECT_EQ(track->tags->count, 2);

    EXPECT_TRUE(track->SetVisible(true));
    EXPECT_TRUE(track->IsVisible());
    EXPECT_EQ(track->tags->count, 1);
    EXPECT_TRUE(track->SetEnabled(true));
    EXPECT_TRUE(track->IsEnabled());
    // The map stays when its last tag goes, so an empty map and a null one both mean visible and
    // enabled.
    EXPECT_EQ(track->tags->count, 0);

    // A record listing one tag type twice leaves one tag, the later one.
    auto* later = new TagLink(77);
    EXPECT_TRUE(track->AddTag(new TagLink(5)));
    // Tags are keyed by type, so the link holding 77 takes the place of the one holding 5.
    EXPECT_TRUE(track->AddTag(later));
    EXPECT_EQ(track->tags->count, 1);
    EXPECT_EQ(track->FindTag(kTrackTagLink), later);
    EXPECT_FALSE(track->AddTag(nullptr));
    // An unknown tag type makes no tag, and AddTag refuses null, so a failed creation cannot end
    // up in the map.
    EXPECT_EQ(TrackTag_New(3, 0), nullptr);
    TrackTag* disable = TrackTag_New(kTrackTagDisable, 0);
    ASSERT_NE(disable, nullptr);
    // A tag added directly has the same effect as SetEnabled(false), because IsEnabled looks at
    // the tags.
    EXPECT_TRUE(track->AddTag(disable));
    EXPECT_FALSE(track->IsEnabled());
}

// The result is a fractional image index: the keyframe's image plus the share of the way to the
// next keyframe's image. Where no keyframe covers the position the answer is -1.
TEST_F(SequenceTrackTest, SpriteFramesGiveTheImageBetweenTheirKeyframes)
{
    struct Frames
    {
        float frame;
        float length;
        bool stretch;
        int32_t image;
    };
    // Builds one key per entry, with its data on channel 0, and adds it straight to the typed
    // store.
    auto makeTrack = [](std::initializer_list<Frames> frames)
    {
        auto* track = new CSequenceSpriteFramesTrack();
        for (const Frames& f : frames)
        {
            auto* data = new CSpriteFramesTrackKey();
            data->channel = 0;
            data->imageIndex = f.image;
            track->GetTypedStore()->AddKeyframe(f.frame, f.length, f.stretch, ChannelsOf({data}));
        }
        return track;
    };
    CSequenceSpriteFramesTrack* plain = makeTrack({{0, 1, false, 0}, {1, 1, false, 1}, {2, 1, false, 2}});
    struct Case
    {
        float x;
        float image;
    };
    // At 1.5 the head is halfway from image 1 to image 2, giving 1.5. The last key has no
    // successor and counts towards its image plus one, so 2.5 gives 2.5. Frame 7 lies past the end
    // and -0.5 before the start.
    const Case plainCases[] = {{1.5f, 1.5f}, {2.5f, 2.5f}, {7.0f, -1.0f}, {0.0f, 0.0f}, {-0.5f, -1.0f}};
    for (const Case& c : plainCases)
        EXPECT_FLOAT_EQ(plain->GetImageIndexAt(c.x), c.image) << c.x;
    // A NaN position falls inside no keyframe, so it gives -1 as well.
    EXPECT_EQ(plain->GetImageIndexAt(std::nanf("")), -1.0f);

    // Stretched keyframes reach to the next one; the last never ends, and a
    // keyframe without length counts one frame for its last image.
    CSequenceSpriteFramesTrack* stretched = makeTrack({{0, 1, true, 0}, {10, 1, true, 4}, {20, 0, true, 6}});
    // Halfway through the ten frames from image 0 to image 4 gives 2.
    EXPECT_FLOAT_EQ(stretched->GetImageIndexAt(5.0f), 2.0f);
    // Halfway from image 4 to image 6 gives 5.
    EXPECT_FLOAT_EQ(stretched->GetImageIndexAt(15.0f), 5.0f);
    // Five frames past the last key at one image per frame gives 6 + 5 = 11, with no upper limit
    // from the key's length.
    EXPECT_FLOAT_EQ(stretched->GetImageIndexAt(25.0f), 11.0f);

    CSequenceSpriteFramesTrack* empty = makeTrack({});
    EXPECT_EQ(empty->GetImageIndexAt(0.0f), -1.0f);

    // A keyframe without (sprite-frames) data: the next keyframe's image, or
    // none for the last.
    auto* missing = makeTrack({{1, 1, false, 3}});
    // Added after the key at frame 1 but placed before it in time, so the lookup at 0.5 borrows
    // that key's image 3.
    missing->GetTypedStore()->AddKeyframe(0.0f, 1.0f, false, nullptr);
    // Data of another key class counts as no data, and with no later key to borrow from the result
    // is -1.
    missing->GetTypedStore()->AddKeyframe(2.0f, 1.0f, false, ChannelsOf({new CGraphicTrackKey()}));
    EXPECT_FLOAT_EQ(missing->GetImageIndexAt(0.5f), 3.0f);
    EXPECT_EQ(missing->GetImageIndexAt(2.5f), -1.0f);
}

// ---- Marking and release -------------------------------------------------------------------

TEST_F(SequenceTrackTest, AHeldTrackKeepsItsTreeStoreKeyframesAndOwnCurves)
{
    // The tree is group over sibling and graphic, with the clip mask below graphic. Holding the
    // middle of it makes marking go both up and down: sibling, for one, can be reached only
    // through the parent.
    auto* group = new CSequenceGroupTrack();
    auto* graphic = new CSequenceGraphicTrack();
    auto* sibling = new CSequenceGraphicTrack();
    group->AddSubTrack(sibling);
    group->AddSubTrack(graphic);
    auto* data = new CGraphicTrackKey();
    data->channel = 0;
    graphic->GetTypedStore()->AddKeyframe(0.0f, 1.0f, false, ChannelsOf({data}));
    auto* curve = new CAnimCurve();
    graphic->AddOwnCurve(curve);
    auto* mask = new CSequenceClipMaskTrack();
    auto* maskPart = new CSequenceClipMask_MaskTrack();
    auto* subjectPart = new CSequenceClipMask_SubjectTrack();
    // The mask and subject parts are attached by their own setters instead of AddSubTrack, so
    // marking must follow those links too.
    mask->SetMaskTrack(maskPart);
    mask->SetSubjectTrack(subjectPart);
    graphic->AddSubTrack(mask);
    // Held through the child: the parent link keeps the rest.
    Hold("graphic", graphic);

    CollectAll();
    for (ZkObjectBase* object : std::initializer_list<ZkObjectBase*>{group, sibling, graphic->keyframeStore, data,
                                                                     curve, mask, maskPart, subjectPart})
        EXPECT_TRUE(IsLive(object, object->slotIndex)) << object->className;
    // The keyframe is checked apart from the list, since it is read out of the store that has to
    // survive first.
    EXPECT_TRUE(IsLive(graphic->GetTypedStore()->At(0), -1));
}

// Releasing directly, in two parts, or by a background collection must leave the same tables
// behind. An entry left in either table would lead a later lookup to a dead object.
TEST_F(SequenceTrackTest, ReleaseTakesTheTrackOutOfTheTrackMapAndItsOwnCurvesOutOfTheCurveTable)
{
    struct Case
    {
        const char* what;
        void (*release)(ZkObjectBase* track);
    };
    const Case cases[] = {
        {"Release", [](ZkObjectBase* track) { track->Release(false); }},
        {"ClearWeakRefs then ReleaseMembersInto",
         [](ZkObjectBase* track)
         {
             // The sweep's part on the main thread, then the collector
             // thread's part.
             track->ClearWeakRefs();
             ZkObjectBase_Unregister(track);
             track->ReleaseMembersInto(GC_GetReleaseCollector(), false);
             // Finishes the background work on this thread before the loop looks at the tables.
             GC_ProcessBackgroundResults();
         }},
        {"background collection",
         [](ZkObjectBase*)
         {
             // Nothing holds the track, so a full collection finds it unreachable and the
             // parameter is not needed.
             g_GCSettings.wantedBackgroundRelease = 1;
             CollectAll();
         }},
    };
    for (const Case& c : cases)
    {
        auto* track = new CSequenceRealTrack();
        ASSERT_TRUE(track->SetName("gain"));
        track->SetVisible(false);
        // Made by the manager, so it is listed in the curve table; a curve made with new and a
        // hand-set id would not test the removal.
        CAnimCurve* own = g_AnimCurveManager.NewCurve();
        ASSERT_NE(own, nullptr);
        track->AddOwnCurve(own);
        // Belongs to no track, and so must still be a known curve after each kind of release.
        CAnimCurve* other = g_AnimCurveManager.NewCurve();
        // Id and count are taken beforehand because the track may not be read after its release.
        // The count includes both curves, so losing just the owned one gives curves - 1.
        const int32_t id = track->id;
        const int32_t curves = g_AnimCurveManager.curveCount;

        c.release(track);
        EXPECT_EQ(g_SequenceManager.FindTrack(id), nullptr) << c.what;
        EXPECT_FALSE(g_AnimCurveManager.IsCurve(own)) << c.what;
        EXPECT_TRUE(g_AnimCurveManager.IsCurve(other)) << c.what;
        EXPECT_EQ(g_AnimCurveManager.curveCount, curves - 1) << c.what;
        // Removed by hand, so that no case leaves a curve behind in the shared table for the next.
        g_AnimCurveManager.DestroyCurve(other);
    }
}

} // namespace

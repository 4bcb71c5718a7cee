// The script view of tracks: the script class of each track type, the
// common rows (type, name and its subType, traits, children, visibility,
// enabling, links, keyframes through the link chain), the interpolation of
// parameter tracks, the parts of clip-mask tracks, and the refusal of child
// lists that would make a walk down the track tree come back.
#include "SequencePropertiesTestSupport.h"

#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceParameterTrack.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <string>

namespace
{

using seqtest::PropertyTest;

// Writes and reads track properties through the script cells, then compares the outcome with the
// C++ fields and sibling links of the tracks themselves. The helpers here walk those links
// directly, so a list set through "tracks" is checked on both sides and not only by what the
// property reports. Refused writes run inside ErrorOf, which turns the runtime error into text to
// compare, and the state is then read again to show that nothing moved. The tests build tracks
// with plain new and attach them to one another by child lists or link tags.
class TrackPropertyTest : public PropertyTest
{
  protected:
    // Follows next from firstChild until null, so it ends only if the sibling chain has no loop.
    // It sees neither prev, parent nor lastChild; a test that relies on those must check them
    // separately.
    static std::vector<ZkObjectBase*> Children(const CSequenceBaseTrack* track)
    {
        std::vector<ZkObjectBase*> list;
        for (CSequenceBaseTrack* t = track->firstChild; t != nullptr; t = t->next)
            list.push_back(t);
        return list;
    }

    // Top-level tracks of a sequence are chained by the same next field as child tracks, so
    // putting a track into one list rewrites the link the other list was using. The refusal test
    // below depends on this.
    static std::vector<ZkObjectBase*> TopLevel(const CSequence* sequence)
    {
        std::vector<ZkObjectBase*> list;
        for (CSequenceBaseTrack* t = sequence->firstTrack; t != nullptr; t = t->next)
            list.push_back(t);
        return list;
    }

    static double RealAt(ZkObjectBase* object, const char* name, int32_t index)
    {
        const RValue value = Read(object, name, index);
        return RValue_ToReal(&value);
    }

    // The ASSERT leaves only this helper when it fails; the calling test is marked as failed but
    // keeps running.
    static void Link(CSequenceBaseTrack* from, int32_t toId) { ASSERT_TRUE(from->AddTag(new TagLink(toId))); }
};

TEST_F(TrackPropertyTest, EachTrackTypeGetsItsScriptClass)
{
    struct Case
    {
        int32_t type;
        const char* className;
        bool hasInterpolation;
        bool hasMask;
    };
    // Only the real, colour and clip-mask types have a script class of their own. The two part
    // types of a clip mask use the common class, so "mask" and "subject" must be found on the
    // clip-mask track alone.
    const Case cases[] = {
        {kTrackTypeGraphic, "SequenceTrack", false, false},
        {kTrackTypeAudio, "SequenceTrack", false, false},
        {kTrackTypeReal, "SequenceRealTrack", true, false},
        {kTrackTypeColour, "SequenceColourTrack", true, false},
        {kTrackTypeBool, "SequenceTrack", false, false},
        {kTrackTypeString, "SequenceTrack", false, false},
        {kTrackTypeSequence, "SequenceTrack", false, false},
        {kTrackTypeClipMask, "SequenceClipMaskTrack", false, true},
        {kTrackTypeClipMaskMask, "SequenceTrack", false, false},
        {kTrackTypeClipMaskSubject, "SequenceTrack", false, false},
        {kTrackTypeGroup, "SequenceTrack", false, false},
        {kTrackTypeSpriteFrames, "SequenceTrack", false, false},
        {kTrackTypeInstance, "SequenceTrack", false, false},
        {kTrackTypeText, "SequenceTrack", false, false},
    };
    for (const Case& c : cases)
    {
        CSequenceBaseTrack* track = SequenceTrack_New(c.type);
        ASSERT_NE(track, nullptr) << c.type;
        EXPECT_STREQ(track->className, c.className) << c.type;
        ASSERT_NE(track->prototype, nullptr);
        EXPECT_EQ(ReadReal(track, "type"), c.type);
        // The common rows are looked up on the prototype itself, so a member stored on the single
        // track would not satisfy this check.
        for (const char* name : {"type", "name", "subType", "traits", "tracks", "visible", "enabled", "linked",
                                 "linkedTrack", "keyframes"})
            EXPECT_NE(track->prototype->FindMember(objtest::FindId(name)), nullptr) << c.type << " " << name;
        // Some of these names are expected to be absent, so a name without an id counts as "not
        // there" and is never passed on to FindMember.
        const auto has = [&](const char* name)
        {
            const int32_t id = objtest::FindId(name);
            return id >= 0 && track->prototype->FindMember(id) != nullptr;
        };
        EXPECT_EQ(has("interpolation"), c.hasInterpolation) << c.type;
        EXPECT_EQ(has("mask"), c.hasMask) << c.type;
        EXPECT_EQ(has("subject"), c.hasMask) << c.type;
    }
    // The prototype carries a class name of its own: tracks say "SequenceColourTrack" while the
    // object they share says "SequenceColourPrototype".
    EXPECT_STREQ(SequenceClass_Prototype(kSequenceClassColourTrack)->className, "SequenceColourPrototype");
}

TEST_F(TrackPropertyTest, NameDerivesTheSubTypeAndTraitsReadAsAnInteger)
{
    auto* track = new CSequenceRealTrack();
    struct Case
    {
        const char* name;
        double subType;
    };
    // All the names go to the same track in turn, so order matters: "position" leaves subType at
    // 14, and "alpha" must bring it back to 0 instead of keeping the old number. "Image_Angle"
    // shows that a name with capitals is still recognised.
    const Case cases[] = {{"gain", 5}, {"pitch", 6}, {"Image_Angle", 8}, {"position", 14}, {"alpha", 0}, {"", 0}};
    for (const Case& c : cases)
    {
        Write(track, "name", Text(c.name));
        EXPECT_STREQ(track->name, c.name);
        EXPECT_EQ(ReadText(track, "name"), c.name);
        EXPECT_EQ(ReadReal(track, "subType"), c.subType) << c.name;
    }

    // Numbers come back in two kinds: "type" as a real, "traits" as an int32 even though it was
    // written as the real 5. The kind is checked first because v32 is meaningful only for the
    // int32 kind.
    const RValue type = Read(track, "type");
    EXPECT_EQ(RValue_Kind(&type), kRValueReal);
    Write(track, "traits", RValue_MakeReal(5));
    const RValue traits = Read(track, "traits");
    EXPECT_EQ(RValue_Kind(&traits), kRValueInt32);
    EXPECT_EQ(traits.v32, 5);

    for (const char* name : {"type", "subType", "linked", "linkedTrack"})
        EXPECT_EQ(ErrorOf([&] { Write(track, name, RValue_MakeReal(1)); }), "Unable to set property") << name;
    // The refused writes carried 1. The subType is still the 0 that the empty name left behind, so
    // neither field took the new value.
    EXPECT_EQ(track->type, kTrackTypeReal);
    EXPECT_EQ(track->subType, 0);
}

TEST_F(TrackPropertyTest, ChildrenAreReplacedInArrayOrderWithTheTrackAsParent)
{
    auto* group = new CSequenceGroupTrack();
    auto* a = new CSequenceRealTrack();
    auto* b = new CSequenceColorTrack();
    auto* old = new CSequenceGraphicTrack();
    // This child is in place before the write, so the assertions below can tell replacing the list
    // from appending to it.
    group->AddSubTrack(old);

    Write(group, "tracks", ArrayOf({Object(a), Object(b)}));
    EXPECT_EQ(Children(group), (std::vector<ZkObjectBase*>{a, b}));
    EXPECT_EQ(ObjectsOf(Read(group, "tracks")), (std::vector<ZkObjectBase*>{a, b}));
    // With an index the property gives the single child at that position, counted from 0, instead
    // of an array.
    EXPECT_EQ(Read(group, "tracks", 1).ptr, b);
    // The walk in Children uses only firstChild and next, so the tail, the parents and the back
    // links are checked one by one.
    EXPECT_EQ(group->lastChild, b);
    EXPECT_EQ(a->parent, group);
    EXPECT_EQ(b->parent, group);
    EXPECT_EQ(a->prev, nullptr);
    EXPECT_EQ(b->prev, a);
    // The old child is only unlinked.
    EXPECT_EQ(old->parent, group);

    // The same array on a sequence reads back reversed.
    CSequence* sequence = g_SequenceManager.NewSequence();
    auto* c = new CSequenceRealTrack();
    auto* d = new CSequenceRealTrack();
    // A sequence puts each added track at the front: c goes in, then d lands before it, which
    // gives d, c. A group appends and keeps the array's order.
    Write(sequence, "tracks", ArrayOf({Object(c), Object(d)}));
    EXPECT_EQ(TopLevel(sequence), (std::vector<ZkObjectBase*>{d, c}));

    // Not an array: ignored; an empty one empties the list.
    Write(group, "tracks", RValue_MakeReal(1));
    EXPECT_EQ(Children(group), (std::vector<ZkObjectBase*>{a, b}));
    // The index 0 is valid for the current list, so the refusal is about writing single elements
    // at all and not about the range.
    EXPECT_EQ(ErrorOf([&] { Write(group, "tracks", ArrayOf({Object(a)}), 0); }),
              "Can't currently set an individual element of the tracks property");
    // Two children have the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(ErrorOf([&] { Read(group, "tracks", 2); }), "trying to access index 2 from an array with 2 elements");
    Write(group, "tracks", ArrayOf({}));
    EXPECT_TRUE(Children(group).empty());
    // The tail has to be cleared along with the head; Children would not notice a stale lastChild.
    EXPECT_EQ(group->lastChild, nullptr);
}

// Every refused list leaves every child list as it was.
TEST_F(TrackPropertyTest, AChildListThatWouldLetAWalkComeBackIsRefused)
{
    // The next two writes build root -> group -> leaf, while other stays free to serve as a
    // harmless entry.
    auto* root = new CSequenceGroupTrack();
    auto* group = new CSequenceGroupTrack();
    auto* leaf = new CSequenceRealTrack();
    auto* other = new CSequenceRealTrack();
    Write(root, "tracks", ArrayOf({Object(group)}));
    Write(group, "tracks", ArrayOf({Object(leaf)}));
    // `moved` is listed by `owner` and then by `adopter`: its parent link
    // names adopter, while owner's list still begins with it.
    auto* owner = new CSequenceGroupTrack();
    auto* adopter = new CSequenceGroupTrack();
    auto* moved = new CSequenceGroupTrack();
    Write(owner, "tracks", ArrayOf({Object(moved)}));
    Write(adopter, "tracks", ArrayOf({Object(moved)}));
    // These two conditions make the `moved` case below meaningful. If the second write had taken
    // moved out of owner's list, giving owner to moved would close no loop.
    ASSERT_EQ(moved->parent, adopter);
    ASSERT_EQ(owner->firstChild, moved);
    CSequence* sequence = g_SequenceManager.NewSequence();

    struct Case
    {
        ZkObjectBase* target;
        std::vector<RValue> tracks;
        const char* error;
    };
    // The message names the position of the offending entry, not of the first one. In the first
    // case other at 0 is fine and root at 1 is the target itself. For leaf, the entry is an
    // ancestor: root -> group -> leaf -> root. Listing leaf twice would chain leaf -> other ->
    // leaf among the siblings.
    const Case cases[] = {
        {root, {Object(other), Object(root)}, "Entry 1 in array passed to tracks property would create a cycle"},
        {leaf, {Object(root)}, "Entry 0 in array passed to tracks property would create a cycle"},
        {group,
         {Object(leaf), Object(other), Object(leaf)},
         "Entry 2 in array passed to tracks property would create a cycle"},
        {group, {Object(other), RValue_MakeReal(3)}, "Entry 1 in array passed to tracks property is not a track"},
        // Found only by walking the child lists: owner -> moved -> owner.
        {moved, {Object(owner)}, "Entry 0 in array passed to tracks property would create a cycle"},
        // At the top of a sequence leaf, linked in before group, would get
        // group as its next sibling: group's children would lead to group.
        {sequence, {Object(group), Object(leaf)}, "Entry 0 in array passed to tracks property would create a cycle"},
    };
    for (const Case& c : cases)
    {
        // Several refused lists begin with an acceptable entry, so a write that relinked tracks
        // while still checking would show up in the comparisons that follow. The whole array has
        // to be judged before the first link changes.
        EXPECT_EQ(ErrorOf([&] { Write(c.target, "tracks", ArrayOf(c.tracks)); }), c.error);
        EXPECT_EQ(Children(root), (std::vector<ZkObjectBase*>{group})) << c.error;
        EXPECT_EQ(Children(group), (std::vector<ZkObjectBase*>{leaf})) << c.error;
        EXPECT_TRUE(Children(leaf).empty()) << c.error;
        EXPECT_TRUE(Children(moved).empty()) << c.error;
        EXPECT_TRUE(TopLevel(sequence).empty()) << c.error;
    }

    // Moves that leave the tree a tree are taken.
    Write(leaf, "tracks", ArrayOf({Object(other)}));
    EXPECT_EQ(Children(leaf), (std::vector<ZkObjectBase*>{other}));
    // Below root are group, leaf and other; below owner is moved. The two trees share no track, so
    // making their tops siblings closes no loop. Front insertion again reverses the pair.
    Write(sequence, "tracks", ArrayOf({Object(root), Object(owner)}));
    EXPECT_EQ(TopLevel(sequence), (std::vector<ZkObjectBase*>{owner, root}));
}

TEST_F(TrackPropertyTest, InterpolationTakesZeroOrOneAndOnlyPrintsOtherValues)
{
    // Both are held as the base class so that one loop can cover the two parameter track types and
    // read the same field.
    CSequenceParameterTrack* real = new CSequenceRealTrack();
    CSequenceParameterTrack* colour = new CSequenceColorTrack();
    for (CSequenceParameterTrack* track : {real, colour})
    {
        // The console text builds up over the whole test. Without this the second track would be
        // compared with the lines of both.
        m_console.text.clear();
        Write(track, "interpolation", RValue_MakeReal(1));
        EXPECT_EQ(track->interpolation, kInterpolationLinear);
        // 2 and -1 lie just outside the range at either end. Neither write is wrapped in ErrorOf,
        // because a bad value here prints a line and raises nothing.
        Write(track, "interpolation", RValue_MakeReal(2));
        Write(track, "interpolation", RValue_MakeReal(-1));
        // The last accepted value stays; a bad one is neither clamped nor turned into the default.
        EXPECT_EQ(track->interpolation, kInterpolationLinear);
        EXPECT_EQ(m_console.text, "Trying to set interpolation property of track to out-of-bounds value 2.000000\n"
                                  "Trying to set interpolation property of track to out-of-bounds value -1.000000\n");
        Write(track, "interpolation", RValue_MakeReal(0));
        EXPECT_EQ(ReadReal(track, "interpolation"), 0.0);
    }
}

TEST_F(TrackPropertyTest, ClipMaskPartsTakeOnlyTracksOfTheirPartType)
{
    auto* clip = new CSequenceClipMaskTrack();
    auto* mask = new CSequenceClipMask_MaskTrack();
    auto* subject = new CSequenceClipMask_SubjectTrack();
    auto* graphic = new CSequenceGraphicTrack();
    // A part that has not been set reads as the number -1, so a reader has to check the kind
    // before using the value as an object.
    EXPECT_EQ(ReadReal(clip, "mask"), -1.0);
    EXPECT_EQ(ReadReal(clip, "subject"), -1.0);

    Write(clip, "mask", Object(mask));
    Write(clip, "subject", Object(subject));
    EXPECT_EQ(Read(clip, "mask").ptr, mask);
    EXPECT_EQ(Read(clip, "subject").ptr, subject);

    struct Refused
    {
        const char* property;
        RValue value;
        const char* error;
    };
    // Each part accepts one track type, and even the other part's type is refused. The last row
    // has the object kind but a null pointer, so checking the kind is not enough, and a null
    // object cannot be used to clear a part.
    const Refused refused[] = {
        {"mask", Object(graphic), "Attempting to set mask track to an invalid value"},
        {"mask", Object(subject), "Attempting to set mask track to an invalid value"},
        {"mask", RValue_MakeReal(4), "Attempting to set mask track to an invalid value"},
        {"subject", Object(mask), "Attempting to set subject track to an invalid value"},
        {"subject", Object(nullptr), "Attempting to set subject track to an invalid value"},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(ErrorOf([&] { Write(clip, r.property, r.value); }), r.error);
    EXPECT_EQ(clip->maskTrack, mask);
    EXPECT_EQ(clip->subjectTrack, subject);
}

TEST_F(TrackPropertyTest, VisibleAndEnabledAreTagsOnTheTrack)
{
    struct Case
    {
        const char* property;
        int32_t tagType;
    };
    // The tags mean the opposite of the properties: a track without the tag reads 1, and writing 0
    // is what adds it.
    for (const Case& c : {Case{"visible", kTrackTagInvisible}, Case{"enabled", kTrackTagDisable}})
    {
        auto* track = new CSequenceGraphicTrack();
        EXPECT_EQ(ReadReal(track, c.property), 1.0);
        Write(track, c.property, RValue_MakeReal(0));
        // The second 0 is deliberate. The track must still hold a single tag afterwards, since a
        // duplicate could survive the removal done by writing 1.
        Write(track, c.property, RValue_MakeReal(0));
        ASSERT_NE(track->tags, nullptr);
        EXPECT_EQ(track->tags->count, 1) << c.property;
        EXPECT_NE(track->FindTag(c.tagType), nullptr);
        EXPECT_EQ(ReadReal(track, c.property), 0.0);
        Write(track, c.property, RValue_MakeReal(1));
        EXPECT_EQ(track->FindTag(c.tagType), nullptr);
        EXPECT_EQ(ReadReal(track, c.property), 1.0);
    }
}

TEST_F(TrackPropertyTest, ALinkedTrackReadsAndWritesTheKeyframesOfTheChainsLastTrack)
{
    auto* source = new CSequenceGraphicTrack();
    // The frames tell the stores apart: 2 belongs to source and 9 to linked.
    source->GetTypedStore()->AddKeyframe(2.0f, 1.0f, false, nullptr);
    auto* linked = new CSequenceGraphicTrack();
    linked->GetTypedStore()->AddKeyframe(9.0f, 1.0f, false, nullptr);
    EXPECT_EQ(ReadReal(linked, "linked"), 0.0);
    EXPECT_EQ(ReadReal(linked, "linkedTrack"), -1.0);

    // A link to an id no track has yet resolves to nothing.
    Link(linked, SequenceTrack_NextId());
    EXPECT_EQ(ReadReal(linked, "linked"), 0.0);
    // While the link resolves to nothing, the track falls back to its own store and its key at
    // frame 9.
    EXPECT_EQ(ObjectsOf(Read(linked, "keyframes")), (std::vector<ZkObjectBase*>{linked->keyframeStore->At(0)}));
    // The link that leads nowhere was added first and must not hide this one.
    Link(linked, source->id);
    EXPECT_EQ(ReadReal(linked, "linked"), 1.0);
    EXPECT_EQ(Read(linked, "linkedTrack").ptr, source);

    IKeyframeStore* store = source->keyframeStore;
    EXPECT_EQ(ObjectsOf(Read(linked, "keyframes")), (std::vector<ZkObjectBase*>{store->At(0)}));
    EXPECT_EQ(Read(linked, "keyframes", 0).ptr, store->At(0));
    EXPECT_EQ(ErrorOf([&] { Read(linked, "keyframes", 1); }), "trying to access index 1 from an array with 1 elements");

    // The later key is put first in the array on purpose: the store keeps the order it was given,
    // 8 then 4, and does not sort by frame.
    Keyframe<int>* late = Keyframe_New(kTrackTypeGraphic);
    Keyframe<int>* early = Keyframe_New(kTrackTypeGraphic);
    late->frame = 8.0f;
    early->frame = 4.0f;
    // Taken before the write, because replacing the keys through a linked track must also advance
    // the stamp of the store that really changed.
    const int32_t stampBefore = store->modifiedStamp;
    Write(linked, "keyframes", ArrayOf({Object(late), Object(early)}));
    EXPECT_EQ(seqtest::FramesOf(store), (std::vector<float>{8.0f, 4.0f}));
    EXPECT_GT(store->modifiedStamp, stampBefore);
    // The linked track's own keys are left alone by the write, not merely hidden behind the link.
    EXPECT_EQ(seqtest::FramesOf(linked->keyframeStore), (std::vector<float>{9.0f}));

    // Keyframes of another key class, and single elements, are refused.
    Keyframe<int>* real = Keyframe_New(kTrackTypeReal);
    // The first entry is a valid graphic key and only the second has the wrong class, so the
    // frames checked afterwards show that no part of the array was stored.
    EXPECT_EQ(ErrorOf(
                  [&] {
                      Write(linked, "keyframes", ArrayOf({Object(early), Object(real)}));
                  }),
              "Invalid value found in keyframe array passed to keyframes property");
    EXPECT_EQ(ErrorOf([&] { Write(linked, "keyframes", ArrayOf({Object(early)}), 0); }),
              "Can't currently set an individual element of the keyframes property");
    EXPECT_EQ(seqtest::FramesOf(store), (std::vector<float>{8.0f, 4.0f}));

    // A chain that ends in a track without keys has no keyframes.
    auto* group = new CSequenceGroupTrack();
    auto* toGroup = new CSequenceRealTrack();
    Link(toGroup, group->id);
    EXPECT_EQ(ReadReal(toGroup, "keyframes"), -1.0);
    EXPECT_EQ(ReadReal(group, "keyframes"), -1.0);
    // Reading such a chain gives -1, but writing raises an error even for an empty array, since
    // there is no store to write to.
    EXPECT_EQ(ErrorOf([&] { Write(toGroup, "keyframes", ArrayOf({})); }), "Track data is corrupted");
}

TEST_F(TrackPropertyTest, ScalarRowsRefuseAnIndex)
{
    auto* track = new CSequenceRealTrack();
    for (const char* name :
         {"type", "name", "subType", "traits", "visible", "enabled", "linked", "linkedTrack", "interpolation"})
    {
        EXPECT_EQ(ErrorOf([&] { Read(track, name, 0); }), "trying to index a property which is not an array") << name;
        // Rows that cannot be set report that and not the index, so four of the names expect the
        // other message. The comparisons go through std::string because == on two char pointers
        // would compare addresses.
        EXPECT_EQ(ErrorOf([&] { Write(track, name, RValue_MakeReal(1), 0); }),
                  name == std::string("type") || name == std::string("subType") || name == std::string("linked") ||
                          name == std::string("linkedTrack")
                      ? "Unable to set property"
                      : "trying to index a property which is not an array")
            << name;
    }
    // The indexed writes carried 1, so traits at 0 and interpolation at step show that the value
    // was dropped along with the index.
    EXPECT_EQ(track->traits, 0);
    EXPECT_TRUE(track->IsVisible());
    EXPECT_EQ(track->interpolation, kInterpolationStep);
    auto* clip = new CSequenceClipMaskTrack();
    EXPECT_EQ(ErrorOf([&] { Read(clip, "mask", 0); }), "trying to index a property which is not an array");
    // A real would also be an invalid part, yet the message is about the index: that check comes
    // first.
    EXPECT_EQ(ErrorOf([&] { Write(clip, "subject", RValue_MakeReal(1), 0); }),
              "trying to index a property which is not an array");
}

} // namespace

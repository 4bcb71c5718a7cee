// The script view of sequences and sequence instances: settings and their
// limits, console lines of out-of-range settings, the track list and event
// keyframe lists replaced whole, the instance's head and sequence, read-only
// properties, and the index rules every accessor shares.
#include "SequencePropertiesTestSupport.h"

#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceParameterTrack.h"
#include "Files/TimeLine/SequenceProperties.h"

#include <cmath>

namespace
{

using seqtest::PropertyTest;

// An instance refers to its sequence by id, not by pointer, so the helpers go through the sequence
// manager. Links and fields are read directly to check what the script accessors did.
class SequencePropertyTest : public PropertyTest
{
  protected:
    // The default length of 60 is the upper limit that the head position tests run into.
    CSequence* NewSequence(float length = 60.0f)
    {
        CSequence* sequence = g_SequenceManager.NewSequence();
        sequence->length = length;
        return sequence;
    }

    CSequenceInstance* NewInstance(CSequence* sequence)
    {
        CSequenceInstance* instance = g_SequenceManager.NewInstance();
        // -1 stands for no sequence; such an instance can still be read and written.
        instance->sequence = sequence != nullptr ? sequence->id : -1;
        return instance;
    }

    // Follows the next links without using the tracks property. The backward links and lastTrack
    // are not covered by this walk and need their own checks.
    static std::vector<ZkObjectBase*> TrackList(const CSequence* sequence)
    {
        std::vector<ZkObjectBase*> list;
        for (CSequenceBaseTrack* t = sequence->firstTrack; t != nullptr; t = t->next)
            list.push_back(t);
        return list;
    }
};

TEST_F(SequencePropertyTest, SettingsStoreTheirLimitsAndOutOfRangeModesOnlyPrintALine)
{
    struct Case
    {
        const char* property;
        double written;
        double read;
        // The complete console output expected for the write, newline included; an empty string
        // means that the write has to stay silent.
        const char* line;
    };
    // Negative lengths and volumes are stored as 0 without a message, while playbackSpeed and the
    // origins keep their sign. A volume that is not a number also ends up as 0. The modes print a
    // line when out of range: 3 and -1 for loopmode, 2 for playbackSpeedType.
    const Case cases[] = {
        {"loopmode", 2, 2, ""},
        {"loopmode", 3, 0, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
        {"loopmode", -1, 0, "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n"},
        {"playbackSpeedType", 1, 1, ""},
        {"playbackSpeedType", 2, 0,
         "Trying to set playbackSpeedType property of sequence to out-of-bounds value "
         "2.000000\n"},
        {"playbackSpeed", -12.5, -12.5, ""},
        {"length", -5, 0, ""},
        {"length", 42.5, 42.5, ""},
        {"xorigin", -3.5, -3.5, ""},
        {"yorigin", 7, 7, ""},
        {"volume", -1, 0, ""},
        {"volume", 0.5, 0.5, ""},
        {"volume", std::nan(""), 0, ""},
    };
    for (const Case& c : cases)
    {
        // A new sequence for each case keeps the result of one write from being mistaken for the
        // result of the next.
        CSequence* sequence = NewSequence(0.0f);
        // The console text accumulates, so it is emptied right before the write to compare the
        // output of that write alone.
        m_console.text.clear();
        Write(sequence, c.property, RValue_MakeReal(c.written));
        EXPECT_EQ(ReadReal(sequence, c.property), c.read) << c.property << " " << c.written;
        EXPECT_EQ(m_console.text, c.line) << c.property << " " << c.written;
        g_SequenceManager.DestroySequence(sequence);
    }

    CSequence* sequence = NewSequence();
    Write(sequence, "name", Text("walk"));
    EXPECT_STREQ(sequence->name, "walk");
    EXPECT_EQ(ReadText(sequence, "name"), "walk");
}

TEST_F(SequencePropertyTest, TracksAreReplacedWholeAndReadBackInReverseOrderInFreshArrays)
{
    CSequence* sequence = NewSequence();
    auto* a = new CSequenceRealTrack();
    auto* b = new CSequenceRealTrack();
    auto* c = new CSequenceRealTrack();
    // A sequence without tracks gives an empty array, not a number, so scripts can loop over it
    // directly.
    EXPECT_TRUE(ObjectsOf(Read(sequence, "tracks")).empty());

    // The list ends up in reverse: from a, b, c the first track is c and the last is a. Code that
    // relies on track order has to take this into account.
    Write(sequence, "tracks", ArrayOf({Object(a), Object(b), Object(c)}));
    EXPECT_EQ(TrackList(sequence), (std::vector<ZkObjectBase*>{c, b, a}));
    // The forward walk above cannot see these links. A replacement that forgot lastTrack or prev
    // would pass it and break code that walks backwards.
    EXPECT_EQ(sequence->lastTrack, a);
    EXPECT_EQ(c->prev, nullptr);
    EXPECT_EQ(a->prev, b);
    // Both arrays are kept alive so that their addresses can be compared below; a script that
    // changes one of them does not touch the track list.
    const RValue first = Read(sequence, "tracks");
    const RValue second = Read(sequence, "tracks");
    EXPECT_EQ(ObjectsOf(first), (std::vector<ZkObjectBase*>{c, b, a}));
    EXPECT_NE(RValue_GetArray(&first), RValue_GetArray(&second));
    const RValue one = Read(sequence, "tracks", 1);
    // An index counts in list order, the same order in which the whole read returns the tracks.
    EXPECT_EQ(one.ptr, b);

    // A refused list leaves the old one complete.
    struct Refused
    {
        RValue value;
        const char* error;
    };
    // The message names the first bad entry, counted from 0. A track listed twice is reported as a
    // cycle, because its single next link would then lead back into the same list.
    const Refused refused[] = {
        {ArrayOf({Object(a), RValue_MakeReal(5)}), "Entry 1 in array passed to tracks property is not a track"},
        {ArrayOf({Object(sequence)}), "Entry 0 in array passed to tracks property is not a track"},
        {ArrayOf({Object(a), Object(b), Object(a)}), "Entry 2 in array passed to tracks property would create a cycle"},
    };
    for (const Refused& r : refused)
    {
        EXPECT_EQ(ErrorOf([&] { Write(sequence, "tracks", r.value); }), r.error);
        // Two of the refused lists start with valid tracks. The whole array therefore has to be
        // checked before the old list is taken apart.
        EXPECT_EQ(TrackList(sequence), (std::vector<ZkObjectBase*>{c, b, a})) << r.error;
    }
    // Not an array: ignored. An empty array empties the list.
    Write(sequence, "tracks", RValue_MakeReal(3));
    EXPECT_EQ(TrackList(sequence).size(), 3u);
    Write(sequence, "tracks", ArrayOf({}));
    EXPECT_TRUE(TrackList(sequence).empty());
    // Emptying the list has to clear lastTrack too, or it would still point at a track that is no
    // longer listed.
    EXPECT_EQ(sequence->lastTrack, nullptr);
}

TEST_F(SequencePropertyTest, ATrackListThatMakesATrackItsOwnAncestorIsRefused)
{
    auto* root = new CSequenceRealTrack();
    auto* child = new CSequenceRealTrack();
    auto* other = new CSequenceRealTrack();
    Hold("root", root);
    root->AddSubTrack(child);
    // The cases below depend on this parent link, so the test stops here if it is missing.
    ASSERT_EQ(child->parent, root);

    struct Case
    {
        // The track that would own the list, or null when the list is for the top level of a
        // sequence.
        const CSequenceBaseTrack* parent;
        std::vector<RValue> tracks;
        const char* error;
    };
    // Under child, both child itself and its parent root are refused, since each would become its
    // own ancestor. Root may list its present child again, but not twice: in child, other, child
    // the repeated entry 2 is the one reported.
    const Case cases[] = {
        {child, {Object(other)}, ""},
        {child, {Object(other), Object(child)}, "Entry 1 in array passed to tracks property would create a cycle"},
        {child, {Object(root)}, "Entry 0 in array passed to tracks property would create a cycle"},
        {root,
         {Object(child), Object(other), Object(child)},
         "Entry 2 in array passed to tracks property would create a cycle"},
        {nullptr, {Object(root), Object(other)}, ""},
        // Listed after root at the top, child's sibling link would lead
        // from root's children back to root.
        {nullptr, {Object(root), Object(child)}, "Entry 0 in array passed to tracks property would create a cycle"},
    };
    for (const Case& c : cases)
    {
        // Kept in a local so that the array outlives the call, which receives just a pointer to
        // it.
        RValue value = ArrayOf(c.tracks);
        bool accepted = false;
        // The function is called directly so that a parent can be given. The cases share the same
        // three tracks and rely on the check leaving their links as they are.
        EXPECT_EQ(ErrorOf([&] { accepted = SeqProp_CheckTrackArray(c.parent, RValue_GetArray(&value)); }), c.error);
        // accepted starts as false, so a check that raises an error and one that returns false
        // count the same here.
        EXPECT_EQ(accepted, std::string(c.error).empty()) << c.error;
    }
}

TEST_F(SequencePropertyTest, EventKeyframeListsKeepTheWrittenOrderAndRefuseOtherKeyframes)
{
    CSequence* sequence = NewSequence();
    Keyframe<int>* late = Keyframe_New(kKeyTypeMessageEvent);
    Keyframe<int>* early = Keyframe_New(kKeyTypeMessageEvent);
    late->frame = 5.0f;
    early->frame = 1.0f;
    Keyframe<int>* moment = Keyframe_New(kKeyTypeMomentEvent);
    // The pointer is taken once and used after each write. The writes must fill this same store,
    // as replacing it would leave the pointer showing old contents.
    IKeyframeStore* store = sequence->messageEventKeyframes;
    const int32_t stampBefore = store->modifiedStamp;

    // Frame 5 is written before frame 1 on purpose. The list is not sorted; the store records
    // through inOrder that its frames do not ascend.
    Write(sequence, "messageEventKeyframes", ArrayOf({Object(late), Object(early)}));
    EXPECT_EQ(seqtest::FramesOf(store), (std::vector<float>{5.0f, 1.0f}));
    EXPECT_FALSE(store->inOrder);
    // The stamp has to grow with a replaced list, so that a reader comparing stamps can tell that
    // the keyframes changed.
    EXPECT_GT(store->modifiedStamp, stampBefore);
    EXPECT_GE(store->capacity, 2);
    EXPECT_EQ(ObjectsOf(Read(sequence, "messageEventKeyframes")), (std::vector<ZkObjectBase*>{late, early}));

    // A number and a keyframe of another event type give the same message. Both arrays begin with
    // a valid keyframe, and the old frames 5 and 1 must still be there afterwards.
    const char* kInvalid = "Invalid value found in keyframe array passed to keyframes property";
    EXPECT_EQ(ErrorOf(
                  [&] {
                      Write(sequence, "messageEventKeyframes", ArrayOf({Object(early), RValue_MakeReal(2)}));
                  }),
              kInvalid);
    EXPECT_EQ(ErrorOf(
                  [&] {
                      Write(sequence, "messageEventKeyframes", ArrayOf({Object(early), Object(moment)}));
                  }),
              kInvalid);
    EXPECT_EQ(seqtest::FramesOf(store), (std::vector<float>{5.0f, 1.0f}));

    Write(sequence, "momentKeyframes", ArrayOf({Object(moment)}));
    EXPECT_EQ(ObjectsOf(Read(sequence, "momentKeyframes")), (std::vector<ZkObjectBase*>{moment}));
    // The same keyframes in ascending order, 1 then 5, turn inOrder back to true, so the flag is
    // worked out anew for each written list.
    Write(sequence, "messageEventKeyframes", ArrayOf({Object(early), Object(late)}));
    EXPECT_TRUE(store->inOrder);

    // With no store at all, a read falls back to -1 while a write raises an error, even for an
    // empty array, since there is nothing to write into.
    sequence->momentKeyframes = nullptr;
    EXPECT_EQ(ReadReal(sequence, "momentKeyframes"), -1.0);
    EXPECT_EQ(ErrorOf([&] { Write(sequence, "momentKeyframes", ArrayOf({})); }), "Sequence data is corrupted");
}

TEST_F(SequencePropertyTest, InstanceHeadDirectionSpeedAndVolumeFollowTheirRules)
{
    CSequence* sequence = NewSequence(60.0f);
    CSequenceInstance* instance = NewInstance(sequence);

    struct Case
    {
        const char* property;
        double written;
        float CSequenceInstance::*field;
        float stored;
    };
    // The head is held between 0 and the length of 60, so 1000 becomes 60 and -3 becomes 0, and
    // lastHeadPosition moves along with it. Direction turns into 1 for a value above 0 and into -1
    // otherwise; a value that is not a number fails that comparison and gives -1.
    const Case cases[] = {
        {"headPosition", 1000, &CSequenceInstance::headPosition, 60},
        {"headPosition", 1000, &CSequenceInstance::lastHeadPosition, 60},
        {"headPosition", 60, &CSequenceInstance::headPosition, 60},
        {"headPosition", -3, &CSequenceInstance::headPosition, 0},
        {"headPosition", std::nan(""), &CSequenceInstance::lastHeadPosition, 0},
        {"headPosition", 12.5, &CSequenceInstance::lastHeadPosition, 12.5f},
        {"headDirection", -0.1, &CSequenceInstance::headDirection, -1},
        {"headDirection", 0, &CSequenceInstance::headDirection, -1},
        {"headDirection", std::nan(""), &CSequenceInstance::headDirection, -1},
        {"headDirection", 7, &CSequenceInstance::headDirection, 1},
        {"speedScale", -2, &CSequenceInstance::speedScale, -2},
        {"volume", -1, &CSequenceInstance::volume, 0},
        {"volume", 0.25, &CSequenceInstance::volume, 0.25f},
    };
    for (const Case& c : cases)
    {
        // The cases share one instance, so their order matters: the reads after the loop see the
        // last value written to each property.
        Write(instance, c.property, RValue_MakeReal(c.written));
        EXPECT_EQ(instance->*c.field, c.stored) << c.property << " " << c.written;
    }
    // These come from the last row of each property: 12.5 is stored as it is, the written
    // direction 7 has become 1, and the volume is 0.25.
    EXPECT_EQ(ReadReal(instance, "headPosition"), 12.5);
    EXPECT_EQ(ReadReal(instance, "headDirection"), 1.0);
    EXPECT_EQ(ReadReal(instance, "volume"), 0.25);

    // Without a live sequence the head has no upper limit.
    CSequenceInstance* loose = NewInstance(nullptr);
    // The same 1000 that was cut to 60 above is kept here, because there is no length to compare
    // it with.
    Write(loose, "headPosition", RValue_MakeReal(1000));
    EXPECT_EQ(loose->headPosition, 1000.0f);

    // Flags read as reals; the read-only properties refuse writes.
    instance->paused = true;
    EXPECT_EQ(ReadReal(instance, "paused"), 1.0);
    EXPECT_EQ(ReadReal(instance, "finished"), 0.0);
    // Refusal does not depend on the written value or on the state of the instance. The 0 written
    // to paused would show in the check below if it got through.
    for (const char* name : {"paused", "finished", "activeTracks", "elementID", "async_load", "event_data"})
        EXPECT_EQ(ErrorOf([&] { Write(instance, name, RValue_MakeReal(0)); }), "Unable to set property") << name;
    EXPECT_TRUE(instance->paused);
    EXPECT_EQ(ReadReal(instance, "elementID"), -1.0);
    EXPECT_EQ(ReadReal(instance, "async_load"), -1.0);
}

TEST_F(SequencePropertyTest, AnInstanceTakesOnlyALiveSequence)
{
    CSequence* first = NewSequence();
    CSequence* second = NewSequence();
    CSequenceInstance* instance = NewInstance(first);
    // An arbitrary position, there to show at the end that changing the sequence does not rewind
    // the head.
    instance->headPosition = 4.0f;
    EXPECT_EQ(Read(instance, "sequence").ptr, first);

    struct Case
    {
        RValue value;
        // The sequence id the instance must hold after the write; the refused cases expect it to
        // keep the id of first.
        int32_t sequence;
        const char* line;
    };
    // The order matters: four refused values leave first in place, an object then switches to
    // second, and the number 0 switches back by id. The lines name the ids 1 and 0, so the test
    // needs first and second to be the first two sequences the manager numbers.
    const Case cases[] = {
        {RValue_MakeReal(-1), first->id, "sequence property - specified sequence does not exist\n"},
        {RValue_MakeReal(99), first->id, "sequence property - specified sequence does not exist\n"},
        {Object(nullptr), first->id, "sequence property - invalid sequence specified\n"},
        {Object(instance), first->id, "sequence property - specified object is not a sequence\n"},
        {Object(second), second->id, "setting sequence ID 1!!!\n"},
        {RValue_MakeReal(0), first->id, "setting sequence ID 0!!!\n"},
    };
    for (const Case& c : cases)
    {
        m_console.text.clear();
        Write(instance, "sequence", c.value);
        EXPECT_EQ(instance->sequence, c.sequence) << c.line;
        EXPECT_EQ(m_console.text, c.line);
    }
    EXPECT_EQ(instance->headPosition, 4.0f);

    // A sequence that went reads as its id.
    instance->sequence = second->id;
    // The instance still holds the id of the destroyed sequence. As it keeps no pointer, the read
    // can look the id up, find nothing and return the number 1.
    g_SequenceManager.DestroySequence(second);
    EXPECT_EQ(ReadReal(instance, "sequence"), 1.0);
}

TEST_F(SequencePropertyTest, ActiveTracksListTheInstancesTopLevelNodes)
{
    // No sequence is needed, because the list is built from the instance's own nodes.
    CSequenceInstance* instance = NewInstance(nullptr);
    auto* first = new TrackEvalNode();
    auto* second = new TrackEvalNode();
    // The nodes are chained through next, and the array follows that chain from activeTracks.
    first->next = second;
    instance->activeTracks = first;
    const RValue list = Read(instance, "activeTracks");
    EXPECT_EQ(ObjectsOf(list), (std::vector<ZkObjectBase*>{first, second}));
    EXPECT_EQ(Read(instance, "activeTracks", 1).ptr, second);
    const RValue again = Read(instance, "activeTracks");
    EXPECT_NE(RValue_GetArray(&list), RValue_GetArray(&again));
}

// Index rules: scalar properties refuse any index, lists give one element or
// report the range, and lists are only replaced whole.
TEST_F(SequencePropertyTest, IndexedAccessesFollowTheSharedRules)
{
    CSequence* sequence = NewSequence();
    CSequenceInstance* instance = NewInstance(sequence);
    auto* node = new TrackEvalNode();
    // Exactly one active node, so index 0 is valid and index 1 is the first one out of range.
    instance->activeTracks = node;
    Keyframe<int>* keyframe = Keyframe_New(kKeyTypeMessageEvent);
    // The store is a script object with a keyframes property of its own. It is empty here, which
    // is why index 0 is already out of range in the table.
    ZkObjectBase* store = sequence->momentKeyframes;
    Hold("keyframe", keyframe);

    struct Case
    {
        ZkObjectBase* object;
        const char* property;
        int32_t index;
        bool write;
        const char* error;
    };
    // The event lists differ between the two ways in: an indexed read on the sequence is refused
    // as if the property were a scalar, while the same read on the store reports the range.
    // Indexed writes give the same message on both. For tracks, -1 is reported as a plain index
    // out of range.
    const Case cases[] = {
        {sequence, "length", 0, false, "trying to index a property which is not an array"},
        {sequence, "loopmode", 2, true, "trying to index a property which is not an array"},
        {sequence, "name", 0, false, "trying to index a property which is not an array"},
        {sequence, "tracks", 0, false, "trying to access index 0 from an array with 0 elements"},
        {sequence, "tracks", -1, false, "trying to access index -1 from an array with 0 elements"},
        {sequence, "tracks", 0, true, "Can't currently set an individual element of the tracks property"},
        {sequence, "messageEventKeyframes", 0, false, "trying to index a property which is not an array"},
        {sequence, "momentKeyframes", 0, true, "Can't currently set an individual element of the keyframes property"},
        {instance, "headPosition", 0, true, "trying to index a property which is not an array"},
        {instance, "sequence", 0, false, "trying to index a property which is not an array"},
        {instance, "sequence", 0, true, "trying to index a property which is not an array"},
        {instance, "paused", 0, false, "trying to index a property which is not an array"},
        {instance, "activeTracks", 1, false, "trying to access index 1 from an array with 1 elements"},
        {instance, "activeTracks", 0, false, ""},
        {store, "keyframes", 0, false, "trying to access index 0 from an array with 0 elements"},
        {store, "keyframes", 0, true, "Can't currently set an individual element of the keyframes property"},
        {keyframe, "frame", 0, false, "trying to index a property which is not an array"},
        {keyframe, "channels", 0, false, "trying to access index 0 from an array with 0 elements"},
        {keyframe, "channels", 0, true, "Can't currently set an individual element of the channels property"},
    };
    for (const Case& c : cases)
    {
        // Taken before the access so that a refused indexed call that still changed the length
        // would be noticed.
        const float lengthBefore = sequence->length;
        const std::string error = ErrorOf(
            [&]
            {
                if (c.write)
                    Write(c.object, c.property, RValue_MakeReal(1), c.index);
                else
                    Read(c.object, c.property, c.index);
            });
        EXPECT_EQ(error, c.error) << c.property << "[" << c.index << "]" << (c.write ? " written" : " read");
        EXPECT_EQ(sequence->length, lengthBefore);
    }
    // The refused writes carried the value 1, so the untouched defaults show that the index is
    // checked before anything is stored.
    EXPECT_EQ(sequence->loopmode, kLoopModePlayOnce);
    EXPECT_EQ(instance->headPosition, 0.0f);
}

} // namespace

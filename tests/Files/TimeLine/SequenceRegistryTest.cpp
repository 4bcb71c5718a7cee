// The sequence registry: sequences and instances with their defaults, the
// two tables (ids, growth, reuse, lookups, destruction and the game-end
// release), the track list of a sequence, and evaluation nodes.
#include "KeyframeTestSupport.h"

#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <cmath>
#include <string>

namespace
{

using seqtest::KeyframeTest;

// Each test starts and ends with empty tables (whose entries are roots of
// the test's own root container).
class SequenceRegistryTest : public KeyframeTest
{
  protected:
    // The tables are emptied while the base fixture is up, since their entries are roots in its
    // container: after its SetUp here, before its TearDown below.
    void SetUp() override
    {
        KeyframeTest::SetUp();
        Sequences_FreeAll();
    }

    void TearDown() override
    {
        Sequences_FreeAll();
        KeyframeTest::TearDown();
    }

    // Gives NaN when the member is missing or is not a real. NaN equals nothing, itself included,
    // so an EXPECT_EQ on the result fails in those cases and cannot pass by accident.
    static double MemberNumber(ZkObjectBase* object, const char* name)
    {
        const int32_t id = objtest::FindId(name);
        const RValue* cell = id < 0 ? nullptr : object->FindMember(id);
        return cell != nullptr && RValue_Kind(cell) == kRValueReal ? cell->val : std::nan("");
    }
};

TEST_F(SequenceRegistryTest, ANewSequenceHasItsDefaultsEventMembersAndEmptyEventStores)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->kind, kObjectKindSequence);
    EXPECT_STREQ(sequence->className, "Sequence");
    // The tables start empty, so the first sequence takes slot 0; the id is the slot number.
    EXPECT_EQ(sequence->id, 0);
    EXPECT_EQ(sequence->name, nullptr);
    EXPECT_EQ(sequence->loopmode, kLoopModePlayOnce);
    EXPECT_EQ(sequence->playbackSpeed, 30.0f);
    EXPECT_EQ(sequence->playbackSpeedType, 0);
    EXPECT_EQ(sequence->length, 0.0f);
    EXPECT_EQ(sequence->xorigin, 0.0f);
    EXPECT_EQ(sequence->yorigin, 0.0f);
    EXPECT_EQ(sequence->volume, 1.0f);
    EXPECT_FALSE(sequence->fromGameData);
    EXPECT_EQ(sequence->firstTrack, nullptr);
    EXPECT_EQ(sequence->lastTrack, nullptr);
    EXPECT_EQ(sequence->eventHandlerCount, 0);
    // The capacity is there from the start, although no handler is counted yet.
    EXPECT_EQ(sequence->eventHandlers.capacity, 128);
    // The two stores are different fields and are cast to their common base so that one list can
    // hold both.
    for (IKeyframeStore* store : {static_cast<IKeyframeStore*>(sequence->messageEventKeyframes),
                                  static_cast<IKeyframeStore*>(sequence->momentKeyframes)})
    {
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->kind, kObjectKindKeyframeStore);
        EXPECT_EQ(store->count, 0);
    }
    // The event members exist from the start with -1 in them, so a missing member and an unset one
    // can be told apart.
    EXPECT_EQ(MemberNumber(sequence, "event_step"), -1.0);
    EXPECT_EQ(MemberNumber(sequence, "event_broadcast_message"), -1.0);
    // Being in the table makes the sequence a root, which is what keeps it alive without a
    // reference from a script.
    EXPECT_TRUE(g_pRootContainer->Contains(sequence));
}

TEST_F(SequenceRegistryTest, IdsAreReusedLowestFirstAndTheTableDoublesFromOne)
{
    // The capacity after each creation: the table grows only when it is full, so the third
    // sequence takes it from 2 to 4, the fourth fits, and the fifth takes it to 8.
    const int32_t capacities[] = {1, 2, 4, 4, 8};
    CSequence* made[5] = {};
    for (int32_t i = 0; i < 5; ++i)
    {
        made[i] = g_SequenceManager.NewSequence();
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(made[i]->id, i);
        EXPECT_EQ(g_SequenceManager.sequenceCapacity, capacities[i]) << i;
        EXPECT_EQ(g_SequenceManager.sequenceCount, i + 1);
    }
    // Destroying empties the slot and lowers the count, but the other sequences keep their ids.
    // The next creation therefore gets 1 and not 5.
    g_SequenceManager.DestroySequence(made[1]);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 4);
    EXPECT_EQ(g_SequenceManager.GetSequence(1), nullptr);
    CSequence* again = g_SequenceManager.NewSequence();
    EXPECT_EQ(again->id, 1);
    EXPECT_EQ(g_SequenceManager.GetSequence(1), again);

    // Lookups: an id past the count but inside the table is just an empty
    // slot; ids outside the table find nothing.
    EXPECT_EQ(g_SequenceManager.GetSequence(5), nullptr);
    EXPECT_EQ(g_SequenceManager.GetSequence(7), nullptr);
    // With a capacity of 8, slot 7 is the last one inside the table and 8 the first outside it.
    EXPECT_EQ(g_SequenceManager.GetSequence(8), nullptr);
    EXPECT_EQ(g_SequenceManager.GetSequence(-1), nullptr);
    EXPECT_EQ(g_SequenceManager.GetSequence(4), made[4]);
}

TEST_F(SequenceRegistryTest, SequencesAreFoundByNameAndByObject)
{
    CSequence* first = g_SequenceManager.NewSequence();
    CSequence* second = g_SequenceManager.NewSequence();
    CSequence* third = g_SequenceManager.NewSequence();
    ASSERT_TRUE(second->SetName("walk"));
    // The same name is given twice on purpose: the lookup returns the match in the lowest slot,
    // and the other one turns up once that is destroyed.
    ASSERT_TRUE(third->SetName("walk"));
    EXPECT_EQ(g_SequenceManager.FindSequence("walk"), second);
    EXPECT_EQ(g_SequenceManager.FindSequence("Walk"), nullptr);
    // The first sequence still has a null name, so a null search must not be taken as a match for
    // it.
    EXPECT_EQ(g_SequenceManager.FindSequence(nullptr), nullptr);
    EXPECT_TRUE(g_SequenceManager.IsSequence(first));
    EXPECT_FALSE(g_SequenceManager.IsSequence(nullptr));
    // A keyframe store is an object too, but not one the sequence table holds.
    EXPECT_FALSE(g_SequenceManager.IsSequence(first->momentKeyframes));
    g_SequenceManager.DestroySequence(second);
    EXPECT_EQ(g_SequenceManager.FindSequence("walk"), third);
    EXPECT_FALSE(g_SequenceManager.IsSequence(second));
}

TEST_F(SequenceRegistryTest, DestroyingASequenceTheTableDoesNotHoldKeepsTheCount)
{
    CSequence* held = g_SequenceManager.NewSequence();
    CSequence* other = g_SequenceManager.NewSequence();
    // A sequence made outside the table, kept by a script.
    auto* outside = new CSequence();
    // The table does not know this sequence, so it needs a root of its own to survive a
    // collection.
    Hold("outside", outside);
    // The count may drop only when a slot was really emptied. Neither this call nor the one with
    // null finds a slot, so it stays at 2.
    g_SequenceManager.DestroySequence(outside);
    g_SequenceManager.DestroySequence(nullptr);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 2);
    g_SequenceManager.DestroySequence(other);
    // The second call finds the slot already empty. Counting it again would give 0 while `held` is
    // still in the table.
    g_SequenceManager.DestroySequence(other);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 1);
    EXPECT_EQ(g_SequenceManager.GetSequence(held->id), held);
    // The next sequence still finds the free slot.
    EXPECT_EQ(g_SequenceManager.NewSequence()->id, 1);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 2);
}

TEST_F(SequenceRegistryTest, ADestroyedSequenceLivesUntilTheCollectorRunsEvenWhileAKeyNamesIt)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    CSequence* kept = g_SequenceManager.NewSequence();
    auto* key = new CSequenceTrackKey();
    // The key stores the sequence's id and not a pointer, so once the table slot is empty the key
    // leads to nothing and cannot keep the object alive.
    key->sequence = sequence->id;
    Hold("key", key);
    // Saved now, because the slot is needed after the sequence has left the table.
    const int32_t slot = sequence->slotIndex;

    g_SequenceManager.DestroySequence(sequence);
    EXPECT_EQ(g_SequenceManager.GetSequence(key->sequence), nullptr);
    EXPECT_FALSE(g_pRootContainer->Contains(sequence));
    // Destroying only removes the table entry and the root; the object itself still occupies its
    // slot until a collection runs.
    EXPECT_EQ(ObjectSlotTable_Get(slot), sequence);
    CollectAll();
    // The object may be gone by now, so its slotIndex must not be read; -1 is passed instead. The
    // check on `kept` shows that the collection did not simply sweep everything.
    EXPECT_FALSE(IsLive(sequence, -1));
    EXPECT_TRUE(IsLive(kept, kept->slotIndex));
}

TEST_F(SequenceRegistryTest, AHeldSequenceKeepsItsTracksAndEventKeyframes)
{
    auto* sequence = new CSequence();
    auto* first = new CSequenceGraphicTrack();
    auto* second = new CSequenceGroupTrack();
    // AddTrack inserts at the front, so the track added last becomes firstTrack and the one added
    // first stays lastTrack. Adding null changes nothing.
    sequence->AddTrack(first);
    sequence->AddTrack(second);
    sequence->AddTrack(nullptr);
    EXPECT_EQ(sequence->firstTrack, second);
    EXPECT_EQ(sequence->lastTrack, first);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->prev, second);
    EXPECT_EQ(second->prev, nullptr);
    sequence->momentKeyframes->AddKeyframe(3.0f, 0.0f, false, nullptr);
    Keyframe<int>* moment = sequence->momentKeyframes->At(0);
    // Only the sequence is held by name. The tracks, both event stores and the moment key have to
    // be reached through it during the collection.
    Hold("sequence", sequence);

    // A sequence-track key keeps the sequence of the table it names.
    CSequence* nested = g_SequenceManager.NewSequence();
    auto* key = new CSequenceTrackKey();
    key->sequence = nested->id;
    Hold("key", key);

    CollectAll();
    // The element type is spelled out because the pointers are of different classes, and a plain
    // braced list could not settle on one type.
    for (ZkObjectBase* object : std::initializer_list<ZkObjectBase*>{first, second, sequence->messageEventKeyframes,
                                                                     sequence->momentKeyframes, moment, nested})
        EXPECT_TRUE(IsLive(object, object->slotIndex)) << object->className;
}

TEST_F(SequenceRegistryTest, InstancesHaveTheirOwnTableAndDefaults)
{
    CSequenceInstance* first = g_SequenceManager.NewInstance();
    CSequenceInstance* second = g_SequenceManager.NewInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(second->id, 1);
    EXPECT_EQ(first->kind, kObjectKindSequenceInstance);
    EXPECT_STREQ(first->className, "SequenceInstance");
    EXPECT_EQ(first->activeTracks, nullptr);
    // This is a sequence id, and 0 is a valid one, so "no sequence" has to be -1.
    EXPECT_EQ(first->sequence, -1);
    EXPECT_EQ(first->headPosition, 0.0f);
    EXPECT_EQ(first->lastHeadPosition, 0.0f);
    EXPECT_EQ(first->headDirection, 1.0f);
    EXPECT_EQ(first->speedScale, 1.0f);
    EXPECT_EQ(first->volume, 1.0f);
    EXPECT_FALSE(first->paused || first->finished || first->spawned || first->wrapped);
    EXPECT_EQ(first->elementID, -1);
    EXPECT_EQ(first->audioMap.map.capacity, 8);
    EXPECT_EQ(first->instanceMap.map.capacity, 8);
    // Two instances exist and no sequence is counted: the tables do not share their counts or ids.
    EXPECT_EQ(g_SequenceManager.sequenceCount, 0);

    g_SequenceManager.DestroyInstance(first);
    // The repeated call must not count twice: two instances, one destroyed, one left.
    g_SequenceManager.DestroyInstance(first);
    EXPECT_EQ(g_SequenceManager.instanceCount, 1);
    EXPECT_EQ(g_SequenceManager.GetInstance(0), nullptr);
    EXPECT_EQ(g_SequenceManager.GetInstance(1), second);
    EXPECT_EQ(g_SequenceManager.GetInstance(2), nullptr);
    EXPECT_EQ(g_SequenceManager.NewInstance()->id, 0);
}

TEST_F(SequenceRegistryTest, AnInstanceKeepsItsSequenceAndNodesAndGivesUpItsAudioMapOnTheSweep)
{
    CSequenceInstance* instance = g_SequenceManager.NewInstance();
    CSequence* played = g_SequenceManager.NewSequence();
    instance->sequence = played->id;
    auto* node = new TrackEvalNode();
    instance->activeTracks = node;
    // The pointer was stored straight into the field, so the collector has to be told of the new
    // reference by hand.
    GC_WriteBarrier(instance, node);
    CollectAll();
    EXPECT_TRUE(IsLive(node, node->slotIndex));

    const uint64_t elements[] = {1, 2, 3};
    const TrackPath path = {3, elements};
    ASSERT_TRUE(instance->audioMap.Insert(path, SequenceAudioEntry{-1, 1, -1}));
    ASSERT_TRUE(instance->instanceMap.Insert(path, SequenceObjectEntry{nullptr, 4, -1, true}));
    // Static so that the lambda below can use it without a capture.
    static int32_t callbacks = 0;
    // A static keeps its value if the test runs more than once in the same process, so it is set
    // back each time.
    callbacks = 0;
    instance->audioMap.deleteCallback = [](TrackPathMap<SequenceAudioEntry>::Entry*) { ++callbacks; };
    // Only the audio map is emptied here: its one entry goes through the delete callback and its
    // storage is released, while the entry in the instance map stays.
    instance->ClearWeakRefs();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(instance->audioMap.map.entries, nullptr);
    EXPECT_EQ(instance->instanceMap.map.count, 1);
    // The destructor frees what is left (the leak check sees the rest).
}

TEST_F(SequenceRegistryTest, FreeAllReleasesEverySequenceInstanceAndCurve)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    g_SequenceManager.NewSequence();
    CSequenceInstance* instance = g_SequenceManager.NewInstance();
    // Curves live in a manager of their own, yet the same call has to empty that table too.
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    Sequences_FreeAll();
    EXPECT_EQ(g_SequenceManager.sequences, nullptr);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 0);
    EXPECT_EQ(g_SequenceManager.sequenceCapacity, 0);
    EXPECT_EQ(g_SequenceManager.instances, nullptr);
    EXPECT_EQ(g_SequenceManager.instanceCount, 0);
    EXPECT_EQ(g_SequenceManager.instanceCapacity, 0);
    EXPECT_EQ(g_AnimCurveManager.curveCount, 0);
    EXPECT_EQ(g_AnimCurveManager.curveCapacity, 0);
    // No collection has run yet, so this checks only that the objects stopped being roots, not
    // that they were freed.
    for (ZkObjectBase* object : std::initializer_list<ZkObjectBase*>{sequence, instance, curve})
        EXPECT_FALSE(g_pRootContainer->Contains(object));
    // A table emptied at game end starts again from slot 0.
    EXPECT_EQ(g_SequenceManager.NewSequence()->id, 0);
    // The storage was given up as well as the entries, so growth starts from one slot again.
    EXPECT_EQ(g_SequenceManager.sequenceCapacity, 1);
}

// ---- Evaluation nodes ---------------------------------------------------------------------

using TrackEvalNodeTest = SequenceRegistryTest;

TEST_F(TrackEvalNodeTest, ANewNodeHoldsTheDefaultsAndItsParent)
{
    auto* parent = new TrackEvalNode();
    // The constructor argument sets the parent link of the new node; a node made without one has a
    // null parent.
    auto* node = new TrackEvalNode(parent);
    EXPECT_EQ(node->kind, kObjectKindTrackEvalNode);
    EXPECT_STREQ(node->className, "SequenceEvalNode");
    EXPECT_EQ(node->parent, parent);
    EXPECT_EQ(parent->parent, nullptr);
    EXPECT_EQ(node->track, nullptr);
    // The matrix starts as all zeros and not as an identity, so it is of no use as a transform
    // until something fills it.
    for (float entry : node->matrix)
        EXPECT_EQ(entry, 0.0f);
    EXPECT_EQ(node->lastEvalHead, -1.0f);
    EXPECT_EQ(node->flags, 0);
    EXPECT_EQ(node->defaultMask, 0u);
    EXPECT_EQ(node->setBits, 0u);
    EXPECT_EQ(node->posx, 0.0f);
    EXPECT_EQ(node->rotation, 0.0f);
    // Scales and multipliers start at 1, offsets and added colour at 0, so an untouched node
    // changes nothing.
    EXPECT_EQ(node->scalex, 1.0f);
    EXPECT_EQ(node->scaley, 1.0f);
    for (int32_t c = 0; c < 4; ++c)
    {
        EXPECT_EQ(node->colormultiply[c], 1.0f);
        EXPECT_EQ(node->coloradd[c], 0.0f);
    }
    EXPECT_EQ(node->gain, 1.0f);
    EXPECT_EQ(node->pitch, 1.0f);
    EXPECT_EQ(node->falloff, 0.0f);
    EXPECT_EQ(node->imageindex, 0.0f);
    EXPECT_EQ(node->imagespeed, 1.0f);
    EXPECT_EQ(node->imageIndexFromSpeed, 0.0f);
    EXPECT_EQ(node->asset1.index, 0);
    EXPECT_EQ(node->asset1.sequence, nullptr);
    EXPECT_EQ(node->asset2.index, 0);
    EXPECT_EQ(node->characterSpacing, 0.0f);
    EXPECT_EQ(node->lineSpacing, 0.0f);
    EXPECT_EQ(node->paragraphSpacing, 0.0f);
    EXPECT_EQ(node->next, nullptr);
    EXPECT_EQ(node->firstChild, nullptr);
}

TEST_F(TrackEvalNodeTest, ANodeKeepsItsTrackRelativesAndOnlyASequenceTracksNestedSequence)
{
    struct Case
    {
        const char* what;
        int32_t trackType;
        bool keepsSequence;
    };
    const Case cases[] = {{"sequence track", kTrackTypeSequence, true}, {"graphic track", kTrackTypeGraphic, false}};
    for (const Case& c : cases)
    {
        auto* node = new TrackEvalNode();
        node->track = SequenceTrack_New(c.trackType);
        // Made outside the sequence table, so it is not a root and the node's asset is the only
        // thing that could keep it.
        auto* nested = new CSequence();
        node->asset1.sequence = nested;
        node->next = new TrackEvalNode();
        // The child names the node as its parent while the node names the child, so the collector
        // has to cope with references that run in a circle.
        node->firstChild = new TrackEvalNode(node);
        node->parent = new TrackEvalNode();
        Hold("node", node);
        CollectAll();
        for (ZkObjectBase* object :
             std::initializer_list<ZkObjectBase*>{node->track, node->next, node->firstChild, node->parent})
            EXPECT_TRUE(IsLive(object, object->slotIndex)) << c.what << " " << object->className;
        // Whether the asset's sequence is followed depends on the type of the node's track. Under
        // a graphic track it is collected, so -1 is passed here instead of reading from an object
        // that may be freed.
        EXPECT_EQ(IsLive(nested, -1), c.keepsSequence) << c.what;
        // The nested sequence is gone in this case and the field would dangle, so it is cleared
        // before the node is collected.
        if (!c.keepsSequence)
            node->asset1.sequence = nullptr;
        // Dropping the root and collecting again lets the next case start without the nodes of
        // this one.
        LetGo("node");
        CollectAll();
    }
}

} // namespace

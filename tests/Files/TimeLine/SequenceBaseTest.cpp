// The sequence object base: change stamps over the global counter, the
// container refresh rule, and marking and destruction through the collector
// on both of its release paths.
#include "SequenceTestSupport.h"

#include "Files/Code/WeakRef.h"

#include <string>

namespace
{

using seqtest::SequenceObjectTest;
using seqtest::TestNode;

// ---- Change stamps ------------------------------------------------------------------

using ChangeStampTest = SequenceObjectTest;

// The literal stamps hold only if the counter stands at 1 when the test begins. Each object takes
// the current value and then moves the counter on: the first gets 1 and leaves 2, the second gets
// 2 and leaves 3.
TEST_F(ChangeStampTest, EachConstructionTakesTheCounterAndAdvancesIt)
{
    auto* first = new TestNode();
    EXPECT_EQ(first->modifiedStamp, 1);
    EXPECT_EQ(first->refreshedStamp, 1);
    EXPECT_EQ(SequenceChangeCounter(), 2);

    auto* second = new TestNode();
    EXPECT_EQ(second->modifiedStamp, 2);
    EXPECT_EQ(second->refreshedStamp, 2);
    EXPECT_EQ(SequenceChangeCounter(), 3);
    EXPECT_EQ(second->kind, kObjectKindKeyframe);
    EXPECT_GE(second->slotIndex, 0);
    EXPECT_EQ(ObjectSlotTable_Get(second->slotIndex), second);
}

TEST_F(ChangeStampTest, HasChangedSinceComparesWithTheModifiedStamp)
{
    auto* node = new TestNode();
    const int32_t created = node->modifiedStamp;
    // The comparison is strict. With a stamp of 1, asking about 1 gives false and asking about 0
    // gives true.
    EXPECT_FALSE(node->HasChangedSince(created));
    EXPECT_TRUE(node->HasChangedSince(created - 1));

    auto* other = new TestNode(); // moves the counter past `created`
    // The other node is built with stamp 2 and marked with 3, so the counter reaches 4 while this
    // node stays at 1. A counter that has moved must not by itself report a change.
    other->MarkChanged();
    EXPECT_FALSE(node->HasChangedSince(created));

    const int32_t before = SequenceChangeCounter();
    node->MarkChanged();
    // The stamp is the counter's value from before the call: the node takes 4 and the counter goes
    // to 5.
    EXPECT_EQ(node->modifiedStamp, before);
    EXPECT_EQ(SequenceChangeCounter(), before + 1);
    EXPECT_TRUE(node->HasChangedSince(created));
    EXPECT_FALSE(node->HasChangedSince(node->modifiedStamp));
}

TEST_F(ChangeStampTest, AContainerTakesAChangedChildsStampAndRescansOnlyWhenTheCounterMoves)
{
    auto* store = new TestNode(kObjectKindKeyframeStore);
    auto* key = new TestNode();
    // The null entry checks that a refresh steps over empty child places.
    store->children = {nullptr, key};
    const int32_t storeStamp = store->modifiedStamp;

    // The child was built after the store: its stamp is newer.
    EXPECT_TRUE(store->HasChangedSince(storeStamp));
    // The store was built with stamp 1 and the key with 2, so the refresh inside HasChangedSince
    // raises the store to 2.
    EXPECT_EQ(store->modifiedStamp, key->modifiedStamp);
    EXPECT_EQ(store->refreshCount, 1);
    const int32_t seen = store->modifiedStamp;

    // Nothing moved the counter: neither the store nor its child is visited.
    const int32_t keyRefreshes = key->refreshCount;
    EXPECT_FALSE(store->HasChangedSince(seen));
    EXPECT_FALSE(store->HasChangedSince(seen));
    EXPECT_EQ(store->refreshCount, 1);
    EXPECT_EQ(key->refreshCount, keyRefreshes);

    // The key takes stamp 3 and the counter moves to 4, which lets the next query scan the store
    // and its child once more.
    key->MarkChanged();
    EXPECT_TRUE(store->HasChangedSince(seen));
    EXPECT_EQ(store->modifiedStamp, key->modifiedStamp);
    EXPECT_EQ(store->refreshCount, 2);
    EXPECT_EQ(key->refreshCount, keyRefreshes + 1);

    // A change of the store itself is newer than any child: its stamp never
    // goes back to a child's.
    store->MarkChanged();
    const int32_t own = store->modifiedStamp;
    auto* unrelated = new TestNode();
    unrelated->MarkChanged();
    // The store's own mark is 4 and its key still has 3. The unrelated node moved the counter, so
    // a third scan runs, but it finds nothing newer and the stamp stays 4. The unrelated node's
    // higher stamp is not taken, because it is no child of the store.
    EXPECT_TRUE(store->HasChangedSince(own - 1));
    EXPECT_EQ(store->modifiedStamp, own);
    EXPECT_EQ(store->refreshCount, 3);
}

TEST_F(ChangeStampTest, ChangesDeepInATreeReachTheTopThroughEveryLevel)
{
    auto* curve = new TestNode(kObjectKindAnimCurve);
    auto* channel = new TestNode(kObjectKindAnimCurveChannel);
    auto* point = new TestNode(kObjectKindCurvePoint);
    curve->children = {channel};
    channel->children = {point};
    // Called for its refresh, not its answer: the curve starts at 1 and takes the point's 3
    // through the channel. Without this, the later query could report the build order instead of
    // the new change.
    curve->HasChangedSince(0);
    const int32_t seen = curve->modifiedStamp;
    EXPECT_EQ(seen, point->modifiedStamp);

    point->MarkChanged();
    EXPECT_TRUE(curve->HasChangedSince(seen));
    EXPECT_EQ(curve->modifiedStamp, point->modifiedStamp);
    EXPECT_EQ(channel->modifiedStamp, point->modifiedStamp);
}

// ---- Marking and destruction --------------------------------------------------------

using SequenceCollectTest = SequenceObjectTest;

TEST_F(SequenceCollectTest, AHeldObjectKeepsItsChildrenAndAllGoTogetherOnBothReleasePaths)
{
    for (const bool background : {false, true})
    {
        const std::string path = background ? "background" : "main thread";
        g_GCSettings.wantedBackgroundRelease = background ? 1 : 0;
        // The count is shared by all nodes, so it is reset here or the second pass would start
        // from the first pass's three.
        TestNode::Destroyed() = 0;
        auto* store = new TestNode(kObjectKindKeyframeStore);
        auto* key = new TestNode();
        auto* data = new TestNode(kObjectKindTrackKey);
        store->children = {key, nullptr};
        key->children = {data};
        // A cycle ends where the base's Mark reports the object marked already.
        data->children = {store};
        auto* weak = new CWeakRef();
        // The link is made in both directions: the key knows its weak reference and the weak
        // reference knows its target. The later null target depends on the key's destruction
        // reaching it.
        key->AddWeakRef(weak);
        weak->SetTarget(key);
        // Only the store and the weak reference are held by name. The key and its data must
        // survive by being reached through children.
        Hold("store", store);
        Hold("weak", weak);

        CollectAll();
        CollectAll();
        EXPECT_EQ(TestNode::Destroyed(), 0) << path;
        EXPECT_TRUE(IsLive(store, store->slotIndex)) << path;
        EXPECT_TRUE(IsLive(data, data->slotIndex)) << path;
        EXPECT_EQ(weak->GetTarget(), key) << path;

        // Counted after the two collections, so that leftovers from the pass before do not blur
        // the difference. The three slots given back are those of the store, the key and the data;
        // the weak reference is still held.
        const int32_t used = ObjectSlotTable_UsedCount();
        LetGo("store");
        CollectAll();
        EXPECT_EQ(TestNode::Destroyed(), 3) << path;
        EXPECT_EQ(weak->GetTarget(), nullptr) << path;
        EXPECT_EQ(ObjectSlotTable_UsedCount(), used - 3) << path;
        LetGo("weak");
    }
}

TEST_F(SequenceCollectTest, ReleaseDeletesTheObjectAndGivesItsSlotBack)
{
    struct Case
    {
        const char* what;
        void (*release)(ZkObjectBase* object);
    };
    const Case cases[] = {
        {"Release", [](ZkObjectBase* object) { object->Release(false); }},
        {"ReleaseMembersInto",
         [](ZkObjectBase* object)
         {
             // What the collector thread hands back goes as after a batch.
             object->ReleaseMembersInto(GC_GetReleaseCollector(), false);
             GC_ProcessBackgroundResults();
         }},
        {"delete", [](ZkObjectBase* object) { delete object; }},
    };
    for (const Case& c : cases)
    {
        TestNode::Destroyed() = 0;
        auto* node = new TestNode();
        auto* child = new TestNode();
        node->children = {child};
        // Gives the node a member of its own, so that every way of release also has member storage
        // to deal with.
        node->SetMemberReal("x", 1.0, 0);
        // Read before the release, since the node is gone afterwards and its slot can only be
        // checked by number.
        const int32_t slot = node->slotIndex;
        c.release(node);
        EXPECT_EQ(TestNode::Destroyed(), 1) << c.what;
        EXPECT_EQ(ObjectSlotTable_Get(slot), nullptr) << c.what;
        // The child is left for the collector.
        EXPECT_EQ(ObjectSlotTable_Get(child->slotIndex), child) << c.what;
    }
}

} // namespace

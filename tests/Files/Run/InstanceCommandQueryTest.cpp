// Counting, finding, deactivating and activating instances.
#include "tests/Files/Run/InstanceCommandTestFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace commandtest;

// Runs the instance commands on a small room and checks which instances they count, find, put to
// sleep and wake. Destroying or deactivating sets a flag at once, while the move between the
// room's lists waits for a later update, so most tests look at the state in between. Where a test
// needs the lists moved, it calls ApplyActivationChanges and then empties the pending activation
// list itself, in that order. Self and other targets are taken from the first two arguments of a
// command.
class InstanceQuery : public CommandTest
{
};

TEST_F(InstanceQuery, CountsSeeOnlyLiveInstances)
{
    LoadStandard();
    CInstance* a = Make(kObjA);
    CInstance* child = Make(kObjChild);
    CInstance* b = Make(kObjB);
    CInstance* gone = Make(kObjA);
    CInstance* asleep = Make(kObjA);
    CInstance_Destroy(gone);
    asleep->Deactivate();

    // Of the five instances, gone is destroyed and asleep deactivated, which leaves a, child and
    // b, so all gives 3. kObjA gives 2, a and child, because an object's count includes its
    // descendants. An instance id counts as 1 or 0.
    const struct
    {
        int32_t target;
        int32_t count;
    } cases[] = {
        {kTargetAll, 3}, {kObjA, 2},    {kObjChild, 1},  {kObjB, 1},        {kMissingObject, 0},
        {a->id, 1},      {gone->id, 0}, {asleep->id, 0}, {kTargetNoone, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Command_InstanceNumber(c.target), c.count) << c.target;
        // Exists has to agree with the count for each target, including the ones that match
        // nothing.
        EXPECT_EQ(Command_InstanceExists(a, b, c.target), c.count > 0) << c.target;
    }
    // The same pair gives 1 for self, which is a, and 0 for other, which is destroyed.
    EXPECT_EQ(Command_InstanceCount(a, gone, kTargetSelf), 1);
    EXPECT_EQ(Command_InstanceCount(a, gone, kTargetOther), 0);
    EXPECT_EQ(Direct_InstanceNumber(asleep, b, kTargetSelf), 0);
    EXPECT_TRUE(Direct_InstanceExists(a, child, kTargetOther));
    EXPECT_FALSE(Direct_InstanceExists(a, gone, kTargetOther));
}

TEST_F(InstanceQuery, ObjectCountIncludesPendingChangesAndReactivations)
{
    LoadStandard();
    CInstance* changed = Make(kObjA);
    Make(kObjB);
    // Now obj_b, still in obj_a's lists until the list update.
    Command_InstanceChange(changed, kObjB, false);
    // The change counts at once although the lists are old: kObjA drops to 0, and kObjB has the
    // changed instance and the one made as obj_b.
    EXPECT_EQ(Command_InstanceNumber(kObjA), 0);
    EXPECT_EQ(Command_InstanceNumber(kObjB), 2);

    // An instance that sits in the deactivated list and is re-activated in
    // this step is counted through the pending activation list.
    CInstance* returning = Make(kObjA);
    returning->Deactivate();
    m_room->ApplyActivationChanges();
    // Emptied so that the Activate below is what puts the instance into the pending list, not the
    // earlier Deactivate.
    InstancePendingList_Clear(InstanceLoop_ActivationList());
    ASSERT_NE(returning->instanceFlags & kInstanceFlagInDeactivatedList, 0u);
    EXPECT_EQ(Command_InstanceNumber(kObjA), 0);
    // The flag is cleared but the instance still sits in the deactivated list, so a count over the
    // active list alone would miss it.
    returning->Activate();
    EXPECT_EQ(Command_InstanceNumber(kObjA), 1);
    // The changed instance, the obj_b and the returning one.
    EXPECT_EQ(Command_InstanceNumber(kTargetAll), 3);
}

TEST_F(InstanceQuery, WithoutARoomNothingIsCounted)
{
    LoadStandard();
    Make(kObjA);
    Room_SetCurrent(nullptr, -1);
    EXPECT_EQ(Command_InstanceNumber(kObjA), 0);
    EXPECT_EQ(Command_InstanceNumber(kTargetAll), 0);
    EXPECT_EQ(Command_InstanceIdGet(0), kCommandNoInstance);
    // Without a room the answer is -1, which sets it apart from an empty room's 0.
    EXPECT_EQ(Command_ActiveInstanceCount(), -1);
    // The fixture's room is put back so that its teardown finds it current.
    Room_SetCurrent(m_room, kRoomIndex);
}

TEST_F(InstanceQuery, FindGivesTheNthLiveInstanceAndIdGetTheNthListed)
{
    LoadStandard();
    CInstance* first = Make(kObjA);
    // Destroyed below but not yet deleted, so it keeps its place between the other two.
    CInstance* gone = Make(kObjA);
    CInstance* third = Make(kObjChild);
    CInstance_Destroy(gone);

    EXPECT_EQ(Command_InstanceFind(nullptr, nullptr, kObjA, 0), first->id);
    // Position 1 is third, since the destroyed instance is skipped rather than counted: first is 0
    // and third is 1.
    EXPECT_EQ(Command_InstanceFind(nullptr, nullptr, kObjA, 1), third->id);
    EXPECT_EQ(Command_InstanceFind(nullptr, nullptr, kObjA, 2), kCommandNoInstance);
    EXPECT_EQ(Command_InstanceFind(nullptr, nullptr, kObjA, -1), kCommandNoInstance);

    // instance_id_get does not test liveness.
    EXPECT_EQ(Command_ActiveInstanceCount(), 3);
    // Here the destroyed instance still holds position 1, unlike in the search above.
    EXPECT_EQ(Command_InstanceIdGet(1), gone->id);
    EXPECT_EQ(Command_InstanceIdGet(-1), kCommandNoInstance);
    // Three are listed, at 0 to 2, so 3 is the first position past the end.
    EXPECT_EQ(Command_InstanceIdGet(3), kCommandNoInstance);
}

// ---- Activation -----------------------------------------------------------------------------

class InstanceActivation : public CommandTest
{
};

// Reads the flag, which changes at once, and says nothing about which room list holds the
// instance.
bool IsDeactivated(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceFlagDeactivated) != 0;
}

TEST_F(InstanceActivation, DeactivateAllKeepsSelfWhenAskedAndActivateAllBringsThemBack)
{
    LoadStandard();
    CInstance* self = Make(kObjA);
    CInstance* a = Make(kObjA);
    CInstance* b = Make(kObjB);

    // With true the calling instance is left out, so one of the three stays awake.
    Command_InstanceDeactivateAll(self, true);
    EXPECT_FALSE(IsDeactivated(self));
    EXPECT_TRUE(IsDeactivated(a));
    EXPECT_TRUE(IsDeactivated(b));
    EXPECT_EQ(Command_InstanceNumber(kTargetAll), 1);

    // Moves the two sleepers into the deactivated list, so that the wake-up below has to find them
    // there.
    m_room->ApplyActivationChanges();
    InstancePendingList_Clear(InstanceLoop_ActivationList());
    EXPECT_EQ(m_room->deactivatedCount, 2);

    Command_InstanceActivateAll();
    EXPECT_FALSE(IsDeactivated(a));
    EXPECT_FALSE(IsDeactivated(b));
    // Waking clears the flag at once, but the move back to the active list is queued, and the
    // count of 3 already includes it.
    EXPECT_TRUE(InstancePendingList_Contains(InstanceLoop_ActivationList(), a));
    EXPECT_EQ(Command_InstanceNumber(kTargetAll), 3);

    Command_InstanceDeactivateAll(self, false);
    EXPECT_TRUE(IsDeactivated(self));
}

TEST_F(InstanceActivation, ActivationSkipsInstancesMarkedForDeletion)
{
    LoadStandard();
    CInstance* a = Make(kObjA);
    CInstance* b = Make(kObjA);
    Command_InstanceDeactivateObject(nullptr, nullptr, kObjA);
    ASSERT_TRUE(IsDeactivated(a));
    CInstance_Destroy(b);
    // Destroying does not clear the deactivated flag, so b is now both asleep and marked.
    ASSERT_TRUE(IsDeactivated(b));

    Command_InstanceActivateObject(nullptr, nullptr, kTargetAll);
    EXPECT_FALSE(IsDeactivated(a));
    EXPECT_TRUE(IsDeactivated(b));
    // Naming b directly does not get round the rule either.
    Command_InstanceActivateObject(b, nullptr, kTargetSelf);
    EXPECT_TRUE(IsDeactivated(b));
}

TEST_F(InstanceActivation, ActivateObjectByIdByObjectAndByOther)
{
    LoadStandard();
    CInstance* a = Make(kObjA);
    CInstance* child = Make(kObjChild);
    CInstance* b = Make(kObjB);
    // With no calling instance and false, all three go to sleep.
    Command_InstanceDeactivateAll(nullptr, false);

    Command_InstanceActivateObject(nullptr, nullptr, b->id);
    EXPECT_FALSE(IsDeactivated(b));
    EXPECT_TRUE(IsDeactivated(a));

    Direct_InstanceActivateObject(nullptr, nullptr, kObjA);
    // Waking kObjA also wakes child, which descends from it.
    EXPECT_FALSE(IsDeactivated(a));
    EXPECT_FALSE(IsDeactivated(child));

    // Other is the second argument, so this reaches b and leaves a alone.
    Command_InstanceDeactivateObject(a, b, kTargetOther);
    EXPECT_TRUE(IsDeactivated(b));
    Command_InstanceActivateObject(a, b, kTargetOther);
    EXPECT_FALSE(IsDeactivated(b));
}

// Instances without a sprite have the point (x, y) as their box; a new
// instance that is not solid gets it once something marks it out of date.
TEST_F(InstanceActivation, DeactivateRegionOutsideKeepsWhatTouchesOrOverlaps)
{
    LoadStandard();
    CInstance* inside = Make(kObjB, 50, 50);
    // Lies exactly on the corner of the region from (0, 0) to (100, 100), and touching is enough
    // to count as inside.
    CInstance* onEdge = Make(kObjB, 100, 100);
    CInstance* left = Make(kObjB, -1, 50);
    // Only half a unit past the bottom edge, yet outside.
    CInstance* below = Make(kObjB, 50, 100.5f);
    // Far outside the region, so only the not-me argument can keep it awake.
    CInstance* self = Make(kObjB, 500, 500);
    for (CInstance* instance : {inside, onEdge, left, below, self})
        instance->MarkDirty();

    Command_InstanceDeactivateRegion(self, 0, 0, 100, 100, false, true);

    EXPECT_FALSE(IsDeactivated(inside));
    EXPECT_FALSE(IsDeactivated(onEdge));
    EXPECT_TRUE(IsDeactivated(left));
    EXPECT_TRUE(IsDeactivated(below));
    EXPECT_FALSE(IsDeactivated(self)); // not-me
}

TEST_F(InstanceActivation, DeactivateRegionInsideTakesWhatTouchesOrOverlaps)
{
    LoadStandard();
    CInstance* inside = Make(kObjB, 50, 50);
    // The opposite corner from the test above, so both ends of the region are shown to include
    // their edge.
    CInstance* onEdge = Make(kObjB, 0, 0);
    CInstance* outside = Make(kObjB, 150, 50);
    for (CInstance* instance : {inside, onEdge, outside})
        instance->MarkDirty();

    Command_InstanceDeactivateRegion(nullptr, 0, 0, 100, 100, true, false);

    EXPECT_TRUE(IsDeactivated(inside));
    EXPECT_TRUE(IsDeactivated(onEdge));
    EXPECT_FALSE(IsDeactivated(outside));
}

TEST_F(InstanceActivation, ActivateRegionWakesByPositionAndRebuildsTheCache)
{
    LoadStandard();
    // Neither instance is marked dirty, because waking goes by x and y and needs no up-to-date
    // box.
    CInstance* inside = Make(kObjB, 10, 10);
    CInstance* outside = Make(kObjB, 300, 10);
    Command_InstanceDeactivateAll(nullptr, false);
    m_room->ApplyActivationChanges();
    InstancePendingList_Clear(InstanceLoop_ActivationList());

    // (10, 10) lies in the region and wakes, while (300, 10) is past its right edge and sleeps on.
    Command_InstanceActivateRegion(0, 0, 100, 100, true);
    EXPECT_FALSE(IsDeactivated(inside));
    EXPECT_TRUE(IsDeactivated(outside));

    int32_t count = 0;
    CInstance** cached = InstanceCache_Deactivated(&count);
    // The cache already leaves out the woken instance, though no flush has moved it yet.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(cached[0], outside);

    // With false the command takes what lies outside the region, which is the one still asleep.
    Command_InstanceActivateRegion(0, 0, 100, 100, false);
    EXPECT_FALSE(IsDeactivated(outside));
}

TEST_F(InstanceActivation, CachesFollowDeactivationAndDestroy)
{
    LoadStandard();
    CInstance* a = Make(kObjA);
    CInstance* b = Make(kObjB);
    int32_t count = 0;
    InstanceCache_Active(&count);
    EXPECT_EQ(count, 2);
    // No flush follows, so the cache has to notice the flag itself: the active count goes from 2
    // to 1 here and to 0 after the destroy.
    b->Deactivate();
    InstanceCache_Active(&count);
    EXPECT_EQ(count, 1);
    CInstance** asleep = InstanceCache_Deactivated(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(asleep[0], b);
    CInstance_Destroy(a);
    InstanceCache_Active(&count);
    EXPECT_EQ(count, 0);
}

// A destroy without its Destroy event also takes the instance out of the
// cache: the list update deletes it, and a cache still holding it would hand
// out a deleted instance.
TEST_F(InstanceActivation, DestroyWithoutEventsLeavesTheActiveCache)
{
    LoadStandard();
    CInstance* a = Make(kObjA);
    Make(kObjB);
    // Counting first gives any cache the chance to be filled with a in it before the destroy.
    EXPECT_EQ(Command_InstanceNumber(kTargetAll), 2);
    Command_InstanceDestroy(a, nullptr, kTargetSelf, false);
    EXPECT_EQ(Command_InstanceNumber(kTargetAll), 1);
    m_room->DeleteMarkedInstances();
    // kFirstId is the id of a, the first instance made, and the deletion takes its node out of the
    // map.
    EXPECT_EQ(g_InstanceIdMap.Find(kFirstId), nullptr);
    // The room leaves the release to the collector, which these tests do not run.
    delete a;
    // Visits the active instances after the delete, so a list or cache that still held a would be
    // read through a dangling pointer here.
    Command_InstanceDeactivateAll(nullptr, false);
    EXPECT_EQ(Command_InstanceNumber(kTargetAll), 0);
}

} // namespace

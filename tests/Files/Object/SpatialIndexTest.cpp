// The instance spatial index: which instances are entered and with what box,
// the dirty queue and its flush, removal, reset and rebuild, and the hooks
// that the room, the instance record and the step reach it through.
#include "tests/Files/Object/SpatialIndexFixture.h"

#include "Platform/Assert.h"

namespace
{
using namespace spatialtest;

// A new instance made through the room's create path has its box and, when
// it can collide, its tree entry at once.
TEST_F(SpatialIndexTest, CreatedInstanceIsEnteredWithItsBoxWhenItCanCollide)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 10.0f, 20.0f);
    CInstance* plain = Make(kObjPlain, 10.0f, 20.0f);
    Object_Get(kObjC)->flags |= kObjectDefFlagSolid;
    CInstance* wall = Make(kObjC, 100.0f, 20.0f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(wall->instanceFlags & kInstanceFlagSolid, 0u);

    EXPECT_EQ((std::vector<float>{a->bboxLeft, a->bboxTop, a->bboxRight, a->bboxBottom}),
              (std::vector<float>{10.0f, 20.0f, 26.0f, 36.0f}));
    EXPECT_EQ(a->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    EXPECT_NE(a->instanceFlags & kInstanceFlagInCollisionTree, 0u);
    EXPECT_EQ(FoundAt(Box(10, 20, 26, 36)), std::vector<CInstance*>{a});
    EXPECT_EQ(FoundAt(Box(26.5f, 36.5f, 30, 40)), std::vector<CInstance*>{});
    EXPECT_TRUE(SpatialIndex_InCollisionQueue(a)) << "objects with collision events wait for the collision phase";

    EXPECT_EQ(plain->instanceFlags & kInstanceFlagInCollisionTree, 0u);
    EXPECT_FALSE(InTree(plain));
    EXPECT_FALSE(SpatialIndex_InCollisionQueue(plain));

    EXPECT_TRUE(InTree(wall)) << "solid instances are always entered";
    EXPECT_FALSE(SpatialIndex_InCollisionQueue(wall));
}

// Which instances MarkSpatialDirty queues, and on which queues.
TEST_F(SpatialIndexTest, MarkSpatialDirtyQueuesByObjectFlagsAndSolidity)
{
    LoadIndexObjects();
    struct Case
    {
        const char* what;
        int32_t object;
        uint32_t extraObjectFlags;
        bool solid;
        bool dirty;
        bool collision;
    };
    const Case cases[] = {
        {"collision events", kObjAIndex, 0, false, true, true},
        {"indexed on demand", kObjPlain, kObjectDefFlagIndexedOnDemand, false, true, false},
        {"solid instance", kObjPlain, 0, true, true, false},
        {"nothing to collide with", kObjPlain, 0, false, false, false},
    };
    for (const Case& c : cases)
    {
        CInstance* instance = Make(c.object);
        ASSERT_NE(instance, nullptr);
        SpatialIndex_ClearDirtyQueue();
        SpatialIndex_ClearCollisionQueue();
        const uint32_t savedFlags = instance->objectDef->flags;
        instance->objectDef->flags |= c.extraObjectFlags;
        if (c.solid)
            instance->instanceFlags |= kInstanceFlagSolid;
        instance->MarkSpatialDirty();
        EXPECT_EQ(SpatialIndex_InDirtyQueue(instance), c.dirty) << c.what;
        EXPECT_EQ(SpatialIndex_InCollisionQueue(instance), c.collision) << c.what;
        instance->objectDef->flags = savedFlags;
        SpatialIndex_RemoveInstance(instance);
    }

    // Without an object definition nothing is queued.
    CInstance* orphan = Make(kObjAIndex);
    SpatialIndex_ClearDirtyQueue();
    SpatialIndex_ClearCollisionQueue();
    CObjectDefinition* definition = orphan->objectDef;
    orphan->objectDef = nullptr;
    orphan->MarkSpatialDirty();
    EXPECT_FALSE(SpatialIndex_InDirtyQueue(orphan));
    EXPECT_FALSE(SpatialIndex_InCollisionQueue(orphan));
    orphan->objectDef = definition;
}

TEST_F(SpatialIndexTest, MarkCollisionDirtyQueuesOnlyObjectsWithCollisionEvents)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex);
    CInstance* plain = Make(kObjPlain);
    SpatialIndex_ClearCollisionQueue();
    a->MarkCollisionDirty();
    plain->MarkCollisionDirty();
    EXPECT_TRUE(SpatialIndex_InCollisionQueue(a));
    EXPECT_FALSE(SpatialIndex_InCollisionQueue(plain));
    EXPECT_EQ(SpatialIndex_CollisionQueueFront(), a);
}

// A moved instance keeps its old entry until the flush re-enters it once.
TEST_F(SpatialIndexTest, MovedInstanceIsFoundByItsOldBoxUntilTheFlush)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    a->SetPosition(200.0f, 0.0f);
    a->SetPosition(300.0f, 0.0f);
    EXPECT_TRUE(SpatialIndex_InDirtyQueue(a));
    EXPECT_EQ(FoundAt(Box(0, 0, 15, 15)), std::vector<CInstance*>{a});
    EXPECT_TRUE(FoundAt(Box(300, 0, 315, 15)).empty());

    SpatialIndex_Flush();
    EXPECT_FALSE(SpatialIndex_InDirtyQueue(a));
    EXPECT_TRUE(FoundAt(Box(0, 0, 15, 15)).empty());
    EXPECT_TRUE(FoundAt(Box(200, 0, 215, 15)).empty());
    EXPECT_EQ(FoundAt(Box(300, 0, 315, 15)), std::vector<CInstance*>{a});
    EXPECT_TRUE(InTree(a)) << "entered exactly once";
}

TEST_F(SpatialIndexTest, DeadInstancesLeaveTheDirtyQueueWithoutTouchingTheTree)
{
    LoadIndexObjects();
    for (uint32_t dead : {kInstanceFlagDestroyed, kInstanceFlagDeactivated})
    {
        CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
        a->SetPosition(500.0f, 500.0f);
        a->instanceFlags |= dead;
        SpatialIndex_Flush();
        EXPECT_FALSE(SpatialIndex_InDirtyQueue(a));
        EXPECT_EQ(FoundAt(Box(0, 0, 15, 15)), std::vector<CInstance*>{a}) << "the old entry stays";
        EXPECT_TRUE(FoundAt(Box(500, 500, 515, 515)).empty());
        EXPECT_EQ(a->instanceFlags & kInstanceFlagBBoxDirty, kInstanceFlagBBoxDirty);
        SpatialIndex_RemoveInstance(a);
    }
}

// Removal takes the entry out even when the box changed since it was entered,
// and the instance out of both queues.
TEST_F(SpatialIndexTest, RemoveInstanceLeavesTreeAndQueues)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* b = Make(kObjBIndex, 5.0f, 0.0f);
    a->SetPosition(700.0f, 700.0f);
    Compute_BoundingBox(a, false); // the box moves, the entry does not
    ASSERT_TRUE(SpatialIndex_InDirtyQueue(a));
    ASSERT_TRUE(SpatialIndex_InCollisionQueue(a));

    SpatialIndex_RemoveInstance(a);
    EXPECT_FALSE(InTree(a));
    EXPECT_EQ(a->instanceFlags & kInstanceFlagInCollisionTree, 0u);
    EXPECT_FALSE(SpatialIndex_InDirtyQueue(a));
    EXPECT_FALSE(SpatialIndex_InCollisionQueue(a));
    EXPECT_TRUE(InTree(b));

    // Removing again is harmless.
    SpatialIndex_RemoveInstance(a);
    EXPECT_TRUE(InTree(b));
}

// Deleted instances leave the index: nothing in the tree or the queues may
// point at freed memory (the sanitiser would catch a later visit).
TEST_F(SpatialIndexTest, DeletedInstancesLeaveTheIndex)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* b = Make(kObjBIndex, 0.0f, 0.0f);
    a->SetPosition(40.0f, 0.0f); // queued on both queues
    Command_InstanceDestroy(a, nullptr, -1, false);
    m_room->DeleteMarkedInstances();

    std::vector<CInstance*> all = FoundAt(Box(-1e9f, -1e9f, 1e9f, 1e9f));
    EXPECT_EQ(all, std::vector<CInstance*>{b});
    SpatialIndex_Flush();
    EXPECT_EQ(SpatialIndex_CollisionQueueFront(), b);
    HandleCollision();
}

// A room deleting many instances at once frees the tree first and rebuilds
// it from the survivors.
TEST_F(SpatialIndexTest, MassDeletionRebuildsFromTheSurvivors)
{
    LoadIndexObjects();
    std::vector<CInstance*> doomed;
    for (int32_t i = 0; i <= kRoomDeletionRebuildThreshold; ++i)
        doomed.push_back(Make(kObjWall, float(i * 20), 0.0f));
    CInstance* survivor = Make(kObjWall, 0.0f, 100.0f);
    for (CInstance* instance : doomed)
        Command_InstanceDestroy(instance, nullptr, -1, false);
    m_room->DeleteMarkedInstances();

    EXPECT_EQ(FoundAt(Box(-1e9f, -1e9f, 1e9f, 1e9f)), std::vector<CInstance*>{survivor});
}

TEST_F(SpatialIndexTest, ResetEmptiesTheTreeAndBothQueues)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    a->SetPosition(50.0f, 0.0f);
    ASSERT_TRUE(SpatialIndex_InDirtyQueue(a));

    SpatialIndex_Reset();
    ASSERT_NE(SpatialIndex_Tree(), nullptr);
    EXPECT_EQ(SpatialIndex_Tree()->Root()->count, 0);
    EXPECT_FALSE(SpatialIndex_InDirtyQueue(a));
    EXPECT_FALSE(SpatialIndex_InCollisionQueue(a));
    EXPECT_EQ(SpatialIndex_CollisionQueueFront(), nullptr);
    EXPECT_EQ(a->listNodes[kInstanceDirtyQueueNode].next, &a->listNodes[kInstanceDirtyQueueNode]);
}

// The rebuild enters the live eligible instances of the active list again;
// with the flag it also forgets the on-demand marks.
TEST_F(SpatialIndexTest, RebuildReentersTheActiveListAndClearsMarksOnRequest)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* plain = Make(kObjPlain, 30.0f, 0.0f);
    CInstance* dead = Make(kObjWall, 60.0f, 0.0f);
    Object_MarkIndexed(Object_Get(kObjPlain));
    Object_MarkIndexed(Object_Get(kObjC));
    plain->SetPosition(31.0f, 0.0f);
    SpatialIndex_Flush();
    ASSERT_TRUE(InTree(plain));
    dead->instanceFlags |= kInstanceFlagDestroyed;

    SpatialIndex_Rebuild(false);
    EXPECT_TRUE(InTree(a));
    EXPECT_TRUE(InTree(plain)) << "the on-demand mark is kept";
    EXPECT_FALSE(InTree(dead));
    EXPECT_EQ(dead->instanceFlags & kInstanceFlagInCollisionTree, 0u);

    AllObjectsIndexed = true;
    SpatialIndex_Rebuild(true);
    EXPECT_FALSE(AllObjectsIndexed);
    EXPECT_EQ(Object_Get(kObjPlain)->flags & kObjectDefFlagIndexedOnDemand, 0u);
    EXPECT_EQ(Object_Get(kObjC)->flags & kObjectDefFlagIndexedOnDemand, 0u);
    EXPECT_TRUE(InTree(a));
    EXPECT_FALSE(InTree(plain));
    EXPECT_EQ(plain->instanceFlags & kInstanceFlagInCollisionTree, 0u);
}

TEST_F(SpatialIndexTest, RebuildWithoutARoomLeavesAnEmptyTree)
{
    LoadIndexObjects();
    Make(kObjAIndex);
    Room_SetCurrent(nullptr, -1);
    SpatialIndex_Rebuild(true);
    Room_SetCurrent(m_room, kRoomIndex);
    ASSERT_NE(SpatialIndex_Tree(), nullptr);
    EXPECT_EQ(SpatialIndex_Tree()->Root()->count, 0);
}

// Every object indexed keeps non-solid instances entered; a solid instance
// that stops being solid leaves unless its object keeps it.
TEST_F(SpatialIndexTest, EligibilityFollowsTheMarksAndSolidity)
{
    LoadIndexObjects();
    CInstance* plain = Make(kObjPlain, 0.0f, 0.0f);
    EXPECT_FALSE(SpatialIndex_IsEligible(plain));
    EXPECT_FALSE(SpatialIndex_KeepsNonSolid(plain));
    AllObjectsIndexed = true;
    EXPECT_TRUE(SpatialIndex_IsEligible(plain));
    EXPECT_TRUE(SpatialIndex_KeepsNonSolid(plain));
    Compute_BoundingBox(plain, true);
    EXPECT_TRUE(InTree(plain));

    // An entered instance that is deactivated stays eligible; one that was
    // never entered is not.
    plain->instanceFlags |= kInstanceFlagDeactivated;
    EXPECT_TRUE(SpatialIndex_IsEligible(plain));
    SpatialIndex_RemoveInstance(plain);
    EXPECT_FALSE(SpatialIndex_IsEligible(plain));
    plain->instanceFlags &= ~kInstanceFlagDeactivated;
    AllObjectsIndexed = false;

    // Solid for a while: the instance changes object to the wall and back.
    plain->ChangeObject(kObjWall);
    SpatialIndex_Flush();
    EXPECT_TRUE(InTree(plain));
    plain->ChangeObject(kObjPlain);
    EXPECT_FALSE(InTree(plain));
}

// The hooks land in the tables of the modules that call the index.
TEST_F(SpatialIndexTest, InstallFillsTheHooksOfTheCallers)
{
    EXPECT_EQ(Instance_GameLoop().removeFromSpatialIndex, &SpatialIndex_RemoveInstance);
    EXPECT_EQ(Instance_GameLoop().markSpatialDirty, &SpatialIndex_MarkDirty);
    EXPECT_EQ(InstanceVariables_Services().keepInSpatialIndex, &SpatialIndex_KeepsNonSolid);
    EXPECT_EQ(InstanceLoop_Services().spatialIndexUpdate, &SpatialIndex_Update);
    EXPECT_EQ(Room_Services().spatialAddInstance, &SpatialIndex_AddInstance);
    EXPECT_EQ(Room_Services().spatialDelete, &SpatialIndex_Delete);
    EXPECT_NE(Room_Services().spatialRebuild, nullptr);
    EXPECT_EQ(RoomTransition_Services().spatialIndexReset, &SpatialIndex_Reset);
    EXPECT_EQ(RoomTransition_Services().spatialIndexRebuild, &SpatialIndex_Rebuild);
    EXPECT_EQ(RoomTransition_Services().spatialIndexExists, &SpatialIndex_Exists);
    EXPECT_EQ(RoomTransition_Services().spatialIndexAdd, &SpatialIndex_AddInstance);
    // The members the install does not own are kept.
    EXPECT_NE(Instance_GameLoop().findObject, nullptr);
    EXPECT_NE(InstanceLoop_Services().spriteShape, nullptr);
}

TEST_F(SpatialIndexTest, StopSearchEndsAtTheFirstHit)
{
    LoadIndexObjects();
    Make(kObjWall, 0.0f, 0.0f);
    Make(kObjWall, 5.0f, 0.0f);
    int32_t hits = 0;
    EXPECT_FALSE(SpatialIndex_Tree()->Search(Box(0, 0, 30, 30), &hits, SpatialIndex_StopSearch, nullptr));
    EXPECT_EQ(hits, 1);
}

using SpatialIndexDeathTest = SpatialIndexTest;

// A tree broken behind the index's back stops the next change the index
// makes to it: here the root lost a child, found when an entry leaves.
TEST_F(SpatialIndexDeathTest, ARemovalFromABrokenTreeStops)
{
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LoadIndexObjects();
    // Walls 100 apart: two levels, with leaves that keep more than the
    // minimum after one removal (so nothing is re-inserted).
    for (int32_t i = 0; i < 18; ++i)
        ASSERT_NE(Make(kObjWall, 100.0f * float(i), 0.0f), nullptr);
    InstanceTree* tree = SpatialIndex_Tree();
    ASSERT_EQ(tree->RootLevel(), 1);
    ASSERT_STREQ(tree->Validate(), nullptr);
    auto* root = const_cast<InstanceTree::Node*>(tree->Root());
    ASSERT_GE(root->count, 3);
    const InstanceTree::Node* leaf = root->branch[0].child;
    ASSERT_GT(leaf->count, InstanceTree::kMinNodes);
    CInstance* leaving = leaf->branch[0].data;

    --root->count;
    EXPECT_DEATH(SpatialIndex_RemoveInstance(leaving),
                 "SpatialIndex.cpp:[0-9]+: assertion failed: an R-tree node in use is not reachable from the root");
    ++root->count;
}
} // namespace

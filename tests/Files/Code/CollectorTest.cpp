/*
 * Exercises the generational garbage collector: the write barrier, marking, sweeping and
 * promotion, disposers, the background release thread and the different kinds of roots. Tests
 * create objects in a chosen generation, link them, run a collection and then ask the slot table
 * and the root sets what became of them. With background release on, a collection first takes dead
 * objects out of the slot table and hands them over; waiting for the thread and then taking back
 * its results completes the release. The collector's state is global, so tests that change it by
 * hand have to restore what later ones depend on.
 */
#include "ObjectTestSupport.h"

#include "Files/Code/Array.h"
#include "Files/Code/WeakRef.h"
#include "Files/Room/Room.h"
#include "Files/Run/Wiring.h"
#include "Platform/Assert.h"

#include <functional>
#include <string>
#include <utility>

using namespace objtest;

namespace
{

// Only for objects of recycled kinds (their memory stays on a recycle list
// after they are freed) or objects that survived.
bool Alive(const ZkObjectBase* object)
{
    // The index is checked first because a freed object has -1. The lookup then confirms that the
    // slot still belongs to this object and not to a later one. Memory from a recycle list can be
    // handed out again, so the question has to be asked before new objects are created.
    return object->slotIndex >= 0 && ObjectSlotTable_Get(object->slotIndex) == object;
}

// The generation for new objects is a global setting. It goes back to 0 here, so a plain NewStruct
// afterwards gives an object of the youngest generation.
ZkObjectBase* NewInGeneration(int32_t generation)
{
    GC_SetAllocGeneration(generation);
    ZkObjectBase* object = NewStruct();
    GC_SetAllocGeneration(0);
    return object;
}

bool RootOf(int32_t generation, ZkObjectBase* object)
{
    return GCGeneration_FindRoot(GC_Generation(generation), object);
}

// ---- Write barrier -------------------------------------------------------------------

using WriteBarrierTest = ObjectTest;

// The barrier roots the child in its own generation and the parent in the generations strictly
// between the two. For parent 4 and child 0 that is the child in 0 and the parent in 1, 2 and 3. A
// collection that stops at any of those generations then still finds the child, though it does not
// go through generation 4.
TEST_F(WriteBarrierTest, YoungObjectStoredInTheGlobalObject)
{
    ZkObjectBase* global = NewInGeneration(4);
    ZkObjectBase* young = NewStruct();
    Link(global, "young", young);
    EXPECT_TRUE(RootOf(0, young));
    for (int32_t g = 1; g <= 3; ++g)
        EXPECT_TRUE(RootOf(g, global)) << g;
    EXPECT_FALSE(RootOf(0, global));
    EXPECT_FALSE(RootOf(4, global));
}

// With parent 3 and child 2 no generation lies strictly between them, so rooting the child is
// enough.
TEST_F(WriteBarrierTest, AdjacentGenerationsAddOnlyTheChild)
{
    ZkObjectBase* parent = NewInGeneration(3);
    ZkObjectBase* child = NewInGeneration(2);
    Link(parent, "child", child);
    EXPECT_TRUE(RootOf(2, child));
    for (int32_t g = 0; g < kGCGenerationCount; ++g)
        EXPECT_FALSE(RootOf(g, parent)) << g;
}

// A collection that reaches the parent's generation need not free an older child, so a store from
// younger to older leaves no record.
TEST_F(WriteBarrierTest, OlderChildOrDisabledCollectorRecordsNothing)
{
    ZkObjectBase* parent = NewInGeneration(1);
    ZkObjectBase* child = NewInGeneration(3);
    Link(parent, "old", child);
    for (int32_t g = 0; g < kGCGenerationCount; ++g)
        EXPECT_FALSE(RootOf(g, child)) << g;

    ZkObjectBase* global = NewInGeneration(4);
    ZkObjectBase* young = NewStruct();
    g_GCState.enabled = 0;
    // The barrier is called directly, so that nothing but its own check of the enabled flag is
    // tested. The flag is global and is set again at once.
    GC_WriteBarrier(global, young);
    g_GCState.enabled = 1;
    EXPECT_FALSE(RootOf(0, young));
}

// RValue_Assign is given two values and no owner, so the barrier takes the object on top of the
// root stack as the parent. Code that stores this way has to push the owner first.
TEST_F(WriteBarrierTest, CountedCopyTakesTheRootStackTopAsParent)
{
    ZkObjectBase* global = NewInGeneration(4);
    ZkObjectBase* young = NewStruct();
    RValue source = ObjectValue(young);
    RValue destination = RValue_MakeUndefined();
    GCRoot_Push(global);
    RValue_Assign(&destination, &source);
    GCRoot_Pop(1);
    EXPECT_EQ(GCRoot_Top(), nullptr);
    EXPECT_TRUE(RootOf(0, young));
    GCRoot_Pop(5); // never below empty
    EXPECT_EQ(GCRoot_Count(), 0);
}

TEST_F(WriteBarrierTest, AStructBeingFreedMayStoreIntoItselfFromItsDisposeMethod)
{
    // The owner has left the slot table and is generation 0 by then: it roots
    // nothing, and the barrier's rule lets it through.
    ZkObjectBase* stored = NewInGeneration(2);
    ZkObjectBase* prototype = NewStruct();
    // The method is found through the prototype and runs while its object is being freed. By
    // generation numbers alone, 4 over 2, this store would root stored.
    Link(prototype, "dispose", NewFunction([stored](ZkObjectBase* self) { Link(self, "last", stored); }));
    ZkObjectBase* dying = NewInGeneration(4);
    dying->prototype = prototype;
    GC_FreeObject(dying, false);
    // Shows that the dispose method really ran; otherwise the loop below would pass without a
    // store having happened.
    ASSERT_EQ(Calls().size(), 1u);
    for (int32_t g = 0; g < kGCGenerationCount; ++g)
        EXPECT_FALSE(RootOf(g, stored)) << g;
}

// A barrier that breaks the rule stops the process where assertions are
// compiled in: rooting what it was handed would have the collector mark
// freed or unknown memory.
using ObjectPair = std::pair<ZkObjectBase*, ZkObjectBase*>;

// One way of breaking the barrier's precondition, together with the assertion that has to catch
// it.
struct BrokenBarrier
{
    const char* name;
    // Makes {owner, target}; the test frees nothing it returns.
    std::function<ObjectPair()> make;
    // A regular expression matched against the assertion text, which is why brackets and bars are
    // escaped.
    const char* rule;
};

using WriteBarrierDeathTest = ObjectTest;

TEST_F(WriteBarrierDeathTest, ABrokenRuleStops)
{
    // Without assertions the barrier would carry on with the broken pair instead of stopping, so
    // there would be no death to observe.
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    // In this style the child process runs the test binary afresh up to the death statement
    // instead of continuing from a fork, which matters in a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const BrokenBarrier cases[] = {
        {"freed target",
         []
         {
             ZkObjectBase* owner = NewInGeneration(4);
             ZkObjectBase* freed = NewStruct();
             GC_FreeObject(freed, false); // recycled: the memory stays readable
             return std::pair{owner, freed};
         },
         "Object_HoldsItsSlot\\(child\\)"},
        {"older owner out of the slot table",
         []
         {
             ZkObjectBase* owner = NewInGeneration(4);
             // The owner leaves the slot table but keeps generation 4, so it is older than its
             // child and no longer holds a slot, a combination the rule forbids.
             ZkObjectBase_Unregister(owner);
             return std::pair{owner, NewStruct()};
         },
         "parent->generation <= child->generation \\|\\| Object_HoldsItsSlot\\(parent\\)"},
        {"generation above 4",
         []
         {
             ZkObjectBase* target = NewStruct();
             // The count is one past the last valid generation. The object still holds its slot,
             // so the range check is the one that fails.
             target->generation = kGCGenerationCount;
             return std::pair{NewInGeneration(4), target};
         },
         "Generation_IsValid"},
    };
    for (const BrokenBarrier& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The broken pair is made inside the statement, so it exists in the dying child process
        // and not in the parent, which goes on to the next case.
        EXPECT_DEATH(
            {
                const ObjectPair made = c.make();
                GC_WriteBarrier(made.first, made.second);
            },
            std::string("GC.cpp:[0-9]+: assertion failed: .*") + c.rule);
    }
}

// An object rooted where no root container exists would be kept by nothing:
// the next collection frees it under its owner. Where assertions are compiled
// in, rooting it stops the process at once.
using RootContainerDeathTest = ObjectTest;

TEST_F(RootContainerDeathTest, RootingWithoutARootContainerStops)
{
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ZkObjectBase* object = NewStruct();
    // The parent process survives the death check, so the container is saved and put back for
    // whatever runs afterwards.
    GCObjectContainer* const container = g_pRootContainer;
    g_pRootContainer = nullptr;
    EXPECT_DEATH(GC_AddRoot(object), "GC.cpp:[0-9]+: assertion failed: g_pRootContainer != nullptr");
    g_pRootContainer = container;
}

// ---- Marking ----------------------------------------------------------------------------

using MarkingTest = ObjectTest;

// Two things keep an object off the gray list: the queued flag, for one that is waiting there
// already, and a mark from the current epoch, for one that is done. The second call for object
// meets the first, and the call for marked meets the other.
TEST_F(MarkingTest, MarkObjectQueuesOnce)
{
    ZkObjectBase* object = NewStruct();
    const int32_t before = g_GCGrayList.count;
    GC_MarkObject(object, false);
    GC_MarkObject(object, false);
    EXPECT_EQ(g_GCGrayList.count, before + 1);
    EXPECT_NE(object->flags & kObjectFlagGrayQueued, 0u);

    ZkObjectBase* marked = NewStruct();
    marked->markEpoch = GC_Epoch();
    GC_MarkObject(marked, true);
    EXPECT_EQ(g_GCGrayList.count, before + 1);

    // Leave the list as it was.
    object->flags &= ~kObjectFlagGrayQueued;
    // Lowering the count drops the entry. The queued flag had to be cleared with it, or a later
    // mark of object would be skipped as already queued.
    g_GCGrayList.count = before;
}

TEST_F(MarkingTest, ForcedMarkIgnoresTheGenerationLimitOnce)
{
    ZkObjectBase* old = NewInGeneration(3);
    ZkObjectBase* other = NewInGeneration(3);
    const int32_t savedLimit = g_GCState.generationLimit;
    // Both objects are in generation 3, so with a limit of 1 an ordinary mark refuses them.
    g_GCState.generationLimit = 1;
    g_GCState.forceNextMark = 0;
    // Moving to a new epoch makes old marks out of date without touching the objects, so neither
    // object counts as marked yet.
    ++g_GCState.epoch;
    EXPECT_FALSE(old->Mark(nullptr, 0));
    g_GCState.forceNextMark = 1;
    EXPECT_TRUE(old->Mark(nullptr, 0));
    // The forced mark is used up by the object it let through, so the limit applies again to the
    // next one.
    EXPECT_EQ(g_GCState.forceNextMark, 0);
    EXPECT_FALSE(other->Mark(nullptr, 0));
    // Marked already this epoch.
    g_GCState.forceNextMark = 1;
    EXPECT_FALSE(old->Mark(nullptr, 0));
    // Cleared by hand, so the test does not depend on whether the refused mark used up the flag.
    g_GCState.forceNextMark = 0;
    g_GCState.generationLimit = savedLimit;
}

// Marking the children covers the prototype as well as the members that hold objects. The object
// itself stays unmarked, since that is the job of Mark.
TEST_F(MarkingTest, MarkChildrenMarksObjectMembersOnly)
{
    ZkObjectBase* object = NewStruct();
    ZkObjectBase* child = NewStruct();
    ZkObjectBase* prototype = NewStruct();
    object->prototype = prototype;
    Link(object, "child", child);
    ++g_GCState.epoch;
    EXPECT_TRUE(object->MarkChildren(nullptr, 0));
    EXPECT_EQ(child->markEpoch, GC_Epoch());
    EXPECT_EQ(prototype->markEpoch, GC_Epoch());
    EXPECT_NE(object->markEpoch, GC_Epoch());
}

// ---- Collections --------------------------------------------------------------------------

class CollectionTest : public ObjectTest
{
  protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // A global object in generation 4, rooted as the loader roots it.
        m_global = NewInGeneration(4);
        GCGeneration_AddRoot(GC_Generation(4), m_global);
        // Collections of the younger generations start from their own root sets, so the global
        // object has to be in those too for its members to be found.
        for (int32_t g = 0; g < 4; ++g)
            GCGeneration_AddRoot(GC_Generation(g), m_global);
    }

    // As long as m_global is in a root set it stays alive along with whatever the test linked to
    // it, so it is taken out of all of them before the base fixture cleans up.
    void TearDown() override
    {
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_RemoveRoot(GC_Generation(g), m_global);
        ObjectTest::TearDown();
    }

    ZkObjectBase* m_global = nullptr;
};

TEST_F(CollectionTest, UnreachableObjectsAreFreedAndReachableOnesSurvive)
{
    ZkObjectBase* kept = NewStruct();
    ZkObjectBase* keptChild = NewStruct();
    Link(m_global, "kept", kept);
    Link(kept, "child", keptChild);
    ZkObjectBase* lost = NewStruct();
    ZkObjectBase* lostChild = NewStruct();
    Link(lost, "child", lostChild);

    for (bool background : {true, false})
    {
        // The wanted setting is taken over by the effective one at a sweep. Setting both makes the
        // mode certain for this round from the start.
        g_GCSettings.wantedBackgroundRelease = background ? 1 : 0;
        g_GCSettings.backgroundRelease = background ? 1 : 0;
        Collect(0);
        EXPECT_TRUE(Alive(kept)) << background;
        EXPECT_TRUE(Alive(keptChild)) << background;
        EXPECT_FALSE(Alive(lost)) << background;
        EXPECT_FALSE(Alive(lostChild)) << background;
        EXPECT_EQ(g_GCPassState.lastGenerationCollected, 0);
        EXPECT_EQ(g_GCState.marking, 0);
        EXPECT_EQ(ObjectSlotTable_CollectedHigh(), 0);
        // The first round freed the old pair, so the second mode gets a new one to collect. The
        // kept pair stays the same through both.
        lost = NewStruct();
        lostChild = NewStruct();
        Link(lost, "child", lostChild);
    }
}

// An entry on the root stack protects the object itself and whatever it reaches, so child survives
// without an entry of its own.
TEST_F(CollectionTest, ObjectOnTheRootStackSurvives)
{
    ZkObjectBase* stored = NewStruct();
    ZkObjectBase* child = NewStruct();
    Link(stored, "child", child);
    GCRoot_Push(stored);
    Collect(0);
    GCRoot_Pop(1);
    EXPECT_TRUE(Alive(stored));
    EXPECT_TRUE(Alive(child));
    // The entry is gone now. Collecting up to generation 4 covers the object in whichever
    // generation it is by this time.
    Collect(4);
    EXPECT_FALSE(Alive(stored));
}

TEST_F(CollectionTest, StringsOfDeadObjectsAreReleasedInTheBackground)
{
    GC_ThreadStart();
    ASSERT_TRUE(GC_ThreadIsRunning());
    ZkObjectBase* lost = NewStruct();
    lost->SetMemberString("s", "held elsewhere", 0);
    RValue held = RValue_MakeUndefined();
    // A second reference to the same string record, so its count can be read after the object's
    // members are gone.
    RValue_CopyFresh(&held, lost->FindMemberByName("s"));
    EXPECT_EQ(held.pString->m_RefCount.load(), 2);

    // Collecting, waiting and taking back the results are separate steps here, so the state in
    // between can be checked: the slot is given up at once, and the string count is checked after
    // the other two steps.
    GC_Collect(0);
    // The object went to the thread: gone from the table at once.
    EXPECT_EQ(lost->slotIndex, -1);
    GC_ThreadWait();
    GC_ProcessBackgroundResults();
    // The count went from 2 to 1: the dead object's share was dropped and the one in held remains.
    EXPECT_EQ(held.pString->m_RefCount.load(), 1);
    // Parked for reuse with no members left.
    EXPECT_EQ(GC_RecycleListHead(kObjectKindStruct), lost);
    EXPECT_EQ(lost->members, nullptr);
    EXPECT_EQ(lost->className, nullptr);
    RValue_DropRef(&held);
    GC_ThreadStop();
    EXPECT_FALSE(GC_ThreadIsRunning());
}

// A collection hands its dead objects to the thread as it ends, and the
// game's end or restart may take the results back before the thread has
// woken for them. Taking them back finishes that batch first: the thread
// would append to the lists being read and emptied. (No thread runs here,
// so the batch stays in flight until someone takes it.)
TEST_F(CollectionTest, TakingTheResultsBackFinishesTheBatchStillInFlight)
{
    ZkObjectBase* lost = NewStruct();
    lost->SetMemberString("s", "held elsewhere", 0);
    RValue held = RValue_MakeUndefined();
    RValue_CopyFresh(&held, lost->FindMemberByName("s"));
    GC_Collect(0);
    // The batch has been handed over but not worked through, so the string still has both
    // references. GC_ProcessBackgroundResults then does the releasing on the calling thread.
    ASSERT_FALSE(GC_ThreadIsIdle());
    EXPECT_EQ(held.pString->m_RefCount.load(), 2);

    GC_ProcessBackgroundResults();
    EXPECT_TRUE(GC_ThreadIsIdle());
    EXPECT_EQ(held.pString->m_RefCount.load(), 1);
    EXPECT_EQ(lost->members, nullptr);
    RValue_DropRef(&held);
}

TEST_F(CollectionTest, ArraysHeldByDeadObjectsLoseTheirShare)
{
    RefDynamicArrayOfRValue* array = Array_New();
    RValue arrayValue = RValue_MakeUndefined();
    // Filling in the kind and pointer by hand takes no share of the array, so the shares counted
    // below belong to real holders.
    arrayValue.kind = kRValueArray;
    arrayValue.ptr = array;
    // The array also hangs on the global object, so it outlives lost and its count can still be
    // read.
    Link(m_global, "array", array);
    ZkObjectBase* lost = NewStruct();
    lost->SetMemberValue("a", &arrayValue, 0);
    // Read once both holders are in place, so the death of lost has to lower it by exactly one.
    const int32_t shares = array->sharingCount;

    Collect(0);
    EXPECT_FALSE(Alive(lost));
    EXPECT_EQ(array->sharingCount, shares - 1);
}

// Twenty rounds of fifty objects make 1000 pieces of garbage for the thread to release while the
// main thread allocates and collects. Each one links to itself, so only tracing can tell that it
// is dead.
TEST_F(CollectionTest, ManyCollectionsWithTheThreadRunning)
{
    GC_ThreadStart();
    ZkObjectBase* kept = NewStruct();
    Link(m_global, "kept", kept);
    for (int round = 0; round < 20; ++round)
    {
        for (int i = 0; i < 50; ++i)
        {
            ZkObjectBase* garbage = NewStruct();
            garbage->SetMemberString("s", "x", 0);
            Link(garbage, "self", garbage);
        }
        // The same member is stored again in each round, so the surviving object is written to
        // while the thread is busy with others.
        kept->SetMemberString("round", "kept", 0);
        GC_Collect(-1);
    }
    GC_ThreadStop();
    Collect(4);
    EXPECT_TRUE(Alive(kept));
    EXPECT_STREQ(RValue_StringText(kept->FindMemberByName("round")), "kept");
}

// The first collection finds the object dead, calls its disposer, sets the disposed flag and gives
// up the pass, because the disposer may have changed what is reachable. The second sees the flag,
// skips the call and frees the object.
TEST_F(CollectionTest, DeadObjectWithADisposerSurvivesOneCollection)
{
    for (bool background : {true, false})
    {
        g_GCSettings.wantedBackgroundRelease = background ? 1 : 0;
        g_GCSettings.backgroundRelease = background ? 1 : 0;
        // Calls pile up in one shared list, so it is emptied for the second mode or the expected
        // count of 1 would be wrong.
        Calls().clear();
        ZkObjectBase* dying = NewStruct();
        ZkObjectBase* disposer = NewFunction();
        Link(dying, "@@Dispose@@", disposer);

        Collect(0);
        ASSERT_EQ(Calls().size(), 1u) << background;
        EXPECT_EQ(Calls()[0].self, dying);
        EXPECT_TRUE(Alive(dying));
        EXPECT_NE(dying->flags & kObjectFlagDisposed, 0u);
        EXPECT_EQ(g_GCPassState.finished, 0); // abandoned

        Collect(0);
        EXPECT_EQ(Calls().size(), 1u);
        EXPECT_FALSE(Alive(dying)) << background;
    }
}

TEST_F(CollectionTest, DisposerThatRevivesItsObjectKeepsItAlive)
{
    ZkObjectBase* dying = NewStruct();
    // A local copy, so the lambda captures the object pointer itself and not the fixture.
    ZkObjectBase* global = m_global;
    // The disposer makes its own object reachable again. The second collection then finds it
    // through the global object, keeps it and clears the disposed flag.
    ZkObjectBase* disposer = NewFunction([global](ZkObjectBase* self) { Link(global, "revived", self); });
    Link(dying, "@@Dispose@@", disposer);
    Collect(0);
    Collect(0);
    EXPECT_TRUE(Alive(dying));
    // Reachable again: its dispose may run again later.
    EXPECT_EQ(dying->flags & kObjectFlagDisposed, 0u);
}

// With the disposer left out there is no need for a second pass, so the object is freed by the
// first collection.
TEST_F(CollectionTest, DisposerIsNotCalledWhileTheGameIsNotRunning)
{
    g_GameRunning = false;
    ZkObjectBase* dying = NewStruct();
    Link(dying, "@@Dispose@@", NewFunction());
    Collect(0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(Alive(dying));
}

// The request sets the target to generation 3, and the next automatic call carries it out in full
// and clears the request. An unreachable object of generation 3 is therefore freed without naming
// a generation in the call.
TEST_F(CollectionTest, RequestedCollectionCoversGenerationsUpToThree)
{
    ZkObjectBase* third = NewInGeneration(3);
    GC_RequestCollect();
    EXPECT_EQ(g_GCPassState.nextGeneration, 3);
    GC_Collect(-1);
    EXPECT_EQ(g_GCPassState.finished, 1);
    EXPECT_EQ(g_GCPassState.lastGenerationCollected, 3);
    EXPECT_EQ(g_GCPassState.collectRequested, 0);
    GC_ThreadWait();
    GC_ProcessBackgroundResults();
    EXPECT_FALSE(Alive(third));
}

// An unchanged collection counter shows that both calls returned without starting a pass.
// GC_CollectAndDispose works in spite of the switch and leaves it off afterwards, and a requested
// collection goes through as well.
TEST_F(CollectionTest, ScriptSwitchStopsAutomaticAndExplicitButNotRequestedCollections)
{
    GC_SetScriptEnabled(false);
    ZkObjectBase* lost = NewStruct();
    const int32_t counter = g_GCPassState.collectionCounter;
    GC_Collect(-1);
    GC_Collect(4);
    EXPECT_EQ(g_GCPassState.collectionCounter, counter);
    EXPECT_TRUE(Alive(lost));

    GC_CollectAndDispose();
    EXPECT_FALSE(Alive(lost));
    EXPECT_FALSE(GC_IsScriptEnabled()); // restored

    lost = NewStruct();
    GC_RequestCollect();
    Collect(-1);
    EXPECT_FALSE(Alive(lost));
    // The switch is global, so it is turned on again for later tests.
    GC_SetScriptEnabled(true);
}

TEST_F(CollectionTest, ExplicitCollectionAbandonsAnIncrementalOne)
{
    // A chain long enough that a zero budget stops marking part-way.
    ZkObjectBase* head = NewStruct();
    Link(m_global, "head", head);
    ZkObjectBase* link = head;
    for (int i = 0; i < 500; ++i)
    {
        ZkObjectBase* next = NewStruct();
        Link(link, "next", next);
        link = next;
    }
    // No time budget means that marking stops after a slice. The chain is followed one link after
    // another, so 500 links give it plenty of work to leave undone.
    GC_SetTargetFrameTime(0);
    g_GCSettings.previousUsedCount = -1;
    GC_Collect(-1);
    // Where a slice ends depends on timing, so the check on the restart is made only if the
    // automatic pass is really still marking.
    if (GC_IsMarking())
    {
        const uint32_t epoch = GC_Epoch();
        GC_Collect(0);
        EXPECT_EQ(GC_Epoch(), epoch + 1); // started afresh
    }
    EXPECT_FALSE(GC_IsMarking());
    GC_SetTargetFrameTime(100);
    GC_ThreadWait();
    GC_ProcessBackgroundResults();
    // Both ends of the chain survive, so marks made by the abandoned pass did not stop the new one
    // from following the links.
    EXPECT_TRUE(Alive(head));
    EXPECT_TRUE(Alive(link));
}

// Once the global object has been marked, its members are not looked at again in that epoch. An
// object stored there afterwards would be missed and freed, so the barrier has to put it on the
// gray list itself.
TEST_F(CollectionTest, StoreDuringMarkingQueuesTheYoungObject)
{
    // Start a mark phase by hand and mark the global object first.
    ZkObjectBase* young = NewStruct();
    GC_SetTargetFrameTime(0);
    g_GCSettings.previousUsedCount = -1;
    ZkObjectBase* head = NewStruct();
    Link(m_global, "head", head);
    ZkObjectBase* link = head;
    for (int i = 0; i < 500; ++i)
    {
        ZkObjectBase* next = NewStruct();
        Link(link, "next", next);
        link = next;
    }
    GC_Collect(-1);
    // Objects earlier tests of the process left are roots too, and may take
    // the first slices: mark on until the global object is marked.
    while (GC_IsMarking() && m_global->markEpoch != GC_Epoch())
        GC_Collect(-1);
    if (GC_IsMarking())
    {
        ASSERT_EQ(m_global->markEpoch, GC_Epoch());
        // Read just before the store, so the rise by one can be put down to the barrier.
        const int32_t queued = g_GCGrayList.count;
        Link(m_global, "late", young);
        EXPECT_EQ(g_GCGrayList.count, queued + 1);
    }
    else
    {
        // If marking has finished already the object is linked all the same, so the final check on
        // young holds on either path.
        Link(m_global, "late", young);
    }
    GC_SetTargetFrameTime(100);
    while (GC_IsMarking())
        GC_Collect(-1);
    GC_ThreadWait();
    GC_ProcessBackgroundResults();
    EXPECT_TRUE(Alive(young));
}

// Garbage and survivors are created in turn, which leaves gaps between the survivors' slots. The
// sweep moves the survivors one generation up, to 1 and not to 2, and places them side by side.
// Their slot indexes can change in the process, so the test holds on to pointers and reads the
// indexes afterwards.
TEST_F(CollectionTest, PromotionMovesSurvivorsUpAndDown)
{
    std::vector<ZkObjectBase*> kept;
    for (int i = 0; i < 10; ++i)
    {
        ZkObjectBase* garbage = NewStruct();
        (void)garbage;
        ZkObjectBase* survivor = NewStruct();
        Link(m_global, ("k" + std::to_string(i)).c_str(), survivor);
        kept.push_back(survivor);
    }
    Collect(2);
    int32_t lowest = INT32_MAX;
    int32_t highest = -1;
    for (ZkObjectBase* survivor : kept)
    {
        ASSERT_TRUE(Alive(survivor));
        EXPECT_EQ(survivor->generation, 1);
        lowest = std::min(lowest, survivor->slotIndex);
        highest = std::max(highest, survivor->slotIndex);
    }
    // Packed: no free entry left between the survivors.
    for (int32_t i = lowest; i <= highest; ++i)
        EXPECT_NE(ObjectSlotTable_Get(i), nullptr) << i;
    // The bounds recorded for a generation have to enclose its objects, or objects outside them
    // would be overlooked when it is collected.
    EXPECT_LE(GC_Generation(1)->lowIndex, lowest);
    EXPECT_GE(GC_Generation(1)->highIndex, highest);
    // The young root set moved up with them.
    EXPECT_TRUE(RootOf(1, kept[0]));
}

TEST_F(CollectionTest, ContainerRootsKeepObjectsAlive)
{
    g_pRootContainer = new GCObjectContainer();
    // The container is an object like any other and has to be reachable itself. The path that
    // keeps a rooted object alive runs from the global object to the container and on to its
    // entries.
    Link(m_global, "ObjectContainer", g_pRootContainer);
    ZkObjectBase* rooted = NewStruct();
    GC_AddRoot(rooted);
    ZkObjectBase* stranger = NewStruct();
    GC_RemoveRoot(stranger); // not a root: nothing changes
    EXPECT_TRUE(g_pRootContainer->Contains(rooted));
    Collect(0);
    EXPECT_TRUE(Alive(rooted));
    EXPECT_FALSE(Alive(stranger));

    GC_RemoveRoot(rooted);
    EXPECT_FALSE(g_pRootContainer->Contains(rooted));
    Collect(0);
    EXPECT_FALSE(Alive(rooted));
}

// The hook is a plain function pointer without any context, so it reports through this variable.
ZkObjectBase* g_RemovedInstance = nullptr;
void NoteInstanceRemoved(ZkObjectBase* instance)
{
    g_RemovedInstance = instance;
}

// The object was never added as a root, yet the hook still has to be called for it. Code that
// removes an instance can therefore rely on the notification without knowing whether the instance
// was rooted.
TEST_F(CollectionTest, RemovingAnInstanceRootDropsItsPhysicsEvenWhenNotARoot)
{
    GC_SetInstanceRootRemovedHook(&NoteInstanceRemoved);
    ZkObjectBase* instanceLike = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindInstance, false);
    GC_RemoveRoot(instanceLike);
    EXPECT_EQ(g_RemovedInstance, instanceLike);
    // The instances' own hook again, as the first instance installs it.
    GC_SetInstanceRootRemovedHook(&Instance_RootRemoved);
    delete instanceLike;
}

// Asking for the change leaves the effective setting alone until a sweep takes it over, so the
// mode does not switch between two collections.
TEST_F(CollectionTest, SwitchingBackgroundReleaseOffTakesEffectAtTheNextSweep)
{
    GC_SetWantedBackgroundRelease(false);
    EXPECT_EQ(g_GCSettings.backgroundRelease, 1);
    ZkObjectBase* lost = NewStruct();
    GC_Collect(0);
    EXPECT_EQ(g_GCSettings.backgroundRelease, 0);
    // Freed on the main thread: parked at once, nothing handed over.
    EXPECT_FALSE(Alive(lost));
    EXPECT_EQ(GC_RecycleListHead(kObjectKindStruct), lost);
    EXPECT_EQ(GC_HandOverCount(), 0);
}

TEST_F(CollectionTest, InstallingTheGlobalObjectRootsItAndTheContainer)
{
    ZkObjectBase* global = NewInGeneration(4);
    // Installing the global object also brings in the root container. Both are meant to sit in the
    // oldest generation, so the allocation setting is raised around the call and lowered again
    // before ordinary objects are made.
    GC_SetAllocGeneration(4);
    GC_InstallGlobalObject(global);
    GC_SetAllocGeneration(0);
    ASSERT_NE(g_pRootContainer, nullptr);
    EXPECT_EQ(g_pGlobalObject, global);
    EXPECT_TRUE(RootOf(4, global));
    // Installing the global object starts the release thread too, which is why this test stops it
    // at the end.
    EXPECT_TRUE(GC_ThreadIsRunning());
    const RValue* member = global->FindMemberByName("ObjectContainer");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->ptr, g_pRootContainer);

    ZkObjectBase* rooted = NewStruct();
    GC_AddRoot(rooted);
    Collect(3);
    EXPECT_TRUE(Alive(rooted));

    // Takes back what the installation set up: the two global pointers become null and the object
    // leaves the root set of generation 4.
    GC_ReleaseGlobalRoots();
    EXPECT_EQ(g_pGlobalObject, nullptr);
    EXPECT_EQ(g_pRootContainer, nullptr);
    EXPECT_FALSE(RootOf(4, global));
    GC_ThreadStop();
}

TEST_F(CollectionTest, ResetGenerationsStartsTheCounterAgain)
{
    Collect(0);
    // The counter has to be above zero before the reset, or finding zero afterwards would prove
    // nothing.
    EXPECT_GT(g_GCPassState.collectionCounter, 0);
    GC_ResetGenerations();
    EXPECT_EQ(g_GCPassState.collectionCounter, 0);
    EXPECT_EQ(g_GCPassState.nextGeneration, 0);
    for (int32_t g = 0; g < kGCGenerationCount; ++g)
    {
        // The reset empties the root sets as well, so a global object in use has to be rooted
        // again afterwards.
        EXPECT_EQ(GC_Generation(g)->rootSet->count, 0);
        EXPECT_EQ(GC_Generation(g)->lastFrame, -1);
        EXPECT_FLOAT_EQ(GC_Generation(g)->garbageRatio, kGCInitialGarbageRatio);
    }
    // Roots the fixture relies on come back.
    GCGeneration_AddRoot(GC_Generation(4), m_global);
}

// Equal names share an entry, so the two calls with the same text give one entry with a count of
// 2. A null name is accepted and gets an entry of its own whose text is null.
TEST_F(CollectionTest, GenerationNameCounts)
{
    GCGeneration* generation = GC_Generation(0);
    GCGeneration_CountName(generation, "Thing");
    GCGeneration_CountName(generation, "Thing");
    GCGeneration_CountName(generation, nullptr);
    ASSERT_EQ(generation->nameCounts.count, 2);
    EXPECT_EQ(generation->nameCounts.entries[0].count, 2);
    EXPECT_EQ(generation->nameCounts.entries[1].text, nullptr);
    GCGeneration_ClearNames(generation);
    EXPECT_EQ(generation->nameCounts.count, 0);
}

// Without force an object is taken only if it belongs to the generation it is offered to. The
// first call offers a generation 0 object to generation 1 and is ignored; the forced call with the
// same object adds it, so two entries remain in the order they were accepted.
TEST_F(CollectionTest, ExtraRootsFollowTheirGenerationUnlessForced)
{
    GCGeneration* generation = GC_Generation(1);
    ZkObjectBase* young = NewStruct();
    ZkObjectBase* matching = NewInGeneration(1);
    GCGeneration_AddExtraRoot(generation, young, false);
    GCGeneration_AddExtraRoot(generation, matching, false);
    GCGeneration_AddExtraRoot(generation, young, true);
    ASSERT_EQ(generation->extraRoots.count, 2);
    EXPECT_EQ(generation->extraRoots.data[0], matching);
    EXPECT_EQ(generation->extraRoots.data[1], young);
    GCGeneration_ClearExtraRoots(generation);
    EXPECT_EQ(generation->extraRoots.count, 0);
}

// The callback receives nothing but a generation, so the object it has to offer is kept here.
ZkObjectBase* g_HeldByExtraRoot = nullptr;

// Forced, so the object is added for whichever generation is asking, whatever its own generation
// is.
void AddHeldAsExtraRoot(GCGeneration* generation)
{
    GCGeneration_AddExtraRoot(generation, g_HeldByExtraRoot, true);
}

// As the running game has the collector wired: the extra roots are asked
// for while a room is current, and only then.
TEST_F(CollectionTest, WiredExtraRootsKeepObjectsOnlyWhileARoomIsCurrent)
{
    Wire_CollectorHooks();
    ASSERT_TRUE(GC_AddExtraRootsCallback(&AddHeldAsExtraRoot));
    g_HeldByExtraRoot = NewStruct();
    CRoomRecord room;
    Room_SetCurrent(&room, 0);
    Collect(0);
    EXPECT_TRUE(Alive(g_HeldByExtraRoot)) << "asked for while the room is current";
    // The room is a local variable and must not remain current after the test. Clearing it also
    // sets up the second half, in which the callback is still registered but no longer asked.
    Room_SetCurrent(nullptr, -1);
    Collect(0);
    EXPECT_FALSE(Alive(g_HeldByExtraRoot)) << "not asked for without a room";
    // Callback and room query are both global. They are removed before the pointer is cleared, so
    // no later collection asks for an object that has been freed.
    GC_RemoveExtraRootsCallback(&AddHeldAsExtraRoot);
    GC_SetRoomCurrentQuery(nullptr);
    g_HeldByExtraRoot = nullptr;
}

} // namespace

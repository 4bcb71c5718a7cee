/*
 * These tests follow an object from allocation through release to reuse. Allocation enters it in
 * the slot table and in the current allocation generation; freeing takes it out of the table and,
 * for the plain kinds used here, parks it on its kind's recycle list, from which the next
 * allocation of that kind takes it. The lists and the allocation generation are shared by the
 * process, so tests that inspect a list empty it first, and those that change the generation set
 * it back to 0. The last tests cover what runs or is cleared when an object goes: dispose methods,
 * disposers and weak references.
 */
#include "ObjectTestSupport.h"

#include "Files/Code/WeakRef.h"
#include "Files/Support/Linux/Timing.h"

using namespace objtest;

namespace
{

// Checks both directions, the object's index and the table's entry. A freed object has the index
// -1, which must not reach the table lookup.
bool Registered(const ZkObjectBase* object)
{
    return object->slotIndex >= 0 && ObjectSlotTable_Get(object->slotIndex) == object;
}

using ObjectAllocTest = ObjectTest;

TEST_F(ObjectAllocTest, NewObjectIsRegisteredInTheAllocationGeneration)
{
    GC_SetAllocGeneration(4);
    ZkObjectBase* object = ZkObjectBase_Alloc(5, kRValueUnset, kObjectKindAccessor, false);
    // Put back at once, so that objects made later do not land in generation 4.
    GC_SetAllocGeneration(0);

    EXPECT_TRUE(Registered(object));
    EXPECT_EQ(object->kind, kObjectKindAccessor);
    EXPECT_EQ(object->flags, kObjectInitialFlags);
    EXPECT_EQ(object->generation, 4);
    EXPECT_EQ(object->creationEpoch, GC_Epoch());
    // Without a dense array the count and capacity still record the 5 requested slots, while slots
    // stays null. Code must not take a positive slotCount as proof of an array.
    EXPECT_EQ(object->slotCount, 5);
    EXPECT_EQ(object->slotCapacity, 5);
    EXPECT_EQ(object->slots, nullptr);
    EXPECT_EQ(object->members, nullptr);
    EXPECT_EQ(object->prototype, nullptr);
    EXPECT_EQ(object->className, nullptr);
    EXPECT_EQ(object->defaultSlotKind, kRValueUnset);
    // Its generation's index range now covers it.
    EXPECT_LE(GC_Generation(4)->lowIndex, object->slotIndex);
    EXPECT_GE(GC_Generation(4)->highIndex, object->slotIndex);
}

TEST_F(ObjectAllocTest, DenseSlotsTakeTheDefaultKindExceptUndefined)
{
    ZkObjectBase* unsetSlots = ZkObjectBase_Alloc(3, kRValueUnset, kObjectKindStruct, true);
    // An undefined default does not reach the array: code that needs these slots to read as
    // undefined has to write them itself.
    ZkObjectBase* undefinedSlots = ZkObjectBase_Alloc(3, kRValueUndefined, kObjectKindStruct, true);
    ASSERT_NE(unsetSlots->slots, nullptr);
    ASSERT_NE(undefinedSlots->slots, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(RValue_Kind(&unsetSlots->slots[i]), kRValueUnset);
        // Zero-filled: the number 0, not undefined.
        EXPECT_EQ(RValue_Kind(&undefinedSlots->slots[i]), kRValueReal);
        EXPECT_EQ(undefinedSlots->slots[i].v64, 0);
    }
}

TEST_F(ObjectAllocTest, FreedIndexIsTheFirstReused)
{
    ZkObjectBase* a = NewPlain();
    ZkObjectBase* b = NewPlain();
    const int32_t freedIndex = a->slotIndex;
    GC_FreeObject(a, false);
    EXPECT_EQ(ObjectSlotTable_Get(freedIndex), nullptr);
    EXPECT_EQ(a->slotIndex, -1);

    // The other kind matters: the freed struct waits on the struct list, so an accessor cannot be
    // that same object, and the index must come back through the table alone.
    ZkObjectBase* c = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindAccessor, false);
    EXPECT_EQ(c->slotIndex, freedIndex);
    EXPECT_TRUE(Registered(b));
}

TEST_F(ObjectAllocTest, RecycledObjectComesBackEmpty)
{
    GC_FreeRecycleLists();
    ZkObjectBase* prototype = NewPlain();
    ZkObjectBase* object = ZkObjectBase_Alloc(2, kRValueUnset, kObjectKindStruct, false);
    // Each field set here would leak into the next user of the memory if reuse did not reset it; a
    // surviving disposed flag, for one, would mark a new object as already disposed.
    object->prototype = prototype;
    object->className = "Thing";
    object->flags = kObjectFlagDisposed;
    object->SetMemberString("name", "text", 0);
    object->SetMemberReal("x", 1.0, 0);

    GC_FreeObject(object, false);
    // Asserted rather than expected, because the checks below mean nothing unless this very object
    // is the one reused.
    ASSERT_EQ(GC_RecycleListHead(kObjectKindStruct), object);

    GC_SetAllocGeneration(2);
    ZkObjectBase* again = ZkObjectBase_Alloc(1, kRValueUndefined, kObjectKindStruct, false);
    GC_SetAllocGeneration(0);
    ASSERT_EQ(again, object);
    EXPECT_EQ(GC_RecycleListHead(kObjectKindStruct), nullptr);
    EXPECT_EQ(again->slots, nullptr);
    EXPECT_EQ(again->members, nullptr);
    EXPECT_EQ(again->prototype, nullptr);
    EXPECT_EQ(again->className, nullptr);
    EXPECT_EQ(again->flags, kObjectInitialFlags);
    EXPECT_EQ(again->generation, 2);
    EXPECT_EQ(again->slotCount, 1);
    EXPECT_EQ(again->slotCapacity, 2); // the larger of the old capacity and the count
    EXPECT_EQ(again->defaultSlotKind, kRValueUndefined);
    EXPECT_TRUE(Registered(again));
}

TEST_F(ObjectAllocTest, RecycleListIsPerKindAndLastFreedFirst)
{
    GC_FreeRecycleLists();
    ZkObjectBase* first = NewPlain();
    ZkObjectBase* second = NewPlain();
    ZkObjectBase* accessor = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindAccessor, false);
    GC_FreeObject(first, false);
    GC_FreeObject(second, false);
    GC_FreeObject(accessor, false);

    // Freeing pushes at the head, so the order is second, then first, linked both ways. Taking the
    // accessor afterwards must leave this list as it is.
    EXPECT_EQ(GC_RecycleListHead(kObjectKindStruct), second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->prev, second);
    EXPECT_EQ(GC_RecycleListHead(kObjectKindAccessor), accessor);
    EXPECT_EQ(ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindAccessor, false), accessor);
    EXPECT_EQ(GC_RecycleListHead(kObjectKindAccessor), nullptr);
    EXPECT_EQ(GC_RecycleListHead(kObjectKindStruct), second);
}

TEST_F(ObjectAllocTest, FunctionObjectIsDeletedEvenWhileOthersWaitForReuse)
{
    GC_FreeRecycleLists();
    // A function object parked through the background path waits on the list.
    CScriptRef* parked = new CScriptRef(0, kRValueUnset);
    ZkObjectBase_Unregister(parked);
    GC_ReleaseInBackground(parked, false, GC_GetReleaseCollector());
    GC_ProcessBackgroundResults();
    ASSERT_EQ(GC_RecycleListHead(kObjectKindScriptRef), parked);

    CScriptRef* function = new CScriptRef(0, kRValueUnset);
    // Read before the free, since the function object is deleted and its fields are gone
    // afterwards.
    const int32_t index = function->slotIndex;
    GC_FreeObject(function, false);
    EXPECT_EQ(ObjectSlotTable_Get(index), nullptr);
    EXPECT_EQ(GC_RecycleListHead(kObjectKindScriptRef), parked);
    EXPECT_EQ(parked->next, nullptr);
    GC_FreeRecycleLists();
    EXPECT_EQ(GC_RecycleListHead(kObjectKindScriptRef), nullptr);
}

TEST_F(ObjectAllocTest, FreeRecycleListsEmptiesEveryList)
{
    GC_FreeRecycleLists();
    GC_FreeRecycleLists(); // nothing waiting: nothing happens
    for (int32_t kind = 0; kind < kObjectKindCount; ++kind)
        EXPECT_EQ(GC_RecycleListHead(kind), nullptr);
    // Two kinds are parked, so that emptying only one list would show.
    GC_FreeObject(NewPlain(), false);
    GC_FreeObject(ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindProperty, false), false);
    GC_FreeRecycleLists();
    for (int32_t kind = 0; kind < kObjectKindCount; ++kind)
        EXPECT_EQ(GC_RecycleListHead(kind), nullptr);
}

TEST_F(ObjectAllocTest, DrainDeletesTheFirstOfEachKindEvenWithoutTime)
{
    GC_FreeRecycleLists();
    GC_FreeObject(NewPlain(), false);
    GC_FreeObject(ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindAccessor, false), false);
    // With a budget of 0 one object of each kind still goes, so repeated calls make progress
    // however little time they get. The return value is the time left over.
    EXPECT_EQ(GC_DrainRecycleLists(0), 0);
    EXPECT_EQ(GC_RecycleListHead(kObjectKindStruct), nullptr);
    EXPECT_EQ(GC_RecycleListHead(kObjectKindAccessor), nullptr);
}

TEST_F(ObjectAllocTest, DrainWithTimeEmptiesLongLists)
{
    GC_FreeRecycleLists();
    std::vector<ZkObjectBase*> objects;
    // All 40 are made before the first is freed. Allocating and freeing in turn would reuse one
    // object over and over, and the list would never grow long.
    for (int i = 0; i < 40; ++i)
        objects.push_back(NewPlain());
    for (ZkObjectBase* object : objects)
        GC_FreeObject(object, false);
    // The budget is a minute in microseconds, far more than 40 deletions take, so some of it must
    // be left.
    const int64_t left = GC_DrainRecycleLists(kMicrosecondsPerSecond * 60);
    EXPECT_GT(left, 0);
    EXPECT_EQ(GC_RecycleListHead(kObjectKindStruct), nullptr);
}

TEST_F(ObjectAllocTest, FreeingAStructRunsItsDisposeMethod)
{
    ZkObjectBase* prototype = NewStruct();
    ZkObjectBase* freedSelf = nullptr;
    ZkObjectBase* dispose = NewFunction([&](ZkObjectBase* self) { freedSelf = self; });
    // The method sits on the prototype, not on the freed object, so the free has to find it along
    // the chain and still pass the object itself as self.
    Link(prototype, "dispose", dispose);
    ZkObjectBase* object = NewStruct();
    object->prototype = prototype;

    GC_FreeObject(object, false);
    EXPECT_EQ(freedSelf, object);
    // A struct with a slot array is freed without the call.
    ZkObjectBase* dense = ZkObjectBase_Alloc(2, kRValueUnset, kObjectKindStruct, true);
    dense->prototype = prototype;
    // Drops the call recorded for the first struct, so that an empty list proves the dense one
    // made none.
    Calls().clear();
    GC_FreeObject(dense, false);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ObjectAllocTest, DisposerIsTheOwnMemberWhileTheGameRuns)
{
    ZkObjectBase* function = NewFunction();
    ZkObjectBase* prototype = NewStruct();
    Link(prototype, "@@Dispose@@", function);
    ZkObjectBase* inherits = NewStruct();
    inherits->prototype = prototype;
    ZkObjectBase* owns = NewStruct();
    Link(owns, "@@Dispose@@", function);

    // Starts as a real number, so that the unset result below must have been written by the call.
    RValue out = RValue_MakeReal(1.0);
    inherits->GetDisposer(&out);
    EXPECT_EQ(RValue_Kind(&out), kRValueUnset);
    owns->GetDisposer(&out);
    EXPECT_EQ(RValue_Kind(&out), kRValueObject);
    EXPECT_EQ(out.ptr, function);

    // Once the game has stopped, even an own disposer is reported as unset. InstallServices sets
    // the flag to true again for the next test.
    g_GameRunning = false;
    owns->GetDisposer(&out);
    EXPECT_EQ(RValue_Kind(&out), kRValueUnset);
}

TEST_F(ObjectAllocTest, DestroyedTargetLeavesNoDanglingWeakReference)
{
    ZkObjectBase* target = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindSequence, false);
    auto* weak = new CWeakRef();
    // The link has two halves: the target knows its weak reference, so that its destruction can
    // clear it, and the weak reference knows its target.
    target->AddWeakRef(weak);
    weak->SetTarget(target);
    const int32_t index = target->slotIndex;
    // A direct delete bypasses GC_FreeObject, so clearing the weak reference and leaving the slot
    // table must both happen in the destruction itself.
    delete target;
    EXPECT_EQ(weak->GetTarget(), nullptr);
    EXPECT_EQ(ObjectSlotTable_Get(index), nullptr);
}

} // namespace

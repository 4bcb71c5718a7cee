/*
 * Tests weak references: reading "ref" gives the target while it lives and undefined once a
 * collection has taken it. The fixture roots one global struct, tests hang objects on it with
 * Link, and Collect takes what can no longer be reached. The tie has two sides, since the target
 * lists its weak references and each weak reference holds its target. A live target keeps the weak
 * references on its list alive, but they do not keep the target alive.
 */
#include "ObjectTestSupport.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/WeakRef.h"

using namespace objtest;

namespace
{

class WeakRefTest : public ObjectTest
{
  protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // The global struct is created in generation 4, then allocation goes back to 0 so that the
        // tests' own objects start in the youngest generation.
        GC_SetAllocGeneration(4);
        m_global = NewStruct();
        GC_SetAllocGeneration(0);
        // The struct is a root of each generation, so it is found whichever one a test collects.
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_AddRoot(GC_Generation(g), m_global);
    }

    void TearDown() override
    {
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_RemoveRoot(GC_Generation(g), m_global);
        ObjectTest::TearDown();
    }

    // weak_ref_create's steps.
    static CWeakRef* MakeWeakRef(ZkObjectBase* target)
    {
        auto* weak = new CWeakRef();
        // Both sides must be set: the list entry lets the target keep and later clear the weak
        // reference, and SetTarget stores the pointer that "ref" reads.
        target->AddWeakRef(weak);
        weak->SetTarget(target);
        return weak;
    }

    // Reads "ref" the way script code does.
    static RValue ReadRef(CWeakRef* weak)
    {
        RValue* value = weak->GetMemberForRead(FindId("ref"));
        // The value is copied before the scratch storage is reset, since the returned pointer may
        // refer to it.
        RValue copy = *value;
        Scratch_Reset();
        return copy;
    }

    ZkObjectBase* m_global = nullptr;
};

TEST_F(WeakRefTest, IsAStructOfClassWeakRefWithARefProperty)
{
    auto* weak = new CWeakRef();
    EXPECT_EQ(weak->kind, kObjectKindWeakRef);
    EXPECT_STREQ(weak->className, "WeakRef");
    EXPECT_GE(weak->slotIndex, 0);
    const RValue* ref = weak->FindMemberByName("ref");
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(RValue_Kind(ref), kRValueObject);
    // A lookup by name finds the property object itself, not the target. ReadRef reaches the
    // target because it uses the script read path.
    EXPECT_EQ(static_cast<ZkObjectBase*>(ref->ptr)->kind, kObjectKindProperty);
}

TEST_F(WeakRefTest, RefReadsTheTargetAndUndefinedAfterItIsCollected)
{
    ZkObjectBase* target = NewStruct();
    CWeakRef* weak = MakeWeakRef(target);
    // Only the weak reference is reachable from the root, so nothing strong holds the target.
    Link(m_global, "weak", weak);

    RValue value = ReadRef(weak);
    EXPECT_EQ(RValue_Kind(&value), kRValueObject);
    EXPECT_EQ(value.ptr, target);

    Collect(0);
    EXPECT_EQ(target->slotIndex, -1);
    EXPECT_GE(weak->slotIndex, 0);
    EXPECT_EQ(weak->GetTarget(), nullptr);
    value = ReadRef(weak);
    EXPECT_EQ(RValue_Kind(&value), kRValueUndefined);
}

TEST_F(WeakRefTest, LiveTargetKeepsItsWeakReferenceAlive)
{
    ZkObjectBase* target = NewStruct();
    Link(m_global, "target", target);
    CWeakRef* weak = MakeWeakRef(target);
    // Saved so that the check can ask the slot table whether the object survived, without first
    // relying on the pointer.
    const int32_t index = weak->slotIndex;
    Collect(0);
    EXPECT_EQ(ObjectSlotTable_Get(index), weak);
    EXPECT_EQ(weak->GetTarget(), target);
    EXPECT_EQ(target->weakRefCount, 1);
}

TEST_F(WeakRefTest, WeakReferenceToAWeakReferenceIsClearedWhenTheInnerDies)
{
    ZkObjectBase* target = NewStruct();
    Link(m_global, "target", target);
    CWeakRef* inner = MakeWeakRef(target);
    CWeakRef* outer = MakeWeakRef(inner);
    Link(m_global, "outer", outer);
    // Only the target keeps `inner` alive: drop the target. The global
    // object once referenced it, so only a collection above generation 0
    // (whose root set remembers that store) can find it dead.
    m_global->SetMemberNull("target", 0);
    Collect(1);
    // The outer one survives through the global, but its target was held only by the object that
    // has just died.
    EXPECT_EQ(outer->GetTarget(), nullptr);
    RValue value = ReadRef(outer);
    EXPECT_EQ(RValue_Kind(&value), kRValueUndefined);
}

TEST_F(WeakRefTest, IndexedReadOfRefRaises)
{
    CWeakRef* weak = MakeWeakRef(NewStruct());
    RValue out = RValue_MakeUndefined();
    try
    {
        // Passing index 0 treats "ref" as an array element, which the getter refuses by throwing.
        WeakRef_GetRef(weak, &out, 0);
        ADD_FAILURE() << "expected a runtime error";
    }
    catch (const ZkVLSException& e)
    {
        EXPECT_STREQ(e.Message(), "trying to index a property which is not an array");
    }
}

TEST_F(WeakRefTest, TargetListGrowsByOneAndRemovesByMovingTheLast)
{
    ZkObjectBase* target = NewStruct();
    CWeakRef* a = MakeWeakRef(target);
    CWeakRef* b = MakeWeakRef(target);
    CWeakRef* c = MakeWeakRef(target);
    ASSERT_EQ(target->weakRefCount, 3);
    // Removing the first of a, b, c moves the last into its place, leaving c, b. Code must not
    // rely on the list's order.
    target->RemoveWeakRef(a);
    ASSERT_EQ(target->weakRefCount, 2);
    EXPECT_EQ(target->weakRefs[0], c);
    EXPECT_EQ(target->weakRefs[1], b);

    CWeakRef* stranger = new CWeakRef();
    target->RemoveWeakRef(stranger);
    EXPECT_EQ(target->weakRefCount, 2);
    // RemoveWeakRef changed only the target's list, so the weak reference still points at it. This
    // undoes the other side, as the target could no longer clear it.
    a->ClearTarget();
}

TEST_F(WeakRefTest, SetTargetLeavesTheOldTargetsList)
{
    ZkObjectBase* first = NewStruct();
    ZkObjectBase* second = NewStruct();
    CWeakRef* weak = MakeWeakRef(first);
    // The new target's list is filled first; SetTarget then takes the weak reference off the old
    // target's list.
    second->AddWeakRef(weak);
    weak->SetTarget(second);
    EXPECT_EQ(first->weakRefCount, 0);
    EXPECT_EQ(second->weakRefCount, 1);
    EXPECT_EQ(weak->GetTarget(), second);
}

TEST_F(WeakRefTest, DyingWeakReferenceLeavesItsTargetsList)
{
    ZkObjectBase* target = NewStruct();
    Link(m_global, "target", target);
    MakeWeakRef(target);
    // The weak reference itself is unreachable, but a live target marks it.
    Collect(0);
    EXPECT_EQ(target->weakRefCount, 1);
    CWeakRef* weak = target->weakRefs[0];
    // With both sides undone, nothing marks the weak reference any more, while the target stays
    // alive through the global.
    target->RemoveWeakRef(weak);
    weak->ClearTarget();
    Collect(0);
    EXPECT_EQ(target->weakRefCount, 0);
}

TEST_F(WeakRefTest, TargetFreedOnTheMainThreadClearsItsWeakReferences)
{
    // Both settings are turned off so that the release happens on the main thread, within the
    // collection.
    g_GCSettings.wantedBackgroundRelease = 0;
    g_GCSettings.backgroundRelease = 0;
    ZkObjectBase* target = NewStruct();
    CWeakRef* weak = MakeWeakRef(target);
    Link(m_global, "weak", weak);
    Collect(0);
    EXPECT_EQ(weak->GetTarget(), nullptr);
}

} // namespace

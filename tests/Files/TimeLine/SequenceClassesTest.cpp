// Script classes of the sequence family: names and shared prototypes per
// class, accessors from the property table, the plain members that some
// classes add, and the keyframe store's plain-struct class.
#include "SequenceTestSupport.h"

#include "Files/Code/CompiledCode.h"
#include "Files/TimeLine/SequenceClasses.h"

#include <cmath>

#include <string>

namespace
{

using seqtest::SequenceObjectTest;
using seqtest::TestNode;

// The plain name "event" is not in this list: it belongs to moment keys, and the tests check that
// neither class gets the other's members.
constexpr const char* kSequenceEvents[] = {
    "event_create",     "event_destroy",  "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message",
};

// The object's own member cell, or null (looking creates nothing).
RValue* OwnMember(ZkObjectBase* object, const char* name)
{
    // A negative id is treated as an absent member, so a name that was never registered gives null
    // like one the object lacks.
    const int32_t id = objtest::FindId(name);
    return id < 0 ? nullptr : object->FindMember(id);
}

// The value is of no interest: the tests only look for the accessor's presence and where it sits.
void GetNothing(ZkObjectBase*, RValue* out, int64_t)
{
    *out = RValue_MakeReal(0.0);
}

// The tests look for the last row, so a table applied one row short would be noticed.
const ObjectPropertyRow kRows[] = {
    {"first", &GetNothing, nullptr},
    {"second", &GetNothing, nullptr},
};

class SequenceClassTest : public SequenceObjectTest
{
  protected:
    void SetUp() override
    {
        SequenceObjectTest::SetUp();
        objtest::UsePropertyModel();
    }

    void TearDown() override
    {
        // Made by the keyframe-store test among the permanent roots.
        Object_ReleasePlainStructPrototype();
        SequenceObjectTest::TearDown();
    }

    // The object comes back unheld. A test that runs a collection has to Hold it first if it is to
    // survive.
    static TestNode* NewOfClass(SequenceClass cls, const ObjectPropertyRow* rows = nullptr, int32_t rowCount = 0)
    {
        auto* object = new TestNode();
        SequenceClass_Apply(object, cls, rows, rowCount);
        return object;
    }

    // The member's number, or NaN when it is absent or not a number.
    static double NumberMember(ZkObjectBase* object, const char* name)
    {
        const RValue* cell = OwnMember(object, name);
        // NaN equals nothing, not even itself, so a missing member fails any EXPECT_EQ instead of
        // passing as some default number.
        return cell != nullptr && RValue_Kind(cell) == kRValueReal ? cell->val : std::nan("");
    }
};

TEST_F(SequenceClassTest, EveryClassGetsItsNamesAndOnePrototypeSharedByItsObjects)
{
    for (int32_t i = 0; i < kSequenceClassCount; ++i)
    {
        // The cast relies on the class values running from 0 without gaps, in the same order as
        // the name table.
        const auto cls = static_cast<SequenceClass>(i);
        const SequenceClassNames& names = kSequenceClassNames[i];
        TestNode* first = NewOfClass(cls, kRows, 2);
        // The second object shows that the prototype is made once and then reused, even though the
        // same rows are passed again.
        TestNode* second = NewOfClass(cls, kRows, 2);
        EXPECT_STREQ(first->className, names.className);
        // Stops the test here on null, because the following lines read through the prototype.
        ASSERT_NE(first->prototype, nullptr) << names.className;
        EXPECT_STREQ(first->prototype->className, names.prototypeClassName);
        EXPECT_EQ(second->prototype, first->prototype) << names.className;
        EXPECT_EQ(SequenceClass_Prototype(cls), first->prototype) << names.className;
        // The accessors sit on the prototype, not on the objects.
        EXPECT_NE(OwnMember(first->prototype, "second"), nullptr) << names.className;
        EXPECT_EQ(OwnMember(first, "second"), nullptr) << names.className;
        EXPECT_TRUE(g_pRootContainer->Contains(first->prototype)) << names.className;
    }
    // Each class has its own prototype.
    EXPECT_NE(SequenceClass_Prototype(kSequenceClassTrack), SequenceClass_Prototype(kSequenceClassRealTrack));
    // The loop above compares objects with the name table itself, so a wrong entry there would
    // pass. These two literals pin entries whose names do not simply follow the class.
    EXPECT_STREQ(kSequenceClassNames[kSequenceClassColourTrack].prototypeClassName, "SequenceColourPrototype");
    EXPECT_STREQ(kSequenceClassNames[kSequenceClassMomentEventKey].className, "SequenceKeyframeData");
}

TEST_F(SequenceClassTest, SequencesAndMomentKeysGetTheirUnboundEventMembers)
{
    TestNode* first = NewOfClass(kSequenceClassSequence);
    // The second sequence finds the prototype already made. Its event members must still be added,
    // since they belong to each object and not to the prototype.
    TestNode* second = NewOfClass(kSequenceClassSequence);
    for (TestNode* sequence : {first, second})
    {
        for (const char* name : kSequenceEvents)
            EXPECT_EQ(NumberMember(sequence, name), -1.0) << name;
        EXPECT_EQ(OwnMember(sequence, "event"), nullptr);
    }
    EXPECT_EQ(second->prototype, first->prototype);

    TestNode* moment = NewOfClass(kSequenceClassMomentEventKey);
    EXPECT_EQ(NumberMember(moment, "event"), -1.0);
    EXPECT_EQ(OwnMember(moment, "event_create"), nullptr);

    // Other classes add no members.
    TestNode* message = NewOfClass(kSequenceClassMessageEventKey);
    EXPECT_EQ(OwnMember(message, "event"), nullptr);
    EXPECT_EQ(OwnMember(message, "event_create"), nullptr);
}

TEST_F(SequenceClassTest, AKeyframeStoreIsAPlainStructByItsOwnName)
{
    auto* store = new TestNode(kObjectKindKeyframeStore);
    // Keyframe stores go through a call of their own, without a class value or property rows, and
    // share the plain struct prototype. The class name on the object therefore differs from the
    // one on its prototype.
    SequenceClass_ApplyKeyframeStore(store);
    EXPECT_STREQ(store->className, kKeyframeStoreClassName);
    ASSERT_NE(store->prototype, nullptr);
    EXPECT_STREQ(store->prototype->className, "[[Object]]");
    EXPECT_NE(OwnMember(store->prototype, "toString"), nullptr);
    EXPECT_NE(store->flags & kObjectFlagExtensible, 0u);

    auto* other = new TestNode(kObjectKindKeyframeStore);
    SequenceClass_ApplyKeyframeStore(other);
    // A second store must pick up the existing prototype, as objects of the other classes do.
    EXPECT_EQ(other->prototype, store->prototype);
}

TEST_F(SequenceClassTest, PrototypesOutliveTheirObjectsAndAreForgottenWithTheGlobalRoots)
{
    Hold("sequence", NewOfClass(kSequenceClassSequence, kRows, 2));
    // Fetched while the sequence is still held, to have a pointer to compare with after the
    // sequence is gone.
    ZkObjectBase* prototype = SequenceClass_Prototype(kSequenceClassSequence);
    LetGo("sequence");
    CollectAll();
    // The count is not reset in this test, so it relies on starting at zero.
    EXPECT_EQ(TestNode::Destroyed(), 1);
    EXPECT_TRUE(IsLive(prototype, prototype->slotIndex));
    // No object uses the prototype any more; its place in the root container keeps it alive, so
    // the next sequence can share it.
    EXPECT_EQ(SequenceClass_Prototype(kSequenceClassSequence), prototype);

    GC_ReleaseGlobalRoots();
    // Once the roots are released nothing keeps the prototype alive, so the lookup must give null
    // and not the old pointer.
    EXPECT_EQ(SequenceClass_Prototype(kSequenceClassSequence), nullptr);
}

} // namespace

// Target reads and writes as the running game has them wired: a target
// number reaches the instances of the real room, of an object and its
// children, and of the pending lists, and a failed write names the object.
#include "tests/Files/Run/InstanceCommandTestFixture.h"

#include "Files/Code/Array.h"
#include "Files/Code/Variables.h"
#include "Files/Run/Wiring.h"
#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

namespace
{
using namespace commandtest;

constexpr int32_t kUser = kUserVariableIdBase;

class WiredTargets : public CommandTest
{
  protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        Variable_FreeTables();
        Variable_InitTables(0, 0);
        Wire_VariableTargetServices();
        LoadStandard();
    }

    void TearDown() override
    {
        Variable_SetTargetServices(nullptr);
        CommandTest::TearDown();
        Variable_FreeTables();
    }

    static bool Write(int32_t target, double value)
    {
        RValue v = RValue_MakeReal(value);
        return Variable_SetOnTargets(target, kUser, kArrayWholeValueIndex, &v);
    }

    static double Read(int32_t target)
    {
        RValue out = RValue_MakeKind(kRValueUnset);
        if (!Variable_GetFromTarget(target, kUser, kArrayWholeValueIndex, &out, false, false))
            return -1.0;
        return RValue_Kind(&out) == kRValueReal ? out.val : -2.0;
    }

    static double SlotOf(CInstance* instance)
    {
        RValue* slot = instance->FindMember(kUser);
        return slot != nullptr && RValue_Kind(slot) == kRValueReal ? slot->val : -1.0;
    }
};

TEST_F(WiredTargets, AnObjectTargetReachesItsOwnAndItsChildrensInstances)
{
    CInstance* a = Make(kObjA);
    CInstance* child = Make(kObjChild);
    CInstance* b = Make(kObjB);

    EXPECT_TRUE(Write(kObjA, 5.0));
    EXPECT_EQ(SlotOf(a), 5.0);
    EXPECT_EQ(SlotOf(child), 5.0);
    EXPECT_EQ(b->FindMember(kUser), nullptr);
    EXPECT_TRUE(Write(kObjChild, 6.0));
    EXPECT_EQ(Read(kObjChild), 6.0);
    EXPECT_EQ(Read(kObjA), 5.0);
    EXPECT_EQ(Target_FindInstance(kObjB), b);
}

TEST_F(WiredTargets, AllReachesTheRoomsActiveInstancesInOrder)
{
    CInstance* a = Make(kObjA);
    CInstance* b = Make(kObjB);
    CInstance* asleep = Make(kObjB);
    asleep->Deactivate();

    EXPECT_TRUE(Write(kTargetAll, 7.0));
    EXPECT_EQ(SlotOf(a), 7.0);
    EXPECT_EQ(SlotOf(b), 7.0);
    EXPECT_EQ(asleep->FindMember(kUser), nullptr);
    RValue first = RValue_MakeReal(8.0);
    Variable_SetValue(a, kUser, kArrayWholeValueIndex, &first);
    EXPECT_EQ(Read(kTargetAll), 8.0);
}

// An instance whose object changed in this step is on the pending list, not
// yet in its new object's lists; a read of an ancestor still finds it.
TEST_F(WiredTargets, AnInstanceOnlyInAPendingListIsFoundThroughItsAncestor)
{
    CInstance* child = Make(kObjChild);
    child->objectDef->RemoveInstance(child);
    ASSERT_TRUE(InstancePendingList_Add(InstanceLoop_ObjectChangeList(), child));
    RValue v = RValue_MakeReal(9.0);
    Variable_SetValue(child, kUser, kArrayWholeValueIndex, &v);

    EXPECT_EQ(Read(kObjA), 9.0);
    EXPECT_TRUE(Write(kObjA, 10.0));
    EXPECT_EQ(SlotOf(child), 10.0);
    child->objectDef->AddInstance(child);
}

TEST_F(WiredTargets, AWriteThatFindsNoInstanceNamesTheObject)
{
    const struct
    {
        int32_t target;
        const char* error;
    } cases[] = {
        {kObjB, "Unable to find any instance for object index '1' name 'obj_b'"},
        {kMissingObject, "Unable to find any instance for object index '9' name '(null)'"},
    };
    Make(kObjA);
    for (const auto& c : cases)
        EXPECT_EQ(RuntimeErrorOf([&] { Write(c.target, 1.0); }), c.error) << c.target;
}

} // namespace

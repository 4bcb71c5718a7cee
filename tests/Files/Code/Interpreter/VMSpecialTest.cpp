// The 0xFF family: the index check, element access through references, the
// array owner, the statics flag and the undefined test.
#include "Files/Code/Array.h"
#include "Files/Code/CodeRecord.h"
#include "tests/Files/Code/Interpreter/VMEnvFixture.h"

#include <gtest/gtest.h>

namespace
{

using vmtest::ErrorOf;
using vmtest::Word;

// Type 15 in the first type field, as in the break word: no operand.
uint32_t SpecialWord(int32_t subCode)
{
    // The sub-code fills the low 16 bits: 3 gives ff0f0003 and -11 gives ff0ffff5.
    return Word(kVMOpSpecial, kVMTypeImmediate, 0, subCode);
}

// Gives each test a rooted object holding an outer array whose single element, m_slot, is the
// variable under test. The array owner and the owner token are globals, so they are set up and put
// back around each test.
class VMSpecialTest : public vmtest::VMEnvTest
{
  protected:
    void SetUp() override
    {
        VMEnvTest::SetUp();
        m_savedToken = g_ArrayOwnerToken;
        g_pArrayElementContainer = nullptr;
        // The variable that holds the arrays, kept alive as a root, is the
        // one element of an outer array, so that a reference can name it.
        m_holder = objtest::NewPlain();
        GC_AddRoot(m_holder);
        RValue outer = RValue_MakeUndefined();
        RValue_MakeRealArray(&outer, 0);
        const RValue unset = RValue_MakeUndefined();
        // Creates element 0, the slot that MakeArray fills later.
        RValue_ArrayPush(&outer, &unset);
        RValue* member = m_holder->FindOrAddMember(objtest::kFirstUserId);
        RValue_Assign(member, &outer);
        // The member has its own reference after the assignment, so the local one is let go.
        RValue_DropRef(&outer);
        m_outer = RValue_GetArray(member);
        m_slot = Array_ElementAt(m_outer, 0);
    }
    void TearDown() override
    {
        // Clears the saved copy as well.
        Run(kVMSpecialRestoreARef);
        // Has to follow the restore above, which writes the saved owner into this global.
        g_pArrayElementContainer = nullptr;
        g_ArrayOwnerToken = m_savedToken;
        GC_RemoveRoot(m_holder);
        VMEnvTest::TearDown();
    }

    void Run(int32_t subCode) { rig.Run(VM_OpPopzOrSpecial, SpecialWord(subCode)); }
    std::string ErrorOfRun(int32_t subCode)
    {
        return ErrorOf([&] { Run(subCode); });
    }

    // The holder's slot becomes an array of the reals given.
    void MakeArray(std::initializer_list<double> reals)
    {
        RValue array = RValue_MakeUndefined();
        RValue_MakeRealArray(&array, 0);
        for (double real : reals)
        {
            const RValue element = RValue_MakeReal(real);
            RValue_ArrayPush(&array, &element);
        }
        RValue_Assign(m_slot, &array);
        // Leaves the slot as the only holder, which the check for a sharing count of 1 relies on.
        RValue_DropRef(&array);
    }
    // Looked up on each call, because MakeArray puts a new array into the slot.
    RefDynamicArrayOfRValue* Array() const { return RValue_GetArray(m_slot); }
    // A reference as "pushac" leaves it: to an element of the current array
    // owner.
    void PushReference(RValue* slot)
    {
        // A pointer counts as a reference only while the owner is the array that contains the
        // element, and m_slot is element 0 of m_outer.
        g_pArrayElementContainer = m_outer;
        rig.PushValue(RValue_MakePtr(slot));
    }

    ZkObjectBase* m_holder = nullptr;
    RefDynamicArrayOfRValue* m_outer = nullptr;
    // Points into the storage of m_outer, so it stays good only while that array is not resized;
    // the tests grow the inner array instead.
    RValue* m_slot = nullptr;
    int64_t m_savedToken = 0;
};

TEST_F(VMSpecialTest, CheckIndexKeepsTheIndexAndRefusesTheLimit)
{
    const struct
    {
        int32_t index;
        const char* error;
    } cases[] = {
        {0, "<none>"},
        {31999, "<none>"},
        {32000, "Array index must be < 32000"},
        {-1, "Array index must be positive"},
    };
    for (const auto& c : cases)
    {
        rig.Push<int32_t>(c.index);
        EXPECT_EQ(ErrorOfRun(kVMSpecialChkIndex), c.error) << c.index;
        EXPECT_EQ(rig.Depth(), 4);
        EXPECT_EQ(rig.Top<int32_t>(), c.index);
        // The index is still on the stack after an error too, so it is popped by hand in either
        // case.
        rig.sp += 4;
    }
}

TEST_F(VMSpecialTest, PushElementReadsThroughAReferenceOrAnArrayValue)
{
    MakeArray({10, 20, 30});
    PushReference(m_slot);
    rig.Push<int32_t>(1);
    Run(kVMSpecialPushAF);
    // The reference and the 4-byte index are gone, and one 16-byte value has taken their place.
    EXPECT_EQ(rig.Depth(), 16);
    EXPECT_EQ(rig.TopValue().val, 20);
    rig.sp += 16;

    RValue value;
    // The copy is a second reference to the array; the handler consumes the pushed value, which
    // brings the count back to 1.
    RValue_CopyFresh(&value, m_slot);
    rig.PushValue(value);
    rig.Push<int32_t>(2);
    Run(kVMSpecialPushAF);
    EXPECT_EQ(rig.TopValue().val, 30);
    EXPECT_EQ(Array()->sharingCount, 1) << "the array value's reference is let go";
    rig.sp += 16;

    PushReference(m_slot);
    rig.Push<int32_t>(5);
    EXPECT_EQ(ErrorOfRun(kVMSpecialPushAF), "Variable Index [5] out of range [3]");
}

TEST_F(VMSpecialTest, PushChildGrowsTheArrayWithANewArrayElement)
{
    MakeArray({1});
    PushReference(m_slot);
    // Index 3 in an array of length 1 makes the length 4.
    rig.Push<int32_t>(3);
    Run(kVMSpecialPushAC);
    ASSERT_EQ(Array_Length(Array()), 4);
    RValue* element = Array_ElementAt(Array(), 3);
    EXPECT_NE(RValue_GetArray(element), nullptr) << "the new element is an array";
    EXPECT_EQ(Array_Length(RValue_GetArray(element)), 0);
    EXPECT_EQ(rig.Depth(), 16);
    const RValue top = rig.TopValue();
    EXPECT_EQ(RValue_Kind(&top), kRValuePtr);
    EXPECT_EQ(top.ptr, element);
    // The owner has moved from the outer array to this one, so the pushed pointer is accepted as a
    // reference by the next instruction.
    EXPECT_EQ(g_pArrayElementContainer, Array());
    EXPECT_EQ(Array_ElementAt(Array(), 0)->val, 1) << "elements before the index stay";
}

TEST_F(VMSpecialTest, PushChildRefusesWhatIsNotAnArray)
{
    *m_slot = RValue_MakeReal(4);
    // The reference itself is good here; what it names holds a real.
    PushReference(m_slot);
    rig.Push<int32_t>(0);
    EXPECT_EQ(ErrorOfRun(kVMSpecialPushAC), "variable is not an array");
    // Drops whatever the failed instruction left, so the next case starts from an empty stack.
    rig.sp += rig.Depth();

    MakeArray({1});
    PushReference(m_slot);
    rig.Push<int32_t>(-1);
    EXPECT_EQ(ErrorOfRun(kVMSpecialPushAC), "Variable Index [-1] out of range [1]");
}

// a[2][1] = 7 as a compiler emits it: the value, the reference to a, the
// index 2 made a child array, then the store at 1.
TEST_F(VMSpecialTest, NestedStoreThroughPushChildAndPopElement)
{
    MakeArray({});
    rig.PushValue(RValue_MakeReal(7));
    PushReference(m_slot);
    // Index 2 grows the empty array to 3 elements and leaves a reference to the new child. The
    // store at 1 then grows the child to 2 elements and consumes the value, the reference and the
    // index.
    rig.Push<int32_t>(2);
    Run(kVMSpecialPushAC);
    rig.Push<int32_t>(1);
    Run(kVMSpecialPopAF);
    EXPECT_EQ(rig.Depth(), 0);
    ASSERT_EQ(Array_Length(Array()), 3);
    RefDynamicArrayOfRValue* inner = RValue_GetArray(Array_ElementAt(Array(), 2));
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(Array_Length(inner), 2);
    EXPECT_EQ(Array_ElementAt(inner, 1)->val, 7);
    EXPECT_EQ(g_pArrayElementContainer, nullptr) << "the store clears the owner";
}

TEST_F(VMSpecialTest, PopElementNeedsAReference)
{
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, "dropped");
    rig.PushValue(text);
    // A real stands where the reference belongs, between the value to store and the index.
    rig.PushValue(RValue_MakeReal(3));
    rig.Push<int32_t>(0);
    EXPECT_EQ(ErrorOfRun(kVMSpecialPopAF), "Array setup incorrect");
    // The popped string is released: ASan reports a leak otherwise.
}

// A pointer value that "pushac" did not make (a script can turn any number
// into a pointer) is no reference: nothing is read or written through it.
TEST_F(VMSpecialTest, PointersThatNameNoElementAreNoReferences)
{
    MakeArray({1, 2});
    RValue victim = RValue_MakeReal(5);
    const RValue forged[] = {
        RValue_MakePtr(&victim),                                                     // outside every array
        RValue_MakePtr(m_slot),                                                      // no current array owner
        RValue_MakePtr(reinterpret_cast<uint8_t*>(Array_ElementAt(Array(), 0)) + 4), // inside, between elements
    };
    for (size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        // The third pointer lies within the storage of the current owner but 4 bytes into an
        // element, so a range check alone would let it through. The first two are tried with no
        // owner set.
        g_pArrayElementContainer = k == 2 ? Array() : nullptr;
        rig.PushValue(RValue_MakeReal(9));
        rig.PushValue(forged[k]);
        rig.Push<int32_t>(0);
        EXPECT_EQ(ErrorOfRun(kVMSpecialPopAF), "Array setup incorrect");
        rig.sp += rig.Depth();

        // Set again because a store can clear the owner.
        g_pArrayElementContainer = k == 2 ? Array() : nullptr;
        rig.PushValue(forged[k]);
        rig.Push<int32_t>(0);
        EXPECT_EQ(ErrorOfRun(kVMSpecialPushAC), "variable is not an array");
        rig.sp += rig.Depth();
    }
    EXPECT_EQ(victim.val, 5);
    ASSERT_EQ(Array_Length(Array()), 2);
    EXPECT_EQ(Array_ElementAt(Array(), 0)->val, 1);
    EXPECT_EQ(Array_ElementAt(Array(), 1)->val, 2);
}

TEST_F(VMSpecialTest, OwnerTokenAndSavedArrayOwner)
{
    rig.Push<int32_t>(77);
    Run(kVMSpecialSetOwner);
    EXPECT_EQ(g_ArrayOwnerToken, 77);
    EXPECT_EQ(rig.Depth(), 0);

    MakeArray({1});
    g_pArrayElementContainer = Array();
    Run(kVMSpecialSaveARef);
    // Cleared by hand, so that the array seen after the restore can only come from the saved copy.
    g_pArrayElementContainer = nullptr;
    Run(kVMSpecialRestoreARef);
    EXPECT_EQ(g_pArrayElementContainer, Array());
    Run(kVMSpecialRestoreARef);
    EXPECT_EQ(g_pArrayElementContainer, nullptr) << "restoring clears the saved copy";
}

TEST_F(VMSpecialTest, StaticsFlagOfTheRunningUnit)
{
    Run(kVMSpecialIsStaticOk);
    EXPECT_EQ(rig.Top<int32_t>(), 0) << "no unit";
    rig.sp += 4;

    CCode code(0);
    // The flag belongs to the unit in the state, so a unit without its statics marked answers 0,
    // just as no unit does.
    rig.state.code = &code;
    Run(kVMSpecialIsStaticOk);
    EXPECT_EQ(rig.Top<int32_t>(), 0);
    rig.sp += 4;
    ZkObjectBase* statics = code.GetStaticStruct();
    ASSERT_NE(statics, nullptr);
    // Keeps the struct alive across the instructions that follow.
    GC_AddRoot(statics);
    Run(kVMSpecialSetStatic);
    EXPECT_EQ(rig.Depth(), 0);
    Run(kVMSpecialIsStaticOk);
    EXPECT_EQ(rig.Top<int32_t>(), 1);
    // The flag is stored as a member of the static struct with the real value 1, which is what the
    // test instruction reports as 1.
    RValue* flag = statics->FindMember(99999);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->val, 1);
    GC_RemoveRoot(statics);
    // The unit is a local and the rig outlives it, so the pointer is taken out of the state.
    rig.state.code = nullptr;
}

TEST_F(VMSpecialTest, UndefinedTestKeepsTheValue)
{
    struct Case
    {
        const char* name;
        RValue value;
        int32_t expected;
    };
    // Supplies an address that is not null.
    int32_t target = 0;
    const Case cases[] = {
        {"undefined", RValue_MakeUndefined(), 1},
        {"null reference", RValue_MakePtr(nullptr), 1},
        {"null object", RValue_MakeKind(kRValueObject), 1},
        {"reference", RValue_MakePtr(&target), 0},
        {"real", RValue_MakeReal(0), 0},
        {"null value", RValue_MakeKind(kRValueNull), 0},
    };
    for (const auto& c : cases)
    {
        rig.PushValue(c.value);
        Run(kVMSpecialIsNullish);
        EXPECT_EQ(rig.Top<int32_t>(), c.expected) << c.name;
        // The 16-byte value stays, with the 4-byte answer on top of it.
        EXPECT_EQ(rig.Depth(), 20) << c.name;
        rig.sp += 20;
    }
}

TEST_F(VMSpecialTest, OtherSubCodesAreUnhandledBreaks)
{
    // The plain break word has sub-code 0 and is reported whole, as the other unhandled words are.
    EXPECT_EQ(ErrorOf([&] { rig.Run(VM_OpPopzOrSpecial, kVMBreakWord); }), "Unhandled break instruction ffff0000");
    EXPECT_EQ(ErrorOfRun(-11), "Unhandled break instruction ff0ffff5");
    EXPECT_EQ(ErrorOfRun(3), "Unhandled break instruction ff0f0003");
}

} // namespace

// "push" of variables by every instance code, the stack order of index and
// instance, and the reports of variables that cannot be read.
#include "tests/Files/Code/Interpreter/VMVarsFixture.h"

#include <initializer_list>

namespace
{

using namespace vmvars;
using vmtest::VarRef;
using vmtest::Word;

// The index that stands for the whole variable and not an element. It also appears as the second
// number in the error texts, after the variable id.
constexpr int32_t kNone = kArrayWholeValueIndex;

// Gives each scope its own number: self's score is 1, other's is 2, globals 1 and 3 hold 5 and 13,
// and local slot 1 holds 11. A read from the wrong place therefore shows up as a wrong value. The
// other local slots stay unset, which the fallback cases rely on.
class VMPushVariableTest : public VMVarsTest
{
  protected:
    void SetUp() override
    {
        // The base set-up comes first, because the values below are stored in the instances it
        // provides.
        VMVarsTest::SetUp();
        Set(m_player, kVarScore, 1.0);
        Set(m_other, kVarScore, 2.0);
        *Global(1) = Real(5.0);
        *Global(3) = Real(13.0);
        m_locals = UseLocals(4);
        m_locals->slots[1] = Real(11.0);
    }

    ZkObjectBase* m_locals = nullptr;
};

struct ScopeCase
{
    const char* name;
    int32_t scope;
    int32_t id;
    double expected;
};

// Local slots follow the variable ids: score is 100000 and uses slot 0, lives is 100001 and uses
// slot 1. So "local or self" finds 11 for lives, but for score it meets an unset slot and goes on
// to self, giving 1. The depth check shows that these scopes take nothing from the stack.
TEST_F(VMPushVariableTest, EachInstanceCodeReadsItsScope)
{
    const ScopeCase cases[] = {
        {"self", kVMScopeSelf, kVarScore, 1.0},
        {"other", kVMScopeOther, kVarScore, 2.0},
        {"object index: its first instance", kObjectPlayer, kVarScore, 1.0},
        {"all: the first room instance", kVMScopeAll, kVarScore, 1.0},
        {"global", kVMScopeGlobal, 1, 5.0},
        {"built-in row of an instance", kVMScopeBuiltin, kRowX, 42.0},
        {"built-in row of the game", kVMScopeBuiltin, kRowGameWide, 7.0},
        {"built-in scope, user id: self", kVMScopeBuiltin, kVarScore, 1.0},
        {"local", kVMScopeLocal, kVarLives, 11.0},
        {"local or self: the local", kVMScopeLocalOrSelf, kVarLives, 11.0},
        {"local or self: self when the local is unset", kVMScopeLocalOrSelf, kVarScore, 1.0},
        {"scope chain", kVMScopeChain, 3, 13.0},
    };
    for (const ScopeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RValue value = PushVariable(c.scope, c.id);
        EXPECT_EQ(RValue_Kind(&value), kRValueReal);
        EXPECT_EQ(value.val, c.expected);
        EXPECT_EQ(rig.Depth(), 0);
    }
}

// The field holds the instance id less a fixed amount, and the bit in the operand tells the
// handler to add it back. Without the bit the reduced number would be taken as the instance code
// itself.
TEST_F(VMPushVariableTest, InstanceIdsTakeTheScopeAddBit)
{
    const uint32_t ref = VarRef(kVarScore) | kVMVarScopeAddBit;
    const RValue value = RunForValue(VM_OpPush, Word(kVMOpPush, kVMTypeVariable, 0, kOtherId - kVMVarScopeAdd), {ref});
    EXPECT_EQ(value.val, 2.0);
}

// The instance is pushed before the index, so the handler pops the index first. Here index 1 of
// other's table {10, 20, 30} gives 20, and both slots are gone afterwards. Popping in the opposite
// order would use the scope code as an index.
TEST_F(VMPushVariableTest, IndexAndInstanceComeFromTheStackIndexFirst)
{
    HeldValue table;
    MakeArray(&table.value, {10.0, 20.0, 30.0});
    Variable_SetValue(m_other, kVarTable, kNone, &table.value);
    rig.Push(int32_t(kVMScopeOther)); // instance, below
    rig.Push(int32_t(1));             // index, on top
    const RValue element = RunForValue(VM_OpPush, Word(kVMOpPush, kVMTypeVariable), {VarRef(kVarTable, false, false)});
    EXPECT_EQ(element.val, 20.0);
    EXPECT_EQ(rig.Depth(), 0);

    // "pushv" takes its instance from the field and pops nothing.
    rig.Push(int32_t(12345));
    // Reading from "nothing" is an error, and this test is only about the stack, so the report is
    // suppressed.
    Error_SetSuppressed(true);
    const RValue nothing = RunForValue(VM_OpPush, Word(kVMOpPushv, 0, 0, kVMScopeNothing));
    Error_SetSuppressed(false);
    Error_SetRaised(false);
    EXPECT_EQ(RValue_Kind(&nothing), kRValueUndefined);
    EXPECT_EQ(rig.Top<int32_t>(), 12345);
}

// The index plays two parts. With a numbered argument it selects an element, so index 1 of
// argument1 {7, 8} is 8. With the plain "argument" array it selects the argument itself, so index
// 0 gives 100.
TEST_F(VMPushVariableTest, ArgumentVariablesReadTheScriptArguments)
{
    RValue* arguments = UseArguments(2);
    arguments[0] = Real(100.0);
    MakeArray(&arguments[1], {7.0, 8.0});
    struct Case
    {
        const char* name;
        int32_t id;
        int32_t index;
        double expected;
    } cases[] = {
        {"argument0", kRowArgument0, kNone, 100.0},
        {"argument1 element", kRowArgument0 + 1, 1, 8.0},
        {"argument[0]", kRowArgument, 0, 100.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The index is pushed even for the whole-value row. There the operand says that no index
        // is present, so the handler must leave it alone, and the test removes it below.
        rig.Push(c.index);
        const RValue value = RunForValue(VM_OpPush, Word(kVMOpPush, kVMTypeVariable, 0, kVMScopeArgument),
                                         {VarRef(c.id, true, c.index == kNone)});
        EXPECT_EQ(value.val, c.expected);
        if (c.index == kNone)
            rig.sp += sizeof(int32_t);
        EXPECT_EQ(rig.Depth(), 0);
    }
    // "argument[1]" is the whole second argument.
    rig.Push(int32_t(1));
    const RValue whole = RunForValue(VM_OpPush, Word(kVMOpPush, kVMTypeVariable, 0, kVMScopeArgument),
                                     {VarRef(kRowArgument, true, false)});
    EXPECT_EQ(RValue_Kind(&whole), kRValueArray);
}

// A pointee that counts its deletions.
struct CountedPointee : IOwnedPointee
{
    // The counter belongs to the caller and has to outlive the object, as the destructor writes to
    // it.
    explicit CountedPointee(int* deleted) : m_deleted(deleted) {}
    ~CountedPointee() override { ++*m_deleted; }
    int* m_deleted;
};

// Kind, flags and payload are compared separately, because a copy that rebuilt the value from its
// kind alone would lose the extra bits set here. The int64 lies above the 32-bit range to catch
// truncation.
TEST_F(VMPushVariableTest, ArgumentReadsCopyTheWholeValueOfEachKind)
{
    RValue* arguments = UseArguments(6);
    arguments[0] = RValue_MakeInt32(-7);
    arguments[1] = RValue_MakeInt64(int64_t(1) << 40);
    arguments[2] = RValue_MakeBool(true);
    arguments[2].flags = 0x20;
    arguments[3] = Real(2.5);
    arguments[3].kind |= 0x1000000; // bits above the kind travel with the value
    arguments[4] = RValue_MakeUndefined();
    int deleted = 0;
    arguments[5] = RValue_MakePtr(new CountedPointee(&deleted));
    arguments[5].flags = kRValueFlagOwnedPointee;
    for (int32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const RValue value = PushVariable(kVMScopeArgument, kRowArgument0 + i);
        EXPECT_EQ(value.kind, arguments[i].kind);
        EXPECT_EQ(value.flags, arguments[i].flags);
        // An undefined value has no meaningful payload, so only its kind and flags are compared.
        if (RValue_Kind(&value) != kRValueUndefined)
        {
            EXPECT_EQ(value.v64, arguments[i].v64);
        }
        EXPECT_EQ(rig.Depth(), 0);
    }
    // A copy of an owning pointer refers to the pointee without owning it.
    const RValue pointer = PushVariable(kVMScopeArgument, kRowArgument0 + 5);
    EXPECT_EQ(pointer.ptr, arguments[5].ptr);
    EXPECT_EQ(pointer.flags & kRValueFlagOwnedPointee, 0u);
    // Releasing the pushed copy must not delete the pointee. The argument remains the only owner,
    // and dropping it below deletes the object exactly once.
    ReleaseHeld();
    EXPECT_EQ(deleted, 0);
    RValue_DropRef(&arguments[5]);
    EXPECT_EQ(deleted, 1);
    // The pointee is gone, so the argument is overwritten before later cleanup can drop the same
    // pointer again.
    arguments[5] = RValue_MakeUndefined();
}

// The index error and the no-instance mark are globals that an earlier failed read can leave set.
// Both are filled with stale values here, and a successful argument read has to clear them;
// otherwise a later report could describe the wrong failure.
TEST_F(VMPushVariableTest, ArgumentReadsResetTheIndexErrorAndReportUnsetArguments)
{
    RValue* arguments = UseArguments(2);
    arguments[0] = Real(3.0);
    arguments[1] = RValue_MakeKind(kRValueUnset);
    // A failed element read earlier leaves its record; a good read clears it.
    g_ArrayIndexError = ArrayIndexError{1, 9, 0, 2, -1};
    g_VariableNoInstance = true;
    EXPECT_EQ(PushVariable(kVMScopeArgument, kRowArgument0).val, 3.0);
    EXPECT_EQ(g_ArrayIndexError.flag, 0);
    EXPECT_FALSE(g_VariableNoInstance);
    EXPECT_EQ(ErrorOf([&] { PushVariable(kVMScopeArgument, kRowArgument0 + 1); }),
              "Variable <unknown_object>.argument1(" + std::to_string(kRowArgument0 + 1) + ", " +
                  std::to_string(kNone) + ") not set before reading it.");
}

struct ErrorCase
{
    const char* name;
    int32_t scope;
    int32_t id;
    std::string expected;
};

std::string Index(int32_t index)
{
    return std::to_string(index);
}

// The wording depends on how the read failed. A cell that exists but was never assigned is "not
// set", while a variable missing altogether is an execution error. For self the latter prints the
// object index 3 and not the scope code -1.
TEST_F(VMPushVariableTest, UnreadableVariablesReportWhatWentWrong)
{
    // Creates the cell without a value. Without this line, lives would be missing on other and the
    // first row would get the other kind of message.
    m_other->FindOrAddMember(kVarLives); // a cell that was never assigned
    HeldValue table;
    MakeArray(&table.value, {1.0});
    Variable_SetValue(m_player, kVarTable, kNone, &table.value);
    // One argument only, so argument2 lies beyond the count.
    UseArguments(1);
    const ErrorCase cases[] = {
        {"a cell never assigned", kVMScopeOther, kVarLives,
         "Variable obj_player.lives(100001, " + Index(kNone) + ") not set before reading it."},
        {"no such variable on self shows self's object", kVMScopeSelf, kVarLives,
         "Push :: Execution Error - Variable Get 3.lives(100001, " + Index(kNone) + ")"},
        {"an object without instances", kObjectEmpty, kVarScore,
         "Unable to find any instance for object index '4' name 'obj_empty'"},
        {"noone", kVMScopeNoone, kVarScore, "Unable to find any instance for object index '-4' name '(null)'"},
        {"nothing", kVMScopeNothing, kVarScore,
         "Variable <unknown_object>.score(100000, " + Index(kNone) + ") not set before reading it."},
        {"an argument beyond the count", kVMScopeArgument, kRowArgument0 + 2,
         "Push :: Execution Error - Variable Get -15.argument2(6, " + Index(kNone) + ")"},
        {"an instance built-in under the argument scope", kVMScopeArgument, kRowFixed,
         "Variable <unknown_object>.fixed(1, " + Index(kNone) + ") not set before reading it."},
        {"an unknown instance code", -17, kVarScore,
         "Push :: Execution Error - Variable Get -17.score(100000, " + Index(kNone) + ")"},
    };
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { PushVariable(c.scope, c.id); }), c.expected);
        // Puts the stack pointer back at its empty position, since a failed push may have stopped
        // with operands or a result slot still in place.
        rig.sp = rig.state.stackBlock + kVMStackInitialSize - kVMStackTopGap;
    }
    // An element past the end names the index and the length.
    rig.Push(int32_t(5));
    EXPECT_EQ(ErrorOf(
                  [&] {
                      rig.Run(VM_OpPush, Word(kVMOpPush, kVMTypeVariable, 0, kVMScopeSelf),
                              {VarRef(kVarTable, true, false)});
                  }),
              "Push :: Execution Error - Variable Index [5] out of range [1] - -1.table(100002,5)");
}

// The target itself comes from the stack, as a number, an int64 or an object value, and all three
// must lead to the same instance. With a key the order is key first, target on top. An array
// target then ignores the variable id: key 1 of {4, 5} gives 5, although the operand names score.
TEST_F(VMPushVariableTest, StackTargetsReadInstancesObjectsAndArrays)
{
    struct Case
    {
        const char* name;
        RValue target;
    } cases[] = {
        {"an instance id as a number", RValue_MakeReal(kOtherId)},
        {"an instance id as an int64", RValue_MakeInt64(kOtherId)},
        {"an instance as an object value", RValue_MakeKind(kRValueObject)},
    };
    // RValue_MakeKind sets only the kind, so the instance is filled in afterwards.
    cases[2].target.ptr = m_other;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        rig.PushValue(c.target);
        EXPECT_EQ(PushVariable(kVMScopeStackTarget, kVarScore).val, 2.0);
        EXPECT_EQ(rig.Depth(), 0);
    }
    // -10: an array target takes the key as an element index.
    RValue array;
    MakeArray(&array, {4.0, 5.0});
    rig.PushValue(Real(1.0)); // key, below
    rig.PushValue(array);     // target, on top
    EXPECT_EQ(PushVariable(kVMScopeStackTargetKey, kVarScore).val, 5.0);
    EXPECT_EQ(rig.Depth(), 0);
    // A pointer value is no object: never dereferenced, reported.
    rig.PushValue(Real(0.0));
    rig.PushValue(RValue_MakePtr(m_other));
    EXPECT_EQ(ErrorOf([&] { PushVariable(kVMScopeStackTargetKey, kVarScore); }),
              "Variable <unknown_object>.score(100000, " + Index(kNone) + ") cannot be resolved.");
    rig.sp = rig.state.stackBlock + kVMStackInitialSize - kVMStackTopGap;
    // A number names nothing: reported, the slot reads undefined.
    rig.PushValue(Real(999999.0));
    EXPECT_EQ(ErrorOf([&] { PushVariable(kVMScopeStackTarget, kVarScore); }),
              "Unable to find instance for object index 999999");
}

// The same bad target is read twice, first with the switch off, where it must be reported, then
// with it on, where it must quietly give undefined.
TEST_F(VMPushVariableTest, BadTargetsReportUnlessBadReferencesAreIgnored)
{
    struct Case
    {
        const char* name;
        int32_t scope;
        uint32_t kind;
    } cases[] = {
        {"-9 undefined", kVMScopeStackTarget, kRValueUndefined},
        {"-9 unset", kVMScopeStackTarget, kRValueUnset},
        {"-10 undefined", kVMScopeStackTargetKey, kRValueUndefined},
    };
    const std::string expected = "Variable <unknown_object>.score(100000, " + Index(kNone) + ") cannot be resolved.";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Builds the operands anew for each attempt, because a push uses them up. The keyed form
        // needs its key below the target.
        auto push = [&]
        {
            if (c.scope == kVMScopeStackTargetKey)
                rig.PushValue(Real(0.0));
            rig.PushValue(RValue_MakeKind(c.kind));
            return PushVariable(c.scope, kVarScore);
        };
        // Set again for each row, since the row before left the switch on.
        g_DebugSwitches.ignoreBadReferences = false;
        const std::string error = ErrorOf([&] { push(); });
        // Searches for the text instead of comparing the whole message, so more text around it is
        // accepted.
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        rig.sp = rig.state.stackBlock + kVMStackInitialSize - kVMStackTopGap;
        g_DebugSwitches.ignoreBadReferences = true;
        // Starts as a number, so that finding undefined afterwards proves the push delivered it.
        RValue value = RValue_MakeReal(1.0);
        EXPECT_EQ(ErrorOf([&] { value = push(); }), "<no error>");
        EXPECT_EQ(RValue_Kind(&value), kRValueUndefined);
        EXPECT_EQ(rig.Depth(), 0);
    }
}

// The inner locals are asked first and their prototype after them. Slot 2 is unset inside, so
// table comes from the outer locals as 12. Slot 1 is set in both, and the inner 11 has to hide the
// outer -1.
TEST_F(VMPushVariableTest, LocalsChainReadsTheFirstLocalsHoldingTheSlot)
{
    ZkObjectBase* outer = VM_NewLocals(4);
    // At this point only a C++ variable refers to the new object, so it is made a root to keep the
    // collector from freeing it.
    GC_AddRoot(outer);
    outer->slots[2] = Real(12.0);
    outer->slots[1] = Real(-1.0);
    m_locals->prototype = outer;
    EXPECT_EQ(PushVariable(kVMScopeLocalsChain, kVarTable).val, 12.0);
    // The inner locals hold "lives": they answer first.
    EXPECT_EQ(PushVariable(kVMScopeLocalsChain, kVarLives).val, 11.0);
    // The link is removed before the root, so the inner locals never point at an object that may
    // be collected.
    m_locals->prototype = nullptr;
    GC_RemoveRoot(outer);
}

// This read prepares a nested element write, so it changes its source. The local held the number
// 11 and becomes an array of length 1 for index 0. On self the variable did not exist; it is
// created and grown to length 3, so that index 2 is valid.
TEST_F(VMPushVariableTest, ALocalReadForAnElementWriteBecomesAnArray)
{
    // Bit 28: the slot is made an array before the read.
    rig.Push(int32_t(0));
    const uint32_t ref = VarRef(kVarLives, true, false) | kVMVarArrayVariantBit;
    const RValue value = RunForValue(VM_OpPush, Word(kVMOpPush, kVMTypeVariable, 0, kVMScopeLocal), {ref});
    ASSERT_EQ(RValue_Kind(&m_locals->slots[1]), kRValueArray);
    EXPECT_EQ(Array_Length(RValue_GetArray(&m_locals->slots[1])), 1);
    EXPECT_NE(RValue_Kind(&value), kRValueUnset);
    // The same on self: the variable is made and grown to the index.
    rig.Push(int32_t(2));
    RunForValue(VM_OpPush, Word(kVMOpPush, kVMTypeVariable, 0, kVMScopeSelf), {ref});
    // Looks the cell up directly, as another push would not show whether the first one created it.
    RValue* made = Variable_FindCell(m_player, kVarLives);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(RValue_Kind(made), kRValueArray);
    EXPECT_EQ(Array_Length(RValue_GetArray(made)), 3);
}

} // namespace

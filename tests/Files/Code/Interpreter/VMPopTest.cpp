// "pop" and "popv": value types, destinations by instance code, the reports,
// the stack rearrangement and the delete and clearing forms.
#include "Files/Code/ObjectMembers.h"
#include "tests/Files/Code/Interpreter/VMVarsFixture.h"

#include <cstring>
#include <initializer_list>

namespace
{

using namespace vmvars;
using vmtest::VarRef;
using vmtest::Word;

// The index that stands for the variable as a whole. It is passed to Variable_SetValue, marks the
// whole-slot case of the fast store test, and is printed as a number in the "cannot be resolved"
// messages.
constexpr int32_t kNone = kArrayWholeValueIndex;
// Offset from the stack block of an empty stack's pointer. The stack grows down from here, so
// Depth() is 0 at this position.
const int32_t kTopOfStack = kVMStackInitialSize - kVMStackTopGap;

// The tests share one pattern: push the operands, run the handler on a word, then look at the
// destination and at the depth left. In the word, the first type picks the form of pop or the kind
// of destination, the second type says what is on the stack, and the low 16 bits hold the instance
// code or, when rearranging, two counts.
class VMPopTest : public VMVarsTest
{
  protected:
    // Only moves the pointer and releases nothing. A test that leaves a counted value on the stack
    // must drop its reference itself before calling this.
    void ResetStack() { rig.sp = rig.state.stackBlock + kTopOfStack; }

    // The value of self's variable, or unset when it has no cell.
    RValue SelfVariable(int32_t id) const
    {
        // RValue is an aggregate, so this returns a plain copy that takes no reference. A string
        // in it is valid only while the variable still holds it, and the caller must not drop it.
        const RValue* cell = Variable_FindCell(m_player, id);
        return cell != nullptr ? *cell : RValue_MakeKind(kRValueUnset);
    }
};

TEST_F(VMPopTest, TheSecondTypeDecidesTheStoredValue)
{
    RValue text;
    RValue_InitString(&text, "kept");
    // The single reference made here goes to the string slot, then to the variable. That is why
    // `text` is not dropped at the end. The live count is taken before any handle exists, so it
    // must come back to the same number.
    SharedString* record = text.pString;
    const int32_t live = VM_StringSlot_LiveCount();
    struct Case
    {
        const char* name;
        uint32_t type;
        std::function<void()> push;
        uint32_t kind;
        double number;
    } cases[] = {
        {"real", kVMTypeDouble, [&] { rig.Push(2.5); }, kRValueReal, 2.5},
        {"int becomes a real", kVMTypeInt, [&] { rig.Push(int32_t(-4)); }, kRValueReal, -4.0},
        {"long stays an int64", kVMTypeLong, [&] { rig.Push(int64_t(1) << 40); }, kRValueInt64, 0.0},
        {"bool", kVMTypeBool, [&] { rig.Push(int32_t(1)); }, kRValueBool, 1.0},
        {"value", kVMTypeVariable, [&] { rig.PushValue(RValue_MakeReal(8.0)); }, kRValueReal, 8.0},
        {"string slot", kVMTypeString, [&] { rig.Push(VM_StringSlot_Put(record)); }, kRValueString, 0.0},
    };
    // The string case runs last, so self's variable still holds the record when its reference
    // count is read after the loop.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.push();
        rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, c.type, kVMScopeSelf), {VarRef(kVarScore)});
        EXPECT_EQ(rig.Depth(), 0);
        const RValue stored = SelfVariable(kVarScore);
        ASSERT_EQ(RValue_Kind(&stored), c.kind);
        // Each kind is read through its own member: an int64 has no meaning as `val`. The string
        // is compared by pointer, which shows that the record itself was stored and not a copy of
        // its text.
        if (c.kind == kRValueInt64)
            EXPECT_EQ(stored.v64, int64_t(1) << 40);
        else if (c.kind == kRValueString)
            EXPECT_EQ(stored.pString, record);
        else
            EXPECT_EQ(stored.val, c.number);
    }
    // The slot's reference moved into the variable; the handle is free again.
    EXPECT_EQ(VM_StringSlot_LiveCount(), live);
    EXPECT_EQ(record->m_RefCount.load(), 1);
}

TEST_F(VMPopTest, AValueBeforeItsReferenceIsPoppedFirst)
{
    rig.Push(int32_t(kVMScopeOther)); // instance, deepest
    rig.Push(int64_t(-3));            // value, on top
    // The int as first type says that the value lies above its reference. The first flag of VarRef
    // is false, so the instance comes from the stack and not from the word. The pop takes the
    // 8-byte long, then the 4-byte code, and must leave depth 0.
    rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeInt, kVMTypeLong), {VarRef(kVarScore, false, true)});
    EXPECT_EQ(rig.Depth(), 0);
    const RValue* stored = Variable_FindCell(m_other, kVarScore);
    ASSERT_NE(stored, nullptr);
    // A long popped for an int destination is a real.
    EXPECT_EQ(RValue_Kind(stored), kRValueReal);
    EXPECT_EQ(stored->val, -3.0);
}

TEST_F(VMPopTest, EachInstanceCodeWritesItsScope)
{
    ZkObjectBase* locals = UseLocals(4);
    RValue* arguments = UseArguments(1);
    GlobalFlags_Resize(kVarCount);
    // The flag byte is indexed from kUserVariableIdBase. It sends the local-or-self case for
    // kVarTable to the globals, while kVarLives, which has no flag, goes to self. A write by
    // object index still reaches the instances despite the flag.
    g_GlobalFlags.bytes[kVarTable - kUserVariableIdBase] = 1; // "table" is a global
    struct Case
    {
        const char* name;
        int32_t scope;
        int32_t id;
        // A function and not a pointer, because an instance's cell may not exist until the pop has
        // written it. It is called only after the run.
        std::function<const RValue*()> cell;
    } cases[] = {
        {"self", kVMScopeSelf, kVarScore, [&] { return Variable_FindCell(m_player, kVarScore); }},
        {"other", kVMScopeOther, kVarLives, [&] { return Variable_FindCell(m_other, kVarLives); }},
        {"object index: every instance", kObjectPlayer, kVarTable,
         [&]
         {
             // Two instances must have changed but the loop checks one cell. The player's is
             // therefore checked here, and the other's is returned only if the player already
             // holds 6.0.
             const RValue* mine = Variable_FindCell(m_player, kVarTable);
             return mine != nullptr && mine->val == 6.0 ? Variable_FindCell(m_other, kVarTable) : nullptr;
         }},
        {"global", kVMScopeGlobal, 2, [&] { return Global(2); }},
        {"local", kVMScopeLocal, kVarLives, [&] { return &locals->slots[1]; }},
        {"local or self: a global id", kVMScopeLocalOrSelf, kVarTable, [&] { return Global(kVarTable); }},
        {"local or self: self", kVMScopeLocalOrSelf, kVarLives, [&] { return Variable_FindCell(m_player, kVarLives); }},
        {"scope chain", kVMScopeChain, 3, [&] { return Global(3); }},
        {"argument0", kVMScopeArgument, kRowArgument0, [&] { return &arguments[0]; }},
    };
    double value = 1.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case writes a number of its own, so a value left by an earlier case cannot pass.
        // The object index case would get 4.0 but is set to the 6.0 its lambda expects; the count
        // then goes on from there, with 7.0 for the global and 12.0 for argument0.
        value += 1.0;
        if (c.scope == kObjectPlayer)
            value = 6.0;
        PopVariable(c.scope, c.id, Real(value));
        EXPECT_EQ(rig.Depth(), 0);
        const RValue* cell = c.cell();
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(RValue_Kind(cell), kRValueReal);
        EXPECT_EQ(cell->val, value);
    }
    // The flags are shared state outside the fixture's objects. Left in place, they would make
    // "table" a global for later tests too.
    GlobalFlags_Free();
}

TEST_F(VMPopTest, FailedWritesReportAndReleaseTheValue)
{
    // One argument in use makes argument0 the only valid one, so the argument case can fail on
    // argument1.
    UseArguments(1);
    RValue text;
    RValue_InitString(&text, "dropped");
    struct Case
    {
        const char* name;
        uint32_t word;
        std::string expected;
    } cases[] = {
        {"a destination type of no kind", Word(kVMOpPop, kVMTypeDouble, kVMTypeVariable, kVMScopeSelf),
         "Pop :: Execution Error - Instruction malformed"},
        {"a value type of no kind", Word(kVMOpPop, kVMTypeVariable, kVMTypeFloat, kVMScopeSelf),
         "Pop :: Execution Engine"},
        {"noone", Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeNoone),
         "Pop :: Execution Error - Variable references invalid object (-4).score"},
        {"all", Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeAll),
         "Pop :: Execution Error - Variable references invalid object (-3).score"},
        {"an argument beyond the count", Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeArgument),
         "Pop :: Execution Error - Variable set failed argument1 - read only variable?"},
        {"an object without instances", Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kObjectEmpty),
         "Unable to find any instance for object index '4' name 'obj_empty'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the argument scope needs another id: kRowArgument0 + 1 is argument1, one past the
        // single argument in use. The remaining cases name "score", as their messages show.
        const int32_t id = VM_SecondType(c.word) == kVMTypeFloat    ? kVarScore
                           : VM_Field16(c.word) == kVMScopeArgument ? kRowArgument0 + 1
                                                                    : kVarScore;
        RValue copy = RValue_MakeUndefined();
        if (VM_SecondType(c.word) == kVMTypeFloat)
            rig.Push(1.5f);
        else
        {
            // The copy takes a second reference to the text, which belongs to the stack once
            // pushed. A failed pop has to give it back, or the count checked after the loop stays
            // above 1.
            RValue_CopyFresh(&copy, &text);
            rig.PushValue(copy);
        }
        EXPECT_EQ(ErrorOf([&] { rig.Run(VM_OpPop, c.word, {VarRef(id)}); }), c.expected);
        // The two words with a type of no kind leave their operand behind, so the test clears it.
        // With the double destination that operand is a string whose reference must be dropped by
        // hand; the float holds none.
        if (VM_SecondType(c.word) == kVMTypeFloat || VM_FirstType(c.word) == kVMTypeDouble)
        {
            if (VM_FirstType(c.word) == kVMTypeDouble)
                RValue_DropRef(&copy);
            ResetStack();
        }
    }
    // Five of the six cases pushed a counted copy. A count of 1 means that only the reference of
    // `text` itself is left.
    EXPECT_EQ(text.pString->m_RefCount.load(), 1);
    RValue_DropRef(&text);
    // A built-in without a setter, and an element index the array refuses.
    EXPECT_EQ(ErrorOf([&] { PopVariable(kVMScopeSelf, kRowFixed, Real(1.0)); }),
              "unable to set built in variable fixed\n");
    rig.PushValue(Real(1.0));
    // The index lies above the value. The last VarRef flag is false in the run below, which makes
    // the pop take this -1 from the stack, while the scope still comes from the word.
    rig.Push(int32_t(-1));
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeArgument),
                              {VarRef(kRowArgument0, true, false)});
                  }),
              "Pop :: Execution Error - Variable Index [-1] out of range [0] - -15.argument0(4,-1)");
}

TEST_F(VMPopTest, BadStackTargetsReportUnlessBadReferencesAreIgnored)
{
    for (const bool ignore : {false, true})
    {
        SCOPED_TRACE(ignore ? "ignored" : "reported");
        g_DebugSwitches.ignoreBadReferences = ignore;
        rig.PushValue(Real(3.0));              // value
        rig.PushValue(RValue_MakeUndefined()); // target
        const std::string error = ErrorOf(
            [&] {
                rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeStackTarget),
                        {VarRef(kVarScore)});
            });
        EXPECT_EQ(error, ignore ? "<no error>"
                                : "Variable <unknown_object>.score(100000, " + std::to_string(kNone) +
                                      ") cannot be resolved.");
        // Depth is checked only when the bad reference is ignored, where value and target must
        // both be gone. After a report the reset alone evens out the stack for the next turn.
        if (ignore)
        {
            EXPECT_EQ(rig.Depth(), 0);
        }
        ResetStack();
    }
}

TEST_F(VMPopTest, StackTargetsWriteInstancesArraysAndStructs)
{
    objtest::UsePropertyModel();
    // -9: an instance id as a number.
    rig.PushValue(Real(4.0));
    // The target goes on top of the value. It is a real holding the id of m_other, so the 4.0 must
    // land in that instance and not in self.
    rig.PushValue(Real(kOtherId));
    rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeStackTarget), {VarRef(kVarScore)});
    ASSERT_NE(Variable_FindCell(m_other, kVarScore), nullptr);
    EXPECT_EQ(Variable_FindCell(m_other, kVarScore)->val, 4.0);
    EXPECT_EQ(rig.Depth(), 0);

    // -10: a struct takes the key as a member name; the push reads it back.
    RValue target;
    RValue_NewStruct(&target);
    auto* object = static_cast<ZkObjectBase*>(target.ptr);
    // The pop takes the target off the stack, and the struct is still read after that. The root
    // keeps it alive until it is removed at the end of the test.
    GC_AddRoot(object);
    RValue key;
    RValue_InitString(&key, "speed");
    RValue keyCopy;
    // Each push of the key hands its reference to the stack, so the write and the later read get a
    // fresh copy each. `key` keeps its own reference until both are done.
    RValue_CopyFresh(&keyCopy, &key);
    rig.PushValue(Real(9.0)); // value
    rig.PushValue(keyCopy);   // key
    rig.PushValue(target);    // target
    // The key decides the member here: the reference names kVarScore, yet the value is stored
    // under "speed".
    rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeStackTargetKey), {VarRef(kVarScore)});
    EXPECT_EQ(rig.Depth(), 0);
    ASSERT_NE(object->FindMemberByName("speed"), nullptr);
    EXPECT_EQ(object->FindMemberByName("speed")->val, 9.0);
    RValue_CopyFresh(&keyCopy, &key);
    // A read needs no value, so only the key and, above it, the target are pushed.
    rig.PushValue(keyCopy);
    rig.PushValue(target);
    EXPECT_EQ(PushVariable(kVMScopeStackTargetKey, kVarScore).val, 9.0);
    RValue_DropRef(&key);

    // -10 on a target that is neither.
    rig.PushValue(Real(1.0));
    rig.PushValue(Real(0.0));
    // A bool is neither struct nor array, so the key cannot be applied. The key 0.0 shows up as
    // the "[0]" in the message.
    rig.PushValue(RValue_MakeBool(true));
    EXPECT_EQ(ErrorOf(
                  [&] {
                      rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeStackTargetKey),
                              {VarRef(kVarScore)});
                  }),
              "Variable <unknown_object>[0](100000, " + std::to_string(kNone) + ") cannot be resolved.");
    GC_RemoveRoot(object);
}

TEST_F(VMPopTest, ArrayTargetsOfKeyedWritesStoreTheElement)
{
    RValue array;
    MakeArray(&array, {1.0, 2.0});
    Variable_SetValue(m_player, kVarTable, kNone, &array);
    // Looked up after the set, which may be what creates the cell. The final check also goes
    // through this cell: the write must reach the array that the variable holds, turning {1, 2}
    // into {1, 5}. A write to a private copy would leave 2.0 there.
    RValue* cell = Variable_FindCell(m_player, kVarTable);
    ASSERT_NE(cell, nullptr);
    RValue target;
    RValue_CopyFresh(&target, cell);
    rig.PushValue(Real(5.0)); // value
    rig.PushValue(Real(1.0)); // key
    rig.PushValue(target);    // target
    rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeStackTargetKey), {VarRef(kVarScore)});
    EXPECT_EQ(rig.Depth(), 0);
    EXPECT_EQ(Array_ElementAt(RValue_GetArray(cell), 1)->val, 5.0);
    RValue_DropRef(&array);
}

// The rearrangement: the top slot moves `distance` words down, then the
// stack pointer moves `move` words.
TEST_F(VMPopTest, RearrangementMovesTheTopSlotDown)
{
    struct Case
    {
        const char* name;
        uint32_t type;
        int32_t distance;
        int32_t move;
        // Before the run an int case reads 99, 1, 2, 3, 4 from the top. With distance 1 and move
        // 1, the 99 first sinks below the 1, giving 1, 99, 2, 3, 4; dropping one word then leaves
        // 99, 2, 3, 4.
        std::vector<int32_t> expected; // words from the new top
    } cases[] = {
        {"an int past three words", kVMTypeInt, 3, 0, {1, 2, 3, 99, 4}},
        {"an int past one word, then one word popped", kVMTypeInt, 1, 1, {99, 2, 3, 4}},
        {"a 16-byte value past two words", kVMTypeVariable, 2, 0, {1, 2, 99, 0, 0, 0, 3, 4}},
        {"no distance", kVMTypeInt, 0, 0, {99, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetStack();
        for (int32_t word : {4, 3, 2, 1})
            rig.Push(word);
        if (c.type == kVMTypeVariable)
            rig.Push(RValue{{.v64 = 99}, 0, 0});
        else
            rig.Push(int32_t(99));
        // The low byte is the distance and the next byte the move, both in 4-byte words. Distance
        // 1 with move 1 gives 0x0101.
        const int32_t field = (c.move & 0xFF) << 8 | (c.distance & 0xFF);
        rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeImmediate, c.type, field));
        std::vector<int32_t> words(c.expected.size());
        // The stack grows down, so copying upward from the stack pointer lists the words from the
        // top.
        std::memcpy(words.data(), rig.sp, words.size() * sizeof(int32_t));
        EXPECT_EQ(words, c.expected);
    }
    // A distance past the stack's end is malformed.
    ResetStack();
    // With a single word on the stack, 100 words down lies beyond its end.
    rig.Push(int32_t(1));
    EXPECT_EQ(ErrorOf([&] { rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeImmediate, kVMTypeInt, 100)); }),
              "Pop :: Execution Error - Instruction malformed");
}

TEST_F(VMPopTest, DeleteFormsPushTheirAnswer)
{
    ZkObjectBase* locals = UseLocals(4);
    locals->slots[1] = RValue_MakeUndefined();
    locals->slots[2] = Real(1.0);
    // The order of the cases matters for this slot. The plain local case answers false and leaves
    // the value in place, even though it is configurable; the locals chain case then deletes it
    // and answers true. The other way round, the local case would find undefined.
    locals->slots[2].flags = kMemberConfigurable;
    locals->slots[3] = Real(1.0);
    struct Case
    {
        const char* name;
        int32_t scope;
        int32_t id;
        bool expected;
    } cases[] = {
        {"a local holding undefined", kVMScopeLocal, kVarLives, true},
        {"a local holding a value", kVMScopeLocal, kVarTable, false},
        {"a configurable slot of the locals chain", kVMScopeLocalsChain, kVarTable, true},
        {"a fixed slot of the locals chain", kVMScopeLocalsChain, kUserVariableIdBase + 3, false},
        {"an enclosing argument", kVMScopeEnclosingArgument, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // kVMTypeNone as second type selects the delete form. It takes no value for these scopes
        // and pushes one bool as its answer, which the reset below removes.
        rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, kVMTypeNone, c.scope), {VarRef(c.id)});
        ASSERT_EQ(rig.Depth(), int32_t(sizeof(RValue)));
        const RValue answer = rig.TopValue();
        EXPECT_EQ(RValue_Kind(&answer), kRValueBool);
        EXPECT_EQ(answer.val != 0.0, c.expected);
        ResetStack();
    }
    EXPECT_EQ(RValue_Kind(&locals->slots[2]), kRValueUndefined);
    // This slot has no configurable flag, so the refused delete must leave its value as it was.
    EXPECT_EQ(locals->slots[3].val, 1.0);
    // Deleting through an unset target is a ReferenceError.
    rig.PushValue(RValue_MakeKind(kRValueUnset));
    EXPECT_NE(ErrorOf(
                  [&] {
                      rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, kVMTypeNone, kVMScopeStackTarget),
                              {VarRef(kVarScore)});
                  })
                  .find("Cannot find variable to delete"),
              std::string::npos);
}

TEST_F(VMPopTest, ClearingFormsUnsetTheVariable)
{
    ZkObjectBase* locals = UseLocals(4);
    locals->slots[2] = Real(1.0);
    Set(m_player, kVarScore, 3.0);
    // The undefined second type selects clearing. Unlike a delete it pushes no answer, so depth
    // stays 0. The two scopes end differently: self's cell stays but becomes unset, while the slot
    // of the locals chain becomes undefined.
    rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, kVMTypeUndefined, kVMScopeSelf), {VarRef(kVarScore)});
    rig.Run(VM_OpPop, Word(kVMOpPop, kVMTypeVariable, kVMTypeUndefined, kVMScopeLocalsChain), {VarRef(kVarTable)});
    EXPECT_EQ(rig.Depth(), 0);
    EXPECT_EQ(RValue_Kind(Variable_FindCell(m_player, kVarScore)), kRValueUnset);
    EXPECT_EQ(RValue_Kind(&locals->slots[2]), kRValueUndefined);
}

TEST_F(VMPopTest, TheFastLocalStoreMatchesTheGeneralPop)
{
    ZkObjectBase* locals = UseLocals(4);
    HeldValue table;
    MakeArray(&table.value, {0.0, 0.0});
    struct Case
    {
        const char* name;
        int32_t index; // kNone: the whole slot
    } cases[] = {{"whole slot", kNone}, {"element", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        double results[2];
        // Run 0 goes through the general pop and run 1 through the fast store, with the same word
        // and operands.
        for (int32_t run = 0; run < 2; ++run)
        {
            // Puts the array back before each run. In the whole-slot case this keeps the 7.0 of
            // the first run from passing for the result of the second.
            RValue_Assign(&locals->slots[2], &table.value);
            rig.PushValue(Real(7.0 + run * 0.0));
            // The element index goes above the value, and the VarRef flag below is false in just
            // this case, so that the handler knows to pop it.
            if (c.index != kNone)
                rig.Push(c.index);
            const uint32_t word = Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeLocal);
            rig.Run(run == 0 ? VM_OpPop : VM_OpPopToLocal, word, {VarRef(kVarTable, true, c.index == kNone)});
            EXPECT_EQ(rig.Depth(), 0);
            const RValue* cell = &locals->slots[2];
            results[run] = c.index == kNone ? cell->val : Array_ElementAt(RValue_GetArray(cell), c.index)->val;
        }
        EXPECT_EQ(results[0], 7.0);
        EXPECT_EQ(results[1], results[0]);
    }
}

TEST_F(VMPopTest, WideningTurnsTheIntegerOnTopIntoARealValue)
{
    for (const int32_t n : {-5, 0, 2147483647})
    {
        ResetStack();
        // A marker under the operand. The result takes 16 bytes where the int took 4, so the stack
        // must grow by 12 bytes away from this word and not over it. The total is then 4 + 16 = 20
        // bytes, with the 77 found 16 bytes from the top.
        rig.Push(int32_t(77));
        rig.Push(n);
        rig.Run(VM_OpWidenIntToReal, Word(kVMOpConv, kVMTypeInt, kVMTypeVariable));
        ASSERT_EQ(rig.Depth(), int32_t(sizeof(int32_t) + sizeof(RValue)));
        const RValue value = rig.TopValue();
        EXPECT_EQ(RValue_Kind(&value), kRValueReal);
        EXPECT_EQ(value.val, double(n));
        EXPECT_EQ(rig.Top<int32_t>(sizeof(RValue)), 77);
    }
}

} // namespace

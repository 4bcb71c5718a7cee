// Variable instructions run through VM_Execute, in the plain loop (with the
// prepared fast handlers) and in the debug loop.
#include "Files/Code/CodeRecord.h"
#include "tests/Files/Code/Interpreter/VMVarsFixture.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{

using namespace vmvars;
using vmtest::ModeWord;
using vmtest::VarRef;
using vmtest::Word;

class VMVarsRunTest : public VMVarsTest
{
  protected:
    void SetUp() override
    {
        VMVarsTest::SetUp();
        m_savedServices = VM_Services();
        VM_Services().stringCount = [] { return int32_t(1); };
        VM_Services().stringText = [](int32_t index, uint32_t* length) -> const char*
        {
            *length = 4;
            return index == 0 ? "text" : nullptr;
        };
    }

    void TearDown() override
    {
        VM_SetDebugLoopForced(false);
        VM_Services() = m_savedServices;
        VMVarsTest::TearDown();
    }

    // Runs `words` as a code unit with self, other, `locals` and `args`.
    RValue Run(const std::vector<uint32_t>& words, ZkObjectBase* locals, std::vector<RValue>* args)
    {
        CCode code(kCodeIdNone);
        code.name = "vars_unit";
        auto* bytes = new uint8_t[words.size() * 4];
        std::memcpy(bytes, words.data(), words.size() * 4);
        code.byteCode = new VMBuffer(int32_t(words.size() * 4), 0, 0, bytes);
        // The record leaves its buffer to the code services' delete (not
        // installed here).
        const std::unique_ptr<VMBuffer> buffer(code.byteCode);
        RValue result = RValue_MakeUndefined();
        VM_Execute(&code, m_player, m_other, &result, locals, int32_t(args->size()), args->data());
        return result;
    }

    VMServices m_savedServices{};

  public:
    RValue RunWords(const std::vector<uint32_t>& words, ZkObjectBase* locals, std::vector<RValue>* args)
    {
        return Run(words, locals, args);
    }
};

uint32_t PushVar(int32_t scope)
{
    return Word(kVMOpPush, kVMTypeVariable, 0, scope);
}

uint32_t PopVar(int32_t scope, uint32_t valueType = kVMTypeVariable)
{
    return Word(kVMOpPop, kVMTypeVariable, valueType, scope);
}

TEST_F(VMVarsRunTest, ValuesMoveThroughLocalsInstancesAndArgumentsInBothLoops)
{
    // lives (local) = self.score; other.score = lives; other.lives = "text";
    // self.table = argument0; return argument1.
    const std::vector<uint32_t> program = {
        PushVar(kVMScopeSelf),
        VarRef(kVarScore),
        PopVar(kVMScopeLocal),
        VarRef(kVarLives),
        PushVar(kVMScopeLocal),
        VarRef(kVarLives),
        PopVar(kVMScopeOther),
        VarRef(kVarScore),
        Word(kVMOpPush, kVMTypeString),
        0u,
        PopVar(kVMScopeOther, kVMTypeString),
        VarRef(kVarLives),
        PushVar(kVMScopeArgument),
        VarRef(kRowArgument0),
        PopVar(kVMScopeSelf),
        VarRef(kVarTable),
        PushVar(kVMScopeArgument),
        VarRef(kRowArgument0 + 1),
        Word(kVMOpRet, kVMTypeVariable),
    };
    for (const bool debugLoop : {false, true})
    {
        SCOPED_TRACE(debugLoop ? "debug loop" : "plain loop");
        VM_SetDebugLoopForced(debugLoop);
        ZkObjectBase* locals = UseLocals(4);
        Set(m_player, kVarScore, debugLoop ? 2.0 : 1.0);
        std::vector<RValue> args = {Real(10.0), Real(20.0)};
        const RValue result = Run(program, locals, &args);
        EXPECT_EQ(RValue_Kind(&result), kRValueReal);
        EXPECT_EQ(result.val, 20.0);
        EXPECT_EQ(locals->slots[1].val, debugLoop ? 2.0 : 1.0);
        EXPECT_EQ(Variable_FindCell(m_other, kVarScore)->val, debugLoop ? 2.0 : 1.0);
        const RValue* text = Variable_FindCell(m_other, kVarLives);
        ASSERT_EQ(RValue_Kind(text), kRValueString);
        EXPECT_STREQ(RValue_StringText(text), "text");
        EXPECT_EQ(Variable_FindCell(m_player, kVarTable)->val, 10.0);
        EXPECT_EQ(VM_StringSlot_LiveCount(), 0);
        GC_RemoveRoot(locals);
    }
}

TEST_F(VMVarsRunTest, LocalsReadAsTheirSlotsHoldThemInBothLoops)
{
    const std::vector<uint32_t> program = {
        PushVar(kVMScopeLocal),
        VarRef(kVarLives),
        Word(kVMOpRet, kVMTypeVariable),
    };
    struct Case
    {
        const char* what;
        RValue value;
    };
    const Case cases[] = {
        {"a real", Real(2.5)},
        {"a 64-bit integer", RValue_MakeInt64(int64_t(1) << 40)},
        {"a bool", RValue_MakeBool(true)},
        {"undefined", RValue_MakeUndefined()},
    };
    for (const bool debugLoop : {false, true})
    {
        VM_SetDebugLoopForced(debugLoop);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (debugLoop ? ", debug loop" : ", plain loop"));
            ZkObjectBase* locals = UseLocals(4);
            // The neighbours hold another number, so a read of the wrong slot shows.
            for (int32_t k = 0; k < locals->slotCount; ++k)
                locals->slots[k] = Real(-1.0);
            locals->slots[1] = c.value;
            std::vector<RValue> args;
            const RValue result = Run(program, locals, &args);
            EXPECT_EQ(RValue_Kind(&result), RValue_Kind(&c.value));
            EXPECT_EQ(std::memcmp(&result, &c.value, sizeof(RValue)), 0);
            GC_RemoveRoot(locals);
        }
        // A string is read with its own reference; an unset slot is an error.
        ZkObjectBase* locals = UseLocals(4);
        RValue_InitString(&locals->slots[1], "text");
        std::vector<RValue> args;
        RValue text = Run(program, locals, &args);
        ASSERT_EQ(RValue_Kind(&text), kRValueString);
        EXPECT_STREQ(RValue_StringText(&text), "text");
        RValue_DropRef(&text);
        RValue_DropRef(&locals->slots[1]);
        locals->slots[1] = RValue_MakeKind(kRValueUnset);
        const std::string error = ErrorOf([&] { Run(program, locals, &args); });
        EXPECT_NE(error.find("not set before reading it."), std::string::npos) << error;
        GC_RemoveRoot(locals);
    }
}

TEST_F(VMVarsRunTest, AnUnreadableVariableStopsTheRunWithItsReport)
{
    const std::vector<uint32_t> program = {
        Word(kVMOpPushL, kVMTypeVariable),
        uint32_t(kVarLives),
        Word(kVMOpRet, kVMTypeVariable),
    };
    ZkObjectBase* locals = UseLocals(4);
    std::vector<RValue> args;
    const std::string error = ErrorOf([&] { Run(program, locals, &args); });
    EXPECT_NE(error.find("local variable lives(100001) not set before reading it."), std::string::npos) << error;
}

// What a run gave: its value, or the text of the error that stopped it.
struct Outcome
{
    RValue value = RValue_MakeUndefined();
    std::string error;
};

// The same outcome: the same error, or values of the same kind and bytes (a
// string by its text).
void ExpectSameOutcome(const Outcome& plain, const Outcome& debug)
{
    EXPECT_EQ(plain.error, debug.error);
    ASSERT_EQ(RValue_Kind(&plain.value), RValue_Kind(&debug.value));
    if (RValue_Kind(&plain.value) == kRValueString)
        EXPECT_STREQ(RValue_StringText(&plain.value), RValue_StringText(&debug.value));
    else
        EXPECT_EQ(std::memcmp(&plain.value, &debug.value, sizeof(RValue)), 0);
}

// Runs `words` in the plain loop and then in the debug loop, each time after
// `prepare` and followed by `check`, and expects the same outcome; returns
// the plain loop's.
template <typename Prepare, typename Check>
Outcome RunInBothLoops(VMVarsRunTest* test, const std::vector<uint32_t>& words, ZkObjectBase* locals,
                       std::vector<RValue>* args, Prepare prepare, Check check)
{
    Outcome outcomes[2];
    for (const bool debugLoop : {false, true})
    {
        SCOPED_TRACE(debugLoop ? "debug loop" : "plain loop");
        VM_SetDebugLoopForced(debugLoop);
        prepare();
        Outcome& outcome = outcomes[debugLoop ? 1 : 0];
        outcome.error = ErrorOf([&] { outcome.value = test->RunWords(words, locals, args); });
        check();
    }
    VM_SetDebugLoopForced(false);
    ExpectSameOutcome(outcomes[0], outcomes[1]);
    RValue_DropRef(&outcomes[1].value);
    return outcomes[0];
}
template <typename Prepare>
Outcome RunInBothLoops(VMVarsRunTest* test, const std::vector<uint32_t>& words, ZkObjectBase* locals,
                       std::vector<RValue>* args, Prepare prepare)
{
    return RunInBothLoops(test, words, locals, args, prepare, [] {});
}

TEST_F(VMVarsRunTest, ElementsOfALocalArrayReadAsTheGeneralReadGivesThem)
{
    // local table = [1.5, "text", 3 (32-bit integer)]; return local table[index].
    struct Case
    {
        const char* what;
        int32_t index;
        bool array;
        double real;       // the result when a number
        const char* text;  // the result when a string
        const char* error; // part of the error that stops the run
    };
    const Case cases[] = {
        {"a real element", 0, true, 1.5, nullptr, nullptr},
        {"a 32-bit integer element", 2, true, 3.0, nullptr, nullptr},
        {"a string element", 1, true, 0.0, "text", nullptr},
        {"an index past the end", 3, true, 0.0, nullptr, "Variable Index [3] out of range [3]"},
        {"a negative index", -1, true, 0.0, nullptr, "Variable Index [-1] out of range [3]"},
        {"a local that is no array", 0, false, 0.0, nullptr, "not an array"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> program = {
            Word(kVMOpPushI, kVMTypeInt, 0, c.index),
            PushVar(kVMScopeLocal),
            VarRef(kVarTable, true, false),
            Word(kVMOpRet, kVMTypeVariable),
        };
        ZkObjectBase* locals = UseLocals(4);
        RValue* cell = &locals->slots[kVarTable - kUserVariableIdBase];
        *cell = RValue_MakeUndefined();
        if (c.array)
        {
            *Array_ElementForWrite(cell, 2) = RValue_MakeInt32(3);
            *Array_ElementForWrite(cell, 0) = Real(1.5);
            RValue_InitString(Array_ElementForWrite(cell, 1), "text");
        }
        else
        {
            *cell = Real(4.0);
        }
        auto* array = static_cast<RefDynamicArrayOfRValue*>(c.array ? cell->ptr : nullptr);
        std::vector<RValue> args;
        auto prepare = [&]
        {
            if (array != nullptr)
                array->owner = 0;
        };
        // A read names the running self as the array's owner.
        auto check = [&]
        {
            if (array != nullptr)
            {
                EXPECT_EQ(array->owner, static_cast<int64_t>(reinterpret_cast<intptr_t>(m_player)));
            }
        };
        Outcome outcome = RunInBothLoops(this, program, locals, &args, prepare, check);
        if (c.error != nullptr)
            EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
        else if (c.text != nullptr)
            EXPECT_STREQ(RValue_StringText(&outcome.value), c.text);
        else
            EXPECT_EQ(RValue_ToReal(&outcome.value), c.real);
        RValue_DropRef(&outcome.value);
        RValue_DropRef(cell);
        *cell = RValue_MakeUndefined();
        GC_RemoveRoot(locals);
    }
}

TEST_F(VMVarsRunTest, PopsIntoLocalsStoreWhatTheGeneralWriteStores)
{
    // local lives = local score; return local lives.
    const std::vector<uint32_t> program = {
        PushVar(kVMScopeLocal), VarRef(kVarScore), PopVar(kVMScopeLocal),           VarRef(kVarLives),
        PushVar(kVMScopeLocal), VarRef(kVarLives), Word(kVMOpRet, kVMTypeVariable),
    };
    struct Case
    {
        const char* what;
        RValue value;    // local score (a null text: the string "text")
        RValue previous; // local lives before
    };
    const RValue kText = RValue_MakeKind(kRValueString);
    const Case cases[] = {
        {"a real over a real", Real(2.5), Real(-1.0)},
        {"a bool over a 64-bit integer", RValue_MakeBool(true), RValue_MakeInt64(int64_t(1) << 40)},
        {"a real over undefined", Real(3.0), RValue_MakeUndefined()},
        {"a real over a string", Real(4.0), kText},
        {"a string over a real", kText, Real(5.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZkObjectBase* locals = UseLocals(4);
        RValue* score = &locals->slots[kVarScore - kUserVariableIdBase];
        RValue* lives = &locals->slots[kVarLives - kUserVariableIdBase];
        auto prepare = [&]
        {
            RValue_DropRef(score);
            RValue_DropRef(lives);
            *score = c.value;
            *lives = c.previous;
            if (RValue_Kind(&c.value) == kRValueString)
                RValue_InitString(score, "text");
            if (RValue_Kind(&c.previous) == kRValueString)
                RValue_InitString(lives, "old");
        };
        std::vector<RValue> args;
        Outcome outcome = RunInBothLoops(this, program, locals, &args, prepare);
        EXPECT_EQ(outcome.error, "<no error>");
        ASSERT_EQ(RValue_Kind(lives), RValue_Kind(&c.value));
        if (RValue_Kind(&c.value) == kRValueString)
            EXPECT_STREQ(RValue_StringText(lives), "text");
        else
            EXPECT_EQ(std::memcmp(lives, &c.value, sizeof(RValue)), 0);
        RValue_DropRef(&outcome.value);
        RValue_DropRef(score);
        RValue_DropRef(lives);
        *score = RValue_MakeUndefined();
        *lives = RValue_MakeUndefined();
        GC_RemoveRoot(locals);
    }
}

TEST_F(VMVarsRunTest, TypedOperatorsOnNumbersGiveWhatTheirHandlersGive)
{
    // The comparison kinds of "set".
    constexpr uint32_t kVMSetLess = 1;
    constexpr uint32_t kVMSetEqual = 3;
    constexpr uint32_t kVMSetNotEqual = 4;
    constexpr uint32_t kVMSetGreater = 6;
    // return argument0 <op> argument1, a comparison's bool made a value.
    const uint32_t kValues = kVMTypeVariable;
    struct Case
    {
        const char* what;
        uint32_t op;
        RValue left;
        RValue right;
        bool comparison;
        double real;       // the result's number when there is no error
        const char* error; // part of the error that stops the run
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"add of reals", ModeWord(kVMOpAdd, kValues, kValues, 0), Real(1.5), Real(2.0), false, 3.5, nullptr},
        {"add of an integer and a real", ModeWord(kVMOpAdd, kValues, kValues, 0), RValue_MakeInt32(2), Real(0.5), false,
         2.5, nullptr},
        {"add of two integers", ModeWord(kVMOpAdd, kValues, kValues, 0), RValue_MakeInt32(2), RValue_MakeInt32(3),
         false, 5.0, nullptr},
        {"add of two integers that wraps", ModeWord(kVMOpAdd, kValues, kValues, 0), RValue_MakeInt32(INT32_MAX),
         RValue_MakeInt32(1), false, double(INT32_MIN), nullptr},
        {"sub of two integers", ModeWord(kVMOpSub, kValues, kValues, 0), RValue_MakeInt32(2), RValue_MakeInt32(3),
         false, -1.0, nullptr},
        {"mul of two integers", ModeWord(kVMOpMul, kValues, kValues, 0), RValue_MakeInt32(6), RValue_MakeInt32(7),
         false, 42.0, nullptr},
        {"add of a 64-bit integer", ModeWord(kVMOpAdd, kValues, kValues, 0), RValue_MakeInt64(4), Real(0.5), false, 4.5,
         nullptr},
        {"dynamic add", ModeWord(kVMOpAdd, kValues, kValues, 1), Real(1.0), Real(2.0), false, 3.0, nullptr},
        {"add of a real and undefined", ModeWord(kVMOpAdd, kValues, kValues, 0), Real(1.0), RValue_MakeUndefined(),
         false, 0.0, "DoAdd"},
        {"sub", ModeWord(kVMOpSub, kValues, kValues, 0), Real(5.0), Real(1.25), false, 3.75, nullptr},
        {"mul of a bool", ModeWord(kVMOpMul, kValues, kValues, 0), RValue_MakeBool(true), Real(4.0), false, 4.0,
         nullptr},
        {"div", ModeWord(kVMOpDiv, kValues, kValues, 0), Real(1.0), Real(4.0), false, 0.25, nullptr},
        {"div by zero", ModeWord(kVMOpDiv, kValues, kValues, 0), Real(1.0), Real(0.0), false, HUGE_VAL, nullptr},
        {"less", ModeWord(kVMOpSet, kValues, kValues, kVMSetLess), Real(1.0), Real(2.0), true, 1.0, nullptr},
        {"equal within the epsilon", ModeWord(kVMOpSet, kValues, kValues, kVMSetEqual), Real(0.1 + 0.2), Real(0.3),
         true, 1.0, nullptr},
        {"equal of NaNs", ModeWord(kVMOpSet, kValues, kValues, kVMSetEqual), Real(nan), Real(nan), true, 0.0, nullptr},
        {"greater of integers", ModeWord(kVMOpSet, kValues, kValues, kVMSetGreater), RValue_MakeInt32(3),
         RValue_MakeInt32(2), true, 1.0, nullptr},
        {"not equal of an integer and a real", ModeWord(kVMOpSet, kValues, kValues, kVMSetNotEqual),
         RValue_MakeInt32(3), Real(3.0), true, 0.0, nullptr},
        {"equal of undefined and a real", ModeWord(kVMOpSet, kValues, kValues, kVMSetEqual), RValue_MakeUndefined(),
         Real(3.0), true, 0.0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> program = {PushVar(kVMScopeArgument), VarRef(kRowArgument0), PushVar(kVMScopeArgument),
                                         VarRef(kRowArgument0 + 1), c.op};
        if (c.comparison)
            program.push_back(Word(kVMOpConv, kVMTypeBool, kVMTypeVariable));
        program.push_back(Word(kVMOpRet, kVMTypeVariable));
        std::vector<RValue> args;
        Outcome outcome = RunInBothLoops(this, program, nullptr, &args, [&] { args = {c.left, c.right}; });
        if (c.error != nullptr)
            EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
        else
            EXPECT_EQ(RValue_ToReal(&outcome.value), c.real);
        RValue_DropRef(&outcome.value);
    }
}

TEST_F(VMVarsRunTest, ATypedOperatorBesideAnIntegerSlotGivesWhatItsHandlerGives)
{
    // return (argument0 * 2) + 1, the constants in 32-bit integer slots.
    const std::vector<uint32_t> program = {
        PushVar(kVMScopeArgument),
        VarRef(kRowArgument0),
        Word(kVMOpPushI, kVMTypeInt, 0, 2),
        ModeWord(kVMOpMul, kVMTypeInt, kVMTypeVariable, 0),
        Word(kVMOpPushI, kVMTypeInt, 0, 1),
        Word(kVMOpConv, kVMTypeInt, kVMTypeVariable),
        ModeWord(kVMOpAdd, kVMTypeVariable, kVMTypeVariable, 0),
        Word(kVMOpRet, kVMTypeVariable),
    };
    for (const RValue& argument : {Real(2.5), RValue_MakeInt32(4), RValue_MakeBool(true)})
    {
        SCOPED_TRACE(RValue_Kind(&argument));
        std::vector<RValue> args;
        Outcome outcome = RunInBothLoops(this, program, nullptr, &args, [&] { args = {argument}; });
        EXPECT_EQ(outcome.error, "<no error>");
        EXPECT_EQ(RValue_ToReal(&outcome.value), RValue_ToReal(&argument) * 2 + 1);
    }
}

TEST_F(VMVarsRunTest, MembersOfAStructOnTheStackReadAsTheGeneralReadGivesThem)
{
    // return argument0.score, argument0 on the stack as the target.
    const std::vector<uint32_t> program = {
        PushVar(kVMScopeArgument), VarRef(kRowArgument0),           PushVar(kVMScopeStackTarget),
        VarRef(kVarScore),         Word(kVMOpRet, kVMTypeVariable),
    };
    RValue record = RValue_MakeUndefined();
    RValue_NewStruct(&record);
    auto* object = static_cast<ZkObjectBase*>(record.ptr);
    GC_AddRoot(object);
    RValue bare = RValue_MakeUndefined();
    RValue_NewStruct(&bare);
    GC_AddRoot(static_cast<ZkObjectBase*>(bare.ptr));
    Set(m_player, kVarScore, 6.0);
    RValue player = RValue_MakeKind(kRValueObject);
    player.ptr = m_player;
    struct Case
    {
        const char* what;
        RValue target;
        RValue member;     // the struct's score (a string kind: the text "text")
        double real;       // the result when a number
        const char* error; // part of the error that stops the run
    };
    const Case cases[] = {
        {"a real member", record, Real(2.5), 2.5, nullptr},
        {"a bool member", record, RValue_MakeBool(true), 1.0, nullptr},
        {"a string member", record, RValue_MakeKind(kRValueString), 0.0, nullptr},
        {"a struct member", record, bare, 0.0, nullptr},
        {"a struct without the member", bare, RValue_MakeUndefined(), 0.0, "Variable Get -9.score"},
        {"an instance", player, RValue_MakeUndefined(), 6.0, nullptr},
        {"undefined", RValue_MakeUndefined(), RValue_MakeUndefined(), 0.0, "cannot be resolved"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (RValue_Kind(&c.member) == kRValueString)
        {
            RValue text = RValue_MakeUndefined();
            RValue_InitString(&text, "text");
            Variable_SetValue(object, kVarScore, kArrayWholeValueIndex, &text);
            RValue_DropRef(&text);
        }
        else if (RValue_Kind(&c.member) != kRValueUndefined)
        {
            RValue member = c.member;
            Variable_SetValue(object, kVarScore, kArrayWholeValueIndex, &member);
        }
        std::vector<RValue> args;
        Outcome outcome = RunInBothLoops(this, program, nullptr, &args, [&] { args = {c.target}; });
        if (c.error != nullptr)
            EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
        else if (RValue_Kind(&c.member) == kRValueString)
            EXPECT_STREQ(RValue_StringText(&outcome.value), "text");
        else if (RValue_Kind(&c.member) == kRValueObject)
            EXPECT_EQ(outcome.value.ptr, c.member.ptr);
        else
            EXPECT_EQ(RValue_ToReal(&outcome.value), c.real);
        RValue_DropRef(&outcome.value);
    }
    GC_RemoveRoot(static_cast<ZkObjectBase*>(bare.ptr));
    GC_RemoveRoot(object);
}

TEST_F(VMVarsRunTest, PopsIntoMembersOfAStructOnTheStackStoreWhatTheGeneralWriteStores)
{
    // argument0.score = argument1; return argument0.score.
    const std::vector<uint32_t> program = {
        PushVar(kVMScopeArgument),    VarRef(kRowArgument0 + 1), PushVar(kVMScopeArgument),       VarRef(kRowArgument0),
        PopVar(kVMScopeStackTarget),  VarRef(kVarScore),         PushVar(kVMScopeArgument),       VarRef(kRowArgument0),
        PushVar(kVMScopeStackTarget), VarRef(kVarScore),         Word(kVMOpRet, kVMTypeVariable),
    };
    RValue player = RValue_MakeKind(kRValueObject);
    player.ptr = m_player;
    const RValue kStruct = RValue_MakeKind(kRValueObject); // a fresh struct each run
    struct Case
    {
        const char* what;
        RValue target;
        RValue previous; // the member before (a string kind: the text "old"; unset: none)
        RValue value;    // a string kind: the text "text"
        const char* error;
    };
    const Case cases[] = {
        {"a real over a real", kStruct, Real(1.0), Real(2.5), nullptr},
        {"an integer over a bool", kStruct, RValue_MakeBool(true), RValue_MakeInt32(7), nullptr},
        {"a real over a string", kStruct, RValue_MakeKind(kRValueString), Real(3.0), nullptr},
        {"a string over a real", kStruct, Real(1.0), RValue_MakeKind(kRValueString), nullptr},
        {"a real into a new member", kStruct, RValue_MakeKind(kRValueUnset), Real(4.0), nullptr},
        {"a real into an instance", player, RValue_MakeKind(kRValueUnset), Real(5.0), nullptr},
        {"a real into undefined", RValue_MakeUndefined(), RValue_MakeKind(kRValueUnset), Real(6.0),
         "cannot be resolved"},
    };
    std::vector<ZkObjectBase*> made;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<RValue> args;
        auto prepare = [&]
        {
            for (RValue& held : args)
                RValue_DropRef(&held);
            RValue target = c.target;
            if (c.target.kind == kRValueObject && c.target.ptr == nullptr)
            {
                RValue_NewStruct(&target);
                made.push_back(static_cast<ZkObjectBase*>(target.ptr));
                GC_AddRoot(made.back());
                HeldValue previous;
                previous.value = c.previous;
                if (RValue_Kind(&c.previous) == kRValueString)
                    RValue_InitString(&previous.value, "old");
                if (RValue_Kind(&c.previous) != kRValueUnset)
                    Variable_SetValue(made.back(), kVarScore, kArrayWholeValueIndex, &previous.value);
            }
            RValue value = c.value;
            if (RValue_Kind(&c.value) == kRValueString)
                RValue_InitString(&value, "text");
            args = {target, value};
        };
        Outcome outcome = RunInBothLoops(this, program, nullptr, &args, prepare);
        if (c.error != nullptr)
        {
            EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
        }
        else if (RValue_Kind(&c.value) == kRValueString)
        {
            EXPECT_STREQ(RValue_StringText(&outcome.value), "text");
        }
        else
        {
            EXPECT_EQ(RValue_Kind(&outcome.value), RValue_Kind(&c.value));
            EXPECT_EQ(RValue_ToReal(&outcome.value), RValue_ToReal(&c.value));
        }
        RValue_DropRef(&outcome.value);
        for (RValue& held : args)
            RValue_DropRef(&held);
    }
    for (ZkObjectBase* object : made)
        GC_RemoveRoot(object);
}

} // namespace

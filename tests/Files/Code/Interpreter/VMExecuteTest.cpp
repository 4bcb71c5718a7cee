// Runs of byte code: VM_Execute, call frames, "ret" and "exit", stack
// growth and its limit, nested runs, and exceptions caught by try blocks.
// Instructions whose handlers are not under test here run through small
// stand-in handlers put into the prepared handler array.
#include "../ObjectTestSupport.h"
#include "VMRunSupport.h"
#include "VMTestSupport.h"

#include "Files/Code/Calls.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VMInterfaces.h"
#include "Files/Code/VMInternal.h"
#include "Files/Run/Wiring.h"
#include "Platform/Assert.h"
#include "support/CapturingConsole.h"
#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vmtest;

namespace
{

// ---- Stand-in handlers -----------------------------------------------------------------

struct Probe
{
    // The script entered by CallCallee, CallIfShallow and CallWithHeldArguments. Its Program must
    // outlive the run.
    CScript* callee = nullptr;
    CodeUnit* nested = nullptr;
    // Depth at which CallIfShallow stops calling and returns.
    int32_t callLimit = 0;
    // Counts attempts, including one that the limit on nested runs refuses.
    int32_t nestedRuns = 0;
    int32_t argumentMismatches = 0;
    int32_t deepest = 0;
    // Largest stack size seen by CallIfShallow; compared with the initial size it proves that the
    // stack grew.
    int32_t largestStack = 0;
    int32_t passes = 0;
    // Kinds in the order the handlers ran, across all frames of a run.
    std::vector<uint32_t> seenKinds;
};
// Handlers have a fixed signature, so tests hand them their targets and read their counts through
// this global. SetUp replaces it before each test.
Probe g_Probe;

// Pushes one value and hands its reference to the slot; a caller that keeps the value must copy it
// first, as PushArgument does.
uint8_t* PushValue(uint8_t* sp, VMExecState* state, const RValue& value)
{
    // Growing can move the whole block, so room is made before the write and only the returned
    // pointer is valid from here on.
    sp = VM_EnsureStack(state, sp, int32_t(sizeof(RValue)));
    sp -= sizeof(RValue);
    VMStack_StoreValue(sp, value);
    return sp;
}

// The 8-byte real operand, pushed as a value.
ZK_VM_HANDLER(PushRealOperand)
{
    // The operand is the pair of words that Real() writes behind the instruction word.
    return PushValue(sp, state, RValue_MakeReal(VMStack_Load<double>(operand)));
}

// Argument k (the 16-bit field), noting its kind.
ZK_VM_HANDLER(PushArgument)
{
    const int32_t k = VM_Field16(word);
    RValue value = RValue_MakeUndefined();
    // An index past the passed arguments leaves the value undefined instead of reading beyond the
    // array. The copy takes a reference of its own, because the argument keeps its own too.
    if (k < state->argumentCount)
        RValue_CopyFresh(&value, &state->arguments[k]);
    g_Probe.seenKinds.push_back(RValue_Kind(&value));
    return PushValue(sp, state, value);
}

// Notes the kind of argument k without pushing it.
ZK_VM_HANDLER(NoteArgumentKind)
{
    const int32_t k = VM_Field16(word);
    g_Probe.seenKinds.push_back(k < state->argumentCount ? RValue_Kind(&state->arguments[k]) : kRValueUndefined);
    return sp;
}

// Pops the top value into argument 0.
ZK_VM_HANDLER(PopToArgument0)
{
    // The reference moves from the stack slot to argument 0, so only the old argument is released
    // and the slot is just stepped over. The run must have at least one argument.
    RValue value = VMStack_LoadValue(sp);
    RValue_DropRef(&state->arguments[0]);
    state->arguments[0] = value;
    return sp + sizeof(RValue);
}

// Calls the probe's callee with the field's count of arguments.
ZK_VM_HANDLER(CallCallee)
{
    // The arguments must already lie on the stack. The pointer returned belongs to the callee's
    // frame, so the loop goes on in the callee.
    return VM_PushCallFrame(g_Probe.callee, VM_Field16(word), sp, state, nullptr);
}

// Argument 0 must equal the call depth.
ZK_VM_HANDLER(CheckArgumentIsDepth)
{
    // The run starts at depth 0 with argument 0.0, and each call passes depth + 1. A mismatch
    // therefore means that the argument pointer did not follow the stack when it moved.
    if (state->argumentCount < 1 || state->arguments[0].val != double(state->depth))
        ++g_Probe.argumentMismatches;
    return sp;
}

// Below the limit, calls the callee with depth + 1; at it, pushes the depth.
ZK_VM_HANDLER(CallIfShallow)
{
    // Both maxima are noted before the limit is tested, so the last frame counts as well.
    g_Probe.deepest = std::max(g_Probe.deepest, state->depth);
    g_Probe.largestStack = std::max(g_Probe.largestStack, state->stackSize);
    // The deepest frame leaves its depth on top, and the ret.v of each frame above hands it on to
    // the run's result.
    if (state->depth >= g_Probe.callLimit)
        return PushValue(sp, state, RValue_MakeReal(state->depth));
    // The push may move the stack, so the call has to use the pointer it returns.
    sp = PushValue(sp, state, RValue_MakeReal(state->depth + 1));
    return VM_PushCallFrame(g_Probe.callee, 1, sp, state, nullptr);
}

// Pushes a value; and a jump to the 16-bit field, as "b" makes it.
ZK_VM_HANDLER(PushOne)
{
    return PushValue(sp, state, RValue_MakeReal(1.0));
}
// The condition of a loop that runs the 16-bit field's count of passes.
ZK_VM_HANDLER(PushAnotherPass)
{
    sp -= sizeof(int32_t);
    // With field 3 the passes store 1, 1 and 0, so a bt behind it jumps back twice and the loop
    // body runs three times.
    VMStack_Store(sp, int32_t(++g_Probe.passes < VM_Field16(word)));
    return sp;
}
ZK_VM_HANDLER(JumpToField)
{
    // The field is a byte position in the unit, not an instruction index.
    VM_JumpTo(state, VM_Field16(word));
    return sp;
}

// A built-in that runs byte code again.
ZK_VM_HANDLER(RunNested)
{
    // Counted before the run starts, so an attempt that raises at once is included.
    ++g_Probe.nestedRuns;
    VM_Execute(g_Probe.nested->code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    return sp;
}

// A try block whose catch starts at the 16-bit field, as the try hook makes it.
ZK_VM_HANDLER(TryHere)
{
    // The record is filled through the services that SetUp wires; without them there would be no
    // frame list to link it into.
    InterpreterTryServices& tries = Interpreter_TryServices();
    // Ownership goes to the frame's try list; the tests free no record themselves.
    auto* record = static_cast<TryRecord*>(ZK_ALLOC_ZEROED(sizeof(TryRecord)));
    uint8_t* base = tries.stackBase(state);
    record->catchPosition = VM_Field16(word);
    record->finallyPosition = kTryNoPosition;
    // Stack places are kept as offsets from the block's base, because the block can move between
    // the try and its catch and would leave stored pointers stale.
    record->stackOffset = int32_t(sp - base);
    record->argumentCount = tries.argumentCount(state);
    record->argumentOffset = int32_t(reinterpret_cast<uint8_t*>(tries.argumentPointer(state)) - base);
    // The list belongs to the current frame, so a try made by a caller is separate from those of
    // the scripts it calls.
    TryRecord** list = tries.frameTryList(tries.currentFrame(state));
    // Linked in at the head, so the innermost try comes first.
    record->next = *list;
    *list = record;
    return sp;
}

// Notes what the running frame sees: its self's prototype, its locals and
// the error report's view of the run.
struct FrameView
{
    ZkObjectBase* selfPrototype = nullptr;
    ZkObjectBase* locals = nullptr;
    // Starts at -1, which differs from both values the tests expect, 0 and 1.
    int32_t localsShared = -1;
    bool hasContext = false;
    // A copy of the name, so the view can be read after the run has ended.
    std::string codeName;
    int32_t position = -1;
};
// One entry for each NoteFrame that ran, in running order: a caller's view before the call comes
// ahead of its callee's.
std::vector<FrameView> g_Views;

ZK_VM_HANDLER(NoteFrame)
{
    FrameView view;
    // A run may have no self; the prototype then stays null.
    if (state->self != nullptr)
        view.selfPrototype = reinterpret_cast<ZkObjectBase*>(state->self)->prototype;
    view.locals = state->locals;
    view.localsShared = state->localsShared;
    // Zeroed first, so the name and position are defined even if no context is found.
    ErrorVMContext context = {};
    view.hasContext = VM_GetErrorContext(&context);
    view.codeName = context.codeName != nullptr ? context.codeName : "";
    view.position = context.position;
    g_Views.push_back(view);
    return sp;
}

// A value call as the "call" handler makes it: the arguments are copies held
// outside the stack, the call site the stack as it is.
std::vector<RValue> g_HeldArguments;
ZK_VM_HANDLER(CallWithHeldArguments)
{
    // pushCallFrame receives no stack pointer, so the call site has to be set before it.
    VM_SetCallSite(sp, sp);
    // A greater depth after the call is the sign that a script frame was entered. Then the loop
    // must continue at the callee's stack pointer; otherwise the stack is unchanged.
    const int32_t depth = state->depth;
    Call_Services().pushCallFrame(state, g_Probe.callee, int32_t(g_HeldArguments.size()), g_HeldArguments.data(),
                                  nullptr);
    return state->depth > depth ? VM_LastCallStackPointer() : sp;
}

// Returns from the running frame as though it lay outside the run's stack:
// a copy of it elsewhere stands in as the current frame.
alignas(VMCallFrame) uint8_t g_FrameOffTheStack[sizeof(VMCallFrame)];
ZK_VM_HANDLER(ReturnFromAFrameOffTheStack)
{
    // The copy has the same contents as the real frame, so its address is the one thing wrong with
    // it when VM_PopCallFrameEx looks at it.
    std::memcpy(g_FrameOffTheStack, state->currentFrame, sizeof(VMCallFrame));
    state->currentFrame = reinterpret_cast<VMCallFrame*>(g_FrameOffTheStack);
    return VM_PopCallFrameEx(state, false);
}

// A built-in's runtime error.
ZK_VM_HANDLER(RaiseBoom)
{
    // Tests compare this text both as the message of an uncaught error and as the "message" member
    // of a caught exception.
    RaiseRuntimeError("%s", "boom");
    return sp;
}

// ---- Programs ----------------------------------------------------------------------------

const uint32_t kPlaceholder = Word(kVMOpPopz, kVMTypeVariable);
// Run by its real handler, as is the exit below. In a called script ret.v gives the caller the top
// value, while exit gives undefined.
const uint32_t kRetValue = Word(kVMOpRet, kVMTypeVariable);
const uint32_t kExit = Word(kVMOpExit, kVMTypeInt);

// A program of instructions, each a word list and an optional stand-in.
struct Instruction
{
    // The instruction word followed by its operand words; positions in the unit advance by 4 for
    // each of them.
    std::vector<uint32_t> words;
    // Null keeps the handler that Prepare chose.
    VMOpHandler standIn = nullptr;
};

Instruction Real(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // The operand bit marks the two words that follow, low half first, so the instruction takes 12
    // bytes. For 1.0 the operand words are 0 and 0x3FF00000.
    return {{Word(kVMOpPush, kVMTypeDouble) | kVMOperandBit, uint32_t(bits), uint32_t(bits >> 32)}, PushRealOperand};
}
Instruction StandIn(VMOpHandler handler, int32_t field = 0)
{
    return {{Word(kVMOpPopz, kVMTypeVariable, 0, field)}, handler};
}
Instruction Plain(uint32_t word)
{
    return {{word}, nullptr};
}

class Program
{
  public:
    explicit Program(const std::vector<Instruction>& instructions, const char* name = "gml_Script_test",
                     int32_t arguments = 0, uint32_t flags = 0)
        : m_writer(16)
    {
        // Instructions are laid end to end, which fixes their byte positions: after one Real the
        // next instruction is at 12.
        for (const Instruction& instruction : instructions)
            for (uint32_t word : instruction.words)
                m_writer.Write4(word);
        unit = std::make_unique<CodeUnit>(m_writer, name, arguments, flags);
        VMBuffer* buffer = unit->code->byteCode;
        buffer->Prepare();
        // The array has one entry for each instruction, not for each word, so the list index fits
        // even behind a Real of three words.
        for (size_t i = 0; i < instructions.size(); ++i)
            if (instructions[i].standIn != nullptr)
                buffer->handlers[i] = instructions[i].standIn;
        script = std::make_unique<ScriptOf>(*unit, name);
    }

    std::unique_ptr<CodeUnit> unit;
    // Built on the unit and declared after it, so it is destroyed first.
    std::unique_ptr<ScriptOf> script;

  private:
    VMWriteBuffer m_writer;
};

class VMExecuteTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        // Probe and views are globals and would otherwise carry counts over from the test before.
        g_Probe = Probe{};
        g_Views.clear();
        // TryHere works through the try services and CallWithHeldArguments through the call
        // services, so both must be wired before a run.
        Wire_InterpreterTryServices();
        Wire_CallServices();
        Exception_ResetState();
        VM_SetDebugLoopForced(false);
        // Console output goes to m_quiet during the test. TearDown puts the saved console back
        // before m_quiet is destroyed.
        m_console = g_pConsole;
        g_pConsole = &m_quiet;
    }
    void TearDown() override
    {
        g_pConsole = m_console;
        Exception_ResetState();
        // Empty service tables again, so later tests do not depend on the wiring made here.
        Interpreter_TryServices() = InterpreterTryServices{};
        Call_Services() = CallServices{};
        g_HeldArguments.clear();
        VM_Services().traceEnabled = nullptr;
        objtest::ObjectTest::TearDown();
    }

    CapturingConsole m_quiet;
    tagIConsole* m_console = nullptr;
};

// ---- Runs and frames ---------------------------------------------------------------------

TEST_F(VMExecuteTest, EmptyUnitEndsAtOnceAndLeavesTheResult)
{
    Program empty({});
    RunOutcome outcome = RunUnit(*empty.unit);
    EXPECT_FALSE(outcome.raised);
    EXPECT_EQ(RValue_Kind(&outcome.result), kRValueUndefined);
    // No state may stay current once the outermost run has ended.
    EXPECT_EQ(VM_CurrentState(), nullptr);
}

TEST_F(VMExecuteTest, ValueLeftOnTopIsTheResult)
{
    struct Case
    {
        const char* what;
        std::vector<Instruction> program;
        double expected;
    };
    // The 9.0 behind ret.v and exit must not be reached, or it would be the result. At depth 0
    // exit keeps the top value, unlike exit in a called script.
    const std::vector<Case> cases = {
        {"falls off the end", {Real(7.0)}, 7.0},
        {"ret.v at depth 0", {Real(1.0), Real(2.0), Plain(kRetValue), Real(9.0)}, 2.0},
        {"exit at depth 0", {Real(3.0), Plain(kExit), Real(9.0)}, 3.0},
    };
    for (const Case& c : cases)
    {
        Program program(c.program);
        RunOutcome outcome = RunUnit(*program.unit);
        ASSERT_FALSE(outcome.raised) << c.what << ": " << outcome.message;
        EXPECT_EQ(RValue_Kind(&outcome.result), kRValueReal) << c.what;
        EXPECT_EQ(outcome.result.val, c.expected) << c.what;
    }
}

TEST_F(VMExecuteTest, CalledScriptReturnsWhatItsEndGivesTheCaller)
{
    struct Case
    {
        const char* what;
        std::vector<Instruction> callee;
        uint32_t kind;
        double value;
    };
    // What the callee pushed matters to ret.v alone: without a ret the caller gets 0, and with
    // exit undefined, though 5.0 is on the stack. A ret.v with nothing pushed must not pick up the
    // caller's marker below the frame.
    const std::vector<Case> cases = {
        {"no ret gives the number 0", {Real(5.0)}, kRValueReal, 0.0},
        {"exit gives undefined", {Real(5.0), Plain(kExit), Real(6.0)}, kRValueUndefined, 0.0},
        {"ret.v gives the value", {Real(5.0), Plain(kRetValue)}, kRValueReal, 5.0},
        {"ret of type 15 gives undefined", {Plain(Word(kVMOpRet, kVMTypeImmediate))}, kRValueUndefined, 0.0},
        {"ret.v with nothing pushed gives undefined", {Plain(kRetValue)}, kRValueUndefined, 0.0},
    };
    for (const Case& c : cases)
    {
        Program callee(c.callee, "gml_Script_callee");
        g_Probe.callee = &callee.script->script;
        // The caller adds a marker below the call so a misplaced value shows.
        Program caller({Real(-1.0), StandIn(CallCallee, 0), Plain(kRetValue)});
        RunOutcome outcome = RunUnit(*caller.unit);
        ASSERT_FALSE(outcome.raised) << c.what << ": " << outcome.message;
        EXPECT_EQ(RValue_Kind(&outcome.result), c.kind) << c.what;
        // An undefined result has no number to compare.
        if (c.kind == kRValueReal)
        {
            EXPECT_EQ(outcome.result.val, c.value) << c.what;
        }
    }
}

TEST_F(VMExecuteTest, MissingArgumentsReadUndefinedAndExtraOnesArrive)
{
    // Declares three, receives one.
    Program fewer({StandIn(PushArgument, 0), StandIn(PushArgument, 1), StandIn(PushArgument, 2)}, "gml_Script_three",
                  3);
    g_Probe.callee = &fewer.script->script;
    Program caller({Real(4.0), StandIn(CallCallee, 1)});
    ASSERT_FALSE(RunUnit(*caller.unit).raised);
    // The one passed argument reads as a real, and the two declared but not passed read as
    // undefined.
    EXPECT_EQ(g_Probe.seenKinds, (std::vector<uint32_t>{kRValueReal, kRValueUndefined, kRValueUndefined}));

    // Declares one, receives three: all of them.
    g_Probe.seenKinds.clear();
    // Argument 2 is read although the script declares just one.
    Program more({StandIn(PushArgument, 0), StandIn(PushArgument, 2)}, "gml_Script_one", 1);
    g_Probe.callee = &more.script->script;
    Program caller3({Real(3.0), Real(2.0), Real(1.0), StandIn(CallCallee, 3)});
    ASSERT_FALSE(RunUnit(*caller3.unit).raised);
    EXPECT_EQ(g_Probe.seenKinds, (std::vector<uint32_t>{kRValueReal, kRValueReal}));
}

TEST_F(VMExecuteTest, RunArgumentsAreCopiedBackToTheCaller)
{
    // Only argument 0 is replaced; argument 1 has to come back as it was.
    Program program({Real(42.0), StandIn(PopToArgument0)});
    RValue args[2] = {RValue_MakeReal(1.0), RValue_MakeReal(2.0)};
    ASSERT_FALSE(RunUnit(*program.unit, 2, args).raised);
    EXPECT_EQ(args[0].val, 42.0);
    EXPECT_EQ(args[1].val, 2.0);
}

// The run's slots hold the references the caller's array handed over; an
// argument the script replaced before an error must not stay behind in the
// caller's array as the old, released value.
TEST_F(VMExecuteTest, RunArgumentsAreCopiedBackWhenAnErrorEndsTheRun)
{
    // Argument 0 is replaced before the error, and the 1.0 pushed after it is still on the stack
    // when the run is cut short.
    Program program({Real(42.0), StandIn(PopToArgument0), Real(1.0), StandIn(RaiseBoom)});
    RValue args[2] = {RValue_MakeReal(1.0), RValue_MakeReal(2.0)};
    const RunOutcome outcome = RunUnit(*program.unit, 2, args);
    ASSERT_TRUE(outcome.raised);
    EXPECT_EQ(outcome.message, "boom");
    EXPECT_EQ(args[0].val, 42.0);
    EXPECT_EQ(args[1].val, 2.0);
}

TEST_F(VMExecuteTest, RunPublishesItsArgumentsAndRestoresTheCallers)
{
    RValue outer[1] = {RValue_MakeReal(9.0)};
    // Stands for the arguments of a surrounding run, which must be current again afterwards.
    VM_SetCurrentArguments(outer, 1);
    Program program({StandIn(PushArgument, 0), StandIn(PushArgument, 1)}, "gml_Script_two", 2);
    RValue args[1] = {RValue_MakeReal(5.0)};
    ASSERT_FALSE(RunUnit(*program.unit, 1, args).raised);
    EXPECT_EQ(g_Probe.seenKinds, (std::vector<uint32_t>{kRValueReal, kRValueUndefined}));
    // The same array is expected, not a copy of equal values.
    EXPECT_EQ(VM_CurrentArguments(), outer);
    EXPECT_EQ(VM_CurrentArgumentCount(), 1);
    // `outer` ends with this test, so the global pointer to it is cleared.
    VM_SetCurrentArguments(nullptr, 0);
}

// ---- Stack growth and limits ----------------------------------------------------------------

TEST_F(VMExecuteTest, DeepRecursionSurvivesStackMoves)
{
    // Each frame checks its argument, calls one deeper or pushes the depth, then returns the value
    // on top. That value climbs through all 2000 returns unchanged.
    Program recursive({StandIn(CheckArgumentIsDepth), StandIn(CallIfShallow), Plain(kRetValue)}, "gml_Script_deep", 1);
    g_Probe.callee = &recursive.script->script;
    g_Probe.callLimit = 2000;
    const int32_t used = VMStackPool_UsedCount();
    // Matches the depth of the outermost frame, 0, which CheckArgumentIsDepth tests too.
    RValue args[1] = {RValue_MakeReal(0.0)};
    RunOutcome outcome = RunUnit(*recursive.unit, 1, args);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    EXPECT_EQ(outcome.result.val, 2000.0);
    EXPECT_EQ(g_Probe.deepest, 2000);
    EXPECT_EQ(g_Probe.argumentMismatches, 0) << "arguments moved with the stack";
    // Without growth the argument check above would prove nothing.
    EXPECT_GT(g_Probe.largestStack, kVMStackInitialSize);
    EXPECT_EQ(VMStackPool_UsedCount(), used) << "the grown block was freed, the pool block returned";
}

TEST_F(VMExecuteTest, RunawayStacksStopWithStackOverflow)
{
    struct Case
    {
        const char* what;
        std::vector<Instruction> program;
        int32_t limit;
    };
    // The first two loop back to position 0, one pushing through PushValue and one through the
    // real push.i handler, so the room check of each is tested. The third has a call limit too
    // high to be reached before the stack runs out.
    const std::vector<Case> cases = {
        {"pushes without popping", {StandIn(PushOne), StandIn(JumpToField, 0)}, 0},
        {"push.i without popping", {Plain(Word(kVMOpPushI, kVMTypeInt, 0, 1)), StandIn(JumpToField, 0)}, 0},
        {"endless recursion", {StandIn(CallIfShallow), Plain(kRetValue)}, 1 << 30},
    };
    for (const Case& c : cases)
    {
        Program program(c.program, "gml_Script_runaway");
        g_Probe.callee = &program.script->script;
        g_Probe.callLimit = c.limit;
        const int32_t used = VMStackPool_UsedCount();
        RunOutcome outcome = RunUnit(*program.unit);
        EXPECT_TRUE(outcome.raised) << c.what;
        EXPECT_EQ(outcome.message, "Stack overflow") << c.what;
        EXPECT_EQ(VM_CurrentState(), nullptr) << c.what;
        // An overflow must still give the pool block back.
        EXPECT_EQ(VMStackPool_UsedCount(), used) << c.what;
    }
}

using VMExecuteDeathTest = VMExecuteTest;

// The frame a return pops must lie inside the run's stack block; one that
// does not stops the run before its saved state is restored.
TEST_F(VMExecuteDeathTest, ReturningFromAFrameOutsideTheStackStops)
{
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    // This style starts the death test's child process afresh instead of continuing from a plain
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Program callee({StandIn(ReturnFromAFrameOffTheStack)}, "gml_Script_callee");
    g_Probe.callee = &callee.script->script;
    Program caller({Real(-1.0), StandIn(CallCallee, 0), Plain(kRetValue)});
    EXPECT_DEATH(RunUnit(*caller.unit), "VMFrames.cpp:[0-9]+: assertion failed: StackHolds");
}

TEST_F(VMExecuteTest, NestedRunsStopAtTheirLimit)
{
    // The unit runs itself: each run's only instruction starts the next.
    Program nested({StandIn(RunNested)}, "gml_Script_nested");
    g_Probe.nested = nested.unit.get();
    const int32_t used = VMStackPool_UsedCount();
    RunOutcome outcome = RunUnit(*nested.unit);
    EXPECT_TRUE(outcome.raised);
    EXPECT_EQ(outcome.message, "Stack overflow");
    // The outermost run counts towards the limit. Run n makes attempt n, so the attempt made by
    // the last allowed run is the one refused.
    EXPECT_EQ(g_Probe.nestedRuns, kVMMaxNestedRuns);
    EXPECT_EQ(VM_CurrentState(), nullptr);
    EXPECT_EQ(VMStackPool_UsedCount(), used);
}

TEST_F(VMExecuteTest, SuppressedOverflowStopsTheRunInsideTheStack)
{
    Program program({StandIn(PushOne), StandIn(JumpToField, 0)}, "gml_Script_runaway");
    // While suppressed, the overflow sets the raised flag and throws nothing, so the loop itself
    // has to stop before it writes past the block.
    Error_SetSuppressed(true);
    RunOutcome outcome = RunUnit(*program.unit);
    Error_SetSuppressed(false);
    EXPECT_FALSE(outcome.raised);
    EXPECT_TRUE(Error_IsRaised());
    EXPECT_EQ(VM_CurrentState(), nullptr);
    // The flag is global and would otherwise stay set for later tests.
    Error_SetRaised(false);
}

TEST_F(VMExecuteTest, StaticsStandInForSelfsPrototypeDuringTheCall)
{
    ZkObjectBase* self = objtest::NewStruct();
    ZkObjectBase* prototype = objtest::NewStruct();
    self->prototype = prototype;
    // With this flag and a staticStruct on its code, the callee runs with the statics in place of
    // self's own prototype.
    Program callee({StandIn(NoteFrame)}, "gml_Script_static", 0, kCodeIdFlagBit);
    ZkObjectBase* statics = objtest::NewStruct();
    callee.unit->code->staticStruct = statics;
    g_Probe.callee = &callee.script->script;
    // The second NoteFrame runs after the callee has returned and shows the prototype put back
    // while the caller is still running.
    Program caller({StandIn(CallCallee, 0), StandIn(NoteFrame)});
    ASSERT_FALSE(RunUnit(*caller.unit, 0, nullptr, nullptr, reinterpret_cast<CInstance*>(self)).raised);
    ASSERT_EQ(g_Views.size(), 2u);
    EXPECT_EQ(g_Views[0].selfPrototype, statics);
    EXPECT_EQ(g_Views[1].selfPrototype, prototype);
    EXPECT_EQ(self->prototype, prototype);
}

TEST_F(VMExecuteTest, LocalsOfRunsAndCalls)
{
    Program noLocals({StandIn(NoteFrame)}, "gml_Script_plain", 0, kCallCodeFlagNoLocals);
    g_Probe.callee = &noLocals.script->script;
    Program caller({StandIn(NoteFrame), StandIn(CallCallee, 0), StandIn(NoteFrame)});
    ZkObjectBase* given = VM_NewLocals(2);
    ASSERT_FALSE(RunUnit(*caller.unit, 0, nullptr, given).raised);
    ASSERT_EQ(g_Views.size(), 3u);
    EXPECT_EQ(g_Views[0].locals, given);
    // Locals handed in from outside are marked shared, which keeps the run from freeing them.
    EXPECT_EQ(g_Views[0].localsShared, 1);
    EXPECT_EQ(g_Views[1].locals, nullptr) << "code flag bit 2: no locals";
    EXPECT_EQ(g_Views[2].locals, given) << "the caller's locals come back";
    // A slot index of 0 or more shows that the object is still registered.
    EXPECT_EQ(given->slotIndex >= 0, true) << "given locals are not freed";

    g_Views.clear();
    // Given no locals, the run makes its own and does not mark them shared.
    Program own({StandIn(NoteFrame)});
    ASSERT_FALSE(RunUnit(*own.unit).raised);
    ASSERT_EQ(g_Views.size(), 1u);
    ASSERT_NE(g_Views[0].locals, nullptr);
    EXPECT_EQ(g_Views[0].localsShared, 0);
}

TEST_F(VMExecuteTest, ErrorContextNamesTheRunningUnitAndInstruction)
{
    Program callee({Real(1.0), StandIn(NoteFrame)}, "gml_Script_inner");
    g_Probe.callee = &callee.script->script;
    Program caller({StandIn(NoteFrame), StandIn(CallCallee, 0)}, "gml_Object_obj_Step_0");
    ASSERT_FALSE(RunUnit(*caller.unit).raised);
    ASSERT_EQ(g_Views.size(), 2u);
    EXPECT_TRUE(g_Views[0].hasContext);
    EXPECT_EQ(g_Views[0].codeName, "gml_Object_obj_Step_0");
    EXPECT_EQ(g_Views[0].position, 0);
    EXPECT_EQ(g_Views[1].codeName, "gml_Script_inner");
    // The Real ahead of NoteFrame takes 12 bytes; the caller's NoteFrame comes first and so is at
    // 0.
    EXPECT_EQ(g_Views[1].position, 12);
    ErrorVMContext none = {};
    EXPECT_FALSE(VM_GetErrorContext(&none)) << "no run, no context";
}

TEST_F(VMExecuteTest, ArgumentsHeldOutsideTheStackAreCopiedForTheCall)
{
    Program callee(
        {StandIn(NoteArgumentKind, 0), StandIn(NoteArgumentKind, 1), StandIn(NoteArgumentKind, 2), Plain(kExit)},
        "gml_Script_held", 3);
    g_Probe.callee = &callee.script->script;
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, "kept");
    // The array holds the text's one reference, so `text` itself is not dropped.
    g_HeldArguments = {RValue_MakeReal(1.0), text};
    Program caller({Real(-1.0), StandIn(CallWithHeldArguments), Plain(kRetValue)});
    RunOutcome outcome = RunUnit(*caller.unit);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    // Two arguments are passed to a script declaring three, so the third reads undefined.
    EXPECT_EQ(g_Probe.seenKinds, (std::vector<uint32_t>{kRValueReal, kRValueString, kRValueUndefined}));
    // The exit's undefined lands above the -1.0; a wrong call site would make ret.v return that
    // marker instead.
    EXPECT_EQ(RValue_Kind(&outcome.result), kRValueUndefined) << "the callee's value lands on the site's top";
    // The caller's own copy still holds its reference.
    EXPECT_STREQ(RValue_StringText(&g_HeldArguments[1]), "kept");
    // Clearing the vector in TearDown would not release the string, so it is done here.
    RValue_DropRef(&g_HeldArguments[1]);
}

// ---- Exceptions ------------------------------------------------------------------------------

TEST_F(VMExecuteTest, ErrorInsideATryResumesAtTheCatchWithTheException)
{
    struct Case
    {
        const char* what;
        VMOpHandler second;
    };
    for (const Case& c :
         {Case{"same frame", RaiseBoom}, Case{"called script", CallCallee}, Case{"nested run", RunNested}})
    {
        // Serves as the called script and as the nested unit. Its 2.0 comes after the error and
        // must not run.
        Program thrower({Real(1.0), StandIn(RaiseBoom), Real(2.0)}, "gml_Script_thrower");
        g_Probe.callee = &thrower.script->script;
        g_Probe.nested = thrower.unit.get();
        // 0 try (catch at 20), 4 the throw, the call or the run, 8 push 1.0,
        // 20 ret.v
        Program program({StandIn(TryHere, 20), StandIn(c.second), Real(1.0), Plain(kExit), Plain(kRetValue)});
        RunOutcome outcome = RunUnit(*program.unit);
        ASSERT_FALSE(outcome.raised) << c.what << ": " << outcome.message;
        // The catch finds the exception object on top of the stack, and it becomes the run's
        // result.
        ASSERT_EQ(RValue_Kind(&outcome.result), kRValueObject) << c.what;
        auto* exception = static_cast<ZkObjectBase*>(outcome.result.ptr);
        RValue* message = exception->FindMemberByName("message");
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_STREQ(RValue_StringText(message), "boom") << c.what;
        // The exception has been delivered, so none may be left waiting for a later run.
        EXPECT_FALSE(Exception_State().deliverPendingValue) << c.what;
        // The outcome owns a reference to the exception, released before the next case.
        RValue_DropRef(&outcome.result);
    }
}

TEST_F(VMExecuteTest, ErrorOutsideAnyTryLeavesEveryRun)
{
    // Declares two arguments and receives one, so the error also unwinds a frame with a filled-in
    // argument.
    Program thrower({Real(1.0), StandIn(RaiseBoom)}, "gml_Script_thrower", 2);
    g_Probe.callee = &thrower.script->script;
    Program program({Real(8.0), StandIn(CallCallee, 1)});
    const int32_t used = VMStackPool_UsedCount();
    RValue args[1] = {RValue_MakeReal(3.0)};
    RunOutcome outcome = RunUnit(*program.unit, 1, args);
    EXPECT_TRUE(outcome.raised);
    EXPECT_EQ(outcome.message, "boom");
    EXPECT_EQ(VM_CurrentState(), nullptr);
    EXPECT_EQ(VMStackPool_UsedCount(), used);
    // A handler left active would point into a run that has ended.
    EXPECT_FALSE(VM_HasActiveHandler());
}

// ---- Trace and loops ---------------------------------------------------------------------------

bool TraceOn()
{
    return true;
}

TEST_F(VMExecuteTest, TraceNamesRunsAndScriptCalls)
{
    Program callee({Real(1.0)}, "gml_Script_callee");
    g_Probe.callee = &callee.script->script;
    Program caller({StandIn(CallCallee, 0)}, "gml_Object_obj_Create_0");
    VM_Services().traceEnabled = TraceOn;
    ASSERT_FALSE(RunUnit(*caller.unit).raised);
    // The outer run and the script call print one line each, with different prefixes and in the
    // order they start.
    EXPECT_EQ(m_quiet.text, "script = gml_Object_obj_Create_0\nscript call = gml_Script_callee\n");
}

TEST_F(VMExecuteTest, BothLoopsEndRunsAlike)
{
    InBothLoops(
        [](bool debugLoop)
        {
            // Only real instructions are used, since both loops must give the same end.
            for (uint32_t last : {kExit, Word(kVMOpRet, kVMTypeImmediate)})
            {
                Program program({Plain(last)});
                RunOutcome outcome = RunUnit(*program.unit);
                EXPECT_FALSE(outcome.raised) << std::hex << last << " debug loop " << debugLoop;
                EXPECT_EQ(RValue_Kind(&outcome.result), kRValueUndefined) << std::hex << last << " " << debugLoop;
                EXPECT_EQ(VM_CurrentState(), nullptr);
            }
        });
}

// A branch word from its opcode and signed word offset.
uint32_t Branch(uint8_t opcode, int32_t words)
{
    // The offset counts words from the branch itself: at 8, -2 leads to 0. The mask cuts off the
    // upper bits of a negative offset, which would otherwise overwrite the opcode.
    return uint32_t(opcode) << kVMOpcodeShift | (uint32_t(words) & kVMBranchOffsetMask);
}

// "push.i" and "conv.i.v": a small integer as a value, in both loops (the
// debug loop runs the fixed table, so no stand-in handler is used).
std::vector<Instruction> PushInt(int32_t value)
{
    // Two instructions, 8 bytes together. The conv is needed because ret.v takes a whole value,
    // not a bare int.
    return {Plain(Word(kVMOpPushI, kVMTypeInt, 0, value)), Plain(Word(kVMOpConv, kVMTypeInt, kVMTypeVariable))};
}

std::vector<Instruction> Joined(std::initializer_list<std::vector<Instruction>> parts)
{
    std::vector<Instruction> all;
    for (const std::vector<Instruction>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(VMExecuteTest, BranchesAndSmallIntegersRunAlikeInBothLoops)
{
    // From the branch at 4 the target 20 skips the 9 and its "ret.v".
    auto skipNine = [](int32_t condition, uint8_t opcode)
    {
        // The condition is at 0, the branch at 4, the 9 at 8 and 12, its ret.v at 16 and the 5 at
        // 20; four words from the branch give 4 + 16 = 20.
        return Joined({{Plain(Word(kVMOpPushI, kVMTypeInt, 0, condition)), Plain(Branch(opcode, 4))},
                       PushInt(9),
                       {Plain(kRetValue)},
                       PushInt(5),
                       {Plain(kRetValue)}});
    };
    struct Case
    {
        const char* what;
        std::vector<Instruction> program;
        double expected;
    };
    // In the "b" case the branch is at 0, so three words lead to 12, past the two instructions
    // that push 9. The -3 checks that the field is read with its sign.
    const std::vector<Case> cases = {
        {"bt taken", skipNine(1, kVMOpBt), 5.0},
        {"bt not taken", skipNine(0, kVMOpBt), 9.0},
        {"bf taken", skipNine(0, kVMOpBf), 5.0},
        {"bf not taken", skipNine(1, kVMOpBf), 9.0},
        {"b", Joined({{Plain(Branch(kVMOpB, 3))}, PushInt(9), PushInt(5), {Plain(kRetValue)}}), 5.0},
        {"push.i of a negative field", Joined({PushInt(-3), {Plain(kRetValue)}}), -3.0},
    };
    InBothLoops(
        [&](bool debugLoop)
        {
            for (const Case& c : cases)
            {
                Program program(c.program);
                RunOutcome outcome = RunUnit(*program.unit);
                ASSERT_FALSE(outcome.raised) << c.what << " debug loop " << debugLoop << ": " << outcome.message;
                EXPECT_EQ(RValue_Kind(&outcome.result), kRValueReal) << c.what << " debug loop " << debugLoop;
                EXPECT_EQ(outcome.result.val, c.expected) << c.what << " debug loop " << debugLoop;
            }
        });
}

TEST_F(VMExecuteTest, TheInstructionAfterABranchIsTheErrorContextsPosition)
{
    // The branch at 8 goes back to 0 until the third pass; then 12 runs.
    Program program({StandIn(NoteFrame), StandIn(PushAnotherPass, 3), Plain(Branch(kVMOpBt, -2)), StandIn(NoteFrame),
                     Real(7.0), Plain(kRetValue)});
    RunOutcome outcome = RunUnit(*program.unit);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    EXPECT_EQ(outcome.result.val, 7.0);
    std::vector<int32_t> noted;
    for (const FrameView& view : g_Views)
        noted.push_back(view.position);
    // The three passes each note 0, and the fall through after the third notes 12. The position
    // must follow a taken branch as well as one not taken.
    EXPECT_EQ(noted, (std::vector<int32_t>{0, 0, 0, 12}));
}

TEST_F(VMExecuteTest, JumpIntoAnOperandIsMalformed)
{
    Program program({Real(1.0)});
    // No run is started: VM_JumpTo gets a state with just the end, the position map and the name
    // for the message.
    VMExecState state{};
    state.end = program.unit->code->byteCode->length;
    state.positionMap = program.unit->code->byteCode->positions;
    state.codeName = "gml_Script_test";
    // The Real spans 0 to 11, so 4 is its first operand word and no instruction starts there.
    EXPECT_EQ(RuntimeErrorOf([&] { VM_JumpTo(&state, 4); }), "Malformed byte code in gml_Script_test at 4");
    // The unit ends at 12, so 16 lies beyond it.
    EXPECT_EQ(RuntimeErrorOf([&] { VM_JumpTo(&state, 16); }), "Malformed byte code in gml_Script_test at 16");
    // The end itself is a valid target, as a jump there simply finishes the unit.
    VM_JumpTo(&state, 12);
    EXPECT_EQ(state.position, 12);
}

} // namespace

// The break instruction inside whole runs: a planted break word runs the
// instruction it covers, the debug loop's pause runs the instruction it
// stopped at, and the break words are planted again afterwards.
#include "Files/Code/ObjectTestSupport.h"
#include "VMRunSupport.h"

#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "Files/Debug/Breakpoints.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/DebuggerInternal.h"
#include "Files/Debug/Profiler.h"
#include "Files/Debug/ProfilerInternal.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"
#include "tools/bytecode/BytecodeAssembler.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace objtest;

namespace
{

// Registered as "fails" in SetUp, so that byte code can raise an error from inside an instruction
// covered by a break word.
void Fails(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RaiseRuntimeError("failed on purpose");
}

// 2.5 + 7 as a value: instructions at bytes 0 (push.d, 12 bytes), 12
// (push.i, 8), 20 (add), 24 (conv) and 28 (ret).
constexpr const char* kSum = "push.d 2.5\n"
                             "push.i 7\n"
                             "add.i.d\n"
                             "conv.d.v\n"
                             "ret.v\n";
// 2.5, 7 and 9.5 are all exact in binary floating point, so the tests can compare results with
// plain equality.
constexpr double kSumResult = 9.5;
// Breakpoints belong on these offsets only: the words at 4, 8 and 16 are operands, and a break
// word there would change a number instead of stopping the run.
constexpr int32_t kSumStarts[] = {0, 12, 20, 24, 28};

// A test sets the number of pauses it wants and reads back how many were taken; SetUp clears both
// counters.
int g_PausesTaken = 0;
int g_PausesWanted = 0;
// Stands in for the debugger's pause request. Each true answer uses up one wanted pause, so a run
// of five instructions with three wanted is paused three times and then left alone.
bool TakePause()
{
    if (g_PausesWanted == 0)
        return false;
    --g_PausesWanted;
    ++g_PausesTaken;
    return true;
}
// Rules out stops caused by stepping, so that a run stops only for a break word or for TakePause.
bool NoStep(VMExecState*)
{
    return false;
}

class VMBreakTest : public ObjectTest
{
  protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // Both service tables are global. They are copied before the wiring below overwrites them,
        // and TearDown puts the copies back.
        m_calls = Call_Services();
        m_vm = VM_Services();
        Wire_CallServices();
        Wire_VMServices();
        // These overrides have to follow the two Wire calls, which would otherwise replace them.
        Call_Services().localSlotCount = nullptr;
        VM_Services().debuggerServerExists = nullptr;
        VM_Services().debuggerStepBreaks = NoStep;
        VM_Services().debuggerTakePause = TakePause;
        Builtin_FreeAll();
        Special_RegisterBuiltins();
        Builtin_Register("fails", Fails, 0, 0);
        Exception_ResetState();
        Breakpoints_Reset();
        g_PausesTaken = 0;
        g_PausesWanted = 0;
        // Break words are planted only while the debug loop is in use, so without this
        // Breakpoints_Insert would leave the code as it is.
        VM_SetDebugLoopForced(true);
    }

    void TearDown() override
    {
        VM_SetDebugLoopForced(false);
        // Breakpoints point into the unit's code, so they have to go before m_unit is released
        // further down.
        Breakpoints_Reset();
        // This and the next two calls clear the pending restart, step and pause that single tests
        // leave behind.
        Debugger_ResetRunState();
        Debugger_SetStepKind(kDebuggerStepNone);
        Profiler_SetPaused(false);
        m_unit.reset();
        Exception_ResetState();
        Builtin_FreeAll();
        Call_Services() = m_calls;
        VM_Services() = m_vm;
        ObjectTest::TearDown();
    }

    // Turns assembler text into the unit under test. Function names are looked up while
    // assembling, so a builtin has to be registered before the text that calls it is assembled.
    void Assemble(const std::string& text)
    {
        BytecodeResolver resolver;
        resolver.function = [](const std::string& name)
        {
            int32_t id = -1;
            return Function_FindByName(name.c_str(), &id) ? id : -1;
        };
        BytecodeUnit unit;
        std::string error;
        ASSERT_TRUE(Bytecode_Assemble(text, &unit, &error, &resolver)) << error;
        VMWriteBuffer writer(4);
        // Copies the code word by word through the write buffer that CodeUnit is built from.
        for (size_t i = 0; i + 4 <= unit.bytes.size(); i += 4)
            writer.Write4(VM_ReadWord(unit.bytes.data() + i));
        m_unit = std::make_unique<vmtest::CodeUnit>(writer);
    }

    // The offset is in bytes. The pointer leads into the current unit and is no longer valid once
    // Assemble replaces it.
    uint32_t* WordAt(int32_t offset) { return reinterpret_cast<uint32_t*>(m_unit->code->byteCode->code + offset); }

    std::unique_ptr<vmtest::CodeUnit> m_unit;

  private:
    CallServices m_calls{};
    VMServices m_vm{};
};

TEST_F(VMBreakTest, ABreakWordRunsTheInstructionItCoversAndStaysPlanted)
{
    Assemble(kSum);
    for (int32_t at : kSumStarts)
    {
        SCOPED_TRACE(at);
        // Drops the breakpoint of the previous round, so that exactly one is in place for each
        // offset.
        Breakpoints_Clear();
        // Read before planting; afterwards the code holds the break word and the original could
        // not be compared.
        const uint32_t own = *WordAt(at);
        Breakpoint_Add(WordAt(at), 0, nullptr);
        Breakpoints_Insert();
        ASSERT_EQ(*WordAt(at), kVMBreakWord);

        const vmtest::RunOutcome outcome = vmtest::RunUnit(*m_unit);
        ASSERT_FALSE(outcome.raised) << outcome.message;
        ASSERT_EQ(RValue_Kind(&outcome.result), kRValueReal);
        EXPECT_EQ(outcome.result.val, kSumResult);
        EXPECT_EQ(*WordAt(at), kVMBreakWord) << "planted again after the instruction";
        Breakpoints_Restore();
        EXPECT_EQ(*WordAt(at), own);
    }
}

// With neighbouring instructions all covered, running one of them must neither lose the other
// break words nor execute an instruction twice.
TEST_F(VMBreakTest, EveryBreakpointOfAUnitAtOnceLeavesItsResultAlone)
{
    Assemble(kSum);
    for (int32_t at : kSumStarts)
        Breakpoint_Add(WordAt(at), 0, nullptr);
    Breakpoints_Insert();
    const vmtest::RunOutcome outcome = vmtest::RunUnit(*m_unit);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    EXPECT_EQ(outcome.result.val, kSumResult);
    for (int32_t at : kSumStarts)
        EXPECT_EQ(*WordAt(at), kVMBreakWord) << at;
}

TEST_F(VMBreakTest, NothingIsPlantedWhileThePlainLoopRuns)
{
    Assemble(kSum);
    // SetUp forces the debug loop on, so it has to be switched off before Breakpoints_Insert for
    // this test to mean anything.
    VM_SetDebugLoopForced(false);
    const uint32_t own = *WordAt(12);
    Breakpoint_Add(WordAt(12), 0, nullptr);
    Breakpoints_Insert();
    EXPECT_EQ(*WordAt(12), own);
    const vmtest::RunOutcome outcome = vmtest::RunUnit(*m_unit);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    EXPECT_EQ(outcome.result.val, kSumResult);
}

TEST_F(VMBreakTest, TheDebugLoopsPauseRunsTheInstructionItStoppedAt)
{
    Assemble(kSum);
    // The unit has five instructions, so 5 pauses at every one of them. An instruction skipped or
    // repeated after a pause would spoil the sum of 9.5.
    for (int wanted : {1, 3, 5})
    {
        SCOPED_TRACE(wanted);
        g_PausesTaken = 0;
        g_PausesWanted = wanted;
        const vmtest::RunOutcome outcome = vmtest::RunUnit(*m_unit);
        ASSERT_FALSE(outcome.raised) << outcome.message;
        EXPECT_EQ(outcome.result.val, kSumResult);
        EXPECT_EQ(g_PausesTaken, wanted) << "one pause per instruction";
    }
}

// The word is written straight into the code without Breakpoint_Add, so there is no covered
// instruction to run in its place, and the run has to raise an error that shows the word in hex.
TEST_F(VMBreakTest, ABreakWordNoBreakpointPutThereIsAnError)
{
    Assemble(kSum);
    *WordAt(12) = kVMBreakWord;
    const vmtest::RunOutcome outcome = vmtest::RunUnit(*m_unit);
    ASSERT_TRUE(outcome.raised);
    EXPECT_NE(outcome.message.find("Unhandled break instruction ffff0000"), std::string::npos) << outcome.message;
}

// The error leaves the covered instruction early, so this checks that planting again does not
// depend on the instruction finishing normally.
TEST_F(VMBreakTest, AnErrorInTheCoveredInstructionStillPlantsTheWordsAgain)
{
    Assemble("call.i fails 0\n"
             "ret.v\n");
    Breakpoint_Add(WordAt(0), 0, nullptr);
    Breakpoints_Insert();
    const vmtest::RunOutcome outcome = vmtest::RunUnit(*m_unit);
    ASSERT_TRUE(outcome.raised);
    EXPECT_NE(outcome.message.find("failed on purpose"), std::string::npos) << outcome.message;
    EXPECT_EQ(*WordAt(0), kVMBreakWord);
}

TEST_F(VMBreakTest, APendingRestartKeepsTheBreakWordsOut)
{
    Assemble(kSum);
    const uint32_t own = *WordAt(12);
    Breakpoint_Add(WordAt(12), 0, nullptr);
    Breakpoints_Insert();
    ASSERT_EQ(*WordAt(12), kVMBreakWord);
    // g_run is shared by the whole test program, so the room change code is put back after the
    // restart request and does not reach later tests.
    const int savedRoomChange = g_run.RoomChangeCode;
    Debugger_RestartGame();
    g_run.RoomChangeCode = savedRoomChange;
    EXPECT_EQ(*WordAt(12), own) << "the restart puts the words back";
    Breakpoints_Insert();
    EXPECT_EQ(*WordAt(12), own) << "and nothing plants them until it is done";
    // A break met meanwhile (the pause word) does not plant them either.
    g_PausesWanted = 1;
    const vmtest::RunOutcome outcome = vmtest::RunUnit(*m_unit);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    EXPECT_EQ(outcome.result.val, kSumResult);
    EXPECT_EQ(*WordAt(12), own);
    EXPECT_NE(Breakpoint_Find(WordAt(12)), nullptr) << "the breakpoint itself stays";
}

// A breakpoint set before a unit first runs stands in the code when the run
// prepares the buffer: the handlers and position map still come from the
// code's own words, so the plain loop can run the unit once the debugger
// is gone.
TEST_F(VMBreakTest, APlantedBreakWordDoesNotChangeHowAUnitIsPreparedOrVerified)
{
    Assemble(kSum);
    Breakpoint_Add(WordAt(0), 0, nullptr);
    Breakpoint_Add(WordAt(12), 0, nullptr);
    Breakpoints_Insert();
    int32_t bad = -1;
    EXPECT_TRUE(VM_VerifyBuffer(m_unit->code->byteCode, &bad)) << bad;
    const vmtest::RunOutcome first = vmtest::RunUnit(*m_unit);
    ASSERT_FALSE(first.raised) << first.message;
    // Read only after the first run, because it is the run that prepares the buffer.
    const int32_t* positions = m_unit->code->byteCode->positions;
    ASSERT_NE(positions, nullptr);
    // One entry per word: the number of the instruction that starts there, or -1 inside one.
    // push.d fills words 0 to 2, push.i words 3 and 4, and add, conv and ret one word each.
    const int32_t expected[] = {0, -1, -1, 1, -1, 2, 3, 4};
    for (int32_t w = 0; w < int32_t(std::size(expected)); ++w)
        EXPECT_EQ(positions[w], expected[w]) << "word " << w;

    // The breakpoints go first, so that the plain loop meets the code's own words.
    Breakpoints_Clear();
    VM_SetDebugLoopForced(false);
    const vmtest::RunOutcome plain = vmtest::RunUnit(*m_unit);
    ASSERT_FALSE(plain.raised) << plain.message;
    EXPECT_EQ(plain.result.val, kSumResult);
}

// A condition block as the debugger sends it: a name, the byte code that
// leaves `value` as the result, and empty name, string and exit tables.
std::vector<uint8_t> ConditionBlock(double value)
{
    BytecodeUnit unit;
    std::string error;
    EXPECT_TRUE(Bytecode_Assemble("push.d " + std::to_string(value) + "\nconv.d.v\nret.v\n", &unit, &error)) << error;
    std::vector<uint8_t> block;
    auto u32 = [&](uint32_t word)
    {
        // Least significant byte first, so 2 becomes 02 00 00 00.
        for (int i = 0; i < 4; ++i)
            block.push_back(uint8_t(word >> (8 * i)));
    };
    // The name's length counts its closing zero: 'c' and 0 make 2.
    u32(2);
    block.push_back('c');
    block.push_back(0);
    u32(uint32_t(unit.bytes.size()));
    block.insert(block.end(), unit.bytes.begin(), unit.bytes.end());
    for (int table = 0; table < 4; ++table)
        u32(0);
    return block;
}

// Older game data (the header this fixture leaves) has no conditions: a
// breakpoint pauses whatever its condition says. Conditions of newer data
// are run under the real runner (tests/Files/Debug/DebuggerRunTest.cpp).
TEST_F(VMBreakTest, OlderGameDataPausesWhateverTheCondition)
{
    Assemble(kSum);
    ASSERT_FALSE(GameData_IsMajorVersion2());
    // The condition yields 0, so a pause shows that its result was not used to hold the breakpoint
    // back.
    const std::vector<uint8_t> whole = ConditionBlock(0.0);
    // Nine bytes are the name length (4), the name (2) and three of the four bytes of the code
    // size, so the block breaks off inside a field.
    const std::vector<uint8_t> truncated(whole.begin(), whole.begin() + 9);
    for (const std::vector<uint8_t>& condition : {std::vector<uint8_t>{}, whole, truncated})
    {
        SCOPED_TRACE(condition.size());
        Breakpoints_Clear();
        uint8_t* bytes = nullptr;
        if (!condition.empty())
        {
            bytes = static_cast<uint8_t*>(ZK_ALLOC(condition.size()));
            std::memcpy(bytes, condition.data(), condition.size());
        }
        Breakpoint_Add(WordAt(20), uint32_t(condition.size()), bytes);
        Breakpoints_Insert();
        // Cleared in each round, so that the check after the run sees a pause made by this run and
        // not by the one before.
        Profiler_SetPaused(false);
        const vmtest::RunOutcome outcome = vmtest::RunUnit(*m_unit);
        ASSERT_FALSE(outcome.raised) << outcome.message;
        EXPECT_EQ(outcome.result.val, kSumResult);
        EXPECT_TRUE(Profiler_State().paused);
        EXPECT_EQ(*WordAt(20), kVMBreakWord);
    }
}

// Through the wired services: a step into stops at the first instruction of
// a unit with source text, runs it, and the step is over.
TEST_F(VMBreakTest, AStepIntoEndsAtTheFirstInstructionOfCodeWithSource)
{
    Assemble(kSum);
    m_unit->code->sourceText = "return 2.5 + 7;";
    // Replaces the NoStep and TakePause overrides from SetUp with the real debugger services,
    // which the step needs.
    Wire_VMServices();
    Debugger_Step(kDebuggerStepInto);
    const vmtest::RunOutcome outcome = vmtest::RunUnit(*m_unit);
    ASSERT_FALSE(outcome.raised) << outcome.message;
    EXPECT_EQ(outcome.result.val, kSumResult);
    EXPECT_EQ(Debugger_StepKind(), kDebuggerStepNone);
    // The text is a string literal, so it is detached before TearDown destroys the unit.
    m_unit->code->sourceText = nullptr;
}

} // namespace

// Watches and breakpoint conditions: compiled expressions assembled here,
// sent as the debugger sends them, fixed up, verified and run.
#include "Files/Code/CodeRecord.h"
#include "Files/Debug/DebugCommandsInternal.h"
#include "Files/Debug/DebugWire.h"
#include "tests/Files/Code/Interpreter/VMVarsFixture.h"
#include "tests/Files/Debug/DebugRequestSupport.h"
#include "tests/support/CapturingConsole.h"
#include "tools/bytecode/BytecodeAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using dbgtest::ReplyReader;
using dbgtest::Request;
using dbgtest::Section;

// Scope kind the fix-ups pass for a global (any kind but 3 finds user names).
constexpr uint32_t kScopeGlobal = 1;

// A compiled expression: the assembled code and its name references, with
// room to bend any field for the refusal cases.
struct Expression
{
    BytecodeUnit unit;
    std::vector<uint32_t> exits;
    // Added to every variable and function reference offset.
    int32_t referenceShift = 0;
    // When set, replaces the unit's strings.
    std::vector<std::string> strings;
    bool replaceStrings = false;

    // The block, for a watch (function words at the offset) or a condition
    // (at offset + 4).
    Request Block(bool condition) const
    {
        Request block;
        block.String("expr").U32(uint32_t(unit.bytes.size())).Bytes(unit.bytes);
        block.U32(uint32_t(unit.variableUses.size()));
        for (const BytecodeUse& use : unit.variableUses)
            block.String(use.name).U32(1).U32(kScopeGlobal).U32(uint32_t(use.position + referenceShift));
        block.U32(uint32_t(unit.functionUses.size()));
        for (const BytecodeUse& use : unit.functionUses)
            block.String(use.name).U32(1).U32(uint32_t(use.position - (condition ? 4 : 0) + referenceShift));
        const std::vector<std::string>& texts = replaceStrings ? strings : unit.strings;
        block.U32(uint32_t(texts.size()));
        for (const std::string& text : texts)
            block.String(text);
        block.U32(uint32_t(exits.size()));
        for (uint32_t exit : exits)
            block.U32(exit);
        return block;
    }
};

Expression Assemble(const std::string& text)
{
    Expression expression;
    std::string error;
    EXPECT_TRUE(Bytecode_Assemble(text, &expression.unit, &error)) << error;
    return expression;
}

// Names resolve to ids other than the ones the code holds, so a missing
// fix-up shows.
class DebugWatch : public vmvars::VMVarsTest
{
  protected:
    void SetUp() override
    {
        vmvars::VMVarsTest::SetUp();
        m_saved = g_pConsole;
        g_pConsole = &console;
    }
    void TearDown() override
    {
        g_pConsole = m_saved;
        Debug_ReleaseScratchInstance();
        vmvars::VMVarsTest::TearDown();
    }

    // Sub-command 10 with one watch of tag 77.
    std::vector<uint8_t> Watch(const Expression& expression, bool* failed)
    {
        Request arguments;
        arguments.U32(1).U32(77).Bytes(expression.Block(false).bytes);
        return Section(kDebugCmdWatches, arguments, failed);
    }

    bool Condition(const Expression& expression)
    {
        const Request block = expression.Block(true);
        const auto bytes = block.Copy();
        return Debugger_EvaluateCondition(bytes.get(), uint32_t(block.Size()));
    }

    CapturingConsole console;

  private:
    tagIConsole* m_saved = nullptr;
};

const char* const kReadScore = "push.g.v global.score\n"
                               "ret.v\n";
const char* const kScoreAboveThree = "push.g.v global.score\n"
                                     "push.i 3\n"
                                     "conv.i.v\n"
                                     "set.v.v gt\n"
                                     "conv.b.v\n"
                                     "ret.v\n";

TEST_F(DebugWatch, AWatchOnAGlobalReturnsItsValue)
{
    *Global(vmvars::kVarScore) = RValue_MakeReal(42.0);
    bool failed = true;
    ReplyReader words(Watch(Assemble(kReadScore), &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(words.U32(), 1u);
    EXPECT_EQ(words.U32(), 77u);
    EXPECT_EQ(words.U32(), uint32_t(kRValueReal));
    EXPECT_EQ(words.F64(), 42.0);
    EXPECT_EQ(words.Left(), 0u);
}

TEST_F(DebugWatch, AWatchThatRaisesAnErrorIsUnableToEvaluate)
{
    // "lives" was never set: reading it is a runtime error.
    bool failed = true;
    ReplyReader words(Watch(Assemble("push.g.v global.lives\nret.v\n"), &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(words.U32(), 1u);
    EXPECT_EQ(words.U32(), 77u);
    EXPECT_EQ(words.U32(), uint32_t(kRValueString));
    const std::string text = "Unable to evaluate";
    EXPECT_EQ(words.U32(), uint32_t(text.size() + 1));
    const std::vector<uint8_t> bytes = words.Bytes(text.size() + 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text + '\0');
    EXPECT_EQ(words.Left(), 0u);
    // The error was the watch's own: nothing is left raised or suppressed.
    EXPECT_FALSE(Error_IsRaised());
    EXPECT_FALSE(Error_IsSuppressed());
}

TEST_F(DebugWatch, AWatchReadsItsOwnStrings)
{
    bool failed = true;
    ReplyReader words(
        Watch(Assemble("push.s \"zero\"\nconv.s.v\npopz.v\npush.s \"first\"\nconv.s.v\nret.v\n"), &failed));
    ASSERT_FALSE(failed);
    EXPECT_EQ(words.U32(), 1u);
    EXPECT_EQ(words.U32(), 77u);
    EXPECT_EQ(words.U32(), uint32_t(kRValueString));
    EXPECT_EQ(words.U32(), 6u);
    const std::vector<uint8_t> bytes = words.Bytes(6);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("first") + '\0');
    EXPECT_EQ(VM_ExpressionStrings(), nullptr);
}

TEST_F(DebugWatch, AConditionBreaksWhenTheCounterIsAboveThree)
{
    const Expression condition = Assemble(kScoreAboveThree);
    for (double score : {0.0, 3.0, 4.0, 10.0})
    {
        *Global(vmvars::kVarScore) = RValue_MakeReal(score);
        EXPECT_EQ(Condition(condition), score > 3.0) << score;
    }
}

TEST_F(DebugWatch, AConditionThatRaisesOrCannotBeReadBreaks)
{
    EXPECT_TRUE(Condition(Assemble("push.g.v global.lives\nret.v\n")));
    EXPECT_FALSE(Error_IsRaised());
    const Request block = Assemble(kScoreAboveThree).Block(true);
    const auto bytes = block.Copy();
    EXPECT_TRUE(Debugger_EvaluateCondition(bytes.get(), uint32_t(block.Size() - 1)));
}

// Each case bends one field of a sound expression; the request is refused
// before anything runs (the code would otherwise set global.score).
TEST_F(DebugWatch, ExpressionsThatDoNotFitAreRefused)
{
    const char* const writeScore = "push.s \"x\"\n"
                                   "pop.v.s global.score\n"
                                   "push.i 1\n"
                                   "ret.i\n";
    struct Case
    {
        const char* name;
        std::function<void(Expression*)> bend;
    };
    const Case cases[] = {
        {"variable fix-up past the end", [](Expression* e)
         { e->referenceShift = int32_t(e->unit.bytes.size()) - e->unit.variableUses[0].position - 4; }},
        {"variable fix-up far outside", [](Expression* e) { e->referenceShift = 0x7FFFFF00; }},
        {"exit at 0", [](Expression* e) { e->exits = {0}; }},
        {"exit at 2", [](Expression* e) { e->exits = {2}; }},
        {"exit past the end", [](Expression* e) { e->exits = {uint32_t(e->unit.bytes.size()) + 4}; }},
        {"string index beyond its strings", [](Expression* e) { e->replaceStrings = true; }},
        {"code the verifier refuses", [](Expression* e) { e->unit.bytes[3] = 0x01; }},
        {"code cut inside a word", [](Expression* e) { e->unit.bytes.pop_back(); }},
    };
    for (const Case& c : cases)
    {
        Expression expression = Assemble(writeScore);
        c.bend(&expression);
        *Global(vmvars::kVarScore) = RValue_MakeReal(5.0);
        bool failed = false;
        Watch(expression, &failed);
        EXPECT_TRUE(failed) << c.name;
        EXPECT_EQ(Global(vmvars::kVarScore)->val, 5.0) << c.name;
        EXPECT_EQ(RValue_Kind(Global(vmvars::kVarScore)), uint32_t(kRValueReal)) << c.name;
    }
    // Unbent, it runs.
    bool failed = true;
    Watch(Assemble(writeScore), &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(RValue_Kind(Global(vmvars::kVarScore)), uint32_t(kRValueString));
}

TEST_F(DebugWatch, AFunctionFixUpOutsideTheCodeIsRefused)
{
    Expression expression = Assemble("call.i abs 0\nret.v\n");
    ASSERT_EQ(expression.unit.functionUses.size(), 1u);
    expression.referenceShift = int32_t(expression.unit.bytes.size()) - expression.unit.functionUses[0].position;
    bool failed = false;
    Watch(expression, &failed);
    EXPECT_TRUE(failed);
}

} // namespace

// Source lines of byte code: a code record takes its source text and line
// table from the debug data, and an error raised while its byte code runs
// reports the line of the current instruction.
#include "VMProgramSupport.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VMInterfaces.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace vmtest;

constexpr const char* kSource = "a = 1;\nb = 2;\nc = 3;";
// A word count, then {code position, source offset} pairs: lines 1 and 3.
constexpr uint32_t kLineTable[] = {4, 0, 0, 8, 14};

// Installs an image of two units and the debug data for the first, and raises errors by hand as if
// one of the units were running.
class SourceLineTest : public ProgramTest
{
  protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        m_scope = std::make_unique<CodeImageScope>(&m_image);
        // Only index 0 has source text and a line table; the second unit gets null for both.
        Code_Services().debugSourceText = [](int32_t index) { return index == 0 ? kSource : nullptr; };
        Code_Services().debugLineTable = [](int32_t index)
        { return index == 0 ? reinterpret_cast<const uint8_t*>(kLineTable) : nullptr; };
        // Saved before the hook is changed, so that TearDown can put the services back.
        m_savedErrors = RuntimeError_Services();
        RuntimeError_Services().getVMContext = VM_GetErrorContext;
        const uint32_t popz = Word(kVMOpPopz, kVMTypeInt);
        // Four words of 4 bytes put instructions at 0, 4, 8 and 12. The order of the entries gives
        // the indices: this one is CCode(0), the next CCode(1).
        m_image.Entry("vls_Script_lines", {popz, popz, popz, popz});
        m_image.Entry("vls_Script_bare", {popz});
        m_image.Install();
    }
    void TearDown() override
    {
        VM_SetCurrentState(nullptr);
        RuntimeError_Services() = m_savedErrors;
        m_scope.reset();
        ProgramTest::TearDown();
    }

    // The exception of an error raised while `code` runs at `position`.
    ZkVLSException RaiseAt(CCode& code, int32_t position)
    {
        // No byte code runs here; the state is filled in as if execution had stopped at the
        // position.
        VMExecState state = {};
        state.code = &code;
        state.debugInfo = code.lineInfo;
        state.sourceText = code.sourceText;
        state.codeName = code.name;
        state.currentInstruction = position;
        VM_SetCurrentState(&state);
        ZkVLSException caught;
        try
        {
            RaiseRuntimeError("%s", "boom");
        }
        catch (const ZkVLSException& e)
        {
            caught = e;
        }
        // The state is a local, so the pointer to it must be cleared before returning.
        VM_SetCurrentState(nullptr);
        return caught;
    }

    CodeImage m_image;
    // Refers to m_image, so it is declared after it and released first.
    std::unique_ptr<CodeImageScope> m_scope;
    RuntimeErrorServices m_savedErrors = {};
};

TEST_F(SourceLineTest, ARecordHoldsItsSourceTextAndThePairsOfItsLineTable)
{
    CCode code(0);
    EXPECT_STREQ(code.GetText(), kSource);
    ASSERT_NE(code.lineInfo, nullptr);
    // Two pairs of two 4-byte words; the leading count word is not included.
    ASSERT_EQ(code.lineInfo->length, 16);
    // No pair starts at 12, so the search gives the last one at or before it, the pair at 8.
    const VMSourcePair* pair = VM_FindSourcePosition(code.lineInfo, 12);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->codePosition, 8);
    EXPECT_EQ(pair->sourceOffset, 14);
}

TEST_F(SourceLineTest, AnErrorInByteCodeNamesTheUnitAndTheLineOfItsInstruction)
{
    CCode code(0);
    struct Case
    {
        int32_t position;
        int32_t line;
        const char* text;
    };
    for (const Case& c : {Case{4, 1, "a = 1;"}, Case{12, 3, "c = 3;"}})
    {
        const ZkVLSException e = RaiseAt(code, c.position);
        EXPECT_STREQ(e.Message(), "boom");
        EXPECT_EQ(RValue_ToInt32(&e.line), c.line);
        const std::string report = RValue_StringText(&e.longMessage);
        EXPECT_NE(report.find(" at vls_Script_lines (line " + std::to_string(c.line) + ") - " + c.text + "\n"),
                  std::string::npos)
            << report;
    }
}

TEST_F(SourceLineTest, WithoutALineTableTheReportNamesTheUnitOnly)
{
    CCode code(1);
    EXPECT_EQ(code.lineInfo, nullptr);
    const ZkVLSException e = RaiseAt(code, 0);
    EXPECT_EQ(RValue_ToInt32(&e.line), 0);
    const std::string report = RValue_StringText(&e.longMessage);
    EXPECT_NE(report.find("at vls_Script_bare\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("(line"), std::string::npos) << report;
}

} // namespace

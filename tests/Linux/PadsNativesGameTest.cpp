// A replayed pad and the native test library under the real runner: the
// pads_natives test program (tests/games/pads_natives, see PadsNatives.h)
// runs under a private X server on the virtual frame clock. Its bundle holds
// two copies of the test library: one its scripts name through
// external_define (found under a name variant), one its extension package
// names (the game data's extension chunk binds three functions to it). The
// program installs the replay device source and plugs a recorded pad on the
// steps the schedule file names; its scripts log what they see.
//
// One run checks the pad's life and every native result; a second run with
// "-ext" checks that only the runner-signature function is still called.
#include <gtest/gtest.h>

#include "games/pads_natives/PadsNatives.h"
#include "native/CallShapes.h"
#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int32_t kWindowWidth = 64;
constexpr int32_t kWindowHeight = 48;
constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherAsyncSystem = 75;
constexpr const char* kBundle = "assets/";

// ---- The game's data and files -------------------------------------------------------------

std::vector<uint8_t> GameImage()
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.windowWidth = kWindowWidth;
    header.windowHeight = kWindowHeight;
    header.lastInstanceId = 100100;
    header.roomOrder = {0};
    writer.SetHeader(header);
    writer.SetOptions(GameDataOptions{});
    writer.SetCodeUnits({"vls_Object_Probe_Step", "vls_Object_Probe_AsyncSystem"});
    writer.SetVariables(GameDataVariables::Compiled(0, 0));
    writer.SetCodeFromUnits();
    GameDataObject probe = TestGame_Object("obj_probe");
    probe.events[kTestGameStep] = {TestGame_On(0, "Probe_Step")};
    probe.events[kEventOther] = {TestGame_On(kOtherAsyncSystem, "Probe_AsyncSystem")};
    writer.SetObjects({probe});
    writer.SetRooms({TestGame_OneInstanceRoom("rm_probe", kWindowWidth, kWindowHeight)});
    return writer.Build();
}

std::vector<std::pair<std::string, std::string>> GameFiles()
{
    const std::string library = GameFixture_ReadFile(ZK_TEST_NATIVE_LIBRARY);
    EXPECT_FALSE(library.empty()) << "cannot read " << ZK_TEST_NATIVE_LIBRARY;
    return {
        {std::string(kBundle) + kPadsNativesLibraryFile, library},
        {std::string(kBundle) + kPadsNativesExtensionFile, library},
    };
}

TestGameRun RunGame(const std::vector<std::string>& extra)
{
    TestGameRunSetup setup;
    setup.arguments = {"-virtualclock"};
    setup.arguments.insert(setup.arguments.end(), extra.begin(), extra.end());
    setup.files = GameFiles();
    return TestGame_Run("pads_natives", GameImage(), setup);
}

// ---- What the program logs -----------------------------------------------------------------

std::string Formatted(double number)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", number);
    return text;
}

// The test library's checksum of the arguments the program passes.
double ShapeChecksum(const PadsNativesShape& shape)
{
    double sum = 0.0;
    for (size_t k = 0; k < std::strlen(shape.kinds); ++k)
    {
        const int32_t position = static_cast<int32_t>(k);
        const double value = shape.kinds[k] == 't' ? ZkShape_TextValue(PadsNatives_Text(position))
                                                   : PadsNatives_Number(position);
        sum += ZkShape_Weighted(k, value);
    }
    return sum;
}

// A plain call that ran returns the checksum (a text result: written as a
// text); one that did not leaves the real 0.
std::string ShapeLine(const PadsNativesShape& shape, bool called)
{
    std::string value = "0";
    if (called)
        value = shape.textResult ? "\"" + Formatted(ShapeChecksum(shape)) + "\"" : Formatted(ShapeChecksum(shape));
    return std::string("natives: ") + shape.symbol + " = " + value;
}

// Checksum of the two numbers the runner-signature and extension functions get.
double PairChecksum()
{
    return ZkShape_Weighted(0, kPadsNativesCallFirst) + ZkShape_Weighted(1, kPadsNativesCallSecond);
}

// Where the whole line starts in the output; npos when it is missing.
size_t LineAt(const std::string& output, const std::string& line)
{
    if (output.rfind(line + "\n", 0) == 0)
        return 0;
    const size_t found = output.find("\n" + line + "\n");
    return found == std::string::npos ? found : found + 1;
}

// The lines starting with `prefix`, in order.
std::vector<std::string> LinesStarting(const std::string& output, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// ---- One run with plain calls ------------------------------------------------------------

class PadsNativesGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { s_run = std::make_unique<TestGameRun>(RunGame({})); }
    static void TearDownTestSuite() { s_run.reset(); }

    static const std::string& Output() { return s_run->result.output; }

    static std::unique_ptr<TestGameRun> s_run;
};

std::unique_ptr<TestGameRun> PadsNativesGame::s_run;

TEST_F(PadsNativesGame, RunsToItsLastStepCleanlyLoadingOnlyFromTheBundle)
{
    TestGame_ExpectEndedCleanly(s_run->result);
    EXPECT_TRUE(s_run->Logged("natives: done")) << Output();
    EXPECT_TRUE(s_run->Logged("pads: done")) << Output();
    EXPECT_EQ(Output().find("pads: no built-in"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("Refusing to load native library"), std::string::npos) << Output();
}

TEST_F(PadsNativesGame, EveryShapeReturnsTheChecksumOfItsArguments)
{
    for (const PadsNativesShape& shape : kPadsNativesShapes)
        EXPECT_TRUE(s_run->Logged(ShapeLine(shape, true))) << ShapeLine(shape, true) << "\n" << Output();
}

TEST_F(PadsNativesGame, MismatchedAndFreedCallsReturnZeroAndADefineAfterTheFreeCallsAgain)
{
    const std::vector<std::string> expected = {
        "natives: one argument too few 0",
        "natives: negative index -1",
        "natives: after free 0",
        "natives: defined again same index",
        "natives: after defining again " + Formatted(ShapeChecksum(kPadsNativesShapes[0])),
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(s_run->Logged(line)) << line << "\n" << Output();
}

TEST_F(PadsNativesGame, TheRunnerSignatureFunctionFillsTheResultAndTheCallbackEventArrives)
{
    EXPECT_TRUE(s_run->Logged("natives: runner signature " + Formatted(PairChecksum()))) << Output();
    EXPECT_TRUE(s_run->Logged(std::string("natives: ") + kPadsNativesRegisterCallbacks + " defined")) << Output();
    EXPECT_TRUE(s_run->Logged("natives: system event type \"zktest_callback\" value 42")) << Output();
}

TEST_F(PadsNativesGame, TheExtensionFunctionIsCalledAndItsInitAndFinalRunAtGameStartAndEnd)
{
    EXPECT_TRUE(s_run->Logged("natives: extension function " + Formatted(PairChecksum()))) << Output();
    const size_t init = LineAt(Output(), "native: extension init");
    const size_t firstStep = LineAt(Output(), "pads: step 1 no pad");
    const size_t lastStep = LineAt(Output(), "pads: done");
    const size_t final = LineAt(Output(), "native: extension final");
    ASSERT_NE(init, std::string::npos) << Output();
    ASSERT_NE(final, std::string::npos) << Output();
    EXPECT_LT(init, firstStep) << Output();
    EXPECT_GT(final, lastStep) << Output();
    EXPECT_EQ(LinesStarting(Output(), "native: extension").size(), 2u) << Output();
}

// ---- One run with "-ext" -----------------------------------------------------------------

class PadsNativesGameWithoutPlainCalls : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { s_run = std::make_unique<TestGameRun>(RunGame({"-ext"})); }
    static void TearDownTestSuite() { s_run.reset(); }

    static const std::string& Output() { return s_run->result.output; }

    static std::unique_ptr<TestGameRun> s_run;
};

std::unique_ptr<TestGameRun> PadsNativesGameWithoutPlainCalls::s_run;

TEST_F(PadsNativesGameWithoutPlainCalls, OnlyTheRunnerSignatureFunctionIsCalled)
{
    TestGame_ExpectEndedCleanly(s_run->result);
    EXPECT_TRUE(s_run->Logged("natives: done")) << Output();
    for (const PadsNativesShape& shape : kPadsNativesShapes)
        EXPECT_TRUE(s_run->Logged(ShapeLine(shape, false))) << ShapeLine(shape, false) << "\n" << Output();
    EXPECT_TRUE(s_run->Logged("natives: after defining again 0")) << Output();
    EXPECT_TRUE(s_run->Logged("natives: extension function 0")) << Output();
    EXPECT_TRUE(s_run->Logged("natives: runner signature " + Formatted(PairChecksum()))) << Output();
    EXPECT_EQ(LinesStarting(Output(), "native: extension").size(), 0u) << Output();
}

} // namespace

// A replayed pad and the native test library under the real runner: the
// pads_natives test program (tests/games/pads_natives, see PadsNatives.h)
// runs under a private X server on the virtual frame clock. Its bundle holds
// two copies of the test library: one its scripts name through
// external_define (found under a name variant), one its extension package
// names (the game data's extension chunk binds three functions to it) and
// its options file names twice for the pre-graphics call; a third copy lies
// in the save area only, where it must never be loaded from. The program
// installs the replay device source, plugs a recorded keyboard and a
// recorded pad, unplugs the pad and plugs it again; its scripts log what
// they see.
//
// One run checks the pad's life and every native result; a second run with
// "-ext" checks that only the runner-signature function is still called.
#include <gtest/gtest.h>

#include "games/pads_natives/PadsNatives.h"
#include "native/CallShapes.h"
#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataWriter.h"

#include <linux/input.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

constexpr int32_t kWindowWidth = 64;
constexpr int32_t kWindowHeight = 48;
constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherAsyncSystem = 75;
constexpr const char* kBundle = "assets/";
constexpr const char* kScriptFile = "fixture_ext.vls";

// The recorded pad's sticks, and the left stick's two positions: pushed
// right, and resting inside the flat range.
constexpr int kStickMin = -32768;
constexpr int kStickMax = 32767;
constexpr int kStickFlat = 128;
constexpr int kStickPushed = 16384;
constexpr int kStickResting = 100;
constexpr const char* kPadGuid = "030000005e0400008e02000014010000";
constexpr const char* kPadMappingName = "X360 Controller";

// ---- The game's data and files -------------------------------------------------------------

GameDataExtensionFunction ExtensionFunction(const char* name, int32_t id, const char* externalName,
                                            std::vector<int32_t> argTypes)
{
    GameDataExtensionFunction function;
    function.name = std::string(name);
    function.id = id;
    function.externalName = std::string(externalName);
    function.argCount = static_cast<int32_t>(argTypes.size());
    function.argTypes = std::move(argTypes);
    return function;
}

// One library file with the init, final and called functions, and a script
// file of the package, which is no library and is skipped.
GameDataExtensions Extensions()
{
    constexpr int32_t kNumber = 2;
    GameDataExtensionFile library;
    library.fileName = std::string(kPadsNativesExtensionFile);
    library.initFunction = std::string(kPadsNativesExtInit);
    library.finalFunction = std::string(kPadsNativesExtFinal);
    library.functions = {
        ExtensionFunction(kPadsNativesExtInit, kPadsNativesExtInitId, "zkfixture_ext_init", {}),
        ExtensionFunction(kPadsNativesExtFinal, kPadsNativesExtFinalId, "zkfixture_ext_final", {}),
        ExtensionFunction(kPadsNativesExtMix, kPadsNativesExtMixId, "zk_shape_nn_d", {kNumber, kNumber}),
    };
    GameDataExtensionFile scripts;
    scripts.fileName = std::string(kScriptFile);
    scripts.functions = {ExtensionFunction("fixture_ext_script", kPadsNativesExtMixId + 1, "fixture_ext_script", {})};
    GameDataExtensionPackage package;
    package.name = std::string(kPadsNativesPackage);
    package.files = {library, scripts};
    return {package};
}

std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(kWindowWidth, kWindowHeight, {0});
    CGameDataWriter writer = TestGame_Writer(header, {"vls_Object_Probe_Step", "vls_Object_Probe_AsyncSystem"});
    writer.SetExtensions(Extensions());
    GameDataObject probe = TestGame_Object("obj_probe");
    probe.events[kTestGameStep] = {TestGame_On(0, "Probe_Step")};
    probe.events[kEventOther] = {TestGame_On(kOtherAsyncSystem, "Probe_AsyncSystem")};
    writer.SetObjects({probe});
    writer.SetRooms({TestGame_OneInstanceRoom("rm_probe", kWindowWidth, kWindowHeight)});
    return writer.Build();
}

// "B:" lines of a bit mask of `bytes` bytes with the bits of `codes` set,
// eight bytes a line.
std::string BitLines(int type, std::initializer_list<int> codes, size_t bytes)
{
    std::vector<uint8_t> mask(bytes, 0);
    for (int code : codes)
        mask[size_t(code) / 8] |= uint8_t(1u << (code % 8));
    std::string lines;
    char text[8];
    for (size_t i = 0; i < bytes; ++i)
    {
        if (i % 8 == 0)
        {
            std::snprintf(text, sizeof text, "B: %02x", type);
            lines += text;
        }
        std::snprintf(text, sizeof text, " %02x", mask[i]);
        lines += text;
        if (i % 8 == 7)
            lines += "\n";
    }
    return lines;
}

// One recorded frame: its events and the report that ends it.
std::string Frame(int frame, std::initializer_list<std::tuple<int, int, int>> events)
{
    std::string lines;
    char text[64];
    for (const auto& [type, code, value] : events)
    {
        std::snprintf(text, sizeof text, "E: %d.000000 %04x %04x %d\n", frame, type, code, value);
        lines += text;
    }
    std::snprintf(text, sizeof text, "E: %d.000000 %04x %04x 0\n", frame, EV_SYN, SYN_REPORT);
    return lines + text;
}

// A wired pad of the mapping database: eleven buttons, two sticks, two
// triggers and a hat. Frame by frame: two idle frames, A held for two
// frames and released, the left stick pushed right, the hat up-left, then
// up, then the stick back inside its flat range.
std::string PadRecording()
{
    std::string text = "# EVEMU 1.3\nN: Microsoft X-Box 360 pad\nI: 0003 045e 028e 0114\n";
    text += BitLines(EV_SYN, {EV_SYN, EV_KEY, EV_ABS}, 8);
    text += BitLines(
        EV_KEY, {BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR},
        KEY_CNT / 8);
    text += BitLines(EV_ABS, {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X, ABS_HAT0Y}, 8);
    for (int stick : {ABS_X, ABS_Y, ABS_RX, ABS_RY})
        text += "A: " + TestGame_Hex(uint32_t(stick)).substr(6) + " " + std::to_string(kStickMin) + " " +
                std::to_string(kStickMax) + " 16 " + std::to_string(kStickFlat) + "\n";
    for (int trigger : {ABS_Z, ABS_RZ})
        text += "A: " + TestGame_Hex(uint32_t(trigger)).substr(6) + " 0 255 0 0\n";
    for (int hat : {ABS_HAT0X, ABS_HAT0Y})
        text += "A: " + TestGame_Hex(uint32_t(hat)).substr(6) + " -1 1 0 0\n";
    text += Frame(1, {});
    text += Frame(2, {});
    text += Frame(3, {{EV_KEY, BTN_A, 1}});
    text += Frame(4, {});
    text += Frame(5, {{EV_KEY, BTN_A, 0}});
    text += Frame(6, {{EV_ABS, ABS_X, kStickPushed}});
    text += Frame(7, {{EV_ABS, ABS_HAT0X, -1}, {EV_ABS, ABS_HAT0Y, -1}});
    text += Frame(8, {{EV_ABS, ABS_HAT0X, 0}});
    text += Frame(9, {{EV_ABS, ABS_X, kStickResting}});
    return text;
}

// A keyboard: keys and LEDs, no axes. It types one key.
std::string KeyboardRecording()
{
    std::string text = "N: AT Translated Set 2 keyboard\nI: 0011 0001 0001 ab41\n";
    text += BitLines(EV_SYN, {EV_SYN, EV_KEY, EV_MSC, EV_LED, EV_REP}, 8);
    text += BitLines(EV_KEY, {KEY_ESC, KEY_1, KEY_Q, KEY_A, KEY_Z, KEY_SPACE, KEY_ENTER}, KEY_CNT / 8);
    text += BitLines(EV_LED, {LED_NUML, LED_CAPSL, LED_SCROLLL}, 8);
    text += Frame(1, {{EV_KEY, KEY_A, 1}});
    text += Frame(2, {{EV_KEY, KEY_A, 0}});
    return text;
}

// Two sections name the extension's library for the pre-graphics call, the
// second without an argument.
std::string OptionsIni()
{
    const std::string library = kPadsNativesExtensionFile;
    return "[Linux]\nPreGraphicsInitFile=" + library +
           "\nPreGraphicsInitArg=first\n[Other]\nPreGraphicsInitFile=" + library + "\n";
}

std::vector<std::pair<std::string, std::string>> GameFiles()
{
    const std::string library = GameFixture_ReadFile(ZK_TEST_NATIVE_LIBRARY);
    EXPECT_FALSE(library.empty()) << "cannot read " << ZK_TEST_NATIVE_LIBRARY;
    return {
        {std::string(kBundle) + kPadsNativesLibraryFile, library},
        {std::string(kBundle) + kPadsNativesExtensionFile, library},
        {std::string(kBundle) + "options.ini", OptionsIni()},
        {std::string(kTestGameSaveArea) + kPadsNativesSavedLibrary, library},
        {kPadsNativesRecording, PadRecording()},
        {kPadsNativesKeyboardRecording, KeyboardRecording()},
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
        const double value =
            shape.kinds[k] == 't' ? ZkShape_TextValue(PadsNatives_Text(position)) : PadsNatives_Number(position);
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

// The stick's value after the layer's correction, as the pad reports it
// (a fraction of 32768).
double StickValue(int raw)
{
    const int64_t c0 = kStickMin + kStickMax - 2 * kStickFlat;
    const int64_t c1 = kStickMin + kStickMax + 2 * kStickFlat;
    const int64_t c2 = (int64_t(1) << 28) / (int64_t(kStickMax) - kStickMin - 4 * kStickFlat);
    int64_t w = 2 * int64_t(raw);
    if (w > c0)
        w = w < c1 ? 0 : w - c1;
    else
        w -= c0;
    int64_t corrected = (w * c2) >> 13;
    corrected = corrected < -32768 ? -32768 : corrected > 32767 ? 32767 : corrected;
    return double(corrected) / 32768.0;
}

// A pad line's state, as the program writes it.
std::string PadState(int down, int pressed, int released, double leftx, int hat)
{
    char text[160];
    std::snprintf(text, sizeof text, "connected 1 down %d pressed %d released %d leftx %.6f hat %d", down, pressed,
                  released, leftx, hat);
    return text;
}

struct PadLine
{
    int step;
    std::string state; // "no pad", or "connected ..."
};

std::vector<PadLine> PadLines(const std::string& output)
{
    std::vector<PadLine> lines;
    for (const std::string& line : LinesStarting(output, "pads: step "))
    {
        int step = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "pads: step %d %n", &step, &used) == 1 && used > 0)
            lines.push_back({step, line.substr(size_t(used))});
    }
    return lines;
}

struct PadEvent
{
    std::string type;
    int pad;
    int step;
};

// The gamepad events among the system events, in order.
std::vector<PadEvent> PadEvents(const std::string& output)
{
    constexpr const char* kPrefix = "pads: event \"";
    const size_t start = std::strlen(kPrefix);
    std::vector<PadEvent> events;
    for (const std::string& line : LinesStarting(output, kPrefix))
    {
        const size_t close = line.find('"', start);
        PadEvent event{line.substr(start, close - start), -2, -1};
        if (close == std::string::npos ||
            std::sscanf(line.c_str() + close + 1, " pad_index %d at step %d", &event.pad, &event.step) != 2)
            event.type = "unreadable: " + line;
        if (event.type.rfind("gamepad", 0) == 0 || event.type.rfind("unreadable", 0) == 0)
            events.push_back(event);
    }
    return events;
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

TEST_F(PadsNativesGame, RunsToItsLastStepCleanly)
{
    TestGame_ExpectEndedCleanly(s_run->result);
    EXPECT_TRUE(s_run->Logged("natives: done")) << Output();
    EXPECT_TRUE(s_run->Logged("pads: done")) << Output();
    EXPECT_EQ(Output().find("pads: no built-in"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("pads: cannot plug"), std::string::npos) << Output();
}

TEST_F(PadsNativesGame, AbsoluteClimbingAndSaveAreaLibrariesAreRefused)
{
    for (const char* library : kPadsNativesRefusedLibraries)
        EXPECT_TRUE(s_run->Logged(std::string("natives: refused ") + library + " index -1")) << library;
    const std::vector<std::string> refusals = {
        "Refusing to load native library /lib/x86_64-linux-gnu/libm.so.6: only libraries of the game's bundle are "
        "loaded",
        "Refusing to load native library ../assets/libzkfixture_linux.so: only libraries of the game's bundle are "
        "loaded",
        std::string("Refusing to load native library ") + kPadsNativesSavedLibrary +
            ": its copy in the save area is never loaded",
    };
    for (const std::string& line : refusals)
        EXPECT_TRUE(s_run->Logged(line)) << line << "\n" << Output();
    // Nothing else is refused (the save-area copy is named again by its
    // first name variant, which is the same name).
    for (const std::string& line : LinesStarting(Output(), "Refusing to load native library"))
        EXPECT_NE(std::find(refusals.begin(), refusals.end(), line), refusals.end()) << line;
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

// The library's calls in order: the options file's two pre-graphics calls,
// the initialisation entry with the runner interface, the init function and
// the scripts' call.
TEST_F(PadsNativesGame, TheExtensionLibraryGotThePreGraphicsCallsAndTheWholeRunnerInterface)
{
    EXPECT_TRUE(s_run->Logged("test extension: runner interface of 712 bytes")) << Output();
    const std::vector<std::string> log = LinesStarting(Output(), "natives: extension library log: ");
    const std::vector<std::string> expected = {
        "natives: extension library log: PreGraphicsInitialisation(first)",
        "natives: extension library log: PreGraphicsInitialisation()",
        "natives: extension library log: ZkExtensionInitialise size=712",
        "natives: extension library log: ZkExtensionInitialise null=31",
        "natives: extension library log: zkfixture_ext_init",
        "natives: extension library log: zk_shape_nn_d(7, 8)",
    };
    EXPECT_EQ(log, expected) << Output();
    EXPECT_EQ(Output().find(kScriptFile), std::string::npos) << "the script file was loaded\n" << Output();
}

TEST_F(PadsNativesGame, ThePadIsFoundWithItsGuidAndMappingAndLostAndFoundAgain)
{
    const std::vector<PadEvent> events = PadEvents(Output());
    ASSERT_EQ(events.size(), 3u) << Output();
    const char* types[] = {"gamepad discovered", "gamepad lost", "gamepad discovered"};
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(events[i].type, types[i]) << i;
        EXPECT_EQ(events[i].pad, kPadsNativesPadSlot) << i;
    }
    // A closed slot is tried once every kPadsNativesRetrySteps polls; the pad
    // it opens is announced by the next one.
    EXPECT_GE(events[0].step, kPadsNativesPlugStep);
    EXPECT_LE(events[0].step, kPadsNativesPlugStep + kPadsNativesRetrySteps + 1);
    EXPECT_GE(events[1].step, kPadsNativesUnplugStep);
    EXPECT_LE(events[1].step, kPadsNativesUnplugStep + 1);
    EXPECT_GT(events[2].step, kPadsNativesReplugStep);
    EXPECT_LE(events[2].step, kPadsNativesReplugStep + kPadsNativesRetrySteps + 1);

    const std::string found = "pads: pad " + std::to_string(kPadsNativesPadSlot) + " guid " + kPadGuid +
                              " description \"" + kPadMappingName + "\" buttons 17 axes 4 hats 1";
    EXPECT_EQ(LinesStarting(Output(), "pads: pad "), std::vector<std::string>(2, found)) << Output();
}

TEST_F(PadsNativesGame, TheKeyboardIsProbedOnceAndNeverAnnounced)
{
    for (const PadEvent& event : PadEvents(Output()))
        EXPECT_NE(event.pad, kPadsNativesKeyboardSlot) << event.type << " at step " << event.step;
    // Probed once when its slot's turn came; remembered while it stays.
    EXPECT_EQ(LinesStarting(Output(), "Something not big enough 2").size(), 1u) << Output();
    EXPECT_EQ(LinesStarting(Output(), "!!!!!Hmmmm we don't think this is a joystick!!!!!").size(), 1u) << Output();
}

TEST_F(PadsNativesGame, ThePadIsReadOneRecordedFrameAStep)
{
    const std::vector<PadLine> lines = PadLines(Output());
    size_t first = 0;
    while (first < lines.size() && lines[first].state.rfind("connected 1", 0) != 0)
        ++first;
    size_t pressed = first;
    while (pressed < lines.size() && lines[pressed].state.rfind("connected 1 down 1", 0) != 0)
        ++pressed;
    ASSERT_LT(pressed, lines.size()) << Output();
    for (size_t i = first; i < pressed; ++i)
        EXPECT_EQ(lines[i].state, PadState(0, 0, 0, 0.0, 0)) << "step " << lines[i].step;

    const double pushed = StickValue(kStickPushed);
    const std::vector<std::string> expected = {
        PadState(1, 1, 0, 0.0, 0),    PadState(1, 0, 0, 0.0, 0),    PadState(0, 0, 1, 0.0, 0),
        PadState(0, 0, 0, pushed, 0), PadState(0, 0, 0, pushed, 9), PadState(0, 0, 0, pushed, 1),
        PadState(0, 0, 0, 0.0, 1),
    };
    ASSERT_GE(lines.size(), pressed + expected.size()) << Output();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[pressed + i].state, expected[i]) << "step " << lines[pressed + i].step;
    EXPECT_EQ(lines[pressed + 1].step, lines[pressed].step + 1);

    // Plugged again, the pad replays its recording from the start.
    size_t presses = 0;
    for (const PadLine& line : lines)
        presses += line.state.rfind("connected 1 down 1 pressed 1", 0) == 0 ? 1 : 0;
    EXPECT_EQ(presses, 2u) << Output();
}

TEST_F(PadsNativesGame, TheLostPadReadsAsDisconnectedWithItsStateCleared)
{
    const std::vector<PadEvent> events = PadEvents(Output());
    ASSERT_EQ(events.size(), 3u) << Output();
    const std::vector<PadLine> lines = PadLines(Output());
    const std::string cleared = "connected 0 down 0 pressed 0 released 0 leftx 0.000000 hat 0";
    for (const PadLine& line : lines)
    {
        if (line.step > events[1].step && line.step < events[2].step)
        {
            EXPECT_EQ(line.state, cleared) << "step " << line.step;
        }
    }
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

// The runner's command line: the token reader, the token list that
// parameter_count and parameter_string read, and the option table.
#include <gtest/gtest.h>

#include "Files/Support/Linux/Timing.h"

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Extension/External.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Physics/Physics.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameDataServices.h"
#include "support/RuntimeErrorOf.h"

namespace
{

// The parser writes to global options, settings and a token list, so each test has to leave them
// as the next one expects to find them.
class CommandLineParse : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // A null line puts the options back to their defaults; the token list is then released
        // separately.
        ParseCommandLine(nullptr);
        CommandLine_FreeTokens();
    }

    // Copies the tokens into strings, so the result stays valid after a later parse replaces the
    // list.
    static std::vector<std::string> Tokens()
    {
        std::vector<std::string> tokens;
        for (int32_t i = 0; i < CommandLine_TokenCount(); i++)
            tokens.emplace_back(CommandLine_Token(i));
        return tokens;
    }

    // A std::string must not be built from a null pointer, so a missing game file gets a text of
    // its own that a comparison can show.
    static std::string GameFile() { return g_run.Settings.pGameFile != nullptr ? g_run.Settings.pGameFile : "<none>"; }
};

struct TokenCase
{
    // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
    // digits or underscores.
    const char* name;
    const char* line;
    std::vector<std::string> tokens;
};

// Adds the parameter to the common fixture, so the table cases get the same cleanup as the plain
// tests.
class CommandLineTokens : public CommandLineParse, public ::testing::WithParamInterface<TokenCase>
{
};

// Quotes are dropped and don't end a token: ab"c d"e f gives "abc de" and "f", since the first
// blank is inside the quotes and the second isn't. A pair of quotes with nothing between them
// still counts as a token.
TEST_P(CommandLineTokens, SplitsAtBlanksAndControlCharactersOutsideQuotes)
{
    ParseCommandLine(GetParam().line);
    EXPECT_EQ(Tokens(), GetParam().tokens);
}

// The control character case splits its literal after \x01 because a hex escape takes in every hex
// digit that follows: with the c directly behind it, both would be read as one escape.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTokens,
                         ::testing::Values(TokenCase{"Empty", "", {}}, TokenCase{"OnlyBlanks", " \t\r\n ", {}},
                                           TokenCase{"Plain", "a bb  ccc", {"a", "bb", "ccc"}},
                                           TokenCase{"ControlCharactersSeparate",
                                                     "a\tb\x01"
                                                     "c\nd",
                                                     {"a", "b", "c", "d"}},
                                           TokenCase{"QuotedBlankKept", "\"my game.unx\" x", {"my game.unx", "x"}},
                                           TokenCase{"QuotesInsideAToken", "ab\"c d\"e f", {"abc de", "f"}},
                                           TokenCase{"EmptyQuotesAreAnEmptyToken", "\"\" x", {"", "x"}},
                                           TokenCase{"UnclosedQuoteRunsToTheEnd", "x \"a b", {"x", "a b"}},
                                           TokenCase{"OptionsAndArgumentsAlike",
                                                     "-game \"a b.unx\" -noaudio extra",
                                                     {"-game", "a b.unx", "-noaudio", "extra"}}),
                         [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST_F(CommandLineParse, NullLineLeavesTheDefaults)
{
    // Moves several options away from their defaults first, so that the second parse has something
    // to undo.
    ParseCommandLine("-noaudio -inawindow -game a.unx");
    ParseCommandLine(nullptr);
    EXPECT_EQ(CommandLine_TokenCount(), 0);
    EXPECT_TRUE(g_RunnerOptions.audioOn);
    EXPECT_FALSE(g_RunnerOptions.windowed);
    EXPECT_EQ(g_run.Settings.pGameFile, nullptr);
    EXPECT_EQ(g_RunnerOptions.sleepMargin, kDefaultSleepMargin);
}

TEST_F(CommandLineParse, TokenOutsideTheListIsNull)
{
    // Two tokens make 0 and 1 the valid indexes, so 2 is the first one past the end.
    ParseCommandLine("a b");
    EXPECT_STREQ(CommandLine_Token(1), "b");
    EXPECT_EQ(CommandLine_Token(2), nullptr);
    EXPECT_EQ(CommandLine_Token(-1), nullptr);
}

TEST_F(CommandLineParse, LastGameOptionWinsAndQuotesAreDropped)
{
    ParseCommandLine("-game first.unx -game \"second game.unx\" -game third.unx");
    EXPECT_EQ(GameFile(), "third.unx");
    ParseCommandLine("-game first.unx -game \"second game.unx\"");
    EXPECT_EQ(GameFile(), "second game.unx");
    // Each -game and each file name counts, although the first file name had no effect in the end.
    EXPECT_EQ(CommandLine_TokenCount(), 4);
}

// The first -game is the border: in "-game a.unx -debug -game b.unx" the -debug stands before the
// second one but after the first, and so has no effect.
TEST_F(CommandLineParse, DebugCountsOnlyBeforeTheFirstGameOption)
{
    const struct
    {
        const char* line;
        int32_t flags;
    } cases[] = {
        {"-debug -game a.unx", kDebugOverlayFps},
        {"-game a.unx -debug", 0},
        {"-game a.unx -debug -game b.unx", 0},
        {"-debug -audiodebug", kDebugOverlayFps | kDebugOverlayAudio},
        {"-audiodebug -game a.unx -debug", kDebugOverlayAudio},
        {"x y", 0},
    };
    for (const auto& c : cases)
    {
        ParseCommandLine(c.line);
        EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, c.flags) << c.line;
    }
}

// The hook the program sets before it reads its command line.
TEST_F(CommandLineParse, DebugInstallsThePhysicsFailedCheckHandler)
{
    // Clears both hooks on leaving the test, even when an exception leaves it early. They are
    // globals that other tests would otherwise inherit.
    struct Restore
    {
        ~Restore()
        {
            g_pInstallPhysicsErrorHandler = nullptr;
            PhysicsKit_SetFailureHandler(nullptr);
        }
    } restore;
    g_pInstallPhysicsErrorHandler = Physics_InitErrorHandler;

    ParseCommandLine("-game a.unx -debug");
    // This -debug comes after -game and doesn't count, so no handler is installed and the failed
    // check raises nothing.
    EXPECT_EQ(RuntimeErrorOf([] { PhysicsKit_Fail(L"check"); }), "<no error>");
    ParseCommandLine("-debug");
    // The same check now becomes a runtime error. The message keeps a blank after the text, so the
    // comparison includes it.
    EXPECT_EQ(RuntimeErrorOf([] { PhysicsKit_Fail(L"check"); }), "check ");
}

TEST_F(CommandLineParse, StartUpHandsTheChosenOverlayFlagsToTheOverlay)
{
    // The overlay's flags live outside the options, so the test has to put them back by itself.
    const uint32_t saved = g_DebugOverlayFlags;
    const struct
    {
        const char* line;
        uint32_t flags;
    } cases[] = {
        {"-audiodebug", kOverlayFlagAudio},
        {"-debug", kOverlayFlagFps},
        {"-debug -audiodebug", kOverlayFlagFps | kOverlayFlagAudio},
        {"x y", 0},
    };
    for (const auto& c : cases)
    {
        // Starts with a flag that no case expects. It must be gone afterwards, which shows that
        // the flags are replaced and not added to.
        g_DebugOverlayFlags = kOverlayFlagSyncGroup;
        ParseCommandLine(c.line);
        CommandLine_ApplyDebugOverlay();
        EXPECT_EQ(g_DebugOverlayFlags, c.flags) << c.line;
    }
    g_DebugOverlayFlags = saved;
}

TEST_F(CommandLineParse, ProfileDumpTakesAFileAndAnIntervalBothRecorded)
{
    ParseCommandLine("-profiledump \"prof out.txt\" 12 -noaudio");
    // An ASSERT, so that a missing name ends the test here and the text comparison isn't reached.
    ASSERT_NE(g_RunnerOptions.profileDumpFile, nullptr);
    EXPECT_STREQ(g_RunnerOptions.profileDumpFile, "prof out.txt");
    EXPECT_EQ(g_RunnerOptions.profileDumpInterval, 12);
    EXPECT_FALSE(g_RunnerOptions.audioOn) << "the option after the two arguments is still read";
    EXPECT_EQ(Tokens(), (std::vector<std::string>{"-profiledump", "prof out.txt", "12", "-noaudio"}));

    // An interval that is not a number is 0: written only at game end.
    ParseCommandLine("-profiledump p.txt soon");
    EXPECT_EQ(g_RunnerOptions.profileDumpInterval, 0);

    // Missing arguments: no effect, but what was read is recorded.
    ParseCommandLine("-profiledump p.txt");
    // The file name was read, but without the interval the option as a whole has no effect, so the
    // name isn't kept. Both words still count as tokens.
    EXPECT_EQ(g_RunnerOptions.profileDumpFile, nullptr);
    EXPECT_EQ(CommandLine_TokenCount(), 2);
}

// An option that needs an argument takes the next token without looking at it. Here -noaudio
// becomes the file name, and so the sound stays on.
TEST_F(CommandLineParse, OptionArgumentIsTakenEvenWhenItLooksLikeAnOption)
{
    ParseCommandLine("-game -noaudio");
    EXPECT_EQ(GameFile(), "-noaudio");
    EXPECT_TRUE(g_RunnerOptions.audioOn);
}

TEST_F(CommandLineParse, ParameterCountCountsOptionsArgumentsAndOtherWords)
{
    // What main builds: the user's words, then the fixed tail.
    ParseCommandLine("level2 -sleepmargin 4 \"two words\" -game game.unx");
    // The options, their arguments and the loose words all count, and the quoted pair is one
    // token: 6.
    EXPECT_EQ(CommandLine_TokenCount(), 6);
    EXPECT_EQ(Tokens(), (std::vector<std::string>{"level2", "-sleepmargin", "4", "two words", "-game", "game.unx"}));
}

TEST_F(CommandLineParse, TokensPastTheListAreActedOnButNotRecorded)
{
    std::string line;
    // Writes 20 words more than the list can hold, so that the -game option after them lies well
    // past its end.
    for (int32_t i = 0; i < kCommandLineTokenMax + 20; i++)
        line += "w" + std::to_string(i) + " ";
    line += "-game late.unx";
    ParseCommandLine(line.c_str());
    EXPECT_EQ(CommandLine_TokenCount(), kCommandLineTokenMax);
    // Word numbers start at 0 like the indexes, so the last one kept is the first words' end and
    // not the tail of the line.
    EXPECT_STREQ(CommandLine_Token(kCommandLineTokenMax - 1), ("w" + std::to_string(kCommandLineTokenMax - 1)).c_str());
    // The full list stops the recording, not the reading: the option still takes effect.
    EXPECT_EQ(GameFile(), "late.unx");
}

TEST_F(CommandLineParse, OverlongTokenIsCutAndItsRestSkipped)
{
    const std::string longName(kCommandLineTokenSize + 100, 'n');
    const std::string line = "-game " + longName + " next";
    ParseCommandLine(line.c_str());
    // The buffer's last place goes to the terminator, so one character less than its size is kept.
    // Of the long name the remaining 101 characters are dropped and must not show up as a token of
    // their own.
    const std::string cut(kCommandLineTokenSize - 1, 'n');
    EXPECT_EQ(GameFile(), cut);
    EXPECT_EQ(Tokens(), (std::vector<std::string>{"-game", cut, "next"}));

    // Exactly the buffer's room (without the terminator) is kept whole.
    ParseCommandLine(("-game " + cut).c_str());
    EXPECT_EQ(GameFile(), cut);
}

TEST_F(CommandLineParse, SwitchesSetTheirOptionAndEveryParseClearsThem)
{
    const struct
    {
        const char* option;
        // A pointer to the option's field, so that one loop can check them all. -debuggerwait has
        // two rows because it sets two fields.
        bool RunnerOptions::*field;
        // The value after the switch. It is false for audioOn, which starts out true; the loop
        // expects the opposite value after the next parse.
        bool set;
    } cases[] = {
        {"-trace", &RunnerOptions::trace, true},
        {"-vmtrace", &RunnerOptions::vmTrace, true},
        {"-ext", &RunnerOptions::nativeCallsOff, true},
        {"-noaudio", &RunnerOptions::audioOn, false},
        {"-inawindow", &RunnerOptions::windowed, true},
        {"-intel", &RunnerOptions::clearWithQuad, true},
        {"-networkdebug", &RunnerOptions::networkDebug, true},
        {"-debugger", &RunnerOptions::debugger, true},
        {"-debuggerwait", &RunnerOptions::debugger, true},
        {"-debuggerwait", &RunnerOptions::debuggerWait, true},
        {"-outputdebugstring", &RunnerOptions::outputDebugString, true},
        {"-headless", &RunnerOptions::headless, true},
        {"-memoryreport", &RunnerOptions::memoryReportEachRoom, true},
    };
    for (const auto& c : cases)
    {
        ParseCommandLine(c.option);
        EXPECT_EQ(g_RunnerOptions.*c.field, c.set) << c.option;
        // A line without the switch must bring the default back, so that no option carries over
        // from one parse to the next.
        ParseCommandLine("-game a.unx");
        EXPECT_EQ(g_RunnerOptions.*c.field, !c.set) << c.option << " after a new parse";
    }
}

TEST_F(CommandLineParse, DebuggerAloneDoesNotWaitAndDebugIsNotDebugger)
{
    ParseCommandLine("-debugger");
    // The reverse doesn't hold: -debuggerwait turns on the debugger as well.
    EXPECT_FALSE(g_RunnerOptions.debuggerWait);
    ParseCommandLine("-debug");
    EXPECT_FALSE(g_RunnerOptions.debugger) << "the overlay's -debug starts no server";
}

TEST_F(CommandLineParse, AcceptedOptionsTakeTheirArgumentsAndChangeNothing)
{
    // The first three options take an argument each and swallow -noaudio, -inawindow and -trace,
    // which would otherwise switch something. The sixteen words are all counted.
    ParseCommandLine("-minidumpdir -noaudio -dir -inawindow -zkdebugpath -trace -minidump -fullminidump "
                     "-software -vanillaGFX -multivb -novb -compresstextures -manualvsync -nodirectinput -runTest");
    EXPECT_TRUE(g_RunnerOptions.audioOn) << "-noaudio was the directory of -minidumpdir";
    EXPECT_FALSE(g_RunnerOptions.windowed);
    EXPECT_FALSE(g_RunnerOptions.trace);
    EXPECT_EQ(CommandLine_TokenCount(), 16);
}

TEST_F(CommandLineParse, ModulesThatActOnAnOptionAreTold)
{
    // These options reach into other modules, so the checks ask those modules and not the option
    // table.
    ParseCommandLine("-headless -noerrors -oldexec -ext -exit \"after this.unx\"");
    EXPECT_TRUE(External_PlainCallsDisabled()) << "-ext stops plain native calls";
    EXPECT_TRUE(Error_IsHeadless());
    EXPECT_FALSE(Error_IsDialogEnabled());
    EXPECT_FALSE(Code_IsExecutionEnabled());
    EXPECT_FALSE(GC_IsEnabled()) << "-headless runs without the collector";
    // Running headless doesn't bring in the virtual clock; that has an option of its own.
    EXPECT_FALSE(Timing_VirtualFrameClock());
    ASSERT_NE(g_restart.ExitGameFile, nullptr);
    EXPECT_STREQ(g_restart.ExitGameFile, "after this.unx");

    // A parse without the options must tell each module again, or their state would outlast the
    // line that asked for it.
    ParseCommandLine("-game a.unx");
    EXPECT_FALSE(External_PlainCallsDisabled());
    EXPECT_FALSE(Error_IsHeadless());
    EXPECT_TRUE(Error_IsDialogEnabled());
    EXPECT_TRUE(Code_IsExecutionEnabled());
    EXPECT_TRUE(GC_IsEnabled());
    EXPECT_EQ(g_restart.ExitGameFile, nullptr);
}

// The clock belongs to the timing module, so the parser has to switch it off when the option is
// missing.
TEST_F(CommandLineParse, VirtualClockIsOnUntilTheNextParse)
{
    ParseCommandLine("-virtualclock -game a.unx");
    EXPECT_TRUE(Timing_VirtualFrameClock());
    ParseCommandLine("-game a.unx");
    EXPECT_FALSE(Timing_VirtualFrameClock());
}

TEST_F(CommandLineParse, OutputFilesGoToTheConsole)
{
    ParseCommandLine("-output \"out file.txt\"");
    ASSERT_NE(Console_GetOutputFile(), nullptr);
    EXPECT_STREQ(Console_GetOutputFile(), "out file.txt");
    // The console keeps the file name, so the test clears it there.
    Console_ResetLogFiles();
}

// A word that isn't a number gives the default margin, while a written 0 is kept as a real value.
// The interval of -profiledump differs: there a word gives 0.
TEST_F(CommandLineParse, SleepMarginTakesANumber)
{
    ParseCommandLine("-sleepmargin 2.5");
    EXPECT_EQ(g_RunnerOptions.sleepMargin, 2.5);
    ParseCommandLine("-sleepmargin none");
    EXPECT_EQ(g_RunnerOptions.sleepMargin, kDefaultSleepMargin);
    ParseCommandLine("-sleepmargin 0");
    EXPECT_EQ(g_RunnerOptions.sleepMargin, 0.0);
}

} // namespace

// Joining the arguments into one command line, reading the options the
// platform layer needs back from it, and the command line of a restart.
#include <gtest/gtest.h>

#include "Files/Code/RuntimeError.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Run/Runner.h"
#include "Linux/VorluneM.h"
#include "Platform/MemoryManager.h"

namespace
{

// Checks how arguments are joined into one line, how such a line is parsed into the global
// options, and how a restart line is built from the pending file names. Join passes its arguments
// as a program would receive them: a program name first, a closing null that the count leaves out.
// A null result becomes "<refused>", so refusals compare like any other string; a real line is
// copied and its buffer freed. The option tests read and write g_run and g_restart directly, so
// their fixture has to clear these afterwards.
std::string Join(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    static char program[] = "runner";
    argv.push_back(program);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    char* line = Platform_JoinCommandLine(static_cast<int>(argv.size() - 1), argv.data());
    if (line == nullptr)
        return "<refused>";
    std::string result = line;
    ZK_FREE(line);
    return result;
}

struct JoinCase
{
    const char* name;
    std::vector<std::string> arguments;
    const char* expected;
};

class CommandLineJoin : public ::testing::TestWithParam<JoinCase>
{
};

TEST_P(CommandLineJoin, JoinsEachArgumentWithABlankThenTheTail)
{
    EXPECT_EQ(Join(GetParam().arguments), GetParam().expected);
}

// A blank or a tab puts quotes round the argument, while quotes inside it are copied unescaped. An
// empty argument adds only its separating blank, hence the line that starts with one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineJoin,
    ::testing::Values(JoinCase{"NoArguments", {}, "-game game.unx"},
                      JoinCase{"BlankQuoted", {"a", "b c"}, "a \"b c\" -game game.unx"},
                      JoinCase{"TabQuoted", {"x\ty"}, "\"x\ty\" -game game.unx"},
                      JoinCase{"InnerQuotesKept", {"say \"hi\""}, "\"say \"hi\"\" -game game.unx"},
                      JoinCase{"EmptyArgument", {""}, " -game game.unx"},
                      JoinCase{"OwnGameOptionComesFirst", {"-game", "other.unx"}, "-game other.unx -game game.unx"}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

TEST(CommandLineJoinLimit, ExactlyFullBufferIsAcceptedOneMoreByteIsRefused)
{
    // The argument, its blank, the tail and the terminator.
    const size_t tail = strlen(kCommandLineTail);
    const std::string fits(kCommandLineSize - 1 - tail - 1, 'a');
    EXPECT_EQ(Join({fits}), fits + " " + kCommandLineTail);
    EXPECT_EQ(Join({fits + "a"}), "<refused>");
    // Quotes count too: "a " and the rest, two quotes, a blank, the tail and
    // the terminator.
    const size_t quotedRest = kCommandLineSize - 2 - 2 - 1 - tail - 1;
    // The size is one less than the buffer because the terminator takes the last byte.
    EXPECT_EQ(Join({"a " + std::string(quotedRest, 'b')}).size(), kCommandLineSize - 1);
    EXPECT_EQ(Join({"a " + std::string(quotedRest + 1, 'b')}), "<refused>");
}

TEST(CommandLineJoinLimit, ManyArgumentsAreCountedTogether)
{
    // Each "x" fits easily by itself, but with its blank it takes two bytes, so half the buffer
    // size in arguments leaves no room for the tail.
    std::vector<std::string> arguments(kCommandLineSize / 2, "x");
    EXPECT_EQ(Join(arguments), "<refused>");
}

TEST(MouseButtonMap, MapsXButtonsToEngineButtons)
{
    // X numbers the middle button 2 and the right one 3, and the engine has them the other way
    // round. 1, 4, 5, 8 and 9 keep their numbers; 0, the gap at 6 and 7, and the values from 10 up
    // give 0.
    const struct
    {
        unsigned int xButton;
        int engineButton;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 5}, {6, 0}, {7, 0}, {8, 8}, {9, 9}, {10, 0}, {255, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(X11_MapMouseButton(c.xButton), c.engineButton) << "X button " << c.xButton;
}

// Options the platform layer and the error path act on, and the restart line.
class RunnerOptions : public ::testing::Test
{
  protected:
    // These globals outlive the test. Each pointer is set to null after its block is freed, so the
    // next test does not start with a dangling name.
    void TearDown() override
    {
        ParseCommandLine(nullptr);
        ZK_FREE(g_restart.NextGameFile);
        g_restart.NextGameFile = nullptr;
        ZK_FREE(g_restart.CommandLine);
        g_restart.CommandLine = nullptr;
        g_restart.RestartRequested = false;
        ErrorAbortInProgress = false;
    }

    // The restart fields are released with ZK_FREE, so a test must give them blocks from ZK_ALLOC
    // and not string literals.
    static char* Copy(const char* text)
    {
        auto* copy = static_cast<char*>(ZK_ALLOC(strlen(text) + 1));
        strcpy(copy, text);
        return copy;
    }
};

TEST_F(RunnerOptions, LastGameOptionWinsAndQuotedNamesKeepTheirBlanks)
{
    ParseCommandLine("-game first.unx -exit \"next one.unx\" -game \"my game.unx\"");
    ASSERT_NE(g_run.Settings.pGameFile, nullptr);
    EXPECT_STREQ(g_run.Settings.pGameFile, "my game.unx");
    ASSERT_NE(g_restart.ExitGameFile, nullptr);
    EXPECT_STREQ(g_restart.ExitGameFile, "next one.unx");

    // Every parse starts from clear options.
    ParseCommandLine("-game game.unx");
    EXPECT_STREQ(g_run.Settings.pGameFile, "game.unx");
    EXPECT_EQ(g_restart.ExitGameFile, nullptr);
}

TEST_F(RunnerOptions, ErrorDialogSwitchesAreSetAndClearedByEveryParse)
{
    // -headless stands right before -game: if it took a file name, it would swallow that option
    // and a.unx would not be set.
    ParseCommandLine("-headless -game a.unx -noerrors");
    EXPECT_TRUE(Error_IsHeadless());
    EXPECT_FALSE(Error_IsDialogEnabled());
    EXPECT_STREQ(g_run.Settings.pGameFile, "a.unx") << "switches take no file name";

    ParseCommandLine("-game a.unx");
    EXPECT_FALSE(Error_IsHeadless());
    EXPECT_TRUE(Error_IsDialogEnabled());
}

TEST_F(RunnerOptions, OptionWithoutAFileNameIsIgnored)
{
    // -exit is the last word here, so there is nothing to take as its name and the field stays
    // null.
    ParseCommandLine("-game a.unx -exit");
    EXPECT_STREQ(g_run.Settings.pGameFile, "a.unx");
    EXPECT_EQ(g_restart.ExitGameFile, nullptr);
}

TEST_F(RunnerOptions, RestartRunsTheNextGameWithThePendingExitFile)
{
    // The next game goes after -game and the exit file after -exit, both in quotes so that the
    // blank in "c d.unx" survives parsing. Both pending names are used up.
    g_restart.CommandLine = Copy("-game game.unx");
    g_restart.NextGameFile = Copy("b.unx");
    g_restart.ExitGameFile = Copy("c d.unx");
    Runner_PrepareRestart();
    EXPECT_TRUE(g_restart.RestartRequested);
    EXPECT_STREQ(g_restart.CommandLine, "-game \"b.unx\" -exit \"c d.unx\"");
    EXPECT_EQ(g_restart.NextGameFile, nullptr);
    EXPECT_EQ(g_restart.ExitGameFile, nullptr);
}

TEST_F(RunnerOptions, RestartWithOnlyAnExitFileClearsTheAbort)
{
    // With no next game the exit file itself becomes the game to run, and the new line has no
    // -exit, so it is not run a second time.
    g_restart.CommandLine = Copy("-game game.unx");
    g_restart.ExitGameFile = Copy("e.unx");
    ErrorAbortInProgress = true;
    Runner_PrepareRestart();
    EXPECT_TRUE(g_restart.RestartRequested);
    EXPECT_STREQ(g_restart.CommandLine, "-game \"e.unx\"");
    EXPECT_FALSE(ErrorAbortInProgress);
    EXPECT_EQ(g_restart.ExitGameFile, nullptr);
}

TEST_F(RunnerOptions, NoPendingFileMeansNoRestart)
{
    g_restart.CommandLine = Copy("-game game.unx");
    Runner_PrepareRestart();
    EXPECT_FALSE(g_restart.RestartRequested);
    EXPECT_STREQ(g_restart.CommandLine, "-game game.unx");
}

TEST_F(RunnerOptions, NameTooLongForTheRestartLineIsRefused)
{
    g_restart.CommandLine = Copy("-game game.unx");
    // The name alone is as long as the whole buffer, before the option, quotes and terminator are
    // counted. The old line stays as it was, but the pending name is still dropped.
    g_restart.NextGameFile = Copy(std::string(kRestartCommandLineSize, 'n').c_str());
    Runner_PrepareRestart();
    EXPECT_FALSE(g_restart.RestartRequested);
    EXPECT_STREQ(g_restart.CommandLine, "-game game.unx");
    EXPECT_EQ(g_restart.NextGameFile, nullptr);
}

} // namespace

/*
 * Checks the console layer from the outside: the text an Output call puts on standard output, the
 * bytes it puts in a log file, and which consoles write at all. The log file names and hooks
 * belong to the process, not to a console, so the fixture resets them before and after a test and
 * gives it a temporary directory of its own. A test sets files or hooks first, then captures
 * standard output, prints, and takes the captured text before it looks at the file. Captured text
 * and file bytes can differ, because line-end pairs are folded on standard output and kept in the
 * file.
 */
#include "Files/Base/Console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace
{

// The console pointers are address constants: they already point at their
// consoles while other units run their static constructors.
const bool s_consolesReadyAtStaticInit =
    g_pConsole != nullptr && g_pMessageConsole != nullptr && g_pStartupConsole != nullptr;

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps "\r\n" as written where text mode would translate it. A file that can't be
    // opened gives an empty string, so tests for a missing file ask FileExists instead.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Gives each test a private directory for its log files and clears the
// log-file settings and hooks around every test.
class ConsoleTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* base = getenv("TMPDIR");
        // An empty TMPDIR counts as unset. The six X characters at the end are the part mkdtemp
        // replaces.
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/console-test-XXXXXX";
        // mkdtemp writes the chosen name into its argument, so the pattern is copied to a writable
        // buffer with its own terminator.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // On failure m_dir stays empty and the test body is skipped. TearDown still runs, and its
        // opendir and rmdir calls then just fail on the empty path.
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        m_dir = buffer.data();
        Console_ResetLogFiles();
    }

    void TearDown() override
    {
        Console_ResetLogFiles();
        // The hooks outlive the test as well, and an installed one would go on receiving the text
        // of later tests.
        Console_SetForwardHook(nullptr);
        Console_SetMessageBoxHook(nullptr);
        if (DIR* dir = opendir(m_dir.c_str()))
        {
            // Tests put plain files straight into the directory, so one flat pass is enough. rmdir
            // works only once the directory is empty.
            while (dirent* entry = readdir(dir))
            {
                std::string name = entry->d_name;
                if (name != "." && name != "..")
                    unlink((m_dir + "/" + name).c_str());
            }
            closedir(dir);
        }
        rmdir(m_dir.c_str());
    }

    std::string Path(const char* name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

struct FoldCase
{
    // The text handed to Output through "%s", which is also what the log file must hold byte for
    // byte.
    const char* input;
    const char* expected;
};

class ConsoleLineEndTest : public ConsoleTest, public ::testing::WithParamInterface<FoldCase>
{
};

TEST_P(ConsoleLineEndTest, StandardOutputFoldsPairsAndFileKeepsTextUnchanged)
{
    std::string log = Path("debug.log");
    Console_SetDebugOutputFile(log.c_str());

    ::testing::internal::CaptureStdout();
    g_pConsole->Output("%s", GetParam().input);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), GetParam().expected);
    EXPECT_EQ(ReadFile(log), GetParam().input);
}

// Pairs are matched from left to right and a used character can't pair again. In "\r\n\r" the
// first two fold to "\n" and the last "\r" stays alone. In "\n\r\n" the pair is "\n\r", which
// leaves a second "\n". In "\r\r\n" the first "\r" has no partner and passes through.
INSTANTIATE_TEST_SUITE_P(Pairs, ConsoleLineEndTest,
                         ::testing::Values(FoldCase{"line\r\n", "line\n"}, FoldCase{"a\n\rb", "a\nb"},
                                           FoldCase{"a\rb", "a\rb"}, FoldCase{"\r\n\r", "\n\r"},
                                           FoldCase{"\n\r\n", "\n\n"}, FoldCase{"\r\n\r\n", "\n\n"},
                                           FoldCase{"\r\r\n", "\r\n"}, FoldCase{"plain\n", "plain\n"},
                                           FoldCase{"", ""}));

TEST_F(ConsoleTest, LongTextIsCutTo4095Characters)
{
    std::string log = Path("debug.log");
    Console_SetDebugOutputFile(log.c_str());
    // The text runs 1000 characters past the buffer. One place goes to the terminator, so
    // kConsoleBufferSize - 1 characters survive, and standard output and the file are cut at the
    // same point.
    std::string text(kConsoleBufferSize + 1000, 'x');

    ::testing::internal::CaptureStdout();
    g_pConsole->Output("%s", text.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();

    std::string expected(kConsoleBufferSize - 1, 'x');
    EXPECT_EQ(out, expected);
    EXPECT_EQ(ReadFile(log), expected);
}

TEST_F(ConsoleTest, PercentSignsInArgumentsArePrintedUnchanged)
{
    std::string log = Path("debug.log");
    Console_SetDebugOutputFile(log.c_str());

    ::testing::internal::CaptureStdout();
    // The text must be formatted once only. If the result served as a format again, the "%s", "%d"
    // and "%n" that came from the argument would ask for arguments nobody passed.
    g_pMessageConsole->Output("%s|%d%%\n", "100% %s %d %n", 7);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "100% %s %d %n|7%\n");
    EXPECT_EQ(ReadFile(log), "100% %s %d %n|7%\n");
}

TEST_F(ConsoleTest, DebugOutputFileIsAppendedAcrossCalls)
{
    std::string log = Path("debug.log");
    {
        // The inner scope closes the stream, so "earlier" is on disk before the console opens the
        // same file.
        std::ofstream existing(log);
        existing << "earlier\n";
    }
    Console_SetDebugOutputFile(log.c_str());

    ::testing::internal::CaptureStdout();
    // Both pointers write to the one file in call order. Only the copy on standard output loses
    // the "\r".
    g_pConsole->Output("first %d\r\n", 1);
    g_pMessageConsole->Output("second %s\n", "two");
    std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, "first 1\nsecond two\n");
    EXPECT_EQ(ReadFile(log), "earlier\nfirst 1\r\nsecond two\n");
}

TEST_F(ConsoleTest, WithoutLogFilesOnlyStandardOutputIsWritten)
{
    ::testing::internal::CaptureStdout();
    g_pConsole->Output("hello %s\n", "world");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hello world\n");
    EXPECT_EQ(Console_GetDebugOutputFile(), nullptr);
    EXPECT_EQ(Console_GetOutputFile(), nullptr);
}

TEST_F(ConsoleTest, UnopenableLogFileIsSkipped)
{
    // Nothing creates "missing-dir", so opening the file fails. The failure must not stop the text
    // from reaching standard output.
    std::string log = Path("missing-dir/debug.log");
    Console_SetDebugOutputFile(log.c_str());

    ::testing::internal::CaptureStdout();
    g_pConsole->Output("still printed\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "still printed\n");
    EXPECT_FALSE(FileExists(log));
}

TEST_F(ConsoleTest, StartupConsoleIsSilentWithoutDebugOutput)
{
    std::string other = Path("output.log");
    // Setting only the output file leaves the startup console silent, and the file isn't even
    // created.
    Console_SetOutputFile(other.c_str());

    ::testing::internal::CaptureStdout();
    g_pStartupConsole->Output("Get Resolution\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(FileExists(other));
}

TEST_F(ConsoleTest, DebugOutputTurnsStartupConsoleIntoWritingConsole)
{
    std::string log = Path("debug.log");
    std::string other = Path("output.log");
    Console_SetOutputFile(other.c_str());
    Console_SetDebugOutputFile(log.c_str());

    ::testing::internal::CaptureStdout();
    g_pStartupConsole->Output("RunnerLoadGame: %s\r\n", "game.unx");
    g_pConsole->Output("after\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "RunnerLoadGame: game.unx\nafter\n");
    EXPECT_EQ(ReadFile(log), "RunnerLoadGame: game.unx\r\nafter\n");
    // The "-output" file is recorded but the engine's consoles never write it.
    EXPECT_FALSE(FileExists(other));
}

TEST_F(ConsoleTest, DebugOutputWithoutFileNameStillEnablesStartupConsole)
{
    // A null name stores no file but still switches the startup console to writing, so the switch
    // doesn't depend on the getter giving a name.
    Console_SetDebugOutputFile(nullptr);
    EXPECT_EQ(Console_GetDebugOutputFile(), nullptr);

    ::testing::internal::CaptureStdout();
    g_pStartupConsole->Output("Create Error Form\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Create Error Form\n");
}

TEST_F(ConsoleTest, ConsoleWithClearFlagWritesOutputFile)
{
    std::string log = Path("debug.log");
    std::string other = Path("output.log");
    Console_SetOutputFile(other.c_str());
    Console_SetDebugOutputFile(log.c_str());
    // Both files are set here, so the test can tell which one a console made with false picks: the
    // output file, leaving the debug file uncreated.
    TConsole console(false);

    ::testing::internal::CaptureStdout();
    console.Output("to output %d\n", 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to output 3\n");
    EXPECT_EQ(ReadFile(other), "to output 3\n");
    EXPECT_FALSE(FileExists(log));
}

TEST_F(ConsoleTest, LogFileSettingsKeepAndClearNames)
{
    std::string log = Path("debug.log");
    Console_SetDebugOutputFile(log.c_str());
    // An empty name counts as no name: the getter gives null, and the debug file name set just
    // before is untouched.
    Console_SetOutputFile("");
    ASSERT_NE(Console_GetDebugOutputFile(), nullptr);
    EXPECT_EQ(std::string(Console_GetDebugOutputFile()), log);
    EXPECT_EQ(Console_GetOutputFile(), nullptr);

    // A name of kConsoleFileNameSize characters leaves no place for a terminator. It is not stored
    // cut short, which would name a different file.
    std::string tooLong(kConsoleFileNameSize, 'n');
    Console_SetOutputFile(tooLong.c_str());
    EXPECT_EQ(Console_GetOutputFile(), nullptr);

    // The reset also undoes the switch made by Console_SetDebugOutputFile, so the startup console
    // falls silent again.
    Console_ResetLogFiles();
    EXPECT_EQ(Console_GetDebugOutputFile(), nullptr);
    ::testing::internal::CaptureStdout();
    g_pStartupConsole->Output("quiet again\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(ConsoleTest, EngineConsolesAreSharedAndAvailable)
{
    EXPECT_TRUE(s_consolesReadyAtStaticInit);
    EXPECT_EQ(g_pConsole, g_pMessageConsole);
    EXPECT_NE(g_pConsole, g_pStartupConsole);
    EXPECT_EQ(g_pConsole->IsAvailable(), 1);
    EXPECT_EQ(g_pStartupConsole->IsAvailable(), 1);
}

// At namespace scope the hook's lambda can reach it without a capture. It keeps its contents
// between tests, so a test clears it first.
std::vector<std::string> s_forwarded;

TEST_F(ConsoleTest, ForwardHookReceivesFormattedTextAndTextIsStillWritten)
{
    s_forwarded.clear();
    Console_SetForwardHook([](const char* text) { s_forwarded.emplace_back(text); });

    ::testing::internal::CaptureStdout();
    // The hook gets the text after formatting but before line ends are folded, hence "value
    // 42\r\n" there and "value 42\n" on standard output.
    g_pConsole->Output("value %d\r\n", 42);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "value 42\n");
    ASSERT_EQ(s_forwarded.size(), 1u);
    EXPECT_EQ(s_forwarded[0], "value 42\r\n");

    Console_SetForwardHook(nullptr);
    ::testing::internal::CaptureStdout();
    g_pConsole->Output("unforwarded\n");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(s_forwarded.size(), 1u);
}

TEST_F(ConsoleTest, ShowMessageWithoutDialogPrintsLine)
{
    ::testing::internal::CaptureStdout();
    ShowMessage("Failed to prepare extension packages.");
    ShowMessage("50% done");
    // A null message prints as an empty one, with the prefix and line end still there.
    ShowMessage(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ShowMessage: Failed to prepare extension packages.\nShowMessage: 50% done\nShowMessage: \n");
}

std::string s_boxText;
// The hook's answer. True means the message was shown, and ShowMessage then prints nothing; false
// makes it print the line itself.
bool s_boxShows;

TEST_F(ConsoleTest, ShowMessageUsesInstalledMessageBox)
{
    Console_SetMessageBoxHook(
        [](const char* text)
        {
            s_boxText = text;
            return s_boxShows;
        });

    s_boxShows = true;
    ::testing::internal::CaptureStdout();
    ShowMessage("in a box");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(s_boxText, "in a box");

    // A dialog layer without a window declines and the text is logged.
    s_boxShows = false;
    ::testing::internal::CaptureStdout();
    ShowMessage("no window");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ShowMessage: no window\n");
    EXPECT_EQ(s_boxText, "no window");
}

TEST_F(ConsoleTest, ThreadsLogWholeLinesWithoutCorruption)
{
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 50;
    std::string log = Path("debug.log");
    Console_SetDebugOutputFile(log.c_str());

    ::testing::internal::CaptureStdout();
    // Each thread writes lines that carry its own number and index, so the 4 * 50 = 200 lines
    // differ from one another.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLinesPerThread; ++i)
                    g_pConsole->Output("thread %d line %d\n", t, i);
            });
    // The threads must be joined before the capture is taken, or lines still being printed would
    // be missing from it.
    for (std::thread& thread : threads)
        thread.join();
    std::string out = ::testing::internal::GetCapturedStdout();

    for (const std::string& text : {out, ReadFile(log)})
    {
        std::map<std::string, int> seen;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
            seen[line]++;
        // The size is checked before the lookups below, because operator[] adds a missing key.
        // Lines mixed together would show up as unknown keys, and 200 keys with a count of 1 for
        // each expected line leave no place for them.
        ASSERT_EQ(seen.size(), size_t(kThreads * kLinesPerThread));
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kLinesPerThread; ++i)
                EXPECT_EQ(seen["thread " + std::to_string(t) + " line " + std::to_string(i)], 1);
    }
}

} // namespace

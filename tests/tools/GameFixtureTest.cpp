// The runnable-directory fixture, driven with a small shell program so that it
// is checked apart from the runner.
#include "support/GameFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace
{

// Writes a shell script into a fresh temporary directory for each test, hands its path to
// TestGameDirectory::Create and starts it through Run. The script echoes its arguments,
// environment, working directory and neighbouring assets, so a test learns what the fixture set up
// by searching the captured output. Create has to succeed before the game data or options are
// written or the program can start; the last test takes the failing path.
constexpr auto kLimit = std::chrono::seconds(20);

// Reports what it sees, writes its "-debugoutput" file, and exits with 3, or
// sleeps when asked to.
constexpr const char* kProbe = R"SH(#!/bin/sh
echo "args:$*"
echo "home:$HOME"
echo "display:${DISPLAY:-none}"
echo "cwd:$(pwd)"
dir=$(dirname "$0")
[ -f "$dir/assets/game.unx" ] && echo "game:$(cat "$dir/assets/game.unx")"
[ -f "$dir/assets/options.ini" ] && echo "ini:$(cat "$dir/assets/options.ini")"
echo "to stderr" >&2
for a in "$@"; do
  if [ "$previous" = "-debugoutput" ]; then echo "log line" > "$a"; fi
  previous="$a"
done
[ "$1" = "sleep" ] && exec sleep 60
exit 3
)SH";

class GameFixtureTest : public ::testing::Test
{
  protected:
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array. If it fails,
    // the test body is skipped but TearDown still runs, and remove_all on an empty path removes
    // nothing.
    void SetUp() override
    {
        char pattern[] = "/tmp/zk_probe_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_source = pattern;
        // The unnamed stream closes at the end of the statement, so the script is fully on disk
        // before its mode changes.
        std::ofstream(m_source / "probe") << kProbe;
        std::filesystem::permissions(m_source / "probe", std::filesystem::perms::owner_all);
    }
    void TearDown() override { std::filesystem::remove_all(m_source); }

    std::filesystem::path m_source;
};

} // namespace

TEST_F(GameFixtureTest, LaysOutTheDirectoryAndReportsTheRun)
{
    // Declared outside the block so the path outlives the fixture object, whose destructor must
    // have removed the directory by the last check.
    std::filesystem::path directory;
    {
        TestGameDirectory game;
        ASSERT_TRUE(game.Create((m_source / "probe").string())) << game.Error();
        directory = game.Directory();
        EXPECT_EQ(game.Program(), directory / "probe");
        ASSERT_TRUE(game.WriteGameData({'F', 'O', 'R', 'M'}));
        ASSERT_TRUE(game.WriteOptionsIni("[Linux]"));

        // The script's "$*" joins arguments with spaces, so "-a" and "b c" print as "-a b c",
        // followed by the log option that Run appends.
        const GameRunResult run = game.Run({"-a", "b c"}, kLimit, false);
        ASSERT_TRUE(run.started) << run.error;
        EXPECT_TRUE(run.exited);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitStatus, 3);
        EXPECT_NE(run.output.find("args:-a b c -debugoutput " + game.DebugLogPath().string() + "\n"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("home:" + game.Home().string() + "\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("display:none\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("cwd:" + (directory / "cwd").string() + "\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("game:FORM\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("ini:[Linux]\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.errors, "to stderr\n");
        EXPECT_EQ(run.debugLog, "log line\n");
    }
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST_F(GameFixtureTest, RunsUnderAPrivateDisplay)
{
    TestGameDirectory game;
    ASSERT_TRUE(game.Create((m_source / "probe").string())) << game.Error();
    // The third argument is left at its default here. A display such as ":5" prints as
    // "display::5", while an unset one would print "display:none".
    const GameRunResult run = game.Run({}, kLimit);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_NE(run.output.find("display::"), std::string::npos) << run.output;
}

TEST_F(GameFixtureTest, KillsTheProgramAtTheLimit)
{
    TestGameDirectory game;
    ASSERT_TRUE(game.Create((m_source / "probe").string())) << game.Error();
    // The script replaces itself with a 60 second sleep, so only the 300 ms limit can end this
    // run.
    const GameRunResult run = game.Run({"sleep"}, std::chrono::milliseconds(300), false);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.exitStatus, -1);
    // Whether the log line came before the limit is the machine's doing; the
    // log of a killed program is checked where the kill follows the line.
}

TEST_F(GameFixtureTest, StopsOnceTheLogHoldsTheAwaitedText)
{
    TestGameDirectory game;
    ASSERT_TRUE(game.Create((m_source / "probe").string())) << game.Error();
    // The log line is written before the sleep starts. The 50 second limit stays below the 60
    // second sleep, so a missed text would show as a timeout and not as a normal exit.
    const GameRunResult run = game.Run({"sleep"}, std::chrono::seconds(50), false, "log line");
    ASSERT_TRUE(run.started) << run.error;
    // Killed at the text, not at the limit; the log is still collected.
    EXPECT_TRUE(run.stoppedAtText);
    EXPECT_FALSE(run.timedOut);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.debugLog, "log line\n");
}

TEST_F(GameFixtureTest, ReportsAMissingProgram)
{
    TestGameDirectory game;
    EXPECT_FALSE(game.Create((m_source / "absent").string()));
    EXPECT_NE(game.Error().find("absent"), std::string::npos);
    const GameRunResult run = game.Run({}, kLimit, false);
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.error.empty());
}

// The runner program as a whole: command line, display failure, the window
// it opens and the ways a run ends.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <filesystem>
#include <string>

#include "Files/IO/InputRecord.h"
#include "RunnerProcess.h"
#include "support/Xvfb.h"

namespace
{

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 60s;
constexpr auto kExitTimeout = 60s;
constexpr const char* kDefaultCaption = "Made with Vorlune: Kestio";
// Smaller than the window the fixture game asks for.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kGameWindowWidth = 1024;
constexpr int kGameWindowHeight = 768;

class RunnerProgram : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_xvfb.Start(kScreenWidth, kScreenHeight)) << m_xvfb.Error();
        ASSERT_FALSE(m_runner.Directory().empty());
        m_runner.WritePlainGame(kGameWindowWidth, kGameWindowHeight);
    }

    TestXvfb m_xvfb;
    RunnerProcess m_runner;
};

} // namespace

TEST(RunnerProgramNoDisplay, CannotOpenDisplayExitsWithStatusOne)
{
    RunnerProcess runner;
    runner.WritePlainGame(kGameWindowWidth, kGameWindowHeight);
    ASSERT_TRUE(runner.Start({}, nullptr));
    ASSERT_TRUE(runner.Wait(kExitTimeout));
    EXPECT_EQ(runner.ExitStatus(), 1);
    EXPECT_NE(runner.Stderr().find("Cannot open X Display\n"), std::string::npos) << runner.Stderr();
}

TEST(RunnerProgramNoDisplay, OverlongCommandLineIsRefusedWithStatusOne)
{
    RunnerProcess runner;
    // 8,192 bytes cannot hold this argument, its blank and the fixed tail.
    ASSERT_TRUE(runner.Start({std::string(8192, 'x')}, nullptr));
    ASSERT_TRUE(runner.Wait(kExitTimeout));
    EXPECT_EQ(runner.ExitStatus(), 1);
    EXPECT_NE(runner.Stderr().find("too long"), std::string::npos) << runner.Stderr();
    EXPECT_EQ(runner.Stdout().find("CommandLine:"), std::string::npos);
    EXPECT_EQ(runner.Stderr().find("Cannot open X Display"), std::string::npos);
}

TEST(RunnerProgramNoDisplay, LongestCommandLineThatFitsIsAccepted)
{
    RunnerProcess runner;
    runner.WritePlainGame(kGameWindowWidth, kGameWindowHeight);
    // Argument, blank, "-game game.unx" and the terminator: exactly 8,192.
    const std::string argument(8192 - 1 - 14 - 1, 'y');
    ASSERT_TRUE(runner.Start({argument}, nullptr));
    ASSERT_TRUE(runner.Wait(kExitTimeout));
    // The log line itself is cut by the console; the run goes on to the
    // display, which is missing.
    EXPECT_NE(runner.Stdout().find("CommandLine: yyyy"), std::string::npos);
    EXPECT_EQ(runner.Stderr().find("too long"), std::string::npos) << runner.Stderr();
    EXPECT_NE(runner.Stderr().find("Cannot open X Display\n"), std::string::npos) << runner.Stderr();
    EXPECT_EQ(runner.ExitStatus(), 1);
}

TEST_F(RunnerProgram, JoinsArgumentsOpensTheWindowAndExitsZeroWhenClosed)
{
    X11Client client; // on the server SetUp started
    ASSERT_NE(client.Get(), nullptr);
    ASSERT_TRUE(m_runner.Start({"a", "b c"}, m_xvfb.DisplayName().c_str()));
    const Window window = client.WaitForGameWindow(kDefaultCaption, kStartTimeout);
    ASSERT_NE(window, 0u) << m_runner.Stdout() << m_runner.Stderr();

    EXPECT_NE(m_runner.Stdout().find("\nCommandLine: a \"b c\" -game game.unx\n"), std::string::npos)
        << m_runner.Stdout();
    EXPECT_EQ(client.WindowName(window), kDefaultCaption);

    // The size asked for is larger than the screen: the window is clipped.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(client.Get(), window, &attributes));
    EXPECT_EQ(attributes.width, kScreenWidth);
    EXPECT_EQ(attributes.height, kScreenHeight);

    client.SendDeleteWindow(window);
    ASSERT_TRUE(m_runner.Wait(kExitTimeout)) << m_runner.Stdout() << m_runner.Stderr();
    EXPECT_EQ(m_runner.ExitStatus(), 0) << m_runner.Stderr();
    EXPECT_NE(m_runner.Stdout().find("Window closed\n"), std::string::npos);
    EXPECT_EQ(m_runner.Stdout().find("Unable to find game"), std::string::npos) << m_runner.Stdout();
    EXPECT_EQ(m_runner.Stdout().find("Failed"), std::string::npos) << m_runner.Stdout();
}

TEST_F(RunnerProgram, WithoutGameDataTheRunnerSaysSoAndExitsWithStatusOne)
{
    std::filesystem::remove(m_runner.Directory() + "/assets/game.unx");
    ASSERT_TRUE(m_runner.Start({}, m_xvfb.DisplayName().c_str()));
    ASSERT_TRUE(m_runner.Wait(kExitTimeout)) << m_runner.Stdout() << m_runner.Stderr();
    EXPECT_EQ(m_runner.ExitStatus(), 1);
    EXPECT_NE(m_runner.Stdout().find("ShowMessage: Unable to find game!!: game.unx\n"), std::string::npos)
        << m_runner.Stdout();
}

TEST_F(RunnerProgram, ExitOptionRunsASecondPassWithTheNamedGame)
{
    X11Client client;
    ASSERT_NE(client.Get(), nullptr);
    m_runner.WriteFile("assets/next game.unx", m_runner.ReadFile("assets/game.unx"));
    const std::string log = m_runner.Directory() + "/debug.log";
    ASSERT_TRUE(m_runner.Start({"-exit", "next game.unx", "-debugoutput", log}, m_xvfb.DisplayName().c_str()));
    const Window first = client.WaitForGameWindow(kDefaultCaption, kStartTimeout);
    ASSERT_NE(first, 0u) << m_runner.Stdout() << m_runner.Stderr();
    client.SendDeleteWindow(first);

    // The second pass runs the named file, quoted, with no further -exit.
    ASSERT_TRUE(m_runner.WaitForOutput("Process Messages\n", kStartTimeout, 2)) << m_runner.Stdout();
    EXPECT_NE(m_runner.Stdout().find("\n-game \"next game.unx\"\n"), std::string::npos) << m_runner.Stdout();
    // The quiet console keeps writing in the second pass.
    EXPECT_NE(m_runner.Stdout().find("RunnerLoadGame: next game.unx\n"), std::string::npos) << m_runner.Stdout();

    const Window second = client.WaitForGameWindow(kDefaultCaption, kStartTimeout);
    ASSERT_NE(second, 0u);
    client.SendDeleteWindow(second);
    ASSERT_TRUE(m_runner.Wait(kExitTimeout)) << m_runner.Stdout() << m_runner.Stderr();
    EXPECT_EQ(m_runner.ExitStatus(), 0) << m_runner.Stderr();
}

TEST_F(RunnerProgram, SplashThatCannotBeDrawnIsReportedAndTheRunGoesOn)
{
    X11Client client;
    ASSERT_NE(client.Get(), nullptr);
    m_runner.WriteFile("assets/splash.png", "not decoded by anything yet");
    ASSERT_TRUE(m_runner.Start({}, m_xvfb.DisplayName().c_str()));
    const Window window = client.WaitForGameWindow(kDefaultCaption, kStartTimeout);
    ASSERT_NE(window, 0u) << m_runner.Stdout() << m_runner.Stderr();
    // The splash frames run before the event loop that answers the close.
    client.SendDeleteWindow(window);
    ASSERT_TRUE(m_runner.Wait(kExitTimeout)) << m_runner.Stdout() << m_runner.Stderr();
    EXPECT_EQ(m_runner.ExitStatus(), 0) << m_runner.Stderr();
    EXPECT_NE(m_runner.Stdout().find("the splash image is not drawn"), std::string::npos) << m_runner.Stdout();
    EXPECT_NE(m_runner.Stdout().find("Window closed\n"), std::string::npos);
}

TEST_F(RunnerProgram, SplashThatCannotBeReadEndsTheProgramWithStatusOne)
{
    // A directory by that name exists but cannot be read as a file.
    m_runner.WriteFile("assets/splash.png/inside", "");
    ASSERT_TRUE(m_runner.Start({}, m_xvfb.DisplayName().c_str()));
    ASSERT_TRUE(m_runner.Wait(kExitTimeout)) << m_runner.Stdout() << m_runner.Stderr();
    EXPECT_EQ(m_runner.ExitStatus(), 1);
    EXPECT_NE(m_runner.Stderr().find("Unable to load the splash file\n"), std::string::npos) << m_runner.Stderr();
}

TEST_F(RunnerProgram, RecordOptionWritesOneInputFrameAFrame)
{
    X11Client client; // on the server SetUp started
    ASSERT_NE(client.Get(), nullptr);
    ASSERT_TRUE(m_runner.Start({"-record", "input.rec"}, m_xvfb.DisplayName().c_str()));
    const Window window = client.WaitForGameWindow(kDefaultCaption, kStartTimeout);
    ASSERT_NE(window, 0u) << m_runner.Stdout() << m_runner.Stderr();
    client.SendDeleteWindow(window);
    ASSERT_TRUE(m_runner.Wait(kExitTimeout)) << m_runner.Stdout() << m_runner.Stderr();
    EXPECT_EQ(m_runner.ExitStatus(), 0) << m_runner.Stderr();

    // The name is taken relative to the executable's directory, where the
    // runner moved before parsing its options.
    std::error_code error;
    const auto size = std::filesystem::file_size(m_runner.Directory() + "/input.rec", error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_GT(size, 0u);
    EXPECT_EQ(size % kInputFileFrameSize, 0u);
}

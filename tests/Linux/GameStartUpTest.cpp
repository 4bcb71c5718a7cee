// The start-up sequence as a whole, in a child process under a private X
// server: a game-data file written by the writer is read, bound to the test
// game's compiled code and prepared; a missing, unknown, mismatched or
// truncated file ends the program with status 1 and a clear message.
#include <gtest/gtest.h>

// Before the X11 headers, whose macro None would hide a writer name.
#include "FixtureGame.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RunnerProcess.h"
#include "support/SanitizerReports.h"
#include "support/Xvfb.h"

namespace
{

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 60s;
constexpr auto kExitTimeout = 60s;
constexpr const char* kDefaultCaption = "Made with Vorlune: Kestio";
constexpr const char* kGameData = "assets/game.unx";
constexpr const char* kDebugLog = "debug.log";
constexpr const char* kHelloLine = "scr_hello: the global script ran";

std::string ProcessChunkLine(const char* tag, uint32_t length)
{
    char line[128];
    snprintf(line, sizeof(line), "Process Chunk: %s   %u  (%4.2fMB)\n", tag, length,
             static_cast<double>(static_cast<float>(length) / (1024.0f * 1024.0f)));
    return line;
}

// Each text in turn, each after the one before; the first missing one.
std::string FirstMissingInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return line;
        at = found + line.size();
    }
    return "";
}

class GameStartUp : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(m_xvfb.Start()) << m_xvfb.Error(); }

    // Runs `program` with the image (none when empty) and these arguments,
    // waits for it to end by itself and answers its process.
    void RunToExit(RunnerProcess* process, const std::vector<uint8_t>& image, std::vector<std::string> arguments)
    {
        ASSERT_FALSE(process->Directory().empty());
        if (!image.empty())
            process->WriteFile(kGameData, image);
        arguments.insert(arguments.begin(), {"-debugoutput", process->Directory() + "/" + kDebugLog});
        ASSERT_TRUE(process->Start(arguments, m_xvfb.DisplayName().c_str()));
        ASSERT_TRUE(process->Wait(kExitTimeout)) << process->Stdout() << process->Stderr();
        // A sanitizer report also ends with status 1: it must not pass for
        // the failure under test.
        EXPECT_EQ(SanitizerReports_Own(process->Stderr()), "") << process->Stderr();
    }

    // Starts the test game, waits until its global script has run and the
    // window is up, closes it and expects a clean end.
    void RunMinimalGame(RunnerProcess* game, const std::vector<uint8_t>& image, std::vector<std::string> arguments)
    {
        X11Client client;
        ASSERT_NE(client.Get(), nullptr);
        game->WriteFile(kGameData, image);
        arguments.insert(arguments.begin(), {"-debugoutput", game->Directory() + "/" + kDebugLog});
        ASSERT_TRUE(game->Start(arguments, m_xvfb.DisplayName().c_str()));
        const Window window = client.WaitForGameWindow(kDefaultCaption, kStartTimeout);
        ASSERT_NE(window, 0u) << game->Stdout() << game->Stderr();
        ASSERT_TRUE(game->WaitForOutput("Finished PrepareGame()", kStartTimeout)) << game->Stdout();
        client.SendDeleteWindow(window);
        ASSERT_TRUE(game->Wait(kExitTimeout)) << game->Stdout() << game->Stderr();
        EXPECT_EQ(game->ExitStatus(), 0) << game->Stdout() << game->Stderr();
        EXPECT_EQ(SanitizerReports_Own(game->Stderr()), "") << game->Stderr();
    }

    TestXvfb m_xvfb;
};

} // namespace

TEST_F(GameStartUp, LoadsBindsAndPreparesTheGameThenRunsUntilClosed)
{
    CGameDataWriter writer = FixtureGame_Minimal();
    const std::vector<uint8_t> image = writer.Build();
    RunnerProcess game(FixtureGame_MinimalProgram());
    RunMinimalGame(&game, image, {});

    const std::string log = game.ReadFile(kDebugLog);
    const uint32_t headerLength = GameDataHeader_Length(kGameDataWriterFormatVersion, 0);
    const std::vector<std::string> expected = {
        "Create Error Form\n",
        "*     Zekko Games Runner v1.0(999)[r32908]    *\n",
        "RunnerLoadGame: game.unx\n",
        "Get Resolution\n",
        "Fini\n",
        "Create Window\n",
        "Init Graphics\n",
        "IO Init\n",
        "Process Messages\n",
        "Do The Work\n",
        "LoadGameData()\n",
        ProcessChunkLine("GEN8", headerLength),
        "PrepareGame()\n",
        kHelloLine,
        "Finished PrepareGame()",
        "Run_Start\n",
        "Window closed\n",
        // The shutdown frees the scripts.
        "Script_Free called with ",
    };
    EXPECT_EQ(FirstMissingInOrder(log, expected), "") << log;
    // The global script saw its variable reference bound to a real id.
    EXPECT_EQ(log.find("hello_count is variable -1"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    // The progress lines go only to the quiet console, which the log file
    // and standard output share once "-debugoutput" is given.
    EXPECT_NE(game.Stdout().find("LoadGameData()\n"), std::string::npos);
}

TEST_F(GameStartUp, ProgressLinesStayQuietWithoutDebugOutput)
{
    X11Client client;
    ASSERT_NE(client.Get(), nullptr);
    RunnerProcess game(FixtureGame_MinimalProgram());
    game.WriteFile(kGameData, FixtureGame_Minimal().Build());
    ASSERT_TRUE(game.Start({}, m_xvfb.DisplayName().c_str()));
    const Window window = client.WaitForGameWindow(kDefaultCaption, kStartTimeout);
    ASSERT_NE(window, 0u) << game.Stdout() << game.Stderr();
    // The global script's own line goes to the main console.
    ASSERT_TRUE(game.WaitForOutput(kHelloLine, kStartTimeout)) << game.Stdout();
    client.SendDeleteWindow(window);
    ASSERT_TRUE(game.Wait(kExitTimeout));
    EXPECT_EQ(game.ExitStatus(), 0);
    EXPECT_EQ(game.Stdout().find("LoadGameData()"), std::string::npos) << game.Stdout();
    EXPECT_EQ(game.Stdout().find("Create Error Form"), std::string::npos) << game.Stdout();
}

TEST_F(GameStartUp, HeadlessRunLoadsAndEndsCleanly)
{
    RunnerProcess game(FixtureGame_MinimalProgram());
    RunMinimalGame(&game, FixtureGame_Minimal().Build(), {"-headless"});
    EXPECT_NE(game.ReadFile(kDebugLog).find(kHelloLine), std::string::npos);
}

TEST_F(GameStartUp, NoAudioSkipsTheAudioGroupChunk)
{
    const std::vector<uint8_t> agrp(4, 0);
    const std::vector<uint8_t> image = FixtureGame_AppendChunk(FixtureGame_Minimal().Build(), "AGRP", agrp);

    RunnerProcess quiet(FixtureGame_MinimalProgram());
    RunMinimalGame(&quiet, image, {"-noaudio"});
    const std::string quietLog = quiet.ReadFile(kDebugLog);
    EXPECT_NE(quietLog.find(ProcessChunkLine("AGRP", 4)), std::string::npos) << quietLog;
    EXPECT_EQ(quietLog.find("chunk AGRP is not supported yet"), std::string::npos) << quietLog;

    // With audio on the chunk reaches the audio-group loader, which takes
    // the empty table.
    RunnerProcess loud(FixtureGame_MinimalProgram());
    RunMinimalGame(&loud, image, {});
    const std::string loudLog = loud.ReadFile(kDebugLog);
    EXPECT_NE(loudLog.find(ProcessChunkLine("AGRP", 4)), std::string::npos) << loudLog;
    EXPECT_EQ(loudLog.find("not supported"), std::string::npos) << loudLog;
    EXPECT_EQ(loudLog.find("bad game data"), std::string::npos) << loudLog;
}

TEST_F(GameStartUp, MissingFileEndsWithStatusOne)
{
    for (const bool headless : {false, true})
    {
        RunnerProcess runner;
        RunToExit(&runner, {}, headless ? std::vector<std::string>{"-headless"} : std::vector<std::string>{});
        EXPECT_EQ(runner.ExitStatus(), 1) << headless;
        EXPECT_NE(runner.Stdout().find("Unable to find game!!: game.unx"), std::string::npos) << runner.Stdout();
        // Nothing after the failed read runs.
        EXPECT_EQ(runner.Stdout().find("Create Window"), std::string::npos) << runner.Stdout();
    }
}

TEST_F(GameStartUp, UnknownChunkFailsTheLoadWithStatusOne)
{
    const std::vector<uint8_t> image =
        FixtureGame_AppendChunk(FixtureGame_Plain(320, 240).Build(), "ZZZZ", std::vector<uint8_t>(8, 0));
    RunnerProcess runner;
    RunToExit(&runner, image, {});
    EXPECT_EQ(runner.ExitStatus(), 1);
    const std::string log = runner.ReadFile(kDebugLog);
    const std::string unknown = "unknown Chunk ZZZZ:" + std::to_string(0x5A5A5A5A) + "\n";
    EXPECT_EQ(FirstMissingInOrder(log, {"LoadGameData()\n", unknown, "Failed to load the game\n"}), "") << log;
    EXPECT_EQ(log.find("PrepareGame()"), std::string::npos) << log;
}

TEST_F(GameStartUp, FileWhoseSizeIsNotItsFormLengthFailsWithBothSizes)
{
    std::vector<uint8_t> image = FixtureGame_Plain(320, 240).Build();
    const size_t fileSize = image.size();
    const uint32_t formLength = FixtureGame_FormLength(image);
    image.resize(fileSize + 4, 0);
    RunnerProcess runner;
    RunToExit(&runner, image, {});
    EXPECT_EQ(runner.ExitStatus(), 1);
    const std::string out = runner.Stdout();
    EXPECT_NE(out.find("game.unx"), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(fileSize + 4)), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(formLength + 8)), std::string::npos) << out;
    EXPECT_NE(out.find("Failed to load the game\n"), std::string::npos) << out;
}

TEST_F(GameStartUp, TruncatedFileFailsWithStatusOne)
{
    std::vector<uint8_t> image = FixtureGame_Minimal().Build();
    // Cut inside the data: the FORM length matches the cut file, the last
    // chunk's length runs past its end.
    image.resize(image.size() - 6);
    FixtureGame_SetFormLength(&image, static_cast<uint32_t>(image.size() - 8));
    RunnerProcess runner(FixtureGame_MinimalProgram());
    RunToExit(&runner, image, {});
    EXPECT_EQ(runner.ExitStatus(), 1) << runner.Stdout() << runner.Stderr();
    EXPECT_NE(runner.Stdout().find("bad game data"), std::string::npos) << runner.Stdout();
    EXPECT_EQ(runner.Stdout().find(kHelloLine), std::string::npos) << runner.Stdout();
}

// The reset between passes: every member of the pass state goes back to its
// start value and the settings' texts are freed, while the restart loop's
// state (the next pass's command line) is left as it was.
#include "Files/Run/Runner.h"

#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

char* Copy(const char* text)
{
    auto* copy = static_cast<char*>(ZK_ALLOC(strlen(text) + 1));
    strcpy(copy, text);
    return copy;
}

class RunStateReset : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedRestart = g_restart;
        g_restart = {};
    }
    void TearDown() override
    {
        ZK_FREE(g_restart.CommandLine);
        ZK_FREE(g_restart.ExitGameFile);
        ZK_FREE(g_restart.NextGameFile);
        g_restart = m_savedRestart;
        Runner_ResetRunState();
    }

    // Gives every member of the pass state a value other than its start one.
    static void DirtyRunState()
    {
        g_run.GameRunning = true;
        g_run.GameOptionFlags = 0x7fff;
        g_run.RoomChangeCode = 12;
        g_run.Settings.pGameFile = Copy("a.unx");
        g_run.Settings.pIniDisplayName = Copy("ini name");
        g_run.Settings.pDisplayName = Copy("data name");
        g_run.Settings.windowWidth = 640;
        g_run.Settings.windowHeight = 480;
        g_run.Settings.showCursor = false;
    }

    RestartState m_savedRestart = {};
};

TEST_F(RunStateReset, EveryMemberReturnsToItsStartValue)
{
    DirtyRunState();

    Runner_ResetRunState();

    EXPECT_FALSE(g_run.GameRunning);
    EXPECT_EQ(g_run.GameOptionFlags, 0);
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeNone);
    // The texts were freed (the leak check sees any that were not).
    EXPECT_EQ(g_run.Settings.pGameFile, nullptr);
    EXPECT_EQ(g_run.Settings.pIniDisplayName, nullptr);
    EXPECT_EQ(g_run.Settings.pDisplayName, nullptr);
    EXPECT_EQ(g_run.Settings.windowWidth, 0);
    EXPECT_EQ(g_run.Settings.windowHeight, 0);
    EXPECT_TRUE(g_run.Settings.showCursor);
}

TEST_F(RunStateReset, TheNextPassesCommandLineIsKept)
{
    g_restart.RestartRequested = true;
    g_restart.CommandLine = Copy("-game \"b.unx\"");
    g_restart.ExitGameFile = Copy("c.unx");
    g_restart.NextGameFile = Copy("d.unx");
    DirtyRunState();

    Runner_ResetRunState();

    EXPECT_TRUE(g_restart.RestartRequested);
    ASSERT_NE(g_restart.CommandLine, nullptr);
    EXPECT_STREQ(g_restart.CommandLine, "-game \"b.unx\"");
    ASSERT_NE(g_restart.ExitGameFile, nullptr);
    EXPECT_STREQ(g_restart.ExitGameFile, "c.unx");
    ASSERT_NE(g_restart.NextGameFile, nullptr);
    EXPECT_STREQ(g_restart.NextGameFile, "d.unx");
}

} // namespace

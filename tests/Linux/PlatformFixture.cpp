/*
 * Starts the X server first, then swaps the working directory and resets the runner's globals;
 * teardown undoes this in reverse, with the server last. Tests open the window on that server and
 * inspect it over a separate connection.
 */
#include "PlatformFixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "Files/IO/IO_Input.h"
#include "Files/Run/Runner.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Window.h"

void PlatformFixture::SetUp()
{
    ASSERT_TRUE(m_xvfb.Start(kScreenWidth, kScreenHeight)) << m_xvfb.Error();
    char old[PATH_MAX];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    m_oldDirectory = old;
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/zk_platform_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_directory = pattern;
    ASSERT_EQ(chdir(m_directory.c_str()), 0);
    g_run.GameOptionFlags = 0;
    g_run.Settings.showCursor = true;
    g_run.GameRunning = false;
    WindowHasFocus = true;
    PauseEventPending = false;
    ErrorAbortInProgress = false;
    g_run.RoomChangeCode = kRoomChangeNone;
}

// Runs even when an assertion stopped SetUp early, hence the null and empty checks.
void PlatformFixture::TearDown()
{
    if (m_observer != nullptr)
        XCloseDisplay(m_observer);
    m_observer = nullptr;
    IO_End();
    Window_Destroy();
    g_run.GameRunning = false;
    g_run.GameOptionFlags = 0;
    ErrorAbortInProgress = false;
    g_display.NewWindowWidth = g_display.NewWindowHeight = -1;
    // Leave the temporary directory before it is deleted below.
    if (!m_oldDirectory.empty() && chdir(m_oldDirectory.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << m_oldDirectory;
    if (!m_directory.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
    m_xvfb.Stop();
}

void PlatformFixture::OpenWindow(int width, int height)
{
    Window_OpenDisplay(width, height);
    Window_SetScreenSize(g_display.WindowWidth, g_display.WindowHeight);
    IO_Init();
    SyncRunner();
}

Display* PlatformFixture::Observer()
{
    if (m_observer == nullptr)
        m_observer = XOpenDisplay(nullptr);
    return m_observer;
}

// Gives "" for a window without a name; Xlib owns the fetched buffer, so it is copied before
// XFree.
std::string PlatformFixture::WindowName(Window window)
{
    char* name = nullptr;
    if (XFetchName(Observer(), window, &name) == 0 || name == nullptr)
        return "";
    std::string result = name;
    XFree(name);
    return result;
}

void PlatformFixture::SyncRunner()
{
    // False keeps queued events for the runner's event loop.
    if (g_X11Window.pDisplay != nullptr)
        XSync(g_X11Window.pDisplay, False);
}

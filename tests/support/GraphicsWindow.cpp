/*
 * Opens the runner's own X11 window on a private server and starts the graphics on it, working
 * from a temporary directory. Start can return between its steps, so Stop checks separate markers
 * for the window, the old directory and the temporary one. BackBufferPixel needs the context that
 * a successful Start leaves behind.
 */
#include "support/GraphicsWindow.h"

#include <GL/gl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Run/Runner.h"
#include "Linux/X11Window.h"

bool TestGraphicsWindow::Start(int displayWidth, int displayHeight, int windowWidth, int windowHeight)
{
    if (!m_xvfb.Start(displayWidth, displayHeight))
    {
        m_error = m_xvfb.Error();
        return false;
    }
    char old[PATH_MAX];
    // If getcwd fails, m_oldDirectory stays empty and Stop skips the way back.
    if (getcwd(old, sizeof(old)) != nullptr)
        m_oldDirectory = old;
    char pattern[] = "/tmp/zk_graphics_window_XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0)
    {
        m_error = "cannot make a private working directory";
        return false;
    }
    m_directory = pattern;
    g_run.GameOptionFlags = 0;
    Window_OpenDisplay(windowWidth, windowHeight);
    // Set before the graphics start-up, so that Stop destroys the window even when GR_D3D_Init
    // fails.
    m_windowOpen = true;
    m_started = GR_D3D_Init(&g_X11Window, windowWidth, windowHeight, 0) != 0;
    if (!m_started)
    {
        m_error = "the graphics start-up failed";
        return false;
    }
    return true;
}

void TestGraphicsWindow::Stop()
{
    if (m_windowOpen)
    {
        Graphics_Shutdown();
        Gfx_Shutdown();
        GLFunctions_Clear();
        Window_Destroy();
        m_windowOpen = false;
        m_started = false;
    }
    if (!m_oldDirectory.empty())
    {
        if (chdir(m_oldDirectory.c_str()) != 0)
            m_error = "cannot return to " + m_oldDirectory;
        m_oldDirectory.clear();
    }
    if (!m_directory.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
        m_directory.clear();
    }
    m_xvfb.Stop();
}

uint32_t TestGraphicsWindow::BackBufferPixel(int x, int y)
{
    glFinish();
    glReadBuffer(GL_BACK);
    uint8_t rgba[4] = {};
    // Rows count from the bottom: with a target height of 240, y = 0 reads row 239. One RGBA pixel
    // is four bytes, which fits GL's default pack alignment of 4.
    glReadPixels(x, Gfx_GetDefaultTargetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return uint32_t(rgba[0]) | (uint32_t(rgba[1]) << 8) | (uint32_t(rgba[2]) << 16) | (uint32_t(rgba[3]) << 24);
}

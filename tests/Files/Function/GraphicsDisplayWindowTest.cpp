// The display and window built-ins on a real window under a private X
// server: the display size, resizing with its reset request, centring, full
// screen, and the caption as other X clients see it.
#include "Files/Function/Function_GraphicsDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "Files/Graphics/GraphicsStart.h"
#include "Linux/X11Window.h"
#include "support/GraphicsWindow.h"
#include "tests/Files/Graphics/CameraBuiltinsTestSupport.h"

using camerabuiltintest::CallReal;

namespace
{

constexpr int kDisplayWidth = 800;
constexpr int kDisplayHeight = 600;
constexpr int kWindowWidth = 160;
constexpr int kWindowHeight = 120;
// No window manager runs under the private server, so the server answers
// requests itself; this bound is only for a very slow machine.
constexpr auto kServerAnswerLimit = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Polls `done` (after syncing with the server) until it holds or the limit
// passes.
bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + kServerAnswerLimit;
    for (;;)
    {
        XSync(g_X11Window.pDisplay, False);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

XWindowAttributes WindowAttributes()
{
    XWindowAttributes attributes = {};
    XGetWindowAttributes(g_X11Window.pDisplay, g_X11Window.window, &attributes);
    return attributes;
}

// What another X client reads as the window's name, through xprop.
std::string XpropName()
{
    const std::string command = "xprop -id " + std::to_string(g_X11Window.window) + " WM_NAME 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "<xprop did not run>";
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    return output;
}

class GraphicsDisplayWindowTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(kDisplayWidth, kDisplayHeight, kWindowWidth, kWindowHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        Builtin_FreeAll();
        GraphicsDisplay_RegisterBuiltins();
        g_GraphicsResetCountdown = 0;
    }
    void TearDown() override
    {
        Window_SetFullscreen(false);
        g_GraphicsResetCountdown = 0;
        g_display.NewWindowWidth = -1;
        g_display.NewWindowHeight = -1;
        Builtin_FreeAll();
    }

    static TestGraphicsWindow* s_window;
};

TestGraphicsWindow* GraphicsDisplayWindowTest::s_window = nullptr;

TEST_F(GraphicsDisplayWindowTest, DisplaySizeIsTheScreens)
{
    EXPECT_EQ(CallReal("display_get_width"), kDisplayWidth);
    EXPECT_EQ(CallReal("display_get_height"), kDisplayHeight);
    EXPECT_EQ(CallReal("display_get_frequency"), 60.0);
}

// A new size is recorded for the next graphics reset, requested, and handed
// to the window; the current size requests nothing.
TEST_F(GraphicsDisplayWindowTest, SetSizeResizesAndRequestsAResetOnlyForANewSize)
{
    CallReal("window_set_size", Args{R(g_display.WindowWidth), R(g_display.WindowHeight)});
    EXPECT_EQ(g_GraphicsResetCountdown, 0);
    EXPECT_EQ(g_display.NewWindowWidth, -1);

    CallReal("window_set_size", Args{R(300), R(200)});
    EXPECT_EQ(g_GraphicsResetCountdown, 1);
    EXPECT_EQ(g_display.NewWindowWidth, 300);
    EXPECT_EQ(g_display.NewWindowHeight, 200);
    EXPECT_TRUE(WaitFor([] { return WindowAttributes().width == 300 && WindowAttributes().height == 200; }))
        << WindowAttributes().width << "x" << WindowAttributes().height;

    // Back to the size the window was made with (no reset has run, so the
    // current size is still that one).
    g_GraphicsResetCountdown = 0;
    CallReal("window_set_size", Args{R(kWindowWidth), R(kWindowHeight)});
    EXPECT_EQ(g_GraphicsResetCountdown, 0);
    EXPECT_TRUE(WaitFor([] { return WindowAttributes().width == kWindowWidth; }));
}

TEST_F(GraphicsDisplayWindowTest, PositionAndCentre)
{
    CallReal("window_set_position", Args{R(10), R(20)});
    EXPECT_TRUE(WaitFor([] { return Window_GetX() == 10 && Window_GetY() == 20; }));
    EXPECT_EQ(CallReal("window_get_x"), 10.0);
    EXPECT_EQ(CallReal("window_get_y"), 20.0);

    CallReal("window_center");
    const int x = (kDisplayWidth - g_display.WindowWidth) / 2;
    const int y = (kDisplayHeight - g_display.WindowHeight) / 2;
    EXPECT_TRUE(WaitFor([&] { return Window_GetX() == x && Window_GetY() == y; }))
        << Window_GetX() << "," << Window_GetY();
    EXPECT_EQ(CallReal("window_get_x"), x);
    EXPECT_EQ(CallReal("window_get_y"), y);
}

// The move of window_set_position, then the resize of window_set_size, then
// the window bookkeeping's flag.
TEST_F(GraphicsDisplayWindowTest, SetRectangleMovesResizesAndFlags)
{
    CallReal("window_set_rectangle", Args{R(5), R(6), R(170), R(130)});
    EXPECT_TRUE(Window_GetRectangleChanged());
    EXPECT_EQ(g_GraphicsResetCountdown, 1);
    EXPECT_TRUE(WaitFor(
        []
        {
            const XWindowAttributes a = WindowAttributes();
            return Window_GetX() == 5 && Window_GetY() == 6 && a.width == 170 && a.height == 130;
        }));
    CallReal("window_set_size", Args{R(kWindowWidth), R(kWindowHeight)});
    EXPECT_TRUE(WaitFor([] { return WindowAttributes().width == kWindowWidth; }));
}

// In full screen the window keeps its size: no resize and no reset request.
TEST_F(GraphicsDisplayWindowTest, FullscreenIsReportedAndBlocksResizing)
{
    EXPECT_EQ(CallReal("window_get_fullscreen"), 0.0);
    CallReal("window_set_fullscreen", Args{R(1)});
    EXPECT_EQ(CallReal("window_get_fullscreen"), 1.0);

    CallReal("window_set_size", Args{R(250), R(180)});
    EXPECT_EQ(g_GraphicsResetCountdown, 0);
    EXPECT_EQ(g_display.NewWindowWidth, -1);
    CallReal("window_set_position", Args{R(33), R(44)});
    XSync(g_X11Window.pDisplay, False);
    EXPECT_NE(Window_GetX(), 33);

    CallReal("window_set_fullscreen", Args{R(0)});
    EXPECT_EQ(CallReal("window_get_fullscreen"), 0.0);
}

TEST_F(GraphicsDisplayWindowTest, CaptionIsTheWindowsName)
{
    CallReal("window_set_caption", Args{S("Caves of Nine")});
    std::string seen;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            seen = XpropName();
            return seen.find("\"Caves of Nine\"") != std::string::npos;
        }))
        << seen;
}

} // namespace

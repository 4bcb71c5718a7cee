// Graphics start-up on the game window's own GL context, the frame bracket,
// clearing, the 2D view, the view bounds and cull rectangle, and the window
// caption and colour.
#include "Files/Graphics/GraphicsStart.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Runner.h"
#include "Linux/EmbeddedImages.h"
#include "Linux/X11Window.h"
#include "Platform/Assert.h"
#include "support/Xvfb.h"

namespace
{

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 200;

constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;

// The window's back-buffer pixel at (x, y) from the top, as 0xAABBGGRR.
uint32_t BackBufferPixel(int x, int y)
{
    // Finishes the pending GL work before reading. GL counts rows from the bottom, so row 0 of a
    // 200-pixel-high target is read at 199. Red arrives first and goes in the lowest byte.
    glFinish();
    glReadBuffer(GL_BACK);
    uint8_t rgba[4] = {};
    glReadPixels(x, Gfx_GetDefaultTargetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return static_cast<uint32_t>(rgba[0]) | (static_cast<uint32_t>(rgba[1]) << 8) |
           (static_cast<uint32_t>(rgba[2]) << 16) | (static_cast<uint32_t>(rgba[3]) << 24);
}

// A one-pixel untextured quad at room (x, y) through the shared batch.
void DrawRoomPixel(float x, float y, uint32_t colour)
{
    // Reserves six vertices, two triangles sharing the diagonal from (1, 0) to (0, 1), and fills
    // them in the batch's own memory.
    auto* v =
        static_cast<TexturedVertex*>(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideTextured, 6));
    ASSERT_NE(v, nullptr);
    const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners)
        *v++ = TexturedVertex{0, 0, colour, x + c[0], y + c[1], 0};
    // The batch holds the vertices until flushed, so without this the pixel read that follows
    // could miss the quad.
    VertexBatch_Flush();
}

// One game window with its GL context and started graphics for the whole
// suite, in a private X server and working directory.
class GraphicsStartTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_xvfb = new TestXvfb();
        // A failure here is kept in s_error and reported by SetUp, since the tests cannot run
        // without a display.
        if (!s_xvfb->Start(kDisplayWidth, kDisplayHeight))
        {
            s_error = s_xvfb->Error();
            return;
        }
        char old[PATH_MAX];
        if (getcwd(old, sizeof(old)) != nullptr)
            s_oldDirectory = old;
        char pattern[] = "/tmp/zk_graphics_start_XXXXXX";
        // mkdtemp writes the chosen name into the array. The directory is recorded just when it
        // was also entered, and TearDownTestSuite removes the recorded one.
        if (mkdtemp(pattern) != nullptr && chdir(pattern) == 0)
            s_directory = pattern;
        g_run.GameOptionFlags = 0;
        EmbeddedImages_Register(EmbeddedImageBlock_Get());
        // The window comes first because the graphics start takes it as its argument.
        Window_OpenDisplay(kWindowWidth, kWindowHeight);
        s_started = GR_D3D_Init(&g_X11Window, kWindowWidth, kWindowHeight, 0);
    }
    static void TearDownTestSuite()
    {
        // Graphics go down while the window that carries the context still exists, the window
        // while the X server still runs, and the temporary directory is left before it is removed.
        Graphics_Shutdown();
        Gfx_Shutdown();
        GLFunctions_Clear();
        Window_Destroy();
        if (!s_oldDirectory.empty() && chdir(s_oldDirectory.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << s_oldDirectory;
        if (!s_directory.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(s_directory, ignored);
        }
        delete s_xvfb;
        s_xvfb = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_error.empty()) << s_error;
        ASSERT_NE(s_started, 0);
        // Viewport and view are global and several tests change them, so each test starts from the
        // full window.
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
    }

    static TestXvfb* s_xvfb;
    static std::string s_error;
    static std::string s_directory;
    static std::string s_oldDirectory;
    static int s_started;
};
TestXvfb* GraphicsStartTest::s_xvfb = nullptr;
std::string GraphicsStartTest::s_error;
std::string GraphicsStartTest::s_directory;
std::string GraphicsStartTest::s_oldDirectory;
int GraphicsStartTest::s_started = 0;

TEST_F(GraphicsStartTest, StartLeavesTheBackEndReadyAtTheWindowSize)
{
    EXPECT_TRUE(Gfx_IsReady());
    EXPECT_TRUE(g_GL.loaded);
    EXPECT_EQ(Gfx_GetDefaultTargetWidth(), kWindowWidth);
    EXPECT_EQ(Gfx_GetDefaultTargetHeight(), kWindowHeight);
    int width = 0;
    int height = 0;
    Gfx_GetScreenSize(&width, &height);
    EXPECT_EQ(width, kWindowWidth);
    EXPECT_EQ(height, kWindowHeight);
    EXPECT_NE(Gfx_GetWhiteTexture(), kNoTextureId);
    EXPECT_NE(Gfx_GetWhiteTextureSlot(), nullptr);
    EXPECT_TRUE(Gfx_IsProjection2D());
}

TEST_F(GraphicsStartTest, FrameBracketClearsPresentsAndRunsTwice)
{
    // The second round uses another colour, so pixels left from the first cannot pass, and it
    // finds the presented flag set from round one, which Start_Frame must clear.
    for (const uint32_t colour : {kRed, kGreen})
    {
        ASSERT_TRUE(Start_Frame());
        EXPECT_TRUE(Gfx_IsFrameActive());
        EXPECT_FALSE(Gfx_WasPresented());
        Draw_Clear(colour);
        ASSERT_TRUE(End_Frame(true));
        EXPECT_FALSE(Gfx_IsFrameActive());
        EXPECT_TRUE(Gfx_WasPresented());
        EXPECT_EQ(BackBufferPixel(0, 0), colour);
        EXPECT_EQ(BackBufferPixel(kWindowWidth - 1, kWindowHeight - 1), colour);
        EXPECT_EQ(Gfx_ReadPixel(kWindowWidth / 2, kWindowHeight / 2), colour);
        // Swapping comes after the pixel checks, because the back buffer's contents are undefined
        // after a swap.
        glXSwapBuffers(g_X11Window.pDisplay, g_X11Window.window);
    }
}

TEST_F(GraphicsStartTest, EndFrameWithoutPresentingLeavesTheFrameUnshown)
{
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(End_Frame(false));
    EXPECT_FALSE(Gfx_WasPresented());
}

TEST_F(GraphicsStartTest, ClearAlphaPutsTheAlphaInTheTopByte)
{
    ASSERT_TRUE(Start_Frame());
    // The alpha 1.0 becomes 0xFF in the top byte, replacing the colour's 0x00: 0x00FF0000 reads
    // back as 0xFFFF0000.
    Draw_ClearAlpha(0x00FF0000u, 1.0);
    EXPECT_EQ(BackBufferPixel(3, 3), kBlue);
    End_Frame(false);
}

TEST_F(GraphicsStartTest, TheTwoDimensionalViewMapsRoomToWindowPixels)
{
    struct Case
    {
        float viewX;
        float viewY;
        float roomX;
        float roomY;
        int pixelX;
        int pixelY;
    };
    // A room point lands at its position minus the view's corner: (110, 70) seen from (100, 50) is
    // pixel (10, 20).
    const Case cases[] = {
        {0, 0, 10, 20, 10, 20},
        {0, 0, kWindowWidth - 1, kWindowHeight - 1, kWindowWidth - 1, kWindowHeight - 1},
        {100, 50, 110, 70, 10, 20},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlue);
        Gfx_SetViewMatrices2D(c.viewX, c.viewY, kWindowWidth, kWindowHeight, 0);
        DrawRoomPixel(c.roomX, c.roomY, kRed);
        EXPECT_EQ(BackBufferPixel(c.pixelX, c.pixelY), kRed) << c.roomX << "," << c.roomY;
        // The neighbour must stay blue, which shows that the quad does not spill over or land one
        // pixel off.
        EXPECT_EQ(BackBufferPixel(c.pixelX + (c.pixelX > 0 ? -1 : 1), c.pixelY), kBlue);
        End_Frame(false);
    }
}

TEST_F(GraphicsStartTest, ViewportLimitsTheClear)
{
    ASSERT_TRUE(Start_Frame());
    Draw_Clear(kBlue);
    // Covers pixels 10 to 29 both ways, so 15 lies inside and 5 and 35 outside. glClear by itself
    // heeds the scissor box and not the viewport, so the back end has to apply the limit.
    Gfx_SetViewport(10, 10, 20, 20);
    EXPECT_EQ(Gfx_GetViewport().x, 10);
    EXPECT_EQ(Gfx_GetViewport().width, 20);
    Draw_Clear(kRed);
    EXPECT_EQ(BackBufferPixel(15, 15), kRed);
    EXPECT_EQ(BackBufferPixel(5, 5), kBlue);
    EXPECT_EQ(BackBufferPixel(35, 35), kBlue);
    End_Frame(false);
}

TEST_F(GraphicsStartTest, ScreenSizeChangeRebuildsViewportAndView)
{
    Gfx_SetScreenSize(160, 100);
    EXPECT_EQ(Gfx_GetViewport().width, 160);
    EXPECT_EQ(Gfx_GetViewport().height, 100);
    EXPECT_EQ(Gfx_GetView2D().width, 160.0f);
    int width = 0;
    // The height is not wanted here, and null is accepted for it.
    Gfx_GetScreenSize(&width, nullptr);
    EXPECT_EQ(width, 160);
    // Larger than the display: clamped to it.
    Gfx_SetScreenSize(kDisplayWidth * 2, kDisplayHeight * 2);
    int height = 0;
    Gfx_GetScreenSize(&width, &height);
    EXPECT_EQ(width, kDisplayWidth);
    EXPECT_EQ(height, kDisplayHeight);
    // The screen size is global and SetUp does not restore it, so it is put back here.
    Gfx_SetScreenSize(kWindowWidth, kWindowHeight);
}

// ---- Without GL -------------------------------------------------------------------

TEST(GraphicsViewBounds, NearlyUnrotatedViewsTakeTheMarginBranch)
{
    // An angle this small counts as unrotated: the bounds are the view's corners pushed out by
    // 0.999, here 9.001 to 110.999 across.
    Gfx_SetViewBounds(10, 20, 100, 50, 0.0005f);
    const GfxRect& b = Gfx_GetViewBounds();
    EXPECT_FLOAT_EQ(b.left, 10 - 0.999f);
    EXPECT_FLOAT_EQ(b.top, 20 - 0.999f);
    EXPECT_FLOAT_EQ(b.right, 110 + 0.999f);
    EXPECT_FLOAT_EQ(b.bottom, 70 + 0.999f);
}

TEST(GraphicsViewBounds, QuarterTurnSwapsWidthAndHeightAroundTheCentre)
{
    // The centre (50, 25) stays put while the 100 by 50 view becomes 50 wide and 100 tall: 25 to
    // 75 across, -25 to 75 down. No margin is added on this path.
    Gfx_SetViewBounds(0, 0, 100, 50, 90);
    const GfxRect& b = Gfx_GetViewBounds();
    EXPECT_NEAR(b.left, 25, 1e-3);
    EXPECT_NEAR(b.right, 75, 1e-3);
    EXPECT_NEAR(b.top, -25, 1e-3);
    EXPECT_NEAR(b.bottom, 75, 1e-3);
}

TEST(GraphicsViewBounds, CullRectangleIsTheBoundsInWorldSpaceTruncated)
{
    // Before graphics start the world matrix stays the identity.
    Gfx_SetViewBounds(10.5f, 20.5f, 100, 50, 0);
    GfxRect r = Gfx_UpdateCullRect();
    EXPECT_EQ(r.left, 9.0f);    // 9.501
    EXPECT_EQ(r.top, 19.0f);    // 19.501
    EXPECT_EQ(r.right, 111.0f); // 111.499
    EXPECT_EQ(r.bottom, 71.0f); // 71.499
    // Unchanged until something invalidates it.
    Gfx_SetViewBounds(0, 0, 10, 10, 0);
    Gfx_InvalidateCullRect();
    r = Gfx_UpdateCullRect();
    EXPECT_EQ(r.left, 0.0f); // -0.999 towards zero
    // The right edge is 10 + 0.999, also cut towards zero.
    EXPECT_EQ(r.right, 10.0f);
}

TEST(GraphicsWindow, NullCaptionBecomesEmpty)
{
    Window_SetCaption("First");
    EXPECT_STREQ(Window_GetCaption(), "First");
    Window_SetCaption(nullptr);
    ASSERT_NE(Window_GetCaption(), nullptr);
    EXPECT_STREQ(Window_GetCaption(), "");
}

TEST(GraphicsWindow, ColourDropsItsAlpha)
{
    // Dropping the top byte, 0x12, leaves 0x345678.
    Window_SetColour(0x12345678u);
    EXPECT_EQ(Window_GetColour(), 0x345678u);
}

TEST(GraphicsWindow, FrameBracketWithoutGraphicsDoesNothing)
{
    // This needs the graphics shut down, which the earlier suite's TearDownTestSuite does;
    // otherwise the refusals below would not be tested.
    ASSERT_FALSE(Gfx_IsReady()) << "an earlier test left the graphics layer started";
    EXPECT_FALSE(Start_Frame());
    EXPECT_FALSE(Gfx_IsFrameActive());
    EXPECT_FALSE(End_Frame(true));
    EXPECT_FALSE(Gfx_WasPresented());
}

// The render state's frame check runs with graphics or without: a frame
// whose drawing leaves an engine push stops the process where assertions are
// compiled in.
TEST(GraphicsFrameDeathTest, AFrameWhoseDrawingLeavesAPushStops)
{
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    // The threadsafe style starts the test program again and runs this test from the top in the
    // child, so the child opens its own frame and makes its own push.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_FALSE(Gfx_IsReady());
    Start_Frame();
    RenderState_Push();
    EXPECT_DEATH(End_Frame(false), "GraphicsFrame.cpp:[0-9]+: assertion failed: the engine's pushes and pops of the "
                                   "GPU state stack do not balance");
    // The End_Frame that died ran in the child, so here the push is still pending; popping it lets
    // the real End_Frame find the stack balanced.
    RenderState_Pop();
    End_Frame(false);
}

} // namespace

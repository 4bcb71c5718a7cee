// The application surface and the GUI on a real window: the surface made,
// resized, freed and made again as its settings change from frame to frame,
// its copy into the window (whole or letter-boxed, with the render states
// off for the copy), and GUI coordinates landing on window pixels.
#include "Files/Room/RoomViews.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>

#include "Files/Graphics/Camera.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Room/Room.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Step.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/Matrix.h"
#include "Files/Support/Support.h"
#include "support/GraphicsWindow.h"

namespace
{

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowSize = 128;

constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRGB = 0x00FFFFFFu;
constexpr int kQuadVertices = 6;

uint32_t Pixel(int x, int y)
{
    return TestGraphicsWindow::BackBufferPixel(x, y) & kRGB;
}

void DrawRectangle(float left, float top, float right, float bottom, uint32_t colour)
{
    auto* v = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, kQuadVertices));
    ASSERT_NE(v, nullptr);
    const float corners[kQuadVertices][2] = {{left, top},     {right, top},   {right, bottom},
                                             {right, bottom}, {left, bottom}, {left, top}};
    for (int i = 0; i < kQuadVertices; ++i)
        v[i] = ColouredVertex{corners[i][0], corners[i][1], 0.0f, colour};
    VertexBatch_Flush();
}

// Counts, while it lives, the calls of two GL entry points the render state
// reaches through g_GL: blend factors and texture stage switches. Both are
// sent again by a full re-application of the render state.
class GLCallCounter
{
  public:
    GLCallCounter() : m_blend(g_GL.BlendFuncSeparate), m_stage(g_GL.ActiveTexture)
    {
        s_blend = m_blend;
        s_stage = m_stage;
        s_blendCalls = 0;
        s_stageCalls = 0;
        g_GL.BlendFuncSeparate = CountBlend;
        g_GL.ActiveTexture = CountStage;
    }
    ~GLCallCounter()
    {
        g_GL.BlendFuncSeparate = m_blend;
        g_GL.ActiveTexture = m_stage;
    }
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    static int BlendCalls() { return s_blendCalls; }
    static int StageCalls() { return s_stageCalls; }

  private:
    static void APIENTRY CountBlend(GLenum a, GLenum b, GLenum c, GLenum d)
    {
        ++s_blendCalls;
        s_blend(a, b, c, d);
    }
    static void APIENTRY CountStage(GLenum unit)
    {
        ++s_stageCalls;
        s_stage(unit);
    }

    PFNGLBLENDFUNCSEPARATEPROC m_blend;
    PFNGLACTIVETEXTUREPROC m_stage;
    static inline PFNGLBLENDFUNCSEPARATEPROC s_blend = nullptr;
    static inline PFNGLACTIVETEXTUREPROC s_stage = nullptr;
    static inline int s_blendCalls = 0;
    static inline int s_stageCalls = 0;
};

// The whole window as the 2D target, cleared black.
void ClearWindow()
{
    Gfx_SetViewport(0, 0, kWindowSize, kWindowSize);
    Gfx_SetViewMatrices2D(0, 0, kWindowSize, kWindowSize, 0);
    Draw_Clear(kBlack);
}

class RoomViewsGLTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(kDisplayWidth, kDisplayHeight, kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        m_saved = g_AppSurfaceSettings;
        m_savedStep = Step_Services();
        m_savedRooms = Room_Services();
        m_savedTransitions = RoomTransition_Services();
        g_AppSurfaceSettings = {true, false, true, 0, 0, 0, 0};
        g_ApplicationSurfacePendingResize = {};
        RoomViews_ResetSettings();
    }
    void TearDown() override
    {
        while (Surface_GetStackDepth() > 0)
            Surface_ResetTarget();
        Surface_FreeAll();
        Surface_SetCameraServices(nullptr);
        ViewPort_SetServices(nullptr);
        Step_SetServices(&m_savedStep);
        Room_SetServices(&m_savedRooms);
        RoomTransition_SetServices(&m_savedTransitions);
        g_RoomDrawingGUI = false;
        g_AppSurfaceSettings = m_saved;
        RoomViews_ResetSettings();
    }

    // A 32 x 16 surface: its left half opaque red, its right half blue with
    // no alpha at all.
    static int32_t HalfRedSurface()
    {
        const int32_t id = Surface_Create(32, 16, -1);
        EXPECT_GE(id, 0);
        EXPECT_TRUE(Surface_SetTarget(0, id));
        Draw_ClearAlpha(kBlue & kRGB, 0.0);
        DrawRectangle(0, 0, 16, 16, kRed);
        EXPECT_TRUE(Surface_ResetTarget());
        return id;
    }

    AppSurfaceSettings m_saved = {};
    StepServices m_savedStep = {};
    RoomServices m_savedRooms = {};
    RoomTransitionServices m_savedTransitions = {};
    static TestGraphicsWindow* s_window;
};

TestGraphicsWindow* RoomViewsGLTest::s_window = nullptr;

TEST_F(RoomViewsGLTest, TheSurfaceFollowsItsSettingsFromFrameToFrame)
{
    // The first frame makes it at the window's size, the default target's.
    Gfx_SetScreenSize(1, 1);
    AppSurface_Prepare();
    ASSERT_TRUE(AppSurface_InUse());
    const int32_t first = g_ApplicationSurface.id;
    EXPECT_EQ(Surface_GetWidth(first), kWindowSize);
    EXPECT_EQ(Surface_GetHeight(first), kWindowSize);
    int width = 0, height = 0;
    Gfx_GetScreenSize(&width, &height);
    EXPECT_EQ(width, kWindowSize);
    EXPECT_EQ(height, kWindowSize);
    EXPECT_TRUE(g_AppSurfaceSettings.enabledLastFrame);

    // A pending resize is taken once; the surface is not made again.
    g_ApplicationSurfacePendingResize = {true, 64, 32};
    AppSurface_Prepare();
    EXPECT_EQ(g_ApplicationSurface.id, first);
    EXPECT_FALSE(g_ApplicationSurfacePendingResize.pending);
    EXPECT_EQ(Surface_GetWidth(first), 64);
    EXPECT_EQ(Surface_GetHeight(first), 32);
    EXPECT_EQ(g_AppSurfaceSettings.requestedWidth, 64);
    AppSurface_Prepare();
    EXPECT_EQ(g_ApplicationSurface.id, first);

    // Disabled: freed, marked, and the window's size requested.
    AppSurface_SetEnabled(false);
    AppSurface_Prepare();
    EXPECT_FALSE(AppSurface_InUse());
    EXPECT_EQ(g_ApplicationSurface.id, kAppSurfaceFreedId);
    EXPECT_FALSE(Surface_Exists(first));
    EXPECT_EQ(g_AppSurfaceSettings.requestedWidth, kWindowSize);
    EXPECT_EQ(g_AppSurfaceSettings.requestedHeight, kWindowSize);

    // Enabled again: made at the size it had.
    AppSurface_SetEnabled(true);
    AppSurface_Prepare();
    ASSERT_TRUE(AppSurface_InUse());
    EXPECT_EQ(Surface_GetWidth(g_ApplicationSurface.id), 64);
    EXPECT_EQ(Surface_GetHeight(g_ApplicationSurface.id), 32);
}

TEST_F(RoomViewsGLTest, TheSurfaceIsCopiedOverTheWindowOrLetterboxed)
{
    struct Probe
    {
        int x;
        int y;
        uint32_t colour;
    };
    struct Case
    {
        const char* name;
        bool keepAspect;
        std::vector<Probe> probes;
        int32_t offsetY;
    };
    // The 2:1 surface kept in aspect is 128 x 64 at y 32.
    const Case cases[] = {
        {"stretched", false, {{10, 10, kRed}, {10, 120, kRed}, {100, 10, kBlue & kRGB}, {120, 120, kBlue & kRGB}}, 0},
        {"letterboxed",
         true,
         {{10, 10, kBlack & kRGB},
          {10, 40, kRed},
          {100, 90, kBlue & kRGB},
          {100, 100, kBlack & kRGB},
          {10, 120, kBlack & kRGB}},
         32},
    };
    for (const Case& c : cases)
    {
        const int32_t id = HalfRedSurface();
        ClearWindow();
        // The blue half has no alpha: it shows only because blending is off
        // for the copy.
        AppSurface_Draw(id, 0, 0, kWindowSize, kWindowSize, c.keepAspect, true);
        for (const Probe& p : c.probes)
            EXPECT_EQ(Pixel(p.x, p.y), p.colour & kRGB) << c.name << " at " << p.x << ", " << p.y;
        EXPECT_EQ(g_GUISettings.windowOffsetX, 0) << c.name;
        EXPECT_EQ(g_GUISettings.windowOffsetY, c.offsetY) << c.name;
        EXPECT_EQ(g_GUISettings.windowHeight, kWindowSize) << c.name;
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << c.name << ": the requested states are applied again";
        Surface_Free(id, true);
    }
}

// The copy switches its states off through the render state: what the game
// asked for is in GL again afterwards, the bookkeeping agrees with GL, and
// no state the copy leaves alone (blend factors, sampler states) is sent
// again.
TEST_F(RoomViewsGLTest, TheCopySendsOnlyTheStatesItSwitchesAndPutsTheGamesBack)
{
    const int32_t id = HalfRedSurface();
    ClearWindow();
    RenderState_Set(kRSZTestEnable, 1);
    RenderState_SetCullEnable(true);
    VertexBatch_Flush();
    ASSERT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // The surface's texture goes on the first stage; that stage is the active
    // one, as every frame's end leaves it, whatever ran before this case (the
    // graphics start sets the samplers of all stages and leaves the last one
    // active).
    Gfx_SetActiveTextureStage(0);
    {
        const GLCallCounter counter;
        AppSurface_Draw(id, 0, 0, kWindowSize, kWindowSize, false, true);
        EXPECT_EQ(GLCallCounter::BlendCalls(), 0) << "the blend factors did not change";
        EXPECT_EQ(GLCallCounter::StageCalls(), 0) << "no sampler state changed";
    }
    // Blending was off for the copy: the blue half without alpha shows.
    EXPECT_EQ(Pixel(100, 10), kBlue & kRGB);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(g_RenderState.pendingStates, 0u);
    for (int stateId = 0; stateId < kRenderStateCount; ++stateId)
        EXPECT_EQ(g_RenderState.appliedStates[stateId], RenderState_Get(stateId)) << "state " << stateId;
    RenderState_Set(kRSZTestEnable, 0);
    RenderState_SetCullEnable(false);
    VertexBatch_Flush();
    Surface_Free(id, true);
}

TEST_F(RoomViewsGLTest, WithoutSettingStatesTheCopyBlends)
{
    const int32_t id = HalfRedSurface();
    ClearWindow();
    AppSurface_Draw(id, 0, 0, kWindowSize, kWindowSize, false, false);
    EXPECT_EQ(Pixel(10, 10), kRed & kRGB);
    EXPECT_EQ(Pixel(100, 10), kBlack & kRGB);
    EXPECT_EQ(g_GUISettings.windowHeight, 0) << "only a copy that sets states records the letterbox";
}

TEST_F(RoomViewsGLTest, ASurfaceWithoutATextureDrawsNothing)
{
    const int32_t id = HalfRedSurface();
    ASSERT_TRUE(Surface_Invalidate(id));
    ClearWindow();
    AppSurface_Draw(id, 0, 0, kWindowSize, kWindowSize, false, true);
    AppSurface_Draw(123456, 0, 0, kWindowSize, kWindowSize, false, true);
    EXPECT_EQ(Pixel(10, 10), kBlack & kRGB);
    EXPECT_EQ(Pixel(100, 100), kBlack & kRGB);
}

// The window's clear is left out only when the copy writes every pixel of
// the window: each case changes one thing the copy depends on and puts it
// back.
TEST_F(RoomViewsGLTest, TheCopyCoversTheWindowOnlyWhenDrawnWholeAndPlain)
{
    Gfx_SetScreenSize(1, 1);
    AppSurface_Prepare();
    ASSERT_TRUE(AppSurface_InUse());
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
        bool keepAspect;
        bool covers;
    };
    Matrix identity;
    Matrix_BuildIdentity(&identity);
    const auto nothing = [] {};
    const Case cases[] = {
        {"stretched", nothing, nothing, false, true},
        {"kept in aspect, same aspect", nothing, nothing, true, true},
        {"drawing switched off", [] { g_AppSurfaceSettings.drawEnabled = false; },
         [] { g_AppSurfaceSettings.drawEnabled = true; }, false, false},
        {"a colour channel not written", [] { RenderState_Set(kRSColourWriteEnable, 0x7); },
         [] { RenderState_Set(kRSColourWriteEnable, 15); }, false, false},
        {"a game shader current", [] { ShaderProgram_Request(0); }, [] { ShaderProgram_Request(kShaderNoProgram); },
         false, false},
        {"a world transform",
         []
         {
             Matrix moved;
             Matrix_BuildIdentity(&moved);
             moved.m[12] = 8.0f;
             Gfx_SetMatrix(kMatrixWorld, &moved);
         },
         [&identity] { Gfx_SetMatrix(kMatrixWorld, &identity); }, false, false},
        {"a surface of another aspect, letter-boxed",
         []
         {
             g_ApplicationSurfacePendingResize = {true, 64, 32};
             AppSurface_Prepare();
         },
         []
         {
             g_ApplicationSurfacePendingResize = {true, kWindowSize, kWindowSize};
             AppSurface_Prepare();
         },
         true, false},
        {"a surface of another aspect, stretched",
         []
         {
             g_ApplicationSurfacePendingResize = {true, 64, 32};
             AppSurface_Prepare();
         },
         []
         {
             g_ApplicationSurfacePendingResize = {true, kWindowSize, kWindowSize};
             AppSurface_Prepare();
         },
         false, true},
        {"the surface without a texture", [] { Surface_Invalidate(g_ApplicationSurface.id); },
         []
         {
             Surface_Free(g_ApplicationSurface.id, true);
             g_ApplicationSurface.id = kAppSurfaceFreedId;
             AppSurface_Prepare();
         },
         false, false},
        {"the surface switched off",
         []
         {
             AppSurface_SetEnabled(false);
             AppSurface_Prepare();
         },
         []
         {
             AppSurface_SetEnabled(true);
             AppSurface_Prepare();
         },
         false, false},
    };
    for (const Case& c : cases)
    {
        c.change();
        EXPECT_EQ(AppSurface_CopyCoversWindow(c.keepAspect), c.covers) << c.name;
        c.undo();
        EXPECT_TRUE(AppSurface_CopyCoversWindow(false)) << "after " << c.name;
    }
}

TEST_F(RoomViewsGLTest, GUICoordinatesLandOnWindowPixels)
{
    // A 64 x 64 GUI over the 128 x 128 window: every GUI unit is 2 pixels.
    g_GUISettings.width = 64;
    g_GUISettings.height = 64;
    ClearWindow();
    GUI_BeginDraw();
    const GfxViewport& viewport = Gfx_GetViewport();
    EXPECT_EQ((std::vector<int32_t>{viewport.x, viewport.y, viewport.width, viewport.height}),
              (std::vector<int32_t>{0, 0, kWindowSize, kWindowSize}));
    DrawRectangle(0, 0, 16, 16, kRed);
    DrawRectangle(48, 56, 64, 64, kBlue);
    EXPECT_EQ(Pixel(2, 30), kRed & kRGB);
    EXPECT_EQ(Pixel(31, 31), kRed & kRGB);
    EXPECT_EQ(Pixel(40, 40), kBlack & kRGB);
    EXPECT_EQ(Pixel(100, 120), kBlue & kRGB);
    EXPECT_EQ(Pixel(100, 100), kBlack & kRGB);

    // While the GUI is drawn, leaving a surface target returns to the GUI
    // set-up.
    Wire_ViewPortServices();
    Wire_SurfaceCameraServices();
    g_RoomDrawingGUI = true;
    const int32_t id = Surface_Create(8, 8, -1);
    ASSERT_TRUE(Surface_SetTarget(0, id));
    ASSERT_TRUE(Surface_ResetTarget());
    Matrix view;
    Gfx_GetMatrix(kMatrixView, &view);
    for (int i = 0; i < kMatrixElements; ++i)
        EXPECT_FLOAT_EQ(view.m[i], g_GUITransform.view.m[i]) << i;
    DrawRectangle(0, 0, 16, 16, kBlue);
    EXPECT_EQ(Pixel(31, 31), kBlue & kRGB);
}

TEST_F(RoomViewsGLTest, ASurfaceTargetPointsTheDefaultCameraAtItAndGivesTheViewBack)
{
    const bool newer = g_fNewerGameData;
    g_fNewerGameData = true;
    g_CameraManager.Clear();
    Camera_CreateDefault();
    Wire_ViewPortServices();
    Wire_SurfaceCameraServices();
    ClearWindow();
    Camera_SetDefaultViewArea(0, 0, kWindowSize, kWindowSize, 0);
    CViewCamera* camera = g_CameraManager.GetActiveCamera();
    ASSERT_NE(camera, nullptr);

    // Into the surface through the default camera, pointed at its size.
    const int32_t id = Surface_Create(32, 16, -1);
    ASSERT_TRUE(Surface_SetTarget(0, id));
    EXPECT_FLOAT_EQ(camera->GetViewWidth(), 32);
    EXPECT_FLOAT_EQ(camera->GetViewHeight(), 16);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_FLOAT_EQ(camera->GetViewWidth(), kWindowSize);
    EXPECT_FLOAT_EQ(camera->GetViewHeight(), kWindowSize);

    // The window's view is back: room (0, 0)-(32, 32) is the top-left corner.
    DrawRectangle(0, 0, 32, 32, kRed);
    EXPECT_EQ(Pixel(5, 5), kRed & kRGB);
    EXPECT_EQ(Pixel(40, 40), kBlack & kRGB);

    g_CameraManager.Clear();
    g_DefaultCameraId = kCameraNone;
    g_fNewerGameData = newer;
}

} // namespace

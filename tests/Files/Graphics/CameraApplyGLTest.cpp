// A camera applied on a real GL context: room y grows downwards both in the
// window (the projection's y turned over) and in a surface (the projection
// as stored), so a rectangle at the view's top-left corner lands in the
// target's top-left corner either way.
#include "Files/Graphics/Camera.h"

#include <gtest/gtest.h>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/MemoryManager.h"
#include "tests/Files/Graphics/CameraTestSupport.h"
// Last: it brings in the X11 headers and their macros.
#include "support/GraphicsTestContext.h"

namespace
{

// The window, the surface and the camera's view share this size, so one room unit covers one pixel
// and the expected pixel positions follow directly.
constexpr int kWindowSize = 64;
// Vertex and clear colours hold red in the low byte, the reverse of the pixel words in CBitmap32.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr int kQuadVertices = 6;

// Takes room coordinates and leaves their placement to the matrices set by the last Apply.
void DrawRectangle(float left, float top, float right, float bottom, uint32_t colour)
{
    auto* v = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, kQuadVertices));
    ASSERT_NE(v, nullptr);
    const float corners[kQuadVertices][2] = {{left, top},     {right, top},   {right, bottom},
                                             {right, bottom}, {left, bottom}, {left, top}};
    for (int i = 0; i < kQuadVertices; ++i)
        v[i] = ColouredVertex{corners[i][0], corners[i][1], 0.0f, colour};
    // Flushing at once makes the rectangle go out with the current matrices and target. Left in
    // the batch, it could still be waiting when the test changes target or reads pixels.
    VertexBatch_Flush();
}

// A surface pixel, row 0 being the top of what was drawn into it.
uint32_t SurfacePixel(int32_t id, int x, int y)
{
    // Both failures return a value that equals neither red nor blue, so a missing texture or a
    // failed read shows up as a colour mismatch in the caller.
    GPUTexture* texture = Texture_GetObject(Surface_GetTexture(id));
    if (texture == nullptr)
        return 0xDEADBEEFu;
    uint8_t* block = Surface_ReadPixels(texture, x, y, 1, 1);
    if (block == nullptr)
        return 0xDEADBEEFu;
    // The bytes arrive as red, green, blue, alpha. Putting the first in the low byte gives the
    // same layout as kRed and kBlue.
    const uint32_t pixel =
        uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
    ZK_FREE(block);
    return pixel;
}

// One GL context serves the whole suite, while each test gets a fresh camera and leaves no surface
// behind.
class CameraApplyGLTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        // The result is only stored here. SetUp asserts it, so each test fails with the context's
        // error text instead of drawing without a context.
        s_started = s_gl->Start(kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_gl->Error();
        Gfx_SetViewport(0, 0, kWindowSize, kWindowSize);
        m_camera.SetViewX(100);
        m_camera.SetViewY(50);
        m_camera.SetViewWidth(kWindowSize);
        m_camera.SetViewHeight(kWindowSize);
        // The view covers x 100 to 164 and y 50 to 114, and its centre is (132, 82). The offset
        // from zero makes a lost translation visible, as the rectangle would then miss its corner.
        m_camera.BuildOrthoMatrices(100 + kWindowSize / 2, 50 + kWindowSize / 2);
    }
    void TearDown() override
    {
        // A test stopped by a failed ASSERT can leave its surface as the target. The stack is
        // emptied first so that no surface is freed while still in use.
        while (Surface_GetStackDepth() > 0)
            Surface_ResetTarget();
        Surface_FreeAll();
    }

    // Blue everywhere, red over the view's top-left quarter.
    void DrawTopLeftQuarter()
    {
        // Apply chooses the projection for the target current at this moment, so a test must set
        // its surface before calling this.
        m_camera.Apply();
        Draw_Clear(kBlue);
        // Room x 100 to 132 and y 50 to 82 land on pixels 0 to 32 of the target in both
        // directions.
        DrawRectangle(100, 50, 100 + kWindowSize / 2, 50 + kWindowSize / 2, kRed);
    }

    static Matrix Current(int index)
    {
        Matrix m;
        Gfx_GetMatrix(index, &m);
        return m;
    }

    CViewCamera m_camera;
    static TestGraphics* s_gl;
    static bool s_started;
};

TestGraphics* CameraApplyGLTest::s_gl = nullptr;
bool CameraApplyGLTest::s_started = false;

TEST_F(CameraApplyGLTest, OnTheScreenTheProjectionsYIsTurnedOver)
{
    DrawTopLeftQuarter();
    Matrix view;
    m_camera.GetViewMatrix(&view);
    EXPECT_TRUE(cameratest::MatrixNear(Current(kMatrixView), view, 0.0f));
    Matrix flipped;
    m_camera.GetProjMatrix(&flipped);
    // Vectors multiply from the left, so element 1 of each row contributes to clip-space y.
    // Negating those four turns y over and leaves x, depth and w alone.
    for (int row = 0; row < kMatrixSize; ++row)
        flipped.m[row * kMatrixSize + 1] = -flipped.m[row * kMatrixSize + 1];
    EXPECT_TRUE(cameratest::MatrixNear(Current(kMatrixProjection), flipped, 0.0f));

    EXPECT_EQ(s_gl->ReadPixel(8, 8), kRed);
    EXPECT_EQ(s_gl->ReadPixel(kWindowSize - 8, kWindowSize - 8), kBlue);
    // The bottom-left pixel is the telling one: if the picture were upside down, the red quarter
    // would be here.
    EXPECT_EQ(s_gl->ReadPixel(8, kWindowSize - 8), kBlue);
}

TEST_F(CameraApplyGLTest, InASurfaceTheStoredProjectionIsUsed)
{
    const int32_t id = Surface_Create(kWindowSize, kWindowSize, -1);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Surface_SetTarget(0, id));
    DrawTopLeftQuarter();
    Matrix stored;
    m_camera.GetProjMatrix(&stored);
    EXPECT_TRUE(cameratest::MatrixNear(Current(kMatrixProjection), stored, 0.0f));
    // The surface is taken off as target before its pixels are read back.
    ASSERT_TRUE(Surface_ResetTarget());

    EXPECT_EQ(SurfacePixel(id, 8, 8), kRed);
    EXPECT_EQ(SurfacePixel(id, kWindowSize - 8, kWindowSize - 8), kBlue);
    // Blue here and red at (8, 8) show that the unflipped projection puts the room's top in the
    // surface's row 0.
    EXPECT_EQ(SurfacePixel(id, 8, kWindowSize - 8), kBlue);
}

} // namespace

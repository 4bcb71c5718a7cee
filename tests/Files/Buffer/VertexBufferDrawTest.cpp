// Vertex buffers drawn on a real GL context: copied through the batch, frozen
// into a GL buffer object, and frozen again from the kept bytes after the GL
// objects were lost.
#include "VertexBufferTestSupport.h"

#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "support/GraphicsTestContext.h"

#include <GL/gl.h>

constexpr int kWindowSize = 32;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u;

TestGraphics* s_gl = nullptr;
bool s_started = false;

class VertexBufferDraw : public VertexBufferFixture
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        s_started = s_gl->Start(kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        VertexBufferFixture::SetUp();
        if (!s_started)
            GTEST_FAIL() << "no GL context: " << s_gl->Error();
        ShaderProgram_Request(kShaderNoProgram);
        RenderState_Set(kRSBlendEnable, 0);
        RenderState_Set(kRSZTestEnable, 0);
        RenderState_Set(kRSCullMode, 0);
        RenderState_Set(kRSAlphaTestEnable, 0);
        RenderState_Set(kRSFogEnable, 0);
        RenderState_Set(kRSLighting, 0);
        RenderState_Set(kRSColourWriteEnable, 15);
        VertexBatch_Flush();
        Matrix identity = {};
        for (int i = 0; i < 4; i++)
            identity.m[i * 5] = 1.0f;
        Gfx_SetMatrix(kMatrixWorld, &identity);
        Gfx_SetMatrix(kMatrixView, &identity);
        Gfx_SetMatrix(kMatrixProjection, &identity);
        Gfx_SetViewportRect(0, 0, kWindowSize, kWindowSize);
        Clear();
    }
    void TearDown() override
    {
        if (s_started)
            VertexBatch_Flush();
        VertexBufferFixture::TearDown();
    }

    static void Clear()
    {
        VertexBatch_Flush();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    static uint32_t FlushAndRead(int x, int y)
    {
        VertexBatch_Flush();
        glFinish();
        return s_gl->ReadPixel(x, y);
    }

    // One red triangle over the left half of the window (clip space).
    static int32_t RedTriangle()
    {
        const int32_t vb = Opened(PositionColour());
        const float corners[3][2] = {{-1, -1}, {0, -1}, {-1, 1}};
        for (const auto& corner : corners)
        {
            Call("vertex_position", {double(vb), corner[0], corner[1]});
            Call("vertex_colour", {double(vb), 255, 1});
        }
        Call("vertex_end", {double(vb)});
        return vb;
    }

    static void ExpectRedLeftOnly()
    {
        EXPECT_EQ(FlushAndRead(2, kWindowSize - 4), kRed);
        EXPECT_EQ(FlushAndRead(kWindowSize - 2, kWindowSize / 2), kBlack);
    }
};

TEST_F(VertexBufferDraw, CopiedThroughTheBatch)
{
    const int32_t vb = RedTriangle();
    Call("vertex_submit", {double(vb), kPrimitiveTriangleList, -1});
    EXPECT_EQ(g_VertexBatch.vertexCount, 3);
    ExpectRedLeftOnly();
}

TEST_F(VertexBufferDraw, FrozenDrawsFromItsBufferObjectWithoutTheBatch)
{
    const int32_t vb = RedTriangle();
    ASSERT_EQ(Call("vertex_freeze", {double(vb)}), 0);
    ASSERT_NE(VertexBuffer_Get(vb)->pGPUBuffer, nullptr);
    Call("vertex_submit", {double(vb), kPrimitiveTriangleList, -1});
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    ExpectRedLeftOnly();
}

// The GL objects go with graphics shutdown; the next submit freezes the
// buffer again from its kept bytes and draws the same pixels.
TEST_F(VertexBufferDraw, RefrozenAfterTheGLObjectsWereLost)
{
    const int32_t vb = RedTriangle();
    ASSERT_EQ(Call("vertex_freeze", {double(vb)}), 0);
    VertexBuffer_DestroyAllGPU();
    EXPECT_EQ(VertexBuffer_Get(vb)->pGPUBuffer, nullptr);
    Call("vertex_submit", {double(vb), kPrimitiveTriangleList, -1});
    ASSERT_NE(VertexBuffer_Get(vb)->pGPUBuffer, nullptr);
    ExpectRedLeftOnly();
}

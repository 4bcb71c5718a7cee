// Vertex buffers drawn on a real GL context: copied through the batch, frozen
// into a GL buffer object, and frozen again from the kept bytes after the GL
// objects were lost; on the window and into a surface, with the GL draw calls
// each submission costs.
#include "VertexBufferTestSupport.h"

#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsTestContext.h"

#include <GL/gl.h>

#include <string>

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
        while (Surface_GetStackDepth() > 0)
            Surface_ResetTarget();
        Surface_FreeAll();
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

    // `copies` of the two red triangles that cover the square (0, 0) to
    // (kSquare, kSquare) in room coordinates, written by the direct writers.
    static int32_t RedSquares(int copies)
    {
        const int32_t vb = Opened(PositionColour());
        const float corners[6][2] = {{0, 0}, {kSquare, 0}, {0, kSquare}, {kSquare, 0}, {kSquare, kSquare}, {0, kSquare}};
        for (int i = 0; i < copies; i++)
        {
            for (const auto& corner : corners)
            {
                VertexBuffer_Position(vb, corner[0], corner[1]);
                VertexBuffer_Colour(vb, 255, 1);
            }
        }
        Call("vertex_end", {double(vb)});
        return vb;
    }

    // A new surface, cleared to transparent and made the target.
    static int32_t TargetSurface()
    {
        const int32_t surface = Surface_Create(kSurfaceSize, kSurfaceSize, -1);
        EXPECT_GE(surface, 0);
        EXPECT_TRUE(Surface_SetTarget(0, surface));
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        return surface;
    }

    // Every pixel of the surface that is not as the square leaves it: red
    // inside, transparent outside. Rows count from the top of what was drawn.
    static std::string SquareMismatches(int32_t surface)
    {
        GPUTexture* texture = Texture_GetObject(Surface_GetTexture(surface));
        uint8_t* block = texture != nullptr ? Surface_ReadPixels(texture, 0, 0, kSurfaceSize, kSurfaceSize) : nullptr;
        if (block == nullptr)
            return "surface not readable";
        std::string mismatches;
        for (int y = 0; y < kSurfaceSize; y++)
        {
            for (int x = 0; x < kSurfaceSize; x++)
            {
                const uint8_t* p = block + (y * kSurfaceSize + x) * 4;
                const uint32_t pixel = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
                const uint32_t expected = x < kSquare && y < kSquare ? kRed : kClear;
                if (pixel != expected && mismatches.size() < 200)
                    mismatches += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        }
        ZK_FREE(block);
        return mismatches;
    }

    static constexpr int kSurfaceSize = 32;
    static constexpr int kSquare = 16;
    static constexpr uint32_t kClear = 0;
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

// Into a surface: the pixels each way of drawing leaves, and the GL draw
// calls of each submission. A frozen buffer is drawn at once with one call,
// however many vertices it holds; a copied one waits in the batch.
TEST_F(VertexBufferDraw, IntoASurfaceDrawsTheSquareWithItsDrawCalls)
{
    // More vertices than one batch piece holds.
    const int large = VertexBatch_GetMaxVertices() / 6 + 1;
    // Where a copied buffer's pieces are drawn depends on how far the batch's
    // memory has grown: not checked.
    constexpr int kDependsOnTheBatch = -1;
    struct Case
    {
        const char* name;
        int copies;
        bool frozen;
        bool loseGLObjects; // VertexBuffer_DestroyAllGPU after freezing
        int drawCallsAtSubmit;
        int drawCallsAfterFlush;
    };
    const Case cases[] = {
        {"copied", 1, false, false, 0, 1},
        {"copied in pieces", large, false, false, kDependsOnTheBatch, kDependsOnTheBatch},
        {"frozen", large, true, false, 1, 1},
        {"frozen, GL objects lost", large, true, true, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t vb = RedSquares(c.copies);
        if (c.frozen)
        {
            ASSERT_EQ(Call("vertex_freeze", {double(vb)}), 0);
        }
        if (c.loseGLObjects)
            VertexBuffer_DestroyAllGPU();
        const int32_t surface = TargetSurface();
        for (int submit = 0; submit < 2; submit++)
        {
            VertexBatch_Flush();
            g_GfxDrawCallCount = 0;
            Call("vertex_submit", {double(vb), kPrimitiveTriangleList, -1});
            const int atSubmit = g_GfxDrawCallCount;
            VertexBatch_Flush();
            if (c.drawCallsAtSubmit != kDependsOnTheBatch)
            {
                EXPECT_EQ(atSubmit, c.drawCallsAtSubmit) << "submission " << submit;
                EXPECT_EQ(g_GfxDrawCallCount, c.drawCallsAfterFlush) << "submission " << submit;
            }
        }
        ASSERT_TRUE(Surface_ResetTarget());
        EXPECT_EQ(SquareMismatches(surface), "");
        EXPECT_EQ(VertexBuffer_Get(vb)->pGPUBuffer != nullptr, c.frozen);
        Surface_Free(surface, true);
        Call("vertex_delete_buffer", {double(vb)});
    }
}

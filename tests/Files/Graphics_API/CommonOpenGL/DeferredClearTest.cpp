// Held depth/stencil clears under a real GL context: a clear of the whole
// target's depth and stencil is done only when a draw tests depth or
// stencil, with the values, masks and order the immediate clear had.
#include "Files/Graphics_API/CommonOpenGL/DeferredClear.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Support/Matrix.h"
#include "support/GraphicsTestContext.h"

namespace
{

constexpr int kWidth = 32;
constexpr int kHeight = 16;

constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kBlack = 0xFF000000u;

// Clip-space depths: with identity matrices a vertex at z lands at depth
// (z + 1) / 2.
constexpr float kNearZ = -0.6f;  // depth 0.2
constexpr float kMiddleZ = 0.0f; // depth 0.5

uint32_t ReadPixel(int x, int y)
{
    uint32_t pixel = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

GLint GetInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// A quad over clip x left..right (the whole height) at clip depth z, drawn
// through the vertex batch with the built-in program.
void DrawQuad(float left, float right, float z, uint32_t colour)
{
    constexpr int kVertices = 4;
    auto* v = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleStrip, nullptr, kVertexStrideColoured, kVertices));
    ASSERT_NE(v, nullptr);
    v[0] = {left, -1.0f, z, colour};
    v[1] = {left, 1.0f, z, colour};
    v[2] = {right, -1.0f, z, colour};
    v[3] = {right, 1.0f, z, colour};
    VertexBatch_Flush();
}

void DrawWhole(float z, uint32_t colour)
{
    DrawQuad(-1.0f, 1.0f, z, colour);
}

void WholeClear(uint32_t colour, int32_t stencil)
{
    Gfx_SetViewportRect(0, 0, RenderTarget_GetWidth(), RenderTarget_GetHeight());
    Gfx_Clear(colour, stencil, kClearColour | kClearDepthStencil, 1.0f);
}

void SetStencilTest(bool on, uint32_t function, uint32_t reference)
{
    RenderState_Set(kRSStencilEnable, on ? 1 : 0);
    RenderState_Set(kRSStencilFunc, function);
    RenderState_Set(kRSStencilRef, reference);
}

class DeferredClearTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestBackEnd;
        s_started = s_gl->Start(kWidth, kHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_gl->Error();
        RenderTarget_SetOrientation(kRenderTargetOrientationWindow);
        RenderState_Construct();
        RenderState_Set(kRSBlendEnable, 0);
        RenderState_ApplyAll();
        Matrix identity;
        Matrix_BuildIdentity(&identity);
        Gfx_SetMatrix(kMatrixWorld, &identity);
        Gfx_SetMatrix(kMatrixView, &identity);
        Gfx_SetMatrix(kMatrixProjection, &identity);
        ShaderProgram_Request(kShaderNoProgram);
        Gfx_SetViewportRect(0, 0, kWidth, kHeight);
        DeferredClear_Reset();
    }
    void TearDown() override { DeferredClear_Reset(); }

    // Depth 0.2 everywhere, written by a depth-tested draw.
    static void DepthToNear()
    {
        RenderState_Set(kRSZTestEnable, 1);
        RenderState_Set(kRSZFunc, kCmpAlways);
        DrawWhole(kNearZ, kBlue);
        RenderState_Set(kRSZFunc, g_RenderStateDefaults[kRSZFunc]);
        RenderState_Set(kRSZTestEnable, 0);
        VertexBatch_Flush();
    }

    static TestBackEnd* s_gl;
    static bool s_started;
};
TestBackEnd* DeferredClearTest::s_gl = nullptr;
bool DeferredClearTest::s_started = false;

TEST_F(DeferredClearTest, AWholeClearHoldsDepthAndStencilUntilADrawTestsDepth)
{
    DepthToNear();
    WholeClear(kBlack, 0);
    // The colour is cleared at once; depth and stencil wait.
    EXPECT_EQ(ReadPixel(1, 1), kBlack);
    EXPECT_TRUE(DeferredClear_IsHeld(0, nullptr));

    // Drawing without depth or stencil test leaves the clear held.
    DrawWhole(kMiddleZ, kGreen);
    EXPECT_TRUE(DeferredClear_IsHeld(0, nullptr));

    // A depth-tested draw behind the old depth passes: the clear to the far
    // plane was done just before it.
    RenderState_Set(kRSZTestEnable, 1);
    DrawWhole(kMiddleZ, kRed);
    EXPECT_EQ(ReadPixel(1, 1), kRed);
    EXPECT_EQ(ReadPixel(kWidth - 1, kHeight - 1), kRed);
    EXPECT_EQ(DeferredClear_HeldCount(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DeferredClearTest, TheHeldStencilValueIsTheOneTheStencilTestSees)
{
    struct Case
    {
        const char* name;
        uint32_t reference;
        uint32_t expected;
    };
    const Case cases[] = {{"equal to the cleared value", 3, kRed}, {"another value", 4, kBlack}};
    for (const Case& c : cases)
    {
        WholeClear(kBlack, 3);
        int32_t held = -1;
        ASSERT_TRUE(DeferredClear_IsHeld(0, &held)) << c.name;
        EXPECT_EQ(held, 3) << c.name;
        SetStencilTest(true, kCmpEqual, c.reference);
        DrawWhole(kMiddleZ, kRed);
        EXPECT_EQ(ReadPixel(2, 2), c.expected) << c.name;
        SetStencilTest(false, kCmpAlways, 0);
        VertexBatch_Flush();
    }
}

TEST_F(DeferredClearTest, AClearOfPartOfTheTargetFirstDoesTheHeldWholeClear)
{
    WholeClear(kBlack, 1);
    // The left half's stencil becomes 2; done in the other order, the held
    // whole clear would overwrite it with 1.
    Gfx_SetViewportRect(0, 0, kWidth / 2, kHeight);
    Gfx_Clear(kBlack, 2, kClearDepthStencil, 1.0f);
    EXPECT_EQ(DeferredClear_HeldCount(), 0);
    Gfx_SetViewportRect(0, 0, kWidth, kHeight);

    SetStencilTest(true, kCmpEqual, 1);
    DrawWhole(kMiddleZ, kRed);
    EXPECT_EQ(ReadPixel(1, 1), kBlack) << "left half: stencil 2";
    EXPECT_EQ(ReadPixel(kWidth - 2, 1), kRed) << "right half: stencil 1";
}

TEST_F(DeferredClearTest, TheHeldClearWritesThroughMasksThatAreOffAndPutsThemBack)
{
    DepthToNear();
    WholeClear(kBlack, 5);
    // Depth writes and stencil writes off while the test runs: the immediate
    // clear ignored these masks, so the held one does too.
    RenderState_Set(kRSZWriteEnable, 0);
    RenderState_Set(kRSStencilWriteMask, 0);
    RenderState_Set(kRSZTestEnable, 1);
    DrawWhole(kMiddleZ, kRed);
    EXPECT_EQ(ReadPixel(3, 3), kRed);
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(GetInt(GL_STENCIL_WRITEMASK), 0);
    EXPECT_EQ(GetInt(GL_STENCIL_CLEAR_VALUE), 5) << "the clear value is the last one the clear code set";
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

    RenderState_Set(kRSZTestEnable, 0);
    SetStencilTest(true, kCmpEqual, 5);
    DrawWhole(kMiddleZ, kGreen);
    EXPECT_EQ(ReadPixel(3, 3), kGreen) << "the stencil was cleared to 5 despite the write mask";
}

TEST_F(DeferredClearTest, EachFramebufferHoldsItsOwnClearAndDeletingOneForgetsIt)
{
    GPUTexture* target = GPUTexture_CreateEmpty(
        kWidth, kHeight, 0, kGPUTextureCreateRenderTarget | kGPUTextureCreateDepth, kGPUTextureFormatRGBA8);
    ASSERT_NE(target, nullptr);
    ASSERT_GT(target->framebuffer, 0);
    const auto framebuffer = static_cast<uint32_t>(target->framebuffer);

    WholeClear(kBlack, 0);
    RenderTarget_Push();
    RenderTarget_Bind(target->framebuffer, kWidth, kHeight);
    WholeClear(kBlack, 7);
    EXPECT_EQ(DeferredClear_HeldCount(), 2);

    // A depth-tested draw on the surface does only the surface's clear.
    RenderState_Set(kRSZTestEnable, 1);
    DrawWhole(kMiddleZ, kRed);
    EXPECT_FALSE(DeferredClear_IsHeld(framebuffer, nullptr));
    EXPECT_TRUE(DeferredClear_IsHeld(0, nullptr));
    RenderState_Set(kRSZTestEnable, 0);
    VertexBatch_Flush();

    WholeClear(kBlack, 7);
    EXPECT_TRUE(DeferredClear_IsHeld(framebuffer, nullptr));
    RenderTarget_Pop();
    GPUTexture_Destroy(target);
    EXPECT_FALSE(DeferredClear_IsHeld(framebuffer, nullptr));
    EXPECT_EQ(DeferredClear_HeldCount(), 1);
}

TEST_F(DeferredClearTest, WithEverySlotTakenAClearIsNotHeld)
{
    for (int i = 0; i < kDeferredClearSlots; ++i)
        EXPECT_TRUE(DeferredClear_Hold(static_cast<uint32_t>(100 + i), i));
    EXPECT_FALSE(DeferredClear_Hold(200, 0));
    // A framebuffer that holds one already takes the new value in its slot.
    EXPECT_TRUE(DeferredClear_Hold(100, 9));
    int32_t stencil = 0;
    ASSERT_TRUE(DeferredClear_IsHeld(100, &stencil));
    EXPECT_EQ(stencil, 9);
    EXPECT_EQ(DeferredClear_HeldCount(), kDeferredClearSlots);
    DeferredClear_Forget(101);
    EXPECT_TRUE(DeferredClear_Hold(200, 0));
}

} // namespace

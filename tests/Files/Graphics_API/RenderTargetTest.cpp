// The target stack and render-target framebuffers, on a real GL context.
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>

#include <memory>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "support/CapturingConsole.h"
#include "support/GLTestContext.h"

namespace
{

// The target differs from the window in size and is not square, so a stale window size or an
// exchange of width and height makes the checks fail.
constexpr int kWindowSize = 64;
constexpr int kTargetWidth = 32;
constexpr int kTargetHeight = 16;

// Ends a texture through GPUTexture_Destroy when its pointer leaves scope. unique_ptr does not
// call the deleter for null, so a creation that failed needs no special care.
struct TextureDeleter
{
    void operator()(GPUTexture* texture) const { GPUTexture_Destroy(texture); }
};
using TexturePtr = std::unique_ptr<GPUTexture, TextureDeleter>;

// Asks GL itself, so a test can compare the real binding with what the target stack has recorded.
// The result is signed to match the framebuffer field of GPUTexture.
int32_t BoundFramebuffer()
{
    GLint name = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

// 0xAABBGGRR of the pixel at (x, y) of whatever framebuffer is bound, rows
// in GL order.
uint32_t ReadBoundPixel(int x, int y)
{
    uint32_t pixel = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

// The texture name attached at `attachment` of the bound framebuffer (0 when
// none); looked up here, since the engine never asks.
void AttachedObjectName(GLenum attachment, GLint* name)
{
    auto query = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetFramebufferAttachmentParameteriv")));
    // ASSERT_NE needs a function that returns void, hence the output pointer. If it fires, only
    // this helper returns and the caller's value stays as it was.
    ASSERT_NE(query, nullptr);
    query(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, name);
}

// The scissor test would confine glClear to its rectangle, so it is turned off first. It stays off
// afterwards, and the clear colour stays changed.
void ClearBound(float r, float g, float b, float a)
{
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// One GL context serves the whole suite, while the target stack is set up and shut down around
// each test. Tests that bind framebuffers directly through g_GL put 0 back themselves, because the
// stack does not see those binds.
class RenderTargetTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGLContext();
        // The result is kept so that each SetUp can assert it and print the context's error.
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
        ASSERT_TRUE(g_GL.haveFramebuffers);
        GLState_Reset();
        glBindFramebuffer_Window();
        RenderTarget_Init();
        // This gives the window entry its size, which is what the size queries return again once
        // every pushed target has been popped.
        RenderTarget_SetSize(kWindowSize, kWindowSize);
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion can leave targets pushed. The loop goes by depth
        // and not by the result of RenderTarget_Pop, which is true at the window as well and would
        // never end it.
        while (RenderTarget_GetDepth() > 0)
            RenderTarget_Pop();
        RenderTarget_Shutdown();
        // glGetError hands out one recorded error at a time, so it is called until none is left.
        // Otherwise the next test would meet errors from this one.
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }

    static void glBindFramebuffer_Window() { g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0); }

    // The returned pointer owns the texture. A local one in a test destroys it when the test body
    // ends, which is before TearDown runs.
    static TexturePtr MakeTarget(uint32_t flags = kGPUTextureCreateRenderTarget)
    {
        return TexturePtr(GPUTexture_CreateEmpty(kTargetWidth, kTargetHeight, 0, flags, kGPUTextureFormatRGBA8));
    }

    static TestGLContext* s_gl;
    static bool s_started;
};

TestGLContext* RenderTargetTest::s_gl = nullptr;
bool RenderTargetTest::s_started = false;

TEST_F(RenderTargetTest, InitialisedStackIsTheWindow)
{
    // Depth counts the pushed entries, so the window alone is depth 0. Its framebuffer is 0, the
    // name GL gives to the default framebuffer.
    EXPECT_EQ(RenderTarget_GetDepth(), 0);
    EXPECT_EQ(RenderTarget_GetCurrentFramebuffer(), 0);
    EXPECT_EQ(RenderTarget_GetOrientation(), kRenderTargetOrientationWindow);
    EXPECT_EQ(RenderTarget_GetTop().framebuffer, 0);
    EXPECT_GE(RenderTarget_GetAttachmentLimit(), 1);
    EXPECT_LE(RenderTarget_GetAttachmentLimit(), kRenderTargetMaxColourAttachments);
}

TEST_F(RenderTargetTest, RenderTargetTextureGetsACompleteFramebuffer)
{
    TexturePtr texture = MakeTarget();
    ASSERT_NE(texture, nullptr);
    ASSERT_GT(texture->framebuffer, 0);
    // No depth buffer was asked for, and the record says so with the none name rather than with 0.
    EXPECT_EQ(texture->depthBuffer, kGPUTextureNoName);
    // Making the framebuffer leaves the previous one bound.
    EXPECT_EQ(BoundFramebuffer(), 0);

    // Completeness and pixels are read from whatever is bound, so the texture's framebuffer has to
    // be bound for the checks below and unbound after them.
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(texture->framebuffer));
    EXPECT_EQ(g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // A new target starts transparent black.
    EXPECT_EQ(ReadBoundPixel(0, 0), 0u);
    EXPECT_EQ(ReadBoundPixel(kTargetWidth - 1, kTargetHeight - 1), 0u);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(RenderTargetTest, DepthFlagGivesOnePackedDepthStencilBuffer)
{
    ASSERT_TRUE(g_GLCaps.packedDepthStencil);
    TexturePtr texture = MakeTarget(kGPUTextureCreateRenderTarget | kGPUTextureCreateDepth);
    ASSERT_NE(texture, nullptr);
    // This passes when either of the two flags is set. The bit counts below are what show that
    // both depth and stencil exist.
    EXPECT_NE(texture->flags & (kGPUTextureFlagDepth | kGPUTextureFlagStencil), 0u);
    EXPECT_GT(texture->depthBuffer, 0);
    // A single renderbuffer holds depth and stencil, and its name is kept in depthBuffer only.
    EXPECT_EQ(texture->stencilBuffer, kGPUTextureNoName);

    g_GL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(texture->framebuffer));
    EXPECT_EQ(g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint depthBits = 0;
    GLint stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // 24 bits of depth and 8 of stencil fill one packed 32 bit value.
    EXPECT_EQ(depthBits, 24);
    EXPECT_EQ(stencilBits, 8);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A new target's stencil starts at 0 whatever stencil value a clear set
// before it was made.
TEST_F(RenderTargetTest, ANewTargetStartsWithStencilZeroAfterAnyEarlierClear)
{
    // The stencil clear value is global GL state. If creating the target cleared with whatever
    // value was current, the new stencil would read 5.
    glClearStencil(5);
    TexturePtr texture = MakeTarget(kGPUTextureCreateRenderTarget | kGPUTextureCreateDepth);
    ASSERT_NE(texture, nullptr);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(texture->framebuffer));
    // Neither 0 nor 5, so a read that stored nothing cannot pass for either value.
    GLubyte stencil = 0xEE;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(1, 1, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(stencil, 0);
    float depth = 0.0f;
    glReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // 1.0 is the far end of the depth range, so under the usual less-than test the first drawing
    // at a pixel is not hidden by old depth.
    EXPECT_FLOAT_EQ(depth, 1.0f);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Back to GL's default, because the context is shared with the tests that follow.
    glClearStencil(0);
}

TEST_F(RenderTargetTest, PushSetAndPopRestoreEachPreviousTarget)
{
    TexturePtr first = MakeTarget();
    TexturePtr second = MakeTarget();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // RenderTarget_Push adds an entry and RenderTarget_SetColourTarget then changes only that top
    // entry. Setting a target without pushing first would replace the one that should come back.
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourTarget(0, first.get()));
    EXPECT_EQ(RenderTarget_GetDepth(), 1);
    // The binding in GL and the one recorded by the stack are checked separately, since either
    // could be wrong alone.
    EXPECT_EQ(BoundFramebuffer(), first->framebuffer);
    EXPECT_EQ(RenderTarget_GetCurrentFramebuffer(), first->framebuffer);
    EXPECT_EQ(RenderTarget_GetOrientation(), kRenderTargetOrientationTexture);
    EXPECT_EQ(RenderTarget_GetWidth(), first->width);
    EXPECT_EQ(RenderTarget_GetHeight(), first->height);

    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourTarget(0, second.get()));
    EXPECT_EQ(BoundFramebuffer(), second->framebuffer);

    EXPECT_TRUE(RenderTarget_Pop());
    EXPECT_EQ(RenderTarget_GetDepth(), 1);
    // The pop has to bind the earlier framebuffer in GL again and not only lower the depth.
    EXPECT_EQ(BoundFramebuffer(), first->framebuffer);
    EXPECT_EQ(RenderTarget_GetCurrentFramebuffer(), first->framebuffer);
    EXPECT_EQ(RenderTarget_GetOrientation(), kRenderTargetOrientationTexture);

    EXPECT_TRUE(RenderTarget_Pop());
    EXPECT_EQ(RenderTarget_GetDepth(), 0);
    EXPECT_EQ(BoundFramebuffer(), 0);
    EXPECT_EQ(RenderTarget_GetOrientation(), kRenderTargetOrientationWindow);
    EXPECT_EQ(RenderTarget_GetWidth(), kWindowSize);
    EXPECT_EQ(RenderTarget_GetHeight(), kWindowSize);
}

// A resized window makes its screen again; the window entry must take the
// new size, or a clear of the whole window is taken for a clear of part of it.
TEST_F(RenderTargetTest, TheWindowEntryTakesTheSizeOfANewScreen)
{
    // The screen target is shared by the whole process, so its size is noted here and put back at
    // the end of the test.
    const int savedWidth = Gfx_GetDefaultTargetWidth();
    const int savedHeight = Gfx_GetDefaultTargetHeight();
    ASSERT_TRUE(ScreenTarget_Create(40, 20));
    EXPECT_EQ(RenderTarget_GetWidth(), 40);
    EXPECT_EQ(RenderTarget_GetHeight(), 20);

    // With a texture as the target its size stays; the window's comes back
    // with the pop.
    TexturePtr target = MakeTarget();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourTarget(0, target.get()));
    // The window entry lies below the texture's entry here. Its new size is stored there and must
    // not touch the size of the current target.
    RenderTarget_SetWindowSize(48, 24);
    EXPECT_EQ(RenderTarget_GetWidth(), target->width);
    EXPECT_EQ(RenderTarget_GetHeight(), target->height);
    EXPECT_TRUE(RenderTarget_Pop());
    EXPECT_EQ(RenderTarget_GetWidth(), 48);
    EXPECT_EQ(RenderTarget_GetHeight(), 24);

    // Before the stack is initialised nothing is taken.
    RenderTarget_Shutdown();
    // A size given while there is no stack must not be remembered, so the width after the next
    // RenderTarget_Init cannot be 8.
    RenderTarget_SetWindowSize(8, 8);
    RenderTarget_Init();
    EXPECT_NE(RenderTarget_GetWidth(), 8);

    // A saved size that is not positive means that there was no screen target before, so the one
    // made here is destroyed instead of resized.
    if (savedWidth > 0 && savedHeight > 0)
        ScreenTarget_Create(savedWidth, savedHeight);
    else
        ScreenTarget_Destroy();
}

TEST_F(RenderTargetTest, DrawingGoesToTheTargetAndTheWindowKeepsItsPixels)
{
    ClearBound(0.0f, 0.0f, 1.0f, 1.0f); // the window blue
    TexturePtr texture = MakeTarget();
    ASSERT_NE(texture, nullptr);

    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourTarget(0, texture.get()));
    ClearBound(1.0f, 0.0f, 0.0f, 1.0f);
    // Opaque red: the bytes are FF 00 00 FF in memory, and red is the lowest one.
    EXPECT_EQ(ReadBoundPixel(3, 5), 0xFF0000FFu);
    RenderTarget_Pop();

    // Opaque blue, the colour from before the push. The pixel (3, 5) lies inside both the window
    // and the target, so a clear that went to the wrong one would show.
    EXPECT_EQ(s_gl->ReadPixel(3, 5), 0xFFFF0000u);
    // The texture kept what was drawn into it.
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(texture->framebuffer));
    EXPECT_EQ(ReadBoundPixel(kTargetWidth - 1, 0), 0xFF0000FFu);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(RenderTargetTest, PushFailsBeyondTheDeepestEntry)
{
    // kRenderTargetMaxDepth counts pushes and leaves out the window entry. The push that fails
    // must leave the depth alone, so that pushes and pops still match.
    for (int i = 0; i < kRenderTargetMaxDepth; ++i)
        ASSERT_TRUE(RenderTarget_Push()) << i;
    EXPECT_FALSE(RenderTarget_Push());
    EXPECT_EQ(RenderTarget_GetDepth(), kRenderTargetMaxDepth);
}

TEST_F(RenderTargetTest, PopAtTheWindowBindsTheDefaultFramebufferAndStaysAtDepthZero)
{
    TexturePtr texture = MakeTarget();
    // Binds past the stack, which still believes that the window is current. The pop therefore has
    // to bind framebuffer 0 in any case and not skip the call because its record already says 0.
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(texture->framebuffer));
    EXPECT_TRUE(RenderTarget_Pop());
    EXPECT_EQ(RenderTarget_GetDepth(), 0);
    EXPECT_EQ(BoundFramebuffer(), 0);
    EXPECT_EQ(RenderTarget_GetOrientation(), kRenderTargetOrientationWindow);
}

TEST_F(RenderTargetTest, ColourSlotOutsideTheAttachmentLimitIsRefused)
{
    TexturePtr texture = MakeTarget();
    // Valid slots run from 0 to the limit - 1, so these two are the nearest values outside on
    // either side.
    EXPECT_FALSE(RenderTarget_SetColourTarget(-1, texture.get()));
    EXPECT_FALSE(RenderTarget_SetColourTarget(RenderTarget_GetAttachmentLimit(), texture.get()));
}

TEST_F(RenderTargetTest, ExtraColourTargetOnTheWindowDoesNothing)
{
    // Slot 2 exists only from a limit of 3 on. Below that the call would be refused as out of
    // range and the window case would not be reached.
    if (RenderTarget_GetAttachmentLimit() < 3)
        GTEST_SKIP() << "fewer than three colour attachments";
    TexturePtr texture = MakeTarget();
    // The call reports success although the window takes no extra targets. Both the stack entry
    // and the texture's bound state must stay untouched.
    EXPECT_TRUE(RenderTarget_SetColourTarget(2, texture.get()));
    for (int i = 0; i < kRenderTargetExtraTargets; ++i)
        EXPECT_EQ(RenderTarget_GetTop().extraTextures[i], 0);
    EXPECT_FALSE(RenderTarget_IsTextureBound(texture.get()));
}

TEST_F(RenderTargetTest, ExtraColourTargetIsAttachedDrawnAndDetachedOnPop)
{
    if (RenderTarget_GetAttachmentLimit() < 2)
        GTEST_SKIP() << "one colour attachment only";
    TexturePtr main = MakeTarget();
    TexturePtr extra = MakeTarget();
    TexturePtr other = MakeTarget();

    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourTarget(0, main.get()));
    ASSERT_TRUE(RenderTarget_SetColourTarget(1, extra.get()));
    // Slot 0 is the main target and is not part of this array, so slot n is found at index n - 1.
    EXPECT_EQ(RenderTarget_GetTop().extraTextures[0], extra->glTexture);
    GLint drawBuffer1 = 0;
    glGetIntegerv(GL_DRAW_BUFFER1, &drawBuffer1);
    EXPECT_EQ(drawBuffer1, GL_COLOR_ATTACHMENT1);

    // Both are part of the target now and must not be sampled; others may.
    EXPECT_TRUE(RenderTarget_IsTextureBound(main.get()));
    EXPECT_TRUE(RenderTarget_IsTextureBound(extra.get()));
    EXPECT_FALSE(RenderTarget_IsTextureBound(other.get()));

    // A clear reaches every draw buffer.
    ClearBound(0.0f, 1.0f, 0.0f, 1.0f);
    RenderTarget_Pop();
    EXPECT_FALSE(RenderTarget_IsTextureBound(extra.get()));

    // The extra texture has a framebuffer of its own, through which its pixels are read after it
    // has been detached from the main one.
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(extra->framebuffer));
    EXPECT_EQ(ReadBoundPixel(1, 1), 0xFF00FF00u);
    // The main target's framebuffer no longer holds the extra texture.
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(main->framebuffer));
    // Starts at -1 so that the expected 0 has to come from GL's answer.
    GLint attached = -1;
    AttachedObjectName(GL_COLOR_ATTACHMENT1, &attached);
    EXPECT_EQ(attached, 0);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(RenderTargetTest, BindingTheNoneNameReportsWhereItHappened)
{
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    // The capturing console is in place only around this call, so later messages go to the usual
    // one again.
    RenderTarget_BindFramebuffer(kRenderTargetNoFramebuffer);
    g_pConsole = saved;
    while (glGetError() != GL_NO_ERROR)
    {
    }
    EXPECT_EQ(console.text.rfind("File: ", 0), 0u) << console.text;
    // The report names this test's source file, so it gives the place of the call and not a place
    // inside the render target code.
    EXPECT_NE(console.text.find("RenderTargetTest.cpp\n, Line: "), std::string::npos) << console.text;
    // Leaves the window bound for whatever follows.
    RenderTarget_BindFramebuffer(0);
}

TEST_F(RenderTargetTest, IncompleteFramebufferIsReportedWithItsStatus)
{
    // A texture record whose colour attachment is no texture at all.
    GPUTexture record = {};
    record.glTexture = 0;
    record.framebuffer = kGPUTextureNoName;
    record.depthBuffer = kGPUTextureNoName;
    record.stencilBuffer = kGPUTextureNoName;
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    GPUTexture_CreateFramebuffer(&record, kTargetWidth, kTargetHeight);
    g_pConsole = saved;
    // 36055 is 0x8CD7, GL's status for a framebuffer with no attachment at all, which is what a
    // texture name of 0 leads to.
    EXPECT_EQ(console.text, "CreateTexture(): Ooops frame buffer Kaput(1) 0x8cd7 (36055)\n");
    // The previous binding comes back even when the new framebuffer turns out incomplete.
    EXPECT_EQ(BoundFramebuffer(), 0);
    // The record is a local variable that no deleter looks after, so the framebuffer made for it
    // is deleted by hand.
    GLuint name = static_cast<GLuint>(record.framebuffer);
    g_GL.DeleteFramebuffers(1, &name);
}

} // namespace

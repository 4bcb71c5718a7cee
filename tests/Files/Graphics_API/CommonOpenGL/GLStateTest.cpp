// Render-state values reaching GL, the applied copies, sampler states, the
// viewport, capability detection and the pixel transfers, under a real GL
// context.
#include "Files/Graphics_API/CommonOpenGL/GLState.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/GraphicsTestContext.h"

namespace
{

// The window is wider than it is high, so mixing up the axes changes a result. Expected GL y
// values below come from kHeight: a rectangle at y = 6 that is 10 high starts at 48 - 6 - 10 = 32
// in GL.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// On a little-endian machine the RGBA bytes FF 00 00 FF read as the word 0xFF0000FF, so a texel
// copied out of a pixel block compares directly with these constants.
constexpr uint32_t kRed = 0xFF0000FF; // 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;
// Alpha is zero too, so this differs from opaque black. It is the value expected where nothing was
// drawn on a new surface.
constexpr uint32_t kClear = 0x00000000;

// Only for names that yield a single value: GL_VIEWPORT, for example, would write four integers
// over this one variable. GL turns booleans into 0 or 1, so switches such as GL_DEPTH_WRITEMASK
// can be read here as well.
GLint GetInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// w is the row length of the block in texels, with no padding between rows, and nothing is checked
// against the block's size. With w = 4, texel (3, 2) starts at byte (2 * 4 + 3) * 4 = 44.
uint32_t Texel(const uint8_t* block, int w, int x, int y)
{
    uint32_t value = 0;
    std::memcpy(&value, block + (static_cast<size_t>(y) * w + x) * 4, sizeof(value));
    return value;
}

// Fills a GL rectangle (GL coordinates, bottom-left origin) of the bound
// framebuffer with a colour 0xAABBGGRR.
void FillGL(int x, int y, int w, int h, uint32_t colour)
{
    // glClear is limited by the scissor box, which is how a clear can fill just a part of the
    // framebuffer. The test switch, the box and the clear colour all stay changed after the
    // return.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    // Red sits in the lowest byte, so kRed gives (1, 0, 0, 1). Dividing by 255 maps the channel
    // values 0 and 255 exactly to 0.0 and 1.0.
    glClearColor((colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f,
                 ((colour >> 24) & 0xFF) / 255.0f);
    // The clear also obeys the colour write mask, so it needs all four channels open, as the
    // defaults applied in SetUp leave them.
    glClear(GL_COLOR_BUFFER_BIT);
}

// The pixel readers hand over blocks that must go back through ZK_FREE. Without this deleter
// unique_ptr would use delete on them.
struct BlockDeleter
{
    void operator()(uint8_t* block) const { ZK_FREE(block); }
};
using Block = std::unique_ptr<uint8_t, BlockDeleter>;

// One context and one started back end for the whole file; every case starts
// from the default render state applied in full and the window as target.
class GLStateTest : public ::testing::Test
{
  protected:
    // GoogleTest calls this once per suite, and TexturePixelsTest inherits it, so it runs again
    // for that suite. The static members are shared by both, one suite after the other.
    static void SetUpTestSuite()
    {
        s_gl = new TestBackEnd;
        // The result is only stored here, and SetUp asserts it, so a failed start is reported by
        // each test together with the error text.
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
        // The orientation has to be set before the two steps below that use it: it decides the
        // front face when the cull mode is applied and the y of the viewport.
        RenderTarget_SetOrientation(kRenderTargetOrientationWindow);
        RenderState_Construct();
        // Everything is sent, changed or not. Several tests alter GL directly, and an apply of
        // pending states alone would leave those alterations in place for the next test.
        RenderState_ApplyAll();
        Gfx_SetViewportRect(0, 0, kWidth, kHeight);
    }
    // The scale is a global that one test raises to 2. Resetting it here also covers a test that
    // stops at a failed ASSERT before its own reset.
    void TearDown() override { g_TextureScale = 1; }

    static TestBackEnd* s_gl;
    static bool s_started;
};
TestBackEnd* GLStateTest::s_gl = nullptr;
bool GLStateTest::s_started = false;

// Checks GL itself through queries and then a few fields of g_GLApplied, the back end's own copy.
// A summary of 0 means that no state is waiting to be applied.
TEST_F(GLStateTest, ApplyingTheDefaultsSetsTheGLState)
{
    EXPECT_EQ(g_RenderState.summary, 0u);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // GL keeps the depth function even while the depth test is off, so it can be checked here
    // although nothing uses it yet.
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_ALWAYS);
    EXPECT_EQ(GetInt(GL_STENCIL_FAIL), GL_KEEP);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    EXPECT_EQ(g_GLApplied.blendSrc, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(g_GLApplied.alphaRef, 0u);
    EXPECT_EQ(g_GLApplied.fogEnd, 1.0f);
    // GL holds an error until it is asked for, so this also covers the calls made in SetUp.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateTest, ValuesMapThroughTheirTablesAndOutsideValuesTakeTheLastColumn)
{
    struct Case
    {
        int id;
        uint32_t value;
        GLenum query;
        GLint expected;
    };
    // The rows run in order on the same state with no reset between them. Values without a column
    // of their own fall back per table: 12 and 99 give GL_ZERO for blending, 9 gives GL_ALWAYS for
    // the depth function and GL_KEEP for a stencil operation.
    const Case cases[] = {
        {kRSSrcBlend, 0, GL_BLEND_SRC_RGB, GL_ZERO},
        {kRSSrcBlend, 12, GL_BLEND_SRC_RGB, GL_ZERO},
        {kRSSrcBlend, 11, GL_BLEND_SRC_RGB, GL_SRC_ALPHA_SATURATE},
        {kRSDestBlend, 10, GL_BLEND_DST_RGB, GL_ONE_MINUS_DST_COLOR},
        {kRSSrcBlendAlpha, 3, GL_BLEND_SRC_ALPHA, GL_SRC_ALPHA},
        {kRSDestBlendAlpha, 10, GL_BLEND_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA},
        {kRSDestBlendAlpha, 99, GL_BLEND_DST_ALPHA, GL_ZERO},
        {kRSZFunc, 0, GL_DEPTH_FUNC, GL_ALWAYS},
        {kRSZFunc, 2, GL_DEPTH_FUNC, GL_LESS},
        {kRSZFunc, 9, GL_DEPTH_FUNC, GL_ALWAYS},
        {kRSStencilFail, 9, GL_STENCIL_FAIL, GL_KEEP},
        {kRSStencilFail, 3, GL_STENCIL_FAIL, GL_REPLACE},
        {kRSStencilZFail, 6, GL_STENCIL_PASS_DEPTH_FAIL, GL_INVERT},
        {kRSStencilPass, 7, GL_STENCIL_PASS_DEPTH_PASS, GL_INCR},
        {kRSStencilFunc, 3, GL_STENCIL_FUNC, GL_EQUAL},
        {kRSStencilRef, 7, GL_STENCIL_REF, 7},
        {kRSStencilReadMask, 0xF0, GL_STENCIL_VALUE_MASK, 0xF0},
        {kRSStencilWriteMask, 0x0F, GL_STENCIL_WRITEMASK, 0x0F},
    };
    for (const Case& c : cases)
    {
        RenderState_Set(c.id, c.value);
        // Applied row by row, because several rows set the same state. Applied together, the last
        // value of each would hide the ones before it.
        RenderState_ApplyPending();
        EXPECT_EQ(GetInt(c.query), c.expected) << "state " << c.id << " value " << c.value;
    }
    // The stencil function keeps the reference and mask set before it.
    EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_EQUAL);
    // GL takes the stencil function, reference and read mask in one call, so changing one means
    // passing the other two on. The read mask row ran after the reference row, and the 7 must have
    // survived it.
    EXPECT_EQ(GetInt(GL_STENCIL_REF), 7);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateTest, SwitchesAndColourMaskReachGL)
{
    RenderState_Set(kRSZTestEnable, 1);
    RenderState_Set(kRSZWriteEnable, 0);
    RenderState_Set(kRSBlendEnable, 0);
    RenderState_Set(kRSStencilEnable, 1);
    // Bit n opens channel n in GL's order red, green, blue, alpha. 0x5 is 0101 in binary, so bits
    // 1 and 3 are clear and green and alpha stay closed.
    RenderState_Set(kRSColourWriteEnable, 0x5); // red and blue
    RenderState_ApplyPending();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0]);
    EXPECT_FALSE(mask[1]);
    EXPECT_TRUE(mask[2]);
    EXPECT_FALSE(mask[3]);
    EXPECT_EQ(g_GLApplied.colourMask, 0x5u);
    EXPECT_EQ(g_GLApplied.depthTest, 1);
}

// Culling is sent only where GL does not hold it: a value planted in GL
// behind the render state's back survives every apply of an unchanged cull
// mode, a changed front face or switch is sent, and re-applying everything
// sends it all again.
TEST_F(GLStateTest, CullingIsSentOnlyWhenItChangesOrEverythingIsApplied)
{
    RenderState_Set(kRSCullMode, 1);
    RenderState_ApplyPending();
    // These are ASSERTs because the steps below only mean something if culling really is on with
    // this front face.
    ASSERT_TRUE(glIsEnabled(GL_CULL_FACE));
    ASSERT_EQ(GetInt(GL_FRONT_FACE), GL_CCW);

    glDisable(GL_CULL_FACE);
    // Passing the value that is already applied gets past the check for pending states, so only
    // the record of what GL was last sent can hold the call back.
    RenderState_ApplyOne(kRSCullMode, g_GLApplied.cullMode);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "an unchanged switch is not sent again";
    RenderTarget_SetOrientation(kRenderTargetOrientationTexture);
    // Mode 1 needs GL_CW for a texture target where the window needed GL_CCW. The front face
    // therefore differs and is sent, while the switch is compared on its own and stays as planted.
    RenderState_ApplyOne(kRSCullMode, g_GLApplied.cullMode);
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW) << "a changed front face is sent";
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    // The orientation is still that of a texture, which is why the front face stays GL_CW after
    // everything is sent.
    RenderState_ApplyAll();
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "applying everything sends everything";
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);

    RenderState_Set(kRSCullMode, 0);
    RenderState_ApplyPending();
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "a changed switch is sent";
    // The plant is now the other way round: GL culls while the render state holds culling as off.
    glEnable(GL_CULL_FACE);
    RenderState_ApplyOne(kRSCullMode, 0);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "culling already off is not switched off again";
    GLState_ForgetSent();
    // The same call did nothing three lines earlier. With the record of sent values dropped, it
    // can no longer assume GL already agrees.
    RenderState_ApplyOne(kRSCullMode, 0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "after forgetting, the next apply sends";
    RenderTarget_SetOrientation(kRenderTargetOrientationWindow);
}

// The viewport and scissor rectangle is sent only when it differs from the
// one GL was last sent: a rectangle planted in GL behind the back survives
// setting the same one again; a different rectangle, the same one in
// another orientation, restoring it and applying everything send it.
TEST_F(GLStateTest, TheViewportIsSentOnlyWhenItChangesOrIsRestored)
{
    // Returning the box as a vector lets a single EXPECT_EQ compare all four numbers and print
    // them when they differ.
    const auto viewport = []
    {
        std::vector<GLint> box(4);
        glGetIntegerv(GL_VIEWPORT, box.data());
        return box;
    };
    const auto scissor = []
    {
        std::vector<GLint> box(4);
        glGetIntegerv(GL_SCISSOR_BOX, box.data());
        return box;
    };
    // These numbers match none of the rectangles set below, so finding them afterwards proves that
    // nothing was sent.
    const std::vector<GLint> planted = {1, 2, 3, 4};
    // Writes straight to GL, so the back end's record of the last rectangle it sent is not
    // updated.
    const auto plant = [&]
    {
        glViewport(planted[0], planted[1], planted[2], planted[3]);
        glScissor(planted[0], planted[1], planted[2], planted[3]);
    };
    // Window orientation: y counts from the top, GL's from the bottom.
    Gfx_SetViewportRect(4, 6, 20, 10);
    ASSERT_EQ(viewport(), (std::vector<GLint>{4, kHeight - 16, 20, 10}));

    struct Case
    {
        const char* name;
        std::function<void()> act;
        std::vector<GLint> expected;
    };
    // The order matters, as each row starts from the rectangle left by the one before. Row two
    // makes the height 11, giving y = 48 - 6 - 11 = 31. Row three keeps y = 6 for a texture
    // target, and row four brings the stored rectangle back to 31 for the window.
    const Case cases[] = {
        {"the same rectangle again", [] { Gfx_SetViewportRect(4, 6, 20, 10); }, planted},
        {"another rectangle", [] { Gfx_SetViewportRect(4, 6, 20, 11); }, {4, kHeight - 17, 20, 11}},
        {"the same rectangle in texture orientation",
         []
         {
             RenderTarget_SetOrientation(kRenderTargetOrientationTexture);
             Gfx_SetViewportRect(4, 6, 20, 11);
             // Turning the orientation back must not send anything by itself, since the row still
             // expects y = 6 in GL.
             RenderTarget_SetOrientation(kRenderTargetOrientationWindow);
         },
         {4, 6, 20, 11}},
        {"restored", [] { Gfx_RestoreViewportRect(); }, {4, kHeight - 17, 20, 11}},
        {"everything applied",
         []
         {
             // The rectangle set next equals the one last sent. It gets through only because
             // applying everything also drops the viewport's record.
             RenderState_ApplyAll();
             Gfx_SetViewportRect(4, 6, 20, 11);
         },
         {4, kHeight - 17, 20, 11}},
    };
    for (const Case& c : cases)
    {
        // Planted anew for every row, because a row that sends its rectangle overwrites the plant.
        plant();
        c.act();
        EXPECT_EQ(viewport(), c.expected) << c.name;
        EXPECT_EQ(scissor(), c.expected) << c.name;
    }
}

// The front face depends on mode and target together: mode 1 is GL_CCW for the window and GL_CW
// for a texture, and mode 2 is the reverse. Mode 0 switches culling off.
TEST_F(GLStateTest, CullModeFrontFaceFollowsTheTargetOrientation)
{
    RenderState_Set(kRSCullMode, 1);
    RenderState_ApplyPending();
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CCW);

    // A surface as target: the same value culls the other GL winding.
    RenderTarget_SetOrientation(kRenderTargetOrientationTexture);
    RenderState_ApplyOne(kRSCullMode, g_GLApplied.cullMode);
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
    RenderState_Set(kRSCullMode, 2);
    RenderState_ApplyPending();
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CCW);

    RenderTarget_SetOrientation(kRenderTargetOrientationWindow);
    // The mode is still 2, so nothing is pending and it has to be applied by hand for the new
    // orientation to take effect.
    RenderState_ApplyOne(kRSCullMode, g_GLApplied.cullMode);
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
    RenderState_Set(kRSCullMode, 0);
    RenderState_ApplyPending();
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(g_GLApplied.cullMode, 0u);
}

TEST_F(GLStateTest, AFlushAppliesOnlyTheStatesThatChanged)
{
    // GL is changed behind the render state's back: a state that is not
    // re-sent keeps the change.
    glDisable(GL_BLEND);
    // The default is GL_LEQUAL, so GL_NEVER surviving the flush shows that the depth function was
    // not sent again.
    glDepthFunc(GL_NEVER);
    RenderState_Set(kRSBlendEnable, 0);
    RenderState_Set(kRSBlendEnable, 1); // back to the applied value
    // One real change, so the flush has something to apply while the other states must be left
    // alone. 0x7 opens red, green and blue and closes alpha.
    RenderState_Set(kRSColourWriteEnable, 0x7);
    VertexBatch_Flush();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_NEVER);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2]);
    EXPECT_FALSE(mask[3]);
    EXPECT_EQ(g_RenderState.summary, 0u);

    RenderState_Set(kRSZTestEnable, 1);
    EXPECT_NE(g_RenderState.summary, 0u);
    // No vertices are reserved in this test: the flush applies pending states on its own account.
    VertexBatch_Flush();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(g_RenderState.summary, 0u);
    EXPECT_EQ(g_RenderState.appliedStates[kRSZTestEnable], 1u);

    // A full re-application sends everything again.
    RenderState_ApplyAll();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
}

TEST_F(GLStateTest, ResetAndApplyRequestsBlendingAndTheInterpolationFilterThenAppliesEverything)
{
    // The back end was started without pixel interpolation: point filtering.
    ASSERT_FALSE(Gfx_GetPixelInterpolation());
    // Blending is switched off and applied first, so finding it on afterwards shows that the reset
    // itself asked for it.
    RenderState_Set(kRSBlendEnable, 0);
    RenderState_ApplyPending();
    glDepthFunc(GL_NEVER); // changed behind the render state's back
    RenderState_ResetIfReady();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(g_RenderState.summary, 0u);
    // The filter is checked in both places it is kept, the render state's applied value and the
    // back end's g_GLSamplers, for every stage.
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
    {
        EXPECT_EQ(RenderState_GetAppliedSampler(stage, kSSMagFilter), kFilterPoint) << stage;
        EXPECT_EQ(RenderState_GetAppliedSampler(stage, kSSMinFilter), kFilterPoint) << stage;
        EXPECT_EQ(g_GLSamplers.magFilter[stage], kFilterPoint) << stage;
    }
}

// These values are checked only in g_GLApplied and not through a GL query, as they are meant for
// the shaders.
TEST_F(GLStateTest, ShaderSideStatesAreCopied)
{
    RenderState_Set(kRSAlphaTestEnable, 1);
    RenderState_Set(kRSAlphaRef, 200);
    RenderState_Set(kRSLighting, 1);
    RenderState_SetFog(true, 0x00FF8000, 5.0f, 50.0f); // blue 0xFF, green 0x80
    RenderState_ApplyPending();
    EXPECT_EQ(g_GLApplied.alphaTest, 1);
    EXPECT_EQ(g_GLApplied.alphaRef, 200u);
    EXPECT_EQ(g_GLApplied.lighting, 1);
    EXPECT_EQ(g_GLApplied.fog, 1);
    EXPECT_EQ(g_GLApplied.fogStart, 5.0f);
    EXPECT_EQ(g_GLApplied.fogEnd, 50.0f);
    // The colour 0x00FF8000 splits into red 0x00, green 0x80 = 128 and blue 0xFF. Its top byte is
    // 0, yet the fourth component must come out as 1.
    EXPECT_EQ(g_GLApplied.fogColour[0], 0.0f);
    EXPECT_FLOAT_EQ(g_GLApplied.fogColour[1], 128.0f / 255.0f);
    EXPECT_EQ(g_GLApplied.fogColour[2], 1.0f);
    EXPECT_EQ(g_GLApplied.fogColour[3], 1.0f);
}

TEST_F(GLStateTest, SamplerStatesAreStoredPerStageAndAdvanceTheGeneration)
{
    // The counter is global and keeps growing over the tests, so only the difference counts. Four
    // sampler states are set below and each one must move it by one.
    const uint32_t before = g_SamplerGeneration;
    // Sampler values are 32-bit words, so a float level travels as its bit pattern and has to come
    // out as 2.5 again.
    RenderState_SetSampler(3, kSSMinMip, RenderState_FloatBits(2.5f));
    RenderState_SetSampler(3, kSSMaxAniso, 4);
    RenderState_SetSampler(3, kSSMipEnable, 0);
    RenderState_SetSampler(6, kSSAddressU, kAddressRepeat);
    RenderState_ApplyPending();
    EXPECT_EQ(g_GLSamplers.minLod[3], 2.5f);
    EXPECT_EQ(g_GLSamplers.maxAniso[3], 4u);
    EXPECT_EQ(g_GLSamplers.wrapU[6], kAddressRepeat);
    // Stage 3 must still clamp, as the repeat was set on stage 6 alone.
    EXPECT_EQ(g_GLSamplers.wrapU[3], kAddressClamp);
    EXPECT_EQ(g_SamplerGeneration - before, 4u);
    EXPECT_EQ(RenderState_GetAppliedSampler(3, kSSMipEnable), 0u);
    EXPECT_EQ(g_RenderState.summary, 0u);
}

TEST_F(GLStateTest, ViewportIsTurnedWhileTheWindowIsTheTarget)
{
    Gfx_SetViewportRect(10, 5, 20, 15);
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[1], kHeight - 5 - 15);
    EXPECT_EQ(box[2], 20);
    EXPECT_EQ(box[3], 15);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[1], kHeight - 5 - 15);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // The stored rectangle keeps the caller's y of 5 and not the turned 48 - 5 - 15 = 28. That is
    // why restoring it below can work out the GL rectangle anew for the orientation then in force.
    EXPECT_EQ(g_GfxViewport.y, 5);

    RenderTarget_SetOrientation(kRenderTargetOrientationTexture);
    Gfx_SetViewportRect(10, 5, 20, 15);
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[1], 5);
    RenderTarget_SetOrientation(kRenderTargetOrientationWindow);
    Gfx_RestoreViewportRect();
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[1], kHeight - 5 - 15);
}

TEST_F(GLStateTest, CapabilityDetectionReadsTheDesktopDriver)
{
    CapturingConsole console;
    // The console is a local object, so the global pointer is put back right after the call,
    // before any check and before the object goes away.
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    Gfx_DetectCapabilities();
    g_pConsole = saved;
    EXPECT_NE(console.text.find("OpenGL: version string "), std::string::npos);
    EXPECT_NE(console.text.find("OpenGL: vendor string "), std::string::npos);
    EXPECT_NE(console.text.find("OpenGL GLSL: version string "), std::string::npos);
    EXPECT_EQ(g_MaxTextureSize, GetInt(GL_MAX_TEXTURE_SIZE));
    EXPECT_STRNE(g_GLCaps.glslVersion, "0");
    // A desktop version text is no embedded class: the initial values stay.
    EXPECT_EQ(g_GLCaps.esMajor, 1);
    EXPECT_EQ(g_GLCaps.esMinor, 0);
    EXPECT_TRUE(g_GLCaps.bufferObjects);
    EXPECT_GE(g_GLCaps.maxAnisotropy, 1);
}

TEST_F(GLStateTest, ScreenReadTurnsTheRowsAndClipsToTheWindow)
{
    // Each fill covers part of the one before, so the order counts. Window row 0 is GL row 47:
    // green at its left end, red for window rows 0 to 2, blue from row 3 on.
    FillGL(0, 0, kWidth, kHeight, kBlue);
    FillGL(0, kHeight - 3, kWidth, 3, kRed); // the top three rows
    FillGL(0, kHeight - 1, 1, 1, kGreen);    // the top-left pixel
    Gfx_SetViewportRect(0, 0, kWidth, kHeight);

    // The sizes go in as the wanted rectangle and come back as the part that was really read.
    int w = 4;
    int h = 5;
    Block block(Screen_ReadPixels(0, 0, &w, &h));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(Texel(block.get(), w, 0, 0), kGreen);
    EXPECT_EQ(Texel(block.get(), w, 1, 0), kRed);
    EXPECT_EQ(Texel(block.get(), w, 3, 2), kRed);
    EXPECT_EQ(Texel(block.get(), w, 0, 3), kBlue);
    EXPECT_EQ(Texel(block.get(), w, 0, 0), s_gl->ReadPixel(0, 0));

    w = 10;
    h = 2;
    // From x = 62 only two of the ten columns lie in the window, so the width comes back as 2. Row
    // 1 of the block is window row 2, the last red one.
    block.reset(Screen_ReadPixels(kWidth - 2, 1, &w, &h));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(Texel(block.get(), w, 1, 0), kRed);

    w = 5;
    h = 5;
    // A start at x = 64 is just past the last column. Nothing is left to read, so there is no
    // block and both sizes become 0.
    EXPECT_EQ(Screen_ReadPixels(kWidth, 0, &w, &h), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(GLStateTest, SurfaceReadGivesRowsInGLOrder)
{
    GPUTexture* surface = GPUTexture_CreateEmpty(8, 8, 0, kGPUTextureCreateRenderTarget, kGPUTextureFormatRGBA8);
    ASSERT_NE(surface, nullptr);
    ASSERT_GT(surface->framebuffer, 0);
    RenderTarget_BindFramebuffer(surface->framebuffer);
    FillGL(0, 0, 8, 8, kBlue);
    FillGL(0, 0, 8, 1, kRed); // GL row 0
    RenderTarget_BindFramebuffer(0);
    Gfx_SetViewportRect(0, 0, kWidth, kHeight);

    // Unlike the screen read, row 0 of this block is GL row 0, so the red row filled at the bottom
    // comes first.
    Block block(Surface_ReadPixels(surface, 0, 0, 2, 2));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Texel(block.get(), 2, 0, 0), kRed);
    EXPECT_EQ(Texel(block.get(), 2, 1, 0), kRed);
    EXPECT_EQ(Texel(block.get(), 2, 0, 1), kBlue);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(Surface_ReadPixels(surface, 0, 0, 0, 2), nullptr);

    const uint32_t pixels[4] = {kRed, kRed, kRed, kRed};
    GPUTexture* plain = GPUTexture_CreateFromPixels(pixels, 2, 2, nullptr);
    EXPECT_EQ(Surface_ReadPixels(plain, 0, 0, 1, 1), nullptr); // no framebuffer
    GPUTexture_Destroy(plain);
    GPUTexture_Destroy(surface);
}

// A 4 x 4 texture whose texel (x, y) is 0xFF000000 | (y * 4 + x + 1).
class TexturePixelsTest : public GLStateTest
{
  protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        // A failed ASSERT inside the base SetUp only leaves that function. Without this check a
        // texture would be created although the back end did not start.
        if (HasFatalFailure())
            return;
        for (int i = 0; i < 16; ++i)
            m_pixels[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
        m_texture = GPUTexture_CreateFromPixels(m_pixels, 4, 4, nullptr);
        ASSERT_NE(m_texture, nullptr);
    }
    void TearDown() override
    {
        GPUTexture_Destroy(m_texture);
        GLStateTest::TearDown();
    }
    uint32_t m_pixels[16] = {};
    GPUTexture* m_texture = nullptr;
};

TEST_F(TexturePixelsTest, TextureReadTakesTheRectangleFromGLOrTheSource)
{
    ASSERT_GT(m_texture->glTexture, 0);
    // The rectangle starts at (1, 1), so its texels are 1 * 4 + 1 = 5 and 6, and one row further
    // down 9 and 10.
    Block block(Texture_ReadPixels(m_texture, 1, 1, 2, 2));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Texel(block.get(), 2, 0, 0), m_pixels[5]);
    EXPECT_EQ(Texel(block.get(), 2, 1, 0), m_pixels[6]);
    EXPECT_EQ(Texel(block.get(), 2, 0, 1), m_pixels[9]);
    EXPECT_EQ(Texel(block.get(), 2, 1, 1), m_pixels[10]);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);

    // Scaled textures are read from their source pixels.
    g_TextureScale = 2;
    block.reset(Texture_ReadPixels(m_texture, 2, 3, 2, 1));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Texel(block.get(), 2, 0, 0), m_pixels[14]);
    EXPECT_EQ(Texel(block.get(), 2, 1, 0), m_pixels[15]);
    // A rectangle beyond the source gives nothing rather than reading past it.
    EXPECT_EQ(Texture_ReadPixels(m_texture, 3, 3, 2, 2), nullptr);
    // With the scale at 2, a rectangle that leaves the 4 x 4 source on either side is refused as a
    // whole. It is not clipped as the screen read and the pixel write are.
    EXPECT_EQ(Texture_ReadPixels(m_texture, -1, 0, 1, 1), nullptr);
    g_TextureScale = 1;
    EXPECT_EQ(Texture_ReadPixels(nullptr, 0, 0, 1, 1), nullptr);
}

TEST_F(TexturePixelsTest, WritingClipsNegativeOriginsAndTheTextureSize)
{
    uint32_t source[16];
    for (int i = 0; i < 16; ++i)
        source[i] = 0xFF000000u | static_cast<uint32_t>(0x100 * (i + 1));
    // The origin (-2, -1) cuts two columns and one row off the source, leaving 2 x 3 texels. Texel
    // (1, 2) then comes from source[(2 + 1) * 4 + 1 + 2] = source[15].
    Texture_WritePixels(reinterpret_cast<const uint8_t*>(source), m_texture, -2, -1, 4, 4);
    Block block(Texture_ReadPixels(m_texture, 0, 0, 4, 4));
    ASSERT_NE(block, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // A 2 x 3 region at (0, 0) from source column 2, row 1.
            const bool written = x < 2 && y < 3;
            const uint32_t expected = written ? source[(y + 1) * 4 + x + 2] : m_pixels[y * 4 + x];
            EXPECT_EQ(Texel(block.get(), 4, x, y), expected) << x << "," << y;
        }

    // Unclipped: one block; past the edge: cut to the texture.
    const uint32_t two[4] = {kRed, kGreen, kBlue, kClear};
    Texture_WritePixels(reinterpret_cast<const uint8_t*>(two), m_texture, 2, 2, 2, 2);
    // Only column 3 fits, yet the source rows stay two texels long: (3, 0) takes two[0] and (3, 1)
    // takes two[2], not two[1].
    Texture_WritePixels(reinterpret_cast<const uint8_t*>(two), m_texture, 3, 0, 2, 2);
    Texture_WritePixels(reinterpret_cast<const uint8_t*>(two), m_texture, 4, 4, 2, 2); // nothing left
    block.reset(Texture_ReadPixels(m_texture, 0, 0, 4, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Texel(block.get(), 4, 2, 2), kRed);
    EXPECT_EQ(Texel(block.get(), 4, 3, 2), kGreen);
    EXPECT_EQ(Texel(block.get(), 4, 2, 3), kBlue);
    EXPECT_EQ(Texel(block.get(), 4, 3, 3), kClear);
    EXPECT_EQ(Texel(block.get(), 4, 3, 0), kRed);
    EXPECT_EQ(Texel(block.get(), 4, 3, 1), kBlue);
}

TEST_F(TexturePixelsTest, CopyDrawsTheSourcePartOntoTheSurface)
{
    GPUTexture* surface = GPUTexture_CreateEmpty(8, 8, 0, kGPUTextureCreateRenderTarget, kGPUTextureFormatRGBA8);
    ASSERT_NE(surface, nullptr);
    ASSERT_GT(surface->framebuffer, 0);
    // The copy has to draw into the surface, so the viewport, the framebuffer binding and the
    // orientation are all compared afterwards with what they were.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);

    // Source texels (1..2, 1..2) to surface (3..4, 2..3).
    Surface_CopyTexture(surface, 3, 2, m_texture, 1, 1, 2, 2);
    Block block(Surface_ReadPixels(surface, 0, 0, 8, 8));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Texel(block.get(), 8, 3, 2), m_pixels[5]);
    EXPECT_EQ(Texel(block.get(), 8, 4, 2), m_pixels[6]);
    EXPECT_EQ(Texel(block.get(), 8, 3, 3), m_pixels[9]);
    EXPECT_EQ(Texel(block.get(), 8, 4, 3), m_pixels[10]);
    // Texels just outside the 2 x 2 target, to its left, right and next row up, must keep the
    // zeros of the new surface, which catches a copy that is too large or shifted.
    EXPECT_EQ(Texel(block.get(), 8, 2, 2), kClear);
    EXPECT_EQ(Texel(block.get(), 8, 5, 3), kClear);
    EXPECT_EQ(Texel(block.get(), 8, 3, 4), kClear);

    GLint after[4] = {};
    glGetIntegerv(GL_VIEWPORT, after);
    EXPECT_EQ(std::vector<GLint>(after, after + 4), std::vector<GLint>(viewport, viewport + 4));
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(RenderTarget_GetOrientation(), kRenderTargetOrientationWindow);
    GPUTexture_Destroy(surface);
}

} // namespace

// Surfaces and the render-target stack, on a real GL context with graphics
// started.
#include "Files/Graphics/Surface.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#endif

#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <memory>
#include <string>

#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Platform/Bitmap.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/GraphicsTestContext.h"
#include "support/TestRootContainer.h"
#include "tests/Files/Function/GameBuiltinCall.h"

namespace
{

// The 64 x 64 window differs from the 32 x 16 surface in both directions, so a viewport or view
// left over from a surface cannot pass for the window's.
constexpr int kWindowSize = 64;
constexpr int kSurfaceWidth = 32;
constexpr int kSurfaceHeight = 16;
// Draw_Clear colours are vertex colour words 0xAABBGGRR.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
// Two triangles.
constexpr int kQuadVerticesForTest = 6;

// These texts are compared whole with what ErrorOf returns, so changing a message's wording or
// punctuation fails the tests that use it.
const char* const kNoTarget = "Trying to set a surface target that does not exist.";
const char* const kStackFull =
    "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
const char* const kUnbalanced = "Unbalanced surface stack. you are trying to pop a surface that has not been set.";
const char* const kResizeInUse = "Surface in use via surface_set_target(). It can not be resized until it has been "
                                 "removed from the surface stack.";
const char* const kNoSurface = "Trying to use non-existing surface.";

std::string ErrorOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& exception)
    {
        return exception.Message();
    }
    return "<none>";
}

// The pixel of the surface at (x, y), y counted in the surface's own rows
// (row 0 is the top of what was drawn into it).
uint32_t SurfacePixel(int32_t id, int x, int y)
{
    // 0xDEADBEEF comes back when there is no texture object or no pixel block. It equals none of
    // the colours the tests expect, so a failed read shows up as a mismatch.
    GPUTexture* texture = Texture_GetObject(Surface_GetTexture(id));
    if (texture == nullptr)
        return 0xDEADBEEFu;
    // Reads a 1 x 1 block. The block belongs to this function afterwards and is released with
    // ZK_FREE once the pixel has been put together.
    uint8_t* block = Surface_ReadPixels(texture, x, y, 1, 1);
    if (block == nullptr)
        return 0xDEADBEEFu;
    // Red is the lowest byte, as in the clear colours: bytes FF 00 00 FF give 0xFF0000FF, which is
    // kRed. The casts come before the shifts because a byte of 0x80 or more shifted by 24 as a
    // signed int would reach the sign bit.
    const uint32_t pixel =
        uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
    ZK_FREE(block);
    return pixel;
}

// A rectangle in room coordinates through the shared batch, drawn at once.
void DrawRectangle(float left, float top, float right, float bottom, uint32_t colour)
{
    auto* v = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, kQuadVerticesForTest));
    // A fatal assertion returns from this helper alone. The calling test goes on, with the failure
    // recorded.
    ASSERT_NE(v, nullptr);
    // Both triangles share the diagonal from left-top to right-bottom and run in the same winding
    // direction, so face culling would treat them alike.
    const float corners[kQuadVerticesForTest][2] = {{left, top},     {right, top},   {right, bottom},
                                                    {right, bottom}, {left, bottom}, {left, top}};
    for (int i = 0; i < kQuadVerticesForTest; ++i)
        v[i] = ColouredVertex{corners[i][0], corners[i][1], 0.0f, colour};
    // Flushing here draws the vertices while the caller's target is still set, rather than leaving
    // them queued across a target change.
    VertexBatch_Flush();
}

// One graphics context serves the whole suite, while GoogleTest builds a new fixture object for
// each test. SetUp therefore puts the window's viewport and view back, and TearDown removes the
// targets and surfaces a test leaves behind.
class SurfaceTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        // The result is stored, not asserted, so that SetUp can fail each test with the context's
        // own error text.
        s_started = s_gl->Start(kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        // When an assertion fails here, GoogleTest skips the test body but still runs TearDown.
        ASSERT_TRUE(s_started) << s_gl->Error();
        ASSERT_TRUE(Gfx_IsReady());
        Gfx_SetViewport(0, 0, kWindowSize, kWindowSize);
        Gfx_SetViewMatrices2D(0, 0, kWindowSize, kWindowSize, 0);
    }
    void TearDown() override
    {
        // Targets are popped before the surfaces are freed. It is a loop because a test may end
        // with several still set, either on purpose or after a failed assertion.
        while (Surface_GetStackDepth() > 0)
            Surface_ResetTarget();
        Surface_FreeAll();
        Error_SetRaised(false);
    }

    // Passing -1 asks for a new id. The check is EXPECT because the fatal ASSERT form cannot be
    // used in a function that returns a value, so a failed creation still hands its id to the
    // caller.
    static int32_t Make(int w = kSurfaceWidth, int h = kSurfaceHeight)
    {
        const int32_t id = Surface_Create(w, h, -1);
        EXPECT_GE(id, 0);
        return id;
    }

    static TestGraphics* s_gl;
    static bool s_started;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TestGraphics* SurfaceTest::s_gl = nullptr;
bool SurfaceTest::s_started = false;

TEST_F(SurfaceTest, CreationGivesARecordWithARenderTargetTexture)
{
    const int32_t id = Make(40, 24);
    ASSERT_TRUE(Surface_Exists(id));
    EXPECT_EQ(Surface_GetWidth(id), 40);
    EXPECT_EQ(Surface_GetHeight(id), 24);
    // The record must hold the exact size asked for, while the texture behind it may be larger.
    // That is why its width and height are checked with "at least".
    const Surface* surface = Surface_Find(id);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->id, id);
    EXPECT_EQ(surface->texture, Surface_GetTexture(id));
    GPUTexture* texture = Texture_GetObject(surface->texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_GT(texture->framebuffer, 0);
    EXPECT_GE(texture->width, 40);
    EXPECT_GE(texture->height, 24);

    // Ids count upwards, so id + 1000 has not been given out. The size and texture queries answer
    // -1 for it instead of throwing.
    EXPECT_FALSE(Surface_Exists(id + 1000));
    EXPECT_EQ(Surface_GetWidth(id + 1000), -1);
    EXPECT_EQ(Surface_GetHeight(id + 1000), -1);
    EXPECT_EQ(Surface_GetTexture(id + 1000), -1);
}

TEST_F(SurfaceTest, IdsGrowAndAFreedIdIsNotGivenOutAgain)
{
    const int32_t a = Make();
    const int32_t b = Make();
    EXPECT_GT(b, a);
    Surface_Free(a, false);
    EXPECT_FALSE(Surface_Exists(a));
    const int32_t c = Make();
    EXPECT_GT(c, b);
    EXPECT_NE(c, a);
    // Naming an id remakes that record; naming a missing one fails.
    EXPECT_EQ(Surface_Create(8, 8, b), b);
    // The remade record keeps its id but takes the new size, 8 instead of 32.
    EXPECT_EQ(Surface_GetWidth(b), 8);
    // The freed id cannot be brought back by naming it: creation returns -1 and the record stays
    // absent.
    EXPECT_EQ(Surface_Create(8, 8, a), -1);
    EXPECT_FALSE(Surface_Exists(a));
}

TEST_F(SurfaceTest, TheResourceCountsReportCountsTheLiveSurfaces)
{
    const int32_t gone = Make();
    Make();
    Make();
    Surface_Free(gone, false);
    EXPECT_EQ(Surface_CountLive(), 2);

    // The registry is emptied and refilled first, so that the call by name finds the built-ins
    // this test registers.
    Builtin_FreeAll();
    Misc_RegisterBuiltins();
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    // The capturing console is a local object, so the global pointer is put back right after the
    // call and does not outlive it.
    g_pConsole = &console;
    RValue result = gamebuiltins::GameCall("debug_event", Args{S("ResourceCounts")});
    g_pConsole = saved;
    // A result of a reference kind holds a reference that the caller has to drop.
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    Builtin_FreeAll();
    EXPECT_NE(console.text.find("Surfaces: 2\n"), std::string::npos) << console.text;
}

TEST_F(SurfaceTest, ClearingTheTargetFillsTheSurfaceAndLeavesTheWindow)
{
    // No surface is set yet, so this blue goes to the window. Reading it back at the end shows
    // that the red clear did not reach it.
    Draw_Clear(kBlue);
    const int32_t id = Make();
    ASSERT_TRUE(Surface_SetTarget(0, id));
    EXPECT_EQ(Surface_GetTarget(), id);
    Draw_Clear(kRed);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTarget(), -1);

    EXPECT_EQ(SurfacePixel(id, 0, 0), kRed);
    // Together with (0, 0) this reads opposite corners, here (31, 15), so a clear limited to part
    // of the surface would be noticed.
    EXPECT_EQ(SurfacePixel(id, kSurfaceWidth - 1, kSurfaceHeight - 1), kRed);
    EXPECT_EQ(s_gl->ReadPixel(kWindowSize / 2, kWindowSize / 2), kBlue);
    // The window's viewport is back.
    EXPECT_EQ(Gfx_GetViewport().width, kWindowSize);
    EXPECT_EQ(Gfx_GetViewport().height, kWindowSize);
}

TEST_F(SurfaceTest, BatchDrawingLandsInTheSurfaceTopRowsFirst)
{
    const int32_t id = Make();
    ASSERT_TRUE(Surface_SetTarget(0, id));
    Draw_Clear(kBlue);
    // The top half of the surface in room coordinates.
    DrawRectangle(0.0f, 0.0f, kSurfaceWidth, kSurfaceHeight / 2.0f, kGreen);
    ASSERT_TRUE(Surface_ResetTarget());

    // Rows come in memory order: row 0 is the surface's top row.
    EXPECT_EQ(SurfacePixel(id, 4, 1), kGreen);
    // The green rectangle covers rows 0 to 7 of 16. Row 1 lies inside it and row 14 below it, so
    // an upside-down surface would swap the two colours.
    EXPECT_EQ(SurfacePixel(id, 4, kSurfaceHeight - 2), kBlue);
}

TEST_F(SurfaceTest, SettingAMissingSurfaceFails)
{
    // The error comes before anything is pushed, so the stack depth is still 0 afterwards.
    EXPECT_EQ(ErrorOf([] { Surface_SetTarget(0, 12345); }), kNoTarget);
    EXPECT_EQ(Surface_GetStackDepth(), 0);
    const int32_t freed = Make();
    Surface_Free(freed, false);
    EXPECT_EQ(ErrorOf([&] { Surface_SetTarget(0, freed); }), kNoTarget);
    // A slot out of range is refused by returning false, not by throwing. The surfaces passed here
    // exist, so the slot is the reason for the refusal.
    EXPECT_FALSE(Surface_SetTarget(4, Make()));
    EXPECT_FALSE(Surface_SetTarget(-1, Make()));
    EXPECT_EQ(Surface_GetTarget(), -1);
}

TEST_F(SurfaceTest, ResettingWithNothingSetFails)
{
    EXPECT_EQ(ErrorOf([] { Surface_ResetTarget(); }), kUnbalanced);
    EXPECT_EQ(Surface_GetStackDepth(), 0);
}

// The two calls that throw in the tests above return false while errors are suppressed.
TEST_F(SurfaceTest, SuppressedErrorsReportFailure)
{
    Error_SetSuppressed(true);
    EXPECT_FALSE(Surface_ResetTarget());
    EXPECT_FALSE(Surface_SetTarget(0, 12345));
    // Suppression is global and TearDown does not reset it, so it is turned off here.
    Error_SetSuppressed(false);
}

TEST_F(SurfaceTest, TheSameSurfaceTwicePushesOneFramebuffer)
{
    const int32_t id = Make();
    ASSERT_TRUE(Surface_SetTarget(0, id));
    ASSERT_TRUE(Surface_SetTarget(0, id));
    // The two stacks count different things. The surface stack grows with both sets, while the
    // back end pushes a framebuffer for the first one alone, because the second names the surface
    // already bound.
    EXPECT_EQ(Surface_GetStackDepth(), 2);
    EXPECT_EQ(RenderTarget_GetDepth(), 1);

    // The first reset takes off the repeated entry, so the surface stays current and its
    // framebuffer stays bound. The second reset empties both stacks.
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTarget(), id);
    EXPECT_EQ(RenderTarget_GetDepth(), 1);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(RenderTarget_GetDepth(), 0);
    EXPECT_EQ(RenderTarget_GetOrientation(), kRenderTargetOrientationWindow);
}

TEST_F(SurfaceTest, NestedTargetsRestoreEachOther)
{
    const int32_t outer = Make();
    const int32_t inner = Make(8, 8);
    ASSERT_TRUE(Surface_SetTarget(0, outer));
    ASSERT_TRUE(Surface_SetTarget(0, inner));
    EXPECT_EQ(Gfx_GetViewport().width, 8);
    Draw_Clear(kGreen);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTarget(), outer);
    // Popping the 8 x 8 surface must bring back both the viewport and the 2D view of the outer
    // one, width 32, before more drawing goes there.
    EXPECT_EQ(Gfx_GetViewport().width, kSurfaceWidth);
    EXPECT_EQ(Gfx_GetView2D().width, kSurfaceWidth);
    // This clear follows the inner surface's pop. If the old framebuffer were still bound, the
    // inner surface would turn red and the outer one would stay unfilled.
    Draw_Clear(kRed);
    ASSERT_TRUE(Surface_ResetTarget());

    EXPECT_EQ(SurfacePixel(inner, 1, 1), kGreen);
    EXPECT_EQ(SurfacePixel(outer, 1, 1), kRed);
    EXPECT_EQ(Gfx_GetView2D().width, kWindowSize);
}

TEST_F(SurfaceTest, TheEighteenthNestedSetFailsAndChangesNothing)
{
    const int32_t id = Make();
    const int32_t other = Make();
    // The two surfaces alternate, because setting the same one twice in a row would not push
    // another framebuffer.
    for (int i = 0; i < kSurfaceStackSize; ++i)
        ASSERT_TRUE(Surface_SetTarget(0, i % 2 == 0 ? id : other)) << i;
    const int32_t before = Surface_GetTarget();
    const int32_t backEndDepth = RenderTarget_GetDepth();
    // The refused set names the surface that is not current. Had the call switched targets before
    // failing, Surface_GetTarget would show it.
    EXPECT_EQ(ErrorOf([&] { Surface_SetTarget(0, before == id ? other : id); }), kStackFull);
    EXPECT_EQ(Surface_GetStackDepth(), kSurfaceStackSize);
    EXPECT_EQ(Surface_GetTarget(), before);
    EXPECT_EQ(RenderTarget_GetDepth(), backEndDepth);
    // Exactly as many resets succeed as sets did, so the refused set left no extra entry on either
    // stack.
    for (int i = 0; i < kSurfaceStackSize; ++i)
        ASSERT_TRUE(Surface_ResetTarget()) << i;
    EXPECT_EQ(RenderTarget_GetDepth(), 0);
}

TEST_F(SurfaceTest, ResizingASurfaceOnTheStackFailsUntilItIsReset)
{
    const int32_t id = Make();
    ASSERT_TRUE(Surface_SetTarget(0, id));
    EXPECT_TRUE(Surface_IsInUse(id));
    // While the surface is a target, resizing throws and the old size stays. The same call
    // succeeds after the reset and keeps the id.
    EXPECT_EQ(ErrorOf([&] { Surface_Resize(id, 50, 20); }), kResizeInUse);
    EXPECT_EQ(Surface_GetWidth(id), kSurfaceWidth);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_FALSE(Surface_IsInUse(id));

    EXPECT_TRUE(Surface_Resize(id, 50, 20));
    EXPECT_TRUE(Surface_Exists(id));
    EXPECT_EQ(Surface_GetWidth(id), 50);
    EXPECT_EQ(Surface_GetHeight(id), 20);
    EXPECT_GE(Texture_GetObject(Surface_GetTexture(id))->width, 50);
    // A missing id makes resizing return false, unlike the surface in use, which throws.
    EXPECT_FALSE(Surface_Resize(id + 1000, 5, 5));
}

TEST_F(SurfaceTest, ASavedTargetCountsAsInUse)
{
    const int32_t below = Make();
    const int32_t top = Make();
    ASSERT_TRUE(Surface_SetTarget(0, below));
    ASSERT_TRUE(Surface_SetTarget(0, top));
    // The lower surface is no longer current, only saved beneath the top one, yet it counts as in
    // use because the reset will return to it. Both targets are left set for TearDown to pop.
    EXPECT_TRUE(Surface_IsInUse(below));
    EXPECT_EQ(ErrorOf([&] { Surface_Resize(below, 5, 5); }), kResizeInUse);
}

TEST_F(SurfaceTest, FreeingTheCurrentTargetResetsIt)
{
    const int32_t id = Make();
    ASSERT_TRUE(Surface_SetTarget(0, id));
    // Freeing the current target also pops it, so neither stack keeps an entry for a surface that
    // no longer exists.
    Surface_Free(id, false);
    EXPECT_FALSE(Surface_Exists(id));
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(Surface_GetStackDepth(), 0);
    EXPECT_EQ(RenderTarget_GetDepth(), 0);
}

TEST_F(SurfaceTest, ApplicationSurfaceFollowsItsRecord)
{
    const int32_t id = Make(48, 36);
    // Storing the id in the global marks this surface as the application surface. From then on a
    // resize must update the global's width and height along with the record.
    g_ApplicationSurface.id = id;
    EXPECT_TRUE(Surface_Resize(id, 60, 40));
    EXPECT_EQ(g_ApplicationSurface.width, 60);
    EXPECT_EQ(g_ApplicationSurface.height, 40);
    EXPECT_EQ(Surface_GetWidth(id), 60);

    // Never freed unless forced.
    Surface_Free(id, false);
    EXPECT_TRUE(Surface_Exists(id));

    // Lost: it reports 1 x 1 until it is made again.
    EXPECT_TRUE(Surface_Invalidate(id));
    // The record outlives its texture here. Width and height read 1, which tells a lost
    // application surface from a missing surface, whose size reads -1.
    EXPECT_EQ(Surface_GetTexture(id), -1);
    EXPECT_EQ(Surface_GetWidth(id), 1);
    EXPECT_EQ(Surface_GetHeight(id), 1);
    EXPECT_FALSE(Surface_Draw(id, 0, 0));
    EXPECT_EQ(Surface_Create(60, 40, id), id);
    EXPECT_EQ(Surface_GetWidth(id), 60);

    // The second argument forces the free, which the earlier call with false did not get for this
    // surface.
    Surface_Free(id, true);
    EXPECT_FALSE(Surface_Exists(id));
    // Clearing the global keeps a surface of a later test from being treated as the application
    // surface.
    g_ApplicationSurface = {kApplicationSurfaceNone, -1, -1};
}

TEST_F(SurfaceTest, FreeAllDropsEverySurfaceAndTheApplicationSurfaceId)
{
    const int32_t a = Make();
    const int32_t b = Make();
    g_ApplicationSurface.id = b;
    // One surface is still the target when everything is freed, so FreeAll has to unwind the
    // stacks as well.
    ASSERT_TRUE(Surface_SetTarget(0, a));
    Surface_FreeAll();
    EXPECT_FALSE(Surface_Exists(a));
    EXPECT_FALSE(Surface_Exists(b));
    EXPECT_EQ(g_ApplicationSurface.id, kApplicationSurfaceNone);
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(RenderTarget_GetDepth(), 0);
    g_ApplicationSurface = {kApplicationSurfaceNone, -1, -1};
}

TEST_F(SurfaceTest, FreeTextureKeepsTheRecordWithoutATexture)
{
    const int32_t id = Make();
    Surface_FreeTexture(id);
    EXPECT_TRUE(Surface_Exists(id));
    EXPECT_EQ(Surface_GetTexture(id), -1);
    // A record without a texture is refused with false and pushes nothing, whereas a surface with
    // no record throws.
    EXPECT_FALSE(Surface_SetTarget(0, id));
    EXPECT_EQ(Surface_GetStackDepth(), 0);
}

TEST_F(SurfaceTest, ExtraSlotAttachesToTheSurfaceTarget)
{
    // The second slot needs a second colour attachment, so the test is skipped on a context that
    // offers just one.
    if (RenderTarget_GetAttachmentLimit() < 2)
        GTEST_SKIP() << "one colour attachment only";
    const int32_t main = Make();
    const int32_t extra = Make();
    ASSERT_TRUE(Surface_SetTarget(0, main));
    // Slot 1 adds to the target already set instead of pushing a new one, so the depth stays 1 and
    // a single reset releases both slots.
    ASSERT_TRUE(Surface_SetTarget(1, extra));
    EXPECT_EQ(Surface_GetTargetExt(1), extra);
    EXPECT_EQ(Surface_GetStackDepth(), 1);
    EXPECT_TRUE(RenderTarget_IsTextureBound(Texture_GetObject(Surface_GetTexture(extra))));
    EXPECT_TRUE(Surface_SetTarget(1, extra));
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTargetExt(1), -1);
    // Asking for slot 7 gives -1, the same answer as for an empty slot.
    EXPECT_EQ(Surface_GetTargetExt(7), -1);
    EXPECT_FALSE(RenderTarget_IsTextureBound(Texture_GetObject(Surface_GetTexture(extra))));
}

TEST_F(SurfaceTest, DrawingASurfacePutsItsPixelsOnTheTarget)
{
    const int32_t source = Make();
    ASSERT_TRUE(Surface_SetTarget(0, source));
    Draw_Clear(kGreen);
    ASSERT_TRUE(Surface_ResetTarget());

    const int32_t destination = Make();
    ASSERT_TRUE(Surface_SetTarget(0, destination));
    Draw_Clear(kBlue);
    // The 32 x 16 source is squeezed to 16 x 16 at the left edge. Column 2 therefore turns green,
    // while column 30 keeps the blue of the clear.
    EXPECT_TRUE(Surface_DrawStretched(source, 0xFFFFFF, 0, 0, kSurfaceWidth / 2.0f, kSurfaceHeight, 1.0f));
    // The stretched draw may still be queued in the batch, so it is flushed while the destination
    // is the target.
    VertexBatch_Flush();
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(SurfacePixel(destination, 2, 2), kGreen);
    EXPECT_EQ(SurfacePixel(destination, kSurfaceWidth - 2, 2), kBlue);

    EXPECT_FALSE(Surface_Draw(source + 1000, 0, 0));
    // A stretched width of 0 is refused with false, even though the source exists.
    EXPECT_FALSE(Surface_DrawStretched(source, 0xFFFFFF, 0, 0, 0, 10, 1.0f));
    // Drawing a part of a missing surface throws, while Surface_Draw on the same id returns false.
    EXPECT_EQ(ErrorOf([&] { Surface_DrawPart(source + 1000, 0xFFFFFF, 0, 0, 1, 1, 0, 0, 1, 1, 1); }), kNoSurface);
}

// Format 1 keeps red only and format 2 red and green (reading back as 0 and
// opaque alpha for the rest), and so does a surface of either drawn 1:1.
TEST_F(SurfaceTest, FormatsOneAndTwoHoldOneAndTwoChannels)
{
    ASSERT_TRUE(Gfx_TextureRGSupported());
    constexpr uint32_t kColour = 0x20C08040u; // red 0x40, green 0x80, blue 0xC0, alpha 0x20
    struct Case
    {
        int32_t format;
        GLint internalFormat;
        uint32_t readBack;
    };
    // The colour's bytes are 40 80 C0 20, red first. Format 1 keeps 40 and reads back 40 00 00 FF,
    // or 0xFF000040; format 2 keeps 40 80 and gives 0xFF008040; format 0 keeps all four.
    const Case cases[] = {{1, GL_R8, 0xFF000040u}, {2, GL_RG8, 0xFF008040u}, {0, GL_RGBA8, kColour}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const int32_t id = Surface_CreateWithFormat(kSurfaceWidth, kSurfaceHeight, -1, c.format);
        ASSERT_TRUE(Surface_Exists(id));
        GPUTexture* texture = Texture_GetObject(Surface_GetTexture(id));
        ASSERT_NE(texture, nullptr);
        // The level query below asks about whichever texture is bound to GL_TEXTURE_2D, so this
        // one has to be bound first.
        ASSERT_TRUE(Gfx_BindForUpdate(texture));
        GLint internalFormat = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        EXPECT_EQ(internalFormat, c.internalFormat);

        ASSERT_TRUE(Surface_SetTarget(0, id));
        Draw_Clear(kColour);
        ASSERT_TRUE(Surface_ResetTarget());
        EXPECT_EQ(SurfacePixel(id, 0, 0), c.readBack);
        EXPECT_EQ(SurfacePixel(id, kSurfaceWidth - 1, kSurfaceHeight - 1), c.readBack);

        // Format 0 keeps the alpha of 0x20, so with blending its draw would mix with the blue
        // below instead of giving the colour back. The other two formats read as opaque.
        if (c.format == 0)
            continue;
        const int32_t destination = Make();
        ASSERT_TRUE(Surface_SetTarget(0, destination));
        Draw_Clear(kBlue);
        EXPECT_TRUE(Surface_Draw(id, 0, 0));
        VertexBatch_Flush();
        ASSERT_TRUE(Surface_ResetTarget());
        // The destination started out blue, so a blue byte of 0 shows that the channel the source
        // lacks was drawn as 0, not left alone.
        EXPECT_EQ(SurfacePixel(destination, 3, 3), c.readBack);
    }
}

TEST_F(SurfaceTest, GrabOutsideTheSurfaceIsFilledWithZero)
{
    const int32_t id = Make();
    ASSERT_TRUE(Surface_SetTarget(0, id));
    Draw_Clear(kRed);
    ASSERT_TRUE(Surface_ResetTarget());

    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    // The request spans surface columns -2 to 7. Bitmap columns 0 and 1 fall outside, and columns
    // 2 to 9 hold surface columns 0 to 7. The caller owns the returned bitmap.
    std::unique_ptr<TBitmap> bitmap(Surface_GrabBitmap(id, -2, 0, 10, 4));
    g_pConsole = saved;
    ASSERT_NE(bitmap, nullptr);
    // The message gives the rectangle as requested, not the part that was clipped to the surface.
    EXPECT_EQ(console.text, "Trying to grab data from outside surface bounds: x = -2, y = 0, w = 10, h = 4\n");
    EXPECT_EQ(bitmap->GetWidth(), 10);
    EXPECT_EQ(bitmap->GetHeight(), 4);
    uint8_t* row = nullptr;
    int stride = 0;
    // Locking yields the first row and the distance between rows in bytes. The pointer is used
    // until UnlockBits, so the pixel checks come before that call.
    ASSERT_NE(bitmap->LockBits(0, &row, &stride), nullptr);
    auto pixel = [&](int x, int y)
    {
        // Rows are stepped by the stride, which need not equal the width times 4.
        const uint8_t* p = row + y * stride + x * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    for (int y = 0; y < 4; ++y)
    {
        // The outside pixels are zero in alpha too, so they are transparent rather than opaque
        // black, 0xFF000000.
        EXPECT_EQ(pixel(0, y), 0u);
        EXPECT_EQ(pixel(1, y), 0u);
        EXPECT_EQ(pixel(2, y), kRed);
        EXPECT_EQ(pixel(9, y), kRed);
    }
    bitmap->UnlockBits();

    // Wholly inside: read directly, nothing reported.
    std::unique_ptr<TBitmap> inside(Surface_GrabBitmap(id, 1, 1, 4, 4));
    ASSERT_NE(inside, nullptr);
    // A missing surface and a width of 0 both give a null bitmap instead of an error.
    EXPECT_EQ(Surface_GrabBitmap(id + 1000, 0, 0, 4, 4), nullptr);
    EXPECT_EQ(Surface_GrabBitmap(id, 0, 0, 0, 4), nullptr);
}

} // namespace

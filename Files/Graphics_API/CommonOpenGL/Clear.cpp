// Clearing the current render target: with glClear, or (the "-intel"
// option) by drawing one quad over the whole target. With glClear, depth and
// stencil of the whole target wait for a draw that tests them
// (DeferredClear.h).
#include <GL/gl.h>

#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Graphics_API/CommonOpenGL/DeferredClear.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Runner/RunnerOptions.h"

namespace
{

constexpr uint32_t kColourWriteNone = 0;
constexpr uint32_t kStencilWriteAll = 0xFFFFFFFFu;
constexpr uint32_t kClearBarColour = 0xFF808080u;
constexpr const char* kClearBarName = "Clear";
constexpr float kByteScale = 1.0f / 255.0f;
// glClear always clears depth to the far plane.
constexpr double kClearDepthValue = 1.0;

// The quad covers clip space as a 4-vertex strip.
constexpr int kQuadVertices = 4;
constexpr float kQuadCorners[kQuadVertices][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};

float Channel(uint32_t colour, int shift)
{
    return static_cast<float>((colour >> shift) & 0xFF) * kByteScale;
}

void ClearByQuad(uint32_t colour, uint32_t flags, float depth)
{
    Matrix world;
    Matrix view;
    Matrix projection;
    Gfx_GetMatrix(kMatrixWorld, &world);
    Gfx_GetMatrix(kMatrixView, &view);
    Gfx_GetMatrix(kMatrixProjection, &projection);
    // No user program for the quad: the request is made before the matrix
    // sets below flush, so the built-in program draws it.
    const int savedProgram = g_ShaderProgramState.requested;
    ShaderProgram_Request(kShaderNoProgram);
    RenderState_Push();
    RenderState_Set(kRSZTestEnable, 0);
    RenderState_Set(kRSBlendEnable, 0);
    RenderState_Set(kRSAlphaTestEnable, 0);
    RenderState_Set(kRSLighting, 0);
    RenderState_Set(kRSCullMode, 0);
    RenderState_Set(kRSColourWriteEnable, (flags & kClearColour) != 0 ? kRSColourWriteAll : kColourWriteNone);
    RenderState_Set(kRSZWriteEnable, (flags & kClearDepthStencil) != 0 ? 1 : 0);
    const Matrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    Gfx_SetMatrix(kMatrixWorld, &identity);
    Gfx_SetMatrix(kMatrixView, &identity);
    Gfx_SetMatrix(kMatrixProjection, &identity);
    auto* vertices = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleStrip, nullptr, kVertexStrideColoured, kQuadVertices));
    if (vertices != nullptr)
    {
        for (int i = 0; i < kQuadVertices; ++i)
            vertices[i] = {kQuadCorners[i][0], kQuadCorners[i][1], depth, colour};
    }
    VertexBatch_Flush();
    RenderState_Pop();
    Gfx_SetMatrix(kMatrixWorld, &world);
    Gfx_SetMatrix(kMatrixView, &view);
    Gfx_SetMatrix(kMatrixProjection, &projection);
    ShaderProgram_Request(savedProgram);
}

// A viewport that covers the whole target (either way round) is cleared
// without the scissor; any other is cleared only inside its rectangle.
bool ViewportCoversTarget()
{
    const GfxViewportRect& viewport = g_GfxViewport;
    const int width = RenderTarget_GetWidth();
    const int height = RenderTarget_GetHeight();
    if (viewport.x != 0 || viewport.y != 0)
        return false;
    const bool widthMatches = viewport.w == width || viewport.h == width;
    const bool heightMatches = viewport.h == height || viewport.w == height;
    return widthMatches && heightMatches;
}

// Depth and stencil of the whole target are held until a draw tests them
// (DeferredClear.h); a clear of part of the target first does the held one.
// True when they still have to be cleared here.
bool DepthStencilClearedHere(int32_t stencil, bool wholeTarget)
{
    glClearDepth(kClearDepthValue);
    glClearStencil(stencil);
    if (wholeTarget && DeferredClear_Hold(DeferredClear_BoundFramebuffer(), stencil))
        return false;
    if (!wholeTarget)
        DeferredClear_DoBound();
    return true;
}

void ClearWithGL(uint32_t colour, int32_t stencil, uint32_t flags)
{
    const bool wholeTarget = ViewportCoversTarget();
    GLbitfield mask = 0;
    if ((flags & kClearDepthStencil) != 0 && DepthStencilClearedHere(stencil, wholeTarget))
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    if ((flags & kClearColour) != 0)
    {
        glClearColor(Channel(colour, 0), Channel(colour, 8), Channel(colour, 16), Channel(colour, 24));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (mask == 0)
        return;
    RenderState_Push();
    RenderState_Set(kRSColourWriteEnable, kRSColourWriteAll);
    RenderState_Set(kRSBlendEnable, 0);
    RenderState_Set(kRSStencilWriteMask, kStencilWriteAll);
    RenderState_Set(kRSZWriteEnable, 1);
    RenderState_Set(kRSStencilEnable, 1);
    RenderState_ApplyPending();
    Overlay_TimingBegin(kClearBarColour, kClearBarName);
    if (wholeTarget)
    {
        glDisable(GL_SCISSOR_TEST);
        glClear(mask);
        glEnable(GL_SCISSOR_TEST);
    }
    else
    {
        glClear(mask);
    }
    Overlay_TimingEnd();
    RenderState_Pop();
}

} // namespace

void Gfx_Clear(uint32_t colour, int32_t stencil, uint32_t flags, float depth)
{
    if (!Gfx_IsReady() || flags == 0)
        return;
    VertexBatch_Flush();
    if (g_RunnerOptions.clearWithQuad)
        ClearByQuad(colour, flags, depth);
    else
        ClearWithGL(colour, stencil, flags);
}

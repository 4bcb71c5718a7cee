// The application surface: made, resized and freed by the room drawer's
// first step each frame, and copied into the window at the end of it.
#include "Files/Room/RoomViews.h"

#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Support/Matrix.h"
#include "Linux/X11Window.h"

namespace
{

// Switched off, in this order, for the copy into the window.
constexpr int kCopyStatesOff[] = {kRSCullMode,    kRSZTestEnable,     kRSLighting,     kRSFogEnable,
                                  kRSBlendEnable, kRSAlphaTestEnable, kRSStencilEnable};
constexpr uint32_t kStateOff = 0;
constexpr int kCopyStateCount = sizeof(kCopyStatesOff) / sizeof(kCopyStatesOff[0]);

// Requests the copy's states off and applies them; `saved` gets the requests
// they replace.
void RequestCopyStates(uint32_t (&saved)[kCopyStateCount])
{
    for (int i = 0; i < kCopyStateCount; ++i)
    {
        saved[i] = RenderState_Get(kCopyStatesOff[i]);
        RenderState_Set(kCopyStatesOff[i], kStateOff);
    }
    RenderState_ApplyPending();
}

void RestoreCopyStates(const uint32_t (&saved)[kCopyStateCount])
{
    for (int i = 0; i < kCopyStateCount; ++i)
        RenderState_Set(kCopyStatesOff[i], saved[i]);
    RenderState_ApplyPending();
}

bool SurfaceExists(int32_t id)
{
    return id >= 0 && Surface_Exists(id);
}

void TakeSavedSize()
{
    AppSurfaceSettings& s = g_AppSurfaceSettings;
    s.requestedWidth = s.savedWidth > 0 ? s.savedWidth : Window_GetWidth();
    s.requestedHeight = s.savedHeight > 0 ? s.savedHeight : Window_GetHeight();
}

void Create()
{
    AppSurfaceSettings& s = g_AppSurfaceSettings;
    const int32_t id = Surface_Create(s.requestedWidth, s.requestedHeight, -1);
    g_ApplicationSurface.id = id;
    const Surface* made = Surface_Find(id);
    if (made == nullptr)
        return;
    // The surface was made before it had the application surface's id.
    g_ApplicationSurface.width = made->width;
    g_ApplicationSurface.height = made->height;
    Gfx_SetScreenSize(s.requestedWidth, s.requestedHeight);
}

void TakePendingResize(int32_t id)
{
    ApplicationSurfacePendingResize& pending = g_ApplicationSurfacePendingResize;
    if (!pending.pending)
        return;
    pending.pending = false;
    Surface_Resize(id, pending.width, pending.height);
    g_AppSurfaceSettings.requestedWidth = pending.width;
    g_AppSurfaceSettings.requestedHeight = pending.height;
}

// Where a sw x sh picture lands in a w x h rectangle with its aspect kept:
// the offsets of its top-left corner and its drawn size.
void Letterbox(float w, float h, float sw, float sh, float* left, float* top, float* drawnW, float* drawnH)
{
    *left = 0.0f;
    *top = 0.0f;
    *drawnW = w;
    *drawnH = h;
    const float fittedH = w * sh / sw;
    if (h > fittedH)
    {
        *drawnH = sh / sw * w;
        *top = (h - *drawnH) / 2.0f;
    }
    else if (h < fittedH)
    {
        *drawnW = h * sw / sh;
        *left = (w - *drawnW) / 2.0f;
    }
}

bool WorldIsIdentity()
{
    Matrix world;
    Matrix identity;
    Gfx_GetMatrix(kMatrixWorld, &world);
    Matrix_BuildIdentity(&identity);
    for (int i = 0; i < kMatrixElements; ++i)
    {
        if (world.m[i] != identity.m[i])
            return false;
    }
    return true;
}

// The window's rectangle as the copy would draw it: the whole window, also
// when kept in aspect.
bool CopyRectIsWindow(int32_t surface, bool keepAspect)
{
    const float sw = static_cast<float>(Surface_GetWidth(surface));
    const float sh = static_cast<float>(Surface_GetHeight(surface));
    const float w = static_cast<float>(Window_GetWidth());
    const float h = static_cast<float>(Window_GetHeight());
    if (sw <= 0.0f || sh <= 0.0f || w <= 0.0f || h <= 0.0f)
        return false;
    // The window's clear covers the window target, which must be the window.
    if (RenderTarget_GetWidth() != Window_GetWidth() || RenderTarget_GetHeight() != Window_GetHeight())
        return false;
    if (!keepAspect)
        return true;
    float left = 0.0f;
    float top = 0.0f;
    float drawnW = w;
    float drawnH = h;
    Letterbox(w, h, sw, sh, &left, &top, &drawnW, &drawnH);
    return left == 0.0f && top == 0.0f && drawnW == w && drawnH == h;
}

} // namespace

void AppSurface_Prepare()
{
    AppSurfaceSettings& s = g_AppSurfaceSettings;
    if (s.enabled)
    {
        if (!s.enabledLastFrame)
            TakeSavedSize();
        if (!SurfaceExists(g_ApplicationSurface.id))
            Create();
        if (SurfaceExists(g_ApplicationSurface.id))
            TakePendingResize(g_ApplicationSurface.id);
    }
    else
    {
        s.requestedWidth = Window_GetWidth();
        s.requestedHeight = Window_GetHeight();
        if (SurfaceExists(g_ApplicationSurface.id))
        {
            Surface_Free(g_ApplicationSurface.id, true);
            g_ApplicationSurface.id = kAppSurfaceFreedId;
        }
    }
    s.enabledLastFrame = s.enabled;
}

bool AppSurface_InUse()
{
    return g_AppSurfaceSettings.enabled && SurfaceExists(g_ApplicationSurface.id);
}

void AppSurface_SetEnabled(bool enabled)
{
    AppSurfaceSettings& s = g_AppSurfaceSettings;
    if (s.enabled)
    {
        s.savedWidth = s.requestedWidth;
        s.savedHeight = s.requestedHeight;
    }
    s.enabled = enabled;
}

void AppSurface_Draw(int32_t surface, float x, float y, float width, float height, bool keepAspect, bool setStates)
{
    VertexBatch_Flush();
    if (Texture_GetObject(Surface_GetTexture(surface)) == nullptr)
        return;
    const float sw = static_cast<float>(Surface_GetWidth(surface));
    const float sh = static_cast<float>(Surface_GetHeight(surface));
    // The copy's states go through the render state, so GL hears only of
    // those not already off, and the game's requests are put back and applied
    // after it.
    uint32_t saved[kCopyStateCount] = {};
    if (setStates)
        RequestCopyStates(saved);
    float left = 0.0f;
    float top = 0.0f;
    float drawnW = width;
    float drawnH = height;
    // A surface of no size has no aspect to keep.
    if (keepAspect && sw > 0.0f && sh > 0.0f)
        Letterbox(width, height, sw, sh, &left, &top, &drawnW, &drawnH);
    Surface_DrawStretched(surface, kAppSurfaceDrawColour, x + left, y + top, drawnW, drawnH, kAppSurfaceDrawAlpha);
    VertexBatch_Flush();
    if (setStates)
    {
        g_GUISettings.windowOffsetX = static_cast<int32_t>(left);
        g_GUISettings.windowOffsetY = static_cast<int32_t>(top);
        g_GUISettings.windowHeight = static_cast<int32_t>(height);
        RestoreCopyStates(saved);
    }
}

bool AppSurface_CopyCoversWindow(bool keepAspect)
{
    if (!g_AppSurfaceSettings.drawEnabled || !AppSurface_InUse())
        return false;
    const int32_t id = g_ApplicationSurface.id;
    if (Texture_GetObject(Surface_GetTexture(id)) == nullptr || !CopyRectIsWindow(id, keepAspect))
        return false;
    return RenderState_Get(kRSColourWriteEnable) == kRSColourWriteAll &&
           g_ShaderProgramState.requested == kShaderNoProgram && WorldIsIdentity();
}

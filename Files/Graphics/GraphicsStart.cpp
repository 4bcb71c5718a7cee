// Graphics start-up and shutdown, the frame bracket, the screen size and
// viewport, clearing, the 2D view and its cull rectangle, the white texture,
// and the window's caption and colour.
#include "Files/Graphics/GraphicsStart.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Files/Base/Console.h"
#include "Files/Buffer/VertexBuffer.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/RenderStateCheck.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Runner/GameData.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/X11Window.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

GraphicsWindowSize g_GraphicsWindowSize = {};
int g_GraphicsResetCountdown = 0;

namespace
{

// A reset asked for in a frame runs at the start of the next one.
constexpr int kGraphicsResetDelayFrames = 1;
constexpr float kClearDepth = 1.0f;
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;
constexpr int kWhiteTextureSize = 1;
constexpr int kBytesPerPixel = 4;
// Below this (degrees) a view counts as unrotated.
constexpr float kUnrotatedAngle = 0.001f;
// The unrotated view bounds reach this far past the view on every side.
constexpr float kViewBoundsMargin = 0.999f;

struct GraphicsStartState
{
    int screenWidth = 0;
    int screenHeight = 0;
    GfxViewport viewport = {};
    GfxView2D view = {};
    bool projection2D = false;
    float projectionNear = 0;
    float projectionFar = 0;
    GfxRect viewBounds = {};
    GfxRect cullRect = {};
    bool cullRectDirty = true;
    int32_t whiteTexture = kNoTextureId;
    TextureSlot* pWhiteSlot = nullptr;
    uint32_t windowColour = kOpaqueAlpha;
    char* pCaption = nullptr;
    bool windowRectangleChanged = false;
    int64_t lastPresentTime = 0;
    int screenTargetWidth = 0;
    int screenTargetHeight = 0;
    int windowMinWidth = 0;
    int windowMaxWidth = 0;
    int windowMinHeight = 0;
    int windowMaxHeight = 0;
};
GraphicsStartState s_Graphics;

// Display clamps apply only when the display's size is known.
int ClampToDisplay(int value, int displaySize)
{
    return displaySize > 0 ? std::min(value, displaySize) : value;
}

void StoreAndSetViewport(int x, int y, int width, int height)
{
    VertexBatch_Flush();
    s_Graphics.viewport = {x, y, width, height};
    Gfx_SetViewportRect(x, y, width, height);
}

uint8_t AlphaToByte(double alpha)
{
    if (!(alpha > 0.0))
        return 0;
    if (alpha > 1.0)
        return 0xFF;
    return static_cast<uint8_t>(alpha * 255.0);
}

void ClearAll(uint32_t colour)
{
    Gfx_Clear(colour, 0, kClearAll, kClearDepth);
}

// The surface bound on target slot 0, and its texture, when the viewport is
// exactly the surface and the texture is larger than it (padded).
bool PaddedSurfaceTarget(int* clearWidth, int* clearHeight)
{
    const int32_t id = Surface_GetTarget();
    if (id < 0)
        return false;
    const Surface* surface = Surface_Find(id);
    if (surface == nullptr)
        return false;
    const GPUTexture* texture = Texture_GetObject(surface->texture);
    if (texture == nullptr)
        return false;
    const GfxViewportRect& viewport = g_GfxViewport;
    if (viewport.x != 0 || viewport.y != 0 || viewport.w != surface->width || viewport.h != surface->height)
        return false;
    if (texture->width == surface->width && texture->height == surface->height)
        return false;
    *clearWidth = std::min(surface->width + 1, texture->width);
    *clearHeight = std::min(surface->height + 1, texture->height);
    return true;
}

// An inverse whose determinant overflowed or underflowed holds infinities or
// NaNs; such a matrix maps nothing back.
bool AllFinite(const Matrix& matrix)
{
    return std::all_of(std::begin(matrix.m), std::end(matrix.m), [](float x) { return std::isfinite(x); });
}

bool IsFiniteRect(const GfxRect& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Truncated towards zero; a value beyond float's integer range stays as it is.
float Whole(float value)
{
    return std::trunc(value);
}

} // namespace

void Graphics_RequestReset()
{
    g_GraphicsResetCountdown = kGraphicsResetDelayFrames;
}

// ---- Start-up and shutdown -------------------------------------------------------

int GR_D3D_Init(void* window, int width, int height, int flags)
{
    s_Graphics.screenWidth = ClampToDisplay(width, Display_GetWidth());
    s_Graphics.screenHeight = ClampToDisplay(height, Display_GetHeight());
    const int result = Gfx_Start(window, s_Graphics.screenWidth, s_Graphics.screenHeight, flags);
    if (result == 0)
        return 0;

    Matrix identity;
    Matrix_BuildIdentity(&identity);
    Gfx_SetMatrix(kMatrixWorld, &identity);
    Texture_ResetTable();
    RenderState_Init();
    RenderState_ResetIfReady();
    ClearAll(0);

    // The window's own size, not the clamped screen size.
    const int windowWidth = Window_GetWidth();
    const int windowHeight = Window_GetHeight();
    if (Gfx_IsReady())
        StoreAndSetViewport(0, 0, windowWidth, windowHeight);
    Gfx_SetViewMatrices2D(0, 0, static_cast<float>(windowWidth), static_cast<float>(windowHeight), 0);
    Gfx_InitOverlay();
    Gfx_CreateWhiteTexture();
    return result;
}

bool Graphics_Start(int32_t width, int32_t height, int32_t flags)
{
    return GR_D3D_Init(&g_X11Window, width, height, flags) != 0;
}

void Graphics_Shutdown()
{
    Gfx_FreeWhiteTexture();
    Surface_FreeAll();
    VertexBuffer_DestroyAllGPU();
    VertexBatch_FreeBuffer();
}

void Gfx_CreateWhiteTexture()
{
    if (s_Graphics.whiteTexture != kNoTextureId)
        return;
    const uint32_t pixel = kWhitePixel;
    s_Graphics.whiteTexture = Texture_CreateFromPixels(kWhiteTextureSize, kWhiteTextureSize,
                                                       reinterpret_cast<const uint8_t*>(&pixel), kBytesPerPixel);
    s_Graphics.pWhiteSlot =
        Texture_Exists(s_Graphics.whiteTexture) ? Texture_GetSlot(s_Graphics.whiteTexture) : nullptr;
    if (s_Graphics.pWhiteSlot == nullptr)
        s_Graphics.whiteTexture = kNoTextureId;
}

void Gfx_FreeWhiteTexture()
{
    if (s_Graphics.whiteTexture != kNoTextureId)
        Texture_Delete(s_Graphics.whiteTexture);
    s_Graphics.whiteTexture = kNoTextureId;
    s_Graphics.pWhiteSlot = nullptr;
}

int Gfx_GetWhiteTexture()
{
    return s_Graphics.whiteTexture;
}

TextureSlot* Gfx_GetWhiteTextureSlot()
{
    return s_Graphics.pWhiteSlot;
}

void Gfx_RestoreAfterReset()
{
    Surface_FreeAll();
    Gfx_Reset();
    ClearAll(0);
    // Without a started back end there is no GL to apply states to.
    if (!Gfx_IsReady())
        return;
    if (GameData_IsMajorVersion2())
        RenderState_ApplyAll();
    else
        RenderState_ResetAndApply();
}

void Gfx_FrameHook() {}

// ---- Frame bracket ---------------------------------------------------------------------

bool Start_Frame()
{
    // The render state's bookkeeping runs with graphics or without.
    RenderState_BeginFrameCheck();
    if (!Gfx_IsReady())
        return false;
    Gfx_BeginFrame();
    return true;
}

bool End_Frame(bool present)
{
    ZK_VALIDATE(RenderState_CheckFrameEnd());
    if (!Gfx_IsReady())
        return false;
    Gfx_EndFrame();
    if (present)
    {
        const int64_t start = Timing_Time();
        Gfx_Present();
        s_Graphics.lastPresentTime = Timing_Time() - start;
    }
    return true;
}

int Gfx_PresentNow()
{
    Gfx_BeginFrame();
    Gfx_EndFrame();
    Gfx_Present();
    return 1;
}

int64_t Gfx_GetLastPresentTime()
{
    return s_Graphics.lastPresentTime;
}

// ---- Screen, viewport, clear, pixels -------------------------------------------------

void Gfx_GetScreenSize(int* width, int* height)
{
    if (width != nullptr)
        *width = s_Graphics.screenWidth;
    if (height != nullptr)
        *height = s_Graphics.screenHeight;
}

void Gfx_SetScreenSize(int width, int height)
{
    width = ClampToDisplay(width, Display_GetWidth());
    height = ClampToDisplay(height, Display_GetHeight());
    if (width != s_Graphics.screenWidth || height != s_Graphics.screenHeight)
    {
        s_Graphics.screenWidth = width;
        s_Graphics.screenHeight = height;
        if (Gfx_IsReady())
            StoreAndSetViewport(0, 0, width, height);
    }
    Gfx_SetViewMatrices2D(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

int Gfx_GetDefaultTargetWidth()
{
    return s_Graphics.screenTargetWidth;
}

int Gfx_GetDefaultTargetHeight()
{
    return s_Graphics.screenTargetHeight;
}

bool ScreenTarget_Create(int width, int height)
{
    // The screen is the window's own back buffer: it exists while the
    // window's context is current.
    if (glXGetCurrentContext() == nullptr || width <= 0 || height <= 0)
        return false;
    s_Graphics.screenTargetWidth = width;
    s_Graphics.screenTargetHeight = height;
    RenderTarget_SetWindowSize(width, height);
    return true;
}

void ScreenTarget_Destroy()
{
    s_Graphics.screenTargetWidth = 0;
    s_Graphics.screenTargetHeight = 0;
}

void Gfx_SetViewport(int x, int y, int width, int height)
{
    if (!Gfx_IsReady())
        return;
    StoreAndSetViewport(x, y, width, height);
}

const GfxViewport& Gfx_GetViewport()
{
    return s_Graphics.viewport;
}

void Draw_Clear(uint32_t colour)
{
    // Before graphics start there is neither a batch to draw nor GL state to
    // apply, and the clear itself would do nothing.
    if (!Gfx_IsReady())
        return;
    VertexBatch_Flush();
    int clearWidth = 0;
    int clearHeight = 0;
    if (!PaddedSurfaceTarget(&clearWidth, &clearHeight))
    {
        ClearAll(colour);
        return;
    }
    // The extra row and column are cleared with the surface so that filtering
    // at its right and bottom edges reads the clear colour.
    const GfxViewportRect previous = g_GfxViewport;
    Gfx_SetViewportRect(0, 0, clearWidth, clearHeight);
    ClearAll(colour);
    Gfx_SetViewportRect(previous.x, previous.y, previous.w, previous.h);
}

void Draw_ClearAlpha(uint32_t colour, double alpha)
{
    Draw_Clear((colour & kColourMask) | (static_cast<uint32_t>(AlphaToByte(alpha)) << 24));
}

uint32_t Gfx_ReadPixel(int x, int y)
{
    int width = 1;
    int height = 1;
    uint8_t* pixels = Screen_ReadPixels(x, y, &width, &height);
    if (pixels == nullptr)
        return 0;
    uint32_t word = 0;
    if (width >= 1 && height >= 1)
        memcpy(&word, pixels, sizeof(word));
    ZK_FREE(pixels);
    return word;
}

// ---- 2D view -------------------------------------------------------------------------

void Gfx_SetViewBounds(float x, float y, float width, float height, float angle)
{
    GfxRect& bounds = s_Graphics.viewBounds;
    if (std::fabs(angle) < kUnrotatedAngle)
    {
        bounds = {x - kViewBoundsMargin, y - kViewBoundsMargin, x + width + kViewBoundsMargin,
                  y + height + kViewBoundsMargin};
    }
    else
    {
        const float radians = angle * kMatrixDegreesToRadians;
        const float s = std::fabs(std::sin(radians));
        const float c = std::fabs(std::cos(radians));
        const float rotatedWidth = height * s + width * c;
        const float rotatedHeight = height * c + width * s;
        bounds = {x + (width - rotatedWidth) / 2, y + (height - rotatedHeight) / 2, x + (width + rotatedWidth) / 2,
                  y + (height + rotatedHeight) / 2};
    }
    Gfx_InvalidateCullRect();
}

void Gfx_SetViewMatrices2D(float x, float y, float width, float height, float angle)
{
    s_Graphics.view = {x, y, width, height, angle};
    Gfx_SetViewBounds(x, y, width, height, angle);

    const float centreX = x + width / 2;
    const float centreY = y + height / 2;
    const float radians = angle * kMatrixDegreesToRadians;
    const float eye[3] = {centreX, centreY, kView2DEyeZ};
    const float target[3] = {centreX, centreY, 0.0f};
    const float up[3] = {std::sin(-radians), std::cos(-radians), 0.0f};
    Matrix view;
    Matrix_BuildLookAt(&view, eye, target, up);

    s_Graphics.projection2D = true;
    s_Graphics.projectionNear = kView2DNear;
    s_Graphics.projectionFar = kView2DFar;
    const float flip = static_cast<float>(RenderTarget_GetOrientation());
    Matrix projection;
    Matrix_BuildOrtho(&projection, width, -(height * flip), kView2DNear, kView2DFar);

    Gfx_SetMatrix(kMatrixView, &view);
    Gfx_SetMatrix(kMatrixProjection, &projection);
    Gfx_InvalidateCullRect();
}

const GfxView2D& Gfx_GetView2D()
{
    return s_Graphics.view;
}

const GfxRect& Gfx_GetViewBounds()
{
    return s_Graphics.viewBounds;
}

bool Gfx_IsProjection2D()
{
    return s_Graphics.projection2D;
}

void Gfx_SetProjection2D(bool is2D)
{
    s_Graphics.projection2D = is2D;
    if (is2D)
    {
        s_Graphics.projectionNear = kView2DNear;
        s_Graphics.projectionFar = kView2DFar;
    }
}

void Gfx_InvalidateCullRect()
{
    s_Graphics.cullRectDirty = true;
}

const GfxRect& Gfx_UpdateCullRect()
{
    if (!s_Graphics.cullRectDirty)
        return s_Graphics.cullRect;
    s_Graphics.cullRectDirty = false;
    Matrix world;
    Gfx_GetMatrix(kMatrixWorld, &world);
    s_Graphics.cullRect = Gfx_CullRectOf(world);
    return s_Graphics.cullRect;
}

GfxRect Gfx_CullRectOf(const Matrix& world)
{
    const GfxRect& b = s_Graphics.viewBounds;
    const GfxRect whole = {Whole(b.left), Whole(b.top), Whole(b.right), Whole(b.bottom)};
    Matrix inverse = world;
    // A world matrix without an inverse maps nothing back: cull against the
    // view bounds themselves.
    if (Matrix_Invert(&inverse) == 0 || !AllFinite(inverse))
        return whole;
    const float corners[4][2] = {{b.left, b.top}, {b.right, b.top}, {b.left, b.bottom}, {b.right, b.bottom}};
    GfxRect r = {};
    for (int i = 0; i < 4; ++i)
    {
        const float* m = inverse.m;
        const float tx = Whole(corners[i][0] * m[0] + corners[i][1] * m[4] + m[12]);
        const float ty = Whole(corners[i][0] * m[1] + corners[i][1] * m[5] + m[13]);
        if (i == 0)
        {
            r = {tx, ty, tx, ty};
            continue;
        }
        r = {std::min(r.left, tx), std::min(r.top, ty), std::max(r.right, tx), std::max(r.bottom, ty)};
    }
    return IsFiniteRect(r) ? r : whole;
}

// ---- Window ------------------------------------------------------------------------

void Window_SetCaption(const char* caption, bool)
{
    const char* text = caption != nullptr ? caption : "";
    const size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(ZK_ALLOC(size));
    memcpy(copy, text, size);
    ZK_FREE(s_Graphics.pCaption);
    s_Graphics.pCaption = copy;
    Window_SetTitle(s_Graphics.pCaption);
}

const char* Window_GetCaption()
{
    return s_Graphics.pCaption;
}

void Window_SetColour(uint32_t colour)
{
    s_Graphics.windowColour = colour | kOpaqueAlpha;
}

uint32_t Window_GetColour()
{
    return s_Graphics.windowColour & kColourMask;
}

void Window_SetRectangle(int x, int y, int width, int height)
{
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    s_Graphics.windowRectangleChanged = true;
}

bool Window_GetRectangleChanged()
{
    return s_Graphics.windowRectangleChanged;
}

void Window_SetMinWidth(int value)
{
    s_Graphics.windowMinWidth = value;
    Window_OnSetMinWidth(value);
}

void Window_SetMaxWidth(int value)
{
    s_Graphics.windowMaxWidth = value;
    Window_OnSetMaxWidth(value);
}

void Window_SetMinHeight(int value)
{
    s_Graphics.windowMinHeight = value;
    Window_OnSetMinHeight(value);
}

void Window_SetMaxHeight(int value)
{
    s_Graphics.windowMaxHeight = value;
    Window_OnSetMaxHeight(value);
}

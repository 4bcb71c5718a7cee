// The layer between the game loop and the GL back end: graphics start-up and
// shutdown, the frame bracket, the screen size and viewport, clearing, the 2D
// view with its view bounds and cull rectangle, the white texture untextured
// primitives draw with, and the window's caption and colour.
//
// Main thread only.
#pragma once

#include <cstdint>

struct Matrix;
struct TextureSlot;

// The 2D view's camera: the eye sits at z kView2DEyeZ looking along +z.
constexpr float kView2DEyeZ = -16000.0f;
constexpr float kView2DNear = 1.0f;
constexpr float kView2DFar = 32000.0f;

// The clear every start-up and reset does: colour, depth and stencil.
constexpr int32_t kClearAll = 7;

// The graphics layer's copy of the window size: the game's configured size
// and the size the window was created (or last reset) with.
struct GraphicsWindowSize
{
    int configuredWidth;
    int configuredHeight;
    int width;
    int height;
};
extern GraphicsWindowSize g_GraphicsWindowSize;

// Frames still to run before the graphics reset the window asked for; 0 when
// none is pending. The frame counts it down and runs Gfx_RestoreAfterReset at
// 1.
extern int g_GraphicsResetCountdown;
void Graphics_RequestReset();

// ---- Start-up and shutdown ---------------------------------------------------
// Starts graphics on the window's current GL context; non-zero on success.
int GR_D3D_Init(void* window, int width, int height, int flags);
// The runner's graphics-start hook: GR_D3D_Init on the game window.
bool Graphics_Start(int32_t width, int32_t height, int32_t flags);
void Graphics_Shutdown();
void Gfx_CreateWhiteTexture();
void Gfx_FreeWhiteTexture();
// The white texture's id, -1 when there is none, and its table slot (null
// when none): the texture untextured primitives are drawn with.
int Gfx_GetWhiteTexture();
TextureSlot* Gfx_GetWhiteTextureSlot();
// The frame's graphics-reset steps (countdown 1, and above 1).
void Gfx_RestoreAfterReset();
void Gfx_FrameHook();

// ---- Frame bracket -------------------------------------------------------------
// Both return whether GL is ready (and do nothing when it is not).
bool Start_Frame();
bool End_Frame(bool present);
// Begin, end and present at once; 1.
int Gfx_PresentNow();
// Duration in microseconds of the last Gfx_Present.
int64_t Gfx_GetLastPresentTime();

// ---- Screen, viewport, clear, pixels -----------------------------------------------
void Gfx_GetScreenSize(int* width, int* height);
void Gfx_SetScreenSize(int width, int height);
// The window back buffer's size (the screen target's).
int Gfx_GetDefaultTargetWidth();
int Gfx_GetDefaultTargetHeight();
// The screen's render target: the window's own back buffer of width x
// height, usable once GL is current; false when it cannot be had.
bool ScreenTarget_Create(int width, int height);
void ScreenTarget_Destroy();

struct GfxViewport
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
void Gfx_SetViewport(int x, int y, int width, int height);
const GfxViewport& Gfx_GetViewport();
// Clears the current target; `colour` is a vertex colour word 0xAABBGGRR.
void Draw_Clear(uint32_t colour);
void Draw_ClearAlpha(uint32_t colour, double alpha);
// The window framebuffer's pixel at (x, y) (0xAABBGGRR); 0 when the read fails.
uint32_t Gfx_ReadPixel(int x, int y);

// ---- 2D view -------------------------------------------------------------------
struct GfxView2D
{
    float x;
    float y;
    float width;
    float height;
    float angle; // degrees
};
struct GfxRect
{
    float left;
    float top;
    float right;
    float bottom;
};
void Gfx_SetViewBounds(float x, float y, float width, float height, float angle);
void Gfx_SetViewMatrices2D(float x, float y, float width, float height, float angle);
const GfxView2D& Gfx_GetView2D();
const GfxRect& Gfx_GetViewBounds();
// Whether the projection was last set by the 2D view (near 1, far 32000).
bool Gfx_IsProjection2D();
// Records whether the projection now set is the 2D one (the overlay and the
// surfaces set their own projections and put the record back).
void Gfx_SetProjection2D(bool is2D);
void Gfx_InvalidateCullRect();
// Recomputes the cull rectangle when a matrix or the view changed; returns it.
const GfxRect& Gfx_UpdateCullRect();
// The cull rectangle the view bounds give under this world matrix (what
// Gfx_UpdateCullRect computes for the current one).
GfxRect Gfx_CullRectOf(const Matrix& world);

// ---- Window --------------------------------------------------------------------
// Keeps a copy of the caption (null becomes "") and names the window with it.
void Window_SetCaption(const char* caption, bool flag = false);
// The kept caption; null before the first.
const char* Window_GetCaption();
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
void Window_SetRectangle(int x, int y, int width, int height);
bool Window_GetRectangleChanged();
void Window_SetMinWidth(int value);
void Window_SetMaxWidth(int value);
void Window_SetMinHeight(int value);
void Window_SetMaxHeight(int value);

// interface settled

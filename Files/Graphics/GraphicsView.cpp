// The screen size, the screen's render target, the viewport, clearing and
// reading back a pixel.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/GraphicsViewInternal.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr float kClearDepth = 1.0f;
constexpr uint32_t kClearColourMask = 0x00FFFFFFu;

struct GraphicsViewState
{
    int screenWidth = 0;
    int screenHeight = 0;
    GfxViewport viewport = {};
    int screenTargetWidth = 0;
    int screenTargetHeight = 0;
};
GraphicsViewState s_View;

// Display clamps apply only when the display's size is known.
int ClampToDisplay(int value, int displaySize)
{
    return displaySize > 0 ? std::min(value, displaySize) : value;
}

uint8_t AlphaToByte(double alpha)
{
    if (!(alpha > 0.0))
        return 0;
    if (alpha > 1.0)
        return 0xFF;
    return static_cast<uint8_t>(alpha * 255.0);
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

} // namespace

void GraphicsView_StoreScreenSize(int* width, int* height)
{
    s_View.screenWidth = ClampToDisplay(*width, Display_GetWidth());
    s_View.screenHeight = ClampToDisplay(*height, Display_GetHeight());
    *width = s_View.screenWidth;
    *height = s_View.screenHeight;
}

void GraphicsView_StoreAndSetViewport(int x, int y, int width, int height)
{
    VertexBatch_Flush();
    s_View.viewport = {x, y, width, height};
    Gfx_SetViewportRect(x, y, width, height);
}

void GraphicsView_ClearAll(uint32_t colour)
{
    Gfx_Clear(colour, 0, kClearAll, kClearDepth);
}

void Gfx_GetScreenSize(int* width, int* height)
{
    if (width != nullptr)
        *width = s_View.screenWidth;
    if (height != nullptr)
        *height = s_View.screenHeight;
}

void Gfx_SetScreenSize(int width, int height)
{
    width = ClampToDisplay(width, Display_GetWidth());
    height = ClampToDisplay(height, Display_GetHeight());
    if (width != s_View.screenWidth || height != s_View.screenHeight)
    {
        s_View.screenWidth = width;
        s_View.screenHeight = height;
        if (Gfx_IsReady())
            GraphicsView_StoreAndSetViewport(0, 0, width, height);
    }
    Gfx_SetViewMatrices2D(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

int Gfx_GetDefaultTargetWidth()
{
    return s_View.screenTargetWidth;
}

int Gfx_GetDefaultTargetHeight()
{
    return s_View.screenTargetHeight;
}

bool ScreenTarget_Create(int width, int height)
{
    // The screen is the window's own back buffer: it exists while the
    // window's context is current.
    if (glXGetCurrentContext() == nullptr || width <= 0 || height <= 0)
        return false;
    s_View.screenTargetWidth = width;
    s_View.screenTargetHeight = height;
    RenderTarget_SetWindowSize(width, height);
    return true;
}

void ScreenTarget_Destroy()
{
    s_View.screenTargetWidth = 0;
    s_View.screenTargetHeight = 0;
}

void Gfx_SetViewport(int x, int y, int width, int height)
{
    if (!Gfx_IsReady())
        return;
    GraphicsView_StoreAndSetViewport(x, y, width, height);
}

const GfxViewport& Gfx_GetViewport()
{
    return s_View.viewport;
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
        GraphicsView_ClearAll(colour);
        return;
    }
    // The extra row and column are cleared with the surface so that filtering
    // at its right and bottom edges reads the clear colour.
    const GfxViewportRect previous = g_GfxViewport;
    Gfx_SetViewportRect(0, 0, clearWidth, clearHeight);
    GraphicsView_ClearAll(colour);
    Gfx_SetViewportRect(previous.x, previous.y, previous.w, previous.h);
}

void Draw_ClearAlpha(uint32_t colour, double alpha)
{
    Draw_Clear((colour & kClearColourMask) | (static_cast<uint32_t>(AlphaToByte(alpha)) << 24));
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

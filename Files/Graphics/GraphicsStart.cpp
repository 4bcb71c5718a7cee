// Graphics start-up and shutdown, the reset request and the white texture.
// The frame bracket is GraphicsFrame.cpp, the screen and viewport
// GraphicsView.cpp, the 2D view GraphicsView2D.cpp and the window
// GraphicsWindow.cpp.
#include "Files/Graphics/GraphicsStart.h"

#include "Files/Buffer/VertexBuffer.h"
#include "Files/Graphics/GraphicsViewInternal.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Runner/GameData.h"
#include "Linux/X11Window.h"

GraphicsWindowSize g_GraphicsWindowSize = {};
int g_GraphicsResetCountdown = 0;

namespace
{

// A reset asked for in a frame runs at the start of the next one.
constexpr int kGraphicsResetDelayFrames = 1;
constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;
constexpr int kWhiteTextureSize = 1;
constexpr int kBytesPerPixel = 4;

struct GraphicsStartState
{
    int32_t whiteTexture = kNoTextureId;
    TextureSlot* pWhiteSlot = nullptr;
};
GraphicsStartState s_Graphics;

} // namespace

void Graphics_RequestReset()
{
    g_GraphicsResetCountdown = kGraphicsResetDelayFrames;
}

// ---- Start-up and shutdown -------------------------------------------------------

int GR_D3D_Init(void* window, int width, int height, int flags)
{
    GraphicsView_StoreScreenSize(&width, &height);
    const int result = Gfx_Start(window, width, height, flags);
    if (result == 0)
        return 0;

    Matrix identity;
    Matrix_BuildIdentity(&identity);
    Gfx_SetMatrix(kMatrixWorld, &identity);
    Texture_ResetTable();
    RenderState_Init();
    RenderState_ResetIfReady();
    GraphicsView_ClearAll(0);

    // The window's own size, not the clamped screen size.
    const int windowWidth = Window_GetWidth();
    const int windowHeight = Window_GetHeight();
    if (Gfx_IsReady())
        GraphicsView_StoreAndSetViewport(0, 0, windowWidth, windowHeight);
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
    GraphicsView_ClearAll(0);
    // Without a started back end there is no GL to apply states to.
    if (!Gfx_IsReady())
        return;
    if (GameData_IsMajorVersion2())
        RenderState_ApplyAll();
    else
        RenderState_ResetAndApply();
}

void Gfx_FrameHook() {}

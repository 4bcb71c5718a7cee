#include "Files/Graphics/GraphicsInstall.h"

#include <cstdint>
#include <cstring>

#include "Files/Background/Background.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/RoomViews.h"
#include "Files/Shader/Shader.h"
#include "Files/Sprite/Sprite.h"
#include "Linux/X11Window.h"

// The game's own shaders compile once the back end is up (those loaded
// before it wait for this); the sprites and backgrounds then make their
// textures.
bool Graphics_StartWithAssets(int32_t width, int32_t height, int32_t flags)
{
    if (!Graphics_Start(width, height, flags))
        return false;
    Shader_CompileAll();
    g_pConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    Background_InitTextures();
    return true;
}

// The shader records point into the program table that the back end frees.
void Graphics_ReleaseBackEnd()
{
    Shader_FreeAll();
    Gfx_Shutdown();
}

void Graphics_ReleaseLayer()
{
    Graphics_Shutdown();
    Surface_Shutdown();
}

void Graphics_ApplyTextureFiltering()
{
    RenderState_SetAllTexFilter(Gfx_GetPixelInterpolation());
}

bool Graphics_MouseRoomPosition(int32_t device, float* x, float* y)
{
    int32_t roomX = 0;
    int32_t roomY = 0;
    Mouse_GetRoomXY(&roomX, &roomY, device);
    *x = static_cast<float>(roomX);
    *y = static_cast<float>(roomY);
    return true;
}

bool Graphics_ApplicationSurfaceId(int32_t* id)
{
    if (!Surface_Exists(g_ApplicationSurface.id))
        return false;
    *id = g_ApplicationSurface.id;
    return true;
}

void Graphics_InputDrawArea(IODrawArea* out)
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    AppSurface_GetDisplayRect(&left, &top, &right, &bottom);
    *out = {Window_GetWidth(), Window_GetHeight(), left, top, g_GUISettings.width, g_GUISettings.height};
}

void Graphics_WindowToGuiMatrix(float matrix[16])
{
    std::memcpy(matrix, g_GUITransform.windowToGUI.m, sizeof(g_GUITransform.windowToGUI.m));
}

void* Graphics_ClaimVertices(int primitive, void* texture, int stride, int count)
{
    return VertexBatch_Reserve(primitive, static_cast<GPUTexture*>(texture), stride, count);
}

// Drawing starts again from the base state pushed when the game was prepared.
void Graphics_RestartRenderState()
{
    RenderState_Pop();
    RenderState_Push();
}

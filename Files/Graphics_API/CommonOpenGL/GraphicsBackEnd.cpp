// Start and end of the GL back end and the frame bracket.
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"

#include <GL/gl.h>

#include "Files/Base/Console.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Graphics_API/CommonOpenGL/DeferredClear.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Linux/X11Window.h"

namespace
{

struct BackEndState
{
    bool started;
    bool frameActive;
    bool presented;
    bool pixelInterpolation;
    bool keepAspectRatio;
};
BackEndState s_BackEnd = {};
// Frames drawn since the program started; never reset.
uint32_t s_FrameCounter = 0;

} // namespace

bool Gfx_IsReady()
{
    return s_BackEnd.started;
}

bool Gfx_IsFrameActive()
{
    return s_BackEnd.frameActive;
}

bool Gfx_GetPixelInterpolation()
{
    return s_BackEnd.pixelInterpolation;
}

bool Gfx_GetKeepAspectRatio()
{
    return s_BackEnd.keepAspectRatio;
}

bool Gfx_WasPresented()
{
    return s_BackEnd.presented;
}

uint32_t Graphics_FrameCounter()
{
    return s_FrameCounter;
}

int Gfx_Start(void*, int width, int height, int flags)
{
    // Everything below talks to the current context; without one there is
    // nothing to start.
    if (glXGetCurrentContext() == nullptr)
    {
        g_pConsole->Output("Graphics start: no GL context is current\n");
        return 0;
    }
    if (!GLFunctions_Load())
        g_pConsole->Output("Graphics start: GL 2 entry points missing, drawing without shaders\n");

    s_BackEnd.started = true;
    DeferredClear_Reset();
    glDepthRange(0.0, 1.0);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DITHER);
    GLState_ForgetSent();
    glDepthFunc(GL_LEQUAL);

    Gfx_DetectCapabilities();
    // The window layer makes its screen; it ends the process when it cannot.
    Window_SetScreenSize(width, height);
    RenderTarget_Init();

    s_BackEnd.pixelInterpolation = (flags & kGfxStartFlagPixelInterpolation) != 0;
    s_BackEnd.keepAspectRatio = (flags & kGfxStartFlagKeepAspectRatio) != 0;

    if (Gfx_ShadersSupported())
    {
        Gfx_CreateDefaultTexture();
        ShaderProgram_RecreateAll();
        BuiltinShaders_Create();
    }
    return 1;
}

void Gfx_Shutdown()
{
    DeferredClear_Reset();
    ScreenTarget_Destroy();
    Overlay_Shutdown();
    // GL objects exist only after a start; a start-up that failed before it
    // has no GL entry points to delete anything with.
    if (s_BackEnd.started)
    {
        Gfx_DestroyDefaultTexture();
        ShaderProgram_DeleteGLObjects();
        GPUTexture_ReleaseAll(true);
    }
    BuiltinShaders_Reset();
    ShaderProgram_FreeAll();
    s_BackEnd = {};
}

bool Gfx_Reset()
{
    Window_GraphicsReset();
    return true;
}

void Gfx_InitOverlay()
{
    Overlay_Init();
    RenderTarget_SetSize(Window_GetWidth(), Window_GetHeight());
}

void Gfx_BeginFrame()
{
    if (s_BackEnd.frameActive || !s_BackEnd.started)
        return;
    s_BackEnd.frameActive = true;
    s_BackEnd.presented = false;
    Overlay_TimingReset();
    Gfx_BindDefaultOnActiveStage();
}

void Gfx_EndFrame()
{
    if (!s_BackEnd.frameActive)
        return;
    Overlay_FrameEnd();
    if (s_BackEnd.started)
    {
        VertexBatch_Flush();
        VertexBatch_Reset();
        if (Gfx_ShadersSupported() && g_TextureStages.activeStage != 0)
            Gfx_SetActiveTextureStage(0);
    }
    Window_UpdatePresentFlag();
    s_BackEnd.frameActive = false;
    ++s_FrameCounter;
}

void Gfx_Present()
{
    s_BackEnd.presented = true;
}

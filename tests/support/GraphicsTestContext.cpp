/*
 * Starts the graphics layer, or only its back end, on top of the GL context, and shuts it down
 * before that context goes. m_started guards the shutdown calls, so Stop can follow a failed Start
 * or another Stop.
 */
#include "support/GraphicsTestContext.h"

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

bool TestGraphics::Start(int width, int height)
{
    if (!TestGLContext::Start(width, height))
        return false;
    m_started = GR_D3D_Init(nullptr, width, height, 0) != 0;
    return m_started;
}

void TestGraphics::Stop()
{
    if (m_started)
    {
        VertexBatch_Reset();
        Graphics_Shutdown();
        Gfx_Shutdown();
        m_started = false;
    }
    // Outside the guard, so these run even when GR_D3D_Init failed or was not reached.
    Surface_Shutdown();
    VertexBatch_FreeBuffer();
    TestGLContext::Stop();
}

bool TestBackEnd::Start(int width, int height)
{
    if (!TestGLContext::Start(width, height))
        return false;
    m_started = Gfx_Start(nullptr, width, height, 0) != 0;
    if (m_started && ScreenTarget_Create(width, height))
    {
        RenderTarget_Init();
        return true;
    }
    // m_started stays true when only the screen target failed, so Stop still calls Gfx_Shutdown.
    return false;
}

void TestBackEnd::Stop()
{
    if (m_started)
    {
        Gfx_Shutdown();
        m_started = false;
    }
    TestGLContext::Stop();
}

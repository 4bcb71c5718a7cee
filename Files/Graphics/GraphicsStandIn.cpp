// The frame services in the form they take until the graphics layer is
// built. A frame is cleared and presented with plain GL on the window's own
// buffer; the 2D view uses GL's fixed-function matrices. The graphics layer
// replaces this file.
#include "Files/Graphics/GraphicsServices.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstring>

#include "Files/Base/Console.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"

GraphicsWindowSize g_GraphicsWindowSize = {};
int g_GraphicsResetCountdown = 0;

namespace
{

// A reset asked for in a frame runs at the start of the next one.
constexpr int kGraphicsResetDelayFrames = 1;
// The 2D view's depth range.
constexpr double kViewNear = -32000.0;
constexpr double kViewFar = 32000.0;

char* s_pCaption = nullptr;

bool HaveContext()
{
    return glXGetCurrentContext() != nullptr;
}

} // namespace

void Graphics_RequestReset()
{
    g_GraphicsResetCountdown = kGraphicsResetDelayFrames;
}

void Start_Frame() {}

void End_Frame(bool)
{
    // Nothing is batched, so nothing waits to be drawn.
}

void Draw_Clear(uint32_t colour)
{
    if (!HaveContext())
        return;
    constexpr float kScale = 1.0f / 255.0f;
    glClearColor(static_cast<float>((colour >> 16) & 0xFF) * kScale, static_cast<float>((colour >> 8) & 0xFF) * kScale,
                 static_cast<float>(colour & 0xFF) * kScale, static_cast<float>((colour >> 24) & 0xFF) * kScale);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void Gfx_SetViewport(int x, int y, int width, int height)
{
    if (!HaveContext() || width < 0 || height < 0)
        return;
    glViewport(x, y, width, height);
}

void Gfx_SetViewMatrices2D(int x, int y, int width, int height, float angle)
{
    if (!HaveContext())
        return;
    // (x, y) at the top left, y growing downwards, rotated about the centre.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x, x + width, y + height, y, kViewNear, kViewFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const double centreX = x + width / 2.0;
    const double centreY = y + height / 2.0;
    glTranslated(centreX, centreY, 0);
    glRotated(angle, 0, 0, 1);
    glTranslated(-centreX, -centreY, 0);
}

bool ScreenTarget_Create(int width, int height)
{
    // Frames are drawn straight into the window's own buffer, which serves as
    // the screen target while a GL context is current.
    return HaveContext() && width > 0 && height > 0;
}

void ScreenTarget_Destroy() {}

void Window_SetCaption(const char* caption, bool)
{
    const char* text = caption != nullptr ? caption : "";
    const size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(ZK_ALLOC(size));
    memcpy(copy, text, size);
    ZK_FREE(s_pCaption);
    s_pCaption = copy;
    Window_SetTitle(s_pCaption);
}

const char* Window_GetCaption()
{
    return s_pCaption != nullptr ? s_pCaption : "";
}

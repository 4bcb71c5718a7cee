/*
 * Builds a GL context from the X server up: display, visual, window, context and then the GL entry
 * points, each resting on the one before. Start returns at the first failure and leaves what it
 * has made in the members; Stop releases whichever of them are set, in reverse order. ReadPixel
 * reads the back buffer, whose contents are undefined after a swap, so pixels are checked before
 * Swap.
 */
#include "support/GLTestContext.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Linux/GLDriver.h"

namespace
{

// Names followed by values, ended by None; GLX_RGBA and GLX_DOUBLEBUFFER are flags without a
// value. The sizes are minimums.
int kVisual[] = {GLX_RGBA,
                 GLX_DOUBLEBUFFER,
                 GLX_RED_SIZE,
                 8,
                 GLX_GREEN_SIZE,
                 8,
                 GLX_BLUE_SIZE,
                 8,
                 GLX_ALPHA_SIZE,
                 8,
                 GLX_DEPTH_SIZE,
                 24,
                 GLX_STENCIL_SIZE,
                 8,
                 None};

} // namespace

bool TestGLContext::Start(int width, int height)
{
    if (!m_xvfb.Start())
    {
        m_error = "no X server: " + m_xvfb.Error();
        return false;
    }
    m_display = XOpenDisplay(m_xvfb.DisplayName().c_str());
    if (m_display == nullptr)
    {
        m_error = "cannot open " + m_xvfb.DisplayName();
        return false;
    }
    const int screen = DefaultScreen(m_display);
    XVisualInfo* visual = glXChooseVisual(m_display, screen, kVisual);
    if (visual == nullptr)
    {
        m_error = "no GLX visual with RGBA 8888, depth and stencil";
        return false;
    }
    const ::Window root = RootWindow(m_display, screen);
    m_colormap = XCreateColormap(m_display, root, visual->visual, AllocNone);
    XSetWindowAttributes attributes = {};
    // The window needs a colormap made for its own visual: when that differs from the root's, the
    // inherited one makes XCreateWindow fail with BadMatch.
    attributes.colormap = m_colormap;
    m_window = XCreateWindow(m_display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                             visual->depth, InputOutput, visual->visual, CWColormap, &attributes);
    XMapWindow(m_display, m_window);
    XSync(m_display, False);
    m_context = glXCreateContext(m_display, visual, nullptr, True);
    XFree(visual);
    if (m_context == nullptr || !glXMakeCurrent(m_display, m_window, m_context))
    {
        m_error = "cannot make a GLX context current";
        return false;
    }
    GLDriver_KeepLoaded();
    if (!GLFunctions_Load())
    {
        m_error = "GL entry points missing (see the console)";
        return false;
    }
    m_width = width;
    m_height = height;
    glViewport(0, 0, width, height);
    return true;
}

void TestGLContext::Stop()
{
    if (m_display != nullptr)
    {
        if (m_context != nullptr)
        {
            GLFunctions_Clear();
            // A context that is still current is not destroyed until it is released, so it is
            // released first.
            glXMakeCurrent(m_display, None, nullptr);
            glXDestroyContext(m_display, m_context);
            m_context = nullptr;
        }
        if (m_window != 0)
            XDestroyWindow(m_display, m_window);
        if (m_colormap != 0)
            XFreeColormap(m_display, m_colormap);
        XCloseDisplay(m_display);
        m_display = nullptr;
        m_window = 0;
        m_colormap = 0;
    }
    m_xvfb.Stop();
}

uint32_t TestGLContext::ReadPixel(int x, int y) const
{
    uint8_t rgba[4] = {};
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom: in a window 256 high, y = 0 reads row 255 and y = 255 reads
    // row 0.
    glReadPixels(x, m_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Shifts make the result independent of the machine's byte order: bytes 11, 22, 33, 44 (hex)
    // give 0x44332211.
    return static_cast<uint32_t>(rgba[0]) | (static_cast<uint32_t>(rgba[1]) << 8) |
           (static_cast<uint32_t>(rgba[2]) << 16) | (static_cast<uint32_t>(rgba[3]) << 24);
}

void TestGLContext::Swap() const
{
    glFinish();
    glXSwapBuffers(m_display, m_window);
}

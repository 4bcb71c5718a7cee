// A GL 2.1 context for tests that draw: a private X server (Xvfb with Mesa's
// software GL), a small window and a current GLX context on it, with g_GL
// loaded. Start() says
// false with the reason in Error() when any of that cannot be had.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "support/Xvfb.h"

typedef struct __GLXcontextRec* GLXContext;

class TestGLContext
{
public:
    TestGLContext() = default;
    ~TestGLContext() { Stop(); }
    TestGLContext(const TestGLContext&) = delete;
    TestGLContext& operator=(const TestGLContext&) = delete;

    bool Start(int width = 256, int height = 256);
    void Stop();

    // The colour of the window's pixel at (x, y), y counted from the top, as
    // 0xAABBGGRR (red in the lowest byte), read from the back buffer.
    uint32_t ReadPixel(int x, int y) const;
    // glFinish() and then the swap of the window's buffers.
    void Swap() const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    ::Display* XDisplay() const { return m_display; }
    ::Window XWindow() const { return m_window; }
    const std::string& Error() const { return m_error; }

private:
    TestXvfb m_xvfb;
    ::Display* m_display = nullptr;
    ::Window m_window = 0;
    ::Colormap m_colormap = 0;
    GLXContext m_context = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::string m_error;
};

// A GL test context with the graphics layer started on it (GR_D3D_Init), as
// tests of the back end need it; Stop() (or the destructor) shuts the layer
// down again before the context goes.
#pragma once

#include "support/GLTestContext.h"

class TestGraphics : public TestGLContext
{
public:
    TestGraphics() = default;
    ~TestGraphics() { Stop(); }

    // False with the reason in Error() when the context or the graphics
    // start-up failed.
    bool Start(int width, int height);
    void Stop();

private:
    bool m_started = false;
};

// A GL test context with only the back end started on it (Gfx_Start, the
// screen target and the render-target stack), as tests of the GL state and
// clearing need it; Stop() (or the destructor) shuts the back end down
// before the context goes.
class TestBackEnd : public TestGLContext
{
public:
    TestBackEnd() = default;
    ~TestBackEnd() { Stop(); }

    // False with the reason in Error() when the context could not be had,
    // false too when the back end did not start.
    bool Start(int width, int height);
    void Stop();

private:
    bool m_started = false;
};

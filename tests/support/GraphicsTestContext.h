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

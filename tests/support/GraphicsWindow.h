// The graphics layer started on the game's own window, as the runner starts
// it: a private X server, a private working directory (so nobody else's
// files are seen), the window opened at a size and GR_D3D_Init on it. Stop()
// (or the destructor) shuts the layer and the window down and puts the
// working directory back.
#pragma once

#include <cstdint>
#include <string>

#include "support/Xvfb.h"

class TestGraphicsWindow
{
public:
    TestGraphicsWindow() = default;
    ~TestGraphicsWindow() { Stop(); }
    TestGraphicsWindow(const TestGraphicsWindow&) = delete;
    TestGraphicsWindow& operator=(const TestGraphicsWindow&) = delete;

    // False with the reason in Error() when the server, the directory or the
    // graphics start-up failed.
    bool Start(int displayWidth, int displayHeight, int windowWidth, int windowHeight);
    void Stop();

    bool Started() const { return m_started; }
    const std::string& Error() const { return m_error; }

    // The back buffer's pixel at (x, y) of the default target, y from the
    // top, as 0xAABBGGRR.
    static uint32_t BackBufferPixel(int x, int y);

private:
    TestXvfb m_xvfb;
    std::string m_directory;
    std::string m_oldDirectory;
    std::string m_error;
    bool m_started = false;
    bool m_windowOpen = false;
};

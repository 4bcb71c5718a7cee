// A fixture for in-process tests of the window and the event loop: a private
// X server, a private working directory (so no "assets/" of anybody else is
// seen), and the platform state put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

#include "support/Xvfb.h"

class PlatformFixture : public ::testing::Test
{
  protected:
    static constexpr int kScreenWidth = 800;
    static constexpr int kScreenHeight = 600;

    void SetUp() override;
    void TearDown() override;

    // Opens the game window as the runner's start-up does.
    void OpenWindow(int width, int height);
    // A second connection, as another client sees the server.
    Display* Observer();
    std::string WindowName(Window window);
    // Waits until the server has handled everything the runner sent.
    void SyncRunner();

    TestXvfb m_xvfb;
    std::string m_directory;
    std::string m_oldDirectory;
    Display* m_observer = nullptr;
};

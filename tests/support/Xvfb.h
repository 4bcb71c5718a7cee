// A private virtual X server for tests that need a display. Start() picks a
// free display number, launches Xvfb on it, waits until it answers a
// client's connection setup (its screen is made by then) and points DISPLAY
// at it; Stop() (or the destructor) ends it and restores DISPLAY.
#pragma once

#include <string>
#include <sys/types.h>

class TestXvfb
{
  public:
    TestXvfb() = default;
    ~TestXvfb() { Stop(); }
    TestXvfb(const TestXvfb&) = delete;
    TestXvfb& operator=(const TestXvfb&) = delete;

    // Returns false (with the reason in Error()) when no server could start.
    bool Start(int width = 1280, int height = 1024);
    void Stop();

    bool Running() const { return m_pid > 0; }
    int Display() const { return m_display; }
    // ":N", the value DISPLAY holds while the server runs.
    std::string DisplayName() const { return ":" + std::to_string(m_display); }
    const std::string& Error() const { return m_error; }

  private:
    pid_t m_pid = -1;
    int m_display = -1;
    bool m_hadDisplay = false;
    std::string m_oldDisplay;
    std::string m_error;
};

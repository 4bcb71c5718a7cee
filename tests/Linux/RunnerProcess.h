// Runs the runner executable (or a test game program) as a child process for
// the tests: a copy of the executable in a private temporary directory (so
// that its own directory, and the "assets/" beside it, belong to the test),
// HOME inside that directory, output captured to files, every wait bounded,
// and the child always ended.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class RunnerProcess
{
  public:
    // Copies the runner, or the program at `programPath`.
    RunnerProcess();
    explicit RunnerProcess(const std::string& programPath);
    ~RunnerProcess();
    RunnerProcess(const RunnerProcess&) = delete;
    RunnerProcess& operator=(const RunnerProcess&) = delete;

    // The private directory holding the executable copy.
    const std::string& Directory() const { return m_directory; }
    // Writes a file under the directory (parents created).
    void WriteFile(const std::string& relativePath, const std::string& contents) const;
    void WriteFile(const std::string& relativePath, const std::vector<uint8_t>& contents) const;
    // Writes "assets/game.unx" with a game that has no compiled code: a header
    // with this window size and the default options, made by the writer.
    void WritePlainGame(int windowWidth, int windowHeight) const;
    // The whole contents of a file under the directory; "" when there is none.
    std::string ReadFile(const std::string& relativePath) const;

    // Starts the copy with these arguments; `display` null runs it without
    // DISPLAY. False when it could not start.
    bool Start(const std::vector<std::string>& arguments, const char* display);
    // Waits for the exit; false (and the child killed) on timeout.
    bool Wait(std::chrono::milliseconds timeout);
    int ExitStatus() const { return m_status; }
    bool Exited() const { return m_exited; }
    void Kill();

    std::string Stdout() const;
    std::string Stderr() const;
    // Waits until the standard output holds `text` (at least `occurrences`
    // times); false on timeout or when the child ended first.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout, int occurrences = 1);

  private:
    std::string m_directory;
    std::string m_program;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = -1;
};

// A test's own connection to the display DISPLAY names.
class X11Client
{
  public:
    X11Client();
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    Display* Get() const { return m_display; }
    // The top-level window named `name` that is not transient for another
    // (the game window, not its dialog); 0 when none appears in time.
    Window WaitForGameWindow(const std::string& name, std::chrono::milliseconds timeout) const;
    std::string WindowName(Window window) const;
    // Sends the window manager's delete message to the window's owner.
    void SendDeleteWindow(Window window) const;
    // The window's pixel at (x, y) as 0xRRGGBB, read back from the server;
    // false when it cannot be read.
    bool WindowPixel(Window window, int x, int y, uint32_t* rgb) const;

  private:
    Display* m_display = nullptr;
};

// Runs a tool of the display (xdotool) with `arguments` (the program first)
// on `display`, its output discarded, for at most `timeout` (it is killed
// after). True when it exited with status 0, else false with the reason in
// *error.
bool RunDisplayTool(const std::vector<std::string>& arguments, const std::string& display,
                    std::chrono::milliseconds timeout, std::string* error);

#include "support/Xvfb.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int kFirstDisplay = 90;
constexpr int kLastDisplay = 400;
constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string SocketPath(int display) { return "/tmp/.X11-unix/X" + std::to_string(display); }
std::string LockPath(int display) { return "/tmp/.X" + std::to_string(display) + "-lock"; }

// A server locks its display before it makes its socket, writing its process
// id into the lock file. Two test processes can start a server on one display
// at once; only the one whose id is in the lock file owns it (the other
// server exits), so a socket alone does not prove that the server is ours.
bool OwnsDisplay(int display, pid_t pid)
{
    char text[32] = {};
    const int fd = open(LockPath(display).c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const ssize_t length = read(fd, text, sizeof(text) - 1);
    close(fd);
    return length > 0 && strtol(text, nullptr, 10) == pid;
}
} // namespace

bool TestXvfb::Start(int width, int height)
{
    if (Running())
        return true;
    // Spread concurrent test processes over the range to avoid collisions.
    const int span = kLastDisplay - kFirstDisplay;
    const int offset = static_cast<int>(getpid() % span);
    for (int attempt = 0; attempt < span; ++attempt)
    {
        const int display = kFirstDisplay + (offset + attempt) % span;
        if (PathExists(LockPath(display)) || PathExists(SocketPath(display)))
            continue;
        const std::string name = ":" + std::to_string(display);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const pid_t pid = fork();
        if (pid < 0)
        {
            m_error = "fork failed";
            return false;
        }
        if (pid == 0)
        {
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0)
            {
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                break; // died: display taken meanwhile, or Xvfb missing
            if (PathExists(SocketPath(display)))
            {
                if (!OwnsDisplay(display, pid))
                    break; // another process's server got the display first
                m_pid = pid;
                m_display = display;
                if (const char* old = getenv("DISPLAY"); old != nullptr)
                {
                    m_hadDisplay = true;
                    m_oldDisplay = old;
                }
                setenv("DISPLAY", name.c_str(), 1);
                // Give the server a moment to finish setting up its screen.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return true;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    m_error = "no Xvfb server could be started (is the xvfb package installed?)";
    return false;
}

void TestXvfb::Stop()
{
    if (!Running())
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_display = -1;
    if (m_hadDisplay)
        setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

#include "support/Xvfb.h"

#include "support/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kFirstDisplay = 90;
constexpr int kLastDisplay = 400;
// A server answers within a fraction of a second; the limit is only reached
// when one hangs.
constexpr auto kStartTimeout = std::chrono::seconds(20);
// How often a starting server is looked at until it listens.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// The X connection setup request: little-endian byte order, protocol 11.0,
// no authorisation. The first byte of the server's answer says how it went.
constexpr unsigned char kSetupRequest[] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr unsigned char kSetupSucceeded = 1;

bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string SocketPath(int display)
{
    return "/tmp/.X11-unix/X" + std::to_string(display);
}
std::string LockPath(int display)
{
    return "/tmp/.X" + std::to_string(display) + "-lock";
}
std::string NameOf(int display)
{
    return ":" + std::to_string(display);
}

// A server locks its display before it makes its socket, writing its process
// id into the lock file. Two test processes can start a server on one display
// at once; only the one whose id is in the lock file owns it (the other
// server exits), so a socket alone does not prove that the server is ours.
enum class Lock
{
    None,
    Ours,
    Others
};

Lock LockOf(int display, pid_t pid)
{
    char text[32] = {};
    const int fd = open(LockPath(display).c_str(), O_RDONLY);
    if (fd < 0)
        return Lock::None;
    const ssize_t length = read(fd, text, sizeof(text) - 1);
    close(fd);
    return length > 0 && strtol(text, nullptr, 10) == pid ? Lock::Ours : Lock::Others;
}

pid_t Launch(int display, int width, int height)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> arguments = {"Xvfb", NameOf(display), "-screen", "0",
                                          screen, "-nolisten",     "tcp",     "-noreset"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return ChildProcess_Start(argv.data(), environ, "/dev/null", "/dev/null", ".");
}

int Connect(int display)
{
    const std::string path = SocketPath(display);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

enum class Answer
{
    NotListening, // no socket to connect to yet
    Ready,        // the server set up a connection
    Refused,      // the server turned the connection down
    Gone,         // the connection ended without an answer
    TimedOut      // no answer before the deadline
};

// The server reads a connection's setup request only once its screens are
// made and it serves clients, so an answer to one means it is ready.
Answer AskForSetup(int display, Clock::time_point deadline)
{
    const int fd = Connect(display);
    if (fd < 0)
        return Answer::NotListening;
    Answer answer = Answer::Gone;
    if (send(fd, kSetupRequest, sizeof(kSetupRequest), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(kSetupRequest)))
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd readable = {fd, POLLIN, 0};
        unsigned char status = 0;
        if (poll(&readable, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0)
            answer = Answer::TimedOut;
        else if (read(fd, &status, 1) == 1)
            answer = status == kSetupSucceeded ? Answer::Ready : Answer::Refused;
    }
    close(fd);
    return answer;
}

// True when the server has ended, with its exit status (-1 when a signal
// ended it). It is left for EndServer to reap, so its pid stays its own.
bool Ended(pid_t pid, int* exitStatus)
{
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
        return false;
    *exitStatus = info.si_code == CLD_EXITED ? info.si_status : -1;
    return true;
}

enum class Outcome
{
    Ready, // our server serves the display
    Lost,  // the display went to another server: try the next one
    Failed // no server can start: the error says why
};

// Waits until the server `pid` started on `display` serves it, ends, or
// turns out to have lost the display to another one.
Outcome AwaitServer(pid_t pid, int display, std::string* error)
{
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline)
    {
        int status = 0;
        if (Ended(pid, &status))
        {
            if (status == kChildExecFailed)
            {
                *error = "Xvfb could not be run (is the xvfb package installed?)";
                return Outcome::Failed;
            }
            return Outcome::Lost; // the display was taken meanwhile
        }
        const Lock lock = LockOf(display, pid);
        if (lock == Lock::Others)
            return Outcome::Lost;
        // Until the server has locked the display, nothing on it can be trusted.
        const Answer answer = lock == Lock::Ours ? AskForSetup(display, deadline) : Answer::NotListening;
        if (answer == Answer::Ready)
            return Outcome::Ready;
        if (answer == Answer::Refused)
        {
            *error = "the Xvfb server on " + NameOf(display) + " refused a connection";
            return Outcome::Failed;
        }
        if (answer != Answer::TimedOut)
            std::this_thread::sleep_for(kPollInterval);
    }
    *error = "the Xvfb server on " + NameOf(display) + " did not serve within " +
             std::to_string(std::chrono::seconds(kStartTimeout).count()) + " s";
    return Outcome::Failed;
}

void EndServer(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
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
        const pid_t pid = Launch(display, width, height);
        if (pid < 0)
        {
            m_error = "fork failed";
            return false;
        }
        const Outcome outcome = AwaitServer(pid, display, &m_error);
        if (outcome == Outcome::Ready)
        {
            m_pid = pid;
            m_display = display;
            if (const char* old = getenv("DISPLAY"); old != nullptr)
            {
                m_hadDisplay = true;
                m_oldDisplay = old;
            }
            setenv("DISPLAY", NameOf(display).c_str(), 1);
            return true;
        }
        EndServer(pid);
        if (outcome == Outcome::Failed)
            return false;
    }
    m_error = "no Xvfb server could be started: every display from " + NameOf(kFirstDisplay) + " to " +
              NameOf(kLastDisplay - 1) + " was taken, or the server ended at once";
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

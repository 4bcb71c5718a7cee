// Before the X11 headers, whose macro None would hide a writer name.
#include "FixtureGame.h"

#include "RunnerProcess.h"
#include "support/SanitizerReports.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{

// The pause between looks at a child or the display. A wait can notice its event, or its deadline,
// about this much late.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// A file that cannot be opened gives "". The child's output can be read this way while it is still
// being written, so the text may end in the middle of a line.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

RunnerProcess::RunnerProcess() : RunnerProcess(ZK_RUNNER_EXE) {}

RunnerProcess::RunnerProcess(const std::string& programPath)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zk_runner_XXXXXX";
    const char* made = mkdtemp(pattern);
    // On failure m_directory stays empty, which is the sign for Start to refuse and for the
    // destructor to remove nothing.
    if (made == nullptr)
        return;
    m_directory = made;
    std::filesystem::create_directories(m_directory + "/assets");
    std::filesystem::create_directories(m_directory + "/home");
    // /proc/self/exe resolves links, so the program is copied, not linked.
    m_program = m_directory + "/" + std::filesystem::path(programPath).filename().string();
    std::filesystem::copy_file(programPath, m_program);
    std::filesystem::permissions(m_program, std::filesystem::perms::owner_all);
}

RunnerProcess::~RunnerProcess()
{
    // The child is ended first, so that it cannot write into the directory while it is being
    // removed.
    Kill();
    if (!m_directory.empty())
    {
        // The overload with an error code reports a failed removal here instead of throwing out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
}

void RunnerProcess::WriteFile(const std::string& relativePath, const std::string& contents) const
{
    const std::filesystem::path path = m_directory + "/" + relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

void RunnerProcess::WriteFile(const std::string& relativePath, const std::vector<uint8_t>& contents) const
{
    // The string is built from a range, so zero bytes in the contents are kept.
    WriteFile(relativePath, std::string(contents.begin(), contents.end()));
}

void RunnerProcess::WritePlainGame(int windowWidth, int windowHeight) const
{
    WriteFile("assets/game.unx", FixtureGame_Plain(windowWidth, windowHeight).Build());
}

std::string RunnerProcess::ReadFile(const std::string& relativePath) const
{
    return ReadWhole(m_directory + "/" + relativePath);
}

bool RunnerProcess::Start(const std::vector<std::string>& arguments, const char* display)
{
    if (m_directory.empty())
        return false;
    // The strings and argv are built before the fork and outlive it; argv holds pointers into
    // them, not copies.
    const std::string& program = m_program;
    const std::string home = m_directory + "/home";
    const std::string out = m_directory + "/stdout.txt";
    const std::string err = m_directory + "/stderr.txt";
    const std::string leakOptions = SanitizerReports_ChildLeakOptions();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        // Truncating means that a second Start does not leave the text of the first for
        // WaitForOutput to find.
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit leaves the forked copy without running the test program's exit handlers or
        // flushing its buffered output a second time.
        if (outFd < 0 || errFd < 0)
            _exit(126);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        // The child starts somewhere else: the program must find its own
        // directory.
        if (chdir("/") != 0)
            _exit(126);
        // The save area lies under HOME: keep it inside the directory.
        setenv("HOME", home.c_str(), 1);
        // Set in the child only, before execv, because the leak checker reads its options from the
        // environment of the new program.
        setenv("LSAN_OPTIONS", leakOptions.c_str(), 1);
        if (display != nullptr)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. Start has returned true in the parent by then, so the
        // failure shows as exit status 127.
        _exit(127);
    }
    m_pid = pid;
    m_exited = false;
    return true;
}

bool RunnerProcess::Wait(std::chrono::milliseconds timeout)
{
    // WaitForOutput may already have collected the child; the answer is then the one it stored.
    if (m_pid <= 0)
        return m_exited;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            // Once collected, the process id can be given to another process, so it is forgotten
            // here and Kill will not signal it.
            m_pid = -1;
            // A child ended by a signal has no exit status: it leaves m_exited false and m_status
            // -1, and Wait returns false as it does on a timeout.
            m_exited = WIFEXITED(status);
            m_status = m_exited ? WEXITSTATUS(status) : -1;
            return m_exited;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    Kill();
    return false;
}

void RunnerProcess::Kill()
{
    // This guard matters beyond saving a call: kill with -1 would signal every process the user is
    // allowed to signal.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends, and it keeps the dead child from
    // staying behind as a zombie.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::string RunnerProcess::Stdout() const
{
    return ReadWhole(m_directory + "/stdout.txt");
}

std::string RunnerProcess::Stderr() const
{
    return ReadWhole(m_directory + "/stderr.txt");
}

static int CountOccurrences(const std::string& haystack, const std::string& needle)
{
    int count = 0;
    // Matches do not overlap, as the search goes on after the whole match: "aa" is found twice in
    // "aaaa".
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size()))
        count++;
    return count;
}

// Counts from the start of the output on every look, so waiting for a text to appear again needs a
// higher `occurrences`. Unlike Wait, a timeout here leaves the child running.
bool RunnerProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout, int occurrences)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (CountOccurrences(Stdout(), text) >= occurrences)
            return true;
        if (m_pid > 0)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                m_exited = WIFEXITED(status);
                m_status = m_exited ? WEXITSTATUS(status) : -1;
                // The output is read again because the child may have written the text after the
                // look above and before it ended.
                return CountOccurrences(Stdout(), text) >= occurrences;
            }
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return false;
}

// A null name makes Xlib use DISPLAY from the test's own environment. If that fails the pointer is
// null, and WaitForGameWindow returns 0 and WindowPixel false.
X11Client::X11Client() : m_display(XOpenDisplay(nullptr)) {}

X11Client::~X11Client()
{
    if (m_display != nullptr)
        XCloseDisplay(m_display);
}

std::string X11Client::WindowName(Window window) const
{
    char* name = nullptr;
    // The name belongs to Xlib's allocator, so it is copied to a string and then released with
    // XFree.
    if (XFetchName(m_display, window, &name) == 0 || name == nullptr)
        return "";
    std::string result = name;
    XFree(name);
    return result;
}

Window X11Client::WaitForGameWindow(const std::string& name, std::chrono::milliseconds timeout) const
{
    if (m_display == nullptr)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        // Only direct children of the root window are listed, so a window that a window manager
        // has put inside a frame is not found.
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        {
            for (unsigned int i = 0; i < count && found == 0; i++)
            {
                Window owner = 0;
                XWindowAttributes attributes;
                // The window must also be viewable, so one that has been created but not yet
                // mapped is left for a later look.
                if (WindowName(children[i]) == name && !XGetTransientForHint(m_display, children[i], &owner) &&
                    XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (children != nullptr)
                XFree(children);
        }
        if (found != 0)
            return found;
        std::this_thread::sleep_for(kPollInterval);
    }
    return 0;
}

void X11Client::SendDeleteWindow(Window window) const
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    // Format 32 makes the receiver read the data as the longs in l[].
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that made the window.
    XSendEvent(m_display, window, False, NoEventMask, &event);
    // Flushes the request and waits until the server has handled it, so the message is on its way
    // when this returns.
    XSync(m_display, False);
}

bool X11Client::WindowPixel(Window window, int x, int y, uint32_t* rgb) const
{
    if (m_display == nullptr)
        return false;
    XImage* image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    // One byte per channel, placed by the visual's masks.
    auto channel = [pixel](unsigned long mask)
    {
        // The shift is the number of zero bits below the mask: a red mask of 0xFF0000 gives 16, so
        // pixel 0x336699 yields 0x33. The zero test keeps an empty mask from looping for ever.
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return uint32_t((pixel >> shift) & 0xFF);
    };
    *rgb = channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
    // The image also holds the colour masks, so it is released only after the channels are read.
    XDestroyImage(image);
    return true;
}

bool RunDisplayTool(const std::vector<std::string>& arguments, const std::string& display,
                    std::chrono::milliseconds timeout, std::string* error)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
    {
        *error = "fork failed";
        return false;
    }
    if (pid == 0)
    {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, STDOUT_FILENO);
        setenv("DISPLAY", display.c_str(), 1);
        // Unlike execv in Start, this looks the program up in PATH, so a bare tool name works.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // The child is looked at before the deadline, so a tool that has already ended counts as
    // finished even when the time is up.
    while (waitpid(pid, &status, WNOHANG) != pid)
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            *error = arguments[0] + " timed out";
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // The number in the message is the raw wait status, not the exit code: on Linux, exit code 1
    // reads as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        *error = arguments[0] + " failed with status " + std::to_string(status);
        return false;
    }
    return true;
}

/*
 * Runs the game as a child process on an X server of its own, sends it input through xdotool and
 * watches it through its log, its window and screenshots. Start builds things in order: session
 * directory, X server, display connection, runner, window. Stop ends the runner first, then the
 * connection, then the server, and the destructor removes the directory. The waiting methods poll
 * until a deadline, and those on the log also give up once Problem reports something. m_pid is
 * positive only while a runner has not been reaped, and m_window remembers the game's window
 * between calls.
 */
#include "game/EndToEnd/MapViewerSession.h"
#include "game/EndToEnd/MapViewerPixels.h"
#include "support/ChildProcess.h"
#include "support/GameFixture.h"
#include "support/SanitizerReports.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. ChildEnvironment filters the list for the runner;
// RunQuietly hands it on unchanged.
extern char** environ;

namespace
{

constexpr auto kPollInterval = std::chrono::milliseconds(40);
// The least time between two xdotool calls. The game takes a frame's input
// as one snapshot in which a key pressed twice counts once and keys are
// handled in the game's order, not in the order sent: calls in quick
// succession (R after L, Enter after a movement key) must reach it in
// separate frames, also when a busy machine slows its frames.
constexpr auto kInputGap = std::chrono::milliseconds(50);
constexpr auto kWindowWait = std::chrono::seconds(90);
constexpr auto kStopWait = std::chrono::seconds(10);
// The room's width at scale 1; a window's width divided by it gives the scale.
constexpr int kRoomWidth = 480;
constexpr const char* kLogFile = "debug.log";
// The sandbox script spells this name out itself, so the two must change together.
constexpr const char* kOpenedFile = "opened.txt";
constexpr const char* kSandboxScript = "opener-sandbox.sh";
constexpr const char* kErrorsFile = "stderr.txt";
constexpr const char* kPlaybackFile = "input.play";
// How a runtime error's message starts in the log.
constexpr const char* kRuntimeErrorText = "ERROR in";

// X errors (a window that went away between two requests) are expected while
// the game changes its window; the calls that can fail check their results.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

Display* AsDisplay(void* display)
{
    return static_cast<Display*>(display);
}

// The result points into the strings of texts and ends with the null that argv and envp arrays
// need. It is valid only while texts lives and its strings stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// The comparison runs through the equals sign, so an extra "PATH=x" replaces "PATH=/bin" but not
// "PATHS=/bin". An extra without an equals sign replaces nothing.
bool Replaced(const char* entry, const std::vector<std::string>& extra)
{
    for (const std::string& mine : extra)
    {
        const size_t equals = mine.find('=');
        if (equals != std::string::npos && std::strncmp(entry, mine.c_str(), equals + 1) == 0)
            return true;
    }
    return false;
}

// Inherited entries for names that are set below are dropped first; with a name present twice, it
// would be up to the reading program which value counts.
std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& display,
                                          const std::vector<std::string>& extra)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; entry++)
    {
        if (std::strncmp(*entry, "HOME=", 5) != 0 && std::strncmp(*entry, "DISPLAY=", 8) != 0 &&
            std::strncmp(*entry, "LSAN_OPTIONS=", 13) != 0 && !Replaced(*entry, extra))
            result.emplace_back(*entry);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    result.push_back("HOME=" + home);
    result.push_back("LSAN_OPTIONS=" + SanitizerReports_ChildLeakOptions());
    result.push_back("DISPLAY=" + display);
    return result;
}

// Runs a program to its end with the test's environment; its output is
// dropped. True when it exited with status 0. posix_spawn starts it without
// copying the test process (a large one under the sanitizers) first.
bool RunQuietly(std::vector<std::string> arguments)
{
    std::vector<char*> argv = Pointers(arguments);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    // Standard input is redirected too, so a helper program cannot read from the terminal the
    // tests run in.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH and returns an error number instead of setting errno. The file
    // actions are released before that result is looked at, so both outcomes free them.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The stand-in opener lives in a private /usr/bin: the real directory is
// bound to a folder of the session, a fresh tmpfs takes its place and is
// filled with links back to every real program, and "xdg-open" becomes a
// script that appends its argument to the record. Commands after the tmpfs
// mount run from the bound copy, since /usr/bin is then empty.
constexpr const char* kSandboxText = R"(D=$1; shift
R="$D/realbin"
mkdir -p "$R" || exit 90
mount --bind /usr/bin "$R" || exit 91
"$R/mount" -t tmpfs tmpfs /usr/bin || exit 92
"$R/ln" -s "$R"/* /usr/bin/ || exit 93
"$R/rm" -f /usr/bin/xdg-open
printf '#!%s\nprintf "%%s\\n" "$1" >> "%s"\n' "$R/sh" "$D/opened.txt" > /usr/bin/xdg-open || exit 94
"$R/chmod" 755 /usr/bin/xdg-open || exit 95
exec "$@"
)";

// A final newline adds no empty line: "a\nb\n" gives two lines, and an empty text gives none. A
// last line still without its newline is returned as it stands.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

constexpr int kRedShift = 16;
constexpr int kGreenShift = 8;
constexpr uint32_t kLevelMask = 0xff;

// The right and bottom edges are exclusive: an area from 0 to 480 holds x 479 but not 480, so
// areas that adjoin share no pixel.
bool Inside(const MapViewerArea& area, int x, int y)
{
    return x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1;
}

// An area wholly outside comes back with its edges crossed: x 500 to 600 in a width of 480 becomes
// 500 to 480. Callers must test for that before using the size.
MapViewerArea Clipped(const MapViewerArea& area, int width, int height)
{
    return MapViewerArea{std::max(area.x0, 0), std::max(area.y0, 0), std::min(area.x1, width),
                         std::min(area.y1, height)};
}

} // namespace

// ---- picture ---------------------------------------------------------------------------

MapViewerPicture::MapViewerPicture(int width, int height) : m_width(width), m_height(height) {}

// rgb must hold the area's width times height values, row by row; At indexes it without a check.
void MapViewerPicture::AddPart(const MapViewerArea& area, std::vector<uint32_t> rgb)
{
    m_parts.push_back(Part{area, std::move(rgb)});
}

// Parts are searched in the order they were added, so the first one wins where two overlap. A
// point in no part gives a default MapViewerRgb.
MapViewerRgb MapViewerPicture::At(int x, int y) const
{
    for (const Part& part : m_parts)
    {
        if (!Inside(part.area, x, y))
            continue;
        // The index counts from the part's own corner. For a part 4 wide starting at (10, 20),
        // point (12, 21) is value 1 * 4 + 2 = 6.
        const size_t width = static_cast<size_t>(part.area.x1 - part.area.x0);
        const uint32_t rgb =
            part.rgb[static_cast<size_t>(y - part.area.y0) * width + static_cast<size_t>(x - part.area.x0)];
        // The shift binds tighter than the mask: 0x123456 splits into 18, 52 and 86.
        return MapViewerRgb{static_cast<int>(rgb >> kRedShift & kLevelMask),
                            static_cast<int>(rgb >> kGreenShift & kLevelMask), static_cast<int>(rgb & kLevelMask)};
    }
    return {};
}

// Binary PPM: a text header, then three bytes per pixel without separators. The picture keeps the
// full window size even when only some areas were captured, and At fills the rest with its
// default.
std::string MapViewerPicture::ToPpm() const
{
    std::string out = "P6\n" + std::to_string(m_width) + " " + std::to_string(m_height) + "\n255\n";
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
        {
            const MapViewerRgb p = At(x, y);
            out.push_back(static_cast<char>(p.r));
            out.push_back(static_cast<char>(p.g));
            out.push_back(static_cast<char>(p.b));
        }
    return out;
}

// ---- session ---------------------------------------------------------------------------

std::string MapViewer_GameDataPath()
{
#ifdef ZK_GAME_UNX
    // A path fixed at build time wins over the assets folder beside the runner.
    return ZK_GAME_UNX;
#else
    return (std::filesystem::path(ZK_RUNNER_EXE).parent_path() / "assets" / "game.unx").string();
#endif
}

MapViewerSession::~MapViewerSession()
{
    // The runner keeps its log, error output and home in the directory, so it has to be gone
    // before the directory is removed.
    Stop();
    if (!m_directory.empty())
    {
        std::error_code ignored;
        // The private mount is gone with the runner; what is left is ours.
        std::filesystem::remove_all(m_directory, ignored);
    }
}

// Each failing step leaves its reason in m_error and returns false without undoing the steps
// before it; Stop and the destructor release whatever was already made.
bool MapViewerSession::Start(const MapViewerOptions& options)
{
    if (!std::filesystem::exists(MapViewer_GameDataPath()))
    {
        m_error = "no game data at " + MapViewer_GameDataPath() + " (the build makes it)";
        return false;
    }
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zk_mapviewer_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr)
    {
        m_error = "cannot make a temporary directory";
        return false;
    }
    m_directory = made;
    std::error_code failure;
    std::filesystem::create_directories(m_directory / "home", failure);
    std::filesystem::create_directories(m_directory / "cwd", failure);
    // Checked before the X server starts, so a machine without mount namespaces fails early.
    if (options.recordLinks && !WriteOpenerSandbox())
        return false;
    if (!m_xvfb.Start(options.screenWidth, options.screenHeight))
    {
        m_error = "no X server: " + m_xvfb.Error();
        return false;
    }
    // Xlib's default handler would end the whole test process at the first failed request. The
    // handler is process-wide, so it holds for every connection the tests open.
    XSetErrorHandler(IgnoreXError);
    m_display = XOpenDisplay(m_xvfb.DisplayName().c_str());
    if (m_display == nullptr)
    {
        m_error = "cannot connect to " + m_xvfb.DisplayName();
        return false;
    }
    return Launch(options) && WaitForWindow(kWindowWait);
}

bool MapViewerSession::WriteOpenerSandbox()
{
    // A trial run with "true" shows whether the namespace can be made at all. m_noNamespaces sets
    // this case apart from the other failures, which only fill m_error.
    if (!RunQuietly({"unshare", "--mount", "--map-root-user", "true"}))
    {
        m_noNamespaces = true;
        m_error = "private mount namespaces are not available (unshare --mount --map-root-user failed)";
        return false;
    }
    std::ofstream out(m_directory / kSandboxScript, std::ios::binary | std::ios::trunc);
    out << kSandboxText;
    // Closing flushes the buffer, so the test below also sees a write that fails only at the end.
    out.close();
    if (!out)
    {
        m_error = "cannot write the opener sandbox script";
        return false;
    }
    return true;
}

// With recordLinks the command starts with unshare and the sandbox script, which takes the session
// directory as its first argument and runs the rest. Neither unshare, used without its fork
// option, nor the script's final exec leaves a parent behind, so m_pid names the runner itself and
// Stop's signals reach it.
bool MapViewerSession::Launch(const MapViewerOptions& options)
{
    std::vector<std::string> arguments;
    if (options.recordLinks)
        arguments = {
            "unshare",           "--mount", "--map-root-user", "/bin/sh", (m_directory / kSandboxScript).string(),
            m_directory.string()};
    arguments.push_back(ZK_RUNNER_EXE);
    arguments.push_back("-game");
    arguments.push_back(MapViewer_GameDataPath());
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    if (!options.playback.empty())
    {
        // The runner takes its input from a file, so the bytes must be completely written before
        // it starts.
        const std::filesystem::path input = m_directory / kPlaybackFile;
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(options.playback.data()),
                  static_cast<std::streamsize>(options.playback.size()));
        out.close();
        if (!out)
        {
            m_error = "cannot write the playback file";
            return false;
        }
        arguments.push_back("-playback");
        arguments.push_back(input.string());
    }
    arguments.push_back("-debugoutput");
    arguments.push_back((m_directory / kLogFile).string());

    std::vector<std::string> environment =
        ChildEnvironment((m_directory / "home").string(), m_xvfb.DisplayName(), options.environment);
    // Both arrays point into arguments and environment, so nothing may be added to those vectors
    // from here until the child has started.
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const std::string outPath = (m_directory / "stdout.txt").string();
    const std::string errPath = (m_directory / kErrorsFile).string();
    const std::string workPath = (m_directory / "cwd").string();

    const pid_t pid = ChildProcess_Start(argv.data(), envp.data(), outPath, errPath, workPath);
    if (pid < 0)
    {
        m_error = "fork failed";
        return false;
    }
    m_pid = pid;
    return true;
}

// This also reaps a child that has ended, without keeping its status. m_pid must then be cleared,
// because the system may give the same number to another process, which Stop would signal.
bool MapViewerSession::Running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid)
    {
        m_pid = -1;
        return false;
    }
    return true;
}

// Asks with SIGTERM, allows ten seconds, then kills. It returns the runner's error output, which
// the callers search for sanitizer reports. A later call, such as the destructor's, finds m_pid
// and m_display cleared and skips those steps.
std::string MapViewerSession::Stop()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopWait;
        int status = 0;
        bool reaped = false;
        while (!reaped && std::chrono::steady_clock::now() < deadline)
        {
            reaped = waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!reaped)
                std::this_thread::sleep_for(kPollInterval);
        }
        if (!reaped)
        {
            kill(m_pid, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait needs no deadline.
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    if (m_display != nullptr)
    {
        // The connection closes while the server still runs; Xlib treats a lost server as fatal
        // and would end the test process.
        XCloseDisplay(AsDisplay(m_display));
        m_display = nullptr;
    }
    m_window = 0;
    m_xvfb.Stop();
    // Read after the runner has been reaped, so its last output is included. An empty directory
    // name means Start made no directory.
    return m_directory.empty() ? std::string() : GameFixture_ReadFile(m_directory / kErrorsFile);
}

// Returns an empty text while all is well. The log comes first because a runtime error counts even
// while the process is still alive, and its message tells more than the fact that the runner
// ended.
std::string MapViewerSession::Problem()
{
    const std::string log = Log();
    const size_t error = log.find(kRuntimeErrorText);
    if (error != std::string::npos)
        return "the game stopped with a runtime error:\n" + log.substr(error);
    // Running clears m_pid when it notices the end, so the error output is returned by the call
    // that notices it, and later calls get this shorter text. Before Start has made a directory, a
    // missing runner is no problem.
    if (!m_directory.empty() && m_pid <= 0)
        return "the runner is not running";
    if (m_pid > 0 && !Running())
        return "the runner ended:\n" + GameFixture_ReadFile(m_directory / kErrorsFile);
    return "";
}

void MapViewerSession::PollPause()
{
    std::this_thread::sleep_for(kPollInterval);
}

long MapViewerSession::ResidentKiB() const
{
    if (m_pid <= 0)
        return -1;
    // The kernel reports this figure in kB. strtol skips the blanks after the six characters of
    // the label and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// ---- log -------------------------------------------------------------------------------

std::string MapViewerSession::Log() const
{
    // The whole file is read anew at each call, so every poll sees what the runner has added.
    return GameFixture_ReadFile(m_directory / kLogFile);
}

std::vector<std::string> MapViewerSession::LogLines() const
{
    return SplitLines(Log());
}

// Finds the expected lines in order, with other lines allowed between them, and returns the index
// just after the last match, ready to be the next call's from. With the log a, x, b, waiting for
// a, b from 0 returns 3. An empty list returns from at once; failure gives -1.
long MapViewerSession::WaitForLines(size_t from, const std::vector<std::string>& expected,
                                    std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do
    {
        // Each poll matches again from the start position instead of carrying a partial match
        // over, so a line that was read half written is compared again once it is complete.
        const std::vector<std::string> lines = LogLines();
        size_t next = 0;
        size_t at = from;
        for (; at < lines.size() && next < expected.size(); ++at)
            if (lines[at] == expected[next])
                ++next;
        if (next == expected.size())
            return static_cast<long>(at);
        // Tested after the match, so lines already in the log count even when the game has since
        // stopped.
        if (!Problem().empty())
            break;
        PollPause();
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

// Unlike WaitForLines, this accepts the text anywhere within a line. It searches line by line, so
// a text that spans two lines never matches.
bool MapViewerSession::WaitForText(size_t from, const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do
    {
        const std::vector<std::string> lines = LogLines();
        for (size_t at = from; at < lines.size(); ++at)
            if (lines[at].find(text) != std::string::npos)
                return true;
        if (!Problem().empty())
            break;
        PollPause();
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// ---- window ----------------------------------------------------------------------------

bool MapViewerSession::WaitForWindow(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do
    {
        if (Window().id != 0)
            return true;
        // A runner that has ended can open no window, so the wait stops here, and the log and
        // error output go into m_error to show why.
        if (!Running())
        {
            m_error = "the runner ended before its window appeared:\n" + Log() + "\n" +
                      GameFixture_ReadFile(m_directory / kErrorsFile);
            return false;
        }
        PollPause();
    } while (std::chrono::steady_clock::now() < deadline);
    m_error = "no window appeared";
    return false;
}

// Asks for the remembered window first and searches the root's children only when that one is gone
// or hidden. An id of 0 in the result means no window; callers test for it.
MapViewerWindow MapViewerSession::Window()
{
    MapViewerWindow result;
    Display* display = AsDisplay(m_display);
    if (display == nullptr)
        return result;
    const ::Window root = DefaultRootWindow(display);
    // The game's window once found stays the one: an error message opens a
    // window of its own on top of it.
    if (m_window != 0)
    {
        XWindowAttributes attributes;
        // A window that was destroyed makes this call return 0, and IgnoreXError absorbs the error
        // that comes with it.
        if (XGetWindowAttributes(display, m_window, &attributes) != 0 && attributes.map_state == IsViewable)
        {
            int x = 0;
            int y = 0;
            ::Window child = 0;
            // The attributes give a position relative to the parent. Translating the window's
            // corner to the root gives the screen position that MoveTo adds to its points.
            XTranslateCoordinates(display, m_window, root, 0, 0, &x, &y, &child);
            return MapViewerWindow{m_window, x, y, attributes.width, attributes.height};
        }
    }
    ::Window rootReturn = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    // The children are listed from bottom to top, so the loop below counts down and ends at the
    // first match. Its test runs before the decrement, so an empty list is never indexed.
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0)
        return result;
    // Without a window manager the game's window is a viewable child of the
    // root; the topmost such window is the one the player sees.
    for (unsigned i = count; i-- > 0 && result.id == 0;)
    {
        XWindowAttributes attributes;
        // InputOnly windows have no pixels, so a screenshot of one would fail.
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable ||
            attributes.c_class != InputOutput)
            continue;
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
        result = MapViewerWindow{children[i], x, y, attributes.width, attributes.height};
    }
    if (children != nullptr)
        XFree(children);
    // Also stores 0 when nothing was found, so the next call searches again.
    m_window = result.id;
    return result;
}

bool MapViewerSession::WaitForWindowSize(int width, int height, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do
    {
        const MapViewerWindow window = Window();
        if (window.width == width && window.height == height)
            return true;
        PollPause();
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Whole scales only: widths 960 and 1000 both give 2. A missing or narrower window gives 1, so the
// result can always be multiplied or divided by.
int MapViewerSession::Scale()
{
    const MapViewerWindow window = Window();
    return window.width >= kRoomWidth ? window.width / kRoomWidth : 1;
}

MapViewerPicture MapViewerSession::Screenshot()
{
    return Screenshot({});
}

// Areas are in window pixels, not room points. An empty list takes the whole window. No window or
// a failed capture gives an empty picture, even if earlier areas succeeded.
MapViewerPicture MapViewerSession::Screenshot(const std::vector<MapViewerArea>& areas)
{
    const MapViewerWindow window = Window();
    Display* display = AsDisplay(m_display);
    if (window.id == 0 || display == nullptr)
        return {};
    const std::vector<MapViewerArea> whole = {MapViewerArea{0, 0, window.width, window.height}};
    MapViewerPicture picture(window.width, window.height);
    for (const MapViewerArea& wanted : areas.empty() ? whole : areas)
    {
        // The X server refuses a rectangle that reaches outside the window, so areas are cut to it
        // first; one with nothing left is skipped.
        const MapViewerArea area = Clipped(wanted, window.width, window.height);
        if (area.x1 <= area.x0 || area.y1 <= area.y0)
            continue;
        XImage* image = XGetImage(display, window.id, area.x0, area.y0, static_cast<unsigned>(area.x1 - area.x0),
                                  static_cast<unsigned>(area.y1 - area.y0), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        // The conversion returns its own values, so the image can be destroyed right after. The
        // clipped area goes with them, since their row width follows from it.
        picture.AddPart(area, MapViewer_ImageRgb(*image));
        XDestroyImage(image);
    }
    return picture;
}

// Writes only when the environment names a folder and the picture has content. File errors are not
// reported, so keeping a picture cannot change a test's outcome.
void MapViewerSession::KeepPicture(const MapViewerPicture& picture, const std::string& name) const
{
    const char* folder = getenv("ZK_E2E_ARTEFACTS");
    if (folder == nullptr || *folder == '\0' || picture.Empty())
        return;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::ofstream out(std::filesystem::path(folder) / (name + ".ppm"), std::ios::binary | std::ios::trunc);
    const std::string bytes = picture.ToPpm();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---- input -----------------------------------------------------------------------------

bool MapViewerSession::Xdotool(const std::vector<std::string>& arguments)
{
    // Without a window nothing is sent. A true result means only that xdotool exited with status
    // 0, not that the game has handled the input.
    const MapViewerWindow window = Window();
    if (window.id == 0)
        return false;
    // Keys go to the focused window; without a window manager nothing else
    // gives the game the focus (a full-screen switch may remap its window).
    XSetInputFocus(AsDisplay(m_display), window.id, RevertToPointerRoot, CurrentTime);
    // xdotool is a separate client of the server, so the focus request must have been handled
    // before it sends its keys. False keeps the queued events.
    XSync(AsDisplay(m_display), False);
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The gap runs from the end of the previous call, since m_lastInput is set after xdotool
    // returns. When that is long enough ago, this does not sleep.
    std::this_thread::sleep_until(m_lastInput + kInputGap);
    const bool ran = RunQuietly(command);
    m_lastInput = std::chrono::steady_clock::now();
    return ran;
}

bool MapViewerSession::Key(const std::string& keysym)
{
    return Xdotool({"key", keysym});
}
bool MapViewerSession::Keys(const std::vector<std::string>& keysyms)
{
    // All keys go into one xdotool call, so kInputGap does not separate them. Keys that need
    // frames of their own take separate calls to Key.
    std::vector<std::string> arguments = {"key"};
    arguments.insert(arguments.end(), keysyms.begin(), keysyms.end());
    return Xdotool(arguments);
}
bool MapViewerSession::KeyDown(const std::string& keysym)
{
    // The key stays held until KeyUp names it, across any calls in between.
    return Xdotool({"keydown", keysym});
}
bool MapViewerSession::KeyUp(const std::string& keysym)
{
    return Xdotool({"keyup", keysym});
}

// Converts a room point to a screen point, dropping fractions. With the window at (100, 50) and
// scale 2, room point (340, 15) becomes (780, 80). Scale and position come from the same look at
// the window, so they fit together even while it changes.
bool MapViewerSession::MoveTo(double roomX, double roomY)
{
    const MapViewerWindow window = Window();
    const int scale = window.width >= kRoomWidth ? window.width / kRoomWidth : 1;
    const int x = window.x + static_cast<int>(roomX * scale);
    const int y = window.y + static_cast<int>(roomY * scale);
    // "--sync" waits for the pointer to move, which never happens when it is
    // already there.
    Display* display = AsDisplay(m_display);
    ::Window root = 0;
    ::Window child = 0;
    int rootX = -1;
    int rootY = -1;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    if (display != nullptr &&
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask) &&
        rootX == x && rootY == y)
        return true;
    return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

bool MapViewerSession::Click(double roomX, double roomY)
{
    // The click is sent only when the move succeeded, so a failed move cannot press the button
    // somewhere else.
    return MoveTo(roomX, roomY) && Xdotool({"click", "1"});
}
// Presses wherever the pointer stands. A drag is ButtonDown, one or more MoveTo calls, then
// ButtonUp.
bool MapViewerSession::ButtonDown()
{
    return Xdotool({"mousedown", "1"});
}
bool MapViewerSession::ButtonUp()
{
    return Xdotool({"mouseup", "1"});
}

// ---- links -----------------------------------------------------------------------------

std::vector<std::string> MapViewerSession::OpenedLinks() const
{
    // The sandbox's xdg-open appends one line per call, so the result is in the order of opening.
    // It is filled only when Start ran with recordLinks.
    return SplitLines(GameFixture_ReadFile(m_directory / kOpenedFile));
}

// Waits for at least count links in total since the start, so more also satisfy it and a count of
// 0 returns at once.
bool MapViewerSession::WaitForLinks(size_t count, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do
    {
        if (OpenedLinks().size() >= count)
            return true;
        PollPause();
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

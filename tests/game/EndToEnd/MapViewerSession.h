// One running map viewer, driven as a player drives it: the real runner on
// the real game data under a private X server of a chosen size, keys and
// clicks sent as X input through xdotool, the game's log read from its
// "-debugoutput" file, and screenshots of its window read back from the
// server.
//
// Links: with `recordLinks`, the runner starts inside a private mount
// namespace (unshare) whose /usr/bin holds a stand-in opener that appends its
// one argument to a file of the session; the product's opener path stays as
// it is. Without namespaces the session reports NamespacesUnavailable().
//
// Everything the session writes lies in a temporary directory it removes.
#pragma once

#include "support/Xvfb.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct MapViewerRgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// A rectangle of window pixels: [x0, x1) x [y0, y1).
struct MapViewerArea
{
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

// A window picture, top-left first: the whole window, or only some areas of
// it (the parts), black elsewhere.
class MapViewerPicture
{
  public:
    MapViewerPicture() = default;
    // A picture of a window of this size that holds no part yet.
    MapViewerPicture(int width, int height);
    // Adds the pixels of `area`, row by row, as 0xRRGGBB values.
    void AddPart(const MapViewerArea& area, std::vector<uint32_t> rgb);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_parts.empty(); }
    // Black outside the picture's parts.
    MapViewerRgb At(int x, int y) const;
    // Pixels of [x0, x1) x [y0, y1) for which `test` holds.
    template <typename Test> int Count(int x0, int y0, int x1, int y1, Test test) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += test(At(x, y)) ? 1 : 0;
        return count;
    }
    // Binary PPM of the whole window, for failure artefacts.
    std::string ToPpm() const;

  private:
    struct Part
    {
        MapViewerArea area;
        std::vector<uint32_t> rgb;
    };
    int m_width = 0;
    int m_height = 0;
    std::vector<Part> m_parts;
};

struct MapViewerOptions
{
    int screenWidth = 1280;
    int screenHeight = 720;
    bool recordLinks = false;
    std::vector<std::string> extraArguments;
    // When not empty: an input file played with "-playback" in place of the
    // devices.
    std::vector<uint8_t> playback;
    // "NAME=value" entries for the runner, replacing the test's own.
    std::vector<std::string> environment;
};

struct MapViewerWindow
{
    unsigned long id = 0;
    int x = 0; // on the screen
    int y = 0;
    int width = 0;
    int height = 0;
};

class MapViewerSession
{
  public:
    MapViewerSession() = default;
    ~MapViewerSession();
    MapViewerSession(const MapViewerSession&) = delete;
    MapViewerSession& operator=(const MapViewerSession&) = delete;

    // Makes the directory, starts the X server and the runner and waits until
    // its window is mapped. False with the reason in Error().
    bool Start(const MapViewerOptions& options);
    // Ends the runner (if still running) and the X server; returns the
    // runner's standard error for the sanitizer check.
    std::string Stop();
    bool Running();
    // Why waiting on is pointless: the game stopped with a runtime error
    // (its message is in the log) or the runner ended; "" otherwise.
    std::string Problem();

    const std::string& Error() const { return m_error; }
    bool NamespacesUnavailable() const { return m_noNamespaces; }
    const std::filesystem::path& Directory() const { return m_directory; }
    // The runner's resident memory in KiB (VmRSS), -1 when unknown.
    long ResidentKiB() const;

    // ---- log
    std::string Log() const;
    std::vector<std::string> LogLines() const;
    size_t LogLineCount() const { return LogLines().size(); }
    // Waits until the lines from index `from` on hold `expected` as an
    // ordered subsequence of whole lines; returns the index after the last
    // match, or -1 at the limit.
    long WaitForLines(size_t from, const std::vector<std::string>& expected,
                      std::chrono::milliseconds limit = kDefaultWait);
    // Waits until some line from `from` on holds `text`.
    bool WaitForText(size_t from, const std::string& text, std::chrono::milliseconds limit = kDefaultWait);

    // ---- window
    // The runner's top-level window as it is now (id 0 when none is mapped).
    MapViewerWindow Window();
    // Waits until the window has this size.
    bool WaitForWindowSize(int width, int height, std::chrono::milliseconds limit = kDefaultWait);
    // Room pixels per window pixel, from the window's width (480 wide room).
    int Scale();
    MapViewerPicture Screenshot();
    // A picture of only these areas of the window (clipped to it); the
    // whole window when `areas` is empty.
    MapViewerPicture Screenshot(const std::vector<MapViewerArea>& areas);
    // Takes screenshots until `test` holds for one (returned) or the limit;
    // the last picture is returned either way, `ok` tells which.
    template <typename Test>
    MapViewerPicture WaitForPicture(Test test, bool* ok, std::chrono::milliseconds limit = kDefaultWait)
    {
        return WaitForPictureOf({}, test, ok, limit);
    }
    // The same with pictures of only these areas (see Screenshot).
    template <typename Test>
    MapViewerPicture WaitForPictureOf(const std::vector<MapViewerArea>& areas, Test test, bool* ok,
                                      std::chrono::milliseconds limit = kDefaultWait)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        MapViewerPicture picture;
        do
        {
            picture = Screenshot(areas);
            if (!picture.Empty() && test(picture))
            {
                *ok = true;
                return picture;
            }
            if (!Problem().empty())
                break;
            PollPause();
        } while (std::chrono::steady_clock::now() < deadline);
        *ok = false;
        return picture;
    }
    // Keeps a picture in the session directory's parent-visible artefacts
    // folder (ZK_E2E_ARTEFACTS, when set) for a failure's diagnosis.
    void KeepPicture(const MapViewerPicture& picture, const std::string& name) const;

    // ---- input (xdotool); room points are scaled to window points
    bool Key(const std::string& keysym);
    // Several keys, each pressed and released in turn, in one xdotool call.
    // Keys that reach the game within one frame count as pressed in that
    // frame in no particular order, and one key twice as once: only for keys
    // whose order does not matter.
    bool Keys(const std::vector<std::string>& keysyms);
    bool KeyDown(const std::string& keysym);
    bool KeyUp(const std::string& keysym);
    bool MoveTo(double roomX, double roomY);
    bool Click(double roomX, double roomY);
    bool ButtonDown();
    bool ButtonUp();

    // ---- links: the arguments the stand-in opener received, one per call
    std::vector<std::string> OpenedLinks() const;
    // Waits until at least `count` links were opened.
    bool WaitForLinks(size_t count, std::chrono::milliseconds limit = kDefaultWait) const;

    static constexpr std::chrono::milliseconds kDefaultWait{60000};

  private:
    bool Xdotool(const std::vector<std::string>& arguments);
    bool WriteOpenerSandbox();
    bool Launch(const MapViewerOptions& options);
    bool WaitForWindow(std::chrono::milliseconds limit);
    static void PollPause();

    std::filesystem::path m_directory;
    std::string m_error;
    bool m_noNamespaces = false;
    pid_t m_pid = -1;
    TestXvfb m_xvfb;
    void* m_display = nullptr; // Display*, kept opaque here
    unsigned long m_window = 0;
    // When the last xdotool call ended.
    std::chrono::steady_clock::time_point m_lastInput{};
};

// The game data the build makes beside the runner.
std::string MapViewer_GameDataPath();

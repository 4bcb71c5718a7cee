// A runnable game directory for tests: a private temporary directory holding
// a copy of a program (the runner or a test game program) and, beside it,
// "assets/game.unx" and optionally "assets/options.ini". Run() starts the copy
// under a private X server with "-debugoutput" pointed at a log file in the
// directory, waits at most a given time (the child is killed after it) and
// returns the exit status, the captured output and the log. The child's HOME
// and working directory lie inside the temporary directory, so a run writes
// nothing outside it; the destructor removes the tree.
#pragma once

#include "support/Xvfb.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct GameRunResult
{
    bool started = false;       // the program could be started
    bool exited = false;        // it ended by itself (exit or signal) within the limit
    bool timedOut = false;      // it was killed at the limit
    bool stoppedAtText = false; // it was killed once the log held the awaited text
    int exitStatus = -1;        // the exit status when it exited normally
    int signal = 0;             // the signal that ended it, when one did
    std::string error;          // why it could not be started
    std::string output;         // standard output
    std::string errors;         // standard error
    std::string debugLog;       // the "-debugoutput" file
};

class TestGameDirectory
{
  public:
    TestGameDirectory() = default;
    ~TestGameDirectory();
    TestGameDirectory(const TestGameDirectory&) = delete;
    TestGameDirectory& operator=(const TestGameDirectory&) = delete;

    // Makes the directory and copies `programPath` into it under its own file
    // name. False (with the reason in Error()) when either fails.
    bool Create(const std::string& programPath);

    const std::filesystem::path& Directory() const { return m_directory; }
    const std::filesystem::path& Program() const { return m_program; }
    std::filesystem::path Assets() const { return m_directory / "assets"; }
    // The child's HOME, under which the save area lies.
    std::filesystem::path Home() const { return m_directory / "home"; }
    std::filesystem::path DebugLogPath() const { return m_directory / "debug.log"; }
    const std::string& Error() const { return m_error; }

    bool WriteGameData(const std::vector<uint8_t>& image);
    bool WriteOptionsIni(const std::string& text);
    // Writes a file under the directory, creating its parents.
    bool WriteFile(const std::string& relativePath, const std::string& bytes);

    // Runs the program with `arguments` followed by "-debugoutput <log>".
    // `withDisplay` starts (once) a private X server and gives the child its
    // DISPLAY; otherwise the child has no DISPLAY. With `stopAtLogText`, the
    // child is killed as soon as its log holds that text (for programs that
    // would run on).
    GameRunResult Run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                      bool withDisplay = true, const std::string& stopAtLogText = "");

  private:
    std::filesystem::path m_directory;
    std::filesystem::path m_program;
    std::string m_error;
    TestXvfb m_xvfb;
};

// The whole contents of a file; "" when it cannot be read.
std::string GameFixture_ReadFile(const std::filesystem::path& path);

// The byte-code test program run in the background for the debugger tests:
// its game data and debug companion in a private directory, a private X
// server, the shared token in its environment (or none), and the port its
// debugger server reports ("[DbgServer]<port>") read back from its output
// while it runs.
#pragma once

#include "support/GameFixture.h"
#include "support/Xvfb.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kDebuggerGameToken = "run-control-token-0123456789";

class DebuggerGame
{
  public:
    DebuggerGame() = default;
    ~DebuggerGame();
    DebuggerGame(const DebuggerGame&) = delete;
    DebuggerGame& operator=(const DebuggerGame&) = delete;

    // Starts the program on the game data with `arguments`; `token` goes into
    // ZK_DEBUGGER_TOKEN unless it is empty. False with the reason in Error().
    bool Start(const std::vector<uint8_t>& image, const std::vector<uint8_t>& companion,
               const std::vector<std::string>& arguments, const std::string& token);
    // The port of "[DbgServer]<port>" once the output holds it; -1 when the
    // program ended first or `limit` passed.
    int WaitForPort(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // The output so far (standard output, then the log).
    std::string Output() const;
    // Waits until the program ends by itself; kills it after `limit`.
    GameRunResult Finish(std::chrono::milliseconds limit = std::chrono::seconds(60));
    pid_t Pid() const { return m_pid; }
    const std::string& Error() const { return m_error; }

  private:
    TestGameDirectory m_directory;
    TestXvfb m_xvfb;
    pid_t m_pid = -1;
    std::string m_error;
};

// A TCP port of 127.0.0.1 that was free a moment ago.
int DebuggerGame_FreePort();

// The game the debugger drives: one room, one instance of "obj_main". Its
// Create sets global.watched to 42.5; each Step runs, one line each,
//   1  x = x + 1;
//   2  total = scr_add(x, 1);
//   3  global.seen = total;
//   4  if (x >= kDebuggerGameLastStep) game_end();
// so x counts the steps, scr_add is a callee with source text, and the game
// ends by itself once it runs free. `stepLines[n]` is the byte position of
// line n's first instruction (index 0 unused; 5 is the end of the code).
constexpr int kDebuggerGameLastStep = 40;
constexpr double kDebuggerGameWatched = 42.5;
struct DebuggerGameData
{
    std::vector<uint8_t> image;
    std::vector<uint8_t> companion;
    int32_t stepLines[6] = {};
};
DebuggerGameData DebuggerGame_Data(int debuggerPort);

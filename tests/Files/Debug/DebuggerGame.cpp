/*
 * Builds a small bytecode game and runs it as a child process with its own X server, so that tests
 * can talk to its debugger server. DebuggerGame_Data makes the image and its debug companion,
 * Start writes both into a game directory and launches the program, WaitForPort polls the output
 * for the server's port, and Finish waits for the end and collects the results. The methods share
 * m_pid: it is positive while a child has still to be waited for, and -1 after that, so Start has
 * to come first.
 */
#include "tests/Files/Debug/DebuggerGame.h"
#include "support/ByteCodeUnit.h"

#include "support/ChildProcess.h"
#include "support/SanitizerReports.h"
#include "support/TestGameRun.h"
#include "tools/bytecode/BytecodeAssembler.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace
{

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr const char* kPortLine = "[DbgServer]";

// Drops the variables that Start sets itself, so that none appears twice. The token is dropped
// even when Start adds none, so a token in the test's own environment does not reach the game. The
// '=' is part of the match, so HOMEPAGE=x is kept.
bool Inherited(const char* entry)
{
    for (const char* dropped : {"HOME=", "DISPLAY=", "LSAN_OPTIONS=", "ZK_DEBUGGER_TOKEN="})
        if (std::strncmp(entry, dropped, std::strlen(dropped)) == 0)
            return false;
    return true;
}

// Makes the null-terminated pointer array that starting a process needs. The pointers lead into
// the strings themselves, so texts must outlive the result and must not change while it is in use.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

// Lets the system pick a loopback port: the port in address is 0, bind assigns a real one, and
// getsockname reads it back. Closing the socket releases the port for the game. The result is -1
// if a step fails.
int DebuggerGame_FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

DebuggerGame::~DebuggerGame()
{
    // Covers a test that ends without Finish. The wait after the kill leaves no zombie, and the
    // check matters because kill with -1 would signal every process it may reach.
    if (m_pid > 0)
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

// Returns false with the reason in m_error as soon as a step fails. The files and the X server
// must be ready before the program starts, as it is given their paths and the display's name.
bool DebuggerGame::Start(const std::vector<uint8_t>& image, const std::vector<uint8_t>& companion,
                         const std::vector<std::string>& arguments, const std::string& token)
{
    if (!m_directory.Create(std::string(ZK_TEST_GAMES_DIR) + "/bytecode"))
    {
        m_error = m_directory.Error();
        return false;
    }
    // The companion is copied by its iterators and not as a C string, so zero bytes in it do not
    // cut it short.
    if (!m_directory.WriteGameData(image) ||
        !m_directory.WriteFile("assets/game.zkdebug", std::string(companion.begin(), companion.end())))
    {
        m_error = "cannot write the game's files";
        return false;
    }
    if (!m_xvfb.Start())
    {
        m_error = "no X server: " + m_xvfb.Error();
        return false;
    }
    std::vector<std::string> argumentTexts = {m_directory.Program().string()};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    argumentTexts.push_back("-debugoutput");
    argumentTexts.push_back(m_directory.DebugLogPath().string());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; entry++)
        if (Inherited(*entry))
            environment.emplace_back(*entry);
    environment.push_back("HOME=" + m_directory.Home().string());
    environment.push_back("LSAN_OPTIONS=" + SanitizerReports_ChildLeakOptions());
    environment.push_back("DISPLAY=" + m_xvfb.DisplayName());
    if (!token.empty())
        environment.push_back("ZK_DEBUGGER_TOKEN=" + token);
    // The pointers are taken only when both lists are complete, since a later push_back could move
    // the strings they point to.
    std::vector<char*> argv = Pointers(argumentTexts);
    std::vector<char*> envp = Pointers(environment);
    m_pid = ChildProcess_Start(argv.data(), envp.data(), (m_directory.Directory() / "stdout.txt").string(),
                               (m_directory.Directory() / "stderr.txt").string(),
                               (m_directory.Directory() / "cwd").string());
    if (m_pid < 0)
        m_error = "fork failed";
    return m_pid > 0;
}

// Joins standard output and the debug log, so WaitForPort finds the port line in either.
std::string DebuggerGame::Output() const
{
    return GameFixture_ReadFile(m_directory.Directory() / "stdout.txt") +
           GameFixture_ReadFile(m_directory.DebugLogPath());
}

int DebuggerGame::WaitForPort(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline)
    {
        const std::string output = Output();
        const size_t at = output.find(kPortLine);
        // The number is read only once its line is complete. Half a line such as "[DbgServer]65"
        // could otherwise pass for port 65 when 6502 was being written.
        if (at != std::string::npos && output.find('\n', at) != std::string::npos)
            return std::atoi(output.c_str() + at + std::strlen(kPortLine));
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
        {
            // The successful waitpid has reaped the child, so its process id may be given to
            // another process and must not be signalled or waited for again.
            m_pid = -1;
            m_error = "the program ended before its debugger server started";
            return -1;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Keeps an earlier reason, such as a failed Start, which also skips the loop above.
    if (m_error.empty())
        m_error = "no \"[DbgServer]\" line in time";
    return -1;
}

GameRunResult DebuggerGame::Finish(std::chrono::milliseconds limit)
{
    GameRunResult result;
    result.started = m_pid > 0;
    if (!result.started)
    {
        result.error = m_error;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (!result.exited && std::chrono::steady_clock::now() < deadline)
    {
        // With WNOHANG waitpid returns 0 while the child is still running, so only a match with
        // m_pid means that status is filled in.
        result.exited = waitpid(m_pid, &status, WNOHANG) == m_pid;
        if (!result.exited)
            std::this_thread::sleep_for(kPollInterval);
    }
    // On a timeout the child is killed and reaped with a blocking wait. Its status is not
    // evaluated, because the signal in it would be the one sent here; timedOut tells the case
    // apart.
    if (!result.exited)
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        result.timedOut = true;
    }
    else if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    m_pid = -1;
    // Read after the child has ended, so the files hold all it wrote.
    result.output = GameFixture_ReadFile(m_directory.Directory() / "stdout.txt");
    result.errors = GameFixture_ReadFile(m_directory.Directory() / "stderr.txt");
    result.debugLog = GameFixture_ReadFile(m_directory.DebugLogPath());
    return result;
}

// ---- the game ----------------------------------------------------------------

namespace
{

// Source and assembly of each unit are kept by hand side by side. The .line numbers refer to lines
// of the source text, so a change to one needs the same change in the other.
const char* const kAddSource = "return argument0 + argument1;\n";
const char* const kAddCode = ".args 2\n"
                             ".line 1\n"
                             "push.v argument.argument0\n"
                             "push.v argument.argument1\n"
                             "add.v.v\n"
                             "ret.v\n";

const char* const kCreateSource = "global.watched = 42.5;\n";
const char* const kCreateCode = ".line 1\n"
                                "push.d 42.5\n"
                                "pop.v.d global.watched\n";

const char* const kStepSource = "x = x + 1;\n"
                                "total = scr_add(x, 1);\n"
                                "global.seen = total;\n"
                                "if (x >= 40) game_end();\n";
// Arguments are pushed last first: for scr_add(x, 1) the 1 goes before x, which makes x argument0.
// While x is below 40, bf jumps to @done; after that game_end runs and popz drops its result, so
// the game ends by itself.
const char* const kStepCode = ".line 1\n"
                              "push.v self.x\n"
                              "push.i 1\n"
                              "conv.i.v\n"
                              "add.v.v\n"
                              "pop.v.v self.x\n"
                              ".line 2\n"
                              "push.i 1\n"
                              "conv.i.v\n"
                              "push.v self.x\n"
                              "call.i scr_add 2\n"
                              "pop.v.v self.total\n"
                              ".line 3\n"
                              "push.v self.total\n"
                              "pop.v.v global.seen\n"
                              ".line 4\n"
                              "push.v self.x\n"
                              "push.i 40\n"
                              "conv.i.v\n"
                              "set.v.v ge\n"
                              "bf @done\n"
                              "call.i game_end 0\n"
                              "popz.v\n"
                              "@done:\n";

GameDataByteCodeUnit Unit(const std::string& name, const std::string& source, const std::string& code)
{
    return ByteCodeTest_Unit(name, source, code);
}

GameDataRoom Room()
{
    // The room's placement and its layer both name this id, which ties the instance to the layer.
    // It also has to stay below lastInstanceId in the header, 100100.
    constexpr int32_t kInstance = 100001;
    GameDataRoom room;
    room.name = std::string("rm_debugger");
    room.width = 64;
    room.height = 64;
    room.instances = {TestGame_Placement(0, kInstance)};
    GameDataRoomLayer layer = TestGame_Layer("Instances", 1, kGameDataLayerInstances, 0);
    layer.instances = {kInstance};
    room.layers = {layer};
    return room;
}

} // namespace

// The port goes into the game's header, so each port needs its own image. Units are referred to by
// name, so the names in SetByteCode, SetScripts and the object events must match.
DebuggerGameData DebuggerGame_Data(int debuggerPort)
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.lastInstanceId = 100100;
    header.roomOrder = {0};
    header.debuggerPort = static_cast<uint32_t>(debuggerPort);
    writer.SetHeader(header);
    writer.SetOptions(GameDataOptions{});
    // Kept in a variable because its line table and size are needed again below.
    const GameDataByteCodeUnit step = Unit("obj_main_Step", kStepSource, kStepCode);
    writer.SetByteCode(
        {Unit("scr_add", kAddSource, kAddCode), Unit("obj_main_Create", kCreateSource, kCreateCode), step});
    writer.SetScripts({GameDataScript{"scr_add", GameDataCodeRef::Unit("scr_add"), false}});
    GameDataObject main = TestGame_Object("obj_main");
    main.events[kTestGameCreate] = {GameDataObjectEvent{0, GameDataCodeRef::Unit("obj_main_Create")}};
    main.events[kTestGameStep] = {GameDataObjectEvent{0, GameDataCodeRef::Unit("obj_main_Step")}};
    writer.SetObjects({main});
    writer.SetRooms({Room()});
    DebuggerGameData data;
    data.image = writer.Build();
    data.companion = writer.BuildDebugCompanion();
    for (const BytecodeLine& line : step.unit.lines)
        if (line.line > 0 && line.line < 5 && data.stepLines[line.line] == 0 && line.line != 1)
            data.stepLines[line.line] = line.position;
    data.stepLines[5] = static_cast<int32_t>(step.unit.bytes.size());
    return data;
}
